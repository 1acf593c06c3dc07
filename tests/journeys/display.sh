# Sourced by the journeys that use the program's windows: a display of their own. The server takes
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
