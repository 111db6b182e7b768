#!/usr/bin/env bash
# Opens the Standalone's window on a private Xvfb server, takes a screenshot of it and compares
# the editor inside it with the headless render of the same state (default parameters, silence);
# then resizes the window from outside and checks that it keeps its size and its picture.
#
# usage: standalone-screenshot.sh STANDALONE TARVEN_HOLM_TOOL SCREENSHOT_COMPARE OUTDIR
#
# Writes OUTDIR/window.png (the whole window), OUTDIR/reference.png (the headless render),
# OUTDIR/resized.png (the window after the last resize), OUTDIR/editor.png and
# OUTDIR/difference.png. Exits 77 (skipped) only when no X server can be started; everything else
# that goes wrong is a failure.
set -euo pipefail

[[ $# -eq 4 ]] || { echo "usage: $0 STANDALONE TARVEN_HOLM_TOOL SCREENSHOT_COMPARE OUTDIR" >&2; exit 2; }
standalone=$1 tool=$2 compare=$3 out=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

for program in "$standalone" "$tool" "$compare"; do
    [[ -x "$program" ]] || fail "$program is not built"
done
for command in xdotool import; do
    command -v "$command" >/dev/null || fail "$command is not installed (scripts/packages/screenshot.txt)"
done
command -v Xvfb >/dev/null || skip "no X server can be started: Xvfb is not installed (scripts/packages/screenshot.txt)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarven-screenshot.XXXXXX")
xvfb_pid= app_pid=
cleanup()
{
    # Only the two processes started here, by their ids.
    local pid
    for pid in $app_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

mkdir -p "$out"
rm -f "$out"/{window,reference,resized,editor,difference}.png

# The headless render first: it needs no display.
"$tool" snapshot "$out/reference.png" --level 0 || fail "tarven-holm snapshot failed"

# A display of its own, numbered from 90 up: :0 and the low numbers are where programs without a
# DISPLAY look (JUCE falls back to :0), and a test's server must not become theirs.
source "$(dirname "$0")/../support/xvfb.sh"
start_xvfb 90 139 1280x800x24 120 "$scratch/xvfb.log"
if [[ -z "$display" ]]; then
    tail -n 20 "$scratch/xvfb.log" >&2
    skip "no X server can be started: Xvfb did not come up"
fi
export DISPLAY=":$display"
xdotool getmouselocation >/dev/null 2>&1 || skip "no X server can be started: Xvfb on $DISPLAY does not answer"

# A private HOME for JUCE's standalone settings and the update check's settings; the update
# document's address is a port on 127.0.0.1 where nothing listens, so nothing goes to the network.
export HOME="$scratch/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export TESSEL_UPDATE_URL="http://127.0.0.1:9/versions.json"
export JACK_NO_START_SERVER=1
unset WAYLAND_DISPLAY
mkdir -p "$HOME"

timeout 100 "$standalone" >"$scratch/app.log" 2>&1 &
app_pid=$!

window=
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || { tail -n 20 "$scratch/app.log" >&2; fail "the Standalone exited before showing its window"; }
    # The display is this test's own: the only window named so is the Standalone's.
    window=$(xdotool search --onlyvisible --name '^Tarven Holm$' 2>/dev/null | head -n 1) && [[ -n "$window" ]] && break
    sleep 0.2
done
[[ -n "$window" ]] || fail "the Standalone showed no window within 30 s"
echo "window $window: $(xdotool getwindowname "$window"), $(xdotool getwindowgeometry "$window" | tr -s '\n ' ' ')"

# The window may be mapped before its first paint, and the lamp settles over the first ticks:
# compare again until it matches, then keep the last result either way.
result=1
for attempt in $(seq 10); do
    sleep 1
    import -window "$window" "png:$out/window.png" || fail "no screenshot of window $window"
    result=0
    "$compare" "$out/window.png" "$out/reference.png" "$out" 24 50 || result=$?
    [[ $result -eq 0 || $result -eq 2 ]] && break
done

kill -0 "$app_pid" 2>/dev/null || fail "the Standalone quit while on screen"
echo "screenshot: $out/window.png, difference: $out/difference.png"
[[ $result -eq 0 ]] || fail "the editor in the Standalone's window differs from the headless render (attempt $attempt)"

# Resized from outside (no window manager here to refuse it, as the fixed size asks): the window
# returns to its size, and the editor in it is drawn whole and unchanged.
size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
for request in "400 300" "1100 700"; do
    xdotool windowsize "$window" $request || fail "xdotool cannot resize window $window"
    sleep 1
    now=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
    [[ "$now" == "$size" ]] || fail "resized from outside to ${request/ /x}, the window stays at $now instead of $size"
    import -window "$window" "png:$out/resized.png" || fail "no screenshot of window $window"
    "$compare" "$out/resized.png" "$out/reference.png" "$out" 24 50 \
        || fail "after a resize to ${request/ /x} the editor differs from the headless render: $out/resized.png"
    echo "resized from outside to ${request/ /x}: back at $size, editor unchanged"
done
echo "PASS: the Standalone's window shows the headless render"
