#!/usr/bin/env bash
# fw-probe frame on ffmpeg-made AVI and MPEG files: the picture of a frame in the middle matches ffmpeg's own
# picture of that frame, and a file type without a source fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

check() {
    local name=$1 args=$2 size=${3:-720x576} frame=37
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v 60 $args "$work/$name"
    "$probe" frame "$work/$name" $frame "$work/$name.png"
    ffmpeg -nostdin -y -v error -i "$work/$name" -vf "select=eq(n\,$frame)" -frames:v 1 "$work/$name.ref.png"
    local psnr
    psnr=$(ffmpeg -nostdin -v info -i "$work/$name.png" -i "$work/$name.ref.png" \
        -lavfi "[0:v]format=gray[a];[1:v]format=gray[b];[a][b]psnr" -f null - 2>&1 |
        sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1)
    if [ "$psnr" != inf ] && ! awk -v p="$psnr" 'BEGIN { exit !(p > 40) }'; then
        echo "$name: frame $frame has luma PSNR $psnr dB against ffmpeg's"
        exit 1
    fi
    echo "$name: frame $frame, luma PSNR $psnr dB"
}

check dv.avi "-c:v dvvideo -pix_fmt yuv420p"
check mjpeg.avi "-c:v mjpeg -q:v 2"
check dvd.mpg "-c:v mpeg2video -b:v 8M -g 12 -bf 2 -f vob"
# A small MPEG-2 picture is grabbed at its own size, not from a reduced decode scaled up.
check small.mpg "-c:v mpeg2video -b:v 4M -g 12 -bf 2 -f vob" 352x288

touch "$work/clip.mov"
if "$probe" frame "$work/clip.mov" 0 "$work/mov.png" 2>"$work/error.txt"; then
    echo "a .mov file gave a frame"
    exit 1
fi
[ "$(wc -l <"$work/error.txt")" -eq 1 ] || { echo "expected one line of error"; cat "$work/error.txt"; exit 1; }
echo "mov: $(cat "$work/error.txt")"
