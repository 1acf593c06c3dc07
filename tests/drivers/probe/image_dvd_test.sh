#!/usr/bin/env bash
# fw-probe image of a DVD-Video folder: lsdvd reads the image, VIDEO_TS has its upper-case name and its
# files come first, and every VOB and BUP lies at VIDEO_TS.IFO's sector plus the address its information file
# gives.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
for tool in isoinfo lsdvd dvdauthor ffmpeg; do
    command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 0; }
done

ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=r=48000" -t 3 \
    -target pal-dvd "$work/title.mpg"
VIDEO_FORMAT=PAL dvdauthor -o "$work/disc" -t "$work/title.mpg" > "$work/author.txt" 2>&1
VIDEO_FORMAT=PAL dvdauthor -o "$work/disc" -T >> "$work/author.txt" 2>&1
mv "$work/disc/VIDEO_TS" "$work/disc/video_ts"  # the image gives it its upper-case name
printf 'notes' > "$work/disc/notes.txt"

"$probe" image "$work/disc" "$work/dvd.iso" all > /dev/null
lsdvd "$work/dvd.iso" > "$work/lsdvd.txt" 2>&1 || { cat "$work/lsdvd.txt"; echo "lsdvd cannot read the image"; exit 1; }
grep -q "^Title: 01" "$work/lsdvd.txt" || { cat "$work/lsdvd.txt"; echo "lsdvd finds no title"; exit 1; }

isoinfo -l -i "$work/dvd.iso" > "$work/list.txt"
grep -q "^Directory listing of /VIDEO_TS/$" "$work/list.txt" || { echo "no upper-case VIDEO_TS"; exit 1; }
sector() { sed -n "s/.*\[ *\([0-9]*\) [0-9]*\]  $1;1 *$/\1/p" "$work/list.txt"; }
be32() { od -An -tu1 -j "$2" -N4 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }
v="$work/disc/video_ts"
ifo=$(sector VIDEO_TS.IFO)
# The DVD files come first among the files' data.
lowest=$(sed -n 's/^-.*\[ *\([0-9]*\) [0-9]*\]  .*;1 *$/\1/p' "$work/list.txt" | sort -n | head -1)
[ "$lowest" = "$ifo" ] || { echo "VIDEO_TS.IFO at $ifo, the first file at $lowest"; exit 1; }
vmg_last=$(be32 "$v/VIDEO_TS.IFO" 12)
check() {  # name expected-sector
    local at
    at=$(sector "$1")
    [ "$at" = "$2" ] || { echo "$1 at $at, its information file says $2"; exit 1; }
}
if [ -e "$v/VIDEO_TS.VOB" ]; then check VIDEO_TS.VOB $((ifo + $(be32 "$v/VIDEO_TS.IFO" 192))); fi
check VIDEO_TS.BUP $((ifo + vmg_last - ($(stat -c %s "$v/VIDEO_TS.BUP") + 2047) / 2048 + 1))
tt=$(be32 "$v/VIDEO_TS.IFO" 196)
vts=$(be32 "$v/VIDEO_TS.IFO" $((tt * 2048 + 16)))
check VTS_01_0.IFO $((ifo + vts))
check VTS_01_1.VOB $((ifo + vts + $(be32 "$v/VTS_01_0.IFO" 196)))
check VTS_01_0.BUP $((ifo + vts + $(be32 "$v/VTS_01_0.IFO" 12) - ($(stat -c %s "$v/VTS_01_0.BUP") + 2047) / 2048 + 1))
echo "dvd image: lsdvd reads it, VIDEO_TS.IFO at $ifo, title set at +$vts"
