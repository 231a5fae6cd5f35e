#!/bin/sh
# Builds the .deb from the build folder, checks its name, its fields and
# lintian's verdict, unpacks it with dpkg-deb -x and runs the program from
# there, whose ? must open the unpacked help page.
#
#   package.sh <build folder> <version>
set -eu

build=$1
version=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "package: $*" >&2
    exit 1
}

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cpack -G DEB -B "$root" --config "$build/CPackConfig.cmake" >/dev/null
deb=$root/quillmere_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$root")"

for field in Maintainer Section Homepage Description; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "no $field field"
done
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//')
for needed in 'libreoffice-writer' 'qt6-qpa-plugins' 'libqt6widgets6 (>= .*)' 'libuno-cppu3 (>= .*)'; do
    echo "$depends" | grep -qx "$needed" || fail "Depends lacks $needed: $depends"
done
# The nogui engine aborts on documents with comments: it must not satisfy the package.
! echo "$depends" | grep -q nogui || fail "Depends allows the nogui engine: $depends"

lintian --fail-on error "$deb" || fail "lintian finds errors"

dpkg-deb -x "$deb" "$root/unpacked"
[ "$(env -u DISPLAY "$root/unpacked/usr/bin/quillmere-convert" --version | sed -n 1p)" = "quillmere-convert $version" ] ||
    fail "the package's quillmere-convert does not answer --version"
[ -f "$root/unpacked/usr/share/man/man1/quillmere-convert.1.gz" ] || fail "the package lacks quillmere-convert(1)"
sh "$here/runWindow.sh" "$root/unpacked/usr/bin/quillmere" "$root/unpacked/usr/share/quillmere/help.htm"
