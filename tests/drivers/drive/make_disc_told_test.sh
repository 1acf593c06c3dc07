#!/usr/bin/env bash
# What the make-disc panel says at the end of a make is what the make left: a second make into a
# folder that another holds is refused and the image stays; two makes started together each make
# the disc or are refused, and the image left is whole; a cancel at a moment drawn across the make
# is told as what it left, a made image as made, a disc not written as not written, a disc stopped
# while the recorder wrote it as holding a part, which it does.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

shots_dvd "$drive"

# Another make holding the project folder: this one is refused at once, and the image stays as it was.
before="$(md5sum < "$image")"
# The untitled movie's disc lies in its project folder, which the make holds.
project="$(dirname "$(dirname "$image")")"
test "$(basename "$project")" = Untitled
exec 9< "$project"
flock -n 9
if "$drive" "$work/dvd.txt" > "$work/held.out" 2>&1 9<&-; then
  echo "a make into a folder another make holds exited 0"; cat "$work/held.out"; exit 1
fi
exec 9<&-
cat "$work/held.out"
grep -q '^fw-drive: line [0-9]*: make-disc: A disc is being made already\.$' "$work/held.out"
test "$(md5sum < "$image")" = "$before"

# Two makes started together into one folder: each makes the disc or is refused as above, and the
# image left is whole.
{ disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/two\""; } > "$work/two.txt"
for n in 1 2; do
  ( export HOME="$work/home$n" XDG_RUNTIME_DIR="$work/run$n"; mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"; "$drive" "$work/two.txt" > "$work/two$n.out" 2>&1 ) &
done
wait
for n in 1 2; do
  cat "$work/two$n.out"
  grep -q -e 'make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' \
    -e '^fw-drive: line [0-9]*: make-disc: A disc is being made already\.$' "$work/two$n.out"
done
lsdvd "$(find "$work/two" -name disc.iso)" 2>/dev/null | grep -q 'Title: 01, Length: 00:00:08.000'

# Cancels drawn across the make, to an image and to a recorder with a blank disc: what the panel
# says is what was left. A whole image is told as made, never as stopped; a disc not written is told
# as such, and never as awaited, for the recorder held one all along.
took="$(sed -n 's/^make-disc \([0-9]*\) .*/\1/p' "$work/dvd.out")"
# A burn told as stopped midway left on DISC a part of IMAGE, the part it begins with.
holds_part() { # DISC IMAGE
  local written
  written="$(stat -c %s "$1" 2>/dev/null || echo 0)"
  [ "$written" -gt 0 ] && [ "$written" -lt "$(stat -c %s "$2")" ] && cmp -s -n "$written" "$2" "$1" ||
    { echo "told a part, and the disc holds $written bytes"; return 1; }
}
for k in 1 2 3 4; do
  at=$((took * k / 4))
  recorder=""
  [ $((k % 2)) = 0 ] && recorder=" sim:dvd-r"
  { disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/cancel$k\"$recorder cancel=$at"; } > "$work/cancel$k.txt"
  code=0
  "$drive" "$work/cancel$k.txt" > "$work/cancel$k.out" 2>&1 || code=$?
  cat "$work/cancel$k.out"
  made="$(find "$work/cancel$k" -name disc.iso)"
  said="$(grep '^make-disc\|^fw-drive: line' "$work/cancel$k.out" | tail -1)"
  disc="$work/cancel$k/recorded.disc"
  if [ "$code" = 1 ]; then
    if grep -q 'The disc was not finished: you stopped it while the recorder wrote it' <<<"$said"; then
      holds_part "$disc" "$made" || exit 1
      continue
    fi
    grep -q 'The movie was not finished: you stopped it\.' <<<"$said" && test -z "$made" ||
      { echo "cancel at $at ms: exit 1 with \"$said\", image: ${made:-none}"; exit 1; }
    continue
  fi
  test "$code" = 0
  lsdvd "$made" 2>/dev/null | grep -q 'Title: 01' || { echo "cancel at $at ms: exit 0 without a whole image"; exit 1; }
  if [ -z "$recorder" ]; then
    grep -q '| The disc image is ready in the project folder\.' <<<"$said"
  elif grep -q '| Your discs are ready\. |' <<<"$said"; then
    cmp -s "$made" "$disc"
  else
    grep -q '| No disc was written: you stopped it before the recorder began writing\. ' <<<"$said" ||
      { echo "cancel at $at ms: \"$said\""; exit 1; }
    test ! -s "$disc"
  fi
done

# Cancels drawn inside the burn of a recorder that takes a while over each write: the disc holds
# the part written before the stop, no more, and the panel says so; a cancel the burn outran is
# told as the loop above tells it. At least one of the two must land while the recorder writes.
{ echo "recorder-pace 60"; disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/paced\" sim:dvd-r"; } > "$work/paced.txt"
"$drive" "$work/paced.txt" > "$work/paced.out"
cat "$work/paced.out"
burnt="$(sed -n 's/^make-disc \([0-9]*\) .*/\1/p' "$work/paced.out")"
cmp -s "$(find "$work/paced" -name disc.iso)" "$work/paced/recorded.disc" || { echo "the paced burn differs"; exit 1; }
midway=0
for k in 1 2; do
  at=$((took + (burnt - took) * k / 3))
  { echo "recorder-pace 60"; disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/part$k\" sim:dvd-r cancel=$at"; } \
    > "$work/part$k.txt"
  code=0
  "$drive" "$work/part$k.txt" > "$work/part$k.out" 2>&1 || code=$?
  cat "$work/part$k.out"
  said="$(grep '^make-disc\|^fw-drive: line' "$work/part$k.out" | tail -1)"
  made="$(find "$work/part$k" -name disc.iso)"
  disc="$work/part$k/recorded.disc"
  if grep -q 'The disc was not finished: you stopped it while the recorder wrote it' <<<"$said"; then
    test "$code" = 1
    holds_part "$disc" "$made" || exit 1
    midway=$((midway + 1))
  elif grep -q '| Your discs are ready\. |' <<<"$said"; then
    cmp -s "$made" "$disc"
  else
    grep -q 'The movie was not finished: you stopped it\.\|No disc was written: you stopped it before the recorder began writing\.' <<<"$said" &&
      test ! -s "$disc" || { echo "cancel at $at ms: exit $code with \"$said\""; exit 1; }
  fi
done
echo "cancels that landed while the recorder wrote: $midway of 2"
[ "$midway" -ge 1 ]

echo "make-disc told: ok"
