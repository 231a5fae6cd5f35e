#!/bin/sh
# Starts the real program on its real engine in an X server of its own with a
# window manager, waits for the main window, photographs it and the About box,
# closes the window as a user would, and checks that the program and its
# engine are gone.
#
#   smoke.sh <quillmere executable> [folder for mainwindow.png and about.png]
set -eu

program=$(realpath "$1")
shots=$(realpath "${2:-.}")

if [ -z "${QM_SMOKE_DISPLAY:-}" ]; then
    # -noreset: a server that resets when its last client leaves (xprop
    # polling before the window manager is up) refuses connections meanwhile.
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env QM_SMOKE_DISPLAY=1 sh "$0" "$program" "$shots"
fi

fail() {
    echo "smoke: $*" >&2
    exit 1
}

wm=""
app=""
# The window starts as on a new account: nothing remembered from an earlier start.
settings=$(mktemp -d)
cleanUp() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    rm -rf "$settings"
}
trap cleanUp EXIT

. "$(dirname "$0")/../support/windowSession.sh"

windowOf() {
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && echo "$found"
}

# The window with its frame, as the user sees it.
photograph() {
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    geometry=$(xwininfo -id "$1" | awk -v extents="${extents:-0,0,0,0}" '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END {
            split(extents, e, ",")
            printf "%dx%d+%d+%d", w + e[1] + e[2], h + e[3] + e[4], x - e[1], y - e[3]
        }')
    import -window root -crop "$geometry" +repage "$2"
}

openbox >/dev/null 2>&1 &
wm=$!
waitFor 20 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"

XDG_CONFIG_HOME="$settings" "$program" &
app=$!

# The window shows while the engine starts: allow for a slow display.
tries=240
until windowOf '^ Quillmere$' >/dev/null 2>&1; do
    kill -0 "$app" 2>/dev/null || fail "the program ended before its main window showed"
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "the main window did not show"
    sleep 0.5
done
main=$(windowOf '^ Quillmere$')
waitFor 60 pgrep -P "$app" -x soffice.bin || fail "no engine runs behind the program"
engines=$(pgrep -P "$app" -x soffice.bin)
sleep 1
photograph "$main" "$shots/mainwindow.png"

# "About..." sits 112 pixels into the 161-pixel panel at the right.
width=$(xwininfo -id "$main" | awk '/Width:/ { print $NF }')
xdotool mousemove --window "$main" $((width - 161 + 112 + 23)) 23 click 1
waitFor 20 windowOf '^About$' || fail "the About box did not show"
about=$(windowOf '^About$')
sleep 0.5
photograph "$about" "$shots/about.png"
xdotool mousemove --window "$about" 128 305 click 1
aboutGone() { ! windowOf '^About$'; }
waitFor 20 aboutGone || fail "Close left the About box up"

closeWindowAndCheck "$main"
echo "smoke: the program started, showed its windows and ended with its engine"
