#!/usr/bin/env bash
# Burning a DVD from the make-disc panel onto a recorder with a blank DVD-R: the panel makes the
# image, the recorder writes it, and outside readers find on the written disc the same files as in
# the image, byte for byte. A disc the recorder cannot write for it (a CD-R, or the DVD-R that a first
# disc of the same run filled) is refused with the reason; the driver's run ends with it, and the
# made image is kept.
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

# The recorder holds a disc the make cannot use: the panel says why and waits for another, the step
# stops the make as a user's Cancel does and fails with what the panel said; the image stays.
unusable() { # NAME MEDIUM EXPECTED_MESSAGE [MAKES_BEFORE [EJECT]]
  local name="$1" medium="$2" said="$3" before="${4:-0}" eject="${5:-1}" i
  {
    echo 'set "Make movie" Conformer 8'
    echo "set \"Make disc\" Eject $eject"
    echo "album \"$work/shots.avi\""
    echo "add-scenes"
    echo "command 33059"
    for ((i = 0; i < before; i++)); do echo "make-disc dvd \"$work/$name\" sim:$medium"; done
    echo "make-disc dvd \"$work/$name\" sim:$medium"
  } > "$work/$name.txt"
  local started=$SECONDS
  if timeout 300 "$drive" "$work/$name.txt" > "$work/$name.log" 2> "$work/$name.err"; then
    cat "$work/$name.log"; echo "$name: a disc was made on an unusable medium"; exit 1
  fi
  cat "$work/$name.log" "$work/$name.err"
  [ $((SECONDS - started)) -lt 200 ] || { echo "$name: the run did not end with the refusal"; exit 1; }
  grep -qF "make-disc: $said" "$work/$name.err" || { echo "$name: not told why"; exit 1; }
  local kept
  kept="$(find "$work/$name" -name disc.iso)"
  lsdvd "$kept" 2> /dev/null | grep -q 'Title: 01' || { echo "$name: the made image is gone"; exit 1; }
}
unusable on_cd cd-r "an unexpected message: The disc in the recorder cannot take this kind of disc. Insert another disc."
# A second disc in one run: the first was written and closed, and is still in the drive, or was
# ejected and the recorder asks for a disc.
unusable second dvd-r "an unexpected message: The disc in the recorder is not blank and cannot be erased. Insert a blank disc." 1 0
unusable ejected dvd-r "the disc waits for the user: Insert a blank or rewritable disc in the recorder." 1 1
for name in second ejected; do
  grep -q '^make-disc [0-9]* IDLE | .* | Your discs are ready\. | ' "$work/$name.log" || { echo "$name: the first disc was not burnt"; exit 1; }
done
echo "burn disc: ok"
