#!/usr/bin/env bash
# Drops on the storyboard's cells with the pointer: a scene dropped on the left of a cell goes in
# before it and one undo takes it out; a cell dragged with Control is copied and the original kept;
# a title dropped on a cell's middle goes over that scene on the Graphic track, and on a cell's
# outer side it goes in between the scenes on Video_1. While a drop is under way, its insert bar shows
# in a picture of the whole window in the accent colour.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# Three two-second shots, red, green and blue: three scenes of 50 frames.
raw_shots "$work/three.avi"

cat > "$work/script" <<SCRIPT
album "$work/three.avi"
view storyboard
drag-scene 0
drag-scene 1
board-drop album 2 1 side "$work/drop.png"
undo
duration
board-drop board 0 2 side ctrl
undo
album-tab 2
board-drop album 0 0 middle
board-drop album 1 1 side
export-xml "$work/movie.xml"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^album [0-9]* 3$' "$work/out"
# The third scene goes in before the second; the undo leaves the two scenes as they were.
grep -q '^board-drop [0-9]* Video_1 0@0 50@100 100@50 | Graphic  | mark [0-9]*,[0-9]*$' "$work/out"
mark="$(sed -n 's/^board-drop .* | mark \([0-9]*\),\([0-9]*\)$/\1:\2/p' "$work/out")"
bar="$(ffmpeg -v error -i "$work/drop.png" -vf "crop=1:1:${mark%:*}:${mark#*:}" -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs)"
test "$bar" = "47 198 168" || { echo "the insert bar at $mark shows $bar, not the accent colour"; exit 1; }
grep -q '^duration [0-9]* 100$' "$work/out"
# Control on the first cell while the second is selected copies both to the end.
grep -q '^board-drop [0-9]* Video_1 0@0 50@50 100@0 150@50 | Graphic $' "$work/out"
# A title on the first cell's middle lies over it; one on the second cell's side goes in before it.
grep -q '^board-drop [0-9]* Video_1 0@0 50@50 | Graphic 0@0$' "$work/out"
grep -q '^board-drop [0-9]* Video_1 0@0 50@0 150@50 | Graphic 0@0$' "$work/out"
test "$(grep -c 'Asset="Graphic"' "$work/movie.xml")" = 2
grep -A1 '<Track Id="Video_1"' "$work/movie.xml" | grep -q 'Asset="Scene"'
grep -A1 '<Track Id="Graphic"' "$work/movie.xml" | grep -q 'Position="00:00:00.00".*Asset="Graphic"'
