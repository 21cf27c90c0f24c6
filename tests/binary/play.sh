#!/bin/sh
# The sample game's whole story played on the game binary under a bare X server, by real X
# input at a player's pace (tests/binary/play.cpp says how and what it checks).
# Usage: play.sh GAME SAMPLE_BUILDER VQTOOL PLAYER [SHOT_FOLDER]
# The screenshots of every step (and of a failure) and the game's output go to SHOT_FOLDER,
# by default ./play-shots; the VQ_PLAY_... settings of the environment (VQ_PLAY_FROM=STEP to
# start at a step, VQ_PLAY_KEEP_GOING=1 to play on past a failure, ...) pass on to the player.
set -u
GAME=$1 SAMPLE=$2 VQTOOL=$3 PLAYER=$4
SHOTS=${5:-$(pwd)/play-shots}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/game_env.sh"

"$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
rm -rf "$SHOTS"
mkdir -p "$SHOTS" "$WORK/refs" || fail "cannot make $SHOTS"

# The pictures the checks compare the screen with, from the sample's own archives.
ref() {
  "$VQTOOL" pak extract "$WORK/sample/$1" "$2" "$WORK/refs/$2" >/dev/null &&
    "$VQTOOL" pic to-png "$WORK/refs/$2" "$WORK/refs/$2.png" >/dev/null ||
    fail "cannot take $2 out of $1"
}
ref ACTION/SC001.PHK POKOJ.BM
for p in ZEGAR.PBM ZEGAR1.PBM ZEGAR2.PBM ZEGAR3.PBM ZEGAR4.PBM ZEGAR5.PBM ZEGAR6.PBM ZEGAR7.PBM KLUCZ.PBM PUSZKA.PBM; do
  ref ACTION/SC001.PHK $p
done
for p in ULICA.BM DACHY.PBM KOT0.PBM; do ref ACTION/SC003.PHK $p; done
for p in VOSK2.BM LOGOQX.BM LOGO.BM LOGOKZ.BM; do ref MENU.PAK $p; done
for p in INV_C.BM INV_M.BM GWZTLO.PBM; do ref GLOBAL.PAK $p; done

echo "screenshots and the game's output: $SHOTS"
xvfb-run -a -s "-screen 0 1024x768x24" "$PLAYER" "$GAME" "$WORK/sample" "$WORK/refs" "$SHOTS"
