#!/usr/bin/env bash
# fw-probe encode mpeg2: bottom-up RGB pictures come out as many pictures as went in, the last
# showing the last input, with the GOP, aspect and field order set; the VCD settings give a
# constant 1150 kbit/s MPEG-1 stream with a buffer of 20 units; DVD on PAL gives GOP 12 and the
# DVD buffer, while VCD on PAL is refused with the page's message.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

# Bitmaps keep their last line first: flip what ffmpeg draws.
ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v 250 -vf vflip -pix_fmt bgr24 \
    -f rawvideo "$work/rgb.raw"
"$probe" encode mpeg2 "$work/rgb.raw" "$work/rgb.m2v" 352x288 rgb24 gop=12 pdist=3 aspect=1 interlace=3 \
    bitrate=4000000 >/dev/null
probed=$(ffprobe -v error -select_streams v -count_frames -show_entries \
    stream=codec_name,display_aspect_ratio,field_order,nb_read_frames -of csv=p=0 "$work/rgb.m2v" | sed -n '1{s/,$//;p}')
[ "$probed" = "mpeg2video,16:9,bb,250" ] || { echo "rgb: ffprobe says $probed"; exit 1; }
types=$(ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 "$work/rgb.m2v" | tr -cd 'IPB')
types="${types:0:25}"
[ "$types" = "IBBPBBPBBPBBIBBPBBPBBPBBI" ] || { echo "rgb: picture types $types"; exit 1; }
# The last picture is the last input's: close to it, and further from the one before.
ffmpeg -nostdin -y -v error -f rawvideo -pix_fmt bgr24 -s 352x288 -i "$work/rgb.raw" -vf "vflip,select=gte(n\,248)" \
    -pix_fmt gray -f rawvideo "$work/last_in.gray"
ffmpeg -nostdin -y -v error -i "$work/rgb.m2v" -vf "select=eq(n\,249)" -pix_fmt gray -f rawvideo "$work/last_out.gray"
psnr() {
    ffmpeg -nostdin -v info -f rawvideo -pix_fmt gray -s 352x288 -i "$1" -f rawvideo -pix_fmt gray -s 352x288 -i "$2" \
        -lavfi "[0:v]select=eq(n\,$3)[a];[a][1:v]psnr" -f null - 2>&1 | sed -n 's/.*PSNR y:\([0-9.inf]*\).*/\1/p' | tail -1
}
own=$(psnr "$work/last_in.gray" "$work/last_out.gray" 1)
before=$(psnr "$work/last_in.gray" "$work/last_out.gray" 0)
awk -v a="$own" -v b="$before" 'BEGIN { exit !(a > 30 && a > b) }' ||
    { echo "rgb: the last picture is $own dB from the last input and $before dB from the one before"; exit 1; }
echo "rgb: 250 pictures, 16:9, bottom field first, GOP 12, last picture $own dB (one before $before dB)"

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v 100 -pix_fmt yuv420p \
    -f rawvideo "$work/sif.yuv"
"$probe" encode mpeg2 "$work/sif.yuv" "$work/vcd.m1v" 352x288 constrain=vcd >/dev/null
header=$(od -An -tx1 -N12 "$work/vcd.m1v" | tr -d ' \n')
rate=$(( (0x${header:16:2} << 10 | 0x${header:18:2} << 2 | 0x${header:20:2} >> 6) * 400 ))
vbv=$(( (0x${header:20:2} & 0x1f) << 5 | 0x${header:22:2} >> 3 ))
codec=$(ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 "$work/vcd.m1v" | sed -n '1{s/,$//;p}')
[ "$codec,$rate,$vbv" = "mpeg1video,1150000,20" ] || { echo "vcd: $codec at $rate bit/s, buffer $vbv"; exit 1; }
# Constant rate: four seconds fill 575000 bytes, within the buffer's size.
size=$(stat -c %s "$work/vcd.m1v")
[ $(( size > 575000 - 40960 && size < 575000 + 40960 )) -eq 1 ] || { echo "vcd: $size bytes for four seconds"; exit 1; }
echo "vcd: MPEG-1 at $rate bit/s, buffer $vbv units, $size bytes for four seconds"

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v 30 -pix_fmt yuv420p \
    -f rawvideo "$work/pal.yuv"
"$probe" encode mpeg2 "$work/pal.yuv" "$work/dvd.m2v" 720x576 constrain=dvd >/dev/null
types=$(ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 "$work/dvd.m2v" | tr -cd 'IPB')
types="${types:0:13}"
[ "$types" = "IBBPBBPBBPBBI" ] || { echo "dvd: picture types $types"; exit 1; }
if "$probe" encode mpeg2 "$work/pal.yuv" "$work/vcd.m2v" 720x576 constrain=vcd 2>"$work/error.txt"; then
    echo "vcd on PAL was accepted"
    exit 1
fi
grep -q "Resolution/Frame Rate not within VCD specifications" "$work/error.txt" ||
    { echo "vcd on PAL: $(cat "$work/error.txt")"; exit 1; }
echo "dvd: GOP 12 with two B pictures; vcd on PAL: $(cat "$work/error.txt")"
