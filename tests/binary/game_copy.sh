# One copy of the game in its own scratch folder, sourced by the scripts that run many copies
# in one X session. Needs WORK (holding config/ and sample/), GAME, WATCHDOG and LIMIT.
#
# start_game_copy RUN: a runtime folder (the single-instance lock), settings and game folder of
# its own under RUN; the game starts in RUN/sample with its output in RUN/out and RUN/err, and a
# watchdog ends it after LIMIT seconds however it goes. Sets pid and watchdog.
start_game_copy() {
  mkdir -p "$1/run"
  chmod 700 "$1/run"
  cp -r "$WORK/config" "$1/config"
  cp -r "$WORK/sample" "$1/sample"
  cd "$1/sample" || exit 1
  XDG_RUNTIME_DIR="$1/run" XDG_CONFIG_HOME="$1/config" "$GAME" >"$1/out" 2>"$1/err" &
  pid=$!
  "$WATCHDOG" $pid $LIMIT &
  watchdog=$!
}

# end_game_copy RUN: waits for the copy to end and leaves its exit status in RUN/rc.
end_game_copy() {
  wait $pid 2>/dev/null
  echo $? >"$1/rc"
  kill $watchdog 2>/dev/null
  wait $watchdog 2>/dev/null
}
