#!/usr/bin/env bash
# The road from a camcorder's tape to a DVD on the real program, on a screen of its own, with the
# mouse and the keys alone. The simulated DV camcorder is plugged in with a tape of three recordings
# made on different days, and a blank DVD-R lies in the simulated recorder; then nothing reaches into
# the program but the pointer and the keyboard. The Capture tab captures the tape under a typed name
# and its three recordings appear as three scenes; they are dragged onto the storyboard, a dissolve is
# dragged between the first two, an overlay title is typed in the title editor, the music generator
# adds music to the selected scenes, and the Chapters menu is dragged before the first scene and linked
# to them. The movie is saved with Ctrl+S and made into a DVD that is burnt to the recorder, its image
# kept.
#
# Outside readers judge: lsdvd finds one title of three chapters on the written disc, which holds the
# image's bytes; the saved project, read back, holds the three scenes, the dissolve, the title's text,
# generated music of the movie's length and the menu with its three links. Each step's screenshot is
# kept in FW_SHOTS when that names a folder.
#
# tape_to_dvd_by_hand.sh FW-DRIVE
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
journey_needs Xvfb xdotool setxkbmap xkbcomp import convert ffmpeg ffprobe lsdvd isoinfo 7z
. "$(dirname "${BASH_SOURCE[0]}")/../drivers/drive/fixtures.sh"
pids=()
trap journey_cleanup EXIT
ulimit -f 2000000
# A failure keeps a picture of the screen as it was, and says which windows were open.
fail() {
  import -window root "$work/shots/failed.png" 2> /dev/null || true
  echo "tape_to_dvd_by_hand: $*$(dialogs 2> /dev/null | sed 's/^/ [open: /; s/$/]/' | tr -d '\n')" >&2
  exit 1
}
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
# A build that runs several times slower (the sanitizers') waits that many times as long for each
# step and gives the file dialog as much more time: FW_WAIT_FACTOR, 1 unless given.
factor="${FW_WAIT_FACTOR:-1}"
[[ "$factor" =~ ^[1-9][0-9]*$ ]] || { echo "tape_to_dvd_by_hand: FW_WAIT_FACTOR is not a whole number: $factor" >&2; exit 1; }
# A pause that lets the program take up what was typed, as long again on such a build.
pause() { sleep "$(awk -v s="$1" -v f="$factor" 'BEGIN { print s * f }')"; }
mkdir -p "$work/shots"

# The tape: three recordings, on different days, the time code running on.
. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
# The capture window rolls the tape a little before it records, and the dissolve takes two seconds
# of the second scene: each recording is long enough to stay a chapter of more than a second.
recording "$work/r1.dv" 0 250 2026-06-01T10:00:00Z 00:00:00:00
recording "$work/r2.dv" 250 125 2026-06-01T11:30:00Z 00:00:10:00
recording "$work/r3.dv" 375 100 2026-06-02T09:15:00Z 00:00:15:00
cat "$work"/r[123].dv > "$work/tape.dv"
rm "$work"/r[123].dv

# A display of our own.
display_start "$work"
pids+=("$display_server")
display_ready || fail "the display server did not start: $(cat "$work/xvfb.log")"
# The letters beyond ASCII that are typed get keys of their own on the display's keyboard. Without
# them xdotool lends a spare key for each press and takes it back at once; a program on a busy machine
# that reads the keyboard's new map only after that finds the key empty again, and the letter is lost.
mkdir -p "$work/xkb/symbols"
cat > "$work/xkb/symbols/journey" <<'KEYS'
xkb_symbols "letters" {
    key <LSGT> { [ odiaeresis, Odiaeresis ] };
    key <FK13> { [ adiaeresis, Adiaeresis ] };
    key <FK14> { [ endash ] };
};
KEYS
setxkbmap -print | sed 's/\(xkb_symbols *{ *include *"[^"]*\)"/\1+journey(letters)"/' |
  xkbcomp -w0 -I"$work/xkb" - "$DISPLAY" > "$work/xkb.log" 2>&1 || fail "the keyboard's map did not load: $(cat "$work/xkb.log")"

# The devices are there before the program starts, as a plugged-in camcorder and a drive are; from
# then on the program is the user's.
disc="$work/Disc Ärger"
cat > "$work/devices" <<SCRIPT
device dv-camcorder "$work/tape.dv"
recorder sim:dvd-r "$disc"
user
SCRIPT
"$drive" "$work/devices" > "$work/program.log" 2>&1 &
program=$!
pids+=($program)
for _ in $(seq $((300 * factor))); do window_named '^Framewell - ' && break; sleep 0.1; done
window_named '^Framewell - ' || fail "no main window: $(cat "$work/program.log")"
# The splash screen goes once the program is ready.
sleep 2
# The main window stands centred on the screen: its controls and pixels are given below in its own
# coordinates (wclick, drag, and the looks at screenshots), the dialogs, which are centred on it, in
# the screen's (click).
eval "$(xdotool getwindowgeometry --shell "$(first_window '^Framewell - ')")"
ox=$X oy=$Y

step=0
shot() { import -window root "$work/shots/$1.png"; }
# Each step's screenshot, numbered in order.
seen() { step=$((step + 1)); shot "$(printf '%02d' $step)-$1"; }
# The mean brightness of the 24 x 16 pixels around a point of a screenshot, from 0 to 1.
brightness() { convert "$work/shots/$1.png" -crop "24x16+$(($2 + ox - 12))+$(($3 + oy - 8))" +repage -colorspace gray -format "%[fx:mean]" info:; }
# Whether the wells' dark ground is all there is around a point, or a picture is drawn there.
ground() { awk -v b="$(brightness "$@")" 'BEGIN { exit !(b < 0.15) }'; }
drawn() { awk -v b="$(brightness "$@")" 'BEGIN { exit !(b > 0.25) }'; }
# Types a text as a keyboard does: the letters beyond ASCII by the keys given them above, an
# upper-case one with Shift (typed as a whole, such a letter can come out in lower case or not at all).
typed() {
  local text="$1" i c
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    case "$c" in
      Ö) xdotool key shift+Odiaeresis ;;
      ö) xdotool key odiaeresis ;;
      Ä) xdotool key shift+Adiaeresis ;;
      ä) xdotool key adiaeresis ;;
      –) xdotool key endash ;;
      ' ') xdotool key space ;;
      *) xdotool type -- "$c" ;;
    esac
    sleep 0.03
  done
}
click() { press_at "$1" "$2"; pause 1; }
wclick() { click $(($1 + ox)) $(($2 + oy)); }
# A press held from one point to another of the main window through a few points between, as a
# hand drags.
drag() {
  local x=$(($1 + ox)) y=$(($2 + oy)) to_x=$(($3 + ox)) to_y=$(($4 + oy)) k
  xdotool mousemove "$x" "$y"
  sleep 0.3
  xdotool mousedown 1
  for k in 1 2 3 4 5 6; do
    xdotool mousemove $((x + (to_x - x) * k / 6)) $((y + (to_y - y) * k / 6 + (k < 6 ? 6 : 0)))
    sleep 0.25
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 2
}
# The captions of the windows shown beside the main one: a dialog or a message box while one is
# open (menus and tool tips have none).
dialogs() {
  local w name
  for w in $(xdotool search --onlyvisible --maxdepth 1 --name '' 2> /dev/null); do
    name="$(xdotool getwindowname "$w" 2> /dev/null || true)"
    [ -z "$name" ] || [[ "$name" == "Framewell - "* ]] || echo "$name"
  done
}
dialog_open() { [ -n "$(dialogs)" ]; }
dialog_closed() { [ -z "$(dialogs)" ]; }
wait_for() { # SECONDS CHECK...
  local deadline=$((SECONDS + $1 * factor))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
  done
}
# Whether a word in the main window is drawn in the light ink of an enabled control, not in the grey
# of a disabled one: light SHOT WIDTH HEIGHT X Y, on a new screenshot.
light() {
  shot "$1"
  awk -v b="$(convert "$work/shots/$1.png" -crop "$2x$3+$(($4 + ox))+$(($5 + oy))" +repage -colorspace gray -format '%[fx:maxima]' info:)" \
    'BEGIN { exit !(b > 0.65) }'
}
seen start

# Capture: the Capture tab, Start capture, the captured video's name typed over the offered one.
wclick 76 46
seen capture_window
wclick 887 693
wait_for 30 dialog_open || fail "Start capture showed no dialog"
seen capture_name
xdotool key ctrl+a
typed "Band 1 – Sommer"
click 530 463
captured="$HOME/Videos/Band 1 – Sommer.avi"
sleep 4
seen capturing
# The tape ends and the program says so; Return answers.
LIMIT=120 retry capture_ended dialog_open || fail "the capture did not end with the tape"
sleep 1
seen capture_ended
xdotool key Return
wait_for 30 dialog_closed || fail "Return did not close the message at the tape's end"
test -s "$captured" || fail "no captured video $captured"
# The three recordings are three scenes in the album.
wclick 195 46
three_scenes() { drawn scenes 89 130 && drawn scenes 239 130 && drawn scenes 389 130 && ground scenes 539 130; }
retry scenes three_scenes || fail "the album does not show three scenes"
seen scenes

# The scenes, one by one, onto the storyboard.
drag 89 160 90 510
drag 239 160 700 510
drag 389 160 800 510
on_board() { drawn board 102 465 && drawn board 252 465 && drawn board 402 465 && ground board 552 465; }
retry board on_board || fail "the storyboard does not show the three scenes"
seen storyboard

# The transitions album's dissolve, between the first two scenes.
wclick 80 86
drag 143 169 178 505
retry dissolve drawn dissolve 177 493 || fail "no transition shows between the first two scenes"
seen dissolve

# An overlay title: Toolbox > Titles and stills, New overlay title, a click in the editor's view,
# the text typed, OK.
wclick 195 8
wclick 236 71
wclick 261 357
# The editor's OK and Cancel: the first row of the main window's lower part that shows two buttons
# side by side, each of a button's width, wherever the editor's layout puts them; in the screen's
# coordinates.
ok_button() {
  convert "$work/shots/$1.png" -crop "1024x240+$ox+$((400 + oy))" +repage -depth 8 txt:- |
    awk -F'[^0-9]+' -v left="$ox" -v top=$((400 + oy)) '
    function close_run() { if (last - start >= 100 && last - start <= 220) { n[cy]++; s[cy, n[cy]] = start; e[cy, n[cy]] = last } }
    NR > 1 {
      x = $1; y = $2
      button = $3 >= 40 && $3 <= 48 && $4 >= 44 && $4 <= 52 && $5 >= 53 && $5 <= 61
      if (y != cy) { if (inrun) close_run(); inrun = 0; cy = y; order[++rows] = y }
      if (button) { if (!inrun || x > last + 2) { if (inrun) close_run(); start = x; inrun = 1 } last = x }
    }
    END {
      if (inrun) close_run()
      for (i = 1; i <= rows; i++) { y = order[i]; if (n[y] == 2 && s[y, 2] > e[y, 1]) { printf "%d %d\n", left + (s[y, 1] + e[y, 1]) / 2, y + top + 8; exit } }
    }'
}
editor_shown() { [ -n "$(ok_button title_editor)" ]; }
LIMIT=60 retry title_editor editor_shown || fail "New overlay title opened no title editor"
sleep 2
wclick 150 150
typed "Sommer – Ölberg"
sleep 1
seen title_typed
shot title_ok
ok="$(ok_button title_ok)"
[ -n "$ok" ] || fail "the title editor's OK button is not to be found"
# shellcheck disable=SC2086
click $ok
sleep 3
seen title

# Music of the movie's length: every scene selected with Ctrl+A, Toolbox > Background music, Add to
# movie.
wclick 300 650
xdotool key ctrl+a
sleep 1
wclick 195 8
wclick 245 305
sleep 2
seen music_tool
wclick 439 354
sleep 5
seen music
wclick 602 91

# The Chapters menu before the first scene; its dialog links it to the scenes, each a chapter.
wclick 256 86
sleep 2
seen menus
drag 239 160 33 505
wait_for 30 dialog_open || fail "the menu dropped before the first scene asked nothing"
seen menu_link
# The shortest chapter's field, under the choice to link the menu.
click 579 346
xdotool key ctrl+a
typed 1
seen menu_link_typed
click 573 479
wait_for 30 dialog_closed || fail "OK did not close the menu's link dialog"
sleep 3
seen menu


# Ctrl+S on the movie that has no name yet asks for its file: the name is typed into the dialog,
# its folder first and, once the dialog's completion list for it has come up, the file's.
project="$HOME/Filme Öl/Film – Öl"
mkdir -p "$(dirname "$project")"
saved() { test -s "$project.fwm" && window_named '^Framewell - Film'; }
# Keys typed into the toolkit's file dialog while its completion list opens can be lost on a busy
# display server: a save that did not happen is asked for once more, as a user would. A program still
# busy with the menu takes the key up late: the dialog is waited for, however long a loaded machine
# keeps it.
for attempt in 1 2; do
  [ "$attempt" = 1 ] || { xdotool key Escape; wait_for 60 dialog_closed || fail "Escape did not close the file dialog"; }
  xdotool key ctrl+s
  wait_for 180 dialog_open || fail "Ctrl+S showed no file dialog"
  pause 1
  seen save_dialog
  click 500 538
  xdotool key ctrl+a
  typed "$(dirname "$project")/"
  pause 1
  typed "$(basename "$project")"
  pause 0.3
  xdotool key Return
  wait_for 120 saved && break
done
saved || fail "Ctrl+S saved no movie under the typed name"
seen saved

# The DVD: the Make movie tab, its Disc page, Create disc; the recorder is the one in the drive and
# the disc is made and burnt, as the page offers.
wclick 316 46
wclick 561 92
pause 2
# The page enables Create disc once it has looked at the movie, which a loaded machine does late.
create_enabled() { light disc_page_create 60 12 72 354; }
wait_for 120 create_enabled || fail "Create disc was still grey $((120 * factor)) seconds after the Disc page was opened"
seen disc_page
wclick 103 352
written="$disc/recorded.disc"
# The disc is made in the saved project's own folder.
image="$HOME/Documents/Talverne Framewell/Auxiliary Files/$(basename "$project")/DVD/disc.iso"
burnt() { [ -s "$image" ] && [ -s "$written" ] && cmp -s "$image" "$written"; }
wait_for 600 burnt || fail "no disc was burnt within $((10 * factor)) minutes"
sleep 3
seen disc_made
dialog_closed || fail "the disc was made with a message"

# Outside readers judge the written disc, which holds the image's bytes.
listed="$(lsdvd "$written" 2> /dev/null)"
echo "$listed" | grep '^Title'
grep -q '^Title: 01, .* Chapters: 03' <<< "$listed" || fail "lsdvd does not find one title of three chapters: $listed"
diff <(list7z "$image") <(list7z "$written") || fail "7z lists other files on the disc than in the image"
isoinfo -i "$written" -x '/VIDEO_TS/VTS_01_1.VOB;1' > "$work/title.vob"
errors="$(ffmpeg -v error -i "$work/title.vob" -f null - 2>&1)"
test -z "$errors" || fail "the title does not decode: $(head -3 <<< "$errors")"

# The program is closed as a user closes it: File, and Exit once the menu is seen open with Exit
# enabled. While the program still works its entries are grey, and the user closes the menu and
# waits; a busy display server can lose a click on the menu bar or in the menu, which leaves the
# program idle with its window as it was, and the user opens the menu once more. Once its main
# window has gone, the program ends. The saved movie, read back by the driver, holds what was made
# with the mouse and keys.
windows() { xdotool search --onlyvisible --maxdepth 1 --name '' 2> /dev/null | wc -l; }
shown="$(windows)"
menu_open() { [ "$(windows)" -gt "$shown" ]; }
# Exit's word in the open menu: light when enabled, grey when not.
exit_enabled() { light file_menu 30 14 30 266; }
window_gone() { ! window_named '^Framewell - '; }
closed() { ! kill -0 "$program" 2> /dev/null; }
deadline=$((SECONDS + 600 * factor))
until window_gone; do
  [ "$SECONDS" -lt "$deadline" ] || fail "File > Exit did not close the main window within $((10 * factor)) minutes"
  ! menu_open || { xdotool key Escape; pause 1; }
  wclick 19 8
  wait_for 10 menu_open || continue
  exit_enabled || { xdotool key Escape; sleep 5; continue; }
  seen file_menu
  wclick 41 273
  wait_for 10 window_gone || true
done
wait_for 60 closed || fail "the program did not end once its window had closed"
cat > "$work/judge" <<SCRIPT
open "$project.fwm"
duration
export-xml "$work/movie.xml"
SCRIPT
"$drive" "$work/judge" > "$work/judge.out" 2>&1 || fail "the saved movie does not open: $(cat "$work/judge.out")"
xml="$work/movie.xml"
frames() { awk -v t="$1" 'BEGIN { n = split(t, p, /[:.]/); print ((p[1] * 60 + p[2]) * 60 + p[3]) * 25 + p[4] }'; }
starts="$(sed -n 's/.*<Clip Position="\([0-9:.]*\)" .*Asset="Scene".*/\1/p' "$xml" | sort -u | wc -l)"
test "$starts" = 3 || fail "the saved movie has $starts scenes, not the tape's three"
grep -q '<Type Base="Transition">Dissolve</Type>' "$xml" || fail "the saved movie has no dissolve"
grep -q '<Comment>Sommer – Ölberg</Comment>' "$xml" || fail "the saved movie has no title of the typed text"
menu="$(sed -n 's/.*<Menu Position="00:00:00.00" Duration="\([0-9:.]*\)">.*/\1/p' "$xml")"
[ -n "$menu" ] || fail "the saved movie does not start with a menu"
test "$(grep -c '<Chapter Position=' "$xml")" = 3 || fail "the menu does not lead to three chapters"
grep -q '<SceneIndex>true</SceneIndex>' "$xml" || fail "the menu is not a scene index"
movie=$(($(sed -n 's/^duration [0-9]* //p' "$work/judge.out") - $(frames "$menu")))
music="$(sed -n 's/.*<Clip Position="[0-9:.]*" Duration="\([0-9:.]*\)" Asset="SmartSound".*/\1/p' "$xml")"
[ -n "$music" ] || fail "the saved movie has no generated music"
test "$(frames "$music")" = "$movie" || fail "the generated music lasts $music, the movie $movie frames"
got="$(ffprobe -v error -select_streams v -count_frames -show_entries stream=codec_name,nb_read_frames -of default=nw=1:nk=1 "$work/title.vob" | paste -sd ' ')"
test "$got" = "mpeg2video $movie" || fail "the disc's title is $got, not mpeg2video $movie"
echo "the disc: a scene-index menu of three chapters before the movie of $movie frames, with $music of generated music"
