#!/usr/bin/env bash
# The real program on a screen of its own, on one processor, started where its settings folder cannot
# be made (a file stands where it would be), driven with the mouse and keys only. The start tells
# that the settings cannot be kept, and Return starts it anyway; an MPEG video then opens in the
# scenes album as it does with settings that are kept. A video cut short before its first picture
# is told in a box while its scenes are being found; Return, Escape and a click on the box's OK
# each close it, well after the progress dialog under it has come to the top, and the album goes
# back to the MPEG video each time. Each step's screenshot is kept in FW_SHOTS when that names a
# folder.
#
# no_settings_folder.sh FRAMEWELL
set -euo pipefail
program="$1"
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
journey_needs Xvfb xdotool import convert ffmpeg
work="$(mktemp -d)"
pids=()
trap journey_cleanup EXIT
ulimit -f 100000
mkdir -p "$work/shots"
fail() {
  import -window root "$work/shots/failed.png" 2> /dev/null || true
  echo "no_settings_folder: $*" >&2
  exit 1
}
echo "a file where the settings folder would be" > "$work/blocker"
export HOME="$work/home" XDG_CONFIG_HOME="$work/blocker/config" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Three seconds of red as an MPEG-2 program stream with MPEG audio, as a DVD recorder writes it, and
# a DV video cut short before its first picture.
mkdir -p "$HOME/Videos"
mpeg="$HOME/Videos/red.mpg" cut="$HOME/Videos/cut short.avi"
ffmpeg -v error -y -f lavfi -i "color=c=0xE02020:s=720x576:r=25:d=3" -f lavfi -i "sine=f=440:r=48000:d=3" \
  -c:v mpeg2video -b:v 4M -c:a mp2 -f dvd "$mpeg"
ffmpeg -v error -y -f lavfi -i "color=c=blue:s=720x576:r=25:d=2" -c:v dvvideo -pix_fmt yuv420p "$work/whole.avi"
head -c 3000 "$work/whole.avi" > "$cut"

display_start "$work"
pids+=("$display_server")
display_ready || fail "the display server did not start: $(cat "$work/xvfb.log")"

# One processor: the program's threads take turns, and the scenes of the cut video fail to be found
# before the progress dialog's first moment is over.
pinned=()
command -v taskset > /dev/null && taskset -c 0 true 2> /dev/null && pinned=(taskset -c 0)
"${pinned[@]}" "$program" > "$work/program.log" 2>&1 &
pids+=($!)

shot() { import -window root "$work/shots/$1.png"; }
# Whether a window of that name stands on the screen.
showing() { window_named "$1" --onlyvisible; }
gone() { ! showing "$1"; }
waited() { # SECONDS CHECK...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The start's box, then the main window.
waited 60 showing '^Framewell$' || fail "the start told nothing: $(cat "$work/program.log")"
sleep 1
shot 01-start-box
xdotool key Return
waited 60 showing '^Framewell - ' || fail "Return did not start the program: $(cat "$work/program.log")"
sleep 2
eval "$(xdotool getwindowgeometry --shell "$(first_window '^Framewell - ' --onlyvisible)")"
ox=$X oy=$Y
shot 02-started

# The colour of one pixel of a screenshot, in the main window's coordinates, near a colour or not.
near() { # SHOT X Y R G B
  local c
  c="$(convert "$work/shots/$1.png" -format "%[fx:int(255*p{$(($2 + ox)),$(($3 + oy))}.r)],%[fx:int(255*p{$(($2 + ox)),$(($3 + oy))}.g)],%[fx:int(255*p{$(($2 + ox)),$(($3 + oy))}.b)]" info:)"
  awk -v c="$c" -v r="$4" -v g="$5" -v b="$6" 'BEGIN { split(c, p, ","); d = (p[1]-r)^2 + (p[2]-g)^2 + (p[3]-b)^2; exit !(d < 40^2) }'
}
red_scene() { near "$1" 89 160 224 32 32; }
# Whether the storyboard's bar, where the box stood, is drawn again as it was at the start.
redrawn() {
  local d area="160x40+$((460 + ox))+$((391 + oy))"
  convert "$work/shots/02-started.png" -crop "$area" +repage "$work/bar-start.png"
  convert "$work/shots/$1.png" -crop "$area" +repage "$work/bar-now.png"
  d="$(compare -metric AE "$work/bar-start.png" "$work/bar-now.png" null: 2>&1 || true)"
  awk -v d="$d" 'BEGIN { exit !(d + 0 < 50) }'
}
# Back from the cut video: the album shows the MPEG video, and no box is left on the screen.
back() { red_scene "$1" && redrawn "$1"; }
click() { press_at "$1" "$2"; }
# The scenes album's open button, beside its up button under the cells, asks for a video; its path
# goes into the file dialog's name field, folder first, and Return opens it.
open_video() {
  click $((480 + ox)) $((367 + oy))
  waited 30 showing '^Open' || fail "the open button showed no file dialog"
  sleep 1
  xdotool key ctrl+a
  xdotool type --delay 15 "$(dirname "$1")/"
  sleep 1
  xdotool type --delay 15 "$(basename "$1")"
  sleep 0.3
  xdotool key Return
}

open_video "$mpeg"
retry 03-mpeg red_scene 03-mpeg ||
  fail "the MPEG video did not open in the scenes album$(showing 'Finding scenes' && echo ': a box tells it damaged')"

# The cut video, three times: its box is answered each time in another way, and then the album
# shows the MPEG video again.
n=3
for answer in Return Escape click; do
  n=$((n + 1))
  open_video "$cut"
  waited 30 showing '^Finding scenes$' || fail "the cut video was told in no box"
  # Well past the moment at which the progress dialog comes to the top.
  sleep 2
  shot "$(printf '%02d' $n)-box-$answer"
  if [ "$answer" = click ]; then
    # The box's OK stands centred at its foot.
    eval "$(xdotool getwindowgeometry --shell "$(first_window '^Finding scenes$' --onlyvisible)")"
    click $((X + WIDTH / 2)) $((Y + HEIGHT - 26))
  else
    xdotool key "$answer"
  fi
  n=$((n + 1))
  waited 10 gone '^Finding scenes$' || { shot "$(printf '%02d' $n)-stuck-$answer"; fail "$answer did not close the box"; }
  retry "$(printf '%02d' $n)-after-$answer" back "$(printf '%02d' $n)-after-$answer" ||
    fail "after the box the screen does not show the album with the MPEG video alone"
done
grep -q 'kept in memory' "$work/program.log" || fail "the log does not tell where the settings are kept"
echo "the MPEG video opened, and the box was closed with Return, Escape and a click"
