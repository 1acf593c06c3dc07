#!/usr/bin/env bash
# Capturing a tape that holds a stretch of noise between its recordings, as a worn or chewed tape
# gives: what the camcorder sends there is no DV frame. The capture keeps the tape's pictures with
# their sound, in step, leaves the noise out and counts it as dropped, through the capture engine
# and through the capture window, whose scenes then make a movie of every picture kept. A tape of
# noise alone captures nothing and says so. Another program judges the files.
#
# noise_tape.sh FW-PROBE FW-DRIVE
set -euo pipefail
probe="$1" drive="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "noise_tape: $*" >&2; exit 1; }
ulimit -f 300000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
# Tape frames 0-99 and 125-224 are recordings; 100-124 are noise.
recording "$work/r1.dv" 0 100 2026-06-01T10:00:00Z 00:00:00:00
recording "$work/r2.dv" 125 100 2026-06-01T10:00:05Z 00:00:05:00
head -c $((25 * 144000)) /dev/urandom > "$work/noise.dv"
cat "$work/r1.dv" "$work/noise.dv" "$work/r2.dv" > "$work/tape.dv"
head -c $((50 * 144000)) /dev/urandom > "$work/all-noise.dv"

# Every picture of FILE decodes, its numbers run on from the first but for the noise's, and its
# sound is as long as its pictures: 1920 samples a frame. Prints the first and the count.
judge() { # FILE
  local errors first
  errors="$(ffmpeg -v error -i "$1" -f null - 2>&1)"
  [ -z "$errors" ] || fail "$1 does not decode: $(echo "$errors" | head -3)"
  numbers "$1" > "$work/numbers"
  first="$(head -1 "$work/numbers")"
  awk -v f="$first" '{ want = f + NR - 1; if (want >= 100) want += 25; if ($1 != want) exit 1 }' "$work/numbers" ||
    fail "$1 does not hold the tape's pictures in order, the noise left out: $(tr '\n' ' ' < "$work/numbers")"
  local frames samples
  frames="$(wc -l < "$work/numbers")"
  samples="$(ffprobe -v error -select_streams a -show_entries stream=nb_frames -of default=nw=1:nk=1 "$1")"
  [ "$samples" = $((frames * 1920)) ] || fail "$1 holds $frames pictures and $samples samples of sound"
  echo "$first $frames"
}

# Through the capture engine: the whole tape, the noise dropped.
"$probe" capture dv-pal - 10 "$work/probe.avi" "$work/tape.dv" > "$work/probe.out" || fail "the capture failed"
counters="$(grep '^frames ' "$work/probe.out")"
echo "capture engine: $counters"
read -r first count <<< "$(judge "$work/probe.avi")"
# The capture starts as the tape moves, on its first frames, and runs to the tape's end.
[ "$first" -le 5 ] && [ "$count" = $((225 - 25 - first)) ] ||
  fail "the engine's capture holds $count pictures from tape frame $first"
[ "$counters" = "frames $count dropped 25" ] || fail "the engine counted $counters"

# A tape of noise alone: nothing is captured, and no file claims a capture.
if "$probe" capture dv-pal - 2 "$work/noise.avi" "$work/all-noise.dv" > /dev/null 2> "$work/noise.err"; then
  fail "a capture of noise ended as a capture"
fi
grep -q "The capture got nothing from the device" "$work/noise.err" || fail "noise: $(cat "$work/noise.err")"
[ ! -e "$work/noise.avi" ] || fail "a capture of noise left a file"

# Through the capture window, from the stopped tape: the counters show the noise dropped (the window
# shows one fewer than the engine counts), and the scenes make a movie of every picture kept.
cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set Capture "Scene detect" 0
answer ok
capture 12 "$work/c.avi"
messages
capture-counters
add-scenes
make dv "$work/m.avi"
SCRIPT
"$drive" "$work/script" > "$work/out" || { cat "$work/out"; fail "the window's capture failed"; }
cat "$work/out"
read -r first count <<< "$(judge "$work/c.avi")"
echo "capture window: tape frames from $first, $count pictures"
[ "$first" -lt 100 ] || fail "the window's capture began at tape frame $first, past the noise"
[ "$(awk '$1 == "capture-counters" { print $4 }' "$work/out")" = 24 ] || fail "the window showed other drops"
[ "$(numbers "$work/m.avi" | tr '\n' ' ')" = "$(tr '\n' ' ' < "$work/numbers")" ] ||
  fail "the movie does not hold the capture's pictures"

cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/all-noise.dv"
set Install "Video standard" 1
answer ok
capture 3 "$work/n.avi"
messages
SCRIPT
"$drive" "$work/script" > "$work/out" || { cat "$work/out"; fail "the window's capture of noise failed"; }
grep -q '^messages .*The capture got nothing from the device' "$work/out" || fail "noise: $(cat "$work/out")"
[ ! -e "$work/n.avi" ] || fail "the window's capture of noise left a file"
echo ok
