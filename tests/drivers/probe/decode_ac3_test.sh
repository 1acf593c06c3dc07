#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made AC-3 streams: stereo WAV close to ffmpeg's own decode (the two
# decoders' dither differs), the same samples from the byte-swapped stream; input that is not
# AC-3 fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

check() {
    local name=$1 rate=$2 bitrate=$3
    ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=997:sample_rate=$rate:duration=1" \
        -f lavfi -i "sine=frequency=330:sample_rate=$rate:duration=1" -filter_complex amerge=inputs=2 \
        -c:a ac3 -b:a "$bitrate" "$work/$name"
    "$probe" decode "$work/$name" "$work/$name.wav"
    python3 - "$work/$name" "$work/swapped.ac3" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
s = bytearray(len(d)); s[0::2] = d[1::2]; s[1::2] = d[0::2]
open(sys.argv[2], 'wb').write(s)
PY
    "$probe" decode "$work/swapped.ac3" "$work/swapped.wav"
    cmp -s "$work/$name.wav" "$work/swapped.wav" || { echo "$name: byte-swapped input decodes differently"; exit 1; }
    ffmpeg -nostdin -y -v error -i "$work/$name" -f s16le "$work/ref.raw"
    ffmpeg -nostdin -y -v error -i "$work/$name.wav" -f s16le "$work/ours.raw"
    python3 - "$work/ours.raw" "$work/ref.raw" "$name" <<'PY'
import array, math, sys
ours, ref = array.array('h'), array.array('h')
ours.frombytes(open(sys.argv[1], 'rb').read())
ref.frombytes(open(sys.argv[2], 'rb').read())
if len(ours) != len(ref):
    sys.exit(f"{sys.argv[3]}: {len(ours)} samples, ffmpeg gives {len(ref)}")
rms = math.sqrt(sum((a - b) ** 2 for a, b in zip(ours, ref)) / len(ref))
if rms > 2:
    sys.exit(f"{sys.argv[3]}: differs from ffmpeg by {rms:.2f} rms")
print(f"{sys.argv[3]}: {len(ours) // 2} sample pairs, {rms:.2f} rms from ffmpeg")
PY
}

check stereo48.ac3 48000 192k
check stereo44.ac3 44100 320k
check stereo32.ac3 32000 256k

head -c 5000 /dev/urandom | tr -d '\013\167' > "$work/noise.ac3"
if message=$("$probe" decode "$work/noise.ac3" "$work/noise.wav" 2>&1); then
    echo "noise decoded as AC-3"
    exit 1
fi
[ "$(printf '%s\n' "$message" | wc -l)" -eq 1 ] || { echo "more than one line: $message"; exit 1; }
