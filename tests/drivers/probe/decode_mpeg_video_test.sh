#!/usr/bin/env bash
# fw-probe decode on ffmpeg-made MPEG-1 and MPEG-2 streams: one YUY2 frame for each picture,
# top row first, whose luma matches ffmpeg's own decode; unreadable input fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
. "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"

check() {
    local name=$1 size=$2 args=$3
    local frames=13
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v $frames $args \
        -f mpeg2video "$work/$name"
    expect_decoded "$work/$name" "$size" $frames mpegvideo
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
