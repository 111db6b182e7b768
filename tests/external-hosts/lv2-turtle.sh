#!/usr/bin/env bash
# The LV2 bundle's Turtle through lilv (lv2info) and the LV2 schema validator (lv2_validate);
# and JUCE's Turtle writer, which the build runs, leaving the user's settings alone.
# usage: lv2-turtle.sh BUNDLE LV2_HELPER TOOL
source "$(dirname "$0")/host-common.sh"
bundle=$1
helper=$2
tool=$3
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

# The one program is one preset, named "Default", and each factory preset (the tool lists them
# from the same table) one more: in the Turtle and as lilv reads it, with nothing else.
"$tool" presets | sed -E 's/  .*//' >"$scratch/factory.txt" || fail "tarven-holm presets failed"
(echo Default; cat "$scratch/factory.txt") | sort >"$scratch/expected-presets.txt"
sed -n '/^[[:space:]]*Presets:/,/^$/p' "$scratch/info.txt" | sed -E '1s/^[[:space:]]*Presets:[[:space:]]*//; s/^[[:space:]]+//' \
    | grep -v '^$' | sort >"$scratch/listed-presets.txt"
[[ $(wc -l <"$scratch/factory.txt") -ge 10 ]] || fail "tarven-holm presets lists $(wc -l <"$scratch/factory.txt") presets"
diff "$scratch/expected-presets.txt" "$scratch/listed-presets.txt" >&2 || fail "lv2info's presets are not Default and the factory presets"
sordi "file://$(realpath "$bundle")/manifest.ttl" >"$scratch/manifest.nt" 2>/dev/null || fail "sordi cannot parse manifest.ttl"
sordi "file://$(realpath "$bundle")/presets.ttl" >/dev/null 2>&1 || fail "sordi cannot parse presets.ttl"
presets=$(grep -F '<http://lv2plug.in/ns/ext/presets#Preset> .' "$scratch/manifest.nt" | cut -d' ' -f1)
[[ $(wc -w <<<"$presets") == $(wc -l <"$scratch/expected-presets.txt") ]] || fail "expected $(wc -l <"$scratch/expected-presets.txt") presets in the manifest, found: $presets"
grep -qF "<$uri:preset1> <http://www.w3.org/2000/01/rdf-schema#label> \"Default\" ." "$scratch/manifest.nt" \
    || fail "the program's preset is not labelled \"Default\""

# The nine parameters are LV2 patch parameters the plug-in declares writable, in the host's order.
sordi "file://$(realpath "$bundle")/dsp.ttl" >"$scratch/dsp.nt" 2>/dev/null || fail "sordi cannot parse dsp.ttl"
writable=$(grep -F '<http://lv2plug.in/ns/ext/patch#writable>' "$scratch/dsp.nt" | sed -E 's/.*tarven-holm:([a-z]+)> \.$/\1/' | sort | tr '\n' ' ')
[[ "$writable" == "autogain character delta drive mix output tapespeed tone tubetype " ]] || fail "writable parameters: $writable"
declared=$(grep -E '^plug:[a-z]+$' "$bundle/dsp.ttl" | sed 's/plug://' | tr '\n' ' ')
[[ "$declared" == "drive character tubetype tapespeed tone mix output autogain delta " ]] || fail "parameter order: $declared"

# A choice's scale points carry the values the plug-in takes (the index), not normalised ones:
# each label with its value, in the order of the choice.
for choice in "character|Tube=0 Tape=1 Iron=2 Sizzle=3" "tubetype|Triode=0 Pentode=1" "tapespeed|15 ips=0 30 ips=1"; do
    name=${choice%%|*}
    points=$(awk -v p="plug:$name" '$0 == p { on = 1; next } on && /^$/ { exit }
        on && /rdfs:label/ { match ($0, /"[^"]*"/); label = substr ($0, RSTART + 1, RLENGTH - 2) }
        on && /rdf:value/ { v = $2; sub (/;$/, "", v); printf "%s%s=%s", sep, label, v; sep = " " }' "$bundle/dsp.ttl")
    [[ "$points" == "${choice#*|}" ]] || fail "scale points of $name: $points"
done

# Each parameter as the LV2 parameter vocabulary means it, the kind a host shows and automates it
# as: a switch a boolean, a choice an integer (its scale points checked above), the rest floats;
# and no lv2:portProperty on a parameter (it is for ports).
ranges=$(grep -E '^<https://quellbrook.audio/plugins/tarven-holm:[a-z]+> <http://www.w3.org/2000/01/rdf-schema#range>' "$scratch/dsp.nt" \
    | sed -E 's/^<[^>]*:([a-z]+)> <[^>]*> <http:\/\/lv2plug.in\/ns\/ext\/atom#([A-Za-z]+)> \.$/\1=\2/' | sort | tr '\n' ' ')
[[ "$ranges" == "autogain=Bool character=Int delta=Bool drive=Float mix=Float output=Float tapespeed=Int tone=Float tubetype=Int " ]] \
    || fail "parameter ranges: $ranges"
if grep -E '^<https://quellbrook.audio/plugins/tarven-holm:[a-z]+> <http://lv2plug.in/ns/lv2core#portProperty>' "$scratch/dsp.nt" >&2; then
    fail "a parameter has an lv2:portProperty"
fi

# lv2_validate checks the bundle against the LV2 schemas Debian ships: no error at all.
lv2_validate "$bundle"/*.ttl >"$scratch/validate.txt" 2>&1 || true
grep -q "^Found 0 errors" "$scratch/validate.txt" || { cat "$scratch/validate.txt" >&2; fail "lv2_validate found errors"; }
# The mended Turtle: the class hosts sort by.
grep -q "lv2:DistortionPlugin" "$bundle/dsp.ttl" || fail "dsp.ttl does not declare lv2:DistortionPlugin"
echo "lv2info: ok; lv2_validate: no errors"

# The build writes the Turtle with JUCE's helper, which makes the editor once: no update check
# may run there (it wrote the settings file and asked the update server at every build).
cp -R "$bundle" "$scratch/rewritten.lv2"
(unset TESSEL_UPDATE_URL; "$helper" "$scratch/rewritten.lv2/libTarvenHolm.so") >"$scratch/helper.txt" 2>&1 \
    || fail "JUCE's Turtle writer failed: $(tail -n 5 "$scratch/helper.txt")"
[[ ! -e "$XDG_CONFIG_HOME/Quellbrook Audio" ]] || fail "writing the Turtle ran the update check: $(ls "$XDG_CONFIG_HOME/Quellbrook Audio")"
