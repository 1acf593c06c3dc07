#!/usr/bin/env bash
# A video cut short before its first picture: opening it in the scenes album ends at once with a
# message that names the file, leaves no scene file beside it, and the album goes back to the video
# it showed before, also while another album is shown; a video cut in the middle gives the scenes of
# what is there.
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

# With another album shown, the scenes page is hidden while the video opens and no progress dialog
# runs: the failure is told all the same, and nothing is kept of the cut video.
printf 'album "%s"\nalbum-tab 2\nalbum "%s"\n' "$work/shots.avi" "$work/cut short.avi" > "$work/hidden_script"
if timeout 100 "$drive" "$work/hidden_script" > "$work/out" 2> "$work/err"; then
  echo "a video with no picture opened in the hidden album" >&2
  exit 1
fi
grep -q '^album-tab [0-9]* 2' "$work/out"
grep -q "The scenes of the video $work/cut short.avi can't be found" "$work/err" || { cat "$work/err" >&2; exit 1; }
test -z "$(ls "$work" | grep '^cut short\.' | grep -v '\.avi$')"
grep -aq "$work/shots.avi" "$HOME/.config/framewell/registry.db"
! grep -aq "cut short" "$HOME/.config/framewell/registry.db"

printf 'album "%s"\n' "$work/cut.avi" > "$work/cut_script"
"$drive" "$work/cut_script" | grep -q '^album [0-9]* 1$'
