#!/usr/bin/env bash
# fw-drive cd: a cue/bin image in the simulated drive before the start; the program starts with it
# as its CD drive. An image that does not open fails the run with one line naming the step.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

head -c $((5 * 176400)) /dev/urandom > "$work/disc.bin"
cat > "$work/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
CUE
printf 'cd %s\nduration\n' "$work/disc.cue" > "$work/script"
"$drive" "$work/script" > "$work/out"
grep -q '^cd [0-9]*$' "$work/out"
grep -q '^duration [0-9]* 0$' "$work/out"

printf 'cd %s\nduration\n' "$work/missing.cue" > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'cd: the disc image' "$work/err"
echo ok
