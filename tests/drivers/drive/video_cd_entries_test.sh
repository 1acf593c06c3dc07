#!/usr/bin/env bash
# A movie of four scenes of uneven lengths behind a menu of the album, made into a video CD and a
# super video CD through the make-disc panel: each scene's entry, as the video CD reader lists it,
# is read from the disc image as a player reads it and decoded by an outside decoder, and its first
# picture is the scene's own first picture, not the last ones of the scene before.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

# Four shots, each its own colour with a white square that moves on every frame, of 130, 140, 125
# and 135 frames: no scene starts on a multiple of a usual group length, and a scene's first picture
# differs from its next ones.
lengths=(130 140 125 135) colours=(0xE02020 0x20C020 0x2020E0 0xE0E020)
inputs=() chain="" pads="" starts=() total=0
for n in 0 1 2 3; do
  inputs+=(-f lavfi -i "color=c=${colours[$n]}:s=720x576:r=25")
  chain+="[$n]trim=end_frame=${lengths[$n]},setpts=PTS-STARTPTS[s$n];"
  pads+="[s$n]"
  starts+=($total)
  total=$((total + lengths[n]))
done
ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=$((total * 40))ms" \
  -filter_complex "${chain}${pads}concat=n=4:v=1[c];color=c=white:s=96x96:r=25[box];[c][box]overlay=x='mod(n*24,600)':y=200:shortest=1[v]" -map '[v]' -map 4:a -frames:v $total \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$work/shots.avi"

# psnr A B: the PSNR of two pictures of one size.
psnr() { ffmpeg -v info -i "$1" -i "$2" -lavfi psnr -f null - 2>&1 | sed -n 's/.*average:\([0-9.inf]*\).*/\1/p' | tail -1; }

for kind in vcd svcd; do
  menu_disc "$drive" Classic "$work/$kind" "$kind" 125
  grep -q '^album [0-9]* 4$' "$work/log" || { cat "$work/log"; echo "$kind: the album does not find four scenes"; exit 1; }
  grep -q '^make-disc [0-9]* IDLE | .* | The disc image is ready in the project folder\.$' "$work/log" ||
    { cat "$work/log"; echo "$kind: the disc was not made"; exit 1; }
  cue="$(find "$work/$kind" -name disc.cue)"
  bin="$(dirname "$cue")/disc.bin"
  if [ "$kind" = vcd ]; then size=352x288; else size=480x576; fi

  # The movie's track is the one with four entries past its first; its scenes follow in order.
  entries="$(vcd-info -q --no-banner -i "$cue" 2>&1 | sed -n 's/^ ENTRY\[[0-9]*\]: track# *\([0-9]*\) .*LSN *\([0-9]*\).*/\1 \2/p')"
  echo "$entries"
  track="$(awk '{ n[$1]++ } END { for (t in n) if (n[t] == 4) print t }' <<<"$entries")"
  test -n "$track" || { echo "$kind: no track has an entry for each scene"; exit 1; }
  mapfile -t sectors < <(awk -v t="$track" '$1 == t { print $2 }' <<<"$entries")
  sectors_total=$(( $(stat -c %s "$bin") / 2352 ))

  for n in 0 1 2 3; do
    # What a player reads from the entry on: the user data of each mode-2 form-2 sector.
    python3 - "$bin" "${sectors[$n]}" "$sectors_total" "$work/from.mpg" <<'PY'
import sys
src, first, end, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with open(src, 'rb') as f, open(out, 'wb') as o:
    f.seek(first * 2352)
    for _ in range(first, end):
        sector = f.read(2352)
        if len(sector) < 2352: break
        o.write(sector[24:24 + 2324])
PY
    ffmpeg -v error -y -i "$work/from.mpg" -frames:v 1 -pix_fmt yuv420p "$work/entry.png"
    ffmpeg -v error -y -i "$work/shots.avi" -vf "select=eq(n\,${starts[$n]}),scale=$size" -frames:v 1 -pix_fmt yuv420p "$work/first.png"
    own="$(psnr "$work/entry.png" "$work/first.png")"
    ffmpeg -v error -y -i "$work/shots.avi" -vf "select=eq(n\,$((starts[n] + 2))),scale=$size" -frames:v 1 -pix_fmt yuv420p "$work/later.png"
    later="$(psnr "$work/entry.png" "$work/later.png")"
    if [ "$n" -gt 0 ]; then
      ffmpeg -v error -y -i "$work/shots.avi" -vf "select=eq(n\,$((starts[n] - 1))),scale=$size" -frames:v 1 -pix_fmt yuv420p "$work/before.png"
      before="$(psnr "$work/entry.png" "$work/before.png")"
    else
      before=-
    fi
    echo "$kind scene $n: sector ${sectors[$n]}, PSNR $own against its first picture, $later against its third, $before against the picture before"
    awk -v p="$own" -v q="$later" 'BEGIN { exit !(p == "inf" || (p >= 30 && p > q + 3)) }' ||
      { echo "$kind: scene $n's entry does not start on the scene's first picture"; exit 1; }
    [ "$before" = - ] || awk -v p="$before" 'BEGIN { exit !(p != "inf" && p < 20) }' ||
      { echo "$kind: scene $n's entry starts in the scene before"; exit 1; }
  done
done
echo "video CD entries: ok"
