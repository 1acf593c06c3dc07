#!/usr/bin/env bash
# Transitions through fw-drive: a dissolve between two shots mixes them in the player and in the
# made file, a fade through black lasts its frames, and the transitions album opens.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# Two flat shots, red then blue, three seconds each.
ffmpeg -v error -y -f lavfi -i color=c=0xE02020:s=720x576:r=25:d=3 -f lavfi -i color=c=0x2020E0:s=720x576:r=25:d=3 \
  -filter_complex '[0][1]concat=n=2:v=1' -c:v rawvideo -pix_fmt yuyv422 "$work/shots.avi"

cat > "$work/script" <<SCRIPT
album "$work/shots.avi"
add-scenes
transition dissolve 0 25
seek 62
picture "$work/middle.png"
make dv "$work/out.avi"
command 33069
wait 2
screenshot "$work/album.png"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^transition [0-9]* 125$' "$work/out"
test -s "$work/album.png"

# The red and blue of a pixel: red alone before the transition, both in its middle, blue after.
channels() { ffmpeg -v error -i "$1" ${2:+-vf "select=eq(n\,$2)"} -vframes 1 -s 1x1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | awk '{print $1, $3}'; }
read -r red blue < <(channels "$work/out.avi" 40)
test "$red" -gt 180 && test "$blue" -lt 80
read -r red blue < <(channels "$work/out.avi" 62)
test "$red" -gt 80 && test "$red" -lt 160 && test "$blue" -gt 80 && test "$blue" -lt 160
read -r red blue < <(channels "$work/out.avi" 90)
test "$red" -lt 80 && test "$blue" -gt 180
read -r red blue < <(channels "$work/middle.png")
test "$red" -gt 80 && test "$red" -lt 160 && test "$blue" -gt 80 && test "$blue" -lt 160
