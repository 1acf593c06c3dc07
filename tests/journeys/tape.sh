# Sourced by the journeys that go through a camcorder's tape: recordings whose pictures carry their
# number on the tape, read back by another program, and the check that a file holds a movie frame for
# frame with its sound. The standard and shape are PAL 4:3 unless the journey sets them first:
# tape_size (720x576 or 720x480), tape_rate (25 or 30000/1001), tape_pix (the DV sampling) and
# tape_shape (4:3 or 16:9). Uses `work` and `fail`.
tape_size="${tape_size:-720x576}" tape_rate="${tape_rate:-25}" tape_pix="${tape_pix:-yuv420p}" tape_shape="${tape_shape:-4:3}"
bits=10

# The time of N frames, in seconds.
tape_seconds() { awk -v n="$1" -v r="$tape_rate" 'BEGIN { split(r, f, "/"); printf "%.6f", n * (f[2] ? f[2] : 1) / f[1] }'; }

# One recording of FRAMES frames whose pictures carry their tape numbers from FIRST on: the number as
# text, and below it as ten boxes, white for each set bit, that ffmpeg reads back from a picture of
# any size. Its sound is a 440 Hz tone.
recording() { # OUT FIRST FRAMES WHEN TIMECODE
  local boxes="" k seconds long
  seconds="$(tape_seconds "$3")"
  long="$(awk -v s="$seconds" 'BEGIN { printf "%d", s + 2 }')"
  for ((k = 0; k < bits; k++)); do
    boxes+=",drawbox=x=$((40 + 64 * k)):y=300:w=56:h=96:color=white:t=fill:enable='eq(mod(floor((n+$2)/pow(2\,$k))\,2)\,1)'"
  done
  ffmpeg -v error -y -f lavfi -i "testsrc=s=$tape_size:r=$tape_rate:d=$long" -f lavfi -i "sine=f=440:r=48000:d=$long" \
    -vf "drawbox=x=24:y=284:w=672:h=128:color=black:t=fill,drawtext=text='%{eif\:n+$2\:d}':fontfile=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf:fontsize=96:x=250:y=170:fontcolor=white:box=1:boxcolor=black$boxes" \
    -t "$seconds" -aspect "$tape_shape" -c:v dvvideo -pix_fmt "$tape_pix" -c:a pcm_s16le -ac 2 -ar 48000 \
    -metadata creation_time="$4" -timecode "$5" -f dv "$1"
}

# The tape number each picture of a file carries, one a line, whatever the picture's size.
numbers() {
  ffmpeg -v error -i "$1" -map 0:v -vf "scale=${tape_size/x/:},crop=$((64 * bits)):96:40:300,scale=$bits:1:flags=area,format=gray" -f rawvideo - |
    od -An -tu1 -v -w$bits | awk -v b=$bits '{ n = 0; for (k = 1; k <= b; k++) if ($k > 128) n += 2 ^ (k - 1); print n }'
}

# Decoded pictures, one md5 a line; the sound as 16-bit stereo at 48 kHz.
pictures() { ffmpeg -v error -i "$1" -map 0:v:0 -f framemd5 - | grep -v '^#' | awk -F, '{ print $NF }'; }
sound() { ffmpeg -v error -y -i "$1" -map 0:a:0 -f s16le -ac 2 -ar 48000 "$2"; }

# FILE holds the movie MOVIE (FRAMES pictures), from its picture FROM (0 unless given) on: its
# pictures, frame for frame, and the sound of those frames, sample for sample. A frame's sound starts
# where DV puts it: 1920 samples a PAL frame, and in NTSC 1600 or 1602 in a run of five frames of
# 8008, so the start is looked for within two samples of its time. Leaves the frame of FILE where the
# movie starts in $work/NAME.at.
holds_the_movie() { # NAME FILE MOVIE FRAMES [FROM]
  local name="$1" file="$2" movie="$3" frames="$4" from="${5:-0}" at offset found="" want="$work/$1.movie"
  pictures "$movie" > "$want.all.md5"
  sed -n "$((from + 1)),\$p" "$want.all.md5" > "$want.md5"
  sound "$movie" "$want.s16"
  pictures "$file" > "$work/$name.md5"
  sound "$file" "$work/$name.s16"
  at="$(grep -n -m1 -x -F "$(head -1 "$want.md5")" "$work/$name.md5" | cut -d: -f1)"
  [ -n "$at" ] || fail "the $name does not hold the movie's picture $from"
  # sed reads the whole list: a reader that quits early (head) can leave the writer of a pipe
  # killed by SIGPIPE, which pipefail takes for a failed comparison.
  sed -n "${at},$((at + frames - from - 1))p" "$work/$name.md5" | cmp -s - "$want.md5" ||
    fail "the $name's pictures from its frame $((at - 1)) on are not the movie's from its picture $from"
  local bytes mine
  samples() { awk -v n="$1" -v r="$tape_rate" 'BEGIN { split(r, f, "/"); printf "%d", n * 48000 * (f[2] ? f[2] : 1) / f[1] + 0.5 }'; }
  bytes="$(samples $((frames - from)))" mine="$(samples "$from")"
  for offset in $(awk -v s="$(samples $((at - 1)))" 'BEGIN { for (d = -2; d <= 2; d++) if (s + d >= 0) print s + d }'); do
    if cmp -s -n $(((bytes - 2) * 4)) -i $((offset * 4)):$((mine * 4)) "$work/$name.s16" "$want.s16"; then found=$offset; break; fi
  done
  [ -n "$found" ] || fail "the $name's sound from its frame $((at - 1)) on is not the movie's"
  echo "the $name holds the movie from its picture $from at its frame $((at - 1)) (the sound from sample $found), $(wc -l < "$work/$name.md5") frames in all"
  echo $((at - 1 - from)) > "$work/$name.at"
}
