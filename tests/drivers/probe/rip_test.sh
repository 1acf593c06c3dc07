#!/bin/bash
# fw-probe rip: a track of a hand-made cue/bin image comes out as 44100 Hz stereo 16-bit WAV whose
# samples are the image's bytes of that track, cut to whole thirds of a second.
set -euo pipefail
probe=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/own_home.sh"

# Two tracks of 4 s and 3 s of noise, as raw CD audio.
head -c $((7 * 176400)) /dev/urandom >"$work/disc.bin"
cat >"$work/disc.cue" <<CUE
FILE "disc.bin" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 00:04:00
CUE
cd "$work"
"$probe" rip disc.cue 2 two.wav
[ "$(ffprobe -v error -show_entries stream=sample_rate,channels,bits_per_sample -of csv=p=0 two.wav)" = "44100,2,16" ]
# The data chunk holds exactly the second track's bytes.
tail -c +47 two.wav | cmp - <(tail -c +$((4 * 176400 + 1)) disc.bin)
[ "$(stat -c %s two.wav)" = $((46 + 3 * 176400)) ]

if "$probe" rip disc.cue 3 bad.wav 2>err; then exit 1; fi
grep -q "between 1 and 2" err
if "$probe" rip missing.cue 1 bad.wav 2>err; then exit 1; fi
grep -q "cannot read the cue sheet .*missing.cue" err
[ ! -e bad.wav ]
echo ok
