#!/usr/bin/env bash
# Making a DivX AVI file from DV footage: the DivX encoder codes MPEG-4 pictures that the AVI
# multiplexer writes beside the sound; every frame of the movie is in the file and it decodes cleanly.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

dv_shot 2 "$work/shot.avi"
cat > "$work/script" <<SCRIPT
add "$work/shot.avi" Video_1 0
make divx "$work/out.avi"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^make [0-9]* 50 rendered' "$work/out"
test "$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "$work/out.avi")" = avi
test "$(ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 "$work/out.avi")" = "mpeg4,384,288"
# A picture up to 720 x 576 is made for the home-theatre class of players, which the stream announces.
test "$(ffprobe -v error -select_streams v -show_entries stream=profile,level -of csv=p=0 "$work/out.avi")" = "Advanced Simple Profile,5"
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.avi")" = 50
test -z "$(ffmpeg -v error -i "$work/out.avi" -f null - 2>&1)"
# The sound stays the movie's PCM.
test "$(ffprobe -v error -select_streams a -show_entries stream=codec_name -of csv=p=0 "$work/out.avi")" = pcm_s16le
# Close to the source: a peak signal-to-noise ratio of at least 25 dB against it.
psnr="$(ffmpeg -v info -i "$work/out.avi" -i "$work/shot.avi" -lavfi "[0:v]scale=720:576[a];[1:v][a]psnr" -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\).*/\1/p' | tail -1)"
echo "psnr $psnr"
awk -v p="$psnr" 'BEGIN { exit !(p >= 25) }'
