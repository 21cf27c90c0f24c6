#!/bin/sh
# SIGTERM and SIGINT while the X server has stopped answering (SIGSTOP, not gone): the game
# ends within a few seconds all the same, with exit code 4 as for a lost server and a line on
# standard error saying that the server does not answer, in a window and full screen, while
# the game waits for the answer to its connection, at the title cards (once the first is
# drawn) and in the office. A server stopped only for a moment, well within the game's grace
# of 3 seconds, still gives the normal close: "OK. Bye!" and exit code 1. Each row has an X
# server of its own, which it stops and lets go on again.
# Usage: server_stop.sh GAME SAMPLE_BUILDER XCLOSE
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$1") SAMPLE=$(absolute "$2") XCLOSE=$(absolute "$3")
LIMIT=120    # the start and the way into the office, on a loaded machine
END_LIMIT=30 # from the signal to the end: a few seconds are asked; the margin is the machine's
WORK=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && { kill -CONT $xvfb; kill $xvfb; } 2>/dev/null; rm -rf "$WORK"' EXIT
. "$(dirname "$0")/game_env.sh"
command -v Xvfb >/dev/null || fail "Xvfb is missing (scripts/install-deps installs it)"
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps installs it)"
"$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
REG="Halmiro/Vosk Quorvan Demo Full.reg"
grep -q '^"InWindow"=' "$WORK/config/$REG" || fail "no InWindow value in $WORK/config/$REG"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

. "$(dirname "$0")/menu_start.sh"

# One row: NAME WHERE (cards|office) MODE (window|full) SIGNAL (TERM|INT) STOP (held|brief).
# Leaves RUN/rc, RUN/out, RUN/err, RUN/ms (signal to end) and RUN/why when the row went wrong.
row() {
  run="$WORK/$1" where=$2 mode=$3 sig=$4 stop=$5
  mkdir -p "$run/run"
  chmod 700 "$run/run"
  cp -r "$WORK/config" "$run/config"
  cp -r "$WORK/sample" "$run/sample"
  [ "$mode" = full ] && sed -i 's/^"InWindow"=.*$/"InWindow"=dword:00000000/' "$run/config/$REG"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$run/displayfd" 2>/dev/null &
  xvfb=$!
  i=0
  while [ ! -s "$run/displayfd" ] && [ $i -lt $((LIMIT * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  [ -s "$run/displayfd" ] || { echo "Xvfb did not start" >"$run/why"; return; }
  export DISPLAY=":$(cat "$run/displayfd")"
  cd "$run/sample" || exit 1
  [ "$where" = start ] && kill -STOP $xvfb
  # A job started in the background has SIGINT ignored; a player's Ctrl+C finds it default.
  # The end is seen by its status file, not by asking after a process that may be a zombie.
  (
    XDG_RUNTIME_DIR="$run/run" XDG_CONFIG_HOME="$run/config" \
      sh -c 'echo $$ >"$1"; exec env --default-signal=INT "$2"' sh "$run/pid" "$GAME" \
      >"$run/out" 2>"$run/err"
    echo $? >"$run/rc.new"
    mv "$run/rc.new" "$run/rc"
  ) &
  i=0
  while [ ! -s "$run/pid" ] && [ $i -lt $((LIMIT * 10)) ]; do sleep 0.1; i=$((i + 1)); done
  pid=$(cat "$run/pid")
  if [ "$where" = start ]; then
    # The game waits for the server's answer to its connection: its main thread sleeps in a
    # poll (the first of its life, after its signal handlers are in place).
    i=0
    while ! grep -q poll "/proc/$pid/task/$pid/wchan" 2>/dev/null && [ ! -f "$run/rc" ] &&
      [ $i -lt $((LIMIT * 10)) ]; do sleep 0.1; i=$((i + 1)); done
    grep -q poll "/proc/$pid/task/$pid/wchan" 2>/dev/null || echo "no wait for the server" >"$run/why"
  elif ! "$XCLOSE" wait "Vosk Quorvan" $LIMIT $pid; then
    echo "no window" >"$run/why"
  elif [ "$where" = cards ]; then
    "$XCLOSE" lit "Vosk Quorvan" $LIMIT $pid || echo "no title card drawn" >"$run/why"
  elif [ "$where" = office ]; then
    # The menu's "Start": (319, 305) of the view, 1.6 times that full screen on 1024 x 768.
    if [ "$mode" = full ]; then at="510 488"; else at="319 305"; fi
    running() { [ ! -f "$run/rc" ]; }
    start_until_office $at running || echo "no office" >"$run/why"
  fi
  if [ ! -f "$run/why" ]; then
    # VQ_SHOTS=FOLDER keeps the screen each row stopped the server on, as an xwd dump.
    [ -n "${VQ_SHOTS:-}" ] && [ "$where" != start ] && mkdir -p "$VQ_SHOTS" &&
      xwd -root -display "$DISPLAY" >"$VQ_SHOTS/$1.xwd" 2>/dev/null
    [ "$where" = start ] || kill -STOP $xvfb
    sent=$(now_ms)
    kill -$sig $pid
    # Brief: the server goes on again well within the grace (only the shell's own pace
    # could stretch the pause to the 3 seconds).
    [ "$stop" = brief ] && { sleep 0.3; kill -CONT $xvfb; }
    while [ ! -f "$run/rc" ] && [ $(($(now_ms) - sent)) -lt $((END_LIMIT * 1000)) ]; do sleep 0.05; done
    echo $(($(now_ms) - sent)) >"$run/ms"
    [ -f "$run/rc" ] || echo "still running $END_LIMIT s after SIG$sig" >"$run/why"
  fi
  # However the row went, the server goes on (a game that hangs on it ends once it answers)
  # and then goes; a game still there after that is killed.
  kill -CONT $xvfb 2>/dev/null
  i=0
  while [ ! -f "$run/rc" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -f "$run/rc" ] || kill -KILL $pid 2>/dev/null
  kill $xvfb 2>/dev/null
  wait
  xvfb=
  cd "$WORK" || exit 1
}

ROWS="start-window-term start window TERM held
cards-window-term cards window TERM held
cards-full-int cards full INT held
office-window-int office window INT held
office-full-term office full TERM held
cards-window-term-brief cards window TERM brief
office-full-int-brief office full INT brief"

echo "$ROWS" >"$WORK/rows"
while read -r name where mode sig stop; do
  row "$name" "$where" "$mode" "$sig" "$stop" </dev/null
done <"$WORK/rows"

failed=0
while read -r name where mode sig stop; do
  run="$WORK/$name"
  rc=$(cat "$run/rc" 2>/dev/null || echo none)
  why=$(cat "$run/why" 2>/dev/null)
  ms=$(cat "$run/ms" 2>/dev/null || echo "?")
  silent=no
  grep -q 'the X server does not answer' "$run/err" 2>/dev/null && silent=yes
  if [ "$stop" = held ]; then
    ok=no
    [ "$rc" = 4 ] && [ $silent = yes ] && ! grep -q 'Bye!' "$run/out" && ok=yes
    want="exit 4 and the message"
  else
    ok=no
    [ "$rc" = 1 ] && [ "$(cat "$run/out")" = "OK. Bye!" ] && [ $silent = no ] && ok=yes
    want="exit 1 and OK. Bye!"
  fi
  if [ $ok = no ] || [ -n "$why" ]; then
    failed=$((failed + 1))
    echo "$name: exit $rc after $ms ms, printed '$(cat "$run/out" 2>/dev/null)', want $want${why:+; $why}"
    head -c 1000 "$run/err"
  else
    echo "$name: exit $rc after $ms ms"
  fi
done <"$WORK/rows"
[ $failed -eq 0 ] || fail "$failed of $(wc -l <"$WORK/rows") ends with a stopped X server were wrong"
echo "PASS"
