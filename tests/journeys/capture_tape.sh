#!/usr/bin/env bash
# Capturing from a camcorder, as a user does it: the simulated DV camcorder holds a PAL tape of three
# recordings, made one after another on different days, each picture of which carries its number
# on the tape. The camcorder is plugged in, the program captures ten seconds from the stopped tape
# through the capture window, which rolls the tape first and stops at the tape's end; the album
# shows the three recordings as three scenes, split where the recording time jumps. The camcorder
# control's buttons wind the tape back, play and pause it, its time code following. The scenes are
# dragged onto the storyboard and the movie is made into a DV AVI. Another program judges both
# files: DV and 48 kHz stereo PCM, every picture a tape picture, in the tape's order, none lost or
# doubled, and the movie's pictures those of the capture.
#
# capture_tape.sh FW-DRIVE
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
ulimit -f 300000
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
media="$work/Videos"
mkdir -p "$media"

. "$(dirname "${BASH_SOURCE[0]}")/tape.sh"
# The tape: three recordings of three seconds, on different days, the time code running on.
recording "$work/r1.dv" 0 75 2026-06-01T10:00:00Z 00:00:00:00
recording "$work/r2.dv" 75 75 2026-06-01T11:30:00Z 00:00:03:00
recording "$work/r3.dv" 150 75 2026-06-02T09:15:00Z 00:00:06:00
cat "$work/r1.dv" "$work/r2.dv" "$work/r3.dv" > "$work/tape.dv"
test "$(numbers "$work/tape.dv" | awk '$1 != NR - 1 { bad++ } END { print NR, bad + 0 }')" = "225 0"

capture="$media/Urlaub 7.avi"
movie="$media/Urlaub Film.avi"
# Scenes by recording time; after the capture the program goes back to editing (its command) to
# drag them.
cat > "$work/script" <<SCRIPT
device dv-camcorder "$work/tape.dv"
set Install "Video standard" 1
set Capture "Scene detect" 0
# The capture ends at the tape's end and says so.
answer ok
capture 10 "$capture"
messages
transport rewind 2
transport play 2
transport pause 1
transport stop 0
command 33058
drag-scene 0
drag-scene 1
drag-scene 2
make dv "$movie"
SCRIPT
"$drive" "$work/script" > "$work/out" || { cat "$work/out"; exit 1; }
cat "$work/out"
# The camcorder control's buttons move the tape and its time code follows: winding back from the
# tape's end reaches its start, where the tape stops; two seconds of play from there are about twelve
# frames on, for the camcorder first threads the stopped tape (a second and a half); a pause holds
# there.
transport() { awk -v n="$1" '$1 == "transport" && ++seen == n { print $3 }' "$work/out"; }
frames_of() { awk -v t="$1" 'BEGIN { n = split(t, f, /[:.;]/); print ((f[n - 3] * 60 + f[n - 2]) * 60 + f[n - 1]) * 25 + f[n] }'; }
echo "time codes: $(transport 1) $(transport 2) $(transport 3)"
test "$(frames_of "$(transport 1)")" -eq 0
played="$(frames_of "$(transport 2)")"
test "$played" -ge 5 -a "$played" -le 25
paused="$(frames_of "$(transport 3)")"
test "$paused" -ge "$played" -a "$paused" -le $((played + 10))
# The album shows the three recordings; all three went onto the storyboard.
test "$(awk '$1 == "capture" { print $3 }' "$work/out")" = 3
test "$(awk '$1 == "drag-scene" { print $3 }' "$work/out" | tr '\n' ' ')" = "1 2 3 "

probe() { ffprobe -v error "$@" -of default=nw=1:nk=1 | paste -sd ' '; }
for file in "$capture" "$movie"; do
  echo "judging $file"
  errors="$(ffmpeg -v error -i "$file" -f null - 2>&1)"
  test -z "$errors" || { echo "$errors" | head -5; exit 1; }
  test "$(probe -select_streams v -show_entries stream=codec_name,width,height "$file")" = "dvvideo 720 576"
  test "$(probe -select_streams a -show_entries stream=codec_name,sample_rate,channels "$file")" = "pcm_s16le 48000 2"
done

# The capture holds the tape's pictures in order, from where the rolled tape was when recording
# began to the tape's end, where the capture stopped before its ten seconds.
numbers "$capture" > "$work/captured"
first="$(head -1 "$work/captured")"
count="$(wc -l < "$work/captured")"
echo "captured tape frames $first to $(tail -1 "$work/captured"), $count pictures"
# The tape's end stops it, its last picture or one shortly before it (the transport stops on it).
awk -v f="$first" '$1 != f + NR - 1 { exit 1 }' "$work/captured"
last="$(tail -1 "$work/captured")"
test "$last" -ge 219 -a "$last" -le 224
# The stopped tape is threaded (a second and a half) and rolled twenty frames before recording
# begins, about a second after the camcorder was told to play.
test "$first" -ge 20 -a "$first" -le 40
# Each DV frame is the tape's own, bit for bit.
ffmpeg -v error -i "$work/tape.dv" -map 0:v -c copy -f framemd5 - | awk '!/^#/ { print $NF }' > "$work/tape.md5"
ffmpeg -v error -i "$capture" -map 0:v -c copy -f framemd5 - | awk '!/^#/ { print $NF }' > "$work/capture.md5"
test "$(tail -n +$((first + 1)) "$work/tape.md5" | head -n "$count")" = "$(cat "$work/capture.md5")"

# The movie is the three scenes one after another: the captured pictures, none lost or doubled.
numbers "$movie" > "$work/made"
cmp "$work/captured" "$work/made"
echo ok
