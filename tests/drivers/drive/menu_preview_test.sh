#!/usr/bin/env bash
# The disc-menu preview through fw-drive: the album's six-frame chapters menu before eight coloured
# scenes, shown in the player with its menu buttons. The first button is lit; the right arrow moves
# the light to the second and on to the third, the down arrow to the sixth below it and the left
# arrow to the fifth, up to the second and down again to the fifth; a click in the picture on the third button plays its chapter, the blue scene.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
out="${FW_SHOTS:-$work}"

inputs=() chain="" n=0
for colour in 0xE02020 0x20C020 0x2020E0 0xE0E020 0x20E0E0 0xE020E0 0xF08020 0x808080; do
  inputs+=(-f lavfi -i "color=c=$colour:s=720x576:r=25")
  chain+="[$n]trim=end_frame=50,setpts=PTS-STARTPTS[s$n];"
  n=$((n + 1))
done
ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=16" \
  -filter_complex "${chain}[s0][s1][s2][s3][s4][s5][s6][s7]concat=n=8:v=1[v]" -map '[v]' -map 8:a -frames:v 400 \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/shots.avi"

cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Menu duration" 100
album "$work/shots.avi"
add-scenes
disc-menu Chapters 0
seek 10
click 1816 player
wait 1
picture "$work/first.png"
click 1821 player
wait 1
picture "$work/right.png"
screenshot "$out/menu_preview.png"
click 1821 player
wait 1
picture "$work/right2.png"
click 1822 player
wait 1
picture "$work/down.png"
click 1819 player
wait 1
picture "$work/left.png"
click 1820 player
wait 1
picture "$work/up.png"
click 1822 player
wait 1
picture "$work/down2.png"
video-click 0.82 0.33
wait 1
picture "$work/chosen.png"
position
SCRIPT
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
grep -q '^click [0-9]* 1$' "$work/log" || { echo "the menu preview did not switch on"; cat "$work/log"; exit 1; }

# Pixels that differ clearly between two pictures inside a button's place: its thumbnail's centre
# as a fraction of the picture, and a box around it a little larger than the thumbnail.
changed() {
  local size w h
  size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 "$1")
  w=${size%,*} h=${size#*,}
  local cw=$((w * 30 / 100)) ch=$((h * 28 / 100))
  local x y
  x=$(awk -v f="$3" -v w="$w" -v c="$cw" 'BEGIN { print int(f * w - c / 2) }')
  y=$(awk -v f="$4" -v h="$h" -v c="$ch" 'BEGIN { print int(f * h - c / 2) }')
  ffmpeg -v error -y -i "$1" -vf "crop=$cw:$ch:$x:$y" "$work/a.png"
  ffmpeg -v error -y -i "$2" -vf "crop=$cw:$ch:$x:$y" "$work/b.png"
  compare -metric AE -fuzz 12% "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1 || true
}
lit() { test "$(changed "$1" "$2" "$3" "$4")" -gt 200 || { echo "$5: button at $3,$4 unchanged"; exit 1; }; }
dark() { test "$(changed "$1" "$2" "$3" "$4")" -lt 50 || { echo "$5: button at $3,$4 changed"; exit 1; }; }
lit "$work/first.png" "$work/right.png" 0.18 0.33 "right"
lit "$work/first.png" "$work/right.png" 0.5 0.33 "right"
dark "$work/first.png" "$work/right.png" 0.82 0.33 "right"
lit "$work/right.png" "$work/right2.png" 0.5 0.33 "right again"
lit "$work/right.png" "$work/right2.png" 0.82 0.33 "right again"
lit "$work/right2.png" "$work/down.png" 0.82 0.33 "down"
lit "$work/right2.png" "$work/down.png" 0.82 0.62 "down"
dark "$work/right2.png" "$work/down.png" 0.5 0.62 "down"
lit "$work/down.png" "$work/left.png" 0.82 0.62 "left"
lit "$work/down.png" "$work/left.png" 0.5 0.62 "left"
lit "$work/left.png" "$work/up.png" 0.5 0.33 "up"
lit "$work/left.png" "$work/up.png" 0.5 0.62 "up"
# Down from the middle of the top row comes back to the button below it, not to "Next".
lit "$work/up.png" "$work/down2.png" 0.5 0.33 "down from the second"
lit "$work/up.png" "$work/down2.png" 0.5 0.62 "down from the second"

# The click played the third chapter: the blue scene.
read -r r g b < <(ffmpeg -v error -i "$work/chosen.png" -vf "crop=1:1:iw/2:ih/2" -f rawvideo -pix_fmt rgb24 - | od -An -tu1)
test "$b" -gt 150 && test "$r" -lt 90 && test "$g" -lt 90 || { echo "after the click the player shows $r $g $b"; cat "$work/log"; exit 1; }
echo "ok"
