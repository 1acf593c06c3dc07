#!/usr/bin/env bash
# A movie that opens on a menu of the album, made into a video CD and a super video CD through the
# make-disc panel: the video CD reader finds the menu as a selection list of the two buttons, each
# leading to a play list of its own scene that returns to the menu, and the tracks carry the
# disc's video.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

# Two flat shots of four seconds, red and blue, as one DV file.
ffmpeg -v error -y -f lavfi -i "color=c=0xE02020:s=720x576:r=25:d=4" -f lavfi -i "color=c=0x2020E0:s=720x576:r=25:d=4" \
  -f lavfi -i "sine=f=440:r=48000:d=8" -filter_complex "[0][1]concat=n=2:v=1[v]" -map '[v]' -map 2:a \
  -frames:v 200 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/shots.avi"

for kind in vcd svcd; do
  menu_disc "$drive" Classic "$work/$kind" "$kind" 125
  cat "$work/log"
  grep -q '^disc-menu [0-9]* 2$' "$work/log" || { echo "$kind: the menu's buttons do not lead to the two scenes"; exit 1; }
  grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/log" ||
    { echo "$kind: the disc was not made"; exit 1; }

  cue="$(find "$work/$kind" -name disc.cue)"
  info="$(vcd-info -q --no-banner -c "$cue" 2>&1)"
  echo "$info" | sed -n '/PSD\.[VS][CV]D$/,/^---/p'
  if [ "$kind" = vcd ]; then detected='VCD 2.0 detected'; else detected='SVCD detected'; fi
  grep -q "$detected" <<<"$info" || { echo "$kind: not read as a $kind"; exit 1; }
  ! grep -qi 'warn' <<<"$info" || { echo "$kind: the reader warns"; exit 1; }
  # The first list is the menu: a selection of two, its default the first button's play list.
  grep -q 'PSD\[00\] (LID\[1\] @0x0000): selection list descriptor' <<<"$info" || { echo "$kind: the disc does not start at its menu"; exit 1; }
  grep -q 'NOS: 2 | BSN: 1 | LID: 1' <<<"$info" || { echo "$kind: the menu does not offer two choices"; exit 1; }
  grep -q 'default: LID\[2\]' <<<"$info" || { echo "$kind: the menu has no default choice"; exit 1; }
  grep -q 'ofs\[0\]: LID\[2\]' <<<"$info" && grep -q 'ofs\[1\]: LID\[3\]' <<<"$info" ||
    { echo "$kind: the menu's choices do not lead to the play lists"; exit 1; }
  # Each choice plays its own scene, from its own entry, and goes back to the menu.
  test "$(grep -c 'play list descriptor' <<<"$info")" = 2 || { echo "$kind: not one play list a scene"; exit 1; }
  test "$(grep -c 'return: LID\[1\]' <<<"$info")" = 2 || { echo "$kind: a scene does not return to the menu"; exit 1; }
  grep -q 'play-item\[0\]: ENTRY\[1\]' <<<"$info" && grep -q 'play-item\[0\]: ENTRY\[2\]' <<<"$info" ||
    { echo "$kind: the scenes do not start at their own entries"; exit 1; }
  grep -q 'play-item: SEQUENCE\[0\]' <<<"$info" || { echo "$kind: the menu shows no picture"; exit 1; }

  # The tracks' video: the menu of four seconds and the movie of eight, in the disc's coding.
  if [ "$kind" = vcd ]; then coding='mpeg1video,352,288,1150000'; else coding='mpeg2video,480,576'; fi
  for track in "$work/$kind"/*/Untitled/_z*.mpg; do
    probed="$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,bit_rate -of csv=p=0 "$track")"
    [[ "$probed" == "$coding"* ]] || { echo "$kind: $track is $probed"; exit 1; }
  done
  durations="$(for track in "$work/$kind"/*/Untitled/_z*.mpg; do
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$track" | awk '{ printf "%.0f\n", $1 }'; done | sort | paste -sd' ')"
  test "$durations" = "5 8" || { echo "$kind: the tracks last $durations seconds"; exit 1; }
done

# A menu of four seconds is a part too short for a video CD: the panel says so and makes nothing.
cat > "$work/short.txt" <<SCRIPT
set Capture "Scene detect" 1
set "Make movie" Conformer 8
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Menu duration" 100
album "$work/shots.avi"
add-scenes
disc-menu Classic 0
command 33059
answer ok
make-disc vcd "$work/short"
messages
SCRIPT
"$drive" "$work/short.txt" > "$work/short.log" 2> "$work/short.err" || { cat "$work/short.log" "$work/short.err"; exit 1; }
cat "$work/short.log"
grep -q '^make-disc [0-9]* IDLE |' "$work/short.log" || { echo "the short menu was not refused"; exit 1; }
grep -q 'A part of a Video CD must play at least 5 seconds' "$work/short.log" || { echo "the refusal was not told"; exit 1; }
test -z "$(find "$work/short" -name 'disc.*')" || { echo "a disc was made with a short menu"; exit 1; }
echo "video CD menu: ok"
