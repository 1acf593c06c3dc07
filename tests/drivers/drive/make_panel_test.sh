#!/usr/bin/env bash
# Making movies through the make-movie panel as a user does: its create button, its save dialog and
# its own timer. An MPEG-1 file shows its progress, then the done text, and is what preset 2 asks;
# the memory log holds the make's steps in order; a stopped make asks first, says it was stopped and
# leaves the old file as it was; an unwritable folder is refused before anything is made; a custom
# MPEG-2 size reaches the file, which is named .m2v with pictures only and .mpa with sound only; the
# RealMedia panel makes a file that decodes.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
mkdir "$work/out"
ulimit -f 400000

dv_shot 12 "$work/shots.avi" "" 440 -f avi

# The settings of a panel of the kind given, the movie and make-movie mode.
setup() {
  cat <<SCRIPT
set "Make movie" Conformer $1
set "Make mpeg" "MPEG Preset" ${2:-2}
set 'Debug\Memory Log' "Memory log level" 1
SCRIPT
  cat
  cat <<SCRIPT
album "$work/shots.avi"
add-scenes
command 33059
SCRIPT
}
{ setup 3 < /dev/null; echo "create \"$work/out/holiday.mpg\""; } > "$work/mpeg"
"$drive" "$work/mpeg" > "$work/mpeg.out"
cat "$work/mpeg.out"
grep -qx 'create [0-9]* IDLE | Making your MPEG file\.\.\. | Your MPEG file is ready\.' "$work/mpeg.out"
cp "$work/out/holiday.mpg" "$work/first.mpg"
memory="$(find "$HOME" -name Memory.csv)"
cp "$memory" "$work/memory.csv"

# Replacing it, stopped as soon as it shows its progress; then a folder that cannot be written.
{ setup 3 < /dev/null; cat <<SCRIPT; } > "$work/again"
answer yes
answer yes
create "$work/out/holiday.mpg" abort-after=0
wait 1.5
answer ok
create /proc/no-such-folder/holiday.mpg
SCRIPT
"$drive" "$work/again" > "$work/again.out"
cat "$work/again.out"
grep -qx 'create [0-9]* ERROR_STATE | Making your MPEG file\.\.\. | The movie was not finished: you stopped it\.' "$work/again.out"
# The refused folder: the panel asked and started nothing.
grep -q '^create [0-9]* IDLE |  | ' "$work/again.out"

# Preset 2: MPEG-1 352 x 288 at 1150 kbit/s, layer 2 sound at 224 kbit/s and 44.1 kHz; 300 frames.
probe() { ffprobe -v error -select_streams "$1" -show_entries "stream=$2" -of csv=p=0 "$work/out/holiday.mpg"; }
test "$(probe v codec_name,width,height,bit_rate)" = "mpeg1video,352,288,1150000"
test "$(probe a codec_name,sample_rate,bit_rate)" = "mp2,44100,224000"
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/out/holiday.mpg")" = 300
test -z "$(ffmpeg -v error -i "$work/out/holiday.mpg" -f null - 2>&1)"
# The scenes' own sound is in it: the tone at its level, not silence.
level="$(ffmpeg -v info -i "$work/out/holiday.mpg" -vn -af volumedetect -f null - 2>&1 | sed -n 's/.*mean_volume: \([-0-9.]*\) dB/\1/p')"
echo "sound at $level dB"
awk -v l="$level" 'BEGIN { exit !(l > -30) }'
# The stopped make left the first file whole and no working file beside it.
cmp "$work/out/holiday.mpg" "$work/first.mpg"
test "$(ls -A "$work/out")" = "holiday.mpg"

# The make's own lines of the memory log, in order, once for the finished make.
grep -o '\* Conformer [A-Za-z ]*' "$work/memory.csv" > "$work/lines"
grep -A4 -m1 -x '\* Conformer Start Make Movie Process' "$work/lines" > "$work/first"
printf '%s\n' '* Conformer Start Make Movie Process' '* Conformer Start Rendering File' '* Conformer Stop' \
  '* Conformer Rendering Files Complete' '* Conformer End Make Movie Process' | cmp - "$work/first"

# The custom MPEG-2 format of the options page: its frame size, and the extension of a file that
# holds only pictures or only sound, whatever the name chosen.
custom() {
  setup 3 16 <<SCRIPT
set "Make mpeg" "Make mpeg initialized" 1
set "Make mpeg" "MPEG Type" 1
set "Make mpeg" "Video compression" MPEG
set "Make mpeg" "Video width" 480
set "Make mpeg" "Video height" 576
set "Make mpeg" "Video rate" 25
set "Make mpeg" "Video scale" 1
set "Make mpeg" "Video data rate" 500000
set "Make mpeg" "Video enable" $1
set "Make mpeg" "Audio enable" $2
SCRIPT
  echo "create \"$work/out/custom/$3.mpg\""
}
mkdir "$work/out/custom"
custom 1 0 pictures > "$work/pictures"
custom 0 1 sound > "$work/sound"
"$drive" "$work/pictures" > "$work/pictures.out"
"$drive" "$work/sound" > "$work/sound.out"
grep -qx 'create [0-9]* IDLE | .* | Your MPEG sound file is ready\.' "$work/sound.out"
test "$(ls "$work/out/custom" | tr '\n' ' ')" = "pictures.m2v sound.mpa "
ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 "$work/out/custom/pictures.m2v" |
  grep -q '^mpeg2video,480,576\b'
test "$(ffprobe -v error -show_entries stream=codec_name,codec_type -of csv=p=0 "$work/out/custom/sound.mpa")" = "mp2,audio"

{ setup 6 < /dev/null; echo "create \"$work/out/holiday.rm\""; } > "$work/rm"
"$drive" "$work/rm" > "$work/rm.out"
cat "$work/rm.out"
grep -qx 'create [0-9]* IDLE | .* | The RealMedia file is finished\.' "$work/rm.out"
test "$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$work/out/holiday.rm")" = rm
# Every picture decodes, at the stream's 12.5 frames a second, and so does the sound.
ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$work/out/holiday.rm" \
  > "$work/rm.frames" 2> "$work/rm.errors"
cat "$work/rm.frames"
test ! -s "$work/rm.errors"
grep -qx 'rv20,150' "$work/rm.frames"
grep -q '^ac3,[1-9]' "$work/rm.frames"
echo "made through the panel: $(ls -R "$work/out" | tr '\n' ' ')"
