#!/bin/sh
# Starts a quillmere that was installed or unpacked, in an X server of its own
# with a window manager; waits for the main window; with a help page given,
# clicks ? and checks that this page is the one the desktop is asked to open;
# closes the window and checks that the program and its engine ended. With
# --stopped-engine the engine is stopped (SIGSTOP) before the close: the
# program must end all the same, without asking the user anything.
#
#   runWindow.sh [--stopped-engine] <quillmere executable> [expected help page]
set -eu

if [ -z "${QM_WINDOW_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env QM_WINDOW_DISPLAY=1 sh "$0" "$@"
fi

stopEngine=""
if [ "${1:-}" = --stopped-engine ]; then
    stopEngine=1
    shift
fi
program=$1
page=${2:-}

fail() {
    echo "runWindow: $*" >&2
    exit 1
}

work=$(mktemp -d)
wm=""
app=""
cleanUp() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanUp EXIT

. "$(dirname "$0")/../support/windowSession.sh"

mainWindow() {
    xdotool search --onlyvisible --name '^ Quillmere$' 2>/dev/null | head -n 1 | grep .
}

# Qt hands a page to the desktop through the first xdg-open on PATH: this one
# notes the URL instead of starting a browser.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened"\n' "$work" > "$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"

openbox >/dev/null 2>&1 &
wm=$!
waitFor 20 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"

mkdir -m 700 "$work/runtime"
env -u QT_QPA_PLATFORM PATH="$work/bin:$PATH" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
    "$program" &
app=$!

# The window shows while the engine starts: allow for a slow display.
waitFor 240 sh -c "xdotool search --onlyvisible --name '^ Quillmere\$' | grep -q . || ! kill -0 $app" ||
    fail "the main window did not show"
main=$(mainWindow) || fail "the program ended before its main window showed"
waitFor 60 pgrep -P "$app" -x soffice.bin || fail "no engine runs behind the program"
engines=$(pgrep -P "$app" -x soffice.bin)

if [ -n "$page" ]; then
    # The ? button sits at the right end of the status bar.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH - 11)) $((HEIGHT - 11)) click 1
    waitFor 20 test -s "$work/opened" || fail "? asked the desktop to open nothing"
    [ "$(cat "$work/opened")" = "file://$page" ] ||
        fail "? opened $(cat "$work/opened"), not file://$page"
fi

if [ -n "$stopEngine" ]; then
    # shellcheck disable=SC2086
    kill -STOP $engines
fi
closeWindowAndCheck "$main"
echo "runWindow: $program showed its window${page:+, opened $page from ?,} and ended with its${stopEngine:+ stopped} engine"
