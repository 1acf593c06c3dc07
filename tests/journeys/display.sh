# Sourced by the journeys that use the program's windows: a display of their own, and what each
# journey does around it. The server takes
# the first free number itself and writes it down once it listens, so that journeys started at the
# same moment never share one. It does not reset when its last client goes (a killed program, or a
# check between steps): a slow reset refuses the next program's connection.

# Starts the server, its log in WORK/xvfb.log, and exports DISPLAY; display_server is its process.
display_start() { # WORK
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3> "$1/display" > "$1/xvfb.log" 2>&1 &
  display_server=$!
  for _ in $(seq 300); do [ -s "$1/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n 1 "$1/display" 2> /dev/null)"
  export DISPLAY
}

# Whether the display answers within 30 seconds: a busy machine can take a while to bring it up, and
# the program needs it from its start.
display_ready() {
  for _ in $(seq 300); do xdotool getmouselocation > /dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}

# A journey that needs a tool which is not installed is skipped.
journey_needs() { # TOOL...
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}

# Sends SIGNAL to those of PIDS that are still this script's own processes. A process that has ended
# gives its number back, and on a busy machine the next program started, often another test's, soon
# has it: a number kept from an earlier start is never signalled blindly.
kill_own() { # SIGNAL PID...
  local signal="$1" pid
  shift
  for pid in "$@"; do
    [ "$(ps -o ppid= -p "$pid" 2> /dev/null | tr -d ' ')" = "$$" ] || continue
    kill "-$signal" "$pid" 2> /dev/null || true
  done
}

# For `trap journey_cleanup EXIT`: ends the processes in `pids`, keeps the screenshots in `shots`
# (WORK/shots unless set) in FW_SHOTS when that names a folder, and removes `work`.
journey_cleanup() {
  [ "${#pids[@]}" = 0 ] || kill_own TERM "${pids[@]}"
  if [ -n "${FW_SHOTS:-}" ]; then mkdir -p "$FW_SHOTS" && cp "${shots:-$work/shots}"/*.png "$FW_SHOTS"/ 2> /dev/null || true; fi
  rm -rf "$work"
}

# The first window on the display whose name matches PATTERN (xdotool search's OPTIONS added), or a
# failure when there is none: a window that closes while xdotool walks the windows fails the search
# with an X error, so that search is made again.
first_window() { # PATTERN [OPTIONS...]
  local out
  for _ in 1 2 3 4 5; do
    if out="$(xdotool search "${@:2}" --name "$1" 2>&1)"; then
      grep -m 1 -x '[0-9][0-9]*' <<< "$out"
      return
    fi
    [[ "$out" == *"X Error"* ]] || return 1
    sleep 0.1
  done
  return 1
}
# Whether such a window is on the display: window_named PATTERN [OPTIONS...]
window_named() { first_window "$@" > /dev/null; }

# A busy machine draws late: a check is tried again on a new screenshot until it holds, for up to
# LIMIT seconds (30 unless given) times FW_WAIT_FACTOR, which only guard against a screen that never
# gets there. The journey's own `shot NAME` takes the screenshot: retry SHOT CHECK ARGS...
retry() {
  local name="$1" deadline=$((SECONDS + ${LIMIT:-30} * ${FW_WAIT_FACTOR:-1}))
  shift
  shot "$name"
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.5
    shot "$name"
  done
}

# A click as a hand makes it: the pointer rests before the button goes down and comes up; then
# SETTLE seconds (none unless given) for the window to answer.
press_at() { # X Y [SETTLE]
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
  sleep "${3:-0}"
}
