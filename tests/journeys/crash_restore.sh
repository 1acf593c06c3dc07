#!/usr/bin/env bash
# The real program killed at random moments of editing, saving and making, each started again
# through the mouse and keys only: the saved movie, its source and an older made file are never
# damaged, and every start after a kill restores the movie as the last autosave held it. An
# autosave damaged in any way (garbage, cut short, emptied) and a missing source never keep the
# program from starting.
#
# crash_restore.sh FRAMEWELL FW-DRIVE [ROUNDS]
set -euo pipefail
program="$1" drive="$2" rounds="${3:-6}"
work="$(mktemp -d)"
pids=() server=""
cleanup() {
  [ "${#pids[@]}" = 0 ] || kill_own KILL "${pids[@]}"
  # The display server is asked to end, so that it takes its lock and socket with it.
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
ulimit -f 200000
home="$work/home" checks="$work/checks"
export HOME="$home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$HOME/run" "$checks/run"
chmod 700 "$HOME/run" "$checks/run"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Three coloured shots of 25 frames in a DV file, and a movie of them with a title, saved.
media="$work/Meine Filme"
mkdir -p "$media"
source="$media/Strand.avi" project="$media/Ferien.fwm" output="$media/Ferien.avi"
ffmpeg -v error -y -f lavfi -i color=c=0xE02020:s=720x576:r=25:d=1 -f lavfi -i color=c=0x20C020:s=720x576:r=25:d=1 \
  -f lavfi -i color=c=0x2020E0:s=720x576:r=25:d=1 -f lavfi -i "sine=f=440:r=48000:d=3" \
  -filter_complex "[0][1][2]concat=n=3:v=1[v]" -map '[v]' -map 3:a -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 \
  -aspect 4:3 "$source"
sum="$(md5sum < "$source")"
cat > "$work/make" <<SCRIPT
set Install "Video standard" 1
set Capture "Scene detect" 1
album "$source"
add-scenes 0 1 2
title "Ferien" 10
save "$project"
make dv "$output"
SCRIPT
# The movie is made, and later files are read, by fw-drive in a home of its own, so that the
# program's home holds only what the killed program left there.
HOME="$checks" XDG_RUNTIME_DIR="$checks/run" "$drive" "$work/make" > "$work/make.out" 2>&1 || { cat "$work/make.out"; exit 1; }
check() { # SCRIPT-LINES...
  printf '%s\n' "$@" > "$checks/script"
  HOME="$checks" XDG_RUNTIME_DIR="$checks/run" "$drive" "$checks/script" > "$checks/out" 2>&1
}
xml() { # MOVIE XML: the movie as XML, or fails when it does not open
  check "open \"$1\"" "export-xml \"$2\"" || { echo "$1 does not open: $(tail -1 "$checks/out")"; return 1; }
}
xml "$project" "$work/first.xml"
made="$(md5sum < "$output")"
temporary="$HOME/Documents/Talverne Framewell/Auxiliary Files/TemporaryFiles"

# A display of our own, asked to end last.
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
display_start "$work"
server=$display_server
display_ready || { echo "the display server did not start"; cat "$work/xvfb.log"; exit 1; }

click() { press_at "$1" "$2" 1; }
# The main window stands centred on the screen: its controls and pixels are given below in its own
# coordinates (at, wclick), which start reads at each start; the dialogs, which are centred on
# it, in the screen's (click).
ox=0 oy=0
at() { echo "$(($1 + ox)) $(($2 + oy))"; }
# shellcheck disable=SC2046
wclick() { click $(at "$1" "$2"); }
# Starts the program (with a movie, or to restore); waits for its main window.
start() {
  "$program" "$@" > "$work/program.log" 2>&1 &
  pid=$!
  pids+=($pid)
  for _ in $(seq 300); do
    title="$(xdotool search --name '^Framewell - ' getwindowname 2>/dev/null | head -n 1 || true)"
    [ -n "$title" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "the program ended while starting"; cat "$work/program.log"; exit 1; }
    sleep 0.1
  done
  test -n "$title" || { echo "no main window"; cat "$work/program.log"; exit 1; }
  eval "$(xdotool getwindowgeometry --shell "$(first_window '^Framewell - ')")"
  ox=$X oy=$Y
  # A restore follows the window: the title settles once the movie is there.
  local last="" steady=0
  for _ in $(seq 100); do
    sleep 0.3
    title="$(xdotool search --name '^Framewell - ' getwindowname 2>/dev/null | head -n 1 || true)"
    if [ "$title" = "$last" ]; then steady=$((steady + 1)); else steady=0; last="$title"; fi
    [ "$steady" -ge 6 ] && break
  done
}
# In edit mode, drags the album's first scene onto the end of the storyboard.
add_scene() {
  wclick 195 46
  await_album || { echo "the album does not show the source"; exit 1; }
  # shellcheck disable=SC2046
  xdotool mousemove $(at 89 160)
  sleep 0.3
  xdotool mousedown 1
  for to in "150 250" "400 400" "700 480" "800 495"; do
    # shellcheck disable=SC2046,SC2086
    xdotool mousemove $(at $to)
    sleep 0.2
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 1
}
# A busy machine shows windows and pictures late: each step waits for what it needs on the screen.
# Waits until a window of that name shows.
await_window() {
  for _ in $(seq 300); do xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 && return; sleep 0.2; done
  return 1
}
# Waits until the scenes album shows the source: its first cell holds the first, red shot.
await_album() {
  local colour
  for _ in $(seq 120); do
    colour="$(import -window root png:- 2>/dev/null | convert - -crop "1x1+$((89 + ox))+$((160 + oy))" -depth 8 txt:- 2>/dev/null | grep -oE '#[0-9A-F]{6}' | head -n 1)"
    case "$colour" in \#[C-F]?[0-4]?[0-4]?) return ;; esac
    sleep 0.5
  done
  return 1
}
# A random pause of up to $1 tenths of a second.
pause() { sleep "$(awk -v m="$1" -v r="$RANDOM" 'BEGIN { printf "%.1f", (r % (m + 1)) / 10 }')"; }
# The autosave file there is, when there is one.
autosave() { find "$temporary" -maxdepth 1 -name 'autosave*.fwm' 2>/dev/null | head -n 1; }
# The file that the program's settings name for restoring; the autosave is written before it is
# named there, and a kill in between restores what was named before.
named() { preference text 'autosave file'; }
# One of the program's preferences, as text or as a number: preference text|number NAME.
preference() {
  python3 - "$HOME/.config/framewell/registry.db" "$1" "$2" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1], timeout=10).execute(
    "select v.data from key_values v join keys k on k.id = v.key where k.fold = 'preferences' and v.fold = ?",
    (sys.argv[3],)).fetchall()
if rows:
    data = rows[0][0]
    print(int.from_bytes(data[:4], "little", signed=True) if sys.argv[2] == "number" else data.rstrip(b"\0").decode())
PY
}
# Waits until an autosave is written and named for restoring.
await_autosave() {
  for _ in $(seq 300); do [ -n "$(autosave)" ] && [ "$(named)" = "$(autosave)" ] && return; sleep 0.2; done
  return 1
}
kill_it() { kill -9 "$pid"; wait "$pid" 2>/dev/null || true; }
type_path() {
  xdotool type --delay 15 "$(dirname "$1")/"
  sleep 1
  xdotool type --delay 15 "$(basename "$1")"
}

start "$project"
# Setup > Editing: the movie is saved automatically every second (once no command came for the
# delay that follows each one).
wclick 249 8
wclick 278 87
await_window '^Options$' || { echo "Setup > Editing showed no options sheet"; exit 1; }
click 296 410
xdotool key End BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type "1"
click 326 598
for _ in $(seq 150); do [ "$(preference number 'autosave frequency')" = 1 ] && break; sleep 0.2; done
test "$(preference number 'autosave frequency')" = 1 || { echo "the options sheet did not set the autosave to every second"; exit 1; }
# The scenes album shows the source, through its open button.
wclick 480 367
await_window '^Open$' || { echo "the album's open button showed no file dialog"; exit 1; }
click 500 538
xdotool key ctrl+a
type_path "$source"
xdotool key Return
await_album || { echo "the album does not show the opened source"; exit 1; }
for round in $(seq "$rounds"); do
  kind=$(( (round - 1) % 3 ))
  case $kind in
    0) # Edit: a scene is added to the storyboard; killed some time after its autosave.
      rm -f "$temporary"/autosave*.fwm
      add_scene
      await_autosave || { echo "no autosave after an edit"; exit 1; }
      pause 15 ;;
    1) # Save: killed while or after the movie is saved.
      xdotool key ctrl+s
      pause 10 ;;
    2) # Make: an AVI file over the one made before (replacing it is confirmed); killed while
       # or after it is made.
      wclick 315 46
      wclick 103 352
      click 500 538
      xdotool key ctrl+a
      type_path "$output"
      xdotool key Return
      sleep 1
      xdotool key Return
      pause 40 ;;
  esac
  saved="$(autosave)"
  rm -f "$work/at-kill.fwm"
  [ -n "$saved" ] && cp "$saved" "$work/at-kill.fwm"
  kill_it
  echo "round $round: kind $kind"
  # Nothing the user keeps was damaged.
  test "$(md5sum < "$source")" = "$sum" || { echo "the source changed"; exit 1; }
  xml "$project" "$work/saved.xml"
  # The older made file is there as it was, or a make finished and put a whole file in its place.
  test -e "$output" || { echo "the older made file is gone"; exit 1; }
  if [ "$(md5sum < "$output")" != "$made" ]; then
    frames="$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$output" 2>/dev/null || true)"
    test -n "$frames" && test "$frames" -gt 0 || { echo "the made file is damaged"; exit 1; }
    errors="$(ffmpeg -v error -i "$output" -f null - 2>&1)"
    test -z "$errors" || { echo "the made file is damaged: $errors"; exit 1; }
    made="$(md5sum < "$output")"
    echo "round $round: a make replaced the older file ($frames frames)"
  fi
  # The next start restores what the autosave held: saved again, the project equals it.
  start
  # Restored from its autosave the movie is marked as changed; otherwise the project opens again.
  case "$title" in
    "Framewell - Ferien.fwm") test "$kind" != 0 || { echo "the autosave after an edit was not restored"; exit 1; } ;;
    "Framewell - Ferien.fwm *") ;;
    *) echo "the movie was not restored: $title"; exit 1 ;;
  esac
  if [ "$title" = "Framewell - Ferien.fwm *" ]; then
    test -e "$work/at-kill.fwm" || { echo "a movie was restored with no autosave"; exit 1; }
    xml "$work/at-kill.fwm" "$work/expected.xml"
    before="$(stat -c %Y.%s "$project")"
    xdotool key ctrl+s
    for _ in $(seq 100); do [ "$(stat -c %Y.%s "$project")" != "$before" ] && break; sleep 0.2; done
    xml "$project" "$work/restored.xml"
    cmp -s "$work/expected.xml" "$work/restored.xml" || { echo "the restored movie is not the autosaved one"; diff "$work/expected.xml" "$work/restored.xml" | head; exit 1; }
  fi
done
kill_it

# A damaged autosave named for restoring does not keep the program from starting: the movie
# starts empty, and it is edited and autosaved again.
for damage in garbage cut emptied; do
  start "$project"
  rm -f "$temporary"/autosave*.fwm
  add_scene
  await_autosave || { echo "no autosave was written"; exit 1; }
  damaged="$(autosave)"
  kill_it
  case $damage in
    garbage) head -c 300 /dev/urandom > "$damaged" ;;
    cut) truncate -s $(($(stat -c %s "$damaged") / 2)) "$damaged" ;;
    emptied) : > "$damaged" ;;
  esac
  start
  xdotool key Return
  sleep 1
  kill -0 "$pid" || { echo "the program ended after a $damage autosave"; exit 1; }
  test "$title" = "Framewell - Untitled" || { echo "a $damage autosave gave: $title"; exit 1; }
  rm -f "$damaged"
  add_scene
  await_autosave || { echo "no autosave after a $damage autosave"; exit 1; }
  kill_it
  rm -f "$temporary"/autosave*.fwm
  echo "$damage autosave: the program started"
done

# Nor does a missing source: the movie opens, the question about the file is declined.
mv "$source" "$source.away"
start "$project"
xdotool key Escape
sleep 1
kill -0 "$pid" || { echo "the program ended with its source missing"; exit 1; }
kill_it
mv "$source.away" "$source"
