#!/bin/sh
# Ending the game right after start-up, on a bare X server. Each copy of the game gets one
# close request the moment a window titled "Vosk Quorvan" of its own is mapped, or SIGTERM
# at that moment, and must end with "OK. Bye!" and exit code 1. A close request sent to a
# window that the game then replaces is lost, and the game plays on.
# Each copy has its own runtime folder (the single-instance lock), settings and game folder.
# Usage: early_close.sh GAME SAMPLE_BUILDER XCLOSE [RUNS] [AT_ONCE] [KINDS]
#   KINDS: which ends to send, in turn: "close", "term" or "close term" (the default)
set -u
GAME=$1 SAMPLE=$2 XCLOSE=$3 RUNS=${4:-10} AT_ONCE=${5:-2} KINDS=${6:-close term}
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$GAME") SAMPLE=$(absolute "$SAMPLE") XCLOSE=$(absolute "$XCLOSE")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy
# The X libraries keep allocations to the end of the process; leaks are not what this checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

XDG_CONFIG_HOME="$WORK/config" "$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"

# One copy of the game: RUN KIND. Leaves RUN/rc, RUN/out, RUN/err and RUN/why.
cat > "$WORK/one.sh" <<'EOS'
#!/bin/sh
set -u
run=$1 kind=$2
. "$BINARY_TESTS/game_copy.sh"
start_game_copy "$run"
if [ "$kind" = close ]; then
  "$XCLOSE" closefirst "Vosk Quorvan" $LIMIT $pid || echo "no window" >"$run/why"
else
  "$XCLOSE" wait "Vosk Quorvan" $LIMIT $pid && kill -TERM $pid || echo "no window" >"$run/why"
fi
end_game_copy "$run"
rm -rf "$run/sample"
EOS
chmod +x "$WORK/one.sh"

# All copies in one X session, AT_ONCE at a time.
cat > "$WORK/session.sh" <<'EOS'
#!/bin/sh
set -u
n=0
while [ $n -lt $RUNS ]; do
  batch=0
  while [ $batch -lt $AT_ONCE ] && [ $n -lt $RUNS ]; do
    set -- $KINDS
    shift $((n % $#))
    "$WORK/one.sh" "$WORK/run$n" "$1" &
    n=$((n + 1)) batch=$((batch + 1))
  done
  wait
done
EOS
chmod +x "$WORK/session.sh"
# The limit of one copy: the game under the sanitizers on a loaded machine starts slowly.
WATCHDOG=$(absolute "$(dirname "$0")/watchdog.sh")
BINARY_TESTS=$(absolute "$(dirname "$0")")
export WORK GAME XCLOSE WATCHDOG BINARY_TESTS RUNS AT_ONCE KINDS LIMIT=120
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" || fail "the X session"

failed=0 n=0
while [ $n -lt "$RUNS" ]; do
  run="$WORK/run$n"
  set -- $KINDS
  shift $((n % $#))
  rc=$(cat "$run/rc" 2>/dev/null || echo none)
  out=$(cat "$run/out" 2>/dev/null)
  if [ "$rc" != 1 ] || [ "$out" != "OK. Bye!" ]; then
    failed=$((failed + 1))
    why=$(cat "$run/why" 2>/dev/null)
    echo "run $n ($1): exit $rc, printed '$out'${why:+, $why}"
    [ "$rc" = 137 ] && echo "  still running after ${LIMIT} s, killed"
    head -c 1000 "$run/err"
  fi
  n=$((n + 1))
done
echo "$((RUNS - failed)) of $RUNS early ends ended the game"
[ $failed -eq 0 ] || fail "$failed of $RUNS early ends were lost"
echo "PASS"
