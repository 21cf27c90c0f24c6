#!/bin/sh
# A message box and the signals, on a bare X server. Started outside a game folder, the game
# shows its "Open Pak Error!" box. Cancel (the box's Escape key), SIGTERM and SIGINT must
# each end the game as Cancel does: exit code 1, nothing on standard output, and the box
# gone with the game.
# Usage: box_signal.sh GAME XCLOSE
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$1") XCLOSE=$(absolute "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy
# The X libraries keep allocations to the end of the process; leaks are not what this checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

cat > "$WORK/session.sh" <<'EOS'
#!/bin/sh
set -u
BOX="Vosk Quorvan: I/O Error"
for how in cancel term int; do
  run="$WORK/$how"
  mkdir -p "$run/run" "$run/config" "$run/empty"
  chmod 700 "$run/run"
  cd "$run/empty" || exit 1
  # A job started in the background has SIGINT ignored; a player's Ctrl+C finds it default.
  XDG_RUNTIME_DIR="$run/run" XDG_CONFIG_HOME="$run/config" \
    env --default-signal=INT "$GAME" >"$run/out" 2>"$run/err" &
  pid=$!
  # A game that does not end is stopped after the limit, which fails the row.
  "$WATCHDOG" $pid $LIMIT &
  watchdog=$!
  if "$XCLOSE" wait "$BOX" $LIMIT; then
    case $how in
      cancel) "$XCLOSE" escape "$BOX" ;;
      term) kill -TERM $pid ;;
      int) kill -INT $pid ;;
    esac
  else
    echo "no box" >"$run/why"
  fi
  wait $pid 2>/dev/null
  echo $? >"$run/rc"
  kill $watchdog 2>/dev/null
  wait $watchdog 2>/dev/null
  # The box's window goes when its process does, which the server sees a moment later.
  i=0
  while [ "$("$XCLOSE" count "$BOX")" != 0 ] && [ $i -lt $LIMIT ]; do sleep 1; i=$((i + 1)); done
  "$XCLOSE" count "$BOX" >"$run/boxes"
  # A box left behind would stand in the next row's way.
  "$XCLOSE" escape "$BOX" >/dev/null 2>&1 || true
done
EOS
chmod +x "$WORK/session.sh"
# The limit of one row: the game under the sanitizers on a loaded machine starts slowly.
WATCHDOG=$(absolute "$(dirname "$0")/watchdog.sh")
export WORK GAME XCLOSE WATCHDOG LIMIT=120
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" || fail "the X session"

failed=0
for how in cancel term int; do
  run="$WORK/$how"
  rc=$(cat "$run/rc" 2>/dev/null || echo none)
  why=$(cat "$run/why" 2>/dev/null)
  if [ "$rc" != 1 ] || [ -s "$run/out" ] || [ "$(cat "$run/boxes")" != 0 ] || [ -n "$why" ]; then
    failed=$((failed + 1))
    echo "$how: exit $rc, $(cat "$run/boxes") boxes left, printed '$(cat "$run/out")'${why:+, $why}"
    # SDL's box draws with the X server's core fonts; a bare server has none it can use.
    [ -n "$why" ] && grep -q "I/O Error" "$run/err" && echo "  the box could not be shown: are the X fonts there (xfonts-base)?"
    [ "$rc" = 137 ] && echo "  still running after $LIMIT s, killed"
    head -c 1000 "$run/err"
  fi
done
[ $failed -eq 0 ] || fail "$failed of 3 ways out of the box did not end the game as Cancel does"
echo "PASS"
