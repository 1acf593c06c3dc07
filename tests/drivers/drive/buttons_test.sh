#!/usr/bin/env bash
# Every button the main window shows is pressed once, as the pointer presses it, and then those the
# presses bring up, on an empty movie, on a full one (three scenes, a dissolve, a title and music)
# and in the title editor open on a title: the program lives through them all and every dialog
# they open is answered; every button shows a caption or a tip.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

printf 'press-all\n' > "$work/empty"
full_movie "$work/full"
cat >> "$work/full" <<SCRIPT
select Video_1 0
press-all
SCRIPT
cat > "$work/editor" <<SCRIPT
album "$work/shots.avi"
add-scenes
title "Am Meer" 20
open-title 20
press-all
SCRIPT
for movie in empty full editor; do
  (cd "$work" && "$drive" "$work/$movie" > "$work/$movie.out" 2> "$work/$movie.err") ||
    { echo "the presses on the $movie movie:"; cat "$work/$movie.out" "$work/$movie.err"; exit 1; }
  read -r _ _ pressed _ _ untitled _ < <(grep '^press-all ' "$work/$movie.out")
  test "$pressed" -ge 30 || { echo "only $pressed buttons pressed on the $movie movie"; exit 1; }
  test "$untitled" = none || { echo "buttons without a caption or a tip on the $movie movie: $untitled"; exit 1; }
done
