#!/usr/bin/env bash
# The real program on a screen of its own, driven with the mouse and keys only: it starts with its
# main window, the movie window's Timeline and Storyboard buttons switch the view, the Album menu
# opens from the keyboard and closes with Escape, and a click on the menu bar opens the View menu,
# whose Timeline entry the arrow keys and Return choose.
#
# by_hand.sh FRAMEWELL
set -euo pipefail
program="$1"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -f 100000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A display of our own, the first free one from 140 on.
display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do xdotool getmouselocation > /dev/null 2>&1 && break; sleep 0.1; done

"$program" > "$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
window=""
for _ in $(seq 200); do
  window="$(xdotool search --name '^Framewell - ' 2>/dev/null | head -n 1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
test -n "$window" || { echo "no main window"; cat "$work/program.log"; exit 1; }
sleep 2

shot() { import -window root "$work/$1.png"; }
# The fraction of pixels that differ between two screenshots.
differs() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | awk '{ print $1 / (1024 * 768) }'; }
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep 1
}
shot start
# The view buttons under the player: the timeline's track heads, then the storyboard again.
click 163 411
shot timeline
awk -v d="$(differs start timeline)" 'BEGIN { exit !(d > 0.01) }' || { echo "the Timeline button changed nothing"; exit 1; }
click 63 411
shot storyboard
awk -v d="$(differs start storyboard)" 'BEGIN { exit !(d < 0.01) }' || { echo "the Storyboard button did not bring the storyboard back"; exit 1; }
# The Album menu from the keyboard.
xdotool key alt+a
sleep 1
shot menu
awk -v d="$(differs storyboard menu)" 'BEGIN { exit !(d > 0.02) }' || { echo "the Album menu did not open"; exit 1; }
xdotool key Escape
sleep 1
shot closed
awk -v d="$(differs storyboard closed)" 'BEGIN { exit !(d < 0.01) }' || { echo "Escape did not close the Album menu"; exit 1; }
# The View menu with the mouse; Capture, Edit, Make movie, Storyboard, then Timeline with the keys.
click 94 8
shot view_menu
awk -v d="$(differs storyboard view_menu)" 'BEGIN { exit !(d > 0.02) }' || { echo "a click on the menu bar opened no menu"; exit 1; }
for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done
xdotool key Return
sleep 1
shot chosen
awk -v d="$(differs timeline chosen)" 'BEGIN { exit !(d < 0.01) }' || { echo "the View menu's Timeline entry did not show the timeline"; exit 1; }

kill -0 "$program_pid"
