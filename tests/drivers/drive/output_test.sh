#!/usr/bin/env bash
# The make-movie panel's tape road to the computer's screen: the Record button plays the whole
# movie out, every frame of it reaches the screen, and the panel is ready again afterwards. A
# recorder that is not there is refused with one line.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

dv_shot 3 "$work/shots.avi" "" 440 -f avi
cat > "$work/script" <<SCRIPT
set "Make movie" Conformer 4
album "$work/shots.avi"
add-scenes
command 33059
duration
output screen
SCRIPT
"$drive" "$work/script" > "$work/out"
frames="$(awk '$1 == "duration" { print $3 }' "$work/out")"
test "$frames" -gt 0
grep -q "^output [0-9]* $frames\$" "$work/out"

# Without a camcorder there is nothing that records to tape.
sed 's/^output screen$/output dv/' "$work/script" > "$work/dv"
if "$drive" "$work/dv" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'output' "$work/err"
