#!/usr/bin/env bash
# Every entry of the main window's menus is chosen once, as a user chooses it, on an empty movie
# and on a full one (three scenes, a dissolve, a title and music): the program lives through them
# all, every dialog they open is cancelled, and no entry, dialog or box shows a resource's name or
# an unfilled format in place of its words.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

printf 'menu-all\n' > "$work/empty"
full_movie "$work/full"
cat >> "$work/full" <<SCRIPT
select Video_1 0
menu-all
SCRIPT
for movie in empty full; do
  (cd "$work" && "$drive" "$work/$movie" > "$work/$movie.out" 2> "$work/$movie.err") ||
    { echo "the menus on the $movie movie:"; cat "$work/$movie.out" "$work/$movie.err"; exit 1; }
  read -r _ _ chosen _ grey _ dialogs _ _ unfilled _ < <(grep '^menu-all ' "$work/$movie.out")
  test $((chosen + grey)) -ge 50 || { echo "only $chosen entries chosen and $grey grey on the $movie movie"; exit 1; }
  test "$chosen" -ge 30 || { echo "only $chosen entries could be chosen on the $movie movie"; exit 1; }
  test "$dialogs" -ge 10 || { echo "only $dialogs dialogs opened on the $movie movie"; exit 1; }
  test "$unfilled" = none || { echo "texts without words on the $movie movie:"; grep "^menu-all " "$work/$movie.out"; exit 1; }
done
