#!/usr/bin/env bash
# The real program on a screen of its own, driven with the mouse and keys only: it starts with its
# main window, the movie window's Timeline and Storyboard buttons switch the view, the Album menu
# opens from the keyboard and closes with Escape, and a click on the menu bar opens the View menu,
# whose Timeline entry the arrow keys and Return choose. Then a new user's first steps: the scenes
# album's open button asks for a video, whose three scenes show as cells; one is dragged onto the
# storyboard, where it arrives and its album cell gets the in-use mark; the play button plays it,
# Ctrl+S saves the movie under the name typed into the file dialog, and the Album menu turns the
# library to its titles page. An options sheet closes with a click on Cancel, and the effect tool's
# heading changes cleanly from the video to the sound effects.
#
# by_hand.sh FRAMEWELL
set -euo pipefail
program="$1"
work="$(mktemp -d)"
pids=()
cleanup() {
  [ "${#pids[@]}" = 0 ] || kill_own TERM "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -f 100000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A display of our own.
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
display_start "$work"
pids+=("$display_server")
display_ready || { echo "the display server did not start"; cat "$work/xvfb.log"; exit 1; }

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
# The main window stands centred on the screen: its controls and pixels are given below in its own
# coordinates (at, wclick, pixel), the dialogs, which are centred on it, in the screen's (click).
eval "$(xdotool getwindowgeometry --shell "$window")"
ox=$X oy=$Y
at() { echo "$(($1 + ox)) $(($2 + oy))"; }

shot() { import -window root "$work/$1.png"; }
# The fraction of pixels that differ between two screenshots.
differs() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | awk '{ print $1 / (1024 * 768) }'; }
apart() { awk -v d="$(differs "$1" "$2")" -v x="$3" 'BEGIN { exit !(d > x) }'; }
alike() { awk -v d="$(differs "$1" "$2")" -v x="$3" 'BEGIN { exit !(d < x) }'; }
# A picture to compare with later is taken once the screen has stopped changing (still SHOT).
# Thirty seconds only guard against a screen that never gets there.
still() {
  local deadline=$((SECONDS + 30))
  shot "$1"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.5
    shot "$1.next"
    alike "$1" "$1.next" 0.0005 && break
    mv "$work/$1.next.png" "$work/$1.png"
  done
  rm -f "$work/$1.next.png"
}
click() { press_at "$1" "$2" 1; }
# shellcheck disable=SC2046
wclick() { click $(at "$1" "$2"); }
still start
# The view buttons under the player: the timeline's track heads, then the storyboard again.
wclick 163 411
retry timeline apart start timeline 0.01 || { echo "the Timeline button changed nothing"; exit 1; }
still timeline
wclick 63 411
retry storyboard alike start storyboard 0.01 || { echo "the Storyboard button did not bring the storyboard back"; exit 1; }
still storyboard
# The Album menu from the keyboard.
xdotool key alt+a
sleep 1
retry menu apart storyboard menu 0.02 || { echo "the Album menu did not open"; exit 1; }
xdotool key Escape
sleep 1
retry closed alike storyboard closed 0.01 || { echo "Escape did not close the Album menu"; exit 1; }
# The View menu with the mouse; Capture, Edit, Make movie, Storyboard, then Timeline with the keys.
wclick 94 8
retry view_menu apart storyboard view_menu 0.02 || { echo "a click on the menu bar opened no menu"; exit 1; }
for _ in 1 2 3 4 5; do xdotool key Down; sleep 0.2; done
xdotool key Return
sleep 1
retry chosen alike timeline chosen 0.01 || { echo "the View menu's Timeline entry did not show the timeline"; exit 1; }

# A video of three coloured shots, in a folder with a blank in its name.
mkdir -p "$HOME/My clips"
video="$HOME/My clips/shots.avi"
ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240:r=25:d=2 -f lavfi -i color=c=0x20C040:s=320x240:r=25:d=2 \
  -f lavfi -i color=c=0x2040E0:s=320x240:r=25:d=2 -filter_complex "[0][1][2]concat=n=3:v=1" \
  -c:v rawvideo -pix_fmt yuyv422 "$video"
# The colour of one pixel of a screenshot, as "r,g,b".
pixel() {
  local x=$(($2 + ox)) y=$(($3 + oy))
  convert "$work/$1.png" -format "%[fx:int(255*p{$x,$y}.r)],%[fx:int(255*p{$x,$y}.g)],%[fx:int(255*p{$x,$y}.b)]" info:
}
# Whether a pixel is near a colour: near SHOT X Y R G B.
near() {
  local c; c="$(pixel "$1" "$2" "$3")"
  awk -v c="$c" -v r="$4" -v g="$5" -v b="$6" 'BEGIN { split(c, p, ","); d = (p[1]-r)^2 + (p[2]-g)^2 + (p[3]-b)^2; exit !(d < 40^2) }'
}
# Types a path into a file dialog's name field: its folder, and once the dialog's completion list
# for that folder has come up, the file's name, so that no key goes to the list while it opens.
type_path() {
  xdotool type --delay 15 "$(dirname "$1")/"
  sleep 1
  xdotool type --delay 15 "$(basename "$1")"
}
wclick 63 411
# The scenes album's open button, beside its up button under the cells: the file dialog.
still before_open
wclick 480 367
retry dialog apart before_open dialog 0.05 || { echo "the open button showed no file dialog"; exit 1; }
# Its file name field takes the typed path; Return opens the video.
click 500 538
xdotool key ctrl+a
type_path "$video"
sleep 0.3
xdotool key Return
sleep 4
shot scenes
three_scenes() { near scenes 89 160 255 0 0 && near scenes 239 160 32 192 64 && near scenes 389 160 32 64 224; }
retry scenes three_scenes ||
  { echo "the album does not show the video's three scenes: $(pixel scenes 89 160) $(pixel scenes 239 160) $(pixel scenes 389 160)"; exit 1; }
near scenes 292 122 32 192 64 || { echo "an unused scene carries the in-use mark"; exit 1; }
# The green scene, dragged onto the storyboard.
# shellcheck disable=SC2046
xdotool mousemove $(at 239 160)
sleep 0.3
xdotool mousedown 1
for to in "250 180" "300 300" "200 450" "100 500" "90 510"; do
  # shellcheck disable=SC2046,SC2086
  xdotool mousemove $(at $to)
  sleep 0.2
done
sleep 0.3
xdotool mouseup 1
sleep 2
retry dropped near dropped 100 495 32 192 64 || { echo "the storyboard shows no green scene: $(pixel dropped 100 495)"; exit 1; }
near dropped 292 122 47 198 168 || { echo "the dragged scene's cell has no in-use mark: $(pixel dropped 292 122)"; exit 1; }
# Play: the knob moves along the player's position slider.
wclick 663 347
sleep 1
shot playing
knob_moved() {
  for s in dropped playing; do convert "$work/$s.png" -crop "370x16+$((640 + ox))+$((304 + oy))" +repage "$work/$s-slider.png"; done
  moved="$(compare -metric AE "$work/dropped-slider.png" "$work/playing-slider.png" null: 2>&1 || true)"
  awk -v d="$moved" 'BEGIN { exit !(d > 50) }'
}
retry playing knob_moved || { echo "play did not move the position ($moved pixels changed)"; exit 1; }

# Ctrl+S on the movie that has no name yet asks for its file; the name typed without its extension
# is saved as a movie file, and the window's title takes it.
saved() { test -s "$HOME/My clips/Erster Film.fwm" && window_named '^Framewell - Erster Film'; }
# Keys typed into the toolkit's file dialog while its completion list opens can be lost on a busy
# display server: a save that did not happen is asked for once more, as a user would.
for attempt in 1 2; do
  [ "$attempt" = 1 ] || { echo "saving again"; xdotool key Escape; sleep 1; }
  xdotool key ctrl+s
  sleep 2
  retry save_dialog apart playing save_dialog 0.05 || { echo "Ctrl+S showed no file dialog"; exit 1; }
  click 500 538
  xdotool key ctrl+a
  type_path "$HOME/My clips/Erster Film"
  sleep 0.3
  xdotool key Return
  retry saved saved && break
done
saved || { echo "Ctrl+S saved no movie under the typed name"; ls -la "$HOME/My clips"; exit 1; }

# The Album menu's third entry, Titles, turns the library to its titles page: its tab lights up.
wclick 140 8
for _ in 1 2 3; do xdotool key Down; sleep 0.2; done
xdotool key Return
sleep 2
retry titles near titles 118 80 46 196 166 || { echo "Album > Titles did not show the titles page: $(pixel titles 118 80)"; exit 1; }
near titles 30 80 44 48 57 || { echo "the scenes tab is still lit after Album > Titles: $(pixel titles 30 80)"; exit 1; }

# Setup > Editing shows its options sheet, whose Cancel button closes it with a click.
still before_sheet
wclick 249 8
wclick 278 87
retry sheet apart before_sheet sheet 0.05 || { echo "Setup > Editing showed no options sheet"; exit 1; }
click 423 599
retry sheet_closed alike before_sheet sheet_closed 0.01 || { echo "a click on Cancel did not close the options sheet"; exit 1; }

# The Toolbox menu's video effects and then its sound effects: the tool's heading shows the words
# of the sound effects alone, not drawn over those of the video effects.
heading() { convert "$work/$1.png" -crop "100x18+$((66 + ox))+$((79 + oy))" +repage -colorspace gray -threshold 60% -format "%[fx:int(mean*w*h)]" info:; }
wclick 195 8
wclick 231 196
still video_fx
retry video_fx test "$(heading video_fx)" -gt 100 || { echo "Toolbox > Video effects showed no heading"; exit 1; }
wclick 195 8
wclick 231 330
still sound_fx
video_words="$(heading video_fx)" sound_words="$(heading sound_fx)"
awk -v v="$video_words" -v s="$sound_words" 'BEGIN { exit !(s > 100 && s < 1.25 * v) }' ||
  { echo "the sound effects heading has $sound_words bright pixels against $video_words for the video effects"; exit 1; }

kill -0 "$program_pid"
