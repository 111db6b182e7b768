# Shared by the independent-host tests: a private HOME, a skip for hosts that are not installed,
# and failing with one clear line.
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarven-host.XXXXXX")
cleanup_hooks=()
cleanup()
{
    for hook in "${cleanup_hooks[@]}"; do eval "$hook" || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Hosts write caches and settings: never into the user's real HOME.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
# No display: a name that cannot exist, since an empty or missing DISPLAY makes JUCE (and Xlib
# programs) try :0, which may be another test's Xvfb; losing that server would end the host.
export DISPLAY=":no-display"
unset WAYLAND_DISPLAY

fail()    { echo "FAIL: $*" >&2; exit 1; }
skip()    { echo "SKIP: $*" >&2; exit 77; }
need()    { command -v "$1" >/dev/null 2>&1 || [[ -x "$1" ]] || skip "$1 is not installed (scripts/packages/hosts.txt)"; }
expect()  { grep -qF -- "$2" "$1" || { echo "--- $1:" >&2; tail -n 40 "$1" >&2; fail "expected \"$2\" in $(basename "$1")"; }; }

# Ardour 7 headless with the built plug-ins: its private libraries, the VST3 linked into ~/.vst3
# and scanned (Ardour only uses what its scanner cached; the log is in $scratch/scan.txt), the
# LV2 bundle's folder on LV2_PATH.  usage: ardour_setup VST3_BUNDLE LV2_BUNDLE
ardour_lib=/usr/lib/ardour7
ardour_setup()
{
    need ardour7-lua
    need "$ardour_lib/ardour-vst3-scanner"
    export LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    mkdir -p "$HOME/.vst3"
    ln -s "$(realpath "$1")" "$HOME/.vst3/TarvenHolm.vst3"
    timeout -k 5 120 "$ardour_lib/ardour-vst3-scanner" -v "$HOME/.vst3/TarvenHolm.vst3" >"$scratch/scan.txt" 2>&1 \
        || { cat "$scratch/scan.txt" >&2; fail "ardour-vst3-scanner failed"; }
    LV2_PATH=$(dirname "$(realpath "$2")")
    export LV2_PATH
}

# ardour7-lua with a time limit, its output in LOG.  usage: ardour_lua LOG SECONDS SCRIPT
ardour_lua()
{
    timeout -k 5 "$2" ardour7-lua "$3" >"$1" 2>&1
}

# A dummy JACK server of the test's own (name in JACK_DEFAULT_SERVER), running at most SECONDS,
# answering before this returns.  usage: start_dummy_jack SECONDS
start_dummy_jack()
{
    timeout -k 2 "$1" jackd --no-realtime -d dummy -r 48000 -p 512 >"$scratch/jackd.txt" 2>&1 &
    jackd_pid=$!
    cleanup_hooks+=("kill $jackd_pid 2>/dev/null; wait $jackd_pid 2>/dev/null")

    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jackd_pid" 2>/dev/null || { cat "$scratch/jackd.txt" >&2; skip "the dummy JACK server does not start here"; }
        sleep 0.1
    done
    jack_lsp >/dev/null 2>&1 || skip "the dummy JACK server does not answer"
}

# jalv's surroundings: an X server and a dummy JACK server of the test's own, each living at most
# SECONDS, the bundle's folder on LV2_PATH and the editor's update check at an address where
# nothing answers.  usage: start_jalv_desktop BUNDLE FIRST_DISPLAY LAST_DISPLAY SECONDS
start_jalv_desktop()
{
    export JACK_DEFAULT_SERVER="tarven-test-$$" JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    LV2_PATH=$(dirname "$(realpath "$1")")
    export LV2_PATH TESSEL_UPDATE_URL="http://127.0.0.1:9/versions.json"

    source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"
    start_xvfb "$2" "$3" 2000x1300x24 "$4" "$scratch/xvfb.log"
    [[ -n "$display" ]] || skip "no X server can be started: Xvfb did not come up"
    cleanup_hooks+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")
    export DISPLAY=":$display"

    start_dummy_jack "$4"
}
