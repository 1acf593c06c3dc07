#!/usr/bin/env bash
# Photos as large as cameras take them, through fw-drive: those that fit in the memory that one
# picture may take (36 and 42 megapixels, one of them held upright) are each a second of the movie,
# shown as ImageMagick shows the file; one of 48 megapixels is refused by the make as too large.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

# Gradients under a grid, as a JPEG at the camera's size; ORIENTATION is its EXIF mark, 1 for none.
photo() { # SIZE ORIENTATION OUT
  ffmpeg -v error -y -f lavfi -i "gradients=s=$1:n=5:seed=3,drawgrid=w=401:h=379:t=40:c=white@0.6" \
    -frames:v 1 -q:v 3 -pix_fmt yuvj420p "$3"
  python3 -c 'import sys, struct
tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, int(sys.argv[2]), 0, 0)
exif = b"Exif\0\0" + tiff
d = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(d[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + d[2:])' "$3" "$2"
}
photo 6936x5202 1 "$work/36mp.jpg"
photo 7488x5616 1 "$work/42mp.jpg"
photo 7488x5616 6 "$work/42mp-upright.jpg"
photo 8000x6000 1 "$work/48mp.jpg"

names=(36mp 42mp 42mp-upright)
script="$work/script"
printf '%s\n' 'set Install "Video standard" 1' 'set Preferences "Graphic duration" 25' > "$script"
for n in 0 1 2; do echo "add \"$work/${names[$n]}.jpg\" Video_1 $((25 * n))" >> "$script"; done
echo "make dv \"$work/Film.avi\"" >> "$script"
"$drive" "$script" > "$work/out" 2>&1 || { echo "the movie of the photos was not made:"; grep -v plugin "$work/out"; exit 1; }

failures=0
for n in 0 1 2; do
  name="${names[$n]}"
  # The photo upright, fitted to 720 x 576 at 4:3 on black.
  convert "$work/$name.jpg" -auto-orient "$work/upright.png"
  size="$(identify -format '%w %h' "$work/upright.png")"
  if [ "${size#* }" -gt "${size% *}" ]; then w=405; else w=720; fi
  ffmpeg -v error -y -i "$work/upright.png" \
    -vf "scale=$w:576:flags=area,pad=720:576:(720-$w)/2:0:black,format=rgb24" "$work/reference.png"
  ffmpeg -v error -y -i "$work/Film.avi" -vf "select=eq(n\,$((25 * n + 12)))" -frames:v 1 "$work/frame.png"
  db="$(ffmpeg -nostdin -i "$work/frame.png" -i "$work/reference.png" \
    -lavfi "[0:v]format=rgb24[a];[1:v]format=rgb24[b];[a][b]psnr" -f null - 2>&1 | grep -o 'average:[0-9.inf]*' | cut -d: -f2)"
  printf '%-14s %s dB\n' "$name" "$db"
  awk -v d="$db" 'BEGIN { exit !(d >= 25) }' || { echo "  $name is shown otherwise"; failures=$((failures + 1)); }
done

# Past the memory that a picture may take: the make stops and says so, naming the photo.
printf '%s\n' "add \"$work/48mp.jpg\" Video_1 0" "make dv \"$work/Large.avi\"" > "$work/large"
if "$drive" "$work/large" > "$work/large.out" 2>&1; then
  echo "the movie of a 48 megapixel photo was made"; failures=$((failures + 1))
fi
grep -q "48mp.jpg cannot be read. The picture would take 138 MB of memory, more than the 128 MB" "$work/large.out" ||
  { echo "the 48 megapixel photo is refused otherwise:"; grep -v plugin "$work/large.out"; failures=$((failures + 1)); }
[ ! -e "$work/Large.avi" ] || { echo "a movie was left of the refused photo"; failures=$((failures + 1)); }
[ "$failures" = 0 ]
