#!/usr/bin/env bash
# The player through fw-drive, with no sound card: ten seconds of play move the position by ten
# seconds of frames, the renderer draws them, and full screen is entered and left again, and entered
# and stopped. Then a movie of four coloured shots: each seek shows its shot's colour on both sides
# of every cut, play goes on from where the player was sent, fast forward at 10x covers 250 frames a
# second, and play at the end starts again at 0; undoing an edit brings the player back to where a
# seek had put it.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"

ffmpeg -nostdin -y -v error -f lavfi -i "testsrc2=size=720x576:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=48000" \
    -t 14 -c:v mjpeg -q:v 8 -c:a pcm_s16le -ar 48000 "$work/clip.avi"

cat > "$work/script" <<SCRIPT
play-file "$work/clip.avi"
play 10
position
command 1806
wait 0.5
command 33020
command 1806
wait 0.5
command 33240
screenshot "$work/window.png"
SCRIPT
"$drive" "$work/script" > "$work/out" 2> "$work/err" || { grep '^fw-drive:' "$work/err"; exit 1; }
cat "$work/out"
grep -q '^play-file [0-9]* 350$' "$work/out"
# PAL: 250 frames in ten seconds, give or take a few timer ticks. A step's second field is the time
# it took; a busy machine may stretch the play, so the upper bounds follow the time the step took, and
# how many frames it has time to decode is not the player's to promise: the renderer draws, and never
# more frames than the position passed.
read -r _ play_ms drawn dropped < <(grep '^play ' "$work/out")
read -r _ _ position < <(grep '^position ' "$work/out")
frames_in() { echo $(( ($1 * $2 + 999) / 1000 )); }  # frames at $2 a second in $1 ms
test "$position" -ge 225 -a "$position" -le $(( $(frames_in "$play_ms" 25) + 25 ))
test "$drawn" -ge 1 -a $((drawn + dropped)) -le $((position + 25))
test -s "$work/window.png"

# Four shots of ten seconds: red, green, blue, white.
ffmpeg -nostdin -y -v error -f lavfi -i "color=red:size=720x576:rate=25:d=10" -f lavfi -i "color=0x00C000:size=720x576:rate=25:d=10" \
    -f lavfi -i "color=blue:size=720x576:rate=25:d=10" -f lavfi -i "color=white:size=720x576:rate=25:d=10" \
    -filter_complex "[0][1][2][3]concat=n=4:v=1:a=0[v]" -map "[v]" -c:v mjpeg -q:v 10 "$work/cuts.avi"
cat > "$work/cuts" <<SCRIPT
album "$work/cuts.avi"
add-scenes
duration
SCRIPT
for frame in 249 250 499 500 749 750; do
    printf 'seek %s\npicture "%s"\n' "$frame" "$work/frame$frame.png" >> "$work/cuts"
done
cat >> "$work/cuts" <<SCRIPT
seek 100
play 1
position
seek 20
command 1804
command 1804
command 1804
wait 1
position
wait 1
position
command 1800
seek 999
play 3
position
play 1
position
select Video_1 2
seek 520
command 37006
undo
position
picture "$work/undone.png"
SCRIPT
"$drive" "$work/cuts" > "$work/out" 2> "$work/err" || { grep '^fw-drive:' "$work/err"; exit 1; }
cat "$work/out"
grep -q '^album [0-9]* 4$' "$work/out"
grep -q '^duration [0-9]* 1000$' "$work/out"
# The average colour of a picture, as "R G B".
colour() { ffmpeg -nostdin -v error -i "$1" -vf scale=1:1 -f rawvideo -pix_fmt rgb24 - | od -An -tu1 | xargs; }
is() {
    read -r r g b < <(colour "$work/$1.png")
    case "$2" in
        red) test "$r" -gt 200 -a "$g" -lt 60 -a "$b" -lt 60 ;;
        green) test "$r" -lt 60 -a "$g" -gt 150 -a "$b" -lt 60 ;;
        blue) test "$r" -lt 60 -a "$g" -lt 60 -a "$b" -gt 200 ;;
        white) test "$r" -gt 200 -a "$g" -gt 200 -a "$b" -gt 200 ;;
    esac || { echo "$1 is not $2: $r $g $b"; exit 1; }
}
is frame249 red; is frame250 green; is frame499 green; is frame500 blue; is frame749 blue; is frame750 white
mapfile -t positions < <(grep '^position ' "$work/out" | awk '{print $3}')
# The time that the play or wait before each position took.
mapfile -t took < <(awk '$1 == "position" {print last} $1 == "play" || $1 == "wait" {last = $2}' "$work/out")
# A second of play from frame 100.
test "${positions[0]}" -ge 110 -a "${positions[0]}" -le $((100 + $(frames_in "${took[0]}" 25) + 15))
# Two forward presses on from 10x: 250 frames in a second, give or take a tick. The two reads lie
# further apart than the wait alone: the first position step's end and the second's start count too,
# so the bound follows the three steps' times.
mapfile -t position_ms < <(grep '^position ' "$work/out" | awk '{print $2}')
step=$((positions[2] - positions[1]))
between=$((position_ms[1] + took[2] + position_ms[2]))
test "$step" -ge 225 -a "$step" -le $(( $(frames_in "$between" 250) + 25 ))
# Played to the end; the next play starts at 0.
test "${positions[3]}" -ge 999
test "${positions[4]}" -ge 10 -a "${positions[4]}" -le $(( $(frames_in "${took[4]}" 25) + 15 ))
# Deleting the blue shot and undoing it: the player stands at 520 again, in the blue shot.
test "${positions[5]}" -eq 520
is undone blue
