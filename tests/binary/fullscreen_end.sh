#!/bin/sh
# The game full screen ("InWindow" 0) on a bare X server ends on SIGTERM as a window does,
# with "OK. Bye!" and exit code 1: at the title cards (the moment its window is mapped) and
# in a scene (the office, after the menu's "Start"). The full-screen view fills the screen's
# height, so a point of the 640 x 480 view lies at 1.6 times its place on a 1024 x 768 screen.
# Usage: fullscreen_end.sh GAME SAMPLE_BUILDER XCLOSE
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
GAME=$(absolute "$1") SAMPLE=$(absolute "$2") XCLOSE=$(absolute "$3")
WATCHDOG=$(absolute "$(dirname "$0")/watchdog.sh")
BINARY_TESTS=$(absolute "$(dirname "$0")")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fail() { echo "FAIL: $*"; exit 1; }
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps installs it)"

XDG_CONFIG_HOME="$WORK/config" "$SAMPLE" "$WORK/sample" >/dev/null || fail "the sample build"
REG="$WORK/config/Halmiro/Vosk Quorvan Demo Full.reg"
sed -i 's/^"InWindow"=.*$/"InWindow"=dword:00000000/' "$REG"
grep -q '^"InWindow"=dword:00000000$' "$REG" || fail "no InWindow value in $REG"

cat > "$WORK/session.sh" <<'EOS'
#!/bin/sh
set -u
. "$BINARY_TESTS/game_copy.sh"
. "$BINARY_TESTS/menu_start.sh"
for where in cards scene; do
  run="$WORK/$where"
  start_game_copy "$run"
  if "$XCLOSE" wait "Vosk Quorvan" $LIMIT $pid; then
    if [ $where = scene ]; then
      running() { kill -0 $pid 2>/dev/null; }
      start_until_office 510 488 running || echo "no office" >"$run/why"
    fi
    kill -TERM $pid
  else
    echo "no window" >"$run/why"
  fi
  end_game_copy "$run"
done
exit 0
EOS
chmod +x "$WORK/session.sh"
export WORK GAME XCLOSE WATCHDOG BINARY_TESTS LIMIT=120
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" >"$WORK/session.log" 2>&1 || fail "the X session: $(tail -c 1000 "$WORK/session.log")"

failed=0
for where in cards scene; do
  run="$WORK/$where"
  rc=$(cat "$run/rc" 2>/dev/null || echo none)
  why=$(cat "$run/why" 2>/dev/null)
  if [ "$rc" != 1 ] || [ "$(cat "$run/out")" != "OK. Bye!" ] || [ -n "$why" ]; then
    failed=$((failed + 1))
    echo "$where: exit $rc, printed '$(cat "$run/out")'${why:+, $why}"
    [ "$rc" = 137 ] && echo "  still running after $LIMIT s, killed"
    head -c 1000 "$run/err"
  fi
done
[ $failed -eq 0 ] || fail "$failed of 2 full-screen ends by SIGTERM were lost"
echo "PASS"
