#!/usr/bin/env bash
# A roll through fw-drive: a typed title about three screens tall, made a roll in the title editor,
# moves up over still video in the made PAL file at four lines a frame, from an empty first frame to
# its last screen, and the video under it stays as it was.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

ffmpeg -v error -y -f lavfi -i "color=c=0x404040:s=720x576:r=25:d=22" -f lavfi -i "sine=f=440:r=48000:d=22" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/gray.avi"

# "Hello", fifteen empty lines and "END", rolled by the editor's roll mode.
lines="$(printf ' newline;%.0s' $(seq 15)) type \"END\""
cat > "$work/script" <<SCRIPT
set Install "Video standard" 1
add "$work/gray.avi" Video_1 0
title Hello 10 "" "" '33221$lines'
export-xml "$work/movie.xml"
make dv "$work/roll.avi"
SCRIPT
"$drive" "$work/script" > "$work/out"
grep -q '^title [0-9]* 0$' "$work/out"

# The roll's length in frames: a page is crossed in 144 frames, so three pages and a bit take
# between 432 and 576 frames.
length="$(sed -n '/<Track Id="Graphic"/,/<\/Track>/p' "$work/movie.xml" | grep -o 'Duration="[^"]*"' | head -1 |
  sed 's/Duration="\(..\):\(..\):\(..\)\.\(..\)"/\1 \2 \3 \4/')"
read -r h m s f <<< "$length"
frames=$(( ((10#$h * 60 + 10#$m) * 60 + 10#$s) * 25 + 10#$f ))
echo "roll of $frames frames"
test "$frames" -ge 432 && test "$frames" -le 576

# The first and last row and the count of bright pixels in a movie frame.
rows() {
  ffmpeg -v error -i "$work/roll.avi" -vf "select=eq(n\,$1)" -vframes 1 -f rawvideo -pix_fmt gray - | od -An -tu1 -v |
    tr -s ' ' '\n' | awk 'NF {if ($1 > 160) {y = int(i / 720); if (!n || y < t) t = y; if (y > b) b = y; n++} i++}
      END {printf "%d %d %d\n", n ? t : -1, n ? b : -1, n + 0}'
}
# The mean grey of the left strip, where no letter comes.
grey() {
  ffmpeg -v error -i "$work/roll.avi" -vf "select=eq(n\,$1),crop=96:ih:0:0" -vframes 1 -f rawvideo -pix_fmt gray - |
    od -An -tu1 -v | tr -s ' ' '\n' | awk 'NF {s += $1; n++} END {printf "%d\n", s / n}'
}

# Before the title and in its first frame the screen is empty.
read -r top bottom n < <(rows 5)
test "$n" -eq 0
read -r top bottom n < <(rows 10)
test "$n" -eq 0
# While "Hello" crosses the screen, it moves up four lines a frame: 160 lines in 40 frames.
read -r a _ _ < <(rows $((10 + 80)))
read -r b _ _ < <(rows $((10 + 120)))
read -r c _ _ < <(rows $((10 + 160)))
echo "Hello's top row in roll frames 80, 120, 160: $a $b $c"
test "$a" -gt 400 && test "$c" -gt 0
test $((a - b)) -ge 157 && test $((a - b)) -le 163
test $((b - c)) -ge 157 && test $((b - c)) -le 163
# The last frame shows the last screen: "END" at its bottom, alone.
read -r top bottom n < <(rows $((10 + frames - 1)))
echo "last frame: text rows $top to $bottom"
test "$n" -gt 1000 && test "$top" -gt 400 && test "$bottom" -ge 540
# Once the roll has ended, the text is gone.
read -r top bottom n < <(rows $((10 + frames + 1)))
test "$n" -eq 0
# The video under the roll keeps its grey.
g0="$(grey 10)"
for k in $((frames / 2)) $((frames - 1)); do
  g="$(grey $((10 + k)))"
  test $((g - g0)) -ge -2 && test $((g - g0)) -le 2
done
