#!/usr/bin/env python3
# Usage: type1_avi.py IN.dv OUT.avi
# Writes a DV stream (IN.dv, whole frames of 625 or 525 lines, of one channel or more) as a type-1
# AVI file: one stream of DV with its sound interleaved ('iavs'), its format block taken from the
# first frame's packs.
import struct, sys
data = open(sys.argv[1], "rb").read()
pal = data[3] & 0x80 != 0
# A frame ends where the next header block of channel 0 begins: sequence 0, FSC bit clear.
size = next((k for k in range(12000, len(data), 12000)
             if data[k] >> 5 == 0 and data[k + 1] >> 4 == 0 and data[k + 1] & 0x08 == 0 and data[k + 2] == 0),
            len(data))
frames = [data[i:i + size] for i in range(0, len(data) - size + 1, size)]
width, height, rate, scale = (720, 576, 25, 1) if pal else (720, 480, 30000, 1001)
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
main = struct.pack("<14I", 1000000 * scale // rate, size * rate // scale, 0, 0x110, n, 0, 1, size, width, height,
                   0, 0, 0, 0)
stream = b"iavsdvsd" + struct.pack("<IHHIIIIIIIi4h", 0, 0, 0, 0, scale, rate, 0, n, size, 0xFFFFFFFF, 0, 0, 0,
                                   width, height)
header = listed(b"hdrl", chunk(b"avih", main) + listed(b"strl", chunk(b"strh", stream) + chunk(b"strf", info)))
index = b"".join(b"00dc" + struct.pack("<III", 0x10, 4 + k * (size + 8), size) for k in range(n))
body = b"AVI " + header + listed(b"movi", b"".join(chunk(b"00dc", f) for f in frames)) + chunk(b"idx1", index)
open(sys.argv[2], "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
