#!/usr/bin/env bash
# What the program cannot do is told, never passed off as done: a table of bad inputs, full disks and
# missing files through both drivers. Each case exits 1 with one line that names the file at fault
# and says why, and leaves on disk what it must: no file under a name that claims a result, or what
# was captured before the disk filled, as a file that ffmpeg reads.
set -euo pipefail
probe="$1"
drive="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
mounted=""
trap '[ -n "$mounted" ] && umount "$mounted"; rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cd "$work"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# Small fixtures, made by an outside tool.
ff() { ffmpeg -nostdin -v error -y "$@"; }
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 3 -c:v mpeg2video -bf 2 -g 12 -b:v 4M -maxrate 7M \
  -bufsize 1835k -aspect 4:3 -f mpeg2video title.m2v
ff -f lavfi -i testsrc=size=720x576:rate=30000/1001 -t 1 -c:v mpeg2video -b:v 4M -maxrate 7M -bufsize 1835k \
  -f mpeg2video ntsc576.m2v
ff -f lavfi -i sine=sample_rate=48000 -t 3 -c:a ac3 -b:a 192k sound.ac3
python3 - <<'PY'
import re, struct
d = open("title.m2v", "rb").read()
b = bytearray(d)
h = d.find(b"\x00\x00\x01\xb3")
b[h + 4:h + 7] = b"\xff\xff\xff"
open("huge.m2v", "wb").write(b)
# Cut inside the first B picture after a P picture of the second GOP.
pics = [m.start() for m in re.finditer(b"\x00\x00\x01\x00", d)]
kind = lambda k: (d[pics[k] + 5] >> 3) & 7
k = next(k for k in range(12, len(pics) - 1) if kind(k - 1) == 2 and kind(k) == 3)
open("cut.m2v", "wb").write(d[:(pics[k] + pics[k + 1]) // 2])
open("silent.wav", "wb").write(b"RIFF" + struct.pack("<I", 36) + b"WAVEfmt " +
                               struct.pack("<IHHIIHH", 16, 1, 2, 48000, 192000, 4, 16) + b"data" + struct.pack("<I", 0))
PY
mkdir -p files
echo "a file" > files/a.txt
genisoimage -quiet -o good.iso files
head -c $(($(stat -c %s good.iso) - 1000)) good.iso > cut.iso
echo "not a disc" > notes.txt
head -c $((2352 * 75 * 2)) /dev/urandom > 'take "one".bin'
printf 'FILE "take \\042one\\042.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > named.cue
printf 'FILE "take \\042one\\042.bin" BINARY\n  TRACK 01 AUDIO\n  TRACK 02 AUDIO\n' > noindex.cue
printf 'FILE "take \\042one\\042.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 MODE1/2352\n    INDEX 01 00:01:00\n' > data.cue
printf 'FILE "gone.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > gone.cue
printf 'FILE "take \\042one\\042.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 10:00:00\n' > past.cue
head -c 6000 /dev/urandom > noise.cue
: > empty.dv
ff -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -target pal-dvd dvd.mpg
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -target pal-vcd vcd.mpg
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 -target pal-vcd -ar 48000 vcd48.mpg
python3 - <<'PY2'
import struct
def wav(name, bits, align):
    data = bytes(48000 * 4)
    open(name, "wb").write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                           struct.pack("<IHHIIHH", 16, 1, 2, 48000, 48000 * align, align, bits) + b"data" +
                           struct.pack("<I", len(data)) + data)
wav("bits0.wav", 0, 4)
wav("align0.wav", 16, 0)
wav("bits13.wav", 13, 4)
wav(b"F\xe9rien.wav", 16, 4)
PY2
# What the user gave stays as it was, whatever is refused: checked at the end, with the inputs below.
md5sum -- * > "$work/given.md5" 2> /dev/null || true
[ "$(wc -l < "$work/given.md5")" -ge 20 ] || fail "the given inputs were not all summed: $(wc -l < "$work/given.md5")"

# A disk that fills: a small tmpfs where one may be mounted here, else a limit on the size of a file.
mkdir -p small
if mount -t tmpfs -o size=2m tmpfs small 2>/dev/null; then mounted="$work/small"; fi
limited() { if [ -n "$mounted" ]; then "$@"; else (trap '' XFSZ; ulimit -f 2048; exec "$@"); fi; }

# Runs one case that must fail: its stderr must be one line holding TEXT; then LEFT must hold.
refused() { # NAME TEXT LEFT COMMAND...
  local name="$1" text="$2" left="$3"
  shift 3
  local code=0
  "$@" > "$work/out" 2> "$work/err" || code=$?
  if [ "$code" -ne 1 ]; then fail "$name: exit $code"; cat "$work/err"; return; fi
  [ "$(wc -l < "$work/err")" -eq 1 ] || { fail "$name: said $(wc -l < "$work/err") lines"; cat "$work/err"; }
  grep -qF -- "$text" "$work/err" || { fail "$name: said $(cat "$work/err"), not \"$text\""; }
  eval "$left" || fail "$name: left on disk: $left"
}
# A DVD that is refused leaves no disc in its folder: no VIDEO_TS of it, and no working folder
# (".VIDEO_TS.XXXXXX") of its make.
no_dvd() { [ ! -e "$1/VIDEO_TS/VTS_01_0.IFO" ] && [ -z "$(find "$1" -maxdepth 1 -name '.VIDEO_TS.*' 2>/dev/null)" ]; }
plays() { [ -s "$1" ] && [ -z "$(ffmpeg -nostdin -v error -i "$1" -f null - 2>&1)" ]; }

refused "capture onto a full disk" "disk would take no more" "plays small/full.avi" \
  limited "$probe" capture camera - 30 small/full.avi
# What a capture that the disk stopped says it kept is what its file holds.
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 4 -f lavfi -i sine=sample_rate=48000 -t 4 -c:v dvvideo -pix_fmt yuv420p \
  -c:a pcm_s16le -ac 2 -f dv tape.dv
kept_as_said() { # FILE: the frames the message counts are those ffprobe reads
  local said held
  said="$(grep -o '[0-9]* frames\.' "$work/err" | grep -o '[0-9]*')"
  held="$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1")"
  [ -n "$said" ] && [ "$said" = "$held" ] || { echo "said ${said:-nothing} frames, the file holds $held"; return 1; }
}
rm -f small/full.avi
refused "DV capture onto a full disk" "disk would take no more" "plays small/dv.avi && kept_as_said small/dv.avi" \
  limited "$probe" capture dv-pal - 30 small/dv.avi tape.dv
rm -f small/dv.avi
limited "$probe" capture camera - 30 small/full.avi > /dev/null 2>&1 || true
head -c $((3 * 1024 * 1024)) /dev/urandom > files/noise.bin
refused "image onto a full disk" "the image cannot be made: " "[ -z \"\$(ls -A small | grep iso)\" ]" \
  limited "$probe" image files small/full.iso
rm files/noise.bin
refused "rip onto a full disk" "can't copy track 1 into small/r.wav: " "[ -z \"\$(ls -A small | grep wav)\" ]" \
  limited "$probe" rip named.cue 1 small/r.wav
refused "music onto a full disk" "disk full (" "[ -z \"\$(ls -A small | grep wav)\" ]" \
  limited "$probe" music - - 60 small/m.wav
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -t 8 -target pal-vcd long.mpg
refused "video CD onto a full disk" "cannot write small/long.bin: " "[ -z \"\$(ls -A small | grep 'long\\|VCD')\" ]" \
  limited "$probe" vcd long.mpg small/long.cue
refused "capture from a camcorder without a tape" "got nothing from the device" "true" \
  "$probe" capture dv-pal - 1 notape.avi missing.dv
refused "capture from an empty tape" "got nothing from the device" "true" \
  "$probe" capture dv-pal - 1 empty.avi empty.dv
refused "capture from a tape box's empty tape" "got nothing from the device" "true" \
  "$probe" capture micromv - 1 mmv.mpg empty.dv
refused "capture into a missing folder" "cannot find the path" "[ ! -e nowhere ]" \
  "$probe" capture camera - 1 nowhere/x.avi
refused "chapter past the video's end" "lies past the end of title.m2v" "no_dvd dvd1" \
  "$probe" dvd dvd1 title.m2v sound.ac3 chapters=1,100
refused "picture size no disc takes" "is 4095 x 4095" "no_dvd dvd2" \
  "$probe" dvd dvd2 huge.m2v sound.ac3
refused "576 lines at 29.97" "is 720 x 576 at 29.97" "no_dvd dvd3" \
  "$probe" dvd dvd3 ntsc576.m2v sound.ac3
refused "sound without samples" "silent.wav holds no sound" "no_dvd dvd4" \
  "$probe" dvd dvd4 title.m2v silent.wav
refused "stream cut inside a picture" "Invalid GOP Syntax" "no_dvd dvd5" \
  "$probe" dvd dvd5 cut.m2v sound.ac3
refused "folder for a video" "is not a file" "true" \
  "$probe" dvd dvd6 files sound.ac3
refused "disc folder inside a file" "cannot make the folder notes.txt/dvd: Not a directory" "true" \
  "$probe" dvd notes.txt/dvd title.m2v sound.ac3
refused "image cut inside a sector" "cut.iso is cut inside a sector" "[ ! -e burnt.iso ]" \
  "$probe" burn cut.iso stdio:"$work/burnt.iso"
refused "recorder in a missing folder" "no recorder at stdio:$work/nowhere/x.iso" "[ ! -e nowhere ]" \
  "$probe" burn good.iso stdio:"$work/nowhere/x.iso"
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -t 2 -c:v mpeg2video -c:a ac3 \
  -f mpegts ac3.ts
refused "transport stream with AC-3 sound" "ac3.ts carries its sound as AC-3 in a transport stream" \
  "[ ! -e ts.m2v ] && [ ! -e ts.ac3 ] && [ -z \"\$(ls -A | grep '^\\.ts\\.')\" ]" "$probe" demux ac3.ts ts.m2v ts.ac3
# AC-3 before MPEG sound: the first sound is the AC-3, and no later one is written in its place.
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=48000 -f lavfi -i sine=f=880:sample_rate=48000 \
  -t 2 -map 0:v -map 1:a -map 2:a -c:v mpeg2video -c:a:0 ac3 -c:a:1 mp2 -f mpegts ac3mp2.ts
refused "transport stream with AC-3 and then MPEG sound" "ac3mp2.ts carries its sound as AC-3 in a transport stream" \
  "[ ! -e ts2.m2v ] && [ ! -e ts2.ac3 ]" "$probe" demux ac3mp2.ts ts2.m2v ts2.ac3
refused "copy of a file in no image format" "none of the image formats" "[ ! -e copy.iso ]" \
  "$probe" copy notes.txt copy.iso
# A sheet whose data file is a folder: the burn says what is wrong with the image, not with the recorder.
mkdir -p tracks
printf 'FILE "tracks" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' > folder.cue
refused "burn of a sheet whose file is a folder" "names the file tracks, which cannot be read: Is a directory" \
  "[ ! -e folder-burnt.bin ]" "$probe" burn folder.cue stdio:"$work/folder-burnt.bin"
refused "rip of a track without INDEX 01" "track 1 of the cue sheet $work/noindex.cue has no INDEX 01" \
  "[ ! -e noindex.wav ]" "$probe" rip noindex.cue 1 noindex.wav
refused "rip of a data track" "track 2 of $work/data.cue is a data track" "[ ! -e data.wav ]" \
  "$probe" rip data.cue 2 data.wav
refused "rip of a sheet whose file is gone" "names the file $work/gone.bin" "[ ! -e gone.wav ]" \
  "$probe" rip gone.cue 1 gone.wav
refused "video CD of a DVD's stream" "dvd.mpg cannot go on a video CD: its pictures are MPEG-2, 720 x 576" \
  "[ ! -e dvd-vcd.cue ] && [ ! -e dvd-vcd.bin ]" "$probe" vcd dvd.mpg dvd-vcd.cue
refused "super video CD of a video CD's stream" "vcd.mpg cannot go on a super video CD: its pictures are MPEG-1" \
  "[ ! -e vcd-svcd.cue ]" "$probe" svcd vcd.mpg vcd-svcd.cue
refused "video CD with 48 kHz sound" "its sound is MPEG-1 layer 2 at 48000 Hz" "[ ! -e vcd48.cue ]" \
  "$probe" vcd vcd48.mpg vcd48.cue
# A video CD's sound is 224 kbit/s in two channels.
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -target pal-vcd -b:a 384k vcd384.mpg
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -target pal-vcd -ac 1 -b:a 64k \
  vcdmono.mpg
refused "video CD with 384 kbit/s sound" "its sound is MPEG-1 layer 2 at 44100 Hz, 384 kbit/s in stereo" \
  "[ ! -e vcd384.cue ] && [ ! -e vcd384.bin ]" "$probe" vcd vcd384.mpg vcd384.cue
refused "video CD with sound in one channel" "64 kbit/s in one channel, and a video CD takes" "[ ! -e vcdmono.cue ]" \
  "$probe" vcd vcdmono.mpg vcdmono.cue
refused "copy of a sheet whose INDEX lies past its file" "starts at sector 45000, past the end of" \
  "[ ! -e past-copy.cue ] && [ ! -e past-copy.bin ]" "$probe" copy past.cue past-copy.cue
refused "copy of noise named as a cue sheet" "Not a cue sheet: noise.cue" "[ ! -e noise-copy.cue ]" \
  "$probe" copy noise.cue noise-copy.cue
refused "rip of noise named as a cue sheet" "the cue sheet $work/noise.cue cannot be read" "[ ! -e noise.wav ]" \
  "$probe" rip noise.cue 1 noise.wav
# A cue sheet that is a named pipe is refused at once, never waited on for a writer.
mkfifo piped.cue
refused "rip of a cue sheet that is a named pipe" "the cue sheet $work/piped.cue is no cue sheet" "[ ! -e piped.wav ]" \
  "$probe" rip piped.cue 1 piped.wav
rm piped.cue
# An image to copy or a file to capture into that is a named pipe is refused at once; on a program
# that waited for the pipe's other end, the time limit ends the case and it fails.
mkfifo piped.iso piped-capture.avi
refused "copy of an image that is a named pipe" "piped.iso: it is not a file" "[ ! -e piped-copy.iso ]" \
  timeout 60 "$probe" copy piped.iso piped-copy.iso
refused "capture into a named pipe" "the capture into piped-capture.avi could not be prepared" "[ -p piped-capture.avi ]" \
  timeout 60 "$probe" capture camera - 1 piped-capture.avi
rm piped.iso piped-capture.avi
refused "chapter time that is no number" "chapter time is not a number of seconds: \"nan\"" \
  "[ ! -e dvd7 ]" "$probe" dvd dvd7 title.m2v sound.ac3 chapters=nan
refused "chapter before the start" "chapter time -1 lies before the title's start" "[ ! -e dvd8 ]" \
  "$probe" dvd dvd8 title.m2v sound.ac3 chapters=-1
refused "chapters out of order" "chapter times must rise, and 2 follows 4" "[ ! -e dvd9 ]" \
  "$probe" dvd dvd9 title.m2v sound.ac3 chapters=4,2
refused "sound of no sample size" "DVD can support only PCM of 9 to 24 bits, not 0 : bits0.wav" "no_dvd dvd10" \
  "$probe" dvd dvd10 title.m2v bits0.wav
refused "sound of no block size" "Wave block align 0 does not fit 2 channels of 16 bits : align0.wav" \
  "no_dvd dvd11" "$probe" dvd dvd11 title.m2v align0.wav
refused "beats of a text" "notes.txt holds no sound that the analyser takes" "true" "$probe" beats notes.txt
refused "scenes of a text" "notes.txt holds no video that the scene detection takes" "true" "$probe" scenes notes.txt
refused "beats of a file that is gone" "cannot read gone.wav: No such file or directory" "true" "$probe" beats gone.wav
refused "burn onto a closed DVD-R" "the disc is closed, and nothing more can be written on it" "true" \
  "$probe" burn good.iso sim:dvd-r:closed
refused "music of a length it cannot have" "a whole number from 3 to 7200, not 0.001" "[ ! -e short.wav ]" \
  "$probe" music - - 0.001 short.wav
# A make that fails midway leaves an older file of its name as it was, and nothing half made beside it.
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 1 -c:v dvvideo -pix_fmt yuv420p -f dv whole.dv
head -c $((144000 * 10 + 5000)) whole.dv > cut.dv
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 1 -pix_fmt yuyv422 -f rawvideo whole.yuv
head -c $((720 * 576 * 2 * 2 + 1000)) whole.yuv > short.yuv
older() { [ "$(cat "$1")" = older ] && [ -z "$(find . -maxdepth 1 -name ".$1.*")" ]; }
for made in older.yuv older.dv older.m2v; do echo older > "$made"; done
refused "decode of a DV stream cut inside a frame" "the stream ends inside frame 10" "older older.yuv" \
  "$probe" decode cut.dv older.yuv
refused "encode to DV of pictures cut short" "the input ends inside picture 2" "older older.dv" \
  "$probe" encode dv short.yuv older.dv pal
refused "encode to MPEG-2 of pictures cut short" "the input ends inside picture 2" "older older.m2v" \
  "$probe" encode mpeg2 short.yuv older.m2v pal 4000
# A burn onto a file drive, and a video CD whose sheet cannot be written, leave an older disc file,
# and an older .bin, as they were.
mkdir -p noise && head -c $((3 * 1024 * 1024)) /dev/urandom > noise/noise.bin && genisoimage -quiet -o noise.iso noise
echo older > older.iso
refused "burn onto a file drive whose file fills" "cannot burn noise.iso onto stdio:$work/older.iso: " "older older.iso" \
  bash -c 'trap "" XFSZ; ulimit -f 1024; exec "$@"' - "$probe" burn noise.iso stdio:"$work/older.iso"
echo older > older.bin && mkdir older.cue
refused "video CD whose sheet is a folder" "cannot write older.cue: Is a directory" "older older.bin && [ -d older.cue ]" \
  "$probe" vcd vcd.mpg older.cue
# No output is written over an input, whatever name it is given: a link, a folder reached through a
# link, a hard link or another spelling of the path. Each is refused and the input stays byte for byte.
ff -f lavfi -i sine=sample_rate=48000 -t 2 -ac 2 tone.wav
ff -f lavfi -i sine=sample_rate=48000 -t 1 -c:a mp2 sound.mp2
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 2 -f lavfi -i sine=sample_rate=48000 -t 2 -c:v dvvideo \
  -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f avi src.avi
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 1 -pix_fmt yuyv422 -f rawvideo raw.yuv
ff -f lavfi -i testsrc=size=720x576:rate=25 -t 8 -f lavfi -i sine=sample_rate=48000 -t 8 -c:v dvvideo \
  -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f avi eight.avi
mkdir -p real menu/VIDEO_TS
cp src.avi real/src.avi
cp title.m2v menu/VIDEO_TS/title.m2v
ln -s real link
ln title.m2v hard.m2v
ln -s long.mpg movie.bin
inputs=(tone.wav sound.mp2 src.avi raw.yuv title.m2v long.mpg real/src.avi menu/VIDEO_TS/title.m2v good.iso
  'take "one".bin' named.cue)
md5sum "${inputs[@]}" > inputs.md5
unchanged() { md5sum --quiet -c inputs.md5; }
refused "encode onto its own input" "cannot write tone.wav: it is the input tone.wav itself" unchanged \
  "$probe" encode ac3 tone.wav tone.wav 192
refused "encode through a linked folder" "it is the input link/src.avi itself" unchanged \
  "$probe" encode mp2 link/src.avi real/src.avi 192
refused "encode to DV over its raw input" "it is the input raw.yuv itself" unchanged \
  "$probe" encode dv raw.yuv "$work/raw.yuv" pal
refused "encode to MPEG-2 over a hard link of its input" "it is the input hard.m2v itself" unchanged \
  "$probe" encode mpeg2 hard.m2v title.m2v pal 4000
refused "decode onto its input by another path" "it is the input sound.mp2 itself" unchanged \
  "$probe" decode sound.mp2 ./link/../sound.mp2
refused "demux onto its input" "cannot write long.mpg: it is the input long.mpg itself" unchanged \
  "$probe" demux long.mpg long.mpg -
refused "demux into one file twice" "cannot write link/both: it is the output real/both as well" \
  "[ ! -e real/both ] && unchanged" "$probe" demux long.mpg real/both link/both
refused "mux onto its video" "cannot write title.m2v: it is the input title.m2v itself" unchanged \
  "$probe" mux dvd title.m2v sound.mp2 title.m2v
refused "frame onto its movie" "cannot write src.avi: it is the input src.avi itself" unchanged \
  "$probe" frame src.avi 0 src.avi
refused "video CD whose data file is its stream" "cannot write movie.bin: it is the input movie.bin itself" \
  "[ ! -e movie.cue ] && unchanged" "$probe" vcd movie.bin movie.cue
refused "image inside the folder it holds" "lies inside the folder files that the image holds" \
  "[ ! -e files/self.iso ] && unchanged" "$probe" image files link/../files/self.iso
refused "DVD over the folder its video lies in" "the input menu/VIDEO_TS/title.m2v lies inside it" \
  "[ ! -e menu/VIDEO_TS/VIDEO_TS.IFO ] && unchanged" "$probe" dvd menu menu/VIDEO_TS/title.m2v sound.ac3
refused "burn onto its own image" "cannot write $work/good.iso: it is the input good.iso itself" unchanged \
  "$probe" burn good.iso stdio:"$work/good.iso"
refused "rip over the disc image's data" "cannot write take \"one\".bin: the disc is read from it" unchanged \
  "$probe" rip named.cue 1 'take "one".bin'
refused "capture onto the tape it plays" "cannot write src.avi: it is the input src.avi itself" unchanged \
  "$probe" capture dv-pal - 1 src.avi src.avi
# The whole program: the make-movie panel, the project save and the capture window, through a link.
drive_refused() { # NAME TEXT LEFT SCRIPT-LINES...
  local name="$1" text="$2" left="$3"
  shift 3
  printf '%s\n' "$@" > "$work/case.script"
  local code=0
  "$drive" "$work/case.script" > "$work/out" 2> "$work/all" || code=$?
  grep -v 'This plugin does not support' "$work/all" > "$work/err" || true
  if [ "$code" -ne 1 ]; then fail "$name: exit $code"; cat "$work/err"; return; fi
  [ "$(wc -l < "$work/err")" -eq 1 ] || { fail "$name: said $(wc -l < "$work/err") lines"; cat "$work/err"; }
  grep -qF -- "$text" "$work/err" || fail "$name: said $(cat "$work/err"), not \"$text\""
  eval "$left" || fail "$name: left on disk: $left"
}
in_use="The movie cannot be saved over src.avi: the movie uses this file."
drive_refused "make over the movie's source through a linked folder" "$in_use" unchanged \
  "album \"$work/link/src.avi\"" add-scenes "make dv \"$work/real/src.avi\""
drive_refused "make over the album's video" "$in_use" unchanged \
  "album \"$work/eight.avi\"" add-scenes "album \"$work/link/src.avi\"" "make dv \"$work/link/../real/src.avi\""
drive_refused "project saved over the album's video" "$in_use" unchanged \
  "album \"$work/link/src.avi\"" "save \"$work/real/src.avi\""
drive_refused "movie written as XML over its source" "$in_use" unchanged \
  "album \"$work/link/src.avi\"" add-scenes "export-xml \"$work/real/./src.avi\""
drive_refused "capture over the movie's source" "$in_use" unchanged "device dv-camcorder \"$work/tape.dv\"" \
  "album \"$work/real/src.avi\"" add-scenes "capture 1 \"$work/link/src.avi\""
# Two programs making one file: the second, while the first holds its working file, is told the
# file is in use; the first, held still meanwhile, goes on to a whole file.
mkdir -p "$work/home2" "$work/run2" && chmod 700 "$work/run2"
printf 'album "%s"\nadd-scenes\nmake mpeg:2 "%s"\n' "$work/eight.avi" "$work/same.mpg" > two.script
"$drive" two.script > "$work/first.out" 2>&1 &
first=$!
for _ in $(seq 1200); do
  [ -n "$(find "$work" -mindepth 2 -maxdepth 2 -path "$work/.same.mpg.*/same.mpg" -size +0 2>/dev/null)" ] && break
  kill -0 "$first" 2>/dev/null || break
  sleep 0.05
done
kill -STOP "$first"
HOME="$work/home2" XDG_RUNTIME_DIR="$work/run2" drive_refused "second make into a file being made" \
  "$work/same.mpg cannot be written. Framewell may not change the file: it is protected or in use." \
  "[ ! -e same.mpg ]" "album \"$work/eight.avi\"" add-scenes "make mpeg:2 \"$work/same.mpg\""
kill -CONT "$first"
wait "$first" || fail "the first make into one file: $(grep -v 'plugin' "$work/first.out")"
[ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 same.mpg)" = 200 ] ||
  fail "the first make into one file does not hold its 200 frames"
[ -z "$(find "$work" -maxdepth 1 -name '.same.mpg.*')" ] || fail "a make left its working file"
# A name longer than a folder takes is told as that, for a make and for a project.
too_long="$(printf 'n%.0s' $(seq 260))"
drive_refused "make into a name longer than a folder takes" \
  "$too_long.avi cannot be written. Its name is longer than the 255 bytes that a folder takes." unchanged \
  "album \"$work/src.avi\"" add-scenes "make dv \"$work/$too_long.avi\""
drive_refused "project saved under a name longer than a folder takes" \
  "$too_long.fwm cannot be saved. Its name is longer than the 255 bytes that a folder takes." unchanged \
  "album \"$work/src.avi\"" add-scenes "save \"$work/$too_long.fwm\""

# A WAVE of a kind of sound that no reader takes is refused when it is added, named with what it
# holds: never taken in to make the movie silent, nor left to a make that blames the folder.
sox -n -r 8000 -c 1 -e gsm-full-rate gsm.wav synth 2 sine 440 gain -3
sox -n -r 48000 -c 2 -e ima-adpcm ima2.wav synth 2 sine 440 gain -3
sox -n -r 48000 -c 1 -e ima-adpcm ima1.wav synth 2 sine 440 gain -3
sox -n -r 48000 -c 2 -e ms-adpcm ms2.wav synth 2 sine 440 gain -3
ff -f lavfi -i sine=r=48000:d=2 -ac 1 -c:a adpcm_ms msff1.wav
ff -f lavfi -i sine=r=48000:d=2 -ac 2 -c:a libmp3lame -f wav mp3.wav
ff -f lavfi -i sine=r=48000:d=2 -ac 2 -c:a mp2 -f wav mp2.wav
while read -r file kind; do
  drive_refused "sound of the $kind kind in $file" \
    "The file $work/$file cannot be read. It holds sound of the $kind kind, which Framewell cannot read." \
    "[ ! -e kind.avi ]" "add \"$work/$file\" Music 0" "make dv \"$work/kind.avi\""
done <<'KINDS'
gsm.wav GSM
ima2.wav IMA ADPCM
ima1.wav IMA ADPCM
ms2.wav MS ADPCM
msff1.wav MS ADPCM
mp3.wav MP3-in-WAVE
mp2.wav MPEG-in-WAVE
KINDS
# Samples in more bytes than they need lie left-justified there, as the WAVE header allows: each is
# read as a sample of its whole share, and the movie made of it holds its 440 Hz tone at its level.
python3 - <<'PY'
import math, struct
def wave(name, bits, align, channels, tag=1, rate=48000, seconds=2):
    share = align // channels
    frames = bytearray()
    for i in range(rate * seconds):
        sample = int(round(0.5 * math.sin(2 * math.pi * 440 * i / rate) * ((1 << (bits - 1)) - 1)))
        frames += ((sample << (share * 8 - bits)) & ((1 << (share * 8)) - 1)).to_bytes(share, "little") * channels
    fmt = struct.pack("<HHIIHH", tag, channels, rate, rate * align, align, bits)
    open(name, "wb").write(b"RIFF" + struct.pack("<I", 20 + len(fmt) + len(frames)) + b"WAVEfmt " +
                           struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(frames)) + frames)
for bits, align, channels in ((24, 8, 2), (16, 8, 2), (24, 12, 3), (20, 6, 2), (20, 8, 2), (13, 4, 2)):
    wave("share%d-%d-%d.wav" % (bits, align, channels), bits, align, channels)
PY
# The level (dB) and frequency (Hz) of a movie's sound from 0.5 s to 1.5 s, as ffmpeg decodes it.
tone() {
  ffmpeg -nostdin -v error -i "$1" -map 0:a:0 -ss 0.5 -t 1 -ac 1 -f s16le -acodec pcm_s16le - | python3 -c '
import math, struct, sys
data = sys.stdin.buffer.read()
s = struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]) or (0,)
rms = math.sqrt(sum(x * x for x in s) / len(s)) / 32768
crossings = sum(1 for a, b in zip(s, s[1:]) if (a < 0) != (b < 0))
print("%.0f %.0f" % (20 * math.log10(rms) if rms > 0 else -999, crossings / 2 / (len(s) / 48000)))'
}
for shared in share*.wav; do
  printf 'add "%s" Music 0\nmake dv "%s"\n' "$work/$shared" "$work/$shared.avi" > share.script
  if "$drive" share.script > "$work/out" 2> "$work/err"; then
    read -r level frequency <<<"$(tone "$shared.avi")"
    [ "$level" = -9 ] && [ "$frequency" = 440 ] || fail "$shared made a movie whose sound is $level dB at $frequency Hz, not -9 dB at 440"
  else
    fail "$shared: $(grep -v plugin "$work/err")"
  fi
done

# A disc made into a folder that cannot be written is told at once, and made nowhere else instead.
mkdir -p readonly
if mount -t tmpfs -o size=1m,ro tmpfs readonly 2>/dev/null; then
  drive_refused "disc made into a folder that cannot be written" \
    "The working files cannot be kept in $work/readonly: Read-only file system." \
    "[ -z \"\$(find \"$HOME\" -name disc.iso)\" ]" "album \"$work/src.avi\"" add-scenes "make-disc dvd \"$work/readonly\""
  umount readonly
fi

# A picture gone since the movie was saved makes no black pictures: the make names it.
ff -f lavfi -i testsrc=size=320x240 -frames:v 1 gone.png
printf 'add "%s/gone.png" Video_1 0\nsave "%s/gone.fwm"\n' "$work" "$work" > gone.script
"$drive" gone.script > /dev/null 2>&1 || fail "a movie of a picture was not saved"
rm gone.png
drive_refused "make of a picture that is gone" "The file $work/gone.png is missing: it was moved or deleted." \
  "[ ! -e gone.avi ]" "answer no" "open \"$work/gone.fwm\"" "make dv \"$work/gone.avi\""
# A picture or a video of the movie replaced by a named pipe is no file to read: the make names it,
# and nothing waits for a writer that never comes.
ff -f lavfi -i testsrc=size=320x240 -frames:v 1 piped.png
ff -f lavfi -i testsrc=size=720x576:rate=25:duration=1 -c:v dvvideo -pix_fmt yuv420p piped.avi
printf 'album "%s/piped.avi"\nadd-scenes\nadd "%s/piped.png" Video_1 0\nsave "%s/piped.fwm"\n' "$work" "$work" "$work" > piped.script
"$drive" piped.script > /dev/null 2>&1 || fail "a movie of a picture and a video was not saved"
for piped in piped.png piped.avi; do
  rm "$piped" && mkfifo "$piped"
  drive_refused "make of a $piped that became a named pipe" "The file $work/$piped is missing: it was moved or deleted." \
    "[ ! -e piped.dv.avi ]" "answer no" "open \"$work/piped.fwm\"" "make dv \"$work/piped.dv.avi\""
  rm "$piped"
  [ "$piped" = piped.png ] && ff -f lavfi -i testsrc=size=320x240 -frames:v 1 piped.png
done

# A type-1 DV file, one stream of DV with its sound, opens in the scenes album with its two scenes,
# and the movie made of them holds its frames as they were.
ff -f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -f lavfi -i smptebars=size=720x576:rate=25:duration=2 \
  -f lavfi -i sine=sample_rate=48000:duration=4 -filter_complex "[0:v][1:v]concat=n=2:v=1[v]" -map "[v]" -map 2:a \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f dv cuts.dv
python3 "$here/type1_avi.py" cuts.dv type1.avi
printf '%s\n' 'set Capture "Scene detect" 1' "album \"$work/type1.avi\"" add-scenes duration \
  "make dv \"$work/type1-made.avi\"" > type1.script
if "$drive" type1.script > "$work/out" 2> "$work/err"; then
  grep -q '^album [0-9]* 2$' "$work/out" || fail "the type-1 file's album: $(grep '^album' "$work/out")"
  frames() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | cut -d, -f6; }
  [ "$(frames type1-made.avi)" = "$(frames cuts.dv)" ] || fail "the movie of a type-1 file does not hold its frames"
else
  fail "a type-1 DV file in the scenes album: $(grep -v plugin "$work/err")"
fi

# DV of each kind that ffmpeg writes, all under 'dvsd', and under the codes of other writers: the two
# kinds of 25 Mb/s are read as their frames' headers say (4:1:1 at 625 lines as well), in the album,
# a make and a frame; 50 and 100 Mb/s are refused where the file is taken, by name. A DV file with
# four sound channels makes its movie with the first pair.
# A second of a test picture at SIZE and RATE, and of a tone of HZ at RATE; DV of that sampling.
picture() { echo -f lavfi -i "testsrc=size=$1:rate=$2"; }
tone() { echo -f lavfi -i "sine=f=$1:r=$2"; }
dv_of() { echo -t 1 -pix_fmt "$1" -c:v dvvideo; }
ff $(picture 720x576 25) $(tone 440 48000) $(dv_of yuv411p) -c:a pcm_s16le -ac 2 pro.avi
ff $(picture 720x576 25) $(tone 440 48000) $(dv_of yuv420p) -c:a pcm_s16le -ac 2 dvpp.avi
ff $(picture 720x576 25) $(dv_of yuv422p) dv50.avi
ff $(picture 1280x1080 30000/1001) $(dv_of yuv422p) dvhd.avi
ff $(picture 720x576 25) $(tone 440 32000) $(tone 660 32000) $(tone 880 32000) $(tone 1100 32000) $(dv_of yuv411p) \
  -filter_complex "[1:a][2:a][3:a][4:a]join=inputs=4:channel_layout=4.0[a]" -map 0:v -map "[a]" -c:a pcm_s16le four.avi
ff -i pro.avi -c copy -f dv pro.dv
python3 "$here/type1_avi.py" pro.dv pro1.avi
python3 - <<'PY3'
# Another writer's code for DV of the consumer kind: in the video stream's header and its format.
d = bytearray(open("dvpp.avi", "rb").read())
h = d.find(b"strh")
f = d.find(b"strf", h)
d[h + 12:h + 16] = d[f + 24:f + 28] = b"dvpp"
open("dvpp.avi", "wb").write(d)
PY3
md5sum pro.avi dvpp.avi dv50.avi dvhd.avi four.avi pro1.avi > dv.md5
# The luma PSNR of a made movie's pictures against ffmpeg's own decoding of the source, at the
# movie's size.
luma_psnr() { # MADE SOURCE
  local size
  size="$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0:s=x "$1")"
  ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[0:v]format=yuv444p[m];[1:v]scale=${size/x/:},format=yuv444p[s];[m][s]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p'
}
at_least() { awk -v a="${1:-0}" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
for dv in pro dvpp pro1; do
  printf 'album "%s"\nadd-scenes\nmake mpeg:2 "%s"\n' "$work/$dv.avi" "$work/$dv.mpg" > dv.script
  if "$drive" dv.script > "$work/out" 2> "$work/err"; then
    got="$(luma_psnr "$dv.mpg" "$dv.avi")"
    at_least "$got" 28 || fail "the movie of $dv.avi is not its pictures: PSNR ${got:-none}"
  else
    fail "a movie of $dv.avi: $(grep -v plugin "$work/err")"
  fi
  if "$probe" frame "$dv.avi" 10 "$dv.png" 2> "$work/err"; then
    ff -i "$dv.avi" -vf "select=eq(n\,10)" -frames:v 1 "$dv.ref.png"
    got="$(luma_psnr "$dv.png" "$dv.ref.png")"
    at_least "$got" 30 || fail "frame 10 of $dv.avi is not its picture: PSNR ${got:-none}"
  else
    fail "frame of $dv.avi: $(cat "$work/err")"
  fi
done
for kind in "dv50 DVCPRO50" "dvhd DVCPRO HD"; do
  file="${kind%% *}.avi" name="${kind#* }"
  said="It holds video of the $name kind, which Framewell cannot read."
  drive_refused "$name video in the album" "The video $work/$file can't be opened. $said" "[ ! -e $file.mpg ]" \
    "album \"$work/$file\"" add-scenes "make mpeg:2 \"$work/$file.mpg\""
  drive_refused "$name video on a track" "the video $work/$file cannot be read. $said" "[ ! -e $file.mpg ]" \
    "add \"$work/$file\" Video_1 0" "make mpeg:2 \"$work/$file.mpg\""
  refused "frame of $name video" "the video $file cannot be read. $said" "[ ! -e $file.png ]" \
    "$probe" frame "$file" 0 "$file.png"
done
printf 'album "%s"\nadd-scenes\nmake dv "%s"\n' "$work/four.avi" "$work/four.dv.avi" > dv.script
if "$drive" dv.script > "$work/out" 2> "$work/err"; then
  # Left and right are the source's first pair, each at its tone and its level.
  sound() { # FILE CHANNEL: the level in dB and the tone in Hz of one channel
    ffmpeg -nostdin -v error -i "$1" -af "pan=mono|c0=c$2" -ar 48000 -f s16le - | python3 -c "
import math, struct, sys
d = sys.stdin.buffer.read(); x = struct.unpack('<%dh' % (len(d) // 2), d) or (0,)
rms = math.sqrt(sum(v * v for v in x) / len(x)) or 1
print('%.1f dB %d Hz' % (20 * math.log10(rms / 32768), sum(1 for i in range(1, len(x)) if x[i - 1] < 0 <= x[i]) * 48000 // len(x)))"
  }
  for channel in 0 1; do
    made="$(sound four.dv.avi $channel)" source="$(sound four.avi $channel)"
    awk -v m="$made" -v s="$source" 'BEGIN { split(m, a, " "); split(s, b, " ");
      exit !(a[1] - b[1] < 0.5 && b[1] - a[1] < 0.5 && a[3] - b[3] <= 5 && b[3] - a[3] <= 5) }' ||
      fail "channel $channel of the movie of a four-channel DV file is at $made, the source's at $source"
  done
else
  fail "a movie of a four-channel DV file: $(grep -v plugin "$work/err")"
fi
md5sum --quiet -c dv.md5 || fail "a DV file that was given is changed"

# The sheet's FILE line names the data, whatever the sheet's own name.
"$probe" rip named.cue 1 named.wav 2> "$work/err" || fail "rip of the file the sheet names: $(cat "$work/err")"
cmp -s <(tail -c +47 named.wav) 'take "one".bin' || fail "the rip does not hold the file the sheet names"
# A video CD image for a name with double quotes: its sheet names its data file so that cdrdao reads it.
ff -f lavfi -i testsrc=size=352x288:rate=25 -f lavfi -i sine=sample_rate=44100 -t 1 -target pal-vcd vcd.mpg
"$probe" vcd vcd.mpg 'video "cd".cue' 2> "$work/err" || fail "video CD for a quoted name: $(cat "$work/err")"
cdrdao show-toc 'video "cd".cue' > /dev/null 2>&1 || fail "cdrdao cannot read the sheet made for a quoted name"

# 13 bits in two bytes are read as what they are, 16-bit samples; a name that is not UTF-8 keeps its bytes.
"$probe" dvd dvd13 title.m2v bits13.wav 2> "$work/err" || fail "13-bit sound: $(cat "$work/err")"
"$probe" beats "$(printf 'F\xe9rien.wav')" > /dev/null 2> "$work/err" || fail "beats of a name in Latin-1: $(cat "$work/err")"
"$probe" vcd vcd.mpg "$(printf 'F\xe9rien.cue')" 2> "$work/err" || fail "video CD of a name in Latin-1: $(cat "$work/err")"
[ -s "$(printf 'F\xe9rien.bin')" ] || fail "the video CD's data is not under its name in Latin-1"
# A name of 255 bytes, the longest a folder takes, works where its working names would be longer.
long="$(printf 'v%.0s' $(seq 251))"
"$probe" vcd vcd.mpg "$long.cue" 2> "$work/err" || fail "video CD of a 255-byte name: $(cat "$work/err")"
vcd-info -q --no-banner -c "$long.cue" 2>&1 | grep -q 'VCD 2.0 detected' || fail "vcd-info reads no video CD of a 255-byte name"
md5sum --quiet -c "$work/given.md5" "$work/inputs.md5" || fail "a file that was given is changed"

# The whole program: a folder where the camcorder's tape file should be is a cassette it refuses.
mkdir -p tapes
printf 'device dv-camcorder tapes\ncapture 1 %s\n' "$work/fromtape.avi" > tape.script
code=0
"$drive" tape.script > "$work/out" 2> "$work/err" || code=$?
[ "$code" -eq 1 ] || { fail "capture from a folder for a tape: exit $code"; cat "$work/out" "$work/err"; }
grep -q "terminate\|ios_base" "$work/err" && fail "capture from a folder for a tape aborted: $(cat "$work/err")"
# Nothing was captured, and the window says so rather than that what was captured is kept.
grep -q "got nothing from the device" "$work/err" || fail "capture from a folder for a tape said: $(cat "$work/err")"
# Nor is anything left under the capture's name: no file, and no scene list beside it.
left="$(ls "$work" | grep '^fromtape' || true)"
[ -z "$left" ] || fail "a capture that got nothing left $left"

# Paths far past 260 bytes, in deep folders and with a name of 255 bytes: the video, a picture, a
# sound, the project saved and opened again, the movie made, a capture and a disc's working folder
# are all taken, and the movie made there holds what the same movie made under a short path holds.
deep_folder() { # ROOT BYTES: a folder of that many bytes of path, made of names of 200 bytes
  local at="$1"
  while [ $((${#at} + 201)) -lt "$2" ]; do at="$at/$(printf 'd%.0s' $(seq 200))"; done
  at="$at/$(printf 'e%.0s' $(seq $(($2 - ${#at} - 1))))"
  mkdir -p "$at" && echo "$at"
}
made_frames() { ffmpeg -nostdin -v error -i "$1" -map 0 -f framemd5 - | grep -v '^#' | cut -d, -f6; }
ff -f lavfi -i testsrc=size=320x240 -frames:v 1 deep.png
video_name="$(printf 'v%.0s' $(seq 251))" made_name="$(printf 'm%.0s' $(seq 251))"
mkdir -p shallow
made_under() { # FOLDER: the movie of a video of a 255-byte name, a picture and a sound, saved, opened and made
  cp src.avi "$1/$video_name.avi" && cp deep.png tone.wav "$1/"
  printf '%s\n' "album \"$1/$video_name.avi\"" add-scenes "add \"$1/deep.png\" Video_1 0" "add \"$1/tone.wav\" Music 0" \
    "save \"$1/movie.fwm\"" > "$work/save.script"
  printf '%s\n' "open \"$1/movie.fwm\"" "make dv \"$1/$made_name.avi\"" > "$work/make.script"
  "$drive" "$work/save.script" > "$work/out" 2> "$work/err" && "$drive" "$work/make.script" > "$work/out" 2> "$work/err"
}
made_under "$work/shallow" || fail "the movie under a short path: $(grep -v plugin "$work/err")"
for bytes in 300 3000; do
  deep="$(deep_folder "$work/deep$bytes" "$bytes")"
  if made_under "$deep"; then
    [ "$(made_frames "$deep/$made_name.avi")" = "$(made_frames "$work/shallow/$made_name.avi")" ] ||
      fail "the movie made under a path of $bytes bytes differs from the one made under a short path"
  else
    fail "the movie under a path of $bytes bytes: $(grep -v plugin "$work/err")"
  fi
  printf '%s\n' "device dv-camcorder \"$work/tape.dv\"" "capture 1 \"$deep/captured.avi\"" > "$work/capture.script"
  "$drive" "$work/capture.script" > "$work/out" 2> "$work/err" && plays "$deep/captured.avi" ||
    fail "a capture under a path of $bytes bytes: $(grep -v plugin "$work/err")"
  printf '%s\n' "album \"$work/src.avi\"" add-scenes "make-disc dvd \"$deep/disc\"" > "$work/disc.script"
  if "$drive" "$work/disc.script" > "$work/out" 2> "$work/err"; then
    lsdvd "$(dirname "$(find "$deep/disc" -name disc.iso | head -1)")" 2> /dev/null | grep -q '^Title: 01' ||
      fail "lsdvd reads no disc made in a folder of $bytes bytes"
  else
    fail "a disc made in a folder of $bytes bytes: $(grep -v plugin "$work/err")"
  fi
  "$probe" dvd "$deep/menu" title.m2v sound.ac3 chapters=1 menu=2 2> "$work/err" ||
    fail "a DVD with a menu under a path of $bytes bytes: $(cat "$work/err")"
  printf '%s\n' "album \"$deep/$video_name.avi\"" add-scenes "export-xml \"$deep/movie.xml\"" > "$work/xml.script"
  "$drive" "$work/xml.script" > "$work/out" 2> "$work/err" && grep -qF "$deep/$video_name.avi" "$deep/movie.xml" ||
    fail "the movie written as XML under a path of $bytes bytes: $(grep -v plugin "$work/err")"
done
# A path longer than the system opens is refused as that.
past="$(deep_folder "$work/past" 4080)/$(printf 'p%.0s' $(seq 40))"
path_long="Its path is longer than the 4095 bytes that the system opens."
drive_refused "make into a path longer than the system opens" "$path_long" "true" \
  "album \"$work/src.avi\"" add-scenes "make dv \"$past.avi\""
drive_refused "project saved under a path longer than the system opens" "$path_long" "true" \
  "album \"$work/src.avi\"" add-scenes "save \"$past.fwm\""
drive_refused "movie written as XML into a path longer than the system opens" "$path_long" "true" \
  "album \"$work/src.avi\"" add-scenes "export-xml \"$past.xml\""
drive_refused "movie written as XML into a missing folder" "cannot be written. The folder does not exist." \
  "[ ! -e \"$work/gone/movie.xml\" ]" "album \"$work/src.avi\"" add-scenes "export-xml \"$work/gone/movie.xml\""
drive_refused "capture into a path longer than the system opens" "$path_long" "true" \
  "device dv-camcorder \"$work/tape.dv\"" "capture 1 \"$past.avi\""
drive_refused "capture into a name longer than a folder takes" "Its name is longer than the 255 bytes that a folder takes." \
  "true" "device dv-camcorder \"$work/tape.dv\"" "capture 1 \"$work/$too_long.avi\""
refused "capture through the engine into a path longer than the system opens" "The filename or extension is too long." \
  "true" "$probe" capture dv-pal - 1 "$past.avi" tape.dv

if [ "$failures" -ne 0 ]; then
  echo "$failures cases failed"
  exit 1
fi
echo ok
