#!/usr/bin/env bash
# The LV2 bundle's Turtle through lilv (lv2info) and the LV2 schema validator (lv2_validate);
# and JUCE's Turtle writer, which the build runs, leaving the user's settings alone.
# usage: lv2-turtle.sh BUNDLE LV2_HELPER
source "$(dirname "$0")/host-common.sh"
bundle=$1
helper=$2
uri=https://quellbrook.audio/plugins/tarven-holm
need lv2info
need lv2_validate

LV2_PATH="$(dirname "$bundle")" lv2info "$uri" >"$scratch/info.txt" 2>&1 || fail "lv2info cannot read the bundle"
expect "$scratch/info.txt" "Name:              Tarven Holm"
expect "$scratch/info.txt" "Has latency:       yes"
for port in audio_in_1 audio_in_2 audio_out_1 audio_out_2; do
    expect "$scratch/info.txt" "Symbol:      $port"
done
# No maintainer address is given, so none may be shown (an empty foaf:mbox <> reads as the
# address of dsp.ttl itself).
if grep -q "Author Email:" "$scratch/info.txt"; then
    fail "lv2info shows an author email: $(grep "Author Email:" "$scratch/info.txt")"
fi

# The one program is one preset, named "Default" in the Turtle and as lilv reads it.
grep -A1 "Presets:" "$scratch/info.txt" | grep -qE '^[[:space:]]+Default$' || fail "lv2info lists no preset named Default"
sordi "file://$(realpath "$bundle")/manifest.ttl" >"$scratch/manifest.nt" 2>/dev/null || fail "sordi cannot parse manifest.ttl"
presets=$(grep -F '<http://lv2plug.in/ns/ext/presets#Preset> .' "$scratch/manifest.nt" | cut -d' ' -f1)
[[ $(wc -w <<<"$presets") == 1 ]] || fail "expected one preset, found: $presets"
grep -qF "$presets <http://www.w3.org/2000/01/rdf-schema#label> \"Default\" ." "$scratch/manifest.nt" \
    || fail "the preset's rdfs:label is not \"Default\""

# The nine parameters are LV2 patch parameters the plug-in declares writable, in the host's order.
sordi "file://$(realpath "$bundle")/dsp.ttl" >"$scratch/dsp.nt" 2>/dev/null || fail "sordi cannot parse dsp.ttl"
writable=$(grep -F '<http://lv2plug.in/ns/ext/patch#writable>' "$scratch/dsp.nt" | sed -E 's/.*tarven-holm:([a-z]+)> \.$/\1/' | sort | tr '\n' ' ')
[[ "$writable" == "autogain character delta drive mix output tapespeed tone tubetype " ]] || fail "writable parameters: $writable"
declared=$(grep -E '^plug:[a-z]+$' "$bundle/dsp.ttl" | sed 's/plug://' | tr '\n' ' ')
[[ "$declared" == "drive character tubetype tapespeed tone mix output autogain delta " ]] || fail "parameter order: $declared"

# lv2_validate checks against the schemas of the LV2 specifications. Our build mends JUCE 7's
# Turtle where it can (cmake/Lv2Turtle.cmake); what remains is listed below, and anything else is
# a new error and fails the test.
known=(
    # JUCE marks its choice parameters (patch parameters, not ports) with lv2:portProperty
    # lv2:enumeration, its only way to tell hosts they are choices, and its switches with
    # lv2:enumeration and lv2:toggled.
    "character http://lv2plug.in/ns/lv2core#portProperty"
    "tubetype http://lv2plug.in/ns/lv2core#portProperty"
    "tapespeed http://lv2plug.in/ns/lv2core#portProperty"
    "autogain http://lv2plug.in/ns/lv2core#portProperty"
    "delta http://lv2plug.in/ns/lv2core#portProperty"
)

lv2_validate "$bundle"/*.ttl >"$scratch/validate.txt" 2>&1 || true
# One error per record: the "error:" line and its indented subject, property and object lines.
awk '/^error:/ { if (r) print r; r = $0; next } /^ / { gsub (/^ +/, ""); r = r " " $0; next } END { if (r) print r }' \
    "$scratch/validate.txt" >"$scratch/errors.txt"

unexpected=0
while IFS= read -r error; do
    matched=no
    for pattern in "${known[@]}"; do
        [[ "$error" == *"$pattern"* ]] && matched=yes
    done
    [[ $matched == yes ]] || { echo "new lv2_validate error: $error" >&2; unexpected=1; }
done <"$scratch/errors.txt"

[[ $unexpected == 0 ]] || fail "lv2_validate found errors beyond JUCE's known ones"
# The mended Turtle: the class hosts sort by.
grep -q "lv2:DistortionPlugin" "$bundle/dsp.ttl" || fail "dsp.ttl does not declare lv2:DistortionPlugin"
echo "lv2info: ok; lv2_validate: $(wc -l <"$scratch/errors.txt") known JUCE errors, no others"

# The build writes the Turtle with JUCE's helper, which makes the editor once: no update check
# may run there (it wrote the settings file and asked the update server at every build).
cp -R "$bundle" "$scratch/rewritten.lv2"
(unset TESSEL_UPDATE_URL; "$helper" "$scratch/rewritten.lv2/libTarvenHolm.so") >"$scratch/helper.txt" 2>&1 \
    || fail "JUCE's Turtle writer failed: $(tail -n 5 "$scratch/helper.txt")"
[[ ! -e "$XDG_CONFIG_HOME/Quellbrook Audio" ]] || fail "writing the Turtle ran the update check: $(ls "$XDG_CONFIG_HOME/Quellbrook Audio")"
