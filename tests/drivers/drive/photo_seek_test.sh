#!/usr/bin/env bash
# The player on a movie of large photos, through fw-drive: a photo of forty-two megapixels takes a
# while to decode, and a seek, a step across a cut or the end of a play returns only once the picture on
# the screen is the frame's. Red and blue photos take turns; each picture the player shows is judged
# by its colour.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

colours=(red blue red blue)
# Progressive, without chroma subsampling and of fine noise: as slow to decode as photos come.
for n in 0 1 2 3; do
  ffmpeg -v error -y -f lavfi -i "color=c=${colours[$n]}:s=7488x5616,noise=alls=60:allf=u:all_seed=$n,format=rgb24" \
    -frames:v 1 "$work/photo$n.ppm"
  convert "$work/photo$n.ppm" -interlace Plane -sampling-factor 1x1 -quality 97 "$work/photo$n.jpg"
  rm "$work/photo$n.ppm"
done

script="$work/script"
printf '%s\n' 'set Install "Video standard" 1' 'set Preferences "Graphic duration" 25' > "$script"
for n in 0 1 2 3; do echo "add \"$work/photo$n.jpg\" Video_1 $((25 * n))" >> "$script"; done
# Each seek into a photo not shown yet, back into one shown before, then a step from the last frame
# of one photo into the next (shift and the right arrow) and a play that ends in another.
shots=()
shoot() { echo "picture \"$work/shot${#shots[@]}.png\"" >> "$script"; shots+=("$1"); }
for frame in 37 12 87 62 30 5 80; do
  echo "seek $frame" >> "$script"
  shoot $((frame / 25))
done
printf '%s\n' 'seek 49' 'command 33172' position >> "$script"
shoot 2
printf '%s\n' 'seek 70' 'play 1' position >> "$script"
shoot end
"$drive" "$script" > "$work/out" 2>&1 || { echo "the photos were not shown:"; grep -v plugin "$work/out"; exit 1; }

# A photo is red or blue as its picture's mean says.
colour_of() {
  convert "$1" -resize 1x1! -format '%[fx:r>0.6 && b<0.2 ? 1 : (b>0.6 && r<0.2 ? 2 : 0)]' info:
}
positions=($(grep '^position ' "$work/out" | cut -d' ' -f3))
[ "${positions[0]}" = 50 ] || { echo "the step from frame 49 stands at ${positions[0]}"; exit 1; }
failures=0
for i in "${!shots[@]}"; do
  photo="${shots[$i]}"
  [ "$photo" = end ] && photo=$((positions[1] / 25))
  want=$([ "${colours[$photo]}" = red ] && echo 1 || echo 2)
  got="$(colour_of "$work/shot$i.png")"
  [ "$got" = "$want" ] || { echo "picture $i shows $(convert "$work/shot$i.png" -resize 1x1! -format '%[pixel:p{0,0}]' info:), not the ${colours[$photo]} photo $photo"; failures=$((failures + 1)); }
done
[ "$failures" = 0 ]
