#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made DV streams: one YUY2 picture for each frame, top row first, whose
# luma matches ffmpeg's own decode; a stream cut short fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {
    local name=$1 size=$2 rate=$3 args=$4
    local width=${size%x*} height=${size#*x} frames=5
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=$rate,noise=alls=30:allf=t" \
        -frames:v $frames $args -f dv "$work/$name"
    "$probe" decode "$work/$name" "$work/$name.yuv"
    local bytes expected=$((width * height * 2 * frames))
    bytes=$(stat -c %s "$work/$name.yuv")
    [ "$bytes" -eq "$expected" ] || { echo "$name: $bytes bytes, expected $expected"; exit 1; }
    local psnr
    psnr=$(ffmpeg -nostdin -v info -f rawvideo -pix_fmt yuyv422 -s "$size" -i "$work/$name.yuv" \
        -f dv -i "$work/$name" \
        -lavfi "[0:v]format=gray,setpts=N/TB/25[a];[1:v]format=gray,setpts=N/TB/25[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
    if [ "$psnr" != inf ] && ! awk -v p="$psnr" 'BEGIN { exit !(p > 45) }'; then
        echo "$name: luma PSNR $psnr dB against ffmpeg"
        exit 1
    fi
    echo "$name: $frames frames, luma PSNR $psnr dB"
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
