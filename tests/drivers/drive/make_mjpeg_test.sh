#!/usr/bin/env bash
# Making a Motion-JPEG AVI file from DV footage: the software MJPEG compressor of the video
# compressor category encodes every frame as a picture of its own, at the chosen size and the movie's rate,
# and the pictures look like the source; the sound is made mono at the format's rate.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

dv_shot 2 "$work/shot.avi"
cat > "$work/script" <<SCRIPT
add "$work/shot.avi" Video_1 0
make mjpeg "$work/out.avi"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^make [0-9]* 50 rendered' "$work/out"
test "$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$work/out.avi")" = mjpeg
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/out.avi")" = 50
test -z "$(ffmpeg -v error -i "$work/out.avi" -map 0:v -f null - 2>&1)"
# The sound is the format's own: 16 kHz mono, the stereo source mixed down.
test "$(ffprobe -v error -select_streams a -show_entries stream=sample_rate,channels -of csv=p=0 "$work/out.avi")" = "16000,1"
# Every frame is a key frame.
test "$(ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 "$work/out.avi" | grep -vc '^1$' || true)" = 0
# Close to the source: a peak signal-to-noise ratio of at least 25 dB against it.
psnr="$(ffmpeg -v info -i "$work/out.avi" -i "$work/shot.avi" -lavfi "[0:v]scale=720:576[a];[1:v][a]psnr" -f null - 2>&1 | sed -n 's/.*average:\([0-9.]*\).*/\1/p' | tail -1)"
echo "psnr $psnr"
awk -v p="$psnr" 'BEGIN { exit !(p >= 25) }'
