#!/usr/bin/env bash
# A source that vanishes or is cut after it went into the movie: the make ends with the program's
# message (one lost before the make begins is named, with what it still holds), an older file of
# the output's name stays as it was and nothing else is left; for copied DV and for re-encoded
# MPEG, before the make and while it runs, for a cut of most of the file and of its last half
# second, and for the music under the pictures.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
mkdir "$work/out"

dv_shot 8 "$work/shot.avi"
message="The movie file could not be made. Check the folder and try again."

lose() { # how (cut|short|vanish) file
  local length
  length=$(stat -c %s "$2")
  case "$1" in
    cut) truncate -s $((length * 2 / 5)) "$2" ;;
    short) truncate -s $((length * 15 / 16)) "$2" ;;
    vanish) rm "$2" ;;
  esac
}
# Runs the script; once the drive has logged a line beginning with STEP, FILE is lost as HOW
# says. The drive's exit status is left in `rc`.
run_losing() { # step how file
  rm -f "$work/log"
  "$drive" "$work/script" > "$work/log" 2> "$work/err" & pid=$!
  until grep -q "^$1" "$work/log" 2>/dev/null; do kill -0 $pid; sleep 0.05; done
  lose "$2" "$3"
  rc=0; wait $pid || rc=$?
}
# The make-movie panel gives the file its kind's extension.
movie() { # kind
  case "$1" in mpeg*) echo movie.mpg ;; *) echo movie.avi ;; esac
}
check() { # kind when how rc
  local what="$1 $3 $2" name
  name="$(movie "$1")"
  [ "$4" != 0 ] || { echo "$what: the make succeeded"; exit 1; }
  # A video cut before the make is named before anything is made: it no longer holds its scenes.
  local told="$message"
  if [ "$2" = before ]; then
    local lost="$work/source.avi"
    [ "$1" != music ] || lost="$work/song.wav"
    told="The file $lost cannot be read. It holds "
    [ "$3" != vanish ] || told="The file $lost is missing: it was moved or deleted."
  fi
  grep -qF "make: $told" "$work/err" || { echo "$what:"; cat "$work/err"; exit 1; }
  test "$(cat "$work/out/$name")" = old || { echo "$what: the older file changed"; exit 1; }
  test "$(ls -A "$work/out")" = "$name" || { echo "$what: left $(ls -A "$work/out")"; exit 1; }
}

for kind in dv mpeg:2; do
  for how in cut short vanish; do
    # Before the make: the drive waits after adding the scenes, and the file goes meanwhile.
    cp "$work/shot.avi" "$work/source.avi"
    rm -f "$work/out/"*
    printf 'old\n' > "$work/out/$(movie $kind)"
    printf 'album "%s"\nadd-scenes 0\nwait 2\nmake %s "%s"\n' "$work/source.avi" "$kind" "$work/out/$(movie $kind)" > "$work/script"
    run_losing add-scenes $how "$work/source.avi"
    check $kind before $how $rc
  done
done

# Music of a sound file under the pictures, cut before the make.
ffmpeg -v error -y -f lavfi -i "sine=f=880:r=44100:d=8" -ac 2 "$work/music.wav"
for how in cut short; do
  cp "$work/shot.avi" "$work/source.avi"
  cp "$work/music.wav" "$work/song.wav"
  rm -f "$work/out/"*
  printf 'old\n' > "$work/out/movie.avi"
  printf 'album "%s"\nadd-scenes 0\nadd "%s" Music 0\nwait 2\nmake dv "%s"\n' "$work/source.avi" "$work/song.wav" "$work/out/movie.avi" > "$work/script"
  run_losing 'add ' $how "$work/song.wav"
  check music before $how $rc
done

# While an MPEG file is being encoded from it: the make's own file shows that it has begun.
cp "$work/shot.avi" "$work/source.avi"
rm -f "$work/out/"*
printf 'old\n' > "$work/out/movie.mpg"
printf 'album "%s"\nadd-scenes 0\nmake mpeg:2 "%s"\n' "$work/source.avi" "$work/out/movie.mpg" > "$work/script"
"$drive" "$work/script" > "$work/log" 2> "$work/err" & pid=$!
until compgen -G "$work/out/.movie.mpg.*/movie.mpg" > /dev/null; do kill -0 $pid; sleep 0.01; done
lose cut "$work/source.avi"
rc=0; wait $pid || rc=$?
check mpeg:2 during cut $rc
