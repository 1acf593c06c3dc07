#!/usr/bin/env bash
# The whole program through fw-drive: it starts in a home of its own, switches modes and takes
# the switch back, writes a movie as XML and a picture of its window, and shuts down in order.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

cat > "$work/script" <<SCRIPT
command 33059          # make movie
undo                   # back to edit
answer ok              # no camcorder answers
command 33057          # capture
duration
export-xml "$work/movie.xml"
screenshot "$work/window.png"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^duration [0-9]* 0$' "$work/out"
test "$(grep -c . "$work/out")" -eq 7
head -c 17 "$HOME/.local/state/framewell/Message.log" | grep -q '^Talverne Systems '
grep -q '<FramewellMovie' "$work/movie.xml"
test -s "$work/window.png"

# A step that the program cannot do fails the run with one line, and the program still ends.
printf 'album nothing.avi\n' > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'album' "$work/err"

# An edit is saved aside while the program idles; a start after the program was killed brings the
# movie back, still unsaved, and a clean exit records that no restore is owed.
ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:s=320x240:r=25:d=2 -f lavfi -i color=c=blue:s=320x240:r=25:d=2 \
  -filter_complex '[0][1]concat=n=2:v=1' -c:v mjpeg -q:v 10 "$work/shots.avi"
cat > "$work/edit" <<SCRIPT
set Preferences "Autosave frequency" 1
set Preferences "Autosave delay" 1
album "$work/shots.avi"
add-scenes
duration
wait 60
SCRIPT
"$drive" "$work/edit" > "$work/edit.out" 2>&1 &
editing=$!
# An earlier step may already have saved the empty movie: wait for the scenes, then for a save after them.
for _ in $(seq 1 600); do
    grep -q '^duration [0-9]* 100$' "$work/edit.out" && break
    sleep 0.1
done
grep -q '^duration [0-9]* 100$' "$work/edit.out"
touch "$work/scenes-added"
autosave=""
for _ in $(seq 1 300); do
    autosave="$(find "$HOME" -name 'autosave*.fwm' -newer "$work/scenes-added" | head -n 1)"
    test -n "$autosave" && break
    sleep 0.1
done
test -n "$autosave"
sleep 0.5
kill -9 "$editing"
wait "$editing" 2> /dev/null || true
printf 'duration\ncaption\n' > "$work/again"
"$drive" "$work/again" > "$work/again.out"
grep -q '^duration [0-9]* 100$' "$work/again.out"
grep -q '^caption [0-9]* .* \*$' "$work/again.out"
python3 - "$HOME/.config/framewell/registry.db" <<'PY'
import sqlite3, struct, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "select v.data from key_values v join keys k on k.id = v.key where k.fold = 'preferences' and v.fold = 'reset'").fetchall()
assert rows and struct.unpack('<i', rows[0][0])[0] == 0, rows
PY
