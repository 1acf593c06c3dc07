#!/usr/bin/env bash
# The View, Album and Make menus on a full movie (three scenes, a dissolve, a title and music),
# each entry chosen from its menu as a user chooses it: the views and modes change nothing in the
# movie; the album pages change nothing; each album edit changes the scenes and the Edit menu's
# Undo gives them back, with the movie as it was; the Make menu's Create makes the movie and its
# Stop ends a make with the older file kept.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000
mkdir -p "$work/out"

full_movie "$work/script"
cat >> "$work/script" <<SCRIPT
duration
export-xml "$work/full.xml"
# The View menu.
menu 33061
menu 33062
menu 33060
menu 33059
answer ok
menu 33057
menu 33058
export-xml "$work/view.xml"
# The Album menu's pages, the scenes page last.
menu 33069
menu 33068
menu 33154
menu 33070
answer ok
menu 33091
menu 33067
export-xml "$work/pages.xml"
# The Album menu's edits. Each is a step the Edit menu's Undo takes back together with the last
# edit of the movie before it; Redo gives that edit back.
album-select 0
album-select 1 shift
menu 33071
menu 37000
menu 37001
album-select 1
seek 60
menu 33052
menu 37000
menu 37001
album-select 0
album-select 2 shift
menu 33049 ok
menu 37000
menu 37001
album-select 0
album-select 2 shift
menu 33050
menu 37000
menu 37001
album-select 0
album-select 2 shift
menu 33129
menu 37000
menu 37001
album-select 1
seek 50
menu 33053
menu 37000
menu 37001
album-select 1
seek 50
menu 33138
export-xml "$work/album.xml"
duration
# The Make menu, once the panel has looked at the movie: a movie, then one stopped over an older
# file (the program asks before it replaces the file and before it stops).
menu 33059
wait 1
create "$work/out/movie.avi" menu
wait 1
answer yes
answer yes
create "$work/out/older.avi" menu abort-after=0.2
menu 33058
export-xml "$work/made.xml"
SCRIPT
printf 'old\n' > "$work/out/older.avi"
"$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }

# Each step's result, without its time. In the capture mode the scenes album waits for the capture.
cat > "$work/expected" <<'RESULTS'
menu clips 9 scenes 3 | &Timeline
menu clips 9 scenes 3 | Te&xt list
menu clips 9 scenes 3 | &Storyboard
menu clips 9 scenes 3 | &Make movie
menu clips 9 scenes 0 | &Capture
menu clips 9 scenes 3 | &Edit
menu clips 9 scenes 3 | &Transitions
menu clips 9 scenes 3 | T&itles
menu clips 9 scenes 3 | &Photos
menu clips 9 scenes 3 | &Sound effects
menu clips 9 scenes 3 | &Disc menus
menu clips 9 scenes 3 | &Video scenes
album-select 1
album-select 2
menu clips 9 scenes 2 | &Combine scenes
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
seek 60
menu clips 9 scenes 4 | Sp&lit scene
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
album-select 3
menu clips 9 scenes 1 | Su&bdivide scenes...
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
album-select 3
menu clips 9 scenes 3 | Detect scenes by c&ontent
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
album-select 3
menu clips 9 scenes 1 | Detect scenes by recording ti&me
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
seek 50
menu clips 9 scenes 3 | Set scene t&humbnail
menu clips 9 scenes 3 | Undo Storyboard view	Ctrl+Z
menu clips 9 scenes 3 | Redo Storyboard view	Ctrl+Y
album-select 1
seek 50
menu clips 9 scenes 3 | &Find scene in movie
menu clips 9 scenes 3 | &Make movie
create IDLE | Preparing the edited parts of your movie... | Your AVI file is ready.
create Stop grey | ERROR_STATE | Preparing the edited parts of your movie... | The movie was not finished: you stopped it.
menu clips 9 scenes 3 | &Edit
RESULTS
sed -i 's/\\t/\t/' "$work/expected"
grep -E '^(menu|album-select|seek|create) ' "$work/log" | sed 's/^\([^ ]*\) [0-9]*/\1/' > "$work/results"
diff "$work/expected" "$work/results" || { echo "the menus gave other results"; exit 1; }

# The movie is as it was after every view, page and undone album edit; the make only learned the
# music's length.
for stage in view pages album; do
  cmp -s "$work/full.xml" "$work/$stage.xml" || { echo "the movie changed ($stage)"; diff "$work/full.xml" "$work/$stage.xml"; exit 1; }
done
diff <(sed 's/<MediaFile Duration="[^"]*">/<MediaFile>/' "$work/full.xml") \
  <(sed 's/<MediaFile Duration="[^"]*">/<MediaFile>/' "$work/made.xml") || { echo "the make changed the movie"; exit 1; }

# The movie made from the menu decodes whole; the stopped make left the older file as it was.
errors="$(ffmpeg -v error -i "$work/out/movie.avi" -f null - 2>&1)"
test -z "$errors" || { echo "the made movie does not decode: $errors"; exit 1; }
frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/out/movie.avi")"
test "$frames" -ge 110 || { echo "the made movie has $frames frames"; exit 1; }
test "$(cat "$work/out/older.avi")" = old || { echo "the stopped make changed the older file"; exit 1; }
test "$(ls -A "$work/out")" = "$(printf 'movie.avi\nolder.avi')" || { echo "left: $(ls -A "$work/out")"; exit 1; }
