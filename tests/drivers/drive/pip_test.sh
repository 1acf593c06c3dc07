#!/usr/bin/env bash
# Picture in picture through fw-drive: an overlay clip sized 50 by 50 at position 25, 25 fills the
# top-right quarter of the made file's picture, and does so again after the movie was saved and the
# program started anew.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# A black main picture and a white overlay, both of the video frame's shape.
ffmpeg -v error -y -f lavfi -i color=c=black:s=640x480 -frames:v 1 "$work/back.png"
ffmpeg -v error -y -f lavfi -i color=c=white:s=640x480 -frames:v 1 "$work/front.png"

pip='"Picture in picture"'
cat > "$work/first" <<SCRIPT
add "$work/back.png" Video_1 0
add "$work/front.png" Video_2 0
view timeline
select Video_2 0
effect $pip
effect-value $pip 0 25
effect-value $pip 1 25
effect-value $pip 2 50
effect-value $pip 3 50
effect-value $pip 9 0
effect-value $pip 10 0
save "$work/pip.fwm"
make dv "$work/first.avi"
SCRIPT
cat > "$work/again" <<SCRIPT
open "$work/pip.fwm"
make dv "$work/again.avi"
SCRIPT
"$drive" "$work/first" > /dev/null
"$drive" "$work/again" > /dev/null

# The bounds of the white pixels of a frame, and the frame's size: "left right top bottom width height".
bounds() {
  local size width
  size="$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 "$1")"
  width="${size%,*}"
  ffmpeg -v error -i "$1" -vf "select=eq(n\,20)" -vframes 1 -f rawvideo -pix_fmt gray - |
    od -An -tu1 -v -w"$width" |
    awk -v size="$size" '
      { for (x = 1; x <= NF; ++x) if ($x > 128) {
          if (!seen++ || x < l) l = x; if (x > r) r = x; if (!t) t = NR; b = NR } }
      END { split(size, s, ","); print l - 1, r - 1, t - 1, b - 1, s[1], s[2] }'
}
for file in first again; do
  read -r left right top bottom width height < <(bounds "$work/$file.avi")
  echo "$file: white from $left to $right across, $top to $bottom down, in $width x $height"
  near() { test "$1" -ge $(($2 - 3)) && test "$1" -le $(($2 + 3)); }
  near "$left" $((width / 2)) && near "$right" $((width - 1)) && near "$top" 0 && near "$bottom" $((height / 2 - 1))
done
