#!/usr/bin/env bash
# A scene whose sound ends inside it, after a number of samples that no whole count of 100 ns
# units spans: the DV file made of it holds every sample of that sound, the last one too, and
# silence after it to the end of its pictures.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 200000

for samples in 119602 100003; do
  ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=3" \
    -f lavfi -i "aevalsrc=0.3*sin(2*PI*440*t)+0.1:s=48000:d=3" -af "atrim=end_sample=$samples" -t 3 \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/shot.avi"
  ffmpeg -v error -y -i "$work/shot.avi" -map 0:a -f s16le -ac 2 -ar 48000 "$work/shot.s16"
  test "$(stat -c %s "$work/shot.s16")" -eq $((samples * 4)) || { echo "the fixture has $(stat -c %s "$work/shot.s16") bytes of sound"; exit 1; }
  cat > "$work/script" <<SCRIPT
album "$work/shot.avi"
add-scenes
make dv "$work/movie.avi"
SCRIPT
  "$drive" "$work/script" > "$work/out" || { echo "the make failed"; cat "$work/out"; exit 1; }
  ffmpeg -v error -y -i "$work/movie.avi" -map 0:a -f s16le -ac 2 -ar 48000 "$work/movie.s16"
  test "$(stat -c %s "$work/movie.s16")" -eq $((75 * 1920 * 4)) || { echo "$samples: the movie has $(stat -c %s "$work/movie.s16") bytes of sound"; exit 1; }
  # The scene's sound, every sample of it, then silence.
  cmp -n $((samples * 4)) "$work/shot.s16" "$work/movie.s16" || { echo "$samples: the movie's sound is not the scene's"; exit 1; }
  tail -c +$((samples * 4 + 1)) "$work/movie.s16" | cmp -s - <(head -c $(((75 * 1920 - samples) * 4)) /dev/zero) ||
    { echo "$samples: the movie's sound goes on past the scene's"; exit 1; }
done
echo ok
