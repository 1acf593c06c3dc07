#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made DV streams: one YUY2 picture for each frame, top row first, whose
# luma matches ffmpeg's own decode; a stream cut short fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
. "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"

check() {
    local name=$1 size=$2 rate=$3 args=$4
    local frames=5
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=$rate,noise=alls=30:allf=t" \
        -frames:v $frames $args -f dv "$work/$name"
    expect_decoded "$work/$name" "$size" $frames dv
}

check pal.dv 720x576 25 "-target pal-dv"
check ntsc.dv 720x480 30000/1001 "-target ntsc-dv"
check pal50.dv 720x576 25 "-c:v dvvideo -pix_fmt yuv422p"

head -c 200000 "$work/pal.dv" >"$work/short.dv"
if "$probe" decode "$work/short.dv" "$work/short.yuv" 2>"$work/error.txt"; then
    echo "a stream cut inside a frame was decoded as a whole"
    exit 1
fi
[ "$(wc -l <"$work/error.txt")" -eq 1 ] || { echo "expected one line of error"; cat "$work/error.txt"; exit 1; }
echo "short stream: $(cat "$work/error.txt")"
