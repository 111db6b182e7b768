#!/usr/bin/env bash
# What an LV2 host hears from the plug-in, through jalv's GTK 3 window on a private Xvfb server
# with the plug-in's editor in it, jalv dumping every message between plug-in and window (-d):
#  - jalv restores a saved state (a factory preset's) and its window asks for the values
#    (patch:Get): the plug-in answers with every parameter's restored value, a switch as atom:Bool
#    and a choice as atom:Int as the Turtle declares them, and says nothing of a state change
#    (a host would mark a session modified that was only opened);
#  - an edit in the plug-in's own window (a drag on the Drive knob, a click on the Delta switch)
#    reaches the host as patch:Set messages and as state:StateChanged, on which a host such as
#    Ardour marks its session modified (it does not on patch:Set).
# usage: jalv-messages.sh BUNDLE
source "$(dirname "$0")/host-common.sh"
bundle=$1
uri=https://quellbrook.audio/plugins/tarven-holm
need jackd
need jalv.gtk3
need jack_lsp
need Xvfb
need xdotool
need xwininfo   # x11-utils (scripts/packages/screenshot.txt)

# A display of its own, numbered from 190 up (jalv-scaled.sh takes 140 to 189).
start_jalv_desktop "$bundle" 190 229 120

# The saved state: a factory preset's, as a host keeps it (state.ttl in a folder of its own).
preset="Sizzle Air Vocal"
state=$(awk -v label="rdfs:label \"$preset\" ;" '$0 ~ label { on = 1 } on && /StateString/ { match ($0, /"[^"]*"/); print substr ($0, RSTART, RLENGTH); exit }' "$bundle/presets.ttl")
[[ -n "$state" ]] || fail "no state of \"$preset\" in presets.ttl"
mkdir -p "$scratch/state"
cat >"$scratch/state/state.ttl" <<EOF
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .

<>
	a pset:Preset ;
	lv2:appliesTo <$uri> ;
	state:state [
		<$uri:StateString> $state
	] .
EOF

# jalv writes its dump through stdio: a line at a time, to read it while jalv runs.
timeout -k 2 60 stdbuf -oL jalv.gtk3 -d -l "$scratch/state" "$uri" >"$scratch/jalv.txt" 2>&1 &
jalv_pid=$!
cleanup_hooks+=("kill $jalv_pid 2>/dev/null; wait $jalv_pid 2>/dev/null")

# The editor's X11 window: the only child of the socket jalv embeds it in (see jalv-scaled.sh).
editor=
for _ in $(seq 100); do
    kill -0 "$jalv_pid" 2>/dev/null || { cat "$scratch/jalv.txt" >&2; fail "jalv exited before showing its window"; }
    window=$(xdotool search --onlyvisible --name '^Tarven Holm$' 2>/dev/null | head -n 1 || true)
    if [[ -n "$window" ]]; then
        editor=$(xwininfo -children -id "$window" | awk '/^ +0x/ { print $1 }' | while read -r child; do
            xwininfo -children -id "$child" | awk '/^ +0x/ { print $1 }'
        done | while read -r socket; do
            xwininfo -children -id "$socket" | awk '/^ +0x/ { print $1; exit }'
        done | head -n 1)
    fi
    [[ -n "$editor" ]] && break
    sleep 0.2
done
[[ -n "$editor" ]] || fail "no editor window in jalv within 20 s"
sleep 2
cp "$scratch/jalv.txt" "$scratch/before-edit.txt"

# Each patch:Set the plug-in sent, as "name type value" (xsd:float, xsd:int, or bool).
patch_sets()
{
    awk '/a patch:Set/ { on = 1; name = ""; next }
         on && /patch:property/ { n = $2; sub (/.*:/, "", n); sub (/>.*/, "", n); name = n }
         on && /patch:value/ {
             v = $0; sub (/.*patch:value /, "", v); sub (/ *\.$/, "", v)
             if (v == "true" || v == "false") print name, "bool", v
             else { t = v; sub (/.*\^\^/, "", t); gsub (/"/, "", v); sub (/\^\^.*/, "", v); print name, t, v }
             on = 0 }' "$1"
}
state_changes() { grep -c 'state#StateChanged>' "$1" || true; }

grep -q "a patch:Get" "$scratch/before-edit.txt" || { tail -n 40 "$scratch/before-edit.txt" >&2; fail "jalv's window did not ask for the values (patch:Get)"; }
patch_sets "$scratch/before-edit.txt" >"$scratch/values.txt"
# The preset's values, each as the last message for it said.
for expected in "drive xsd:float 0.3" "character xsd:int 3" "tubetype xsd:int 0" "tapespeed xsd:int 0" "tone xsd:float 0.2" \
                "mix xsd:float 0.5" "output xsd:float 0.5" "autogain bool false" "delta bool false"; do
    read -r name type value <<<"$expected"
    got=$(awk -v n="$name" '$1 == n { last = $2 " " $3 } END { print last }' "$scratch/values.txt")
    [[ -n "$got" ]] || { cat "$scratch/values.txt" >&2; fail "the plug-in never told jalv the value of $name"; }
    read -r got_type got_value <<<"$got"
    [[ "$got_type" == "$type" ]] || fail "$name came as $got_type, not $type"
    awk -v a="$got_value" -v b="$value" 'BEGIN { if (a == b) exit 0; d = a - b; exit (d < 1e-6 && d > -1e-6) ? 0 : 1 }' \
        || fail "$name came as $got_value, not $value (the restored state's)"
done
[[ $(state_changes "$scratch/before-edit.txt") == 0 ]] || fail "the plug-in announced a state change with no edit (after a restore and a patch:Get)"

# The edits, at the editor's own coordinates (EditorLayout.h): up the Drive knob, then Delta on.
read -r x y < <(xwininfo -id "$editor" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 } END { print x, y }')
xdotool mousemove $((x + 140)) $((y + 300))
sleep 0.3
xdotool mousedown 1
for _ in 1 2 3 4 5 6; do xdotool mousemove_relative -- 0 -8; sleep 0.05; done
xdotool mouseup 1
sleep 0.5
xdotool mousemove $((x + 178)) $((y + 456)) click 1
sleep 1.5
kill "$jalv_pid" 2>/dev/null || true
wait "$jalv_pid" 2>/dev/null || true

tail -n +"$(($(wc -l <"$scratch/before-edit.txt") + 1))" "$scratch/jalv.txt" >"$scratch/after-edit.txt"
patch_sets "$scratch/after-edit.txt" >"$scratch/edits.txt"
awk '$1 == "drive" && $2 == "xsd:float" && $3 > 0.31 { found = 1 } END { exit !found }' "$scratch/edits.txt" \
    || { cat "$scratch/edits.txt" >&2; fail "no new Drive value reached jalv after the drag"; }
grep -qx "delta bool true" "$scratch/edits.txt" || { cat "$scratch/edits.txt" >&2; fail "Delta on did not reach jalv as atom:Bool true"; }
changes=$(state_changes "$scratch/after-edit.txt")
[[ $changes -ge 2 ]] || fail "the two edits in the plug-in's window announced $changes state changes"
echo "jalv: the restored values on patch:Get in their declared atoms, no state change; two edits in the window: $(wc -l <"$scratch/edits.txt") patch:Set, $changes state:StateChanged"
