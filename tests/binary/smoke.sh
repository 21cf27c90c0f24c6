#!/bin/sh
# The game binary plays the sample game on SDL's dummy video and audio drivers until the
# office has run its first frame (its automatic save, made in that frame, names the office);
# then SIGTERM must end it as a close of its window does, with "OK. Bye!" and exit code 1. A
# game that ends by itself on the way passes with exit code 0; any other exit code, a
# sanitizer's report, or no office frame within the limit fails. (No one clicks here: the
# walk out to the street is played by the test-backend game test.)
# Usage: smoke.sh GAME SAMPLE_BUILDER [LIMIT_SECONDS]
set -u
GAME=$1 SAMPLE=$2 LIMIT=${3:-240}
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
SAVE=SAVEGAME/AUTOSAVE.sav
# The save: scene name at byte 93 (15 bytes).
scene() { dd if="$SAVE" bs=1 skip=93 count=15 2>/dev/null | tr -d '\000'; }
in_office() { [ -f "$SAVE" ] && [ "$(scene)" = SC001.CCG ]; }

"$GAME" >"$WORK/game.out" 2>"$WORK/game.err" &
pid=$!
# Polled ten times a second; the limit is wide, for the sanitizers on a loaded machine.
polls=0
while kill -0 $pid 2>/dev/null && ! in_office && [ $polls -lt $((LIMIT * 10)) ]; do
  sleep 0.1
  polls=$((polls + 1))
done
running=0
kill -0 $pid 2>/dev/null && running=1
[ $running = 1 ] && kill -TERM $pid
# SIGTERM ends the game at its next pass of the pump; one that never ends is killed.
polls=0
while kill -0 $pid 2>/dev/null && [ $polls -lt $((LIMIT * 10)) ]; do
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
if [ $running = 1 ]; then
  [ $rc = 1 ] && [ "$(tail -n 1 "$WORK/game.out")" = "OK. Bye!" ] \
    || { report; fail "SIGTERM: exit code $rc, want 1 after \"OK. Bye!\""; }
  in_office || { report; fail "no office frame after $LIMIT s (automatic save: $(scene))"; }
else
  [ $rc = 0 ] || { report; fail "the game ended by itself with exit code $rc"; }
  in_office || { report; fail "the office never ran a frame (automatic save: $(scene))"; }
fi
echo "PASS"
