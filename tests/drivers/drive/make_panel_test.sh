#!/usr/bin/env bash
# Making movies through the make-movie panel as a user does: its create button, its save dialog and
# its own timer. An MPEG-1 file shows its progress, then the done text, and is what preset 2 asks;
# the memory log holds the make's steps in order; a stopped make asks first, says it was stopped and
# leaves the old file as it was; an unwritable folder is refused before anything is made; the
# RealMedia panel makes a file that decodes.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/out"
chmod 700 "$XDG_RUNTIME_DIR"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=12" -f lavfi -i "sine=f=440:r=48000:d=12" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f avi "$work/shots.avi"

setup() {
  cat <<SCRIPT
set "Make movie" Conformer $1
set "Make mpeg" "MPEG Preset" 2
set 'Debug\Memory Log' "Memory log level" 1
album "$work/shots.avi"
add-scenes
command 33059
SCRIPT
}
{ setup 3; echo "create \"$work/out/holiday.mpg\""; } > "$work/mpeg"
"$drive" "$work/mpeg" > "$work/mpeg.out"
cat "$work/mpeg.out"
grep -qx 'create [0-9]* IDLE | Making your MPEG file\.\.\. | Your MPEG file is ready\.' "$work/mpeg.out"
cp "$work/out/holiday.mpg" "$work/first.mpg"
memory="$(find "$HOME" -name Memory.csv)"
cp "$memory" "$work/memory.csv"

# Replacing it, stopped as soon as it shows its progress; then a folder that cannot be written.
{ setup 3; cat <<SCRIPT; } > "$work/again"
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
# The stopped make left the first file whole and no working file beside it.
cmp "$work/out/holiday.mpg" "$work/first.mpg"
test "$(ls -A "$work/out")" = "holiday.mpg"

# The make's own lines of the memory log, in order, once for the finished make.
grep -o '\* Conformer [A-Za-z ]*' "$work/memory.csv" > "$work/lines"
grep -A4 -m1 -x '\* Conformer Start Make Movie Process' "$work/lines" > "$work/first"
printf '%s\n' '* Conformer Start Make Movie Process' '* Conformer Start Rendering File' '* Conformer Stop' \
  '* Conformer Rendering Files Complete' '* Conformer End Make Movie Process' | cmp - "$work/first"

{ setup 6; echo "create \"$work/out/holiday.rm\""; } > "$work/rm"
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
echo "made through the panel: $(ls "$work/out" | tr '\n' ' ')"
