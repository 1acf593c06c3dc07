#!/bin/bash
# fw-probe scenes on a clip with cuts at frames 50 and 120, stored as raw YUY2 in AVI.
set -euo pipefail
probe="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -v error -y \
  -f lavfi -i "testsrc2=size=720x576:rate=25:duration=2" \
  -f lavfi -i "smptebars=size=720x576:rate=25:duration=2.8" \
  -f lavfi -i "color=c=0x3060c0:size=720x576:rate=25:duration=2" \
  -filter_complex "[0:v][1:v][2:v]concat=n=3:v=1[v]" -map "[v]" \
  -c:v rawvideo -pix_fmt yuyv422 "$work/cuts.avi"
got=$("$probe" scenes "$work/cuts.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
# A fade to black and back is one scene start.
ffmpeg -v error -y -f lavfi -i "smptebars=size=720x576:rate=25:duration=6" \
  -vf "fade=t=out:st=1:d=1,fade=t=in:st=2.2:d=1" -c:v rawvideo -pix_fmt yuyv422 "$work/fade.avi"
got=$("$probe" scenes "$work/fade.avi" | wc -l)
if [ "$got" != "2" ]; then
  echo "fade: expected 2 scene starts, got $got" >&2
  "$probe" scenes "$work/fade.avi" >&2
  exit 1
fi
# The same cuts in DV, found from the DC terms of the compressed frames.
ffmpeg -v error -y -i "$work/cuts.avi" -c:v dvvideo -pix_fmt yuv420p -s 720x576 -r 25 "$work/cuts_dv.avi"
got=$("$probe" scenes "$work/cuts_dv.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "DV scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
# The same DV frames in a type-1 file, one stream of DV with its sound interleaved ('iavs').
ffmpeg -v error -y -i "$work/cuts_dv.avi" -c copy -f dv "$work/cuts.dv"
python3 - "$work/cuts.dv" "$work/cuts_type1.avi" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
size = 144000
frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
def chunk(tag, body): return tag + struct.pack("<I", len(body)) + body
def listed(kind, body): return b"LIST" + struct.pack("<I", len(body) + 4) + kind + body
def pack(frame, kind, audio, first, count):
    # The value of the first auxiliary pack of that kind in a frame's DIF sequences.
    for s in range(first, first + count):
        places = [s * 12000 + (6 + 16 * k) * 80 + 3 for k in range(9)] if audio else \
                 [s * 12000 + b * 80 + 3 + 5 * p for b in range(3, 6) for p in range(15)]
        for at in places:
            if frame[at] == kind: return struct.unpack("<I", frame[at + 1:at + 5])[0]
    return 0
f = frames[0]
info = struct.pack("<8I", pack(f, 0x50, 1, 0, 6), pack(f, 0x51, 1, 0, 6), pack(f, 0x50, 1, 6, 6),
                   pack(f, 0x51, 1, 6, 6), pack(f, 0x60, 0, 0, 12), pack(f, 0x61, 0, 0, 12), 0, 0)
n = len(frames)
main = struct.pack("<14I", 40000, size * 25, 0, 0x110, n, 0, 1, size, 720, 576, 0, 0, 0, 0)
stream = b"iavsdvsd" + struct.pack("<IHHIIIIIIIi4h", 0, 0, 0, 0, 1, 25, 0, n, size, 0xFFFFFFFF, 0, 0, 0, 720, 576)
header = listed(b"hdrl", chunk(b"avih", main) + listed(b"strl", chunk(b"strh", stream) + chunk(b"strf", info)))
index = b"".join(b"00dc" + struct.pack("<III", 0x10, 4 + k * (size + 8), size) for k in range(n))
body = b"AVI " + header + listed(b"movi", b"".join(chunk(b"00dc", f) for f in frames)) + chunk(b"idx1", index)
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
got=$("$probe" scenes "$work/cuts_type1.avi" | tr '\n' ' ')
if [ "$got" != "0 50 120 " ]; then
  echo "type-1 DV scenes: expected 0 50 120, got $got" >&2
  exit 1
fi
