#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made MPEG-1 and MPEG-2 streams: one YUY2 frame for each picture,
# top row first, whose luma matches ffmpeg's own decode; unreadable input fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() {
    local name=$1 size=$2 args=$3
    local width=${size%x*} height=${size#*x} frames=13
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v $frames $args \
        -f mpeg2video "$work/$name"
    "$probe" decode "$work/$name" "$work/$name.yuv"
    local bytes expected=$((width * height * 2 * frames))
    bytes=$(stat -c %s "$work/$name.yuv")
    [ "$bytes" -eq "$expected" ] || { echo "$name: $bytes bytes, expected $expected"; exit 1; }
    local psnr
    psnr=$(ffmpeg -nostdin -v info -f rawvideo -pix_fmt yuyv422 -s "$size" -i "$work/$name.yuv" \
        -f mpegvideo -i "$work/$name" \
        -lavfi "[0:v]format=gray,setpts=N/TB/25[a];[1:v]format=gray,setpts=N/TB/25[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
    if [ "$psnr" != inf ] && ! awk -v p="$psnr" 'BEGIN { exit !(p > 45) }'; then
        echo "$name: luma PSNR $psnr dB against ffmpeg"
        exit 1
    fi
    echo "$name: $frames frames, luma PSNR $psnr dB"
}

check clip.m1v 352x288 "-c:v mpeg1video -b:v 1500k -bf 2 -g 12"
check clip.m2v 720x576 "-c:v mpeg2video -b:v 6M -bf 2 -g 12 -flags +ildct+ilme -top 1"

if "$probe" decode "$work/missing.m2v" - 2>"$work/error"; then
    echo "a missing file was decoded"
    exit 1
fi
[ "$(wc -l <"$work/error")" -eq 1 ] || { echo "the failure is not one line"; exit 1; }
head -c 1000 /dev/urandom >"$work/noise.m2v"
if "$probe" decode "$work/noise.m2v" - 2>/dev/null; then
    echo "noise was decoded"
    exit 1
fi
echo "1 passed, 0 failed"
