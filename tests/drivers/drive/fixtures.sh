# Sourced by the drive test scripts. `work` is a folder of the test's own, removed when the script
# ends, holding a fresh home and runtime folder: the program starts with its default settings and
# leaves nothing outside.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# dv_shot SECONDS FILE [PICTURE_FILTERS [TONE_HZ [OUTPUT_OPTION...]]]
# A 720 x 576 test picture at 25 frames a second with a tone (440 Hz unless given), coded as DV with
# 48 kHz stereo PCM sound. PICTURE_FILTERS follow the picture's source, as in ",negate"; the output
# options (a time code, a container) come last.
dv_shot() {
  local seconds="$1" file="$2" filters="${3:-}" tone="${4:-440}"
  shift $(($# < 4 ? $# : 4))
  ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=$seconds$filters" -f lavfi -i "sine=f=$tone:r=48000:d=$seconds" \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$@" "$file"
}

# join_dv AVI DV...
# The raw DV streams one after another in an AVI file, their time codes kept, so that the album
# finds a scene where a time code jumps; the streams are removed.
join_dv() {
  local avi="$1"
  shift
  cat "$@" > "$avi.dv"
  ffmpeg -v error -y -i "$avi.dv" -map 0:v -map 0:a -c copy "$avi"
  rm "$@" "$avi.dv"
}

# colour_shots FILE FRAMES
# Three flat 720 x 576 shots of FRAMES frames each at 25 a second, red, green and blue, as one DV
# file with a 440 Hz tone in 48 kHz stereo PCM under them all.
colour_shots() {
  local file="$1" frames="$2" inputs=() chain="" n=0 colour
  for colour in 0xE02020 0x20C020 0x2020E0; do
    inputs+=(-f lavfi -i "color=c=$colour:s=720x576:r=25")
    chain+="[$n]trim=end_frame=$frames,setpts=PTS-STARTPTS[s$n];"
    n=$((n + 1))
  done
  ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=$((frames * 3 * 40))ms" \
    -filter_complex "${chain}[s0][s1][s2]concat=n=3:v=1[v]" -map '[v]' -map 3:a -frames:v $((frames * 3)) \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$file"
}

# raw_shots FILE
# Three two-second 320 x 240 shots at 25 frames a second, red, green and blue, as uncompressed
# YUYV video without sound: three scenes of 50 frames.
raw_shots() {
  ffmpeg -v error -y -f lavfi -i "color=c=0xC02020:s=320x240:r=25:d=2" -f lavfi -i "color=c=0x20C020:s=320x240:r=25:d=2" \
    -f lavfi -i "color=c=0x2020C0:s=320x240:r=25:d=2" -filter_complex "[0][1][2]concat=n=3:v=1" -c:v rawvideo \
    -pix_fmt yuyv422 "$1"
}

# full_movie SCRIPT
# Makes $work/shots.avi (three flat shots of 40 frames with a tone, as DV) and $work/music.mp3 (three
# seconds of MP3 music), and writes to SCRIPT the steps that make the full movie of them: the three
# scenes, a dissolve, a title and the music under them.
full_movie() {
  colour_shots "$work/shots.avi" 40
  ffmpeg -v error -y -f lavfi -i "sine=f=880:r=44100:d=3" -ac 2 -c:a libmp3lame -b:a 128k "$work/music.mp3"
  cat > "$1" <<STEPS
set Capture "Scene detect" 1
album "$work/shots.avi"
add-scenes
transition dissolve 0 10
title "Am Meer" 20
add "$work/music.mp3" Music 0
STEPS
}

# list7z IMAGE, listiso IMAGE
# The files of a disc image as 7z lists them, and their sizes and names as isoinfo lists them, sorted.
list7z() { 7z l -slt "$1" | sed -n 's/^Path = //p' | grep -v "^$1\$" | sort; }
listiso() { isoinfo -i "$1" -l | grep -v '^Directory listing' | awk '{ print $5, $NF }' | sort; }

# scene_shots FILE COLOUR...
# One flat 720 x 576 shot of 50 frames at 25 a second for each colour, one after another as one DV
# file with a 440 Hz tone in 48 kHz stereo PCM under them all: a scene for each colour.
scene_shots() {
  local file="$1" inputs=() chain="" pads="" n=0 colour
  shift
  for colour in "$@"; do
    inputs+=(-f lavfi -i "color=c=$colour:s=720x576:r=25")
    chain+="[$n]trim=end_frame=50,setpts=PTS-STARTPTS[s$n];"
    pads+="[s$n]"
    n=$((n + 1))
  done
  ffmpeg -v error -y "${inputs[@]}" -f lavfi -i "sine=f=440:r=48000:d=$((n * 2))" \
    -filter_complex "${chain}${pads}concat=n=$n:v=1[v]" -map '[v]' -map $n:a -frames:v $((n * 50)) \
    -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 "$file"
}

# menu_disc DRIVE MENU FOLDER [dvd|vcd|svcd [MENU_FRAMES]]
# Drives the program through making a disc (a DVD unless named) in FOLDER of $work/shots.avi's
# scenes, one chapter each, before the album's menu MENU lasting MENU_FRAMES (100 unless given),
# through the make-disc panel; the program's output is in $work/log.
menu_disc() {
  local drive="$1" menu="$2" folder="$3" kind="${4:-dvd}" frames="${5:-100}"
  cat > "$work/script" <<SCRIPT
set Capture "Scene detect" 1
set "Make movie" Conformer 8
set "Make disc" "Minimum Chapter Duration" 1
set Preferences "Menu duration" $frames
album "$work/shots.avi"
add-scenes
disc-menu $menu 0
command 33059
make-disc $kind "$folder"
SCRIPT
  "$drive" "$work/script" > "$work/log" 2> "$work/err" || { cat "$work/log" "$work/err"; exit 1; }
}

# disc_scenes VIDEO
# The steps that open the make-movie panel on its disc page and put the scenes of VIDEO on the
# storyboard, for a make-disc step to follow.
disc_scenes() {
  cat <<SCRIPT
set "Make movie" Conformer 8
album "$1"
add-scenes
SCRIPT
}

# shots_dvd DRIVE
# Makes $work/shots.avi, an eight-second DV shot with a tone, and a DVD image of it through the
# make-disc panel into $work/dvd: the steps in $work/dvd.txt, what the driver printed in
# $work/dvd.out (shown as well), and `image` the image's path.
shots_dvd() {
  dv_shot 8 "$work/shots.avi" "" 440 -f avi
  { disc_scenes "$work/shots.avi"; echo "make-disc dvd \"$work/dvd\""; } > "$work/dvd.txt"
  "$1" "$work/dvd.txt" > "$work/dvd.out"
  cat "$work/dvd.out"
  image="$(find "$work/dvd" -name disc.iso)"
}
