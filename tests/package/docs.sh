#!/usr/bin/env bash
# The README and docs/tool.md against the tool and the package, so that a claim with a name or a
# figure cannot drift: docs/tool.md names every option of every command; every tarven-holm option
# either names is one the tool takes; the presets the README counts and names are the tool's; the
# README's install table names the files the package and scripts/run.sh install; its controls table
# gives each parameter with the tool's choices, range and first value; every JUCE patch is named.
# usage: docs.sh TOOL SOURCE_DIR
source "$(dirname "$0")/package-common.sh"
tool=$(realpath "$1")
source_dir=$(realpath "$2")
readme=$source_dir/README.md
manual=$source_dir/docs/tool.md

help_options() { "$tool" "$1" --help | grep -E '^(usage:|       tarven-holm|  --)' | { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u; }
commands=$("$tool" --help | sed -nE 's/^  ([a-z]+)  .*/\1/p')
[[ -n "$commands" ]] || fail "no commands in tarven-holm --help"
all_options=$( (for command in $commands; do help_options "$command"; done; echo --help; echo --version) | sort -u)

# docs/tool.md is the manual in full: every command and every option.
for command in $commands; do
    grep -qE "tarven-holm $command\b" "$manual" || fail "docs/tool.md shows no 'tarven-holm $command'"
done
for option in $all_options; do
    grep -qF -- "$option" "$manual" || fail "docs/tool.md does not name $option"
done

# Options the README and docs/tool.md name are the tool's: those on tarven-holm's own lines and in
# the prose, not those of the other programs in the examples (GNU parallel, Slurm).
for doc in "$readme" "$manual"; do
    for option in $(grep -vE '^(parallel|#SBATCH| +tarven-holm render lib/ --out-dir out --shard \{\})' "$doc" \
                      | grep -vE '^ *(parallel|    tarven-holm render lib/.*\{\}/4)' | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
        grep -qxF -- "$option" <<<"$all_options" || fail "$(basename "$doc") names $option, which no command of the tool takes"
    done
done

# The presets: the README's count and the names it quotes.
presets=$("$tool" presets | sed -E 's/  +.*//')
count=$(wc -l <<<"$presets")
grep -q "^\*\*Presets\.\*\* $count factory presets" "$readme" || fail "the README does not say \"$count factory presets\""
quoted=$(sed -n '/^\*\*Presets\.\*\*/,/^$/p' "$readme" | grep -oE '"[A-Z][A-Za-z ]+"' | tr -d '"')
[[ -n "$quoted" ]] || fail "the README's presets paragraph quotes no preset"
while read -r name; do
    grep -qxF "$name" <<<"$presets" || fail "the README names the preset \"$name\", which tarven-holm presets does not list"
done <<<"$quoted"

# The install table: the package's column against the package's file list, run.sh's against run.sh.
expected=$source_dir/tests/package/expected-files.txt
table=$(sed -n '/^| what | the package | `scripts\/run.sh` |$/,/^$/p' "$readme" | tail -n +3 | grep '^|' || true)
[[ $(wc -l <<<"$table") -ge 7 ]] || fail "the README's install table is missing or short"
while IFS='|' read -r _ what package user _; do
    for path in $(grep -oE '`/usr/[^`]*`' <<<"$package" | tr -d '`'); do
        grep -qF " ${path#/}" "$expected" || fail "the README says the package installs $path ($what); tests/package/expected-files.txt has no such file"
    done
    for page in $(grep -oE '`man [a-z-]+' <<<"$package" | sed 's/`man //'); do
        grep -qF " usr/share/man/man1/$page.1.gz" "$expected" || fail "the README names the manual page $page, which the package does not install"
    done
    for path in $(grep -oE '`~/[^`]*`' <<<"$user" | tr -d '`'); do
        tail=$(sed -E 's|/$||; s|.*/([^/]+/[^/]+)$|\1|' <<<"$path")
        grep -qF -- "$tail" "$source_dir/scripts/run.sh" || fail "the README says scripts/run.sh installs $path ($what); run.sh never names $tail"
    done
done <<<"$table"

# The controls table against the tool's parameter lines ("  --drive 0..1   ... (default 0.3)"):
# one row per parameter (a row may name two, its ranges then split by ";"), a choice's words
# as the flag takes them, a number's range and, where the row gives one, its first value ("30 %
# at first"; a percentage is the flag's 0..1 times 100).
parameters=$("$tool" render --help | sed -n '/^Parameters/,/^$/p' | grep -E '^  --')
controls=$(sed -n '/^| control | range | what it does |$/,/^$/p' "$readme" | tail -n +3 | grep '^|' || true)
[[ -n "$controls" ]] || fail "the README has no controls table"
flag_of() { tr -d ' -' <<<"$1" | tr '[:upper:]' '[:lower:]'; }
numbers() { grep -oE -- '[-+]?[0-9]+(\.[0-9]+)?' <<<"$1" | sed 's/^+//'; }
listed=""
while IFS='|' read -r _ names ranges _; do
    IFS=',' read -ra row_names <<<"$names"
    IFS=';' read -ra row_ranges <<<"$ranges"
    [[ ${#row_names[@]} -eq ${#row_ranges[@]} ]] || fail "the README's controls row '$names' has ${#row_names[@]} names and ${#row_ranges[@]} ranges"
    for i in "${!row_names[@]}"; do
        name=$(sed -E 's/^ +| +$//g' <<<"${row_names[$i]}")
        range=$(sed -E 's/^ +| +$//g' <<<"${row_ranges[$i]}")
        flag=$(flag_of "$name")
        line=$(awk -v f="$flag" '{ g = $1; gsub (/-/, "", g); if (g == f) print }' <<<"$parameters")
        [[ -n "$line" ]] || fail "the README's controls table names '$name', which is no parameter of the tool"
        listed+="$flag "
        values=$(awk '{ print $2 }' <<<"$line")
        if [[ "$values" == *"|"* ]]; then
            said=$(sed -E 's/ ips//; s/ or |, /|/g; s/^ +| +$//g' <<<"$range" | tr '[:upper:]' '[:lower:]')
            [[ "$said" == "$values" ]] || fail "the README gives $name as '$range'; the tool takes $values"
        else
            scale=1
            [[ "$range" == *%* ]] && scale=100
            read -r start end < <(sed 's/\.\./ /' <<<"$values")
            said=$(numbers "$range" | head -2 | tr '\n' ' ')
            want=$(awk -v s="$start" -v e="$end" -v k="$scale" 'BEGIN { printf "%g %g ", s * k, e * k }')
            [[ "$said" == "$want" ]] || fail "the README gives $name the range '$range'; the tool's is $values"
            if [[ "$range" == *"at first"* ]]; then
                first=$(sed -E 's/.*\(([^)]*) at first\).*/\1/' <<<"$range")
                default=$(sed -nE 's/.*\(default ([-0-9.]+)\)$/\1/p' <<<"$line")
                [[ $(numbers "$first") == $(awk -v d="$default" -v k="$scale" 'BEGIN { printf "%g", d * k }') ]] \
                    || fail "the README says $name is '$first' at first; the tool's default is $default"
            fi
        fi
    done
done <<<"$controls"
for flag in $(awk '{ g = $1; gsub (/-/, "", g); print g }' <<<"$parameters"); do
    [[ " $listed" == *" $flag "* ]] || fail "the README's controls table leaves out the parameter --$flag"
done

# The mends to JUCE: each patch is named by its number in the README and by its name in docs/development.md.
for patch in "$source_dir"/cmake/juce-patches/*.patch; do
    name=$(basename "$patch" .patch)
    grep -qE "\b${name%%-*}\b" "$readme" || fail "the README does not name the JUCE patch ${name%%-*}"
    grep -qF "\`$name\`" "$source_dir/docs/development.md" || fail "docs/development.md does not list the JUCE patch $name"
done

echo "README and docs/tool.md agree with the tool, the package and scripts/run.sh"
