# The environment a real-binary test gives the game, sourced once WORK is made: a scratch
# folder for its settings and its lock, no sound device, and no leak report (the X
# libraries keep allocations to the end of the process; leaks are not what these check).
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }
