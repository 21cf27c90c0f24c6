#!/bin/sh
# The launcher binary on a bare X server: a 385 x 200 window showing the form (its pixels
# grabbed back from the X server); Escape ends it with exit code 0 and starts nothing; Return
# starts the stand-in game in its folder with no arguments and ends it with exit code 0.
# Every wait is for a condition up to a wide limit.
# Usage: launcher.sh FENNICK LAUNCHERCARD
set -u
FENNICK=$1 CARD=$2
LIMIT=120
TITLE="Vosk Quorvan Demo Episode I"
WATCHDOG=$(cd "$(dirname "$0")" && pwd)/watchdog.sh
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/Halmiro" "$WORK/game folder" "$WORK/elsewhere"
chmod 700 "$XDG_RUNTIME_DIR"
export SDL_AUDIODRIVER=dummy
# The X libraries keep allocations to the end of the process; leaks are not what this checks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }

# The stand-in game: where it runs and how many arguments it got.
cat > "$WORK/game folder/VoskQuorvan" <<EOS
#!/bin/sh
echo "\$(pwd)|\$#" >> "$WORK/started"
EOS
chmod +x "$WORK/game folder/VoskQuorvan"
REG="$XDG_CONFIG_HOME/Halmiro/Vosk Quorvan Demo Full.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Halmiro\\Vosk Quorvan Demo Full]\r\n"Directory"="%s"\r\n"InWindow"=dword:00000001\r\n"EasyVer"=dword:00000000\r\n' \
  "$WORK/game folder" > "$REG"

cat > "$WORK/session.sh" <<EOS
#!/bin/sh
set -u
# Not the game's folder: the launcher must start the game in its own.
cd "$WORK/elsewhere"
run() {
  "$FENNICK" > "$WORK/\$1.out" 2> "$WORK/\$1.err" &
  pid=\$!
  "$WATCHDOG" \$pid $LIMIT &
  watchdog=\$!
  if [ "\$1" = start ]; then
    "$CARD" grab "$TITLE" ticked $LIMIT > "$WORK/grab" || { kill \$pid; wait \$pid; return; }
    echo yes > "$WORK/shown"
  else
    "$CARD" grab "$TITLE" ticked $LIMIT > /dev/null || { kill \$pid; wait \$pid; return; }
  fi
  "$CARD" key "$TITLE" \$2
  wait \$pid
  echo \$? > "$WORK/\$1.rc"
  kill \$watchdog 2>/dev/null
}
# Escape first: a start it made would have the whole second run's time to show.
run cancel Escape
run start Return
EOS
chmod +x "$WORK/session.sh"
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" || fail "the X session"

[ -f "$WORK/shown" ] || fail "the form was not shown within $LIMIT s: $(cat "$WORK/grab" 2>/dev/null) $(head -c 2000 "$WORK/start.err")"
[ "$(cat "$WORK/start.rc" 2>/dev/null)" = 0 ] || fail "after Return: exit $(cat "$WORK/start.rc" 2>/dev/null), want 0 ($(head -c 2000 "$WORK/start.err"))"
# The launcher never waits for the game, so its report may come a little later.
i=0
while [ ! -f "$WORK/started" ] && [ $i -lt $((LIMIT * 10)) ]; do sleep 0.1; i=$((i + 1)); done
[ -f "$WORK/started" ] || fail "Return did not start the stand-in game"
[ "$(wc -l < "$WORK/started")" = 1 ] || fail "the game started $(wc -l < "$WORK/started") times (Escape must start none)"
[ "$(cat "$WORK/started")" = "$WORK/game folder|0" ] || fail "the game ran as '$(cat "$WORK/started")', want '$WORK/game folder|0' (folder|arguments)"
[ "$(cat "$WORK/cancel.rc" 2>/dev/null)" = 0 ] || fail "after Escape: exit $(cat "$WORK/cancel.rc" 2>/dev/null), want 0 ($(head -c 2000 "$WORK/cancel.err"))"
grep -q '^"InWindow"=dword:00000001' "$REG" || fail "the stored choice changed: $(cat "$REG")"
echo "PASS"
