#!/usr/bin/env bash
# The movie played out to tape, as a user with a DV camcorder does it: the camcorder with a blank
# cassette is plugged in, a DV video made by another program opens in the scenes album, its scene
# becomes the movie, the movie is made into a DV file and then played out to the camcorder with
# "Auto record" on. What the camcorder recorded is judged as another program reads it: the DV
# file's pictures, frame for frame, and its sound, sample for sample.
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

cat > "$work/script" <<SCRIPT
set Preferences "Video standard" 1
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$work/tape.dv"
album "$work/holiday.avi"
add-scenes
make dv "$work/movie.avi"
output dv
SCRIPT
"$drive" "$work/script" > "$work/out" || fail "the run failed: $(cat "$work/out")"
sent="$(awk '$1 == "output" { print $3 }' "$work/out")"
[ "$sent" = "$frames" ] || fail "the device was sent $sent frames, not $frames"

[ -s "$work/tape.dv" ] || fail "nothing was recorded"
[ "$(stat -c %s "$work/tape.dv")" -eq $((frames * 144000)) ] || fail "the tape holds $(stat -c %s "$work/tape.dv") bytes"
# The pictures: every decoded frame of the tape is the DV file's.
for file in movie.avi tape.dv; do
  ffmpeg -v error -i "$work/$file" -map 0:v:0 -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }' > "$work/$file.md5"
done
[ "$(wc -l < "$work/tape.dv.md5")" -eq $frames ] || fail "the tape decodes to $(wc -l < "$work/tape.dv.md5") frames"
cmp -s "$work/movie.avi.md5" "$work/tape.dv.md5" || fail "the tape's pictures are not the DV file's"
# The sound: the tape's, out of its DV frames, is the DV file's.
ffmpeg -v error -y -i "$work/movie.avi" -map 0:a:0 -f s16le -ac 2 -ar 48000 "$work/movie.s16"
ffmpeg -v error -y -i "$work/tape.dv" -map 0:a:0 -f s16le -ac 2 -ar 48000 "$work/tape.s16"
[ "$(stat -c %s "$work/tape.s16")" -eq $((frames * 1920 * 4)) ] || fail "the tape holds $(stat -c %s "$work/tape.s16") bytes of sound"
cmp -s -n "$(stat -c %s "$work/tape.s16")" "$work/movie.s16" "$work/tape.s16" || fail "the tape's sound is not the DV file's"
echo ok
