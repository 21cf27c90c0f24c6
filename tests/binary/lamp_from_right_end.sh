#!/bin/sh
# By hand, not in the test command: the street's lamp clicked from the street's right end
# on the game binary, by xdotool at a player's pace. "The street" save is copied as the
# newest quick save, so that F6 in a new game brings the hero there; a click at the right
# edge scrolls the view to the street's end, a click on the floor walks him to (880, 400),
# then the lamp is clicked (the pointer's tip is 9 and 12 px up-left of the X pointer).
# Screenshots of the window go to OUT: after the films he stands at the lamp, x 430.
# Usage (under xvfb-run -a -s "-screen 0 1024x768x24"): lamp_from_right_end.sh GAME SAMPLE_BUILDER OUT
set -u
GAME=$1 SAMPLE=$2 OUT=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/game_env.sh"
"$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
cp "$WORK/sample/SAVEGAME/The street.sav" "$WORK/sample/SAVEGAME/Quick Save 2099-01-01 00-00.sav"
mkdir -p "$OUT"
(cd "$WORK/sample" && exec "$GAME") >"$OUT/game.out" 2>&1 &
PID=$!
W=
for i in $(seq 200); do
  W=$(xdotool search --name '^Vosk Quorvan$' 2>/dev/null | head -1)
  [ -n "$W" ] && break
  sleep 0.2
done
[ -n "$W" ] || fail "no game window"
shot() { import -window "$W" "$OUT/$1.png"; }
click() { xdotool mousemove --window "$W" "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.08; xdotool mouseup 1; }
tap() { xdotool keydown "$1"; sleep 0.01; xdotool keyup "$1"; }
sleep 12; click 319 305          # the menu's "Start"
sleep 12; tap F6                 # the street, from the quick save
sleep 8; shot 1-street
click 636 300                    # the right edge: the view scrolls to the street's end (376)
sleep 15; click 511 412          # the floor at (880, 400)
sleep 12; shot 2-right-end
click 239 82                     # the lamp's shade at (606, 70)
sleep 30; shot 3-at-lamp
kill "$PID"; wait "$PID"
echo "screenshots in $OUT"
