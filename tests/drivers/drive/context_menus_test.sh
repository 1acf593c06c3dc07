#!/usr/bin/env bash
# Every entry of the context menus is chosen once, as a user chooses it with the right button, on
# an empty movie and on a full one (three scenes, a dissolve, a title, music and a linked menu):
# the storyboard's cells, the player, the scenes album's cells, the timeline's rows and ruler. The
# program lives through them all, every dialog they open is cancelled, and no entry, dialog or box
# shows a resource's name or an unfilled format in place of its words.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

full_movie "$work/full"
cat >> "$work/full" <<SCRIPT
disc-menu - 0
view storyboard
context-all cell 1
context-all cell 2
context-all player
context-all album 0
view timeline
wait 1
context-all track Video_1 0
context-all track Video_1 2
context-all track Graphic 0
context-all track Music 0
context-all track Video_1 end
context-all ruler
SCRIPT
cat > "$work/empty" <<SCRIPT
album "$work/shots.avi"
view timeline
wait 1
context-all track Video_1 end
context-all track Music end
context-all ruler
view storyboard
context-all player
SCRIPT
for movie in full empty; do
  (cd "$work" && "$drive" "$work/$movie" > "$work/$movie.out" 2> "$work/$movie.err") ||
    { echo "the context menus on the $movie movie:"; cat "$work/$movie.out" "$work/$movie.err"; exit 1; }
  places=0
  while read -r _ _ chosen _ grey _ dialogs _ _ unfilled rest; do
    places=$((places + 1))
    test $((chosen + grey)) -ge 1 || { echo "a context menu on the $movie movie had no entries"; exit 1; }
    test "$unfilled" = none || { echo "texts without words on the $movie movie: $unfilled $rest"; exit 1; }
  done < <(grep '^context-all ' "$work/$movie.out")
  test "$places" -ge 4 || { echo "only $places context menus were opened on the $movie movie"; exit 1; }
done
# A scene's menu on the full movie offers most of its entries.
read -r _ _ chosen _ < <(grep '^context-all ' "$work/full.out" | head -n 1)
test "$chosen" -ge 6 || { echo "only $chosen entries of a scene's menu could be chosen"; exit 1; }
