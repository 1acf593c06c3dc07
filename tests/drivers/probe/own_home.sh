# Sourced by the probe test scripts once `work` is made: the probe keeps its settings, logs and
# runtime folder in a home inside it, removed with it, and never in the user's.
export HOME="$work/home" XDG_CONFIG_HOME="" XDG_STATE_HOME="" XDG_DATA_HOME="" XDG_CACHE_HOME="" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
