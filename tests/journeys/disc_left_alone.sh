#!/usr/bin/env bash
# A disc made while nobody touches the program. The driver makes a DVD of a movie of three scenes
# under a scene-index menu and times it; then the same movie is set up again and the program is
# handed to the user, on a screen of its own, and the user presses Create disc once and leaves the
# mouse and the keys alone.
# The program's own loop, with nothing to wake it but its timers and its workers, must make the disc
# in about the time the driver took: no step of the make may wait for an input event.
#
# disc_left_alone.sh FW-DRIVE
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/display.sh"
journey_needs Xvfb xdotool import ffmpeg lsdvd
. "$(dirname "${BASH_SOURCE[0]}")/../drivers/drive/fixtures.sh"
pids=()
shots="$work"
trap journey_cleanup EXIT
ulimit -f 2000000
fail() {
  import -window root "$work/failed.png" 2> /dev/null || true
  echo "disc_left_alone: $*" >&2
  exit 1
}
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
factor="${FW_WAIT_FACTOR:-1}"
[[ "$factor" =~ ^[1-9][0-9]*$ ]] || { echo "disc_left_alone: FW_WAIT_FACTOR is not a whole number: $factor" >&2; exit 1; }

# Three recordings, a scene each, under a scene-index menu.
for i in 0 1 2; do dv_shot 6 "$work/s$i.dv" "" $((440 + 110 * i)) -timecode "0$i:00:00:00" -f dv; done
join_dv "$work/shot.avi" "$work"/s[012].dv
# The panel is set to a DVD: without a recorder its first disc would be a video CD.
setup() {
  cat <<SCRIPT
set "Make movie" Conformer 8
set "Make disc" "Disc type" 3
album "$work/shot.avi"
add-scenes
disc-menu Scenes 0
command 33059
SCRIPT
}

# Under the driver, which runs the program's loop itself.
{ setup; echo "make-disc dvd \"$work/driven\""; } > "$work/driven.txt"
HOME="$work/driven-home" "$drive" "$work/driven.txt" > "$work/driven.out" 2>&1 || fail "the driver's make failed: $(cat "$work/driven.out")"
grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/driven.out" ||
  fail "the driver's make did not end ready: $(cat "$work/driven.out")"
driven_ms="$(sed -n 's/^make-disc \([0-9]*\) .*/\1/p' "$work/driven.out")"

# A display of our own.
display_start "$work"
pids+=("$display_server")
display_ready || fail "the display server did not start: $(cat "$work/xvfb.log")"

# Left to the user: the program runs its own loop from here on.
mkdir -p "$HOME"
{ setup; echo "user"; } > "$work/alone.txt"
"$drive" "$work/alone.txt" > "$work/alone.out" 2>&1 &
pids+=($!)
for _ in $(seq $((300 * factor))); do grep -q '^user 0$' "$work/alone.out" && break; sleep 0.1; done
grep -q '^user 0$' "$work/alone.out" || fail "the program was not handed over: $(cat "$work/alone.out")"
sleep 2
# The movie was never saved: its disc is made in the untitled project's folder.
image="$HOME/Documents/Talverne Framewell/Auxiliary Files/Untitled/DVD/disc.iso"
# Create disc, on the Disc page that the setting shows; then nothing more. The button is given in
# the main window's coordinates, and the window stands centred on the screen.
window="$(first_window '^Framewell - ' || true)"
test -n "$window" || fail "no main window"
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((103 + X)) $((352 + Y))
sleep 0.3
xdotool mousedown 1
sleep 0.1
xdotool mouseup 1
began=$(date +%s%N)
# Twice the driver's time and ten seconds more; a make that waits for input never ends by itself.
limit_ms=$(((2 * driven_ms + 10000) * factor))
made() { [ -s "$image" ] && lsdvd "$image" > /dev/null 2>&1; }
until made; do
  elapsed_ms=$((($(date +%s%N) - began) / 1000000))
  [ "$elapsed_ms" -lt "$limit_ms" ] || fail "left alone, the program had not made the disc after $elapsed_ms ms (the driver took $driven_ms ms)"
  sleep 0.2
done
elapsed_ms=$((($(date +%s%N) - began) / 1000000))
import -window root "$work/disc_left_alone.png" 2> /dev/null || true
echo "disc_left_alone: the driver made the disc in $driven_ms ms, the program left alone in $elapsed_ms ms"
