#!/usr/bin/env bash
# fw-probe encode dv on raw YUY2 pictures: whole frames of the system's size that ffprobe reads as
# DV of the right layout, whose luma ffmpeg sees close to the source, and that fw-probe decode reads
# back; a picture cut short and an unknown system fail with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
. "$(dirname "${BASH_SOURCE[0]}")/pictures.sh"

check() {
    local system=$1 size=$2 rate=$3 frame_bytes=$4 pix_fmt=$5
    local frames=5
    ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=$size:rate=$rate,noise=alls=20:allf=t" \
        -frames:v $frames -pix_fmt yuyv422 -f rawvideo "$work/$system.yuv"
    "$probe" encode dv "$work/$system.yuv" "$work/$system.dv" "$system"
    local bytes
    bytes=$(stat -c %s "$work/$system.dv")
    [ "$bytes" -eq $((frame_bytes * frames)) ] || { echo "$system: $bytes bytes, expected $((frame_bytes * frames))"; exit 1; }
    local probed
    probed=$(ffprobe -v fatal -select_streams v -count_frames -show_entries \
        stream=codec_name,width,height,pix_fmt,nb_read_frames -of csv=p=0 "$work/$system.dv")
    [ "$probed" = "dvvideo,${size%x*},${size#*x},$pix_fmt,$frames" ] || { echo "$system: ffprobe says $probed"; exit 1; }
    local psnr
    psnr=$(luma_psnr "$work/$system.yuv" "$size" dv "$work/$system.dv")
    awk -v p="$psnr" 'BEGIN { exit !(p > 28) }' || { echo "$system: luma PSNR $psnr dB"; exit 1; }
    "$probe" decode "$work/$system.dv" "$work/$system.back.yuv"
    [ "$(stat -c %s "$work/$system.back.yuv")" -eq "$(stat -c %s "$work/$system.yuv")" ] ||
        { echo "$system: the decoder gave back another size"; exit 1; }
    echo "$system: $frames frames of $frame_bytes bytes, $pix_fmt, luma PSNR $psnr dB"
}

check pal 720x576 25 144000 yuv420p
check ntsc 720x480 30000/1001 120000 yuv411p

fails() {
    local what=$1
    shift
    if "$@" 2>"$work/error.txt"; then
        echo "$what was accepted"
        exit 1
    fi
    [ "$(wc -l <"$work/error.txt")" -eq 1 ] || { echo "$what: expected one line of error"; cat "$work/error.txt"; exit 1; }
    echo "$what: $(cat "$work/error.txt")"
}

head -c 1000000 "$work/pal.yuv" >"$work/short.yuv"
echo older >"$work/short.dv"
fails "a picture cut short" "$probe" encode dv "$work/short.yuv" "$work/short.dv" pal
# Nothing half made is put in place: an older file of the name stays as it was.
[ "$(cat "$work/short.dv")" = older ] || { echo "a stream cut short replaced the older file"; exit 1; }
fails "an unknown system" "$probe" encode dv "$work/pal.yuv" - secam
