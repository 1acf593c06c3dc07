#!/usr/bin/env bash
# The make-disc panel's size estimate beside what the made DVD really holds: a movie of a DV shot
# and an MPEG-2 clip made for a DVD, then one that opens on a chapters menu. Each estimate may lie
# above the disc but not below it, and not far above. On a small disc of a given capacity the
# automatic rate falls below the highest, and the disc still fits. For a DVD, a video CD and a super
# video CD the space the project folder needs is judged against what the make leaves there: the
# rendered streams, the disc's folder and its image.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

# Moving noise, so that every encoder spends the whole rate it is given.
dv_shot 12 "$work/shot.avi" ",noise=alls=50:allf=t" 440 -f avi
ffmpeg -v error -y -f lavfi -i "testsrc2=s=720x576:r=25:d=8,noise=alls=50:allf=t" -f lavfi -i "sine=f=660:r=48000:d=8" \
  -target pal-dvd -b:v 4000k -maxrate 6000k -c:a mp2 -b:a 224k "$work/clip.mpg"

# disc_bytes FOLDER: the bytes of the disc's files.
disc_bytes() {
  local video_ts
  video_ts="$(dirname "$(find "$1" -name disc.iso)")/VIDEO_TS"
  du -b -c "$video_ts"/* | tail -1 | cut -f1
}
# estimate: the last estimate of the disc's size the panel wrote before a make.
estimate() {
  sed -n 's/^Est\. disc size = \([0-9.e+]*\)$/\1/p' "$HOME/.local/state/framewell/Message.log" | tail -1
}
# judge NAME ESTIMATE BYTES: the estimate covers the disc and is at most a quarter above it.
judge() {
  echo "$1: estimated $2, made $3"
  awk -v e="$2" -v m="$3" 'BEGIN { exit !(e >= m && e <= m * 1.25) }' ||
    { echo "$1: the estimate is not close above the disc"; exit 1; }
}

run() { # NAME STEPS...
  local name="$1"
  shift
  printf '%s\n' "$@" "make-disc dvd \"$work/$name\"" > "$work/$name.txt"
  "$drive" "$work/$name.txt" > "$work/$name.out" 2> "$work/$name.err" || { cat "$work/$name.out" "$work/$name.err"; exit 1; }
  grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/$name.out" ||
    { cat "$work/$name.out"; echo "$name: the disc was not made"; exit 1; }
}

# A DV shot and an MPEG-2 clip of the DVD's own kind.
run mixed 'set "Make movie" Conformer 8' "album \"$work/shot.avi\"" add-scenes "add \"$work/clip.mpg\" Video_1 300" \
  'command 33059'
judge "DV and MPEG-2" "$(estimate)" "$(disc_bytes "$work/mixed")"
lsdvd "$(find "$work/mixed" -name disc.iso)" 2>/dev/null | grep -q 'Length: 00:00:20.000'

# A chapters menu of 4 s before the two scenes.
run menu 'set Capture "Scene detect" 1' 'set "Make movie" Conformer 8' 'set "Make disc" "Minimum Chapter Duration" 1' \
  'set Preferences "Menu duration" 100' "album \"$work/shot.avi\"" add-scenes 'disc-menu Chapters 0' 'command 33059'
judge "chapters menu" "$(estimate)" "$(disc_bytes "$work/menu")"

# A disc of 6000 sectors (12.3 MB) for 20 s: the automatic rate fills it without running over.
run small 'set "Make movie" Conformer 8' 'set "Make disc" "Disc media type" 3' \
  'set "Make disc" "Disc Capacity in sectors" 6000' "album \"$work/shot.avi\"" add-scenes \
  "add \"$work/clip.mpg\" Video_1 300" 'command 33059'
rate="$(sed -n 's/^DiscConformer: disc_type = 3 quality = 0 data_rate = \([0-9]*\) .*/\1/p' \
  "$HOME/.local/state/framewell/Message.log" | tail -1)"
made="$(disc_bytes "$work/small")"
echo "small disc: rate $rate, made $made of $((6000 * 2048))"
awk -v r="$rate" 'BEGIN { exit !(r >= 3000000 && r < 7500000) }' || { echo "the rate does not fill the small disc"; exit 1; }
test "$made" -le $((6000 * 2048)) || { echo "the small disc runs over"; exit 1; }
# The project folders: the space estimated against the files made, within a few percent below (a
# super video CD's rate varies) and a quarter above.
for kind in dvd vcd svcd; do
  printf '%s\n' 'set "Make movie" Conformer 8' "album \"$work/shot.avi\"" add-scenes 'command 33059' \
    "make-disc $kind \"$work/$kind\"" > "$work/$kind.txt"
  "$drive" "$work/$kind.txt" > "$work/$kind.out" 2> "$work/$kind.err" || { cat "$work/$kind.out" "$work/$kind.err"; exit 1; }
  needed="$(sed -n 's/^Est\. project directory size = \([0-9.e+]*\)$/\1/p' "$HOME/.local/state/framewell/Message.log" | tail -1)"
  folder="$(dirname "$(dirname "$(find "$work/$kind" -name 'disc.cue' -o -name 'disc.iso')")")"
  held="$(find "$folder" -type f \( -name '_z*.m*' -o -name 'disc.bin' -o -name 'disc.iso' -o -path '*/VIDEO_TS/*' \) \
    -printf '%s\n' | awk '{ s += $1 } END { print s }')"
  echo "$kind: project folder estimated $needed, made $held"
  awk -v e="$needed" -v m="$held" 'BEGIN { exit !(e >= m * 0.97 && e <= m * 1.25) }' ||
    { echo "$kind: the space the project folder needs is not close to what the make left there"; exit 1; }
done
echo "disc size: ok"
