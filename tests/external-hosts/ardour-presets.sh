#!/usr/bin/env bash
# Ardour 7 headless with the VST3: every factory preset (the .vstpreset files, from the folder
# VST3 hosts look in) and a user preset that Ardour saves itself are loaded through Ardour's
# preset loading, each within the time limit (a load that never returns fails the test), and
# Ardour's generic controls show the preset's values afterwards, as the tool applies them from the
# same table.
# usage: ardour-presets.sh VST3_BUNDLE LV2_BUNDLE PRESET_FOLDER TOOL
source "$(dirname "$0")/host-common.sh"
ardour_setup "$1" "$2"
presets=$(realpath "$3")
tool=$(realpath "$4")

folder="$HOME/.vst3/presets/Quellbrook Audio/Tarven Holm"
mkdir -p "$folder"
cp "$presets"/*.vstpreset "$folder"/

# Each preset's plain values, one "name|id|value" line each, from the tool's saved state.
expected="$scratch/expected.txt"
for file in "$presets"/*.vstpreset; do
    name=$(basename "$file" .vstpreset)
    "$tool" render --save-state "$scratch/preset.state" --preset "$name" >/dev/null || fail "the tool does not know \"$name\""
    grep -ao 'id="[a-z]*" value="[^"]*"' "$scratch/preset.state" | sed -E "s/id=\"([a-z]+)\" value=\"([^\"]*)\"/$name|\1|\2/"
    rm "$scratch/preset.state"
done >"$expected"
count=$(ls "$presets"/*.vstpreset | wc -l)
[[ $count -gt 0 ]] || fail "no preset files in $presets"

log="$scratch/ardour-presets.txt"
TARVEN_SESSION="$scratch/session" TARVEN_EXPECTED="$expected" \
    ardour_lua "$log" 120 "$(dirname "$0")/ardour-presets.lua" \
    || { tail -n 40 "$log" >&2; fail "Ardour did not finish loading the presets (a load that never returns ends at the time limit)"; }

if grep '^mismatch' "$log" >&2; then fail "Ardour's controls do not show the preset's values"; fi
expect "$log" "loaded $count factory presets"
expect "$log" "loaded the user preset"
expect "$log" "done"
slowest=$(grep -oE 'slowest in[[:space:]]+[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
echo "Ardour: $count factory presets and a user preset loaded, their values in Ardour's controls; the slowest factory preset took ${slowest:-?} us"
