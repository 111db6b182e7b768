#!/usr/bin/env bash
# pluginval at strictness 10 on one of the built plug-ins, on a private Xvfb server with a private
# HOME: every test group, the editor's and "Allocations during process" included, must pass.
# An LV2 is found by JUCE's hosting in ~/.lv2 only, and by its URI: the bundle is copied there.
#
# The LV2's allocation test runs once per sample rate, after "Fuzz parameters" as in the whole run.
# pluginval's LV2 host (JUCE 7.0.5's) makes a new instance at every prepareToPlay and restores the
# last one's state, and the plug-in then sends it each restored value (88 bytes each in the host's
# queue for its editor). That queue holds 8 KB until the host's message thread empties it on a
# 60 Hz timer, and is grown on the audio thread beyond that: sixteen instances in about 15 ms (all
# rates at once) can pass it with no timer call between, and pluginval then counts the host's own
# 16368-byte allocation. Six instances a run stay within it (at most 54 values, 4.8 KB), so what
# the test finds is the plug-in's; Formats/RealtimeHosting.PreparedAgainNeverAllocates checks that.
# usage: pluginval.sh PLUGINVAL VST3|LV2 BUNDLE LOG   (TARVEN_PLUGINVAL_SEED=0x… repeats a run's seed)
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

# One pluginval run, its output in LOG; fails with each failed group's first findings.
# usage: validate LOG ARGUMENTS...
validate()
{
    local out=$1 status=0
    shift
    timeout -k 5 800 "$pluginval" --strictness-level 10 --timeout-ms 120000 "$@" --validate "$target" >"$out" 2>&1 || status=$?

    if [[ $status -ne 0 ]] || ! grep -qx "SUCCESS" "$out"; then
        grep -E "^(Starting tests in|!!!)" "$out" | awk '/^Starting/ { group = $0; shown = 0; next }
            shown < 4 { if (!shown) print group; print; ++shown }' >&2 || true
        grep -E "^!!!" -q "$out" || tail -n 40 "$out" >&2
        echo "$(grep -c "^!!!" "$out") findings; $(grep -m1 "^Random seed" "$out") (TARVEN_PLUGINVAL_SEED repeats the run)" >&2
        fail "pluginval found faults in the $format (exit status $status; the whole output is $out)"
    fi
}

allocations="Allocations during process"
seeded=()
[[ -n "${TARVEN_PLUGINVAL_SEED:-}" ]] && seeded=(--random-seed "$TARVEN_PLUGINVAL_SEED")

if [[ "$format" == VST3 ]]; then
    validate "$log" "${seeded[@]}"
    # The allocation test runs only from strictness 9 on: make sure it did.
    expect "$log" "Completed tests in pluginval / $allocations"
    echo "pluginval at strictness 10 passes the VST3; $(grep -c '^Starting tests in' "$log") test groups"
    exit 0
fi

echo "$allocations" >"$scratch/not-allocations.txt"
validate "$log" "${seeded[@]}" --disabled-tests "$scratch/not-allocations.txt"
seed=$(grep -m1 "^Random seed: " "$log" | cut -d' ' -f3)

# Every group of the whole run but the parameters' fuzzing, which leaves them where the whole run
# would have them for the allocation test.
grep "^Starting tests in: pluginval / " "$log" | sed 's|^Starting tests in: pluginval / ||; s|\.\.\.$||' |
    grep -vx "Fuzz parameters" >"$scratch/only-allocations.txt"

for rate in 44100 48000 96000; do
    validate "${log%.txt}-allocations-$rate.txt" --random-seed "$seed" --sample-rates "$rate" --disabled-tests "$scratch/only-allocations.txt"
    expect "${log%.txt}-allocations-$rate.txt" "Completed tests in pluginval / $allocations"
done

echo "pluginval at strictness 10 passes the LV2; $(grep -c '^Starting tests in' "$log") test groups, and $allocations at each rate (seed $seed)"
