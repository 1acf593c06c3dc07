#!/usr/bin/env bash
# A program killed soon after an edit, with the autosave's interval left as it comes: the next start
# restores the edited movie from the autosave, marked as changed; killed again while it shows the
# restored movie, the start after it restores the same movie again.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

dv_shot 2 "$work/shot.avi"
temporary="$HOME/Documents/Talverne Framewell/Auxiliary Files/TemporaryFiles"
# Runs the steps, then kills the program once the last one has printed its result and, with
# `autosave`, an autosave newer than the steps is there; gives up waiting after 30 seconds. The
# output is in $work/out.
run_and_kill() { # autosave|- STEP...
  local wait_for="$1" pid last
  shift
  printf '%s\n' "$@" 'wait 120' > "$work/script"
  last="${*: -1}"
  last="${last%% *}"
  "$drive" "$work/script" > "$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 150); do
    if grep -q "^$last " "$work/out" 2>/dev/null; then
      [ "$wait_for" = - ] && break
      [ -n "$(find "$temporary" -name 'autosave*.fwm' -newer "$work/script" 2>/dev/null)" ] && break
    fi
    sleep 0.2
  done
  kill -9 "$pid"
  wait "$pid" 2>/dev/null || true
}

# The delay of idleness after a change is cut short; the interval stays at its three minutes.
run_and_kill autosave 'set Preferences "Autosave delay" 1' 'set Capture "Scene detect" 0' \
  "album \"$work/shot.avi\"" 'add-scenes 0 0 0' duration
grep -q '^duration [0-9]* 150$' "$work/out" || { echo "the edit did not give three scenes"; cat "$work/out"; exit 1; }
[ -n "$(find "$temporary" -name 'autosave*.fwm' 2>/dev/null)" ] || { echo "no autosave within half a minute of the edit"; exit 1; }
for start in first second; do
  run_and_kill - duration caption
  grep -q '^duration [0-9]* 150$' "$work/out" || { echo "the $start start after a kill did not restore the movie"; cat "$work/out"; exit 1; }
  grep -q '^caption [0-9]* Framewell - Untitled \*$' "$work/out" || { echo "the restored movie is not marked as changed"; cat "$work/out"; exit 1; }
done
echo "restored after each kill"
