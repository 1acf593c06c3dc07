#!/usr/bin/env bash
# Effects added one after another with pauses between them, so that background rendering makes the
# clip into a segment after the first one and makes it again, under the same name, after the next:
# the preview then shows the clip with every effect, not the first segment it once read.
#
# effects_while_rendering.sh FW-DRIVE
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
command -v compare > /dev/null || { echo "ImageMagick's compare is missing"; exit 77; }

source="$work/shot.avi"
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=2" -f lavfi -i "sine=f=440:r=48000:d=2" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$source"

{
  echo 'set Capture "Scene detect" 0'
  echo "album \"$source\""
  echo 'add-scenes 0'
  echo 'select Video_1 0'
  echo 'seek 12'
  echo "picture \"$work/plain.png\""
  echo 'tool 7'
  echo 'effect "Film grain"'
  # Two idle seconds start background rendering; the two-second clip is made well within these.
  echo 'wait 8'
  echo 'effect "Picture in picture"'
  echo 'wait 10'
  echo 'seek 12'
  echo "picture \"$work/effects.png\""
} > "$work/steps"
"$drive" "$work/steps" > "$work/steps.out" 2>&1 || { echo "fw-drive failed"; cat "$work/steps.out"; exit 1; }
rendered="$(find "$HOME" -iname "_z*.avi" | wc -l)"
[ "$rendered" -gt 0 ] || { echo "background rendering made no segment"; exit 1; }
# The picture in picture shrinks the frame into a corner: most of the picture is no longer the clip's.
size="$(identify -format '%w %h' "$work/plain.png")"
total=$(( ${size% *} * ${size#* } ))
changed="$(compare -metric AE -fuzz 10% "$work/plain.png" "$work/effects.png" null: 2>&1 || true)"
changed="${changed%% *}"
echo "$changed of $total pixels differ from the clip's own frame"
[ "${changed%.*}" -gt $(( total / 3 )) ] || { echo "the preview does not show the effects"; exit 1; }
