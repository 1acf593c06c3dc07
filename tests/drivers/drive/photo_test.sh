#!/usr/bin/env bash
# The photo tool through fw-drive: the arrow keys pan the picture by half a per cent, five with
# Shift, and the zoom slider magnifies the picture in the made file as the tool's scale says; a
# picture that is not chosen leaves the titles tool open when the user asks for it.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# A white square in the middle of a black picture.
ffmpeg -v error -y -f lavfi -i "color=c=black:s=720x576,drawbox=x=260:y=188:w=200:h=200:c=white:t=fill" \
  -frames:v 1 "$work/square.png"

cat > "$work/script" <<SCRIPT
add "$work/square.png" Video_1 0
select Video_1 0
tool 14
key right
export-xml "$work/one.xml"
key right shift
export-xml "$work/two.xml"
make dv "$work/flat.avi"
# The make went on in the make-movie view, which closed the tool: back to editing and to the tool.
command 33058
select Video_1 0
tool 14
slider 7010 500
make dv "$work/zoomed.avi"
export-xml "$work/zoomed.xml"
SCRIPT
"$drive" "$work/script" > "$work/out"
# A picture's tool opens as the clip tool of the video page.
grep -q '^tool [0-9]* 0$' "$work/out"

# Pans at zoom 0: 0.5, then 5 more.
test "$(xmllint --xpath 'string(//PanX)' "$work/one.xml")" = 0.500000
test "$(xmllint --xpath 'string(//PanX)' "$work/two.xml")" = 5.500000

# The slider lands on the value of the pixel nearest 500; the stored zoom is a tenth of it.
position="$(awk '$1 == "slider" {print $3}' "$work/out")"
test "$position" -ge 480 && test "$position" -le 520
zoom="$(xmllint --xpath 'string(//Zoom)' "$work/zoomed.xml")"
awk -v z="$zoom" -v p="$position" 'BEGIN {exit !(z * 10 > p - 0.01 && z * 10 < p + 0.01)}'

# The square's width on the middle line of a frame of the made file, before and after zooming:
# their ratio is the magnification 100 / (100 - 0.91 zoom), 1.835 at 500.
white() {
  ffmpeg -v error -i "$1" -vf "select=eq(n\,50),crop=iw:1:0:ih/2" -vframes 1 -f rawvideo -pix_fmt gray - |
    od -An -tu1 -v | tr -s ' ' '\n' | awk '$1 > 128 {n++} END {print n + 0}'
}
flat="$(white "$work/flat.avi")"
zoomed="$(white "$work/zoomed.avi")"
test "$flat" -gt 150
awk -v a="$flat" -v b="$zoomed" -v z="$zoom" 'BEGIN {
  m = 100 / (100 - 0.91 * z); r = b / a
  if (r < m * 0.98 || r > m * 1.02) { printf "magnification %.3f, wanted %.3f\n", r, m > "/dev/stderr"; exit 1 }
}'

# With the playhead on a picture that is not chosen, Toolbox > Titles and stills opens the titles
# tool with its new titles, not an empty picture tool that the titles tool can never be reached from.
cat > "$work/titles" <<SCRIPT
add "$work/square.png" Video_1 0
add "$work/square.png" Video_1 0
seek 150
command 33083
tool
SCRIPT
"$drive" "$work/titles" > "$work/titles.out"
grep -q '^tool [0-9]* 11$' "$work/titles.out" || { echo "Titles and stills opened another tool:"; cat "$work/titles.out"; exit 1; }
