# Starts an X server of its own for a test: Xvfb on the first free display number in FIRST..LAST,
# bounded by `timeout` to SECONDS even if the test is killed without cleaning up. Xvfb refuses a
# number that is taken (its lock file), and the server holding the number's lock must run under
# this `timeout`, so two tests at once end up on different displays. -noreset: by default the
# server resets when its last client leaves, and a program starting in that moment cannot open the
# display (a test that runs one program after another met this). Sets `display` (the number,
# empty if none came up) and `xvfb_pid`; the server's output goes to LOG; the caller stops it.
# usage: start_xvfb FIRST LAST WIDTHxHEIGHTxDEPTH SECONDS LOG
start_xvfb()
{
    local number owner
    display= xvfb_pid=

    for number in $(seq "$1" "$2"); do
        [[ -e "/tmp/.X$number-lock" || -e "/tmp/.X11-unix/X$number" ]] && continue
        timeout "$4" Xvfb ":$number" -screen 0 "$3" -nolisten tcp -nolisten unix-abstract -noreset >"$5" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 100); do
            if [[ -S "/tmp/.X11-unix/X$number" ]]; then
                owner=$(tr -dc '0-9' <"/tmp/.X$number-lock" 2>/dev/null || true)
                [[ -n "$owner" && "$(ps -o ppid= -p "$owner" | tr -d ' ')" == "$xvfb_pid" ]] && { display=$number; return 0; }
            fi
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    done
    return 0
}
