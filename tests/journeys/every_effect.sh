#!/usr/bin/env bash
# Every video and sound effect that the effect browser offers, each on a clip of its own, left to
# background rendering, which makes the clips into segment files that the preview then plays; the
# movie is played through and the program quits cleanly. A rendered segment decoded into a picture
# of exactly its size once trampled the heap at the next free, or at exit.
#
# every_effect.sh FW-DRIVE
set -euo pipefail
drive="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# One second of a moving test picture with a tone, as DV with 48 kHz stereo PCM: one scene.
source="$work/shot.avi"
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=1" -f lavfi -i "sine=f=440:r=48000:d=1" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$source"

printf '%s\n' 'effects video' 'effects audio' > "$work/names"
"$drive" "$work/names" > "$work/names.out" 2>&1 || { echo "fw-drive could not list the effects"; cat "$work/names.out"; exit 1; }
list() { sed -n "s/^effects [0-9]* //p" "$work/names.out" | sed -n "$1p" | tr '|' '\n' | sed '/^$/d'; }
mapfile -t video < <(list 1)
mapfile -t audio < <(list 2)
[ ${#video[@]} -ge 10 ] || { echo "too few video effects: ${video[*]}"; exit 1; }
[ ${#audio[@]} -ge 2 ] || { echo "too few sound effects: ${audio[*]}"; exit 1; }
clips=${#video[@]}
[ ${#audio[@]} -gt "$clips" ] && clips=${#audio[@]}

{
  echo 'set Capture "Scene detect" 0'
  echo "album \"$source\""
  printf 'add-scenes'
  for ((i = 0; i < clips; i++)); do printf ' 0'; done
  echo
  echo 'view timeline'
  for i in "${!video[@]}"; do echo "select Video_1 $i"; echo "effect \"${video[$i]}\""; done
  for i in "${!audio[@]}"; do echo "select Audio_1 $i"; echo "effect \"${audio[$i]}\""; done
  # Two idle seconds start background rendering; it makes each clip with an effect into a segment.
  echo 'wait 20'
  for ((i = 0; i < clips; i++)); do echo "seek $((i * 25 + 12))"; done
  echo 'seek 0'
  echo 'play 3'
  echo 'wait 5'
} > "$work/effects"
"$drive" "$work/effects" > "$work/effects.out" 2>&1 || { echo "fw-drive failed"; cat "$work/effects.out"; exit 1; }
rendered="$(find "$HOME" -iname "*.avi" -newer "$source" | wc -l)"
echo "${#video[@]} video and ${#audio[@]} sound effects, $rendered segments rendered"
[ "$rendered" -gt 0 ] || { echo "background rendering made no segment"; exit 1; }
