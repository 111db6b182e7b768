#!/usr/bin/env bash
# Qtractor's plug-in scanner (Debian's qtractor, the one CLAP host in Debian's archive; it describes
# but does not render) lists the built CLAP: stereo in and out, no MIDI, the nine parameters and the
# bypass, an editor. Each module is scanned: the plug-in's build and the one with clap-helpers'
# strictest checks, which ends at any call Qtractor makes out of turn. Skipped (77) without Qtractor
# (scripts/packages/hosts.txt).
# usage: qtractor-scan.sh MODULE...
source "$(dirname "$0")/../external-hosts/host-common.sh"
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
need "$scanner"

for module in "$@"; do
    [[ -f "$module" ]] || fail "$module is not built"
    # One request a line on standard input, "TYPE:FILE"; one line a plug-in found on standard output.
    listed=$(echo "CLAP:$module" | timeout -k 2 60 "$scanner" 2>"$scratch/scan.txt") \
        || { cat "$scratch/scan.txt" >&2; fail "qtractor_plugin_scan failed on $module"; }
    expected="CLAP|Tarven Holm|2:2|0:0|10:0|GUI,EXT,RT|$module|0|"
    [[ "$listed" == "$expected"* ]] || fail "qtractor_plugin_scan listed '$listed' for $module, not '$expected…'"
    echo "qtractor_plugin_scan: $listed"
done
