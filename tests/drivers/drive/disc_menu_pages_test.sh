#!/usr/bin/env bash
# A DVD whose menu takes two pages: the album's six-button chapters menu before eight scenes, made
# through the make-disc panel. The title has the eight chapters; the first page's six buttons play
# the first six, the arrows move up and down between its two rows and from the lower one to the
# next-page button, which leads on to the menu's second page.
set -euo pipefail
drive="$1" probe="$2"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

scene_shots "$work/shots.avi" 0xE02020 0x20C020 0x2020E0 0xE0E020 0x20E0E0 0xE020E0 0xF08020 0x808080
menu_disc "$drive" Chapters "$work/dvd"
grep -q '^disc-menu [0-9]* 8$' "$work/log" || { echo "the menu's buttons do not lead to the eight scenes"; cat "$work/log"; exit 1; }
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/log" ||
  { echo "the disc was not made"; cat "$work/log"; exit 1; }

image="$(find "$work/dvd" -name disc.iso)"
listed="$(lsdvd "$image" 2>/dev/null)"
grep -q 'Title: 01, Length: 00:00:16.000 Chapters: 08' <<<"$listed" || { echo "the title is not the eight scenes: $listed"; exit 1; }

walk="$("$probe" dvd-walk "$(dirname "$image")/VIDEO_TS" 2>/dev/null)"
grep -q '^start title set 1 menu' <<<"$walk" || { echo "the disc does not start at its menu"; exit 1; }
# Six chapter buttons and the next-page button.
test "$(grep -c '^button [0-9]* [0-9]*,[0-9]*-' <<<"$walk")" = 7 || { echo "the first page does not have seven buttons: $walk"; exit 1; }
for k in 1 2 3 4 5 6; do
  grep -qx "button $k -> title 1 part $k" <<<"$walk" || { echo "button $k does not play chapter $k: $walk"; exit 1; }
done
# The arrows go between the two rows of three; only the lower row leads down to the next-page button.
for keys in "1 keys up 1 down 4" "2 keys up 2 down 5" "3 keys up 3 down 6" "4 keys up 1 down 7" "5 keys up 2 down 7" \
  "6 keys up 3 down 7"; do
  grep -q "^button $keys " <<<"$walk" || { echo "not \"button $keys\": $walk"; exit 1; }
done
first=$(grep -o '^start title set 1 menu, cell [0-9]*, sector [0-9]*' <<<"$walk")
next=$(grep -o '^button 7 -> title set 1 menu, cell [0-9]*, sector [0-9]*' <<<"$walk") ||
  { echo "the next-page button does not lead to a menu: $walk"; exit 1; }
test "${next#button 7 -> }" != "$first" || { echo "the next-page button leads back to the first page"; exit 1; }
echo "ok"
