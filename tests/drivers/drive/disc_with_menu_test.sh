#!/usr/bin/env bash
# A movie that opens on the album's chapters menu, made into a DVD through the make-disc panel: the
# disc starts at the menu, the menu shows a button for each of the two scenes, the arrow keys move
# between them, the selected one shows the menu's selected colour, and each button plays its own
# chapter of the title.
set -euo pipefail
drive="$1" probe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

# Two flat shots of four seconds, red and blue, as one DV file.
ffmpeg -v error -y -f lavfi -i "color=c=0xE02020:s=720x576:r=25:d=4" -f lavfi -i "color=c=0x2020E0:s=720x576:r=25:d=4" \
  -f lavfi -i "sine=f=440:r=48000:d=8" -filter_complex "[0][1]concat=n=2:v=1[v]" -map '[v]' -map 2:a \
  -frames:v 200 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/shots.avi"

cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
set "Make movie" Conformer 8
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Menu duration" 100
album "$work/shots.avi"
add-scenes
disc-menu Chapters 0
command 33059
make-disc dvd "$work/dvd"
SCRIPT
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
cat "$work/log"
grep -q '^disc-menu [0-9]* 2$' "$work/log" || { echo "the menu's buttons do not lead to the two scenes"; exit 1; }
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/log" ||
  { echo "the disc was not made"; exit 1; }

image="$(find "$work/dvd" -name disc.iso)"
listed="$(lsdvd "$image" 2>/dev/null)"
echo "$listed"
grep -q 'Title: 01, Length: 00:00:08.000 Chapters: 02' <<<"$listed" || { echo "the title is not the two scenes"; exit 1; }
# Each chapter starts on its scene's first frame, the second after the red shot's 100 frames.
chapters="$(lsdvd -c "$image" 2>/dev/null | grep 'Chapter:')"
echo "$chapters"
grep -q 'Chapter: 01, Length: 00:00:04.000' <<<"$chapters" && grep -q 'Chapter: 02, Length: 00:00:04.000' <<<"$chapters" ||
  { echo "the chapters do not start on their scenes' first frames"; exit 1; }
video_ts="$(dirname "$image")/VIDEO_TS"
menu_vob="$video_ts/VTS_01_0.VOB"
[ "$(ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 "$menu_vob")" = "dvd_subtitle" ] ||
  { echo "the menu carries no highlight"; exit 1; }

# A player starts at the menu, finds its two buttons, and each leads to its own chapter.
walk="$("$probe" dvd-walk "$video_ts")"
echo "$walk"
grep -q '^start title set 1 menu' <<<"$walk" || { echo "the disc does not start at its menu"; exit 1; }
test "$(grep -c '^button [0-9]* [0-9]' <<<"$walk")" = 2 || { echo "the menu does not have two buttons"; exit 1; }
# The two buttons stand side by side: the arrow keys move between them and stop at either side.
grep -qx 'button 1 keys up 1 down 1 left 1 right 2' <<<"$walk" || { echo "right does not lead from the first button to the second"; exit 1; }
grep -qx 'button 2 keys up 2 down 2 left 1 right 2' <<<"$walk" || { echo "left does not lead from the second button to the first"; exit 1; }
# The player shows a selected button in the menu's selected colour, yellow at half strength, and an
# activated one in its activated colour, green.
test "$(grep -c '^button [12] selected 255,255,0/8 activated 0,255,[01]/8$' <<<"$walk")" = 2 ||
  { echo "the buttons do not show the menu's highlight colours"; exit 1; }
grep -qx 'button 1 -> title 1 part 1' <<<"$walk" || { echo "the first button does not play the first chapter"; exit 1; }
grep -qx 'button 2 -> title 1 part 2' <<<"$walk" || { echo "the second button does not play the second chapter"; exit 1; }
echo "disc with menu: ok"
