#!/usr/bin/env bash
# The manual page and the bash completion against the tool itself, so that neither drifts from
# it: the same commands, each command's options both ways, and the words each choice option
# accepts (read from the tool's own error message); then the completion in an interactive bash
# for a few prefixes, file names by extension included. Both as the build writes them, their
# parameters' parts from the parameter table (packaging/WritePackaging.cpp).
# usage: manual-and-completion.sh TOOL WRITTEN_DIR (the build's packaging folder)
source "$(dirname "$0")/package-common.sh"
tool=$(realpath "$1")
export PATH="$(dirname "$tool"):$PATH"   # the completion asks the tool for the presets' names
packaging=$2
page=$packaging/tarven-holm.1
completion=$packaging/tarven-holm.bash-completion
[[ -f /usr/share/bash-completion/bash_completion ]] || skip "bash-completion is not installed (scripts/packages/package-checks.txt)"

# The options a command's --help names: in its usage lines and its option lists, not in prose.
help_options() { "$tool" "$1" --help | grep -E '^(usage:|       tarven-holm|  --)' | { grep -oE -- '--[a-z][a-z-]*' || true; } | sort -u; }

# The roff source as plain words: \- is a hyphen, font changes go.
plain_page=$scratch/page.txt
sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$page" >"$plain_page"
# The lines of one section (.SS NAME or .SH "NAME") up to the next heading.
page_section() { awk -v head="$1" '/^\.S[SH] / { on = ($0 == head) ; next } on' "$plain_page"; }
# The options a section's .TP entries name.
tagged_options() { awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | grep -oE -- '--[a-z][a-z-]*' | sort -u || true; }
page_options()
{
    { page_section ".SS $1" | tagged_options
      # "It also takes every option of PARAMETER OPTIONS."
      if page_section ".SS $1" | grep -q "PARAMETER OPTIONS"; then page_section '.SH PARAMETER OPTIONS' | tagged_options; fi
    } | sort -u
}

# What the completion offers for a command line, the cursor at its end; run by an interactive bash
# with bash-completion loaded, as a user's would have it.
complete_in()
{
    local dir=$1 line=$2
    (cd "$dir" && bash --norc --noprofile -i 2>/dev/null) <<EOF
source /usr/share/bash-completion/bash_completion
source "$completion"
complete -p tarven-holm >/dev/null || echo "NOT REGISTERED"
line='$line'
read -ra COMP_WORDS <<<"\$line"
[[ \$line == *" " ]] && COMP_WORDS+=("")
COMP_CWORD=\$((\${#COMP_WORDS[@]} - 1)) COMP_LINE=\$line COMP_POINT=\${#line}
_tarven_holm tarven-holm "\${COMP_WORDS[COMP_CWORD]}" "\${COMP_WORDS[COMP_CWORD-1]}"
printf '%s\n' "\${COMPREPLY[@]}" | sort | paste -sd' '
EOF
}
completes() { complete_in "$scratch" "$1" | tail -n 1; }

# Commands: the overview's list, the page's COMMANDS section and the completion's first word.
commands=$("$tool" --help | sed -nE 's/^  ([a-z]+)  .*/\1/p' | sort | paste -sd' ')
[[ -n "$commands" ]] || fail "no commands in tarven-holm --help"
page_commands=$(awk '/^\.SH / { on = ($2 == "COMMANDS"); next } on && /^\.SS / { print $2 }' "$plain_page" | sort | paste -sd' ')
[[ "$page_commands" == "$commands" ]] || fail "the manual page's commands: $page_commands; the tool's: $commands"
[[ "$(completes "tarven-holm ")" == "$(echo --help --version help $commands | tr ' ' '\n' | sort | paste -sd' ')" ]] \
    || fail "the completion of the first word: $(completes "tarven-holm ")"

for command in $commands; do
    expected=$(help_options "$command" | paste -sd' ')
    documented=$(page_options "$command" | paste -sd' ')
    [[ "$documented" == "$expected" ]] \
        || fail "$command: tarven-holm $command --help names [$expected], the manual page [$documented]"
    # Every command takes --help, whether or not its usage says so.
    offered=$(completes "tarven-holm $command --")
    [[ "$offered" == "$( (help_options "$command"; echo --help) | sort -u | paste -sd' ')" ]] \
        || fail "$command: the completion offers [$offered], --help names [$expected]"
done

# Options named anywhere in the page (prose, examples) are options of the tool.
all_options=$(for command in $commands; do help_options "$command"; done; echo --help; echo --version)
for option in $(grep -oE -- '--[a-z][a-z-]*' "$plain_page" | sort -u); do
    grep -qxF -- "$option" <<<"$all_options" || fail "the manual page names $option, which no command takes"
done

# The words of each choice option, from the error the tool gives for a word it does not know
# ("must be one of a|b|c", "must be a, b or c", a word or a number outside them): the page and the completion offer exactly them.
# The parameters' choices are those render --help lists with their words ("--delta off|on").
"$tool" generate "$scratch/in.wav" --seconds 0.05 || fail "tarven-holm generate failed"
parameter_choices=$("$tool" render --help | sed -nE 's/^  --([a-z-]+) [a-z0-9]+(\|[a-z0-9]+)+ .*/\1/p')
[[ $(wc -w <<<"$parameter_choices") -ge 2 ]] || fail "no parameter with choices in tarven-holm render --help"
cases=()
for option in $parameter_choices; do cases+=("render $option nonsense"); done
cases+=("render quality nonsense" "render format nonsense" "generate bits 20"
        "plot character nonsense" "plot tubetype nonsense" "plot tapespeed nonsense")
for case in "${cases[@]}"; do
    read -r command option wrong <<<"$case"
    args=("$scratch/in.wav" "$scratch/out.wav")
    [[ $option == format ]] && args=("$scratch/in.wav" --out-dir "$scratch/out")
    [[ $command == generate ]] && args=("$scratch/g.wav")
    [[ $command == plot ]] && args=("$scratch/p.png")
    message=$("$tool" "$command" "${args[@]}" "--$option" "$wrong" 2>&1) && fail "$command --$option $wrong was accepted"
    words=$(sed -nE 's/.*must be (one of )?(.*)(, not ".*|$)/\2/p' <<<"$message" | sed -E 's/, not ".*//; s/(, | or |\|)/ /g' | tr ' ' '\n' | sort | paste -sd' ')
    [[ -n "$words" ]] || fail "no choices in: $message"
    offered=$(completes "tarven-holm $command --$option ")
    [[ "$offered" == "$words" ]] || fail "--$option: the tool takes [$words], the completion offers [$offered]"
    offered=$(completes "tarven-holm $command --$option=")
    [[ "$offered" == "$words" ]] || fail "--$option=: the completion offers [$offered]"
    entry=$(awk -v option="--$option" '/^\.(TP|PP|SS|SH)/ { on = 0 } tag { t = $0; sub (/^\.[A-Z]+ +/, "", t); split (t, w, " "); on = (w[1] == option); tag = 0 } /^\.TP/ { tag = 1 } on' "$plain_page")
    for word in $words; do
        grep -qE -- "(^|[ |\"])$word([ |,.)\"]|$)" <<<"$entry" || fail "--$option: its entry in the manual page does not name \"$word\""
    done
done

# File names by what each place reads or writes.
files=$scratch/files
mkdir -p "$files/folder"
touch "$files"/{a.wav,b.flac,c.ogg,d.aiff,e.png,f.txt,g.state}
cases=(
    "tarven-holm render |a.wav b.flac c.ogg d.aiff folder"          # IN
    "tarven-holm render a.wav |a.wav b.flac d.aiff folder"           # OUT: Ogg Vorbis is not written
    "tarven-holm render a.wav --out-dir folder |a.wav b.flac c.ogg d.aiff folder"
    "tarven-holm render --drive 0.5 a.wav |a.wav b.flac d.aiff folder"
    "tarven-holm render --out-dir |folder"
    "tarven-holm render a.wav b.wav --state |a.wav b.flac c.ogg d.aiff e.png f.txt folder g.state"
    "tarven-holm plot |e.png folder"
    "tarven-holm snapshot x.png --character |iron sizzle tape tube"
    "tarven-holm generate |a.wav b.flac d.aiff folder"
    "tarven-holm render a.wav b.wav --drive 0.3 --dri|"              # --drive is given already
    "tarven-holm render a.wav b.wav --ke|--keep-latency"
    "tarven-holm settings |"
    "tarven-holm render a.wav b.wav --preset tape-g|tape-glue-drums"
    "tarven-holm unknown |"
)
for case in "${cases[@]}"; do
    line=${case%%|*} expected=${case#*|}
    offered=$(complete_in "$files" "$line" | tail -n 1)
    [[ "$offered" == "$expected" ]] || fail "\"$line\": the completion offers [$offered], expected [$expected]"
done

echo "manual page and completion agree with the tool: $commands; every option and choice"
