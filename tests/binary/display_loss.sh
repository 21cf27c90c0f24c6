#!/bin/sh
# The game binary without its display. With DISPLAY unset, or naming a server that is not
# there, the game says that the display cannot be opened, naming DISPLAY, and ends with
# exit code 3; a second start finds no lock left behind and says the same. When the X
# server goes while the game plays, the game ends with exit code 4 (not 1, the code of a
# normal close), saying so on standard error, and the run command passes that code on.
# Usage: display_loss.sh GAME SAMPLE_BUILDER XCLOSE START_GAME
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$1") SAMPLE=$(absolute "$2") XCLOSE=$(absolute "$3") START=$(absolute "$4")
WATCHDOG=$(absolute "$(dirname "$0")/watchdog.sh")
LIMIT=120
WORK=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
. "$(dirname "$0")/game_env.sh"
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/install-deps installs it)"
"$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
cd "$WORK/sample" || exit 1

# One start: NAME, then the command's environment changes. Leaves NAME.rc and NAME.err.
start() {
  name=$1
  shift
  env "$@" "$GAME" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  pid=$!
  "$WATCHDOG" $pid $LIMIT &
  watchdog=$!
  wait $pid
  echo $? >"$WORK/$name.rc"
  kill $watchdog 2>/dev/null
  wait $watchdog 2>/dev/null
}

# A display number no server has: no socket and no lock file for it.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

failed=0
for row in "unset -u DISPLAY" "unset-again -u DISPLAY" "no-server DISPLAY=:$free"; do
  set -- $row
  name=$1
  shift
  start "$name" "$@"
  rc=$(cat "$WORK/$name.rc")
  if [ "$rc" != 3 ] || ! grep -q 'the display cannot be opened.*DISPLAY' "$WORK/$name.err"; then
    failed=$((failed + 1))
    echo "$name: exit $rc (137: still running after $LIMIT s), want 3 and the message; said: $(head -c 1000 "$WORK/$name.err")"
  fi
done

# The lost server: a server of our own, killed under the game started by the run command.
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$WORK/displayfd" 2>/dev/null &
xvfb=$!
i=0
while [ ! -s "$WORK/displayfd" ] && [ $i -lt $((LIMIT * 2)) ]; do sleep 0.5; i=$((i + 1)); done
[ -s "$WORK/displayfd" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$WORK/displayfd")"
sh "$START" "$WORK/sample" "$GAME" >"$WORK/lost.out" 2>"$WORK/lost.err" &
run=$!
"$WATCHDOG" $run $LIMIT &
watchdog=$!
if "$XCLOSE" wait "Vosk Quorvan" $LIMIT; then
  kill -KILL $xvfb
  wait $xvfb 2>/dev/null
  xvfb=
else
  echo "lost: no window"
  failed=$((failed + 1))
fi
wait $run
rc=$?
kill $watchdog 2>/dev/null
wait $watchdog 2>/dev/null
if [ "$rc" != 4 ] || ! grep -q 'connection to the X server was lost' "$WORK/lost.err" || grep -q 'Bye!' "$WORK/lost.out"; then
  failed=$((failed + 1))
  echo "lost: exit $rc (137: still running after $LIMIT s), want 4; printed '$(cat "$WORK/lost.out")', said: $(head -c 1000 "$WORK/lost.err")"
fi
[ $failed -eq 0 ] || fail "$failed of 4 ends without a display were wrong"
echo "PASS"
