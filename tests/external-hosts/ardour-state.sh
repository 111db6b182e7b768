#!/usr/bin/env bash
# Ardour 7 headless with the VST3 and a state made in the plug-in's window: B shown (Sizzle, drive
# 0.8), A kept beside it (Tube, drive 0.3) and a preset's name. It reaches Ardour as a user's
# .vstpreset in the folder Ardour looks in, loaded through Ardour's preset loading within the time
# limit; Ardour saves the session and a new Ardour process loads it again. Each time the controls
# show B's values; the reloaded track's bounce is the tool's render of B's settings (not of A's);
# and the plug-in's state in each saved session file still holds A's slot and the preset's name.
# usage: ardour-state.sh VST3_BUNDLE LV2_BUNDLE TOOL PRESET_WRITER
source "$(dirname "$0")/host-common.sh"
ardour_setup "$1" "$2"
tool=$(realpath "$3")
writer=$(realpath "$4")
here=$(dirname "$0")

b_settings="--character sizzle --drive 0.8"
a_settings="--character tube --drive 0.3"
name="Vocal Bus, B louder"

# The state as the window saves it (StateXml, AbSlots): the root's PARAMs are the slot shown, the
# <AB> element holds the other, <PRESET> the name. The tool writes each slot's PARAMs; it must read
# the whole back and save it as the plug-in saves it.
# shellcheck disable=SC2086  # the settings are words
"$tool" render --save-state "$scratch/b.state" $b_settings >/dev/null || fail "the tool cannot save B's state"
# shellcheck disable=SC2086
"$tool" render --save-state "$scratch/a.state" $a_settings >/dev/null || fail "the tool cannot save A's state"
xml_of()    { tail -c +9 "$1" | head -z -n 1 | tr -d '\0'; }   # a state blob's text, up to its zero
params_of() { xml_of "$1" | grep -o '<PARAM [^>]*/>' | tr -d '\n'; }
# shellcheck disable=SC2059  # the format is the bytes, written as escapes
le32()      { printf "$(printf '\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"; }
text="<?xml version=\"1.0\" encoding=\"UTF-8\"?> <TarvenHolm>$(params_of "$scratch/b.state")<PRESET name=\"$name\"/><AB shown=\"B\">$(params_of "$scratch/a.state")</AB></TarvenHolm>"
# The framework's XML in binary: "VC2!", the text's length with its zero byte, the text, a zero.
{ printf 'VC2!'; le32 $(($(printf %s "$text" | wc -c) + 1)); printf '%s\0' "$text"; } >"$scratch/crafted.state"
"$tool" render --state "$scratch/crafted.state" --save-state "$scratch/window.state" >/dev/null \
    || fail "the tool does not load the A/B state"

# What a state must hold: B's values at the root, A's in <AB shown="B">, the name.
slot_values() { grep -o '<PARAM [^>]*/>' | sed -E 's/.*id="([a-z]+)" value="([^"]*)".*/\1|\2/' | sort; }   # of XML text
check_state() # usage: check_state STATE_FILE WHERE
{
    local xml
    xml=$(xml_of "$1")
    [[ $xml == *"<AB shown=\"B\">"* ]] || fail "$2: the state has no <AB shown=\"B\">: $xml"
    [[ $xml == *"<PRESET name=\"$name\"/>"* ]] || fail "$2: the state lost the preset's name \"$name\": $xml"
    diff <(xml_of "$scratch/b.state" | slot_values) <(sed -E 's/<AB .*//' <<<"$xml" | slot_values) >&2 \
        || fail "$2: the shown slot's values are not B's"
    diff <(xml_of "$scratch/a.state" | slot_values) <(sed -E 's/.*<AB [^>]*>//' <<<"$xml" | slot_values) >&2 \
        || fail "$2: the other slot's values are not A's"
}
check_state "$scratch/window.state" "the tool's save"

folder="$HOME/.vst3/presets/Quellbrook Audio/Tarven Holm"
mkdir -p "$folder"
"$writer" --vst3-preset "$scratch/window.state" "$folder/$name.vstpreset" || fail "cannot write the .vstpreset"
xml_of "$scratch/b.state" | slot_values >"$scratch/expected.txt"

"$tool" generate "$scratch/input.wav" --seconds 3 --rate 48000 || fail "tarven-holm generate failed"
# shellcheck disable=SC2086
"$tool" render "$scratch/input.wav" "$scratch/b.wav" --float $b_settings || fail "tarven-holm render failed for B"
# shellcheck disable=SC2086
"$tool" render "$scratch/input.wav" "$scratch/a.wav" --float $a_settings || fail "tarven-holm render failed for A"

export TARVEN_SESSION="$scratch/session" TARVEN_INPUT="$scratch/input.wav" TARVEN_EXPECTED="$scratch/expected.txt"
TARVEN_STEP=make TARVEN_PRESET="$name" ardour_lua "$scratch/make.txt" 120 "$here/ardour-state.lua" \
    || { tail -n 40 "$scratch/make.txt" >&2; fail "Ardour did not load the preset and save the session (a load that never returns ends at the time limit)"; }
if grep '^mismatch' "$scratch/make.txt" >&2; then fail "Ardour's controls do not show B's values after loading the preset"; fi
expect "$scratch/make.txt" "done"
cp "$scratch/session/state.ardour" "$scratch/made.ardour"

# The VST3's state as Ardour keeps it in the session file: base64 of a preset file's bytes, in
# which the plug-in's blob starts at its "VC2!" marker.
session_state() # usage: session_state SESSION_FILE OUT
{
    local chunks offset
    chunks=$(grep -c '<chunk>' "$1" || true)
    [[ $chunks == 1 ]] || fail "$(basename "$1") has $chunks VST3 state chunks, not one"
    sed -nE 's/.*<chunk>([^<]*)<\/chunk>.*/\1/p' "$1" | base64 -d >"$2.chunk" || fail "$(basename "$1"): the VST3 state is not base64"
    offset=$(grep -abo 'VC2!' "$2.chunk" | head -n 1 | cut -d: -f1)
    [[ -n $offset ]] || fail "$(basename "$1"): no plug-in state in the VST3 chunk"
    tail -c +$((offset + 1)) "$2.chunk" >"$2"
}
session_state "$scratch/made.ardour" "$scratch/made.state"
check_state "$scratch/made.state" "the session Ardour saved after loading the preset"

TARVEN_STEP=reload TARVEN_REFERENCE="$scratch/b.wav" TARVEN_OTHER="$scratch/a.wav" TARVEN_TOLERANCE=1e-5 \
    ardour_lua "$scratch/reload.txt" 120 "$here/ardour-state.lua" \
    || { grep -vE '^\[(WARNING|ERROR)\]: (Falling back|Ignored format)' "$scratch/reload.txt" | tail -n 40 >&2
         fail "Ardour did not load the session again, or does not play B's settings (its bounce against the tool's render of B)"; }
if grep '^mismatch' "$scratch/reload.txt" >&2; then fail "Ardour's controls do not show B's values after loading the session"; fi
expect "$scratch/reload.txt" "done"
session_state "$scratch/session/state.ardour" "$scratch/reloaded.state"
check_state "$scratch/reloaded.state" "the session Ardour saved after loading it again"

grep -E '^(loaded in|bounce:)' "$scratch/make.txt" "$scratch/reload.txt" | sed 's/^[^:]*://'
echo "Ardour: the window's A/B state (B shown, A kept) and preset name loaded from a .vstpreset, B's values in the controls and B's sound in the bounce, A and the name kept through two saves and a reload"
