#!/usr/bin/env bash
# The first road through the pointer: scenes dragged from two pages of the scenes album arrive in
# the storyboard in order and are marked in use; the movie plays, and a DV file made from it holds
# their pictures.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# Ten one-second grey shots, each brighter than the last, so that each is a scene of its own.
inputs=() chain=""
for i in $(seq 0 9); do
  level=$(( 20 + i * 24 ))
  inputs+=(-f lavfi -i "color=c=$(printf '0x%02X%02X%02X' $level $level $level):s=320x240:r=25:d=1")
  chain="$chain[$i]"
done
ffmpeg -v error -y "${inputs[@]}" -filter_complex "${chain}concat=n=10:v=1" -c:v rawvideo -pix_fmt yuyv422 \
  "$work/shots.avi"

cat > "$work/script" <<SCRIPT
album "$work/shots.avi"
drag-scene 1
album-page next
drag-scene 8
album-page prev
duration
screenshot "$work/window.png"
play 1
make dv "$work/movie.avi"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^album [0-9]* 10$' "$work/out"
grep -q '^drag-scene [0-9]* 1$' "$work/out"
grep -q '^album-page [0-9]* 2$' "$work/out"
grep -q '^drag-scene [0-9]* 2$' "$work/out"
grep -q '^duration [0-9]* 50$' "$work/out"
grep -Eq '^play [0-9]+ [1-9][0-9]* ' "$work/out"
test -s "$work/window.png"
test "$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=codec_name,nb_read_frames \
  -of csv=p=0 "$work/movie.avi")" = "dvvideo,50"
# The middle of each second shows its scene.
red() { ffmpeg -v error -i "$work/movie.avi" -vf "select=eq(n\,$1),scale=1:1" -frames:v 1 -f rawvideo -pix_fmt rgb24 - \
  | od -An -tu1 | awk '{print $1}'; }
first=$(red 12) second=$(red 37)
test $(( first - 44 )) -le 8 -a $(( 44 - first )) -le 8
test $(( second - 212 )) -le 8 -a $(( 212 - second )) -le 8
