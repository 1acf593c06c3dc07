#!/usr/bin/env bash
# A movie that goes on past its last scene: a title that runs past it, and music longer than the
# pictures. The made DV file has the movie's frames, black under the title after the scene, and
# its sound ends with its pictures. The MPEG files of the music movie, rendered whole, have all the
# movie's frames too, black past the scene, and the music to the last of them.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

dv_shot 2 "$work/shot.avi"
ffmpeg -v error -y -f lavfi -i "sine=f=880:r=44100:d=3" -ac 2 -c:a libmp3lame -b:a 128k "$work/music.mp3"

# The seconds of sound in a file, from its decoded samples.
sound_seconds() {
  ffmpeg -v error -i "$1" -map 0:a -f s16le -ac 1 -ar 48000 - | wc -c | awk '{ print $1 / 96000 }'
}
for case in title music; do
  if [ "$case" = title ]; then
    extra="title \"Am Meer\" 25"
  else
    extra="add \"$work/music.mp3\" Music 0"
  fi
  cat > "$work/script" <<SCRIPT
album "$work/shot.avi"
add-scenes
$extra
duration
make dv "$work/$case.avi"
SCRIPT
  "$drive" "$work/script" > "$work/out" || { echo "$case: the make failed"; cat "$work/out"; exit 1; }
  movie="$(awk '$1 == "duration" { print $3 }' "$work/out")"
  test "$movie" -gt 50 || { echo "$case: the movie is only $movie frames"; exit 1; }
  grep -q "^make [0-9]* $movie rendered" "$work/out" || { echo "$case: made"; cat "$work/out"; exit 1; }
  frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/$case.avi")"
  test "$frames" = "$movie" || { echo "$case: $frames pictures in a movie of $movie frames"; exit 1; }
  sound="$(sound_seconds "$work/$case.avi")"
  awk -v v="$frames" -v a="$sound" 'BEGIN { d = a - v / 25; exit !(d < 0.04 && d > -0.04) }' ||
    { echo "$case: $frames pictures, $sound s of sound"; exit 1; }
  # The last picture is black: nothing of the scene is shown past its end.
  level="$(ffmpeg -v info -sseof -0.04 -i "$work/$case.avi" -frames:v 1 -vf "crop=600:400:60:88,signalstats,metadata=print:key=lavfi.signalstats.YAVG" -f null - 2>&1 | awk -F= '/YAVG/ { print int($2) }')"
  [ "$case" = title ] || test "${level:-255}" -le 20 || { echo "$case: the last picture is not black (Y $level)"; exit 1; }
done

# The default web preset and a DVD one.
for preset in 1 5; do
  cat > "$work/script" <<SCRIPT
album "$work/shot.avi"
add-scenes
add "$work/music.mp3" Music 0
duration
make mpeg:$preset "$work/music$preset.mpg"
SCRIPT
  "$drive" "$work/script" > "$work/out" || { echo "mpeg $preset: the make failed"; cat "$work/out"; exit 1; }
  movie="$(awk '$1 == "duration" { print $3 }' "$work/out")"
  test "$movie" -gt 50 || { echo "mpeg $preset: the movie is only $movie frames"; exit 1; }
  frames="$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/music$preset.mpg" | cut -d, -f1 | head -1)"
  test "$frames" = "$movie" || { echo "mpeg $preset: $frames pictures in a movie of $movie frames"; exit 1; }
  # The music is heard to the last picture. Counted from the decoded samples: a stream's duration
  # as a prober gives it is reckoned from the last packet's time stamp, and the last pack holds
  # several sound frames.
  sound="$(sound_seconds "$work/music$preset.mpg")"
  awk -v v="$frames" -v a="$sound" 'BEGIN { d = a - v / 25; exit !(d < 0.04 && d > -0.04) }' ||
    { echo "mpeg $preset: $frames pictures, $sound s of sound"; exit 1; }
  level="$(ffmpeg -v info -i "$work/music$preset.mpg" -vf "select=eq(n\\,$((frames - 1))),crop=iw*0.8:ih*0.7,signalstats,metadata=print:key=lavfi.signalstats.YAVG" -f null - 2>&1 | awk -F= '/YAVG/ { print int($2) }' | tail -1)"
  test "${level:-255}" -le 20 || { echo "mpeg $preset: the last picture is not black (Y $level)"; exit 1; }
done
