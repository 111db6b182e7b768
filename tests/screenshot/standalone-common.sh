# Shared by the Standalone's window tests: the independent-host tests' private HOME and cleanup
# (host-common.sh), a private Xvfb display of a given size, and starting the Standalone on it
# with settings files written beforehand.
source "$(dirname "${BASH_SOURCE[0]}")/../external-hosts/host-common.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

export TESSEL_UPDATE_URL="http://127.0.0.1:9/versions.json"
export JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
command -v Xvfb >/dev/null || skip "no X server can be started: Xvfb is not installed (scripts/packages/screenshot.txt)"
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/packages/screenshot.txt)"

# The Standalone's own settings file, and the zoom's (beside the update check's settings).
standalone_settings="$XDG_CONFIG_HOME/Tarven Holm.settings"
zoom_settings="$XDG_CONFIG_HOME/Quellbrook Audio/Tarven Holm.settings"

# A display of its own, numbered from 190 up (the screenshot test takes 90 to 139, jalv's window
# test 140 to 189).  usage: start_display WIDTHxHEIGHT
start_display()
{
    start_xvfb 190 239 "$1x24" 300 "$scratch/xvfb.log"
    [[ -n "$display" ]] || skip "no X server can be started: Xvfb did not come up"
    cleanup_hooks+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")
    export DISPLAY=":$display"
}

# Starts the Standalone, its output in LOG, and waits for its window: sets app_pid and window.
# usage: start_standalone STANDALONE LOG
start_standalone()
{
    timeout -k 2 100 "$1" >"$2" 2>&1 &
    app_pid=$!
    cleanup_hooks+=("kill $app_pid 2>/dev/null; wait $app_pid 2>/dev/null")
    window=
    for _ in $(seq 150); do
        kill -0 "$app_pid" 2>/dev/null || { tail -n 20 "$2" >&2; fail "the Standalone exited before showing its window"; }
        window=$(xdotool search --onlyvisible --name '^Tarven Holm$' 2>/dev/null | head -n 1) && [[ -n "$window" ]] && return 0
        sleep 0.2
    done
    fail "the Standalone showed no window within 30 s"
}

# Ends the Standalone as Ctrl+C would (it saves its settings) and waits for it.
stop_standalone()
{
    kill -INT "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
}

# The window's place and size on the screen: "X Y WIDTH HEIGHT".
geometry_of()
{
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/ { x = $2 } /^Y=/ { y = $2 } /^WIDTH=/ { w = $2 } /^HEIGHT=/ { h = $2 } END { print x, y, w, h }'
}
