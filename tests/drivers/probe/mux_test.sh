#!/usr/bin/env bash
# fw-probe mux: VCD sectors with their fixed clock and rate that vcdimager takes, DVD packs whose
# streams ffmpeg gets back byte for byte, SVCD scan information, and a partial transport stream
# whose tables ffprobe reads (it drops sections with a bad CRC).
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"
fail() { echo "$*"; exit 1; }
hex() { od -An -tx1 -j"$2" -N"$3" "$1" | tr -d ' \n'; }
# The demultiplexed stream starts with the input and goes on with zero bytes at most.
same_stream() {
    local input=$1 got=$2 n
    n=$(stat -c %s "$input")
    cmp -n "$n" "$input" "$got" || fail "$got differs from $input"
    [ "$(tail -c +$((n + 1)) "$got" | tr -d '\0' | wc -c)" -eq 0 ] || fail "$got goes on with data"
}

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=352x288:rate=25" -frames:v 250 -c:v mpeg1video -b:v 1150k \
    -minrate 1150k -maxrate 1150k -bufsize 327680 -g 12 -bf 2 -f mpeg1video "$work/vcd.m1v"
ffmpeg -nostdin -y -v error -f lavfi -i "sine=f=440:r=44100:d=10" -ac 2 -c:a mp2 -b:a 224k -f mp2 "$work/vcd.mp2"
"$probe" mux vcd "$work/vcd.mpg" "$work/vcd.m1v" "$work/vcd.mp2"
size=$(stat -c %s "$work/vcd.mpg")
[ $((size % 2324)) -eq 0 ] || fail "VCD of $size bytes is not whole 2324-byte sectors"
# SCR 36000, then 37200, each at mux rate 3528; the program end code last.
[ "$(hex "$work/vcd.mpg" 0 12)" = "000001ba2100031941801b91" ] || fail "first VCD pack $(hex "$work/vcd.mpg" 0 12)"
[ "$(hex "$work/vcd.mpg" 2324 12)" = "000001ba21000322a1801b91" ] || fail "second VCD pack $(hex "$work/vcd.mpg" 2324 12)"
[ "$(hex "$work/vcd.mpg" $((size - 4)) 4)" = "000001b9" ] || fail "no program end code"
ffmpeg -nostdin -y -v error -i "$work/vcd.mpg" -map 0:v -c copy -f mpeg1video "$work/vcd.out.m1v"
same_stream "$work/vcd.m1v" "$work/vcd.out.m1v"
if command -v vcdimager > /dev/null; then
    (cd "$work" && vcdimager -t vcd2 -c vcd.cue -b vcd.bin vcd.mpg > vcd.log 2>&1) || fail "vcdimager: $(cat "$work/vcd.log")"
    ! grep -q "WARN\|ERROR" "$work/vcd.log" || fail "vcdimager: $(cat "$work/vcd.log")"
fi

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -frames:v 250 -c:v mpeg2video -b:v 6000k \
    -maxrate 8000k -bufsize 1835008 -g 12 -bf 2 -f mpeg2video "$work/dvd.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i "sine=f=440:r=48000:d=10" -ac 2 -c:a mp2 -b:a 192k -f mp2 "$work/dvd.mp2"
"$probe" mux dvd "$work/dvd.mpg" "$work/dvd.m2v" "$work/dvd.mp2"
[ $(($(stat -c %s "$work/dvd.mpg") % 2048)) -eq 0 ] || fail "DVD is not whole 2048-byte packs"
# program_mux_rate 25200 in the first pack header.
[ "$(hex "$work/dvd.mpg" 10 3)" = "0189c3" ] || fail "DVD mux rate bytes $(hex "$work/dvd.mpg" 10 3)"
ffmpeg -nostdin -y -v error -i "$work/dvd.mpg" -map 0:v -c copy -f mpeg2video "$work/dvd.out.m2v"
ffmpeg -nostdin -y -v error -i "$work/dvd.mpg" -map 0:a -c copy -f mp2 "$work/dvd.out.mp2"
same_stream "$work/dvd.m2v" "$work/dvd.out.m2v"
same_stream "$work/dvd.mp2" "$work/dvd.out.mp2"

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=480x576:rate=25" -frames:v 500 -c:v mpeg2video -scan_offset 1 \
    -b:v 2200k -maxrate 2500k -bufsize 1835008 -g 12 -bf 2 -f mpeg2video "$work/svcd.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i "sine=f=440:r=44100:d=20" -ac 2 -c:a mp2 -b:a 224k -f mp2 "$work/svcd.mp2"
"$probe" mux svcd "$work/svcd.mpg" "$work/svcd.m2v" "$work/svcd.mp2"
[ $(($(stat -c %s "$work/svcd.mpg") % 2324)) -eq 0 ] || fail "SVCD is not whole 2324-byte sectors"
# Every scan block after the first I picture names sectors in BCD: minutes, 0x80 | seconds, 0x80 | sector.
python3 - "$work/svcd.mpg" <<'PY' || fail "SVCD scan information"
import sys
data = open(sys.argv[1], "rb").read()
marker, placeholder = bytes([0, 0, 1, 0xB2, 0x10, 0x0E]), bytes.fromhex("008081008081ffffffffffff")
patched, at = 0, data.find(marker)
while at >= 0:
    block = data[at + 6:at + 18]
    if block != placeholder and b"\x00\x00\x01" not in block:
        for k in range(4):
            a = block[3 * k:3 * k + 3]
            if a == b"\xff\xff\xff":
                continue
            digits = [a[0] >> 4, a[0] & 15, (a[1] & 0x7F) >> 4, a[1] & 15, (a[2] & 0x7F) >> 4, a[2] & 15]
            assert a[1] & 0x80 and a[2] & 0x80 and max(digits) <= 9, a.hex()
            assert (a[1] & 0x7F) < 0x60 and (a[2] & 0x7F) < 0x75, a.hex()
        patched += 1
    at = data.find(marker, at + 1)
assert patched >= 30, patched
PY
if command -v vcdimager > /dev/null; then
    (cd "$work" && vcdimager -t svcd -c svcd.cue -b svcd.bin svcd.mpg > svcd.log 2>&1) || fail "vcdimager: $(cat "$work/svcd.log")"
    ! grep -q "WARN\|ERROR" "$work/svcd.log" || fail "vcdimager: $(cat "$work/svcd.log")"
fi

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=1440x1080:rate=25" -frames:v 50 -c:v mpeg2video -b:v 15000k \
    -g 12 -bf 2 -f mpeg2video "$work/hd.m2v"
ffmpeg -nostdin -y -v error -f lavfi -i "sine=f=440:r=48000:d=2" -ac 2 -c:a mp2 -b:a 384k -f mp2 "$work/hd.mp2"
"$probe" mux tshv "$work/hd.ts" "$work/hd.m2v" "$work/hd.mp2"
[ $(($(stat -c %s "$work/hd.ts") % 188)) -eq 0 ] || fail "not whole 188-byte packets"
program=$(ffprobe -v error -show_entries program=pmt_pid,pcr_pid -of csv=p=0 "$work/hd.ts" | grep -v '^$' | sed 's/,$//')
[ "$program" = "129,308" ] || fail "program tables say $program"
ids=$(ffprobe -v error -show_entries stream=id,codec_name -of csv=p=0 "$work/hd.ts" | grep -v '^$' | sed 's/,$//' | sort -u | tr '\n' ' ')
[ "$ids" = "mp2,0x814 mpeg2video,0x810 unknown,0x811 unknown,0x815 " ] || fail "streams $ids"
ffmpeg -nostdin -y -v error -i "$work/hd.ts" -map 0:v:0 -c copy -f mpeg2video "$work/hd.out.m2v"
cmp -n "$(($(stat -c %s "$work/hd.m2v") - 4))" "$work/hd.m2v" "$work/hd.out.m2v" || fail "transport video differs"
# The sound comes back as it went in and decodes without an error: nothing follows its last frame.
ffmpeg -nostdin -y -v error -i "$work/hd.ts" -map 0:a:0 -c copy -f mp2 "$work/hd.out.mp2"
cmp "$work/hd.mp2" "$work/hd.out.mp2" || fail "transport sound differs"
errors=$(ffmpeg -nostdin -v error -i "$work/hd.ts" -map 0:a:0 -f null - 2>&1)
[ -z "$errors" ] || fail "transport sound: $errors"
echo "mux: VCD $size bytes from SCR 36000, DVD, SVCD scan information and TSHV tables check out"
