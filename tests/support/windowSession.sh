# Shared by the scripts that run the real program in an X server of their own.
# They define fail, and keep the program's pid in app and its engines' pids in
# engines.

# Waits up to $1 half-seconds for the command after it to succeed.
waitFor() {
    tries=$1
    shift
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || return 1
        sleep 0.5
    done
}

# Closes the main window $1 as a user would; the program must then end with
# status 0, and its engines with it.
closeWindowAndCheck() {
    wmctrl -i -c "$1"
    waitFor 60 sh -c "! kill -0 $app" || fail "the program did not end when its window closed"
    status=0
    wait "$app" || status=$?
    app=""
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
    for pid in $engines; do
        waitFor 20 sh -c "! kill -0 $pid" || fail "the engine $pid outlived the program"
    done
}
