#!/usr/bin/env bash
# The Standalone on a screen of 1280 x 800, where its window (with its title bar and the notice
# that the input is muted) fits at 125 % but not at 150 %: it opens at a zoom that fits even when
# 200 % is stored, its zoom menu offers no zoom that would not fit, and after a zoom change the
# window is still wholly on the screen.
# usage: standalone-small-screen.sh STANDALONE
source "$(dirname "$0")/standalone-common.sh"
standalone=$1
[[ -x "$standalone" ]] || fail "$standalone is not built"

screen_width=1280 screen_height=800
start_display "${screen_width}x${screen_height}"

# The window within the screen, waiting up to 10 s for it to get there (it is fitted after it
# shows).  usage: on_screen WHAT
on_screen()
{
    local x y w h
    for _ in $(seq 50); do
        read -r x y w h < <(geometry_of "$window")
        [[ -n "$h" ]] || fail "$1: no geometry for window $window"
        ((x >= 0 && y >= 0 && x + w <= screen_width && y + h <= screen_height)) && break
        sleep 0.2
    done
    ((x >= 0 && y >= 0 && x + w <= screen_width && y + h <= screen_height)) \
        || fail "$1: the window is at $x,$y, $w x $h, not within the screen's $screen_width x $screen_height"
    echo "$1: the window is at $x,$y, $w x $h"
}

# The top-level windows on the display (the menu is one of its own).
windows() { xdotool search --onlyvisible --maxdepth 1 --name '.*' 2>/dev/null | wc -l; }

# usage: stored_zoom VALUE: the zoom file as the menu writes it
stored_zoom()
{
    mkdir -p "$(dirname "$zoom_settings")"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="zoom" val="%s"/></PROPERTIES>\n' "$1" >"$zoom_settings"
}

# 200 % stored (from a larger screen): the window opens at a zoom that fits; the file keeps 200 %.
stored_zoom 2.00
start_standalone "$standalone" "$scratch/large.txt"
on_screen "opened with 200 % stored"
expect "$zoom_settings" 'val="2.00"'
stop_standalone

# 100 % at the lower right of the screen; the menu (a right-click on the background) then the
# last zoom it offers (Up from none past "Check for updates", Up, Return): the largest zoom that
# fits, 125 %.
stored_zoom 1.00
mkdir -p "$(dirname "$standalone_settings")"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="windowX" val="1000"/><VALUE name="windowY" val="700"/></PROPERTIES>\n' >"$standalone_settings"
start_standalone "$standalone" "$scratch/menu.txt"
on_screen "opened at 100 %"
sleep 0.5
read -r x y w h < <(geometry_of "$window")
before=$(windows)
xdotool mousemove $((x + w / 2)) $((y + h - 40)) click 3   # the background beside the version
for _ in $(seq 50); do (($(windows) > before)) && break; sleep 0.2; done
(($(windows) > before)) || fail "no zoom menu within 10 s of a right-click on the background"
sleep 0.3
xdotool key Up Up Return
for _ in $(seq 50); do grep -q 'val="1.25"' "$zoom_settings" && break; sleep 0.2; done
expect "$zoom_settings" 'val="1.25"'
on_screen "after choosing the largest zoom offered"
kill -0 "$app_pid" 2>/dev/null || fail "the Standalone quit"
stop_standalone
echo "PASS: the Standalone's window stays on a small screen"
