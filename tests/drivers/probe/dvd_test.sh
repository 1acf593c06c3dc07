#!/usr/bin/env bash
# fw-probe dvd on ffmpeg-made elementary streams: the title VOB gives back the video and the audio
# byte for byte as ffmpeg copies them out, every sector is a whole pack, chapters become cells, a
# root menu carries its buttons' subpicture stream, and a stream the disc cannot carry or a menu
# of more buttons than chapters fails with one line.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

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

# Writes OUT as a plain stereo PCM WAVE of RATE, BLOCK bytes a frame and BITS a sample, whose data
# the Python expression BODY makes from IN's data chunk, `data`.
repack_wave() { # IN OUT RATE BLOCK BITS BODY
    python3 - "$@" <<'PY'
import struct, sys
source, target, rate, block, bits, body = sys.argv[1:7]
rate, block, bits = int(rate), int(block), int(bits)
d = open(source, "rb").read()
at, data = 12, b""
while at < len(d):
    size = struct.unpack("<I", d[at + 4:at + 8])[0]
    if d[at:at + 4] == b"data":
        data = d[at + 8:at + 8 + size]
    at += 8 + size + (size & 1)
body = eval(body)
fmt = struct.pack("<HHIIHH", 1, 2, rate, rate * block, block, bits)
open(target, "wb").write(b"RIFF" + struct.pack("<I", 36 + len(body)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
                         b"data" + struct.pack("<I", len(body)) + body)
PY
}

# 24-bit sound whose samples each lie in four bytes (the top three hold the sample): the disc holds
# 24-bit sound that sounds as the same samples in three bytes.
ffmpeg -nostdin -y -v error -f lavfi -i "aevalsrc=0.7*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=48000:d=6" \
    -c:a pcm_s24le "$work/w3.wav"
repack_wave "$work/w3.wav" "$work/w4.wav" 48000 8 24 'b"".join(b"\0" + data[i:i + 3] for i in range(0, len(data), 3))'
"$probe" dvd "$work/pcm24" "$work/in.m2v" "$work/w4.wav"
lsdvd -a "$work/pcm24" 2>/dev/null | grep -q 'Format: lpcm , Frequency: 48000, Quantization: 24bit, Channels: 2' ||
    { echo "lsdvd lists no 24-bit sound: $(lsdvd -a "$work/pcm24" 2>/dev/null)"; exit 1; }
cmp -s <(ffmpeg -nostdin -v error -i "$work/pcm24/VIDEO_TS/VTS_01_1.VOB" -map 0:a -f s32le -) \
    <(ffmpeg -nostdin -v error -i "$work/w3.wav" -f s32le -) || { echo "the 24-bit sound differs"; exit 1; }
echo "24-bit sound in four bytes: the same samples"

# 96 kHz sound as ffmpeg and sox write it (ffmpeg with an extensible header, sox's 24 bits with a
# fact chunk too) and 20 bits in three bytes: ffmpeg reads the same samples at 96 kHz from the disc.
# (lsdvd prints 48000 for every sampling code; the disc's own attribute is read in the engine's tests.)
tone="aevalsrc=0.7*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=96000:d=6"
ffmpeg -nostdin -y -v error -f lavfi -i "$tone" -c:a pcm_s16le "$work/hd16.wav"
ffmpeg -nostdin -y -v error -f lavfi -i "$tone" -c:a pcm_s24le "$work/hd24.wav"
sox -n -r 96000 -b 24 -c 2 "$work/hdsox.wav" synth 6 sine 440 vol 0.5
repack_wave "$work/hd24.wav" "$work/hd20.wav" 96000 6 20 'bytes(b & 0xF0 if i % 3 == 0 else b for i, b in enumerate(data))'
for kind in hd16:16 hd20:20 hd24:24 hdsox:24; do
    name=${kind%%:*} bits=${kind#*:}
    "$probe" dvd "$work/$name" "$work/in.m2v" "$work/$name.wav" || { echo "$name.wav was refused"; exit 1; }
    vob="$work/$name/VIDEO_TS/VTS_01_1.VOB"
    [ "$(ffprobe -v error -select_streams a -show_entries stream=sample_rate -of csv=p=0 "$vob")" = 96000 ] ||
        { echo "$name: the disc's sound is not at 96 kHz"; exit 1; }
    lsdvd -a "$work/$name" 2>/dev/null | grep -q "Format: lpcm , .*Quantization: ${bits}bit, Channels: 2" ||
        { echo "$name: lsdvd lists no ${bits}-bit sound: $(lsdvd -a "$work/$name" 2>/dev/null)"; exit 1; }
    cmp -s <(ffmpeg -nostdin -v error -i "$vob" -map 0:a -f s32le -) <(ffmpeg -nostdin -v error -i "$work/$name.wav" -f s32le -) ||
        { echo "$name: the disc's samples differ"; exit 1; }
done
echo "96 kHz sound of 16, 20 and 24 bits: the same samples at 96 kHz"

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
