#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made layer II and III streams: stereo WAV within 2 of ffmpeg's own decode;
# input that is not MPEG audio fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

check() {
    local name=$1 rate=$2 channels=$3 bitrate=$4
    local codec=(-c:a mp2 -f mp2)
    case $name in *.mp3) codec=(-c:a libmp3lame -write_xing 0 -f mp3) ;; esac
    ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=997:sample_rate=$rate:duration=1" -ac "$channels" \
        -b:a "$bitrate" "${codec[@]}" "$work/$name"
    "$probe" decode "$work/$name" "$work/$name.wav"
    ffmpeg -nostdin -y -v error -i "$work/$name" -af "pan=stereo|c0=c0|c1=c$((channels - 1))" -f s16le "$work/ref.raw"
    ffmpeg -nostdin -y -v error -i "$work/$name.wav" -f s16le "$work/ours.raw"
    python3 - "$work/ours.raw" "$work/ref.raw" "$name" <<'PY'
import array, sys
ours, ref = array.array('h'), array.array('h')
ours.frombytes(open(sys.argv[1], 'rb').read())
ref.frombytes(open(sys.argv[2], 'rb').read())
if len(ours) != len(ref):
    sys.exit(f"{sys.argv[3]}: {len(ours)} samples, ffmpeg gives {len(ref)}")
worst = max(abs(a - b) for a, b in zip(ours, ref))
if worst > 2:
    sys.exit(f"{sys.argv[3]}: differs from ffmpeg by {worst}")
print(f"{sys.argv[3]}: {len(ours) // 2} sample pairs, within {worst} of ffmpeg")
PY
}

check stereo48.mp2 48000 2 192k
check mono44.mpa 44100 1 64k
check lsf22.mp2 22050 2 64k
check joint44.mp3 44100 2 128k
check mono24.mp3 24000 1 48k
check low11.mp3 11025 2 32k

head -c 5000 /dev/urandom | tr -d '\377' > "$work/noise.mp2"
if message=$("$probe" decode "$work/noise.mp2" "$work/noise.wav" 2>&1); then
    echo "noise decoded as MPEG audio"
    exit 1
fi
[ "$(printf '%s\n' "$message" | wc -l)" -eq 1 ] || { echo "more than one line: $message"; exit 1; }
