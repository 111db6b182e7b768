#!/usr/bin/env bash
# pluginval at strictness 10 on one of the built plug-ins, on a private Xvfb server with a private
# HOME: every test group, the editor's and "Allocations during process" included, must pass.
# An LV2 is found by JUCE's hosting in ~/.lv2 only, and by its URI: the bundle is copied there.
# usage: pluginval.sh PLUGINVAL VST3|LV2 BUNDLE LOG
source "$(dirname "$0")/../external-hosts/host-common.sh"
pluginval=$1 format=$2 bundle=$3 log=$4
[[ -x "$pluginval" ]] || skip "$pluginval is absent (a prebuilt pluginval; see README.md beside it)"
[[ -d "$bundle" ]] || fail "$bundle is not built"
command -v Xvfb >/dev/null || skip "no X server can be started: Xvfb is not installed (scripts/packages/validators.txt)"

case "$format" in
    VST3) target=$(realpath "$bundle") ;;
    LV2)
        mkdir -p "$HOME/.lv2"
        cp -r "$(realpath "$bundle")" "$HOME/.lv2/"
        target=https://quellbrook.audio/plugins/tarven-holm
        ;;
    *) fail "unknown format $format" ;;
esac

# A display of its own, numbered from 190 up (the Standalone's and jalv's tests take 90 to 189).
source "$(dirname "$0")/../support/xvfb.sh"
start_xvfb 190 239 1920x1200x24 900 "$scratch/xvfb.log"
[[ -n "$display" ]] || skip "no X server can be started: Xvfb did not come up"
cleanup_hooks+=("kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null")
export DISPLAY=":$display"
export TESSEL_UPDATE_URL="http://127.0.0.1:9/versions.json"   # the editor's update check asks no one

mkdir -p "$(dirname "$log")"
status=0
timeout -k 5 800 "$pluginval" --strictness-level 10 --timeout-ms 120000 --validate "$target" >"$log" 2>&1 || status=$?

if [[ $status -ne 0 ]] || ! grep -qx "SUCCESS" "$log"; then
    # Each group that failed, with its first findings.
    grep -E "^(Starting tests in|!!!)" "$log" | awk '/^Starting/ { group = $0; shown = 0; next }
        shown < 4 { if (!shown) print group; print; ++shown }' >&2 || true
    grep -E "^!!!" -q "$log" || tail -n 40 "$log" >&2
    echo "$(grep -c "^!!!" "$log") findings; $(grep -m1 "^Random seed" "$log") (--random-seed repeats the run)" >&2
    fail "pluginval found faults in the $format (exit status $status; the whole output is $log)"
fi

# The allocation test runs only from strictness 9 on: make sure it did.
expect "$log" "Completed tests in pluginval / Allocations during process"
echo "pluginval at strictness 10 passes the $format; $(grep -c '^Starting tests in' "$log") test groups"
