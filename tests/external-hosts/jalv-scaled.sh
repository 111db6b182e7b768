#!/usr/bin/env bash
# jalv's GTK 3 window with the LV2 editor in it, on a private Xvfb server: at a GTK window scale
# of 2 (GDK_SCALE=2, a HiDPI desktop's setting) and with the editor's own zoom at 150 % (the
# zoom file in this test's settings folder). Each time the editor must fill the window jalv made
# for it: the window is the editor's size, and a screenshot of it matches the headless render of
# the editor at that size (the tool's snapshot --zoom).
# usage: jalv-scaled.sh BUNDLE TARVEN_HOLM_TOOL SCREENSHOT_COMPARE OUTDIR
source "$(dirname "$0")/host-common.sh"
bundle=$1 tool=$2 compare=$3 out=$4
for program in "$tool" "$compare"; do
    [[ -x "$program" ]] || fail "$program is not built"
done
need jackd
need jalv.gtk3
need jack_lsp
need Xvfb
need xdotool
need xwininfo   # x11-utils (scripts/packages/screenshot.txt)
need import

mkdir -p "$out"
# A display of its own, numbered from 140 up (the Standalone's screenshot test takes 90 to 139).
start_jalv_desktop "$bundle" 140 189 200

# The X11 window the editor lives in: the only child of the window jalv embeds it in, which
# jalv's main window holds under its menu bar.  usage: editor_window JALV_WINDOW
editor_window()
{
    xwininfo -children -id "$1" | awk '/^ +0x/ { print $1 }' | while read -r child; do
        xwininfo -children -id "$child" | awk '/^ +0x/ { print $1 }'
    done | while read -r socket; do
        xwininfo -children -id "$socket" | awk '/^ +0x/ { print $1; exit }'
    done | head -n 1
}
size_of() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }

# usage: check NAME ZOOM WIDTHxHEIGHT MAX_DIFFERING [VARIABLE=VALUE ...]
check()
{
    local name=$1 zoom=$2 expected=$3 limit=$4
    shift 4
    "$tool" snapshot "$out/$name-reference.png" --zoom "$zoom" || fail "tarven-holm snapshot --zoom $zoom failed"

    env "$@" timeout -k 2 60 jalv.gtk3 https://quellbrook.audio/plugins/tarven-holm >"$scratch/$name.txt" 2>&1 &
    local jalv_pid=$! window= editor= size= result=1
    for _ in $(seq 100); do
        kill -0 "$jalv_pid" 2>/dev/null || { cat "$scratch/$name.txt" >&2; fail "$name: jalv exited before showing its window"; }
        window=$(xdotool search --onlyvisible --name '^Tarven Holm$' 2>/dev/null | head -n 1) && [[ -n "$window" ]] && editor=$(editor_window "$window")
        [[ -n "$editor" ]] && break
        sleep 0.2
    done
    [[ -n "$editor" ]] || fail "$name: no editor window in jalv within 20 s"

    # The editor grows to GTK's scale once embedded, and the lamp settles over the first ticks:
    # compare until it matches, and keep the last result either way.
    for _ in $(seq 10); do
        sleep 1
        size=$(size_of "$editor")
        [[ "$size" == "$expected" ]] || continue
        import -window "$window" "png:$out/$name-window.png" || fail "$name: no screenshot of jalv's window"
        result=0
        "$compare" "$out/$name-window.png" "$out/$name-reference.png" "$out/$name" 24 "$limit" || result=$?
        [[ $result -eq 0 || $result -eq 2 ]] && break
    done
    kill "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null || true

    [[ "$size" == "$expected" ]] || fail "$name: the editor's window is $size, not $expected ($(size_of "$window") in all)"
    [[ $result -eq 0 ]] || fail "$name: jalv's window does not show the editor at $zoom whole: $out/$name-window.png, $out/$name/difference.png"
    echo "$name: the editor fills its $expected window and matches the render at $zoom"
}

# 50 differing pixels at 820 x 510, the same share at the larger sizes.
check gdk-scale-2 2 1640x1020 200 GDK_SCALE=2

settings="$XDG_CONFIG_HOME/Quellbrook Audio"
mkdir -p "$settings"
printf '<PROPERTIES><VALUE name="zoom" val="1.50"/></PROPERTIES>\n' >"$settings/Tarven Holm.settings"
check zoom-150 1.5 1230x765 113 GDK_SCALE=1
