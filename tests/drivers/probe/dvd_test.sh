#!/usr/bin/env bash
# fw-probe dvd on ffmpeg-made elementary streams: the title VOB gives back the video and the audio
# byte for byte as ffmpeg copies them out, every sector is a whole pack, chapters become cells, and a
# stream the disc cannot carry fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc=size=720x576:rate=25:duration=6" \
    -c:v mpeg2video -g 12 -bf 2 -b:v 4M -maxrate 8M -bufsize 1835k -f mpeg2video "$work/in.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i "sine=frequency=997:sample_rate=48000:duration=6" \
    -ac 2 -c:a ac3 -b:a 448k "$work/in.ac3"
"$probe" dvd "$work/disc" "$work/in.m2v" "$work/in.ac3" chapters=2,4
vob="$work/disc/VIDEO_TS/VTS_01_1.VOB"
ffmpeg -nostdin -y -v error -i "$vob" -map 0:v -c copy -f mpeg2video "$work/out.m2v" -map 0:a -c copy -f ac3 "$work/out.ac3"
cmp -s "$work/in.m2v" "$work/out.m2v" || { echo "the video differs"; exit 1; }
cmp -s "$work/in.ac3" "$work/out.ac3" || { echo "the audio differs"; exit 1; }
size=$(stat -c %s "$vob")
[ $((size % 2048)) -eq 0 ] || { echo "the VOB is not whole packs"; exit 1; }
# Three cells in the cell address table: its end address is 12 x 3 + 7.
[ "$(od -An -tx1 -j4 -N4 "$work/disc/vts_1/titles/vts_1t.cel" | tr -d ' \n')" = "0000002b" ] ||
    { echo "the cell address table does not hold three cells"; exit 1; }
echo "VTS_01_1.VOB: $size bytes, video and audio as ffmpeg copies them"

ffmpeg -nostdin -y -v error -f lavfi -i "sine=sample_rate=44100:duration=1" -c:a ac3 "$work/bad.ac3"
if "$probe" dvd "$work/bad" "$work/in.m2v" "$work/bad.ac3" 2> "$work/error.txt"; then
    echo "44.1 kHz AC-3 was multiplexed"; exit 1
fi
[ "$(wc -l < "$work/error.txt")" -eq 1 ] || { echo "not one line of error"; exit 1; }
