#!/usr/bin/env bash
# Every fixed step of fw-drive once, as written, with paths relative to the folder it starts in: a
# movie of three scenes, one trimmed, with a dissolve, a title, a picture and music, played, seen,
# made, saved and opened again.
set -euo pipefail
drive=$(realpath "$1")
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
cd "$work"
fail() { echo "$*"; cat out; exit 1; }

colour_shots shots.avi 40
ffmpeg -v error -y -f lavfi -i "sine=f=660:r=48000:d=2" -ac 2 music.wav
ffmpeg -v error -y -f lavfi -i "color=c=0xF0C000:s=320x240" -frames:v 1 sun.png
cat > words <<'SCRIPT'
set Capture "Scene detect" 1
album shots.avi
add-scenes
trim 1 45 75
transition dissolve 0 10
title "Am Meer" 20
add sun.png Video_2 0
add music.wav Music 0
select Video_1 2
command 33061
undo
redo
view storyboard
duration
save movie.fwm
export-xml movie.xml
seek 30
picture frame.png
play 1
make dv movie.avi
wait 0.2
screenshot window.png
undo
answer no
open movie.fwm
duration
SCRIPT
"$drive" words > out || fail "the steps failed"
grep -q '^album [0-9]* 3$' out || fail "album"
grep -q '^add-scenes [0-9]* 3$' out || fail "add-scenes"
grep -q '^trim [0-9]* 45 30$' out || fail "trim"
# Three scenes of 40, 30 and 40 frames, the first two overlapping by the dissolve's 10; the title
# from frame 20 lasts its default 100 frames, to frame 120.
grep -q '^transition [0-9]* 100$' out || fail "transition"
[ "$(grep -c '^duration [0-9]* 120$' out)" -eq 2 ] || fail "duration"
grep -q '^add [0-9]* 0$' out || fail "add"
grep -q '^seek [0-9]* 30$' out || fail "seek"
grep -q '^play [0-9]* [0-9]* [0-9]*$' out || fail "play"
grep -q '^make [0-9]* 120 ' out || fail "make"
frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 movie.avi)
[ "$frames" = 120 ] || fail "the made movie has $frames frames"
for made in movie.fwm movie.xml frame.png window.png; do [ -s "$made" ] || fail "no $made"; done
xmllint --noout movie.xml || fail "movie.xml is not XML"
echo "every fixed step of fw-drive works with relative paths"
