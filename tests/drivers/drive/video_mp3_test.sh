#!/usr/bin/env bash
# Videos whose sound is MPEG audio layer III: AVI files as many writers store them and MPEG-1
# program streams, at MPEG-1, MPEG-2 and MPEG-2.5 rates, taken into the album and made to DV. The
# tone plays in the movie at the file's level from its start to its end, where the
# AVI files were refused at the make as holding no sound, the program streams at 8 kHz made a
# silent movie and those at 44.1 kHz failed to be made. A program stream's sound, which starts
# before its video, is heard from the clip's first moment, where its first block was lost.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

level() { # FILE FROM TO: the mean level there, in dB
  ffmpeg -v info -nostdin -i "$1" -af "atrim=$2:$3,volumedetect" -f null - 2>&1 | awk '/mean_volume/ { print $(NF - 1) }'
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d < 1.5 && d > -1.5) }'; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# NAME CONTAINER CODEC RATE CHANNELS
while read -r name container codec rate channels; do
  video=(-c:v mpeg4 -f avi) file="$work/$name.avi"
  [ "$container" = mpeg ] && video=(-c:v mpeg1video -f mpeg) file="$work/$name.mpg"
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc=s=320x240:r=25:d=4 -f lavfi -i "sine=f=440:r=$rate:d=4" -ac "$channels" \
    -c:a "$codec" -ar "$rate" "${video[@]}" "$file"
  printf 'album "%s"\nadd-scenes\nmake dv "%s"\n' "$file" "$work/movie.avi" > "$work/script"
  rm -f "$work/movie.avi"
  code=0
  "$drive" "$work/script" < /dev/null > "$work/out" 2> "$work/err" || code=$?
  if [ "$code" -ne 0 ] || [ ! -s "$work/movie.avi" ]; then
    fail "$name: exit $code: $(grep -v 'does not support' "$work/err" | tail -1)"
    continue
  fi
  line="$name:"
  for window in 0.2-1.0 3.0-3.8; do
    from="${window%-*}" to="${window#*-}"
    song="$(level "$file" "$from" "$to")" movie="$(level "$work/movie.avi" "$from" "$to")"
    line+=" $window s: $movie dB (file $song)"
    near "$movie" "$song" || fail "$name: $movie dB at $window s, the file $song dB"
  done
  # Where the tone is missing for a frame or more. A program stream's sound starts before its
  # video, and the tone with the clip; an AVI file's sound starts with the encoder's own silence.
  from=0
  [ "$container" = avi ] && from=0.1
  gaps="$(ffmpeg -nostdin -i "$work/movie.avi" -af atrim=$from:3.9,silencedetect=n=-50dB:d=0.015 -f null - 2>&1 |
    grep -oE 'silence_start: [0-9.]+' | tr '\n' ' ' || true)"
  [ -z "${gaps:-}" ] || fail "$name: the tone stops at $gaps"
  echo "$line"
done <<'TABLE'
avi-mpeg1-44100-mono avi libmp3lame 44100 1
avi-mpeg1-44100-stereo avi libmp3lame 44100 2
avi-mpeg25-8000-mono avi libmp3lame 8000 1
ps-mpeg1-44100-mono mpeg libmp3lame 44100 1
ps-mpeg2-22050-stereo mpeg libmp3lame 22050 2
ps-mpeg25-8000-mono mpeg libmp3lame 8000 1
ps-layer2-48000-mono mpeg mp2 48000 1
TABLE
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "mp3 in video ok"
