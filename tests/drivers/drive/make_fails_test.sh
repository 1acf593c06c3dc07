#!/usr/bin/env bash
# A make that cannot write its file (here: a file size limit, as a full disk refuses the bytes)
# says so in the program's own words, leaves an older file of the output's name as it was and
# leaves nothing of its own behind, whichever writer makes the file; a make that succeeds then
# replaces the older file.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
mkdir "$work/out"

# Long enough that even the slowest rate below fills several times the limit.
dv_shot 24 "$work/shot.avi"
script() { # kind file
  # Streaming media at their highest rates: the low ones code too few bytes for the limit below.
  { [ "$1" != wmv ] || printf 'set WindowMedia Profile 2\n'
    [ "$1" != rm ] || for target in 0 1 2 3 4 5 6 7 8; do
      printf 'set RealMedia "Target %d" %d\n' "$target" "$([ "$target" = 8 ] && echo 1 || echo 0)"
    done
    printf 'album "%s"\nadd-scenes 0\nmake %s "%s"\n' "$work/shot.avi" "$1" "$work/out/$2"; } > "$work/script"
}
message="The movie file could not be made. Check the folder and try again."

# A make replaces an older file of the output's name with the whole movie, and leaves nothing else.
printf 'old\n' > "$work/out/movie.avi"
script dv movie.avi
"$drive" "$work/script" > "$work/log"
grep -q '^make [0-9]* 600 ' "$work/log"
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/out/movie.avi")" = 600
test "$(ls -A "$work/out")" = movie.avi
rm "$work/out/movie.avi"

# Writes past the limit fail (the signal ignored, so a write gets an error as on a full disk). The
# limit lies above the program's own files, which the first run has made, and above the log that its
# settings are written through while it runs, and far below any movie: a run whose settings could
# not be written would start the next as after a crash, with the movie it had.
largest=$(find "$HOME" -type f -printf '%s\n' | sort -n | tail -1)
limit=$((largest / 1024 + 64))
fails() { # kind file [older]
  script "$1" "$2"
  [ -z "${3:-}" ] || printf 'old\n' > "$work/out/$2"
  if ( ulimit -f "$limit"; trap '' XFSZ; exec "$drive" "$work/script" ) > "$work/log" 2> "$work/err"; then
    echo "$1: a make within $limit KB succeeded"; exit 1
  fi
  grep -qF "make: $message" "$work/err" || { echo "$1:"; cat "$work/err"; exit 1; }
  if [ -n "${3:-}" ]; then
    test "$(cat "$work/out/$2")" = old || { echo "$1: the older file changed"; exit 1; }
    test "$(ls -A "$work/out")" = "$2" || { echo "$1: left $(ls -A "$work/out")"; exit 1; }
    rm "$work/out/$2"
  else
    test -z "$(ls -A "$work/out")" || { echo "$1: left $(ls -A "$work/out")"; exit 1; }
  fi
}
fails dv movie.avi
for kind in "dv movie.avi" "mpeg:2 movie.mpg" "mpeg:5 movie.mpg" "mpeg:13 movie.mp4" "wmv movie.wmv" "rm movie.rm"; do
  fails $kind older
done

# Refused by the panel before anything is made: the step ends with the panel's own words, the
# source is untouched and the folder holds no file of the make.
md5="$(md5sum < "$work/shot.avi")"
scenes="album \"$work/shot.avi\"\nadd-scenes 0\n"
while IFS='|' read -r what lines expected; do
  printf "$lines" > "$work/script"
  if "$drive" "$work/script" > "$work/log" 2> "$work/err"; then echo "$what: the make succeeded"; exit 1; fi
  test "$(grep -v '^This plugin' "$work/err")" = "fw-drive: line $(wc -l < "$work/script"): make: $expected" ||
    { echo "$what:"; cat "$work/err"; exit 1; }
  test -z "$(ls -A "$work/out")" || { echo "$what: left $(ls -A "$work/out")"; exit 1; }
  test "$(md5sum < "$work/shot.avi")" = "$md5" || { echo "$what: the source changed"; exit 1; }
done <<TABLE
an empty movie|make dv "$work/out/movie.avi"\n|Your movie is empty. Add scenes to it first.
a missing folder|${scenes}make dv "$work/out/none/movie.avi"\n|The file $work/out/none/movie.avi cannot be written. The folder does not exist.
the movie's own source|${scenes}make dv "$work/shot.avi"\n|The movie cannot be saved over shot.avi: the movie uses this file. Choose another name.
TABLE
