#!/usr/bin/env bash
# MPEG capture from a DV camcorder that the settings make transcode afterwards: the tape is recorded
# as a DV AVI beside the target and rendered into the MPEG file, which is the capture; the recording
# then goes. Cancelling the rendering keeps the recording as the capture and leaves no MPEG file. A
# video of the user's that bears the recording's name is never written over nor removed. A disk that
# fills up while rendering is told in a box over the rendering's dialog, and the recording stays the
# capture with nothing of the MPEG file left.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

dv_shot 12 "$work/tape.dv" "" 440 -f dv
media="$work/Videos"
mkdir -p "$media"
# The user's own video, named as the next capture's recording would be.
dv_shot 1 "$media/Mine.avi" "" 880 -f avi
mine="$(md5sum < "$media/Mine.avi")"

run() { # NAME OPTION SECONDS
  cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set Capture "MPEG capture mode" 2
capture-format mpeg
capture $3 "$media/$1.mpg" $2
SCRIPT
  "$drive" "$work/script" > "$work/out" || { cat "$work/out"; exit 1; }
}
probe() { ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height -of csv=p=0 "$1"; }

# Rendered: only the MPEG file is left, with the tape's picture in it.
run Take "" 3
test ! -e "$media/Take.avi"
case "$(probe "$media/Take.mpg")" in mpeg1video,* | mpeg2video,*) ;; *) probe "$media/Take.mpg"; exit 1 ;; esac
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of default=nw=1:nk=1 "$media/Take.mpg")" -ge 50

# The user's Mine.avi stands where the recording would go: the recording takes another name, and
# goes once rendered; the user's file is as it was.
run Mine "" 3
test "$(md5sum < "$media/Mine.avi")" = "$mine"
test -s "$media/Mine.mpg"
test -z "$(find "$media" -name 'Mine?(*')"

# Cancelled while rendering: the DV recording is the capture with its scenes, and nothing of the
# MPEG file is left.
run Stop cancel 8
test ! -e "$media/Stop.mpg"
test ! -e "$media/Stop.mpg.scn"
test -s "$media/Stop.scn"
test "$(probe "$media/Stop.avi")" = "dvvideo,720,576"

# A disk that takes the recording but not the MPEG file as well (where a small one can be mounted).
disk="$work/Small disk"
mkdir -p "$disk"
if mount -t tmpfs -o size=40m tmpfs "$disk" 2>/dev/null; then
  trap 'umount "$disk"; rm -rf "$work"' EXIT
  cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set Capture "MPEG capture mode" 2
capture-format mpeg
answer ok
capture 10 "$disk/Full.mpg"
messages
SCRIPT
  "$drive" "$work/script" > "$work/out" || { cat "$work/out"; exit 1; }
  told="$(sed -n 's/^messages [0-9]* //p' "$work/out")"
  case "$told" in
  *"The MPEG file $disk/Full.mpg could not be made. The disk is full."*"kept as it was recorded, in $disk/Full.avi."*) ;;
  *) echo "the full disk was not told, but: $told"; cat "$work/out"; exit 1 ;;
  esac
  test "$(probe "$disk/Full.avi")" = "dvvideo,720,576"
  test -s "$disk/Full.scn"
  left="$(cd "$disk" && ls -A | grep -v '^Full\.avi$\|^Full\.scn$' || true)"
  [ -z "$left" ] || { echo "left on the disk: $left"; exit 1; }
  echo "full disk while rendering: told, the recording kept"
fi
echo ok
