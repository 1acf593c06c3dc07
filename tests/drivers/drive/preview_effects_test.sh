#!/usr/bin/env bash
# The preview shows an engine transition part-way through and a picture-in-picture overlay, and the
# program then quits cleanly: tearing the preview down after such a picture once aborted at exit.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

for colour in 0xE02020 0x20C020; do
  ffmpeg -v error -y -f lavfi -i "color=c=$colour:s=720x576:r=25:d=6" -f lavfi -i "sine=f=440:r=48000:d=6" \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/$colour.avi"
done

pip='"Picture in picture"'
cat > "$work/flash" <<SCRIPT
add "$work/0xE02020.avi" Video_1 0
add "$work/0x20C020.avi" Video_1 150
view timeline
transition Flash 0 100
seek 100
wait 1
seek 120
wait 1
screenshot "$work/flash.png"
SCRIPT
cat > "$work/pip" <<SCRIPT
add "$work/0xE02020.avi" Video_1 0
add "$work/0x20C020.avi" Video_2 0
view timeline
select Video_2 0
effect $pip
effect-value $pip 2 50
effect-value $pip 3 50
seek 40
play 1
seek 60
wait 1
screenshot "$work/pip.png"
SCRIPT
for script in flash pip; do
  "$drive" "$work/$script" > "$work/$script.out" || { echo "$script: fw-drive failed"; cat "$work/$script.out"; exit 1; }
  test -s "$work/$script.png"
done
grep -q '^transition [0-9]* 200$' "$work/flash.out"
