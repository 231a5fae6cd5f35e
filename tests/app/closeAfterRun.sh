#!/bin/sh
# Starts the real program on a folder of documents (named on its command
# line) in an X server of its own, converts them in its engines, dismisses
# the closing message and closes the window as a user would: the program must
# end, with its engines. With --stop, Esc during the run must end it after the
# documents in hand, the window staying. With --drop, the folder is not named
# but dragged onto the window from another program, as from a file manager.
#
#   closeAfterRun.sh [--stop | --drop <qm_drag_source>] <quillmere executable> <a document to copy>
set -eu

if [ -z "${QM_WINDOW_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" env QM_WINDOW_DISPLAY=1 sh "$0" "$@"
fi

stop=""
dragSource=""
if [ "${1:-}" = --stop ]; then
    stop=1
    shift
elif [ "${1:-}" = --drop ]; then
    dragSource=$(realpath "$2")
    shift 2
fi
program=$(realpath "$1")
document=$(realpath "$2")

fail() {
    echo "closeAfterRun: $*" >&2
    exit 1
}

work=$(mktemp -d)
wm=""
app=""
source=""
cleanUp() {
    [ -n "$source" ] && kill "$source" 2>/dev/null || true
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    [ -n "$wm" ] && kill "$wm" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanUp EXIT

. "$(dirname "$0")/../support/windowSession.sh"

windowNamed() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 | grep .
}

mkdir "$work/docs"
count=${QM_CLOSE_DOCUMENTS:-40}
i=0
while [ "$i" -lt "$count" ]; do
    cp "$document" "$work/docs/doc$i.docx"
    i=$((i + 1))
done

openbox >/dev/null 2>&1 &
wm=$!
waitFor 20 xprop -root _NET_SUPPORTING_WM_CHECK || fail "the window manager did not start"

mkdir -m 700 "$work/runtime"
# A dropped folder is named nowhere else.
if [ -n "$dragSource" ]; then set --; else set -- "$work/docs"; fi
env -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" HOME="$work" "$program" "$@" &
app=$!
waitFor 240 sh -c "windowNamed() { xdotool search --onlyvisible --name \"\$1\" | grep -q .; }; windowNamed '^ Quillmere\$' || ! kill -0 $app" ||
    fail "the main window did not show"
main=$(windowNamed '^ Quillmere$') || fail "the program ended before its main window showed"

if [ -n "$dragSource" ]; then
    env -u QT_QPA_PLATFORM HOME="$work" "$dragSource" "$work/docs" &
    source=$!
    waitFor 40 windowNamed '^drag source$' || fail "the drag source did not show"
    from=$(windowNamed '^drag source$')
    xdotool windowmove --sync "$from" 850 600
    # The pointer goes the way a hand would, in steps, so that both sides see it cross into the window.
    xdotool mousemove --window "$from" 80 60 mousedown 1
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --window "$main" $((700 - step * 35)) $((380 - step * 18))
        sleep 0.2
    done
    xdotool mouseup 1
    waitFor 20 sh -c "! kill -0 $source" || fail "the drag did not end"
    dropped=0
    wait "$source" || dropped=$?
    source=""
    [ "$dropped" -eq 0 ] || fail "the window did not take the dropped folder"
fi

# Convert sits at the right end of the left panel, in the top row. It answers
# once the engine has started: click until the run has made its output folder.
# A click heard during a run would stop it: the next one waits until this one surely went unheard.
convertStarted() {
    xdotool mousemove --window "$main" 491 21 click 1
    for half in 1 2 3 4 5 6 7 8 9 10; do
        [ -d "$work/docs/output" ] && return 0
        sleep 0.5
    done
    return 1
}
waitFor 45 convertStarted || fail "Convert started no run"
if [ -n "$stop" ]; then
    waitFor 60 sh -c "ls '$work/docs/output' | grep -q ." || fail "the run wrote nothing"
    xdotool key --window "$main" Escape
    sleep 10
    kill -0 "$app" || fail "Esc ended the program"
    windowNamed '^Quillmere$' >/dev/null && fail "a stopped run showed its closing message"
    [ "$(ls "$work/docs/output" | wc -l)" -lt "$count" ] || fail "Esc did not stop the run before its end"
else
    waitFor 600 windowNamed '^Quillmere$' || fail "the closing message did not show"
    # Real input to the box the window manager gave the focus: a key sent to
    # a window by id can meet one that is being replaced.
    box=$(windowNamed '^Quillmere$')
    xdotool windowactivate --sync "$box" 2>/dev/null || true
    xdotool key Return
    gone() { ! windowNamed '^Quillmere$'; }
    waitFor 20 gone || fail "the closing message stayed"
    [ "$(ls "$work/docs/output" | wc -l)" -eq "$count" ] || fail "the run did not convert every document"
    sleep 2
fi
engines=$(pgrep -P "$app" -x soffice.bin) || fail "no engine runs behind the program"
closeWindowAndCheck "$main"
echo "closeAfterRun: the window${dragSource:+ took a dropped folder,}${stop:+ stopped its run and} closed after a run, with its engines"
