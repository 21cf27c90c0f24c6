#!/bin/sh
# The game binary on a bare X server: a second copy ends at once and says on standard error
# that the game is already running, a click on the menu's "Start" starts the sample game in
# the office, closing the window prints "OK. Bye!" with exit code 1, and a stored options
# record of the wrong size is replaced.
# Then the display's picture: a test card presented through the real display, in a window
# and full screen on screens of two shapes, and a window asked for on a screen of the view's
# own size, is grabbed back from the X server.
# Every wait is for a condition (a window, the game's end) up to a wide limit: the game under
# the sanitizers on a loaded machine can take long to start.
# Usage: run.sh GAME SAMPLE_BUILDER XCLOSE TESTCARD
set -u
GAME=$1 SAMPLE=$2 XCLOSE=$3 TESTCARD=$4
LIMIT=120
WATCHDOG=$(cd "$(dirname "$0")" && pwd)/watchdog.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "$0")/game_env.sh"
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps installs it)"

"$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
REG="$XDG_CONFIG_HOME/Halmiro/Vosk Quorvan Demo Full.reg"
[ -f "$REG" ] || fail "no settings file at $REG"

# An options record one byte short.
sed -i 's/^"Config"=.*$/"Config"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,01,00,00,00,00,00,00,00,00,00,00,00,00,00,00/' "$REG"
grep -q '^"Config"' "$REG" || echo '"Config"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,01,00,00,00,00,00,00,00,00,00,00,00,00,00,00' >> "$REG"

cat > "$WORK/session.sh" <<EOS
#!/bin/sh
set -u
cd "$WORK/sample"
"$GAME" > "$WORK/first.out" 2> "$WORK/first.err" &
pid=\$!
# A game that does not end is stopped after the limit, which fails the check below.
"$WATCHDOG" \$pid $LIMIT &
watchdog=\$!
"$XCLOSE" wait "Vosk Quorvan" $LIMIT \$pid || { echo "no window"; kill \$pid; exit 1; }
"$GAME" > "$WORK/second.out" 2> "$WORK/second.err"
echo \$? > "$WORK/second.rc"
"$XCLOSE" count "Vosk Quorvan" > "$WORK/count"
# The menu's "Start" (the 180 x 34 button at (229, 288) of the 640 x 480 view) is clicked
# until the office has run its first frame: its automatic save names it (scene name at
# byte 93). Clicks during the logos, or once the office plays, do no harm.
window=\$(xdotool search --name "^Vosk Quorvan\$" | head -n 1)
office() { [ -f SAVEGAME/AUTOSAVE.sav ] && [ "\$(dd if=SAVEGAME/AUTOSAVE.sav bs=1 skip=93 count=15 2>/dev/null | tr -d '\\000')" = SC001.CCG ]; }
polls=0
while [ -n "\$window" ] && ! office && kill -0 \$pid 2>/dev/null && [ \$polls -lt $((LIMIT * 2)) ]; do
  xdotool mousemove --window "\$window" 319 305 click 1 2>/dev/null
  sleep 0.5
  polls=\$((polls + 1))
done
office && echo yes > "$WORK/office"
"$XCLOSE" close "Vosk Quorvan" \$pid
wait \$pid
echo \$? > "$WORK/first.rc"
kill \$watchdog 2>/dev/null
EOS
chmod +x "$WORK/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" || fail "the X session"

[ "$(cat "$WORK/second.rc")" = 1 ] || fail "second copy: exit $(cat "$WORK/second.rc"), want 1"
[ -s "$WORK/second.out" ] && fail "second copy printed on standard output: $(cat "$WORK/second.out")"
[ "$(cat "$WORK/second.err")" = "Vosk Quorvan is already running." ] \
  || fail "second copy said on standard error '$(head -c 2000 "$WORK/second.err")', want: Vosk Quorvan is already running."
[ "$(cat "$WORK/count")" = 1 ] || fail "$(cat "$WORK/count") windows while the second copy ran, want 1"
[ -f "$WORK/office" ] || fail "a click on the menu's Start did not bring the office's first frame within $LIMIT s ($(head -c 2000 "$WORK/first.err"))"
[ "$(cat "$WORK/first.rc")" = 1 ] || fail "closed game: exit $(cat "$WORK/first.rc"), want 1 (137: still running after $LIMIT s) ($(head -c 2000 "$WORK/first.err"))"
[ "$(cat "$WORK/first.out")" = "OK. Bye!" ] || fail "closed game printed '$(cat "$WORK/first.out")', want OK. Bye!"
grep -q '^"Config"=hex:00,00,01,00,01,00,01,00,01,00,23,00,20,00,40,00,00,00,01,00,01,00,01,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00$' "$REG" \
  || fail "options record not rewritten with 38 default bytes: $(grep Config "$REG")"
grep -q '^"InWindow"=dword:00000001$' "$REG" || fail "the other values must stay: $(cat "$REG")"

# The test card: how it is asked for, the screen it is shown on and how it must show. Full
# screen, the view is scaled to fill the screen's height or width and centred between black
# bars. A window needs a desktop larger than the view: on one of 640 x 480 it is full screen.
for row in "window 1024x768 window" "fullscreen 1024x768 fullscreen" "fullscreen 1280x720 fullscreen" \
           "window 640x480 fullscreen"; do
  set -- $row
  xvfb-run -a -s "-screen 0 ${2}x24" "$TESTCARD" "$1" "$3" > "$WORK/card.out" 2>&1 \
    || fail "test card, $1 on $2, shown $3: $(cat "$WORK/card.out")"
done
echo "PASS"
