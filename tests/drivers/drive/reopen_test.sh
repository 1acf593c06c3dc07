#!/usr/bin/env bash
# A movie saved, the program ended, and the movie opened again at the next start from the File
# menu's recent movies, as a user does: the views show its clips and the movie can be edited, and
# opening it once more from the menu or by its path keeps it whole. A movie that can no longer be
# opened leaves the recent movies.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

colour_shots "$work/shots.avi" 40
mkdir -p "$work/Meine Filme"
movie="$work/Meine Filme/Erster Film.fwm"
cat > "$work/make" <<SCRIPT
set Capture "Scene detect" 1
album "$work/shots.avi"
add-scenes
duration
save "$movie"
SCRIPT
"$drive" "$work/make" > "$work/made"
grep -q '^duration [0-9]* 120$' "$work/made"

cat > "$work/reopen" <<SCRIPT
menu 57616
duration
caption
board-drop board 2 0 middle
duration
answer no
menu 57616
board-drop board 0 2 middle
answer no
open "$movie"
duration
board-drop board 1 0 middle
SCRIPT
"$drive" "$work/reopen" > "$work/out"
test "$(grep -c '^menu [0-9]* clips 6 scenes 0 | &1 Erster Film.fwm$' "$work/out")" -eq 2
test "$(grep -c '^duration [0-9]* 120$' "$work/out")" -eq 3
grep -q '^caption [0-9]* Framewell - Erster Film.fwm$' "$work/out"
test "$(grep -c '^board-drop [0-9]* Video_1 0@' "$work/out")" -eq 3

# A movie that can no longer be opened says so, and its entry leaves the recent movies, for good.
printf 'no movie' > "$movie"
cat > "$work/broken" <<SCRIPT
answer ok
menu 57616
menu 57616
SCRIPT
"$drive" "$work/broken" > "$work/out"
grep -q '^menu [0-9]* clips 0 scenes 0 | &1 Erster Film.fwm$' "$work/out"
grep -q '^menu [0-9]* grey | No recent files$' "$work/out"
printf 'menu 57616\n' > "$work/again"
"$drive" "$work/again" > "$work/out"
grep -q '^menu [0-9]* grey | No recent files$' "$work/out"
