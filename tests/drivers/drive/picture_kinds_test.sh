#!/usr/bin/env bash
# Pictures in every form that the usual tools write them, each a second of the movie: the made movie
# and the player show each as ffmpeg shows the file (through ImageMagick for a photo turned by its
# camera's mark), one with alpha laid over black as transparent as it is, fitted to the frame alike.
# None is taken and shown otherwise.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

pics="$work/Bilder"
mkdir -p "$pics"
# A 4:3 picture of square pixels fills the PAL frame; its twin carries an alpha ramp, wholly
# transparent at the left edge and opaque at the right, from which the kinds with alpha are made.
ffmpeg -v error -y -f lavfi -i "testsrc2=s=768x576" -frames:v 1 "$work/source.png"
src="$work/source.png"
ramp="$work/ramp.png"
convert "$src" -alpha set -channel A -fx 'i/w' +channel "$ramp"
im() { convert "$@"; }
ff() { ffmpeg -v error -y -i "$src" "$@"; }
ffa() { ffmpeg -v error -y -i "$ramp" "$@"; }
# A 32-bit BMP with no masks whose fourth bytes, reserved there, are all 0, as most writers leave them.
reserved() {
  ff -pix_fmt bgra "$1"
  python3 -c 'import sys, struct
d = bytearray(open(sys.argv[1], "rb").read())
at = struct.unpack("<I", d[10:14])[0]
d[at + 3::4] = bytes(len(d[at + 3::4]))
open(sys.argv[1], "wb").write(d)' "$1"
}

# NAME and the command that writes $pics/NAME; one a line.
kinds=(
  "bmp3-1.bmp|im $src -threshold 50% -type Bilevel BMP3:OUT"
  "bmp3-4.bmp|im $src -colors 16 -compress None BMP3:OUT"
  "bmp3-4-rle.bmp|im $src -colors 16 -compress RLE BMP3:OUT"
  "bmp3-8.bmp|im $src -colors 200 -compress None BMP3:OUT"
  "bmp3-8-rle.bmp|im $src -colors 200 -compress RLE BMP3:OUT"
  "bmp3-24.bmp|im $src -type TrueColor BMP3:OUT"
  "bmp3-32.bmp|im $ramp -define bmp3:alpha=true BMP3:OUT"
  "bmp2-1.bmp|im $src -threshold 50% -type Bilevel BMP2:OUT"
  "bmp2-4.bmp|im $src -colors 16 BMP2:OUT"
  "bmp2-8.bmp|im $src -colors 200 BMP2:OUT"
  "bmp2-24.bmp|im $src -type TrueColor BMP2:OUT"
  "bmp-1.bmp|im $src -threshold 50% -type Bilevel BMP:OUT"
  "bmp-4.bmp|im $src -colors 16 -compress None BMP:OUT"
  "bmp-4-rle.bmp|im $src -colors 16 -compress RLE BMP:OUT"
  "bmp-8.bmp|im $src -colors 200 -compress None BMP:OUT"
  "bmp-8-rle.bmp|im $src -colors 200 BMP:OUT"
  "bmp-16-565.bmp|im $src -define bmp:subtype=RGB565 BMP:OUT"
  "bmp-16-555.bmp|im $src -define bmp:subtype=RGB555 BMP:OUT"
  "bmp-16-1555.bmp|im $src -define bmp:subtype=ARGB1555 BMP:OUT"
  "bmp-24.bmp|im $src -type TrueColor BMP:OUT"
  "bmp-32.bmp|im $ramp BMP:OUT"
  "bmp-ff-16.bmp|ff -pix_fmt rgb555le OUT"
  "bmp-ff-32.bmp|ffa -pix_fmt bgra OUT"
  "bmp-32-reserved.bmp|reserved OUT"
  "tga-8-grey.tga|im $src -type Grayscale OUT"
  "tga-8-grey-rle.tga|im $src -type Grayscale -compress RLE OUT"
  "tga-8-map.tga|im $src -colors 200 -type Palette OUT"
  "tga-8-map-rle.tga|im $src -colors 200 -type Palette -compress RLE OUT"
  "tga-16.tga|ff -pix_fmt rgb555le -rle 0 OUT"
  "tga-16-rle.tga|ff -pix_fmt rgb555le OUT"
  "tga-24.tga|im $src OUT"
  "tga-24-rle.tga|im $src -compress RLE OUT"
  "tga-24-top.tga|im $src -orient TopLeft OUT"
  "tga-24-top-rle.tga|im $src -orient TopLeft -compress RLE OUT"
  "tga-32.tga|im $ramp OUT"
  "tga-32-rle.tga|im $ramp -compress RLE OUT"
  "tga-32-top-rle.tga|im $ramp -orient TopLeft -compress RLE OUT"
  "tga-32-footer.tga|ffa -pix_fmt bgra -rle 0 OUT"
  "tif-32.tif|im $ramp -depth 8 OUT"
  "tif-32-tiled.tif|im $ramp -depth 8 -compress Zip -define tiff:tile-geometry=64x64 OUT"
  "tif-16-grey.tif|im $ramp -colorspace Gray -depth 8 OUT"
  "tif-64.tif|im $ramp -depth 16 OUT"
)
# A photo as a camera stores it: its rows as the sensor gave them, and an EXIF mark of how to turn
# them for showing, 1 to 8.
photo() { # ORIENTATION OUT
  convert "$src" -quality 95 "$2"
  python3 -c 'import sys, struct
mark = int(sys.argv[2])
tiff = b"II*\0" + struct.pack("<IHHHIHHI", 8, 1, 0x0112, 3, 1, mark, 0, 0)
exif = b"Exif\0\0" + tiff
d = open(sys.argv[1], "rb").read()
open(sys.argv[1], "wb").write(d[:2] + b"\xff\xe1" + struct.pack(">H", len(exif) + 2) + exif + d[2:])' "$2" "$1"
  [ "$(identify -format '%[orientation]' "$2")" != Undefined ]
}
for n in 1 2 3 4 5 6 7 8; do kinds+=("jpeg-$n.jpg|photo $n OUT"); done

# The kinds made from the ramp: the movie and the player show them over black, as transparent as
# the file says (and each is seen to carry its alpha, which the tools would otherwise drop unseen).
see_through=" bmp3-32.bmp bmp-32.bmp bmp-ff-32.bmp tga-32.tga tga-32-rle.tga tga-32-top-rle.tga tga-32-footer.tga tif-32.tif tif-32-tiled.tif tif-16-grey.tif tif-64.tif "

# The picture that the movie's frame must show: the file as the outside tools read it, turned
# upright, laid over black as transparent as its alpha says (only the kinds made from the ramp are
# read with their alpha), fitted to 720 x 576 at 4:3 on black.
reference() { # FILE OUT.png
  local upright="$work/upright.png" size w alpha=(-alpha off)
  [[ "$see_through" == *" ${1##*/} "* ]] && alpha=(-background black -alpha remove -alpha off)
  convert "$1" -auto-orient "${alpha[@]}" "$upright"
  size="$(identify -format '%w %h' "$upright")"
  if [ "${size#* }" -gt "${size% *}" ]; then w=405; else w=720; fi
  ffmpeg -v error -y -i "$upright" -vf "scale=$w:576:flags=bicubic,pad=720:576:(720-$w)/2:0:black,format=rgb24" "$2"
}
psnr() { # A.png B.png [W:H]: B scaled to A's size when a size is given
  local scale="${3:+scale=$3:flags=area,}"
  ffmpeg -nostdin -i "$1" -i "$2" -lavfi "[1:v]${scale}format=rgb24[b];[0:v]format=rgb24[a];[a][b]psnr" -f null - 2>&1 |
    grep -o 'average:[0-9.inf]*' | cut -d: -f2
}

script="$work/script"
printf '%s\n' 'set Install "Video standard" 1' 'set Preferences "Graphic duration" 25' > "$script"
n=0
for row in "${kinds[@]}"; do
  name="${row%%|*}" command="${row#*|}"
  eval "${command//OUT/\"$pics/$name\"}"
  if [[ "$see_through" == *" $name "* ]] && [ "$(identify -format '%[opaque]' "$pics/$name")" != false ]; then
    echo "$name was made without its alpha ramp"
    exit 1
  fi
  echo "add \"$pics/$name\" Video_1 $((25 * n))" >> "$script"
  n=$((n + 1))
done
n=0
for row in "${kinds[@]}"; do
  printf 'seek %d\npicture "%s"\n' $((25 * n + 12)) "$work/shown-$n.png" >> "$script"
  n=$((n + 1))
done
echo "make dv \"$work/Film.avi\"" >> "$script"
"$drive" "$script" > "$work/out" 2>&1 || { echo "the movie of every kind was not made:"; grep -v plugin "$work/out"; exit 1; }

failures=0
n=0
for row in "${kinds[@]}"; do
  name="${row%%|*}"
  reference "$pics/$name" "$work/reference.png"
  ffmpeg -v error -y -i "$work/Film.avi" -vf "select=eq(n\,$((25 * n + 12)))" -frames:v 1 "$work/frame.png"
  movie="$(psnr "$work/frame.png" "$work/reference.png")"
  shown_size="$(identify -format '%w:%h' "$work/shown-$n.png")"
  shown="$(psnr "$work/shown-$n.png" "$work/reference.png" "$shown_size")"
  printf '%-20s movie %6s dB, player %6s dB\n' "$name" "$movie" "$shown"
  awk -v m="$movie" -v s="$shown" 'BEGIN { exit !(m >= 25 && s >= 22) }' || { echo "  $name is shown otherwise"; failures=$((failures + 1)); }
  n=$((n + 1))
done
[ "$failures" = 0 ] || { echo "$failures kinds are shown otherwise than their files"; exit 1; }
echo "all $n kinds shown as their files"
