#!/usr/bin/env bash
# fw-drive cd: a cue/bin image in the simulated drive before the start; the program starts with it
# as its CD drive. The CD tool asks once for the title of a disc it has not seen, and after a
# restart knows the disc by that title without asking. An image that does not open fails the run
# with one line naming the step.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

head -c $((5 * 176400)) /dev/urandom > "$work/disc.bin"
cat > "$work/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:03:00
CUE
printf 'cd %s\nduration\n' "$work/disc.cue" > "$work/script"
"$drive" "$work/script" > "$work/out"
grep -q '^cd [0-9]*$' "$work/out"
grep -q '^duration [0-9]* 0$' "$work/out"

# The title dialog is answered, with the text typed, and pictured.
printf 'cd %s\ntype "Holiday Songs"\ncommand 33046 ok %s\n' "$work/disc.cue" "$work/title.png" > "$work/name"
"$drive" "$work/name" > "$work/out" || { cat "$work/out"; exit 1; }
grep -q '^command [0-9]* New CD$' "$work/out" || { echo "no title dialog"; cat "$work/out"; exit 1; }
test -s "$work/title.png"
# Started again, the tool asks nothing: a dialog would be cancelled and named in the result.
printf 'cd %s\ncommand 33046 cancel %s\n' "$work/disc.cue" "$work/asked.png" > "$work/again"
"$drive" "$work/again" > "$work/out" || { cat "$work/out"; exit 1; }
grep -q '^command [0-9]*$' "$work/out" || { echo "asked again for a known disc"; cat "$work/out"; exit 1; }

printf 'cd %s\nduration\n' "$work/missing.cue" > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'cd: the disc image' "$work/err"
echo ok
