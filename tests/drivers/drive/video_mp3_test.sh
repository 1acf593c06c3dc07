#!/usr/bin/env bash
# AVI files whose sound is MP3, as many writers store it (MPEG-1 at 44.1 kHz, mono and stereo, and
# MPEG-2.5 at 8 kHz), taken into the album and made to DV: the tone plays in the movie at the
# file's level from its start to its end, where it was refused at the make as holding no sound.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

level() { # FILE FROM TO: the mean level there, in dB
  ffmpeg -v info -nostdin -i "$1" -af "atrim=$2:$3,volumedetect" -f null - 2>&1 | awk '/mean_volume/ { print $(NF - 1) }'
}
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d < 1.5 && d > -1.5) }'; }

failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# NAME RATE CHANNELS
while read -r name rate channels; do
  ffmpeg -v error -nostdin -y -f lavfi -i testsrc=s=320x240:r=25:d=4 -f lavfi -i "sine=f=440:r=$rate:d=4" -ac "$channels" \
    -c:v mpeg4 -c:a libmp3lame -f avi "$work/$name.avi"
  printf 'album "%s"\nadd-scenes\nmake dv "%s"\n' "$work/$name.avi" "$work/movie.avi" > "$work/script"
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
    song="$(level "$work/$name.avi" "$from" "$to")" movie="$(level "$work/movie.avi" "$from" "$to")"
    line+=" $window s: $movie dB (file $song)"
    near "$movie" "$song" || fail "$name: $movie dB at $window s, the file $song dB"
  done
  echo "$line"
done <<'TABLE'
mpeg1-44100-mono 44100 1
mpeg1-44100-stereo 44100 2
mpeg25-8000-mono 8000 1
TABLE
[ "$failures" -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "mp3 in video ok"
