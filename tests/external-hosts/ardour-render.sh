#!/usr/bin/env bash
# Ardour 7, headless, renders the tool's test signal through the VST3 and the LV2 (a bounce of
# the track, see ardour-render.lua); each must match the tool's own render of the same settings
# to within 1e-5, sample for sample: same processing, parameters arriving intact through each
# format, latency compensated by the host from what the plug-in reports.
# usage: ardour-render.sh VST3_BUNDLE LV2_BUNDLE TOOL
source "$(dirname "$0")/host-common.sh"
shopt -s extglob
ardour_setup "$1" "$2"
[[ -x "$3" ]] || fail "no tarven-holm tool at $3"
tool=$(realpath "$3")

# Between them the cases set every parameter away from its default and visit each character.
cases=(
    "sizzle|--character sizzle --drive 0.7"
    "tape30|--character tape --tapespeed 30 --drive 0.5 --tone -0.6 --mix 0.55 --output -4"
    "pentode|--character tube --tubetype pentode --drive 0.9 --tone 0.4 --output 3"
    "iron|--character iron --drive 0.2 --tone 0.8 --mix 0.8"
    "delta|--character sizzle --drive 0.6 --delta on"
)

"$tool" generate "$scratch/input.wav" --seconds 3 --rate 48000 || fail "tarven-holm generate failed"
summary=()
for case in "${cases[@]}"; do
    name=${case%%|*}
    settings=${case#*|}
    # shellcheck disable=SC2086  # the options are words
    "$tool" render "$scratch/input.wav" "$scratch/ours-$name.wav" --float $settings \
        || fail "tarven-holm render failed for $name"
    for format in VST3 LV2; do
        log="$scratch/ardour-$format-$name.txt"
        TARVEN_FORMAT=$format TARVEN_SESSION="$scratch/session-$format-$name" TARVEN_INPUT="$scratch/input.wav" \
            TARVEN_SETTINGS="$settings" TARVEN_REFERENCE="$scratch/ours-$name.wav" TARVEN_TOLERANCE=1e-5 \
            ardour_lua "$log" 120 "$(dirname "$0")/ardour-render.lua" \
            || { grep -vE '^\[(WARNING|ERROR)\]: (Falling back|Ignored format)' "$log" | tail -n 40 >&2
                 fail "Ardour's $format render of \"$settings\" failed or does not match ours"; }
        expect "$log" "done"
        while read -r line; do summary+=("$format $name $line"); done < <(grep -E '^bounce: ' "$log")
    done
done

# A switch and a choice automated: one value from the start, another from 2 s on (the lane's
# points at those times). Before that the bounce is the render of the first value; it changes to
# the render of the second within one of Ardour's blocks of 2 s, a switch on the lane of steps
# Ardour makes for it (ardour-render.lua).
switches=(
    "delta-automated|--character sizzle --drive 0.6 --delta off|delta on 2.0"
    "character-automated|--character tube --drive 0.7|character sizzle 2.0"
)
for case in "${switches[@]}"; do
    IFS='|' read -r name settings switch <<<"$case"
    read -r option value _ <<<"$switch"
    # shellcheck disable=SC2086  # the options are words
    "$tool" render "$scratch/input.wav" "$scratch/ours-$name-before.wav" --float $settings \
        || fail "tarven-holm render failed for $name"
    # shellcheck disable=SC2086
    "$tool" render "$scratch/input.wav" "$scratch/ours-$name-after.wav" --float ${settings/--$option +([^ ])/--$option $value} \
        || fail "tarven-holm render failed for $name"
    for format in VST3 LV2; do
        log="$scratch/ardour-$format-$name.txt"
        TARVEN_FORMAT=$format TARVEN_SESSION="$scratch/session-$format-$name" TARVEN_INPUT="$scratch/input.wav" \
            TARVEN_SETTINGS="$settings" TARVEN_SWITCH="$switch" TARVEN_REFERENCE="$scratch/ours-$name-before.wav" \
            TARVEN_REFERENCE_AFTER="$scratch/ours-$name-after.wav" TARVEN_TOLERANCE=1e-5 \
            ardour_lua "$log" 120 "$(dirname "$0")/ardour-render.lua" \
            || { grep -vE '^\[(WARNING|ERROR)\]: (Falling back|Ignored format)' "$log" | tail -n 40 >&2
                 fail "Ardour's $format bounce with \"$switch\" automated over \"$settings\" is not the two renders switched at that time"; }
        expect "$log" "done"
        while read -r line; do summary+=("$format $name $line"); done < <(grep -E '^(lane|switch): ' "$log")
    done
done

printf '%s\n' "${summary[@]}"
echo "Ardour: VST3 and LV2 renders match the tool's in ${#cases[@]} settings and with ${#switches[@]} parameters automated"
