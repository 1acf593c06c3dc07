#!/usr/bin/env bash
# Drags through the timeline with the pointer: album scenes dropped on the video row land at their
# frames, a clip of the movie pressed and dragged moves (the pressed one, not the one selected
# before), a scene of a rate too far from the movie's is refused, and scenes of another picture
# size or a slightly different rate are taken, each with its one notice after the drag.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

shot() { ffmpeg -v error -y -f lavfi -i "color=c=$1:s=$2:r=$3:d=1" -c:v rawvideo -pix_fmt yuyv422 "$work/$4"; }
# Three one-second shots, dark, grey and light: three scenes of 25 frames.
ffmpeg -v error -y -f lavfi -i "color=c=0x141414:s=320x240:r=25:d=1" -f lavfi -i "color=c=0x808080:s=320x240:r=25:d=1" \
  -f lavfi -i "color=c=0xF0F0F0:s=320x240:r=25:d=1" -filter_complex "[0][1][2]concat=n=3:v=1" -c:v rawvideo \
  -pix_fmt yuyv422 "$work/three.avi"
shot 0x4040C0 320x240 20 rate20.avi
shot 0xC0C0C0 640x480 25 big.avi
shot 0xC04040 320x240 24 rate24.avi

cat > "$work/script" <<SCRIPT
album "$work/three.avi"
view timeline
drop-scene 0 Video_1 0
command 33026
drop-scene 1 Video_1 25
drop-scene 2 Video_1 50
select Video_1 2
drag-clip Video_1 0 75
album "$work/rate20.avi"
drop-scene 0 Video_1 75
album "$work/big.avi"
answer ok
drop-scene 0 Video_1 75 "$work/warned.png"
album "$work/rate24.avi"
answer ok
drop-scene 0 Video_1 100
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^album [0-9]* 3$' "$work/out"
grep -q '^drop-scene [0-9]* 0@0 25@25 50@50 notices 0 0$' "$work/out"
# The pressed first clip goes to the end; the selected third one stays.
grep -q '^drag-clip [0-9]* 0@25 25@50 50@0$' "$work/out"
# 20 frames a second against 25: refused, nothing added, no notice.
test "$(grep -c '^drop-scene [0-9]* 0@25 25@50 50@0 notices 0 0$' "$work/out")" = 1
# Another picture size: taken, its notice shown; then a rate of 24: taken, the other notice shown.
grep -q '^drop-scene [0-9]* 0@25 25@50 50@0 75@0 notices 2 0$' "$work/out"
grep -q '^drop-scene [0-9]* 0@25 25@50 50@0 75@0 100@0 notices 2 2$' "$work/out"
test -s "$work/warned.png"
