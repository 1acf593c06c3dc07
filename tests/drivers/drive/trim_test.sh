#!/usr/bin/env bash
# Trimming scenes as drags of their edges do, whichever clip was selected before: a scene's end
# moves out again after it was trimmed, also while another scene is the first one selected.
# (Source frames: the three scenes are frames 0-40, 40-80 and 80-120 of one file.)
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
colour_shots "$work/shots.avi" 40
cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
album "$work/shots.avi"
add-scenes
trim 0 5 20
trim 0 0 35
trim 1 45 60
trim 1 45 80
trim 2 90 110
duration
SCRIPT
"$drive" "$work/script" > "$work/out" 2> "$work/err" || { cat "$work/out" "$work/err"; exit 1; }
cat "$work/out"
grep -q '^trim [0-9]* 5 15$' "$work/out"
grep -q '^trim [0-9]* 0 35$' "$work/out"
grep -q '^trim [0-9]* 45 15$' "$work/out"
grep -q '^trim [0-9]* 45 35$' "$work/out"
grep -q '^trim [0-9]* 90 20$' "$work/out"
grep -q '^duration [0-9]* 90$' "$work/out"
echo "trim: ok"
