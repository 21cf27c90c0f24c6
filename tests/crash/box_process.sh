#!/bin/sh
# The crash box on a bare X server, after a fault of the main thread inside a present, while
# the X library holds its connection's lock. The box comes from a process of its own:
#   box       it shows with the report's title; Escape closes it, and the crashed program
#             then ends by the fault's signal, its single-instance lock let go;
#   click     the same, closed by a click on its OK button;
#   term      SIGTERM to the crashed program while the box is up: the box goes, and the
#             program ends by the fault's signal;
#   nodisplay the box's process finds no display: the program ends by the fault's signal at
#             once, without a box;
#   hangs     the box's display (a socket that takes connections and never answers) hangs
#             the box's start: the alarm ends the program (SIGALRM), and the box's process
#             goes with it.
# Each row writes voskerror.log. SHOTS (optional) is a folder for a screenshot of the box.
# Usage: box_process.sh CRASH_CHILD XCLOSE [SHOTS]
set -u
absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
CHILD=$(absolute "$1") XCLOSE=$(absolute "$2") SHOTS=${3:-}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cat > "$WORK/session.sh" <<'EOS'
#!/bin/sh
set -u
BOX="Vosk Quorvan: Exception Error"
for row in $ROWS; do
  run="$WORK/$row"
  mkdir -p "$run/run"
  chmod 700 "$run/run"
  cd "$run" || exit 1
  mode=present-box-display boxDisplay="" server=""
  case $row in
    box | click | term) mode=present ;;
    hangs)
      # In the abstract namespace, where the X library looks first for a display's socket.
      boxDisplay=":$((40000 + $$ % 20000))"
      python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX)
s.bind("\0/tmp/.X11-unix/X" + sys.argv[1][1:])
s.listen(8)
open(sys.argv[2], "w").close()
time.sleep(100000)' "$boxDisplay" "$run/listening" &
      server=$!
      i=0
      while [ ! -f "$run/listening" ] && [ $i -lt $LIMIT ]; do sleep 1; i=$((i + 1)); done ;;
  esac
  XDG_RUNTIME_DIR="$run/run" SDL_AUDIODRIVER=dummy VQ_CRASH_BOX_DISPLAY="$boxDisplay" \
    "$CHILD" $mode >"$run/out" 2>"$run/err" &
  pid=$!
  # A program that never ends is stopped after the limit, which fails the row.
  "$WATCHDOG" $pid $LIMIT &
  watchdog=$!
  if [ $mode = present ]; then
    if "$XCLOSE" wait "$BOX" $LIMIT; then
      [ -n "$SHOTS" ] && import -window root "$SHOTS/crash-box-$row.png" 2>/dev/null
      kill -0 $pid 2>/dev/null && echo yes >"$run/waited"
      case $row in
        box) "$XCLOSE" escape "$BOX" ;;
        click)
          # SDL centres the button at the foot of the box.
          set -- $("$XCLOSE" where "$BOX")
          xdotool mousemove $(($1 + $3 / 2)) $(($2 + $4 - 26))
          xdotool mousedown 1; sleep 0.08; xdotool mouseup 1 ;;
        term) kill -TERM $pid ;;
      esac
    else
      echo "no box" >"$run/why"
    fi
  fi
  wait $pid 2>/dev/null
  echo $? >"$run/rc"
  kill $watchdog 2>/dev/null
  wait $watchdog 2>/dev/null
  # The box's window goes with its process, which the server sees a moment later.
  i=0
  while [ "$("$XCLOSE" count "$BOX")" != 0 ] && [ $i -lt $LIMIT ]; do sleep 1; i=$((i + 1)); done
  "$XCLOSE" count "$BOX" >"$run/boxes"
  # Nor does the box's process outlive the crashed one (it runs in the same folder).
  left() {
    for p in /proc/[0-9]*; do
      [ "$p/cwd" -ef "$run" ] && grep -q -- --vosk-crash-box "$p/cmdline" 2>/dev/null && echo "${p#/proc/}"
    done
  }
  i=0
  while [ -n "$(left)" ] && [ $i -lt $LIMIT ]; do sleep 1; i=$((i + 1)); done
  left >"$run/left"
  [ -n "$server" ] && kill $server && wait $server 2>/dev/null
  "$XCLOSE" escape "$BOX" >/dev/null 2>&1 || true
  if flock -n "$run/run/vq_crash_child.lock" true; then echo free; else echo held; fi >"$run/lock"
done
EOS
chmod +x "$WORK/session.sh"
WATCHDOG=$(absolute "$(dirname "$0")/../binary/watchdog.sh")
[ -n "$SHOTS" ] && mkdir -p "$SHOTS" && SHOTS=$(absolute "$SHOTS/x") && SHOTS=$(dirname "$SHOTS")
# The limit of one row, far above the alarm's ten seconds on a loaded machine.
command -v xdotool >/dev/null || fail "xdotool is missing (scripts/install-deps installs it)"
command -v python3 >/dev/null || fail "python3 is missing (scripts/install-deps installs it)"
ROWS=${VQ_BOX_ROWS:-"box click term nodisplay hangs"}  # a few of them by hand
export WORK CHILD XCLOSE WATCHDOG SHOTS ROWS LIMIT=120
xvfb-run -a -s "-screen 0 1024x768x24" "$WORK/session.sh" || fail "the X session"

failed=0
for row in $ROWS; do
  run="$WORK/$row"
  case $row in
    hangs) want=$((128 + 14)) ;;  # SIGALRM
    *) want=$((128 + 11)) ;;      # SIGSEGV, the fault's own
  esac
  rc=$(cat "$run/rc" 2>/dev/null || echo none)
  why=$(cat "$run/why" 2>/dev/null)
  problems=""
  [ "$rc" = "$want" ] || problems="$problems exit status $rc, want $want;"
  [ "$rc" = 137 ] && problems="$problems still running after $LIMIT s, killed;"
  [ -n "$why" ] && problems="$problems $why;"
  [ $row != nodisplay ] && [ $row != hangs ] && [ ! -s "$run/waited" ] && problems="$problems ended before the box was closed;"
  grep -q '^Exception at EIP=\$[0-9A-F]*: \* ACCESS VIOLATION \*$' "$run/voskerror.log" 2>/dev/null ||
    problems="$problems no voskerror.log naming the access violation;"
  [ "$(cat "$run/boxes")" = 0 ] || problems="$problems $(cat "$run/boxes") boxes left;"
  [ -s "$run/left" ] && problems="$problems the box's process $(cat "$run/left") still runs;"
  [ "$(cat "$run/lock")" = free ] || problems="$problems the single-instance lock still held;"
  if [ -n "$problems" ]; then
    failed=$((failed + 1))
    echo "$row:$problems"
    head -c 1500 "$run/err"
  else
    echo "$row: ended with status $rc"
  fi
done
[ $failed -eq 0 ] || fail "$failed of $(echo $ROWS | wc -w) rows"
echo "PASS"
