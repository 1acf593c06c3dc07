#!/usr/bin/env bash
# fw-probe dvd on ffmpeg-made elementary streams: the title VOB gives back the video and the audio
# byte for byte as ffmpeg copies them out, every sector is a whole pack, chapters become cells, a
# root menu carries its buttons' subpicture stream, and a stream the disc cannot carry or a menu
# of more buttons than chapters fails with one line.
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
# Three chapters of one cell each, and only the disc is left.
listed=$(lsdvd -x "$work/disc" 2>/dev/null)
grep -q "Chapters: 03, Cells: 03" <<<"$listed" || { echo "lsdvd does not list three chapters: $listed"; exit 1; }
[ "$(ls -A "$work/disc")" = "VIDEO_TS" ] || { echo "work files are left: $(ls "$work/disc")"; exit 1; }
echo "VTS_01_1.VOB: $size bytes, video and audio as ffmpeg copies them"

ffmpeg -nostdin -y -v error -f lavfi -i "sine=sample_rate=44100:duration=1" -c:a ac3 "$work/bad.ac3"
if "$probe" dvd "$work/bad" "$work/in.m2v" "$work/bad.ac3" 2> "$work/error.txt"; then
    echo "44.1 kHz AC-3 was multiplexed"; exit 1
fi
[ "$(wc -l < "$work/error.txt")" -eq 1 ] || { echo "not one line of error"; exit 1; }
# A failed make leaves no work folder or partial VOB behind: only the mux error log, which holds
# the reason and grows over the makes of that folder.
[ "$(cd "$work/bad" && find . -mindepth 1 | sort | tr '\n' ' ')" = "./DVDTmp ./DVDTmp/muxerrorlog.txt " ] ||
    { echo "a failed make left: $(cd "$work/bad" && find . -mindepth 1)"; exit 1; }
grep -q "bad.ac3" "$work/bad/DVDTmp/muxerrorlog.txt" || { echo "the mux error log holds no reason"; exit 1; }

"$probe" dvd "$work/menu" "$work/in.m2v" "$work/in.ac3" chapters=2,4 menu=3
menu_vob="$work/menu/VIDEO_TS/VTS_01_0.VOB"
[ "$(ffprobe -v error -select_streams s -show_entries stream=codec_name -of csv=p=0 "$menu_vob")" = "dvd_subtitle" ] ||
    { echo "the menu carries no subpicture stream"; exit 1; }
ffmpeg -nostdin -v error -i "$menu_vob" -f null - || { echo "the menu VOB does not decode"; exit 1; }
if "$probe" dvd "$work/four" "$work/in.m2v" "$work/in.ac3" chapters=2,4 menu=4 2> "$work/error.txt"; then
    echo "four buttons were made for three chapters"; exit 1
fi
[ "$(wc -l < "$work/error.txt")" -eq 1 ] || { echo "not one line of error"; exit 1; }
echo "menu of 3 buttons: $(stat -c %s "$menu_vob") bytes"
