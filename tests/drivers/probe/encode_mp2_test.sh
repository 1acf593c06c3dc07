#!/usr/bin/env bash
# fw-probe encode mp2: 48 kHz stereo at 192 kbit/s gives 576-byte frames that ffprobe reads as
# layer II at that rate; a thousand samples give one padded frame; mono takes the single-channel
# rates and refuses a two-channel one with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=2" -ac 2 -f s16le "$work/tone.pcm"
"$probe" encode mp2 "$work/tone.pcm" "$work/tone.mp2" 48000 2 192000 >/dev/null
bytes=$(stat -c %s "$work/tone.mp2")
frames=$(( (96000 + 1151) / 1152 ))
[ "$bytes" -eq $((frames * 576)) ] || { echo "tone: $bytes bytes, expected $((frames * 576))"; exit 1; }
probed=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate -of csv=p=0 "$work/tone.mp2")
[ "$probed" = "mp2,48000,2,192000" ] || { echo "tone: ffprobe says $probed"; exit 1; }
echo "tone: $frames frames of 576 bytes, $probed"

head -c 4000 "$work/tone.pcm" >"$work/short.pcm"
"$probe" encode mp2 "$work/short.pcm" "$work/short.mp2" 48000 2 192000 >/dev/null
[ "$(stat -c %s "$work/short.mp2")" -eq 576 ] || { echo "1000 samples did not give one frame"; exit 1; }
echo "1000 samples: one padded frame"

ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=440:sample_rate=32000:duration=1" -ac 1 -f s16le "$work/mono.pcm"
"$probe" encode mp2 "$work/mono.pcm" "$work/mono.mp2" 32000 1 64000 >/dev/null
probed=$(ffprobe -v error -show_entries stream=channels,bit_rate -of csv=p=0 "$work/mono.mp2")
[ "$probed" = "1,64000" ] || { echo "mono: ffprobe says $probed"; exit 1; }
if "$probe" encode mp2 "$work/mono.pcm" "$work/bad.mp2" 32000 1 384000 2>"$work/error.txt"; then
    echo "384 kbit/s mono was accepted"
    exit 1
fi
[ "$(wc -l <"$work/error.txt")" -eq 1 ] || { echo "expected one line of error"; exit 1; }
echo "mono: $probed; 384 kbit/s refused: $(cat "$work/error.txt")"
