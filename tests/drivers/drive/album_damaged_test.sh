#!/usr/bin/env bash
# A video cut short before its first picture: opening it in the scenes album ends at once with a
# message that names the file, leaves no scene file beside it, and the album goes back to the video
# it showed before; a video cut in the middle gives the scenes of what is there.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

colour_shots "$work/shots.avi" 50
head -c 3000 "$work/shots.avi" > "$work/cut short.avi"
head -c $(($(stat -c %s "$work/shots.avi") * 60 / 100)) "$work/shots.avi" > "$work/cut.avi"

printf 'album "%s"\nalbum "%s"\n' "$work/shots.avi" "$work/cut short.avi" > "$work/script"
if timeout 100 "$drive" "$work/script" > "$work/out" 2> "$work/err"; then
  echo "a video with no picture opened" >&2
  exit 1
fi
grep -q '^album [0-9]* 1$' "$work/out"
grep -q "can't be found: none of its pictures can be read" "$work/err" || { cat "$work/err" >&2; exit 1; }
grep -q "$work/cut short.avi" "$work/err"
test -z "$(ls "$work" | grep '^cut short\.' | grep -v '\.avi$')"

# The album went back to the video it held: the settings name it, and not the cut one.
grep -aq "$work/shots.avi" "$HOME/.config/framewell/registry.db"
! grep -aq "cut short" "$HOME/.config/framewell/registry.db"

printf 'album "%s"\n' "$work/cut.avi" > "$work/cut_script"
"$drive" "$work/cut_script" | grep -q '^album [0-9]* 1$'
