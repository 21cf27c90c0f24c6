#!/bin/sh
# The game binary on SDL's dummy video and audio drivers: the front end shows its logos and
# its menu over the sample's MENU.PAK. With no one to click "Start" it must still be running
# at the time limit, without a sanitizer's report; SIGTERM must then end it as a close of
# its window does, with "OK. Bye!" and exit code 1. An end on its own (a data error, say)
# fails. (The X test clicks "Start" and plays into the office; the test-backend game tests
# play the game.)
# Usage: smoke.sh GAME SAMPLE_BUILDER [LIMIT_SECONDS]
set -u
GAME=$1 SAMPLE=$2 LIMIT=${3:-30}
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$GAME") SAMPLE=$(absolute "$SAMPLE")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# SDL keeps allocations to the end of the process; leaks are not what this checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

"$SAMPLE" "$WORK/sample" >/dev/null 2>"$WORK/sample.err" || fail "the sample build: $(cat "$WORK/sample.err")"
[ -f "$XDG_CONFIG_HOME/Halmiro/Vosk Quorvan Demo Full.reg" ] || fail "the sample build wrote no settings file"

cd "$WORK/sample" || fail "no sample folder"
"$GAME" >"$WORK/game.out" 2>"$WORK/game.err" &
pid=$!
polls=0
while kill -0 $pid 2>/dev/null && [ $polls -lt $((LIMIT * 10)) ]; do
  sleep 0.1
  polls=$((polls + 1))
done
running=0
kill -0 $pid 2>/dev/null && running=1
[ $running = 1 ] && kill -TERM $pid
# SIGTERM ends the program at its next pass of the pump; one that never ends is killed.
polls=0
while kill -0 $pid 2>/dev/null && [ $polls -lt 2400 ]; do
  sleep 0.1
  polls=$((polls + 1))
done
kill -KILL $pid 2>/dev/null
wait $pid
rc=$?
report() { echo "--- stdout"; head -c 2000 "$WORK/game.out"; echo "--- stderr"; head -c 4000 "$WORK/game.err"; }
if grep -q -e "ERROR: AddressSanitizer" -e "runtime error:" -e "ERROR: LeakSanitizer" -e "WARNING: ThreadSanitizer" "$WORK/game.err"; then
  report
  fail "a sanitizer report"
fi
[ $running = 1 ] || { report; fail "the program ended by itself (exit code $rc) within $LIMIT s"; }
[ $rc = 1 ] && [ "$(tail -n 1 "$WORK/game.out")" = "OK. Bye!" ] \
  || { report; fail "SIGTERM in the menu: exit code $rc, want 1 after \"OK. Bye!\""; }
echo "PASS"
