#!/bin/sh
# The game binary plays the sample game for a while on SDL's dummy video and audio drivers:
# a run still going when the time is up passes, as does one that ends by itself with exit
# code 0; any other exit code, or a sanitizer's report, fails. By then the office's script
# has sent the hero out to the street: the last scene-start save is the street's, or, back
# in the office, counts a visit to the street.
# Usage: smoke.sh GAME SAMPLE_BUILDER [SECONDS]
set -u
GAME=$1 SAMPLE=$2 SECONDS_TO_RUN=${3:-20}
VARIABLES=$(dirname "$0")/../../sample/VARIABLE.ALL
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

SAVE=SAVEGAME/tempvs
[ -f "$SAVE" ] || { report; fail "no scene-start save was written"; }
# The save: scene name at byte 93 (15 bytes), the variables' values from byte 110, two
# bytes each, in the order of VARIABLE.ALL.
scene=$(dd if="$SAVE" bs=1 skip=93 count=15 2>/dev/null | tr -d '\000')
index=$(awk '$1 == "STREETVISITS" { print NR - 1; exit }' "$VARIABLES")
[ -n "$index" ] || fail "no STREETVISITS in $VARIABLES"
visits=$(od -An -tu2 -j $((110 + 2 * index)) -N2 "$SAVE" | tr -d ' ')
if [ "$scene" != "SC003.CCG" ] && [ "${visits:-0}" -lt 1 ]; then
  report
  fail "the game never reached the street (last scene-start save: $scene, street visits ${visits:-?})"
fi
echo "PASS"
