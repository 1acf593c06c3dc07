#!/usr/bin/env bash
# The scenes album through fw-drive: a video of three shots opens as three scenes, they go into
# the movie, and a second opening finds the scenes in the scene file without detecting again.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

ffmpeg -v error -y -f lavfi -i color=c=red:s=320x240:r=25:d=2 -f lavfi -i color=c=0x20C040:s=320x240:r=25:d=2 \
  -f lavfi -i color=c=0x2040E0:s=320x240:r=25:d=2 -filter_complex '[0][1][2]concat=n=3:v=1' \
  -c:v rawvideo -pix_fmt yuyv422 "$work/shots.avi"

cat > "$work/script" <<SCRIPT
album "$work/shots.avi"
add-scenes 0 2
duration
screenshot "$work/window.png"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^album [0-9]* 3$' "$work/out"
grep -q '^add-scenes [0-9]* 2$' "$work/out"
grep -q '^duration [0-9]* 100$' "$work/out"
test -s "$work/window.png"
# The scene file: its magic, then the source tape's class record.
scenes="$work/shots.avi"
scene_file="$(ls "$work"/shots.* | grep -v '\.avi$' | head -n 1)"
test -n "$scene_file"
od -An -tx1 -N6 "$scene_file" | grep -q '63 26 01 00 04 00'
before="$(stat -c %y "$scene_file")"

# Reopening reads the scene file and writes nothing.
printf 'album "%s"\n' "$scenes" > "$work/again"
"$drive" "$work/again" | grep '^album [0-9]* 3$' > /dev/null
test "$(stat -c %y "$scene_file")" = "$before"
