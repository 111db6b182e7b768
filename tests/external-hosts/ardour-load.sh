#!/usr/bin/env bash
# Ardour 7, headless: its VST3 scanner on the VST3, then a session on the Dummy backend with the
# VST3 and the LV2 each inserted on a track: found, inserted, latency 65, the nine parameters.
# usage: ardour-load.sh VST3_BUNDLE LV2_BUNDLE
source "$(dirname "$0")/host-common.sh"
vst3=$(realpath "$1")
lv2=$(realpath "$2")
ardour_lib=/usr/lib/ardour7
need ardour7-lua
need "$ardour_lib/ardour-vst3-scanner"
export LD_LIBRARY_PATH="$ardour_lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"

# Ardour looks for VST3 in ~/.vst3 and uses what its scanner cached there.
mkdir -p "$HOME/.vst3"
ln -s "$vst3" "$HOME/.vst3/TarvenHolm.vst3"
timeout -k 5 120 "$ardour_lib/ardour-vst3-scanner" -v "$HOME/.vst3/TarvenHolm.vst3" >"$scratch/scan.txt" 2>&1 \
    || { cat "$scratch/scan.txt" >&2; fail "ardour-vst3-scanner failed"; }
expect "$scratch/scan.txt" "Found Plugin: Tarven Holm"
expect "$scratch/scan.txt" 'category="Fx|Distortion"'
expect "$scratch/scan.txt" 'n_inputs="2" n_outputs="2"'
if grep -E "^\[(ERROR|Error|Warning|WARNING)\]" "$scratch/scan.txt" >&2; then fail "the VST3 scanner reported problems"; fi

export LV2_PATH="$(dirname "$lv2")"

for format in VST3 LV2; do
    log="$scratch/ardour-$format.txt"
    TARVEN_FORMAT=$format TARVEN_SESSION="$scratch/session-$format" \
        ardour_lua "$log" 180 "$(dirname "$0")/ardour-load.lua" \
        || { tail -n 40 "$log" >&2; fail "Ardour could not run the $format session"; }

    expect "$log" "inserted Tarven Holm"
    expect "$log" "latency 65"
    expect "$log" "done"
done

# VST3 parameters reach Ardour as controls (plus the wrapper's own bypass); the LV2's are patch
# parameters, which Ardour does not list as ports (lv2-turtle.sh checks them in the Turtle).
params=$(grep '^parameter ' "$scratch/ardour-VST3.txt" | sed 's/^parameter //' | paste -sd '|')
[[ "$params" == "Drive|Character|Tube Type|Tape Speed|Tone|Mix|Output|Auto Gain|Delta|Bypass" ]] || fail "VST3 parameters in Ardour: $params"
grep -q "^listed 7 " "$scratch/ardour-VST3.txt" || fail "Ardour does not list the VST3"
grep -q "^listed 2 https://quellbrook.audio/plugins/tarven-holm" "$scratch/ardour-LV2.txt" || fail "Ardour does not list the LV2"
echo "Ardour: VST3 and LV2 found, inserted, latency 65, nine parameters"
