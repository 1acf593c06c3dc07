#!/usr/bin/env bash
# MP3 files of every kind that encoders write, each put on the Music track under a still and made
# to DV: MPEG-1, MPEG-2 and MPEG-2.5 at each of their rates, mono and stereo, at a constant rate with
# and without an Info header, at a variable rate with a Xing header, a VBRI header or none, with ID3
# tags of both versions, and layers I and II. Each plays in the movie as ffmpeg plays the file, at
# its level, from its start to its end, and its clip is as long as the song. Layers I and II at the
# MPEG-2.5 rates, which no decoder here takes, free-format frames, which the splitter does not
# follow, and a file of other sound are refused when they are added, by name.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i color=c=gray:s=640x480 -frames:v 1 "$work/still.png"

# A 2.5 s song that is loud for its first half second and quiet after, or (quiet-first) the other way
# round, so that a variable-rate encoder gives its frames different rates.
song() { # NAME RATE CHANNELS CONTENT CODEC-OPTIONS...
  local name="$1" rate="$2" channels="$3" content="$4" loud quiet
  shift 4
  loud="0.4*sin(2*PI*440*t)" quiet="0.03*sin(2*PI*440*t)"
  local expr="$loud*lt(t\\,0.5)+$quiet*gte(t\\,0.5)"
  [ "$content" = quiet-first ] && expr="$quiet*lt(t\\,1.5)+$loud*gte(t\\,1.5)"
  ffmpeg -v error -y -f lavfi -i "aevalsrc=$expr:s=$rate:d=2.5" -ac "$channels" "$@" "$work/$name"
}
cbr() { song "$1" "$2" "$3" loud-first -c:a libmp3lame -b:a "$4" "${@:5}"; }
vbr() { song "$1" "$2" "$3" "${5:-loud-first}" -c:a libmp3lame -q:a 5 -write_xing "$4"; }

cbr mpeg1-44100-stereo.mp3 44100 2 128k
cbr mpeg1-44100-mono.mp3 44100 1 64k
cbr mpeg1-48000-stereo.mp3 48000 2 160k
cbr mpeg1-48000-mono.mp3 48000 1 64k
cbr mpeg1-32000-stereo.mp3 32000 2 96k
cbr mpeg1-32000-mono.mp3 32000 1 48k
cbr mpeg2-22050-stereo.mp3 22050 2 64k
cbr mpeg2-22050-mono.mp3 22050 1 32k
cbr mpeg2-24000-stereo.mp3 24000 2 64k
cbr mpeg2-24000-mono.mp3 24000 1 32k
cbr mpeg2-16000-stereo.mp3 16000 2 48k
cbr mpeg2-16000-mono.mp3 16000 1 24k
cbr mpeg25-11025-stereo.mp3 11025 2 32k
cbr mpeg25-11025-mono.mp3 11025 1 16k
cbr mpeg25-12000-stereo.mp3 12000 2 32k
cbr mpeg25-12000-mono.mp3 12000 1 16k
cbr mpeg25-8000-stereo.mp3 8000 2 24k
cbr mpeg25-8000-mono.mp3 8000 1 16k
cbr cbr-noheader-32000-stereo.mp3 32000 2 128k -write_xing 0
cbr cbr-noheader-16000-mono.mp3 16000 1 32k -write_xing 0
cbr cbr-noheader-11025-mono.mp3 11025 1 16k -write_xing 0
vbr vbr-xing-44100-stereo.mp3 44100 2 1
vbr vbr-xing-22050-mono.mp3 22050 1 1
vbr vbr-xing-8000-mono.mp3 8000 1 1
vbr vbr-noheader-44100-stereo.mp3 44100 2 0
vbr vbr-noheader-48000-quiet-first.mp3 48000 2 0 quiet-first
vbr vbr-noheader-24000-mono.mp3 24000 1 0
vbr vbr-noheader-12000-stereo.mp3 12000 2 0
vbr vbr-noheader-8000-mono.mp3 8000 1 0
song id3v23-id3v1-vbr.mp3 44100 2 loud-first -c:a libmp3lame -q:a 5 -write_xing 0 -id3v2_version 3 -write_id3v1 1 \
  -metadata title=Song -metadata artist=Band
song id3v1-only-cbr.mp3 22050 1 loud-first -c:a libmp3lame -b:a 32k -id3v2_version 0 -write_id3v1 1 -metadata title=Song
song layer2-48000-stereo.mp3 48000 2 loud-first -c:a mp2 -b:a 192k -f mp2
song layer2-22050-mono.mp3 22050 1 loud-first -c:a mp2 -b:a 64k -f mp2
song aac.mp3 44100 2 loud-first -c:a aac -f adts

# Kinds that no encoder here writes, written from the published layouts: a layer I stream with a
# tone in one subband; a VBRI header (as one encoder family writes it) in front of a variable-rate
# stream; and layers I and II at 8 kHz, the MPEG-2.5 rates.
python3 - "$work" <<'PY'
import math, struct, sys
work = sys.argv[1]

class Bits:
    def __init__(self): self.bits = []
    def put(self, value, count): self.bits += [(value >> (count - 1 - i)) & 1 for i in range(count)]
    def bytes(self, length):
        b = self.bits + [0] * (length * 8 - len(self.bits))
        return bytes(int("".join(map(str, b[i:i + 8])), 2) for i in range(0, length * 8, 8))

# MPEG-1 layer I, 44.1 kHz, mono, 128 kbit/s: subband 2 carries a tone, loud for half a second.
rest, out, t = 0.0, bytearray(), 0
for n in range(math.ceil(2.5 * 44100 / 384)):
    rest += 12 * 128000 / 44100 % 1
    pad = 1 if rest >= 1 else 0
    rest -= pad
    length = (12 * 128000 // 44100 + pad) * 4
    bits = Bits()
    for sb in range(32): bits.put(3 if sb == 2 else 0, 4)
    bits.put(8, 6)
    for s in range(12):
        amplitude = 6 if t < 0.5 * 1378.125 else 1
        bits.put(round(7.5 + amplitude * math.sin(2 * math.pi * 150 * t / 1378.125)), 4)
        t += 1
    out += bytes([0xFF, 0xFF, 0x40 | pad << 1, 0xC0]) + bits.bytes(length - 4)
open(f"{work}/layer1-44100-mono.mp3", "wb").write(out)

# The frames of an MPEG-1 layer III stream, past its ID3v2 tag.
def frames(data):
    at = 0
    if data[:3] == b"ID3":
        at = 10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])
    rates = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320]
    while at + 4 <= len(data) and data[at] == 0xFF:
        length = 144000 * rates[data[at + 2] >> 4] // [44100, 48000, 32000][data[at + 2] >> 2 & 3] + (data[at + 2] >> 1 & 1)
        yield data[at:at + length]
        at += length

stream = list(frames(open(f"{work}/vbr-noheader-44100-stereo.mp3", "rb").read()))
per_entry = 4
table = [sum(len(f) for f in stream[i:i + per_entry]) for i in range(0, len(stream), per_entry)]
vbri = b"VBRI" + struct.pack(">HHHIIHHHH", 1, 576, 75, 417 + sum(map(len, stream)), len(stream), len(table), 1, 2,
                             per_entry) + b"".join(struct.pack(">H", e) for e in table)
frame = bytes([0xFF, 0xFB, 0x90, 0x44]) + bytes(32) + vbri
open(f"{work}/vbri-44100-stereo.mp3", "wb").write(frame + bytes(417 - len(frame)) + b"".join(stream))

# Silent frames of layers I and II at 8 kHz (MPEG-2.5, 32 kbit/s, mono).
open(f"{work}/mpeg25-layer2.mp3", "wb").write((bytes([0xFF, 0xE5, 0x48, 0xC0]) + bytes(576 - 4)) * 18)
open(f"{work}/mpeg25-layer1.mp3", "wb").write((bytes([0xFF, 0xE7, 0x18, 0xC0]) + bytes(192 - 4)) * 52)
# Silent free-format frames (no bit rate in the header) of MPEG-1 layer III at 44.1 kHz.
open(f"{work}/free-format.mp3", "wb").write((bytes([0xFF, 0xFB, 0x00, 0x00]) + bytes(500 - 4)) * 100)
PY

rms() { # FILE FROM TO
  ffmpeg -v info -i "$1" -af "atrim=$2:$3,astats" -f null - 2>&1 | awk '/RMS level dB/ { v = $NF } END { print v }'
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-inf" || b == "-inf") exit !(a == b); d = a - b; exit !(d < 1.5 && d > -1.5) }'; }
below() { awk -v v="$1" -v b="$2" 'BEGIN { exit !(v == "-inf" || v + 0 < b) }'; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
kind() { # FILE EXPECTED ("plays" or the refusal's text)
  local file="$1" expected="$2" song="$work/$1"
  printf 'add "%s" Video_1 0\nadd "%s" Music 0\nexport-xml "%s"\nmake dv "%s"\n' \
    "$work/still.png" "$song" "$work/movie.xml" "$work/movie.avi" > "$work/script"
  rm -f "$work/movie.avi" "$work/movie.xml"
  local code=0
  "$drive" "$work/script" > "$work/out" 2> "$work/all" || code=$?
  grep -v 'This plugin does not support' "$work/all" > "$work/err" || true
  if [ "$expected" != plays ]; then
    if [ "$code" -eq 1 ] && grep -q "line 2: add:" "$work/err" && grep -qF -- "$expected" "$work/err" &&
      [ ! -e "$work/movie.avi" ]; then
      echo "$file: refused: $(cat "$work/err")"
    else
      fail "$file: exit $code, $(cat "$work/err"), not refused with \"$expected\""
    fi
    return
  fi
  [ "$code" -eq 0 ] || { fail "$file: exit $code: $(cat "$work/err")"; return; }
  # The song as ffmpeg decodes all its frames, the encoder's delay and padding kept as the movie
  # keeps them: its length and its level.
  local length probed clip
  ffmpeg -v error -y -flags2 +skip_manual -i "$song" "$work/song.wav"
  length="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/song.wav")"
  probed="$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$song")"
  clip="$(grep -o 'Duration="[^"]*" Asset="MP3"' "$work/movie.xml" | sed 's/Duration="\(..\):\(..\):\(..\)\.\(..\)".*/\1 \2 \3 \4/' |
    awk '{ printf "%.3f", $1 * 3600 + $2 * 60 + $3 + $4 / 30 }')"
  # The clip's length: a header's frame count, or the constant-rate rule's 2 percent over the file.
  awk -v c="$clip" -v l="$length" 'BEGIN { exit !(c >= l - 0.05 && c <= l * 1.02 + 0.07) }' ||
    fail "$file: clip of $clip s for a song of $length s"
  local window song_level movie_level line=""
  for window in "0.1 0.4" "0.6 $(awk -v l="$length" 'BEGIN { print l - 0.5 }')" \
    "$(awk -v l="$length" 'BEGIN { print l - 0.45, l - 0.2 }')"; do
    set -- $window
    song_level="$(rms "$work/song.wav" "$1" "$2")"
    movie_level="$(rms "$work/movie.avi" "$1" "$2")"
    line+=" $1-$2 s: $movie_level dB (song $song_level)"
    near "$movie_level" "$song_level" || fail "$file: $movie_level dB at $1-$2 s, the song $song_level dB"
  done
  local after
  after="$(rms "$work/movie.avi" "$(awk -v l="$length" 'BEGIN { print l + 0.3 }')" 3.9)"
  below "$after" -50 || fail "$file: $after dB after the song's end"
  echo "$file: plays; song $length s decoded ($probed s by ffprobe), clip $clip s;$line; after its end $after dB"
}

for file in mpeg1-{44100,48000,32000}-{stereo,mono}.mp3 mpeg2-{22050,24000,16000}-{stereo,mono}.mp3 \
  mpeg25-{11025,12000,8000}-{stereo,mono}.mp3 cbr-noheader-{32000-stereo,16000-mono,11025-mono}.mp3 \
  vbr-xing-{44100-stereo,22050-mono,8000-mono}.mp3 vbr-noheader-{44100-stereo,48000-quiet-first,24000-mono}.mp3 \
  vbr-noheader-{12000-stereo,8000-mono}.mp3 vbri-44100-stereo.mp3 id3v23-id3v1-vbr.mp3 id3v1-only-cbr.mp3 \
  layer2-48000-stereo.mp3 layer2-22050-mono.mp3 layer1-44100-mono.mp3; do
  kind "$file" plays
done
cannot() { echo "The file $work/$1 cannot be read. It holds $2"; }
kind mpeg25-layer2.mp3 "$(cannot mpeg25-layer2.mp3 "sound of the MPEG-2.5 layer II kind, which Framewell cannot read.")"
kind mpeg25-layer1.mp3 "$(cannot mpeg25-layer1.mp3 "sound of the MPEG-2.5 layer I kind, which Framewell cannot read.")"
kind free-format.mp3 "$(cannot free-format.mp3 "sound of the free-format MPEG-1 layer III kind, which Framewell cannot read.")"
kind aac.mp3 "$(cannot aac.mp3 "no sound that Framewell can read.")"
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "mp3 kinds ok"
