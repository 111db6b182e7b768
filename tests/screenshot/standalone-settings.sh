#!/usr/bin/env bash
# The Standalone's settings file: kept in $XDG_CONFIG_HOME as the desktop asks, and read as a file
# from outside. A damaged entry or file is ignored, the app says so in its output and starts.
# usage: standalone-settings.sh STANDALONE
source "$(dirname "$0")/standalone-common.sh"
standalone=$1
[[ -x "$standalone" ]] || fail "$standalone is not built"
seeds="$(dirname "$0")/../fuzz/standalone-settings-seeds"

# A configuration folder that is not ~/.config.
export XDG_CONFIG_HOME="$HOME/config-elsewhere"
standalone_settings="$XDG_CONFIG_HOME/Tarven Holm.settings"
mkdir -p "$XDG_CONFIG_HOME"
start_display 1280x800

# usage: starts_despite SEED EXPECTED_LOG_LINE
starts_despite()
{
    rm -f "$standalone_settings" "$standalone_settings.damaged"
    cp "$seeds/$1" "$standalone_settings"
    start_standalone "$standalone" "$scratch/$1.txt"
    sleep 1
    kill -0 "$app_pid" 2>/dev/null || { tail -n 20 "$scratch/$1.txt" >&2; fail "$1: the Standalone quit"; }
    stop_standalone
    expect "$scratch/$1.txt" "$2"
    echo "$1: started, and said: $(grep -m 1 -F "$2" "$scratch/$1.txt")"
}

starts_despite negative-state-size 'ignored the damaged setting "filterState": its size is not a decimal number'
starts_despite huge-state-size 'ignored the damaged setting "filterState": larger than a state can be'
starts_despite setup-nested-deep-as-text 'ignored the damaged setting "audioSetup": not plain XML'
starts_despite setup-nested-deep 'ignored the settings file'
[[ -f "$standalone_settings.damaged" ]] || fail "the damaged file was not kept aside"
starts_despite compressed-binary 'ignored the settings file'

# Where the settings go: $XDG_CONFIG_HOME, never ~/.config; what was damaged is gone, the rest kept.
rm -f "$standalone_settings"
cp "$seeds/negative-state-size" "$standalone_settings"
sed -i 's|</PROPERTIES>|  <VALUE name="windowX" val="40"/>\n  <VALUE name="windowY" val="30"/>\n</PROPERTIES>|' "$standalone_settings"
start_standalone "$standalone" "$scratch/saved.txt"
stop_standalone
[[ ! -e "$HOME/.config/Tarven Holm.settings" ]] || fail "the Standalone wrote its settings to ~/.config"
expect "$standalone_settings" 'name="audioSetup"'
expect "$standalone_settings" 'name="filterState" val="'
if grep -q -- '-1\.AAAA' "$standalone_settings"; then fail "the damaged state was saved again"; fi
expect "$standalone_settings" 'name="windowX" val="40"'
echo "PASS: the Standalone keeps its settings in \$XDG_CONFIG_HOME and starts despite damaged ones"
