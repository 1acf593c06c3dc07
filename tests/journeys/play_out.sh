#!/usr/bin/env bash
# The movie played out to tape and captured back, as a user with a DV camcorder does it: the
# camcorder is plugged in with a cassette that holds an earlier recording, a DV video made by another
# program opens in the scenes album, its scene becomes the movie and the movie is made into a DV file.
# The tape is played a little way into the earlier recording through the capture window's camcorder
# control, the movie is played out to the camcorder with "Auto record" on, the tape is wound back and
# captured through the capture window. What the camcorder recorded, and what the program captured
# back, are judged as another program reads them: the DV file's pictures, frame for frame, and its
# sound, sample for sample.
#
# play_out.sh FW-DRIVE
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ulimit -f 300000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
fail() { echo "play_out: $*" >&2; exit 1; }

frames=75
ffmpeg -v error -y -f lavfi -i "testsrc=size=720x576:rate=25" \
  -f lavfi -i "aevalsrc=0.2*sin(2*PI*440*t)+0.1*sin(2*PI*1234*t*t):s=48000:d=3" \
  -t 3 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/holiday.avi"

# The cassette's earlier recording: ten seconds of bars and a tone.
earlier=250
ffmpeg -v error -y -f lavfi -i "smptebars=size=720x576:rate=25" -f lavfi -i "sine=f=1000:r=48000:d=10" \
  -t 10 -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$work/tape.dv"
cp "$work/tape.dv" "$work/earlier.dv"

cat > "$work/script" <<SCRIPT
set Preferences "Video standard" 1
set Capture "Scene detect" 0
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$work/tape.dv"
album "$work/holiday.avi"
add-scenes
make dv "$work/movie.avi"
transport play 3
transport stop 0
output dv
transport rewind 3
transport stop 0
answer ok
capture 20 "$work/back.avi"
SCRIPT
"$drive" "$work/script" > "$work/out" || fail "the run failed: $(cat "$work/out")"
sent="$(awk '$1 == "output" { print $3 }' "$work/out")"
[ "$sent" = "$frames" ] || fail "the device was sent $sent frames, not $frames"

. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
pictures "$work/movie.avi" > "$work/movie.md5"
sound "$work/movie.avi" "$work/movie.s16"
[ "$(wc -l < "$work/movie.md5")" -eq $frames ] || fail "the DV file has $(wc -l < "$work/movie.md5") frames"
# The tape: the earlier recording up to where the head stood, then the movie, then the rest of the
# earlier recording, untouched.
holds_the_movie tape "$work/tape.dv" "$work/movie.avi" $frames
start="$(cat "$work/tape.at")"
# Recording begins about where three seconds of play left the head (the camcorder threads the stopped
# tape first), give or take the play-out's cue-up roll.
head="$(awk '$1 == "transport" { print $3; exit }' "$work/out" |
  awk 'BEGIN { FS = "[:.;]" } { print (($1 * 60 + $2) * 60 + $3) * 25 + $4 }')"
[ "$start" -ge $((head - 25)) ] && [ "$start" -le $((head + 35)) ] ||
  fail "the movie was recorded from tape frame $start, the head stood at $head"
[ "$(stat -c %s "$work/tape.dv")" -eq $((earlier * 144000)) ] || fail "the tape holds $(stat -c %s "$work/tape.dv") bytes"
cmp -s -n $((start * 144000)) "$work/tape.dv" "$work/earlier.dv" || fail "the recording before the movie changed"
cmp -s -i $(((start + frames) * 144000)) "$work/tape.dv" "$work/earlier.dv" || fail "the recording after the movie changed"

# The capture: the tape rolled from its start and recording began within the earlier recording, so
# the whole movie came back, and the earlier recording after it.
[ "$(awk '$1 == "capture" { print $3 }' "$work/out")" -ge 1 ] || fail "the capture added no scene to the album"
holds_the_movie capture "$work/back.avi" "$work/movie.avi" $frames
at="$(cat "$work/capture.at")"
[ "$at" -gt 0 ] || fail "the capture began in the movie"
[ "$(wc -l < "$work/capture.md5")" -gt $((at + frames)) ] || fail "the capture ended with the movie"
[ "$(sed -n "$((at + frames + 1))p" "$work/capture.md5")" = "$(sed -n "$((start + frames + 1))p" "$work/tape.md5")" ] ||
  fail "the capture's picture after the movie is not the tape's"
echo ok
