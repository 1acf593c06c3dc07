#!/usr/bin/env bash
# A make that cannot write its file (here: a file size limit, as a full disk refuses the bytes)
# says so in the program's own words, leaves an older file of the output's name as it was and
# leaves nothing of its own behind; a make that succeeds then replaces the older file.
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/out"
chmod 700 "$XDG_RUNTIME_DIR"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=2" -f lavfi -i "sine=f=440:r=48000:d=2" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/shot.avi"
cat > "$work/script" <<SCRIPT
album "$work/shot.avi"
add-scenes 0
make dv "$work/out/movie.avi"
SCRIPT
message="The movie file could not be made. Check the folder and try again."

# A make replaces an older file of the output's name with the whole movie, and leaves nothing else.
printf 'old\n' > "$work/out/movie.avi"
"$drive" "$work/script" > "$work/log"
grep -q '^make [0-9]* 50 ' "$work/log"
test "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/out/movie.avi")" = 50
test "$(ls -A "$work/out")" = movie.avi

# Writes past 2 MB fail (the signal ignored, so a write gets an error as on a full disk): the
# movie takes about 7 MB, the program's own files far less.
for older in yes no; do
  rm -f "$work/out/movie.avi"
  [ "$older" = no ] || printf 'old\n' > "$work/out/movie.avi"
  if ( ulimit -f 2048; trap '' XFSZ; exec "$drive" "$work/script" ) > "$work/log" 2> "$work/err"; then
    echo "a make within 2 MB succeeded"; exit 1
  fi
  grep -qF "make: $message" "$work/err" || { cat "$work/err"; exit 1; }
  if [ "$older" = yes ]; then
    test "$(cat "$work/out/movie.avi")" = old
    test "$(ls -A "$work/out")" = movie.avi
  else
    test -z "$(ls -A "$work/out")"
  fi
done
