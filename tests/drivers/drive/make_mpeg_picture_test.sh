#!/usr/bin/env bash
# The picture of a DV movie made into a DVD MPEG file, against its source: the file keeps the DV's
# fields in their order, lower field first, so the picture stays where it was and nothing softens it
# on the way. Luma PSNR of the whole movie, with ffmpeg as the judge, must stay
# above a floor for the best and for the fastest setting.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

# Two seconds of a test picture with fine detail and motion.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=720x576:r=25:d=2" -f lavfi -i "sine=f=440:r=48000:d=2" \
  -c:v dvvideo -pix_fmt yuv420p -aspect 4:3 -c:a pcm_s16le -ac 2 -ar 48000 "$work/shot.avi"

# PSNR of the luma against the source, whose lines are first moved down by SHIFT (0 or 1); the two
# top lines and the two bottom ones are left out.
psnr() { # MPEG SHIFT
  local moved=""
  [ "$2" = 1 ] && moved="crop=720:575:0:0,pad=720:576:0:1,"
  ffmpeg -nostdin -i "$1" -i "$work/shot.avi" -lavfi \
    "[0:v]setpts=PTS-STARTPTS,format=yuv444p,crop=720:572:0:2[x];[1:v]setpts=PTS-STARTPTS,format=yuv444p,${moved}crop=720:572:0:2[y];[x][y]psnr" \
    -f null - 2>&1 | grep -o 'PSNR y:[0-9.]*' | cut -d: -f2
}

check() { # NAME FLOOR SETTING-LINE
  cat > "$work/$1" <<SCRIPT
set Install "Video standard" 1
$3
album "$work/shot.avi"
add-scenes
make mpeg:5 "$work/$1.mpg"
SCRIPT
  "$drive" "$work/$1" > "$work/$1.out"
  grep -q '^make [0-9]* 50 rendered 0$' "$work/$1.out"
  local kept straight
  kept=$(psnr "$work/$1.mpg" 1)
  straight=$(psnr "$work/$1.mpg" 0)
  echo "$1: $straight dB against the source as it is, $kept dB against it one line down"
  awk -v k="$kept" -v s="$straight" -v f="$2" 'BEGIN { exit !(s >= f && s >= k + 3) }'
  test "$(ffprobe -v error -select_streams v -show_entries stream=field_order -of csv=p=0 "$work/$1.mpg" | tr -d ",")" = bb
}
check best 42.5 'set "Debug\\Make MPEG" "MPEG Encode Quality" -1'
check fastest 41.5 'set "Debug\\Make MPEG" "MPEG Encode Quality" 0'
