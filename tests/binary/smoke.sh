#!/bin/sh
# The game binary plays the sample game for a few seconds on SDL's dummy video and audio
# drivers: a run still going when the time is up passes, as does one that ends by itself
# with exit code 0; any other exit code, or a sanitizer's report, fails.
# Usage: smoke.sh GAME SAMPLE_BUILDER [SECONDS]
set -u
GAME=$1 SAMPLE=$2 SECONDS_TO_RUN=${3:-5}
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
timeout -s TERM -k 10 "$SECONDS_TO_RUN" "$GAME" >"$WORK/game.out" 2>"$WORK/game.err"
rc=$?
report() { echo "--- stdout"; head -c 2000 "$WORK/game.out"; echo "--- stderr"; head -c 4000 "$WORK/game.err"; }
if grep -q -e "ERROR: AddressSanitizer" -e "runtime error:" -e "ERROR: LeakSanitizer" -e "WARNING: ThreadSanitizer" "$WORK/game.err"; then
  report
  fail "a sanitizer report"
fi
case $rc in
  124) ;;  # still running when the time was up
  0) ;;    # the game ended by itself
  *) report; fail "the game ended with exit code $rc within $SECONDS_TO_RUN seconds" ;;
esac
echo "PASS"
