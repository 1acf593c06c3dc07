#!/usr/bin/env bash
# The sound tools through fw-drive, judged in the made file: a voice-over take of a simulated
# input's tone lands on the sound effect track where it started; muting a track, a fade from the
# volume tool and a key frame dragged on the music's line each change the made file's loudness.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i color=c=gray:s=640x480 -frames:v 1 "$work/still.png"
ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=4:sample_rate=48000" -af volume=0.5 -ac 2 "$work/tone.wav"

# The RMS level in dB of the made file's sound between two times (seconds).
rms() {
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,astats" -f null - 2>&1 | awk '/RMS level dB/ { v = $NF } END { print v }'
}
# True when a level is below a bound (silence reads -inf).
below() { awk -v v="$1" -v b="$2" 'BEGIN { exit !(v == "-inf" || v + 0 < b) }'; }
near() { awk -v v="$1" -v w="$2" 'BEGIN { d = v - w; exit !(d < 0.5 && d > -0.5) }'; }

# A take from frame 25 (0.83 s at 29.97 frames a second) of a tone at half scale.
cat > "$work/voice" <<SCRIPT
sound tone 440 0.5
add "$work/still.png" Video_1 0
view timeline
seek 25
tool 3
click 1066
wait 4.5
export-xml "$work/voice.xml"
make dv "$work/voice.avi"
SCRIPT
"$drive" "$work/voice" > /dev/null
grep -A1 'Track Id="Sound_Effect"' "$work/voice.xml" | grep 'Clip Position="00:00:00.25"' > /dev/null
before="$(rms "$work/voice.avi" 0 0.8)"; during="$(rms "$work/voice.avi" 0.9 3.9)"
echo "voice-over: before the take $before dB, during it $during dB"
below "$before" -60 && near "$during" -9.03

cat > "$work/mix" <<SCRIPT
add "$work/still.png" Video_1 0
add "$work/tone.wav" Music 0
view timeline
select Music 0
make dv "$work/plain.avi"
tool 1
click 1217
make dv "$work/muted.avi"
undo
seek 30
click 1207
make dv "$work/faded.avi"
undo
line-drag Music 60 90 0
make dv "$work/dragged.avi"
SCRIPT
"$drive" "$work/mix" > /dev/null
plain="$(rms "$work/plain.avi" 1.1 1.9)"
muted="$(rms "$work/muted.avi" 1.1 1.9)"
fade_start="$(rms "$work/faded.avi" 1.05 1.4)"; fade_end="$(rms "$work/faded.avi" 2.6 2.95)"; after="$(rms "$work/faded.avi" 3.2 3.9)"
dragged_early="$(rms "$work/dragged.avi" 0.1 0.5)"; dragged_late="$(rms "$work/dragged.avi" 2.5 2.9)"; dragged_end="$(rms "$work/dragged.avi" 3.2 3.9)"
echo "music: $plain dB; muted $muted; fading in $fade_start then $fade_end, after $after; dragged $dragged_early, $dragged_late, $dragged_end"
below "$muted" -90
below "$fade_start" "$(awk -v p="$plain" 'BEGIN { print p - 12 }')"
below "$fade_start" "$fade_end" && near "$after" "$plain"
below "$dragged_late" "$(awk -v p="$dragged_early" 'BEGIN { print p - 12 }')" && below "$dragged_end" -90
