# The way from the front end's menu into the office, sourced by the scripts that take the game
# there. Needs LIMIT; run in the game's folder (its SAVEGAME/ is read).
#
# office: true once the office has run its first frame, that is once its automatic save names
# it (the scene name at byte 93).
office() { [ -f SAVEGAME/AUTOSAVE.sav ] && [ "$(dd if=SAVEGAME/AUTOSAVE.sav bs=1 skip=93 count=15 2>/dev/null | tr -d '\000')" = SC001.CCG ]; }

# start_until_office X Y RUNNING: the menu's "Start" clicked at (X, Y) of the game's window, the
# button held as a player holds it, again and again until the office shows, the command
# RUNNING says the game has ended, or LIMIT seconds of tries have passed. True once the office
# shows.
start_until_office() {
  polls=0
  while ! office && $3 && [ $polls -lt $((LIMIT * 2)) ]; do
    window=$(xdotool search --name "^Vosk Quorvan\$" | head -n 1)
    [ -n "$window" ] && xdotool mousemove --window "$window" "$1" "$2" mousedown 1 2>/dev/null
    sleep 0.08
    xdotool mouseup 1 2>/dev/null
    sleep 0.4
    polls=$((polls + 1))
  done
  office
}
