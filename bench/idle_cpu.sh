#!/bin/sh
# What an idle game costs: the real binary on the sample game under Xvfb, left alone for
# SECONDS in each of three states, the front end's menu, a static scene (the office after
# "Start", no input) and an open toolkit window (F4 in the office opens the pause menu).
# Prints the CPU time of each state as a percentage of one core, for the process and for
# each of its threads, from /proc/PID/stat and /proc/PID/task/*/stat. The pointer rests
# outside the window in the scene and inside it (still) over the toolkit window. Full
# screen ("InWindow" 0) the view fills the 1024 x 768 screen, so the pointer rests in its
# far corner in the scene.
# Usage: idle_cpu.sh GAME SAMPLE_BUILDER [SECONDS] [MODES]
#   GAME            the game binary (a Release build)
#   SAMPLE_BUILDER  vq_sample, which builds the sample game's folder and settings file
#   MODES           "window", "fullscreen" or both (the default: "window fullscreen")
# Needs xvfb-run and xdotool.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 GAME SAMPLE_BUILDER [SECONDS] [MODES]" >&2
  exit 2
fi
GAME=$(readlink -f "$1") SAMPLE=$(readlink -f "$2") SECONDS_EACH=${3:-20} MODES=${4:-window fullscreen}
LIMIT=120
for tool in xvfb-run xdotool; do
  command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
"$SAMPLE" "$WORK/sample" >/dev/null || { echo "the sample build failed" >&2; exit 1; }

cat > "$WORK/session.sh" <<'EOS'
#!/bin/sh
set -u
GAME=$1 SECONDS_EACH=$2 LIMIT=$3 MODE=$4
# A point of the view in the window's own coordinates: full screen it is scaled by 1.6.
at() { if [ "$MODE" = fullscreen ]; then echo $(($1 * 8 / 5)) $(($2 * 8 / 5)); else echo $1 $2; fi; }
TCK=$(getconf CLK_TCK)
fail() { echo "FAIL: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }

# utime + stime of a stat line; the name in parentheses may hold blanks.
ticks() { sed 's/^.*) //' "$1" 2>/dev/null | awk '{ print $12 + $13 }'; }
snapshot() {
  : > "$1"
  echo "process $(ticks /proc/$pid/stat)" >> "$1"
  for t in /proc/$pid/task/*; do
    name=$(sed 's/^[^(]*(\(.*\)).*$/\1/' "$t/stat" 2>/dev/null | tr ' ' '_')
    echo "${t##*/}:$name $(ticks "$t/stat")" >> "$1"
  done
}
measure() {
  snapshot before.txt
  sleep "$SECONDS_EACH"
  snapshot after.txt
  kill -0 "$pid" 2>/dev/null || fail "the game ended during '$1'"
  awk -v state="$1" -v secs="$SECONDS_EACH" -v tck="$TCK" '
    NR == FNR { start[$1] = $2; next }
    { d = $2 - ($1 in start ? start[$1] : 0); pct = 100 * d / (secs * tck)
      if ($1 == "process") printf "%-34s %6.1f%% of one core (%d ticks in %d s)\n", state, pct, d, secs
      else if (d > 0) printf "    thread %-24s %6.1f%%\n", $1, pct }' before.txt after.txt
}
wait_for() {  # a condition, polled twice a second up to the limit
  i=0
  while ! eval "$1"; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for $2"
    [ $i -ge $((LIMIT * 2)) ] && fail "no $2 within $LIMIT s"
    sleep 0.5
    i=$((i + 1))
  done
}
office() { [ -f SAVEGAME/AUTOSAVE.sav ] && [ "$(dd if=SAVEGAME/AUTOSAVE.sav bs=1 skip=93 count=15 2>/dev/null | tr -d '\000')" = SC001.CCG ]; }

"$GAME" > game.out 2> game.err &
pid=$!
shown() { xdotool search --onlyvisible --name "^Vosk Quorvan\$" 2>/dev/null | head -n 1; }
wait_for '[ -n "$(shown)" ]' "window"
# The logos play first; the menu then waits for the player.
sleep 10
measure "$MODE: front end's menu"
# Looked up now: the window first found may have been made again for its renderer.
window=$(shown)

# "Start" (the 180 x 34 button at (229, 288) of the view) until the office runs.
polls=0
while ! office; do
  kill -0 "$pid" 2>/dev/null || fail "the game ended before the office"
  [ $polls -ge $((LIMIT * 2)) ] && fail "no office within $LIMIT s"
  # As a hand clicks: the move, then the press held a moment.
  xdotool mousemove --window "$window" $(at 319 305) 2>/dev/null
  sleep 0.2
  xdotool mousedown 1 2>/dev/null
  sleep 0.1
  xdotool mouseup 1 2>/dev/null
  sleep 0.2
  polls=$((polls + 1))
done
# The pointer leaves the window, so that no hot spot is under it; the entry settles.
if [ "$MODE" = fullscreen ]; then xdotool mousemove 1023 767 2>/dev/null; else xdotool mousemove 1000 760 2>/dev/null; fi
sleep 5
measure "$MODE: static scene"

# With no window manager the keys go where the pointer is; the key is held as a hand holds it.
xdotool mousemove --window "$window" $(at 320 240) 2>/dev/null
sleep 0.3
xdotool keydown F4 2>/dev/null
sleep 0.2
xdotool keyup F4 2>/dev/null
sleep 3
measure "$MODE: toolkit window"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit 0
EOS
chmod +x "$WORK/session.sh"
REG="$XDG_CONFIG_HOME/Halmiro/Vosk Quorvan Demo Full.reg"
status=0
for mode in $MODES; do
  case $mode in
    window) value=00000001 ;;
    fullscreen) value=00000000 ;;
    *) echo "unknown mode $mode" >&2; exit 2 ;;
  esac
  sed -i "s/^\"InWindow\"=.*\$/\"InWindow\"=dword:$value/" "$REG"
  rm -f "$WORK/sample/SAVEGAME/AUTOSAVE.sav"  # the office is known by its automatic save
  (cd "$WORK/sample" && xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" "$GAME" "$SECONDS_EACH" "$LIMIT" "$mode") || status=1
done
exit $status
