#!/usr/bin/env bash
# Every menu of the menu album can take more chapters than one page shows: before four scenes, each
# of the album's menus with two or three places makes a DVD whose first page plays its own chapters
# and has a next-page button that leads on to the menu's second page.
set -euo pipefail
drive="$1" probe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

scene_shots "$work/shots.avi" 0xE02020 0x20C020 0x2020E0 0xE0E020

for entry in Celebration:2 Classic:2 Family:2 Holiday:3 Scenes:3; do
  menu="${entry%:*}" places="${entry#*:}"
  menu_disc "$drive" "$menu" "$work/$menu"
  grep -q '^disc-menu [0-9]* 4$' "$work/log" || { echo "$menu: the buttons do not lead to the four scenes"; cat "$work/log"; exit 1; }
  grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/log" ||
    { echo "$menu: the disc was not made"; cat "$work/log"; exit 1; }
  image="$(find "$work/$menu" -name disc.iso)"
  grep -q 'Title: 01, Length: 00:00:08.000 Chapters: 04' <<<"$(lsdvd "$image" 2>/dev/null)" ||
    { echo "$menu: the title is not the four scenes"; exit 1; }
  walk="$("$probe" dvd-walk "$(dirname "$image")/VIDEO_TS" 2>/dev/null)"
  for ((k = 1; k <= places; k++)); do
    grep -qx "button $k -> title 1 part $k" <<<"$walk" || { echo "$menu: button $k does not play chapter $k: $walk"; exit 1; }
  done
  next=$((places + 1))
  first=$(grep -o '^start title set 1 menu, cell [0-9]*, sector [0-9]*' <<<"$walk")
  to=$(grep -o "^button $next -> title set 1 menu, cell [0-9]*, sector [0-9]*" <<<"$walk") ||
    { echo "$menu: the next-page button does not lead to a menu: $walk"; exit 1; }
  test "${to#button $next -> }" != "$first" || { echo "$menu: the next-page button leads back to the first page"; exit 1; }
  echo "$menu: ok"
done
