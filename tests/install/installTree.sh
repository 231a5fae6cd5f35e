#!/bin/sh
# Installs the build into a temporary DESTDIR under the default prefix and
# checks what a desktop reads there: the desktop entry, the metainfo, the
# icons, the manual page, the command-line answers; then runs the installed
# program in a window, whose ? must open the installed help page.
#
#   installTree.sh <build folder> <version>
set -eu

build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)
id=io.github.quillmere.Quillmere

fail() {
    echo "installTree: $*" >&2
    exit 1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR=$root cmake --install "$build" --prefix /usr/local >/dev/null
prefix=$root/usr/local

[ "$(find "$root" -mindepth 1 -maxdepth 2)" = "$root/usr
$root/usr/local" ] || fail "something was installed outside the prefix"
[ -x "$prefix/bin/quillmere" ] || fail "no bin/quillmere"
[ -x "$prefix/bin/quillmere-convert" ] || fail "no bin/quillmere-convert"
for page in help.htm help/index.htm; do
    [ -f "$prefix/share/quillmere/$page" ] || fail "no share/quillmere/$page"
done

desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $id.desktop"
for line in "Exec=quillmere %F" "Icon=$id" "Categories=Office;Qt;"; do
    grep -qxF "$line" "$desktop" || fail "$id.desktop lacks $line"
done
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli rejects the metainfo"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo launches no $id.desktop"

for size in 16 22 24 32 48 64 128 256; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
    [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "no ${size}x${size} PNG icon"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg" || fail "no scalable icon"

for page in quillmere quillmere-convert; do
    man=$prefix/share/man/man1/$page.1.gz
    warnings=$(MANWIDTH=80 man --warnings -l "$man" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "the manual page $page(1) has warnings: $warnings"
    MANWIDTH=80 man -l "$man" 2>/dev/null | grep -q "$page - convert" || fail "$page(1) has no NAME line"
    title=$(echo "$page" | tr a-z A-Z)
    zcat "$man" | grep -q "^\.TH $title 1 .*\"Quillmere $version\"" || fail "$page(1) is not of version $version"
done

# Answered without a display, so without opening a window.
alone="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM"
[ "$($alone "$prefix/bin/quillmere" --version)" = "quillmere $version" ] || fail "--version does not say $version"
$alone "$prefix/bin/quillmere" --help | grep -q "^Usage: quillmere" || fail "--help prints no usage"
# The second line names the office engine, for an archive's provenance.
convert_version=$($alone "$prefix/bin/quillmere-convert" --version)
[ "$(echo "$convert_version" | sed -n 1p)" = "quillmere-convert $version" ] ||
    fail "quillmere-convert --version does not say $version"
echo "$convert_version" | sed -n 2p | grep -q "^engine: LibreOffice [0-9]" ||
    fail "quillmere-convert --version names no engine: $convert_version"
$alone "$prefix/bin/quillmere-convert" --help | grep -q "^Usage: quillmere-convert" ||
    fail "quillmere-convert --help prints no usage"

sh "$here/runWindow.sh" "$prefix/bin/quillmere" "$prefix/share/quillmere/help.htm"
