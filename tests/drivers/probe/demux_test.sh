#!/usr/bin/env bash
# fw-probe demux on ffmpeg-made program and transport streams: the video and audio written out are
# byte for byte what ffmpeg's own stream copy gives; input that is not MPEG fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

check() {
    local name=$1 format=$2
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc=size=352x288:rate=25:duration=3" \
        -f lavfi -i "sine=frequency=997:sample_rate=48000:duration=3" \
        -c:v mpeg2video -g 12 -bf 2 -b:v 2M -c:a mp2 -b:a 192k -f "$format" "$work/$name"
    "$probe" demux "$work/$name" "$work/$name.m2v" "$work/$name.mp2"
    ffmpeg -nostdin -y -v error -i "$work/$name" -map 0:v -c copy -f mpeg2video "$work/ref.m2v" \
        -map 0:a -c copy -f mp2 "$work/ref.mp2"
    cmp -s "$work/$name.m2v" "$work/ref.m2v" || { echo "$name: the video differs from ffmpeg's copy"; exit 1; }
    cmp -s "$work/$name.mp2" "$work/ref.mp2" || { echo "$name: the audio differs from ffmpeg's copy"; exit 1; }
    echo "$name: $(stat -c %s "$work/$name.m2v") video and $(stat -c %s "$work/$name.mp2") audio bytes as ffmpeg copies them"
}

check program.mpg vob
check transport.ts mpegts

head -c 100000 /dev/urandom > "$work/noise.mpg"
if "$probe" demux "$work/noise.mpg" - - 2> "$work/error.txt"; then
    echo "noise was split"; exit 1
fi
[ "$(wc -l < "$work/error.txt")" -eq 1 ] || { echo "noise: not one line of error"; exit 1; }
