#!/usr/bin/env bash
# What goes wrong under a capture or a disc make is told and loses nothing already made: a disk that
# fills up during a capture (from a camcorder and from a camera) and during a disc make, a recorder
# whose write fails, a camcorder's tape that ends and a camcorder unplugged while capturing. Each
# gives its message; a capture keeps what it took as a file that ffmpeg plays without an error and
# the album shows; the saved movie, the source and the files made before stay as they were.
#
# A full disk is a small tmpfs where the test may mount one; elsewhere every file the program writes
# is held below a size, past which its writes fail as on a full disk.
set -euo pipefail
drive="$1"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
ulimit -f 4000000

disk="$work/Kleine Platte"
mkdir -p "$disk"
mounted=0
trap '[ "$mounted" = 1 ] && umount "$disk"; rm -rf "$work"' EXIT
# A disk of that many megabytes at $disk, or nothing when none can be mounted here.
small_disk() { # MB
  [ "$mounted" = 1 ] && umount "$disk"
  mounted=0
  mount -t tmpfs -o size="$1m" tmpfs "$disk" 2>/dev/null && mounted=1
  return 0
}
small_disk 1
if [ "$mounted" = 1 ]; then echo "full disks: a tmpfs"; else echo "full disks: a limit on the size of a file"; fi
# Runs a script; with a size in megabytes (and no tmpfs), no file may grow past it. Output in $work/out.
run() { # WHAT LIMIT-MB|- SCRIPT-LINES...
  local what="$1" limit="$2"
  shift 2
  printf '%s\n' "$@" > "$work/script"
  if [ "$limit" != - ] && [ "$mounted" = 0 ]; then
    (trap '' XFSZ; ulimit -f $((limit * 1024)); exec "$drive" "$work/script") > "$work/out" 2>&1
  else
    "$drive" "$work/script" > "$work/out" 2>&1
  fi || { echo "$what failed:"; cat "$work/out"; exit 1; }
}
said() { sed -n 's/^messages [0-9]* //p' "$work/out"; }
expect_said() { # TEXT
  said | grep -qF "$1" || { echo "not told \"$1\", but: $(said)"; cat "$work/out"; exit 1; }
}
# Frames that ffmpeg reads in a file, and that it decodes them all without a complaint.
playable() { # FILE
  local frames errors
  frames="$(ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 "$1" 2>/dev/null || true)"
  [ -n "$frames" ] && [ "$frames" -gt 0 ] || { echo "$1 does not play"; exit 1; }
  errors="$(ffmpeg -v error -i "$1" -f null - 2>&1 | grep -v 'raise()\|propagateSizeHints()' || true)"
  [ -z "$errors" ] || { echo "$1 does not decode: $errors"; exit 1; }
  echo "$frames"
}
album_frames() { awk '$1 == "duration" { print $3 }' "$work/out"; }

tape="$work/Band.dv" short="$work/Kurz.dv" source="$work/Strand.avi"
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=30" -f lavfi -i "sine=f=660:r=48000:d=30" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$tape"
head -c $((144000 * 100)) "$tape" > "$short"
dv_shot 4 "$source" "" 440 -f avi
camcorder() { echo "device dv-camcorder \"$1\""; }
# Each case starts from a home of its own: a capture drive left full refuses the next capture until
# the user chooses another folder.
fresh_home() { export HOME="$work/home-$1"; mkdir -p "$HOME"; }
standard='set Install "Video standard" 1'
capture_end=('command 33058' 'add-scenes' 'duration')

# The disk fills up while capturing: the capture stops, says so and keeps what it took, and a capture
# made before on the same disk stays as it was.
small_disk 40
fresh_home full-capture
run "a capture before" - "$(camcorder "$tape")" "$standard" "capture 2 \"$disk/Alt.avi\""
before="$(md5sum < "$disk/Alt.avi")"
run "a capture onto a full disk" 30 "$(camcorder "$tape")" "$standard" 'answer ok' 'answer ok' \
  "capture 25 \"$disk/Voll.avi\"" messages "${capture_end[@]}"
expect_said "The capture stopped because the disk would take no more of the capture file"
frames="$(playable "$disk/Voll.avi")"
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
[ "$(md5sum < "$disk/Alt.avi")" = "$before" ] || { echo "the capture before was damaged"; exit 1; }
echo "full disk while capturing: $frames frames kept"

# A device of another kind than DV onto a full disk: its capture stops there, well before its time,
# and says so in the same words.
# Its disk holds a little more than the reserve that a capture leaves free.
small_disk 12
fresh_home full-camera
run "a camera's capture onto a full disk" 12 'device camera' 'answer ok' 'answer ok' \
  "capture 120 \"$disk/Kamera.avi\"" messages "${capture_end[@]}"
expect_said "The capture stopped because the disk would take no more of the capture file"
frames="$(playable "$disk/Kamera.avi")"
[ "$frames" -lt $((100 * 25)) ] || { echo "the camera's capture ran on past the full disk: $frames frames"; exit 1; }
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
echo "full disk while capturing from a camera: $frames frames kept"
if [ "$mounted" = 1 ]; then
  # The next capture onto the disk left full is refused as that, not as a drive too slow.
  fresh_home no-room
  printf '%s\n' 'device camera' "capture 5 \"$disk/Mehr.avi\"" > "$work/script"
  "$drive" "$work/script" > "$work/out" 2>&1 && { echo "a capture onto a full disk started"; exit 1; }
  grep -q "There is no room left on" "$work/out" || { echo "a full disk was not told:"; cat "$work/out"; exit 1; }
  echo "a full disk refuses the next capture"
fi

# The tape ends while capturing.
fresh_home tape-end
run "a capture past the tape's end" - "$(camcorder "$short")" "$standard" 'answer ok' \
  "capture 10 \"$work/Ende.avi\"" messages "${capture_end[@]}"
expect_said "The capture stopped because the tape stopped playing, at its end or on the camcorder."
frames="$(playable "$work/Ende.avi")"
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
echo "tape end: $frames frames kept"

# The camcorder is unplugged four seconds into a capture.
fresh_home unplugged
run "a capture from an unplugged camcorder" - "$(camcorder "$tape")" "$standard" 'answer ok' \
  "capture 20 \"$work/Weg.avi\" unplug:4" messages "${capture_end[@]}"
expect_said "The capture stopped because the device stopped sending pictures."
frames="$(playable "$work/Weg.avi")"
[ "$frames" -ge 25 ] && [ "$frames" -le 125 ] || { echo "the capture kept $frames frames of four seconds"; exit 1; }
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
echo "unplugged: $frames frames kept"

# The same in a program left at its first standard (NTSC) while the camcorder's tape is PAL, a new
# user's case: the capture's counters may count a picture the file never took, and the time of the
# program's standard is not the tape's; the scenes end where the file's pictures do, so that the
# movie made of them holds every picture of the capture.
fresh_home unplugged-ntsc
run "a capture from an unplugged camcorder, made into a movie" - "$(camcorder "$tape")" 'answer ok' \
  "capture 20 \"$work/Weg2.avi\" unplug:4" messages "${capture_end[@]}" "make dv \"$work/Weg2 Film.avi\""
frames="$(playable "$work/Weg2.avi")"
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
made="$(playable "$work/Weg2 Film.avi")"
[ "$made" = "$frames" ] || { echo "the movie holds $made of the capture's $frames frames"; exit 1; }
echo "unplugged, made into a movie: $made of $frames frames"

# A tape of DV with 4:1:1 at 625 lines (the professional 25 Mb/s kind): the capture keeps its frames
# as they came, and the disc made of them shows its pictures as ffmpeg decodes the capture.
pro_tape="$work/Profi.dv"
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=4" -f lavfi -i "sine=f=440:r=48000:d=4" \
  -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$pro_tape"
fresh_home dvcpro
run "a disc of a DVCPRO tape's capture" - "$(camcorder "$pro_tape")" "$standard" "capture 2 \"$work/Profi.avi\"" \
  add-scenes "make-disc dvd \"$work/Profi DVD\""
vob="$(find "$work/Profi DVD" -name VTS_01_1.VOB | head -1)"
[ -n "$vob" ] || { echo "the disc of a DVCPRO tape's capture holds no title"; cat "$work/out"; exit 1; }
luma="$(ffmpeg -nostdin -i "$vob" -i "$work/Profi.avi" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
  sed -n 's/.*PSNR y:\([0-9.]*\).*/\1/p')"
awk -v p="${luma:-0}" 'BEGIN { exit !(p >= 35) }' ||
  { echo "the disc of a DVCPRO tape's capture is not its pictures: PSNR ${luma:-none}"; exit 1; }
echo "a DVCPRO tape's capture on a disc: PSNR $luma"

# A tape of DV at 50 Mb/s: the capture names its kind at the first frame and keeps no file; a tape
# that turns to that kind midway keeps its 25 Mb/s part under its own name, as a file that plays.
tape50="$work/Band50.dv" mixed="$work/Halb50.dv"
ffmpeg -v error -y -f lavfi -i "testsrc=size=720x576:rate=25" -t 2 -pix_fmt yuv422p -c:v dvvideo -f dv "$tape50"
{ head -c $((144000 * 50)) "$tape"; cat "$tape50"; } > "$mixed"
kind_refused="The tape holds video of the DVCPRO50 kind, which Framewell cannot capture."
fresh_home dvcpro50
run "a capture of a DVCPRO50 tape" - "$(camcorder "$tape50")" "$standard" 'answer ok' \
  "capture 3 \"$work/Fuenfzig.avi\"" messages
expect_said "$kind_refused"
[ ! -e "$work/Fuenfzig.avi" ] || { echo "the capture of a DVCPRO50 tape left a file"; exit 1; }
fresh_home dvcpro50-midway
run "a capture of a tape that turns DVCPRO50" - "$(camcorder "$mixed")" "$standard" 'answer ok' \
  "capture 5 \"$work/Halb.avi\"" messages "${capture_end[@]}"
expect_said "$kind_refused"
frames="$(playable "$work/Halb.avi")"
[ "$frames" -le 50 ] || { echo "the capture kept $frames frames of a 25 Mb/s part of 50"; exit 1; }
[ "$(album_frames)" = "$frames" ] || { echo "the album shows $(album_frames) of $frames frames"; exit 1; }
echo "DVCPRO50: refused by its kind; $frames frames of the 25 Mb/s part before it kept"

# The disk fills up during a disc make: the make fails with its reason, and the saved movie and a
# disc made before on the same disk stay as they were.
small_disk 60
fresh_home disc
project="$disk/Ferien.fwm"
disc=('set "Make movie" Conformer 8' "album \"$source\"" add-scenes)
run "a disc before" - "${disc[@]}" "save \"$project\"" 'command 33059' "make-disc dvd \"$disk/Alte DVD\""
old_image="$(find "$disk/Alte DVD" -name disc.iso)"
[ -s "$old_image" ] || { echo "no disc was made before"; exit 1; }
kept=("$project" "$old_image" "$source")
md5sum "${kept[@]}" > "$work/kept.md5"
printf '%s\n' "open \"$project\"" 'command 33059' "make-disc dvd \"$disk/Neue DVD\"" > "$work/script"
if [ "$mounted" = 1 ]; then
  # Another program takes all but a little of the disk once the make is writing its files.
  "$drive" "$work/script" > "$work/out" 2>&1 &
  pid=$!
  for _ in $(seq 600); do [ -n "$(find "$disk/Neue DVD" -type f -size +200k 2>/dev/null)" ] && break; sleep 0.05; done
  fallocate -l $(( $(stat -f -c '%a * %S' "$disk") - 100000 )) "$disk/Füller" 2>/dev/null ||
    head -c $(( $(stat -f -c '%a * %S' "$disk") )) /dev/zero > "$disk/Füller" 2>/dev/null || true
  status=0; wait "$pid" || status=$?
else
  status=0; (trap '' XFSZ; ulimit -f 1024; exec "$drive" "$work/script") > "$work/out" 2>&1 || status=$?
fi
line="$(grep '^fw-drive: line [0-9]*: make-disc: ' "$work/out" || true)"
echo "$line"
[ "$status" = 1 ] && grep -q ': make-disc: ..*' <<<"$line" ||
  { echo "the make did not fail with its reason (exit $status)"; cat "$work/out"; exit 1; }
md5sum --quiet -c "$work/kept.md5" || { echo "a file made before was damaged"; exit 1; }
rm -f "$disk/Füller"
echo "full disk while making a disc: ${line#*: make-disc: }"

# The recorder's write fails: the burn fails with its reason and the image it was burning stays.
fresh_home burn
printf '%s\n' 'recorder-fail WriteData 20' "${disc[@]}" 'command 33059' "make-disc dvd \"$work/Brennen\" sim:dvd-r" \
  > "$work/script"
if "$drive" "$work/script" > "$work/out" 2>&1; then echo "a failed burn exited 0"; cat "$work/out"; exit 1; fi
grep -qx 'fw-drive: line [0-9]*: make-disc: The recorder failed to write the disc\.' "$work/out" ||
  { echo "the failed burn was not told:"; cat "$work/out"; exit 1; }
image="$(find "$work/Brennen" -name disc.iso)"
isoinfo -i "$image" -l | grep -q 'VIDEO_TS.IFO' || { echo "the image was lost with the burn"; exit 1; }
echo "failed burn: the image stays"

# The recorder cannot read the facts of the disc in it, at the look before the burn and at the
# burn's start: that is told, not that the disc is of another kind, too small or not blank, and the
# burn fails without a crash.
for call in 1 3; do
  fresh_home unreadable-$call
  printf '%s\n' "recorder-fail GetMediumInfo $call" "${disc[@]}" 'command 33059' \
    "make-disc dvd \"$work/Unlesbar $call\" sim:dvd-r" > "$work/script"
  status=0; "$drive" "$work/script" > "$work/out" 2>&1 || status=$?
  [ "$status" = 1 ] || { echo "a disc the recorder cannot read: exit $status"; cat "$work/out"; exit 1; }
  grep -q '^fw-drive: line [0-9]*: make-disc: .*There is no readable disc in the recorder\.$' "$work/out" ||
    { echo "the unreadable disc was not told:"; cat "$work/out"; exit 1; }
  echo "unreadable disc at look $call: $(tail -1 "$work/out")"
done

# Sources that changed while the program was closed, pictures that cannot be read and a question
# whose answer opens a file dialog: each row fails with one line that names the file and the reason,
# makes no movie, and leaves the user's files as they were, byte for byte. A project whose video is
# no longer one opens and says which file it cannot read before its make fails in the same words.
case_dir="$work/Fall"
mkdir -p "$case_dir"
dv_shot 3 "$work/Quelle.original.avi"
video="$case_dir/Quelle.avi" project="$case_dir/Film.fwm" movie="$case_dir/Film.avi"
cp "$work/Quelle.original.avi" "$video"
fresh_home project
run "the project" - "album \"$video\"" add-scenes "save \"$project\""
ffmpeg -v error -y -f lavfi -i "testsrc=s=8000x6000:d=1" -frames:v 1 "$case_dir/Gross.jpg"
ffmpeg -v error -y -f lavfi -i "testsrc=s=8000x8000:d=1" -frames:v 1 "$case_dir/Gross.png"
: > "$case_dir/Leer.jpg"
echo "kein Bild" > "$case_dir/Text.png"
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:d=1" -frames:v 1 "$work/Halb.png"
head -c $(($(stat -c %s "$work/Halb.png") / 2)) "$work/Halb.png" > "$case_dir/Halb.png"
# A Targa as ImageMagick writes it, with no footer, cut in half: it is a Targa, damaged.
convert "$work/Halb.png" "$work/Halb.tga"
head -c $(($(stat -c %s "$work/Halb.tga") / 2)) "$work/Halb.tga" > "$case_dir/Halb.tga"
reopened=('answer ok' "open \"$project\"" messages "make dv \"$movie\"")
# The same movie with music under it, an MP3 in one project and a WAVE in the other, and what may
# take their places: shorter sound, and a WAVE whose block cannot hold a sample of its two channels.
ffmpeg -v error -y -f lavfi -i "sine=f=500:r=44100:d=3" -ac 2 -b:a 128k "$case_dir/Lied.mp3"
ffmpeg -v error -y -f lavfi -i "sine=f=700:r=44100:d=1" -ac 2 -b:a 128k "$work/Kurz.mp3"
ffmpeg -v error -y -f lavfi -i "sine=f=500:r=48000:d=3" -ac 2 -c:a pcm_s16le "$case_dir/Ton.wav"
ffmpeg -v error -y -f lavfi -i "sine=f=700:r=48000:d=1" -ac 2 -c:a pcm_s16le "$work/Kurz.wav"
cp "$case_dir/Ton.wav" "$work/Ton.original.wav"
# Sets the WAVE's block align (bytes 32 and 33 of a plain header) in place.
block_align() { printf "$(printf '\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8)))" | dd of="$1" bs=1 seek=32 conv=notrunc status=none; }
for sound in Lied.mp3 Ton.wav; do
  run "the project with $sound" - "album \"$video\"" add-scenes "add \"$case_dir/$sound\" Music 0" \
    "save \"$case_dir/${sound%.*}.fwm\""
done
with_music=('answer ok' "open \"$case_dir/Lied.fwm\"" messages "make dv \"$movie\"")
with_wave=('answer ok' "open \"$case_dir/Ton.fwm\"" messages "make dv \"$movie\"")
n=0
fails() { # NAME TEXT SETUP SCRIPT-LINES...
  local name="$1" text="$2" setup="$3" status=0 line
  shift 3
  n=$((n + 1))
  fresh_home "row-$n"
  cp "$work/Quelle.original.avi" "$video"
  eval "$setup"
  (cd "$case_dir" && md5sum -- *) > "$work/before.md5"
  printf '%s\n' "$@" > "$work/script"
  "$drive" "$work/script" > "$work/out" 2>&1 || status=$?
  line="$(grep '^fw-drive: ' "$work/out" | head -1)"
  [ "$status" = 1 ] && grep -qF -- "$text" <<<"$line" ||
    { echo "$name: exit $status, not told \"$text\""; cat "$work/out"; exit 1; }
  if grep -qx messages "$work/script"; then said | grep -qF -- "$text" || { echo "$name: the opening did not tell"; exit 1; }; fi
  (cd "$case_dir" && md5sum --quiet -c "$work/before.md5") || { echo "$name: a file of the user's changed"; exit 1; }
  [ ! -e "$movie" ] || { echo "$name: a movie was made"; exit 1; }
  echo "$name: exit $status, ${line#fw-drive: }"
}
fails "video emptied" "The file $video cannot be read. The file is empty." ': > "$video"' "${reopened[@]}"
fails "video now text" "$video cannot be read. It holds no video that Framewell can read." \
  'echo "Notizen" > "$video"' "${reopened[@]}"
fails "video now a WAV" "$video cannot be read. It holds no video" \
  'ffmpeg -v error -y -f lavfi -i sine=d=2 -f wav "$video"' "${reopened[@]}"
fails "video now an MP3" "$video cannot be read. It holds no video" \
  'ffmpeg -v error -y -f lavfi -i sine=d=2 -f mp3 "$video"' "${reopened[@]}"
fails "video now an MPEG" "$video cannot be read. It holds no video" \
  'ffmpeg -v error -y -f lavfi -i testsrc=s=352x288:d=2 -target pal-vcd -f mpeg "$video"' "${reopened[@]}"
fails "video cut to 40 %" "and the movie uses 75 of them: it was cut short or replaced." \
  'head -c $(($(stat -c %s "$video") * 40 / 100)) "$work/Quelle.original.avi" > "$video"' "${reopened[@]}"
fails "video replaced by a shorter one" "It holds 25 frames, and the movie uses 75 of them" \
  'dv_shot 1 "$video" ",negate"' "${reopened[@]}"
fails "JPEG of 8000 x 6000" "$case_dir/Gross.jpg cannot be read. The picture would take 138 MB of memory, more than the 128 MB" \
  true "add \"$case_dir/Gross.jpg\" Video_1 0" "make dv \"$movie\""
fails "PNG of 8000 x 8000" "$case_dir/Gross.png cannot be read. The picture would take 184 MB of memory, more than the 128 MB" \
  true "add \"$case_dir/Gross.png\" Video_1 0" "make dv \"$movie\""
fails "empty picture" "$case_dir/Leer.jpg cannot be read. The file is empty." true "add \"$case_dir/Leer.jpg\" Video_1 0" "make dv \"$movie\""
fails "text as a picture" "$case_dir/Text.png cannot be read. It holds no picture that Framewell can read." \
  true "add \"$case_dir/Text.png\" Video_1 0" "make dv \"$movie\""
fails "picture cut in half" "$case_dir/Halb.png cannot be read. Its picture is damaged or cut short." \
  true "add \"$case_dir/Halb.png\" Video_1 0" "make dv \"$movie\""
fails "Targa cut in half" "$case_dir/Halb.tga cannot be read. Its picture is damaged or cut short." \
  true "add \"$case_dir/Halb.tga\" Video_1 0" "make dv \"$movie\""
fails "music replaced by 1 s of MP3" "$case_dir/Lied.mp3 cannot be read. It holds 1.0 seconds of sound, and the movie uses 3.0 of them" \
  'cp "$work/Kurz.mp3" "$case_dir/Lied.mp3"' "${with_music[@]}"
fails "sound replaced by 1 s of WAVE" "$case_dir/Ton.wav cannot be read. It holds 1.0 seconds of sound, and the movie uses 3.0 of them" \
  'cp "$work/Kurz.wav" "$case_dir/Ton.wav"' "${with_wave[@]}"
for align in 0 1; do
  fails "sound of block align $align" "$case_dir/Ton.wav cannot be read. It holds no sound that Framewell can read." \
    "cp \"\$work/Ton.original.wav\" \"\$case_dir/Ton.wav\"; block_align \"\$case_dir/Ton.wav\" $align" "${with_wave[@]}"
done
# A sound or a video that a make's graph cannot read is named by the make, with what it holds, and
# never made into silence or black, nor told as a fault of the folder.
sox -n -r 8000 -c 1 -e gsm-full-rate "$work/Gsm.wav" synth 3 sine 500 gain -3
sox -n -r 48000 -c 2 -e ima-adpcm "$work/Adpcm.wav" synth 3 sine 500 gain -3
for kind in Gsm:GSM "Adpcm:IMA ADPCM"; do
  fails "sound replaced by ${kind#*:}" "$case_dir/Ton.wav cannot be read. It holds sound of the ${kind#*:} kind, which Framewell cannot read." \
    "cp \"\$work/${kind%%:*}.wav\" \"\$case_dir/Ton.wav\"" "${with_wave[@]}"
done
fails "video replaced by H.264" "$video cannot be read. It holds no video that Framewell can read." \
  'ffmpeg -v error -y -f lavfi -i testsrc=s=720x576:r=25:d=3 -c:v libx264 -f avi "$video"' "open \"$project\"" "make dv \"$movie\""
fails "moved video, looked for" "a file dialog that no step answers, to open a file, proposing Quelle.avi" \
  'mv "$video" "$work/Woanders.avi"' 'answer yes' "open \"$project\""

# A scene list serves only the video it was made of. Another video of the same title shares its
# name, and a video replaced by a shorter one keeps it: each finds its own scenes and makes a movie of
# all its frames. A file of the user's in the scene list's place stays byte for byte, and the scenes
# are shown all the same. A captured file's name of 255 bytes has its scenes stored, and an older
# scene list, which names no video, still serves the unchanged video it was made of.
scenes="$work/Szenen"
mkdir -p "$scenes"
dv_shot 2 "$scenes/clip.avi"
ffmpeg -v error -y -f lavfi -i "testsrc=s=352x288:r=25:d=6" -f lavfi -i "sine=d=6" -target pal-vcd "$scenes/clip.mpeg"
fresh_home scenes-avi
run "the first video" - "album \"$scenes/clip.avi\""
fresh_home scenes-mpeg
run "another video of the title" - "album \"$scenes/clip.mpeg\"" add-scenes duration "make dv \"$scenes/film.avi\""
[ "$(album_frames)" = 150 ] || { echo "clip.mpeg opened with $(album_frames) frames of 150"; exit 1; }
frames="$(playable "$scenes/film.avi")"
[ "$frames" = 150 ] || { echo "the movie of clip.mpeg has $frames frames of 150"; exit 1; }
dv_shot 1 "$scenes/clip.avi" ",negate"
fresh_home scenes-shorter
run "the video replaced by a shorter one" - "album \"$scenes/clip.avi\"" add-scenes duration
[ "$(album_frames)" = 25 ] || { echo "the shorter video opened with $(album_frames) frames of 25"; exit 1; }
# Another second of other pictures in its place, of the same size to the byte, as a capture redone
# of the same length is: its scenes are found again and stored.
cp "$scenes/clip.scn" "$scenes/shorter.scn"
size="$(stat -c %s "$scenes/clip.avi")"
dv_shot 1 "$scenes/clip.avi" ",hflip"
[ "$(stat -c %s "$scenes/clip.avi")" = "$size" ] || { echo "the redone video is not of the same size"; exit 1; }
fresh_home scenes-redone
run "the video redone at the same size" - "album "$scenes/clip.avi"" add-scenes duration
[ "$(album_frames)" = 25 ] || { echo "the redone video opened with $(album_frames) frames of 25"; exit 1; }
cmp -s "$scenes/shorter.scn" "$scenes/clip.scn" && { echo "the redone video was shown the scenes of the one before"; exit 1; }
echo "scene lists of other videos: clip.mpeg opens with 150 frames, a video of 1 s with 25, one redone at its size has its own"

mkdir -p "$scenes/eigen"
dv_shot 2 "$scenes/eigen/clip.avi"
printf 'Strand, erster Tag\nNicht löschen!\n' > "$scenes/eigen/clip.scn"
own="$(md5sum < "$scenes/eigen/clip.scn")"
fresh_home scenes-own
run "a video beside the user's own clip.scn" - 'answer ok' "album \"$scenes/eigen/clip.avi\"" messages add-scenes duration
expect_said "$scenes/eigen/clip.scn is another file of that name, and it is left as it is."
[ "$(md5sum < "$scenes/eigen/clip.scn")" = "$own" ] || { echo "the user's clip.scn was changed"; exit 1; }
[ "$(album_frames)" = 50 ] || { echo "the video beside the user's file shows $(album_frames) frames of 50"; exit 1; }

long="$scenes/$(printf 'a%.0s' $(seq 251)).mpg"
cp "$scenes/clip.mpeg" "$long"
fresh_home scenes-long
run "a .mpg of a 255-byte name" - "album \"$long\"" add-scenes duration
[ "$(album_frames)" = 150 ] || { echo "the long-named video shows $(album_frames) frames of 150"; exit 1; }
[ -s "${long%.mpg}.scn" ] || { echo "the long-named video's scenes were not stored"; exit 1; }

# The form a scene list had before it named its video: cut where the video's size, time and sampled
# bytes begin (the tag "FVID").
older="$(grep -obUa FVID "$scenes/clip.scn" | tail -1 | cut -d: -f1)"
[ -n "$older" ] || { echo "the scene list of clip.avi names no video"; exit 1; }
head -c "$older" "$scenes/clip.scn" > "$scenes/older.scn"
cp "$scenes/older.scn" "$scenes/clip.scn"
fresh_home scenes-older
run "an older scene list" - "album \"$scenes/clip.avi\"" add-scenes duration
cmp -s "$scenes/older.scn" "$scenes/clip.scn" || { echo "an older scene list of the same video was found again"; exit 1; }
echo "the user's own clip.scn kept, a 255-byte name stored, an older scene list served"

# A video whose index points into the middle of its chunks is read from the chunks themselves: the
# movie made of it has all its frames, and ffmpeg decodes them without a complaint.
python3 - "$work/Quelle.original.avi" "$case_dir/Index.avi" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.rfind(b"idx1")
size = struct.unpack_from("<I", data, at + 4)[0]
for entry in range(at + 8, at + 8 + size, 16):
    struct.pack_into("<I", data, entry + 8, struct.unpack_from("<I", data, entry + 8)[0] + 2)
open(sys.argv[2], "wb").write(data)
PY
fresh_home index
run "a video with a wrong index" - "album \"$case_dir/Index.avi\"" add-scenes "make dv \"$movie\""
frames="$(playable "$movie")"
[ "$frames" = 75 ] || { echo "the movie of a video with a wrong index has $frames frames of 75"; exit 1; }
echo "video with a wrong index: $frames frames made"
