#!/usr/bin/env bash
# Making an MPEG file from an MPEG file of the same format, cut inside a group of pictures: only the
# stretch around the cut is encoded again, from the first picture of a group and at least 30
# pictures long; everything before it is the source's own pictures; the video decodes without
# errors and the sound keeps in step. The whole source is copied without encoding any group again.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 400000

# A red shot of 2.6 s and a green one of 1 s, as DV scenes; the program makes them into an MPEG
# file of the DVD preset, which is then the source of the cut.
dv_shot 2.6 "$work/r.dv" ",colorchannelmixer=rr=1:gg=0.3:bb=0.3" 440 -timecode 00:00:00:00 -f dv
dv_shot 1 "$work/g.dv" ",colorchannelmixer=rr=0.3:gg=1:bb=0.3" 550 -timecode 01:00:00:00 -f dv
join_dv "$work/shots.avi" "$work/r.dv" "$work/g.dv"
cat > "$work/first" <<SCRIPT
album "$work/shots.avi"
add-scenes
make mpeg:5 "$work/source.mpg"
SCRIPT
"$drive" "$work/first" > /dev/null

# The source cut to its first 65 pictures, which ends inside a group.
cat > "$work/second" <<SCRIPT
add "$work/source.mpg" Video_1 0
select Video_1 0
trim end -25
make mpeg:5 "$work/cut.mpg"
SCRIPT
"$drive" "$work/second" > "$work/second.out"
grep -q '^make [0-9]* 65 rendered 1$' "$work/second.out"

test -z "$(ffmpeg -v error -i "$work/cut.mpg" -map 0:v -f null - 2>&1)"
pictures() { ffmpeg -v error -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | awk -F', *' '{print $6}'; }
pictures "$work/source.mpg" > "$work/source"
pictures "$work/cut.mpg" > "$work/cut"
test "$(wc -l < "$work/cut")" = 65
# The first picture that differs from the source; from there on every picture is new.
first="$(paste -d' ' "$work/cut" <(head -65 "$work/source") | awk '$1 != $2 && f == "" { f = NR - 1 } END { print f }')"
echo "encoded again from picture $first"
test -n "$first" && test $((65 - first)) -ge 30
test "$(paste -d' ' "$work/cut" <(head -65 "$work/source") | awk -v f="$first" 'NR > f && $1 == $2' | wc -l)" = 0
# It is the first picture of a group: an I picture, or the B pictures shown before one.
types="$(ffprobe -v error -select_streams v -show_entries frame=pict_type -of csv=p=0 "$work/source.mpg" | tr -d ', ' | grep -v '^$' | sed -n "$((first + 1)),$((first + 3))p" | tr -d '\n')"
echo "source pictures there: $types"
[[ "$types" == I* || "$types" == BBI ]]

# The sound lasts as long as the pictures, within a frame.
sound="$(ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 "$work/cut.mpg")"
awk -v d="$sound" 'BEGIN { exit !(d > 2.56 && d < 2.64) }'

# The whole source, to its last picture, is copied: no group is encoded again, not even the last
# one, whose I picture comes before the B picture shown ahead of it.
cat > "$work/third" <<SCRIPT
add "$work/source.mpg" Video_1 0
make mpeg:5 "$work/copy.mpg"
SCRIPT
"$drive" "$work/third" > "$work/third.out"
grep -q '^make [0-9]* 90 rendered 0$' "$work/third.out"
pictures "$work/copy.mpg" > "$work/copy"
cmp "$work/copy" "$work/source"
