#!/usr/bin/env bash
# Every road by which a make of a disc or a capture fails or is stopped ends, at whatever moment it
# comes: the disk fills while the make writes (the file-size limit drawn below the image's size), the
# source is cut short during the make, or goes while the movie holds it just before the make, the
# user presses Cancel during the make, the recorder fails during the burn (at a drawn write), the
# disk fills during a capture, the camcorder is unplugged during a capture or while the movie is
# played out to it (after a drawn time). Runs go three at a time, each in a home of its own, so that
# the machine is busy as it is for a user. Each run must end within seconds with the panel's
# message, or with a disc that outside readers list, and leave nothing half made: no working file
# of the make's (".NAME.XXXXXX") is left; a capture that stopped keeps what it took as a file that
# plays whole, and a play-out cut short says so and counts only what went out.
# The moments of the cut and of Cancel are drawn inside the span of the make they interrupt, as
# three makes side by side take it here first, and the full disk's limit inside the size of the image
# they made; the removal, inside the wait before the make. Each of these roads must have taken effect
# (the make told the full disk, the cut, the removal or the Cancel) in at least half its runs, and a
# Cancel pressed before the make ended must stop it.
# Usage: make_stops_test.sh FW_DRIVE [RUNS_OF_EACH_ROAD]; FW_ROADS_SEED replays the drawn moments.
set -euo pipefail
drive="$1"
runs="${2:-2}"
. "$(dirname "${BASH_SOURCE[0]}")/fixtures.sh"
# A capture's full disk is a small tmpfs of its own (a limit on the size of a file would fail the
# drive's speed test before the capture starts); where none can be mounted, that road is left out.
trap 'for m in "$work"/*/disc; do mountpoint -q "$m" && umount "$m"; done; rm -rf "$work"' EXIT
seed="${FW_ROADS_SEED:-$$}"
RANDOM=$seed
echo "seed $seed"
# A run still going after `limit` seconds is killed; one that ends after `bound` seconds waited for
# something that never came and was released only by a time-out (they end in a few seconds).
limit=60
bound=20
parallel=3

ffmpeg -v error -y -f lavfi -i "testsrc2=s=720x576:r=25:d=10" -f lavfi -i "sine=f=440:r=48000:d=10" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 "$work/detail.avi"

made="The movie file could not be made. Check the folder and try again."
written="The disc image could not be written."
stopped="The movie was not finished: you stopped it."
burnt="The recorder failed to write the disc."
capture_full="The capture stopped because the disk would take no more of the capture file"
capture_gone="The capture stopped because the device stopped sending pictures."
# A source that is gone, or cut short, before the make reads it through is named by the make.
missing="The file */source.avi is missing: it was moved or deleted."
unreadable="The file */source.avi cannot be read. *"
output_gone="The device was disconnected before the whole movie was played out to it. Connect it again, then play the movie out again."
# Road | the panel's messages that end it (|-separated patterns) | whether a finished disc is also an end
# (the failure came after the work it could spoil).
roads=(
  "full|$made|$written|+"
  "vanish|$made|$missing|+"
  "cut|$made|$unreadable|+"
  "cancel|$stopped|+"
  "burn|$burnt|-"
  "capture_full|$capture_full|-"
  "capture_gone|$capture_gone|-"
  "output_gone|$output_gone|-"
)
ffmpeg -v error -y -f lavfi -i "testsrc=s=720x576:r=25:d=30" -f lavfi -i "sine=f=660:r=48000:d=30" \
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -ar 48000 -f dv "$work/tape.dv"

# The span of a make, in milliseconds: the shortest of `parallel` makes side by side; and the size of
# the image they made, the largest file of the make, in the kilobytes of a file-size limit.
# The movie holds its source open from the album on, so a source removed once the make has begun is
# read through to a whole disc; a removal takes effect in the wait before the make, where the make
# must name the file it cannot find.
before_make=1000
calibrate() {
  local n dir
  for ((n = 0; n < parallel; n++)); do
    dir="$work/span-$n"
    mkdir -p "$dir/home" "$dir/run" && chmod 700 "$dir/run"
    cp "$work/detail.avi" "$dir/source.avi"
    printf '%s\n' 'set "Make movie" Conformer 8' "album \"$dir/source.avi\"" add-scenes "make-disc dvd \"$dir/disc\"" \
      > "$dir/script"
    (HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" exec timeout -s KILL "$limit" "$drive" "$dir/script") \
      > "$dir/out" 2> "$dir/err" &
  done
  wait
  span=""
  for ((n = 0; n < parallel; n++)); do
    read -r _ ms _ < <(grep '^make-disc ' "$work/span-$n/out") ||
      { echo "a make without a stop failed: $(tail -1 "$work/span-$n/err")"; exit 1; }
    [ -n "$span" ] && [ "$span" -le "$ms" ] || span=$ms
  done
  image_kb=$(($(find "$work/span-0/disc" -name disc.iso -printf '%s') / 1024))
  [ "$image_kb" -gt 0 ] || { echo "the make without a stop made no image"; exit 1; }
  echo "a make takes $span ms here, and makes an image of $image_kb KB"
}

# Writes the run's script and prints the moment drawn for it.
prepare() { # road dir
  local road="$1" dir="$2" extra="" recorder=""
  mkdir -p "$dir/home" "$dir/run"
  chmod 700 "$dir/run"
  cp "$work/detail.avi" "$dir/source.avi"
  case "$road" in
    full) echo "$((image_kb / 10 + RANDOM % (image_kb * 4 / 5)))" ;;
    vanish) echo "$((RANDOM % (before_make * 3 / 4)))" ;;
    cut) echo "$((RANDOM % (span / 2)))" ;;
    cancel) extra=" cancel=$((span / 10 + RANDOM % (span * 2 / 5)))"; echo "${extra#*=}" ;;
    burn) echo "$((1 + RANDOM % 150))" ;;
    capture_full) echo "$((16 + RANDOM % 17))" ;;
    capture_gone) echo "$((1 + RANDOM % 4))" ;;
    output_gone) echo "$((1 + RANDOM % 6))" ;;
  esac > "$dir/moment"
  if [ "${road%_*}" = capture ]; then
    cp "$work/tape.dv" "$dir/tape.dv"
    {
      echo "device dv-camcorder \"$dir/tape.dv\""
      echo 'set Install "Video standard" 1'
      echo 'answer ok'
      if [ "$road" = capture_full ]; then
        echo 'answer ok'
        echo "capture 25 \"$dir/disc/capture.avi\""
      else
        echo "capture 20 \"$dir/disc/capture.avi\" unplug:$(cat "$dir/moment")"
      fi
      echo messages
    } > "$dir/script"
    mkdir -p "$dir/disc"
    [ "$road" != capture_full ] || mount -t tmpfs -o size="$(cat "$dir/moment")m" tmpfs "$dir/disc" 2>/dev/null ||
      echo skipped > "$dir/skipped"
    return
  fi
  if [ "$road" = output_gone ]; then
    # The movie (the source's 10 seconds) goes out to the camcorder's tape, which records it.
    cp "$work/tape.dv" "$dir/tape.dv"
    cat > "$dir/script" <<SCRIPT
set Install "Video standard" 1
set "Make Video" "Auto record" 1
set "Make Video" "Cue up Preroll" 500
set "Make Video" "IntoPause Preroll" 500
set "Make Video" "PausePlay Preroll" 500
device dv-camcorder "$dir/tape.dv"
set "Make movie" Conformer 4
album "$dir/source.avi"
add-scenes
command 33059
output dv unplug:$(cat "$dir/moment")
SCRIPT
    return
  fi
  {
    [ "$road" != burn ] || echo "recorder-fail WriteData $(cat "$dir/moment")"
    echo 'set "Make movie" Conformer 8'
    echo "album \"$dir/source.avi\""
    echo add-scenes
    [ "$road" != vanish ] || echo "wait $((before_make / 1000))"
    [ "$road" != burn ] || { echo 'command 33059'; recorder=" sim:dvd-r"; }
    echo "make-disc dvd \"$dir/disc\"$recorder$extra"
  } > "$dir/script"
}

# Runs the drive for one run; its exit status, and how long it took, go beside the script.
run() { # road dir
  local road="$1" dir="$2" moment status=0 begun
  moment="$(cat "$dir/moment")"
  if [ -e "$dir/skipped" ]; then echo "0 0" > "$dir/ended"; return; fi
  begun=$(date +%s%N)
  (
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run"
    if [ "$road" = full ]; then trap '' XFSZ; ulimit -f "$moment"; fi
    exec timeout -s KILL "$limit" "$drive" "$dir/script"
  ) > "$dir/out" 2> "$dir/err" &
  local pid=$!
  if [ "$road" = vanish ] || [ "$road" = cut ]; then
    until grep -q '^add-scenes' "$dir/out" 2>/dev/null || ! kill -0 $pid 2>/dev/null; do sleep 0.01; done
    sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
    if [ "$road" = vanish ]; then rm -f "$dir/source.avi"
    else truncate -s $(($(stat -c %s "$dir/source.avi") * 2 / 5)) "$dir/source.avi"; fi
  fi
  wait $pid || status=$?
  echo "$status $(( ($(date +%s%N) - begun) / 1000000 ))" > "$dir/ended"
}

# Says what is wrong with the run's end, or nothing.
judge() { # road dir messages finished_is_an_end
  local road="$1" dir="$2" messages="$3" finished="$4" status ms said image m2v
  read -r status ms < "$dir/ended"
  [ ! -e "$dir/skipped" ] || return 0
  [ "$status" != 137 ] || { echo "froze: killed after $limit s"; return; }
  [ "$ms" -le $((bound * 1000)) ] || { echo "ended only after $((ms / 1000)) s"; return; }
  if [ "${road%_*}" = capture ]; then
    # The capture step ends its time or where the capture stopped; the program then says why.
    [ "$status" = 0 ] || { echo "exit $status: $(tail -2 "$dir/err" | tr '\n' ' ')"; return; }
    grep -q "^messages [0-9]* .*$messages" "$dir/out" || { echo "not told: $(grep '^messages' "$dir/out")"; return; }
    [ -s "$dir/disc/capture.avi" ] || { echo "kept no capture"; return; }
    [ -z "$(ffmpeg -v error -i "$dir/disc/capture.avi" -f null - 2>&1 | grep -v 'raise()')" ] ||
      { echo "the capture kept does not play whole"; return; }
    return
  fi
  if [ "$road" = output_gone ]; then
    # The play-out fails with the panel's status, counting the frames that went out before.
    [ "$status" = 1 ] || { echo "exit $status: $(tail -2 "$dir/err" | tr '\n' ' ')"; return; }
    said="$(sed -n 's/^fw-drive: line [0-9]*: output: //p' "$dir/err")"
    [ "${said% (* frames sent)}" = "$messages" ] || { echo "not the panel's message: $(tail -1 "$dir/err")"; return; }
    sent="${said##* (}"
    [ "${sent%% *}" -lt 250 ] || { echo "the whole movie counted as sent: $said"; return; }
    return
  fi
  if [ "$status" = 0 ]; then
    [ "$finished" = + ] || { echo "exited 0"; return; }
    # The panel asks whether to stop while the make goes on: one that ended before the answer was
    # rightly not stopped.
    ! grep -Eq '^make-disc .* \| cancel pressed at [0-9]+ ms( \||$)' "$dir/out" ||
      { echo "Cancel did nothing: $(grep -o 'cancel pressed at [0-9]* ms' "$dir/out"), and the make went on to its end"; return; }
  else
    [ "$status" = 1 ] || { echo "exit $status: $(tail -2 "$dir/err" | tr '\n' ' ')"; return; }
    said="$(sed -n 's/^fw-drive: line [0-9]*: make-disc: //p' "$dir/err")"
    said="${said% (cancel *)}"
    local told="" pattern
    while IFS= read -r pattern; do
      # shellcheck disable=SC2053  # the message is a pattern
      [[ "$said" != $pattern ]] || told=yes
    done <<<"${messages//|/$'\n'}"
    [ -n "$told" ] || { echo "not the panel's message: $(tail -1 "$dir/err")"; return; }
  fi
  local left
  left="$(find "$dir/disc" -name '.*.??????*' 2>/dev/null)"
  [ -z "$left" ] || { echo "left a working file: $left"; return; }
  image="$(find "$dir/disc" -name disc.iso 2>/dev/null)"
  if [ -n "$image" ] && ! lsdvd "$image" 2>/dev/null | grep -q 'Title: 01'; then echo "a disc image that is not whole"; return; fi
  if [ "$status" = 0 ] && [ -z "$image" ]; then echo "exited 0 with no disc"; return; fi
  if [ "$status" != 0 ] && [ "$road" = full ] && [ "$said" = "$made" ]; then
    [ -z "$(find "$dir/disc" -name '_z*.m2v')" ] || { echo "left the section that could not be written"; return; }
  fi
  while IFS= read -r m2v; do
    [ -z "$(ffmpeg -v error -i "$m2v" -f null - 2>&1)" ] || { echo "left a section that is not whole: $m2v"; return; }
  done < <(find "$dir/disc" -name '_z*.m2v' 2>/dev/null)
}

calibrate
rm -rf "$work"/span-*
all=()
for ((n = 0; n < runs; n++)); do
  for entry in "${roads[@]}"; do all+=("${entry%%|*}-$n"); done
done

# Whether the run's drawn stop took effect: the make told the full disk, the cut, the removal or the
# Cancel.
took_effect() { # road dir
  local said
  said="$(sed -n 's/^fw-drive: line [0-9]*: make-disc: //p' "$2/err")"
  case "$1" in
    full) [ "$said" = "$made" ] || [ "$said" = "$written" ] ;;
    cut) [ -n "$said" ] ;;
    vanish) [[ "$said" == $missing ]] ;;
    cancel) [[ "$said" == "$stopped (cancel pressed at "* ]] ;;
    *) return 1 ;;
  esac
}
declare -A effects=()
failures=0 worst=0
# Judges a run that has ended, then takes its files away: a run holds some 60 MB, and many runs
# would otherwise fill the disk they are judged on.
report() { # name
  local name="$1" road entry rest finished messages problem status ms
  road="${name%-*}"
  for entry in "${roads[@]}"; do [ "${entry%%|*}" = "$road" ] && break; done
  rest="${entry#*|}"
  finished="${rest##*|}"
  messages="${rest%|*}"
  problem="$(judge "$road" "$work/$name" "$messages" "$finished")"
  read -r status ms < "$work/$name/ended"
  [ "$ms" -le "$worst" ] || worst=$ms
  if [ -e "$work/$name/skipped" ]; then
    echo "$name left out: no tmpfs can be mounted here"
  else
    printf '%-14s moment %-5s exit %s after %5d ms %s\n' "$name" "$(cat "$work/$name/moment")" "$status" "$ms" \
      "${problem:+FAILED: $problem}"
    [ -z "$problem" ] || { failures=$((failures + 1)); tail -3 "$work/$name/err"; }
    ! took_effect "$road" "$work/$name" || effects[$road]=$((${effects[$road]:-0} + 1))
  fi
  ! mountpoint -q "$work/$name/disc" || umount "$work/$name/disc"
  [ -n "$problem" ] || rm -rf "${work:?}/$name"
}
for ((i = 0; i < ${#all[@]}; i += parallel)); do
  for name in "${all[@]:i:parallel}"; do prepare "${name%-*}" "$work/$name"; done
  for name in "${all[@]:i:parallel}"; do run "${name%-*}" "$work/$name" & done
  wait
  for name in "${all[@]:i:parallel}"; do report "$name"; done
done
echo "${#all[@]} runs of ${#roads[@]} roads, the longest $worst ms"
for road in full cut vanish cancel; do
  echo "$road took effect in ${effects[$road]:-0} of $runs runs"
  [ $((2 * ${effects[$road]:-0})) -ge "$runs" ] ||
    { echo "FAILED: $road took effect in fewer than half its runs"; failures=$((failures + 1)); }
done
[ "$failures" = 0 ] || { echo "$failures of ${#all[@]} runs did not end as they must (seed $seed)"; exit 1; }
echo "make-stops: ok"
