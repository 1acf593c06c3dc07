#!/usr/bin/env bash
# Burning a DVD from the make-disc panel onto a recorder with a blank DVD-R: the panel makes the
# image, the recorder writes it, and outside readers find on the written disc the same files as in
# the image, byte for byte.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

dv_shot 4 "$work/shots.avi" "" 440 -f avi

cat > "$work/script" <<SCRIPT
set "Make movie" Conformer 8
album "$work/shots.avi"
add-scenes
command 33059
make-disc dvd "$work/dvd" sim:dvd-r
SCRIPT
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
cat "$work/log"
line="$(grep '^make-disc ' "$work/log")"
# The panel ends idle, told that the disc is written, and names the file that holds the written disc.
grep -q '^make-disc [0-9]* IDLE | .* | Your discs are ready\. | ' <<<"$line" || { echo "the disc was not burnt"; exit 1; }
written="${line##* | }"
[ -s "$written" ] || { echo "the recorder wrote nothing"; exit 1; }
image="$(find "$work/dvd" -name disc.iso)"
[ -s "$image" ] || { echo "no image was made"; exit 1; }

# 7z and isoinfo list the same files on the written disc as in the image.
diff <(list7z "$image") <(list7z "$written") || { echo "7z lists other files on the disc than in the image"; exit 1; }
list7z "$written" | grep -q 'VIDEO_TS.IFO' || { echo "the disc holds no DVD-Video"; exit 1; }
diff <(listiso "$image") <(listiso "$written") || { echo "isoinfo lists other files on the disc than in the image"; exit 1; }
# The recorder holds the image's sectors as they are.
cmp -n "$(stat -c %s "$image")" "$image" "$written" || { echo "the written disc differs from the image"; exit 1; }
# A file read from the disc is the one in the image.
cmp <(isoinfo -i "$image" -x '/VIDEO_TS/VTS_01_1.VOB;1') <(isoinfo -i "$written" -x '/VIDEO_TS/VTS_01_1.VOB;1') ||
  { echo "the title's video differs on the disc"; exit 1; }
echo "burn disc: ok"
