#!/usr/bin/env bash
# The whole program through fw-drive: it starts in a home of its own, switches modes and takes
# the switch back, writes a movie as XML and a picture of its window, and shuts down in order.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

cat > "$work/script" <<SCRIPT
command 33059          # make movie
undo                   # back to edit
command 33057          # capture
duration
export-xml "$work/movie.xml"
screenshot "$work/window.png"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^duration [0-9]* 0$' "$work/out"
test "$(grep -c . "$work/out")" -eq 6
head -c 17 "$HOME/.local/state/framewell/Message.log" | grep -q '^Talverne Systems '
grep -q '<FramewellMovie' "$work/movie.xml"
test -s "$work/window.png"

# A step that the program cannot do fails the run with one line, and the program still ends.
printf 'album nothing.avi\n' > "$work/bad"
if "$drive" "$work/bad" > /dev/null 2> "$work/err"; then exit 1; fi
test "$(grep -c '^fw-drive:' "$work/err")" -eq 1
grep -q 'album' "$work/err"
