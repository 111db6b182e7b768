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

# What Ardour reads of each parameter (label|switch|whole numbers|lower|upper|default|lane of
# steps): the LV2's switches are atom:Bool, which Ardour makes switches with a lane of steps, its
# choices atom:Int over their indices; the VST3's two-valued parameters have one step, which Ardour
# reads the same way (a VST3 choice of more values, like a choice here, gets a continuous lane in
# Ardour 7 whatever the plug-in declares).
lv2_expected="Drive|false|false|0|1|0.3|false
Character|false|true|0|3|0|false
Tube Type|false|true|0|1|0|false
Tape Speed|false|true|0|1|0|false
Tone|false|false|-1|1|0|false
Mix|false|false|0|1|1|false
Output|false|false|-18|12|0|false
Auto Gain|true|false|0|1|0|true
Delta|true|false|0|1|0|true"
lv2_read=$(grep '^descriptor ' "$scratch/ardour-LV2.txt" | sed 's/^descriptor //' | grep -vE '^(Free Wheeling|Enabled)\|')
[[ "$lv2_read" == "$lv2_expected" ]] || { diff <(echo "$lv2_expected") <(echo "$lv2_read") >&2; fail "Ardour reads the LV2's parameters otherwise"; }
for name in "Tube Type" "Tape Speed" "Auto Gain" "Delta"; do
    grep -q "^descriptor $name|true|false|0|1|0|true$" "$scratch/ardour-VST3.txt" \
        || fail "Ardour does not read the VST3's $name as a switch: $(grep "^descriptor $name|" "$scratch/ardour-VST3.txt")"
done
echo "Ardour: VST3 and LV2 found, inserted, latency 65, nine parameters; the LV2's switches and choices read as such"
