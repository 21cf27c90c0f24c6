#!/bin/sh
# The crash box on a bare X server, after a fault of the main thread inside a call of the X
# library (a present, unless the row says otherwise), while that library holds its
# connection's lock. The box comes from a process of its own:
#   box       it shows with the report's title; Escape closes it, and the crashed program
#             then ends by the fault's signal, its single-instance lock let go;
#   click     the same, closed by a click on its OK button;
#   long      the same, left up past the alarm that would end a box that never came up
#             (20 s): it stays up, the program waiting, until Escape closes it;
#   term      SIGTERM to the crashed program while the box is up: the box goes, and the
#             program ends by the fault's signal;
#   nodisplay the box's process finds no display: the program ends by the fault's signal at
#             once, without a box;
#   hangs     the box's display (a socket that takes connections and never answers) hangs
#             the box's start: the alarm ends the program (SIGALRM), and the box's process
#             goes with it;
#   pump      as box, with the fault inside the X library while the message pump reads or
#             writes the connection, outside any drawing;
#   full      as pump, with the game's display full screen;
#   readonly  the program runs in a folder it cannot write (as nobody when the test runs as
#             root, whom the folder's mode would not stop) and presents until the test sends
#             it SIGSEGV: no I/O error box comes up, the crash text is on standard error
#             before the report is opened, the failed report is said there, and the crash
#             box shows as in any other row.
# Each row but readonly writes voskerror.log. Where a box shows, its own colours must fill
# most of its place on the screen: no window of the game lies over it. SHOTS (optional) is
# a folder for a screenshot of the box.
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
# SDL's boxes are drawn in its default colours: this is their background.
BOX_BACKGROUND=383635
# Waits for the crash box while the program runs.
wait_box() {
  i=0
  while kill -0 $pid 2>/dev/null && [ $i -lt $LIMIT ]; do
    "$XCLOSE" wait "$BOX" 1 && return 0
    i=$((i + 1))
  done
  "$XCLOSE" wait "$BOX" 1
}
XAUTH=${XAUTHORITY:-}
for row in $ROWS; do
  run="$WORK/$row"
  [ -n "$XAUTH" ] && export XAUTHORITY="$XAUTH"
  mkdir -p "$run/run" "$run/state"
  chmod 700 "$run/run"
  game=$run as="" ready="$run/ready"
  mode=present-box-display boxDisplay="" server=""
  case $row in
    box | click | term | long) mode=present ;;
    pump) mode=pump-window ;;
    full) mode=pump-full ;;
    readonly)
      mode=present-wait game="$run/game" ready="$run/state/ready"
      mkdir -p "$game"
      if [ "$(id -u)" = 0 ]; then
        command -v setpriv >/dev/null || echo "no setpriv to run the program as nobody" >>"$run/why"
        as="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
        chown nobody "$run/run" "$run/state"
        # The X server's cookie, where nobody can read it.
        if [ -n "$XAUTH" ]; then
          cp "$XAUTH" "$run/state/xauth" && chmod 644 "$run/state/xauth"
          export XAUTHORITY="$run/state/xauth"
        fi
      fi
      chmod 555 "$game"
      $as sh -c ': >"$1/probe"' sh "$game" 2>/dev/null && echo "the folder takes files" >>"$run/why" ;;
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
  cd "$game" || exit 1
  XDG_RUNTIME_DIR="$run/run" SDL_AUDIODRIVER=dummy VQ_CRASH_BOX_DISPLAY="$boxDisplay" \
    VQ_CRASH_READY="$ready" $as "$CHILD" $mode >"$run/out" 2>"$run/err" &
  pid=$!
  # A program that never ends is stopped after the limit, which fails the row.
  "$WATCHDOG" $pid $LIMIT &
  watchdog=$!
  iowatch=""
  if [ $mode = present-wait ]; then
    # The I/O error box is SDL's too, shown from a process SDL forks: watched by its title.
    "$XCLOSE" wait "Vosk Quorvan: I/O Error" $LIMIT &
    iowatch=$!
    i=0
    while [ ! -f "$ready" ] && kill -0 $pid 2>/dev/null && [ $i -lt $((LIMIT * 10)) ]; do
      sleep 0.1
      i=$((i + 1))
    done
    [ -f "$ready" ] && kill -SEGV $pid
  fi
  case $mode in present | pump-* | present-wait) shown=yes ;; *) shown=no ;; esac
  if [ $shown = yes ]; then
    if wait_box; then
      # Until the box has drawn itself, as long as the program waits.
      i=0
      while share=$("$XCLOSE" colour "$BOX" $BOX_BACKGROUND) && [ "${share:-0}" -lt 50 ] &&
        kill -0 $pid 2>/dev/null && [ $i -lt $((LIMIT * 10)) ]; do
        sleep 0.1
        i=$((i + 1))
      done
      echo "${share:-none}" >"$run/share"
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
        long)
          # The box's time is the player's: past the alarm's 20 s, box and program are there.
          i=0
          while [ $i -lt 25 ] && kill -0 $pid 2>/dev/null; do sleep 1; i=$((i + 1)); done
          kill -0 $pid 2>/dev/null && [ "$("$XCLOSE" count "$BOX")" = 1 ] && echo yes >"$run/stayed"
          "$XCLOSE" escape "$BOX" ;;
        *) "$XCLOSE" escape "$BOX" ;;
      esac
    else
      echo "no box" >>"$run/why"
    fi
  fi
  wait $pid 2>/dev/null
  echo $? >"$run/rc"
  kill $watchdog 2>/dev/null
  wait $watchdog 2>/dev/null
  # The watch ends at once (0) when it sees the box, else it waits out its limit.
  if [ -n "$iowatch" ]; then
    if kill -0 $iowatch 2>/dev/null; then
      kill $iowatch
      wait $iowatch 2>/dev/null
    elif wait $iowatch; then
      echo seen >"$run/iobox"
    fi
  fi
  # The box's window goes with its process, which the server sees a moment later.
  i=0
  while [ "$("$XCLOSE" count "$BOX")" != 0 ] && [ $i -lt $LIMIT ]; do sleep 1; i=$((i + 1)); done
  "$XCLOSE" count "$BOX" >"$run/boxes"
  # Nor does the box's process outlive the crashed one (it runs in the same folder).
  left() {
    for p in /proc/[0-9]*; do
      [ "$p/cwd" -ef "$game" ] && grep -q -- --vosk-crash-box "$p/cmdline" 2>/dev/null && echo "${p#/proc/}"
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
ROWS=${VQ_BOX_ROWS:-"box click term long nodisplay hangs pump full readonly"}  # a few of them by hand
# The readonly row's program may run as nobody, who must reach its folder.
chmod 755 "$WORK"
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
  if [ $row != nodisplay ] && [ $row != hangs ]; then
    [ ! -s "$run/waited" ] && problems="$problems ended before the box was closed;"
    share=$(cat "$run/share" 2>/dev/null || echo none)
    [ "$share" != none ] && [ "$share" -ge 50 ] 2>/dev/null ||
      problems="$problems the box's colours fill $share per cent of its place on the screen;"
  fi
  [ $row = long ] && [ ! -s "$run/stayed" ] && problems="$problems the box or the program went before 25 s;"
  if [ $row = readonly ]; then
    [ -e "$run/game/voskerror.log" ] && problems="$problems a report in the folder that takes none;"
    [ -f "$run/iobox" ] && problems="$problems an I/O error box came up;"
    # What standard error holds, in this order: the crash text, the report's open, its failure.
    crash=$(grep -n '^Exception at EIP=\$[0-9A-F]*: \* ACCESS VIOLATION \*$' "$run/err" | head -n 1 | cut -d: -f1)
    opening=$(grep -n '^crash_child: opening voskerror.log$' "$run/err" | head -n 1 | cut -d: -f1)
    said=$(grep -n 'could not be written' "$run/err" | head -n 1 | cut -d: -f1)
    if [ -z "$crash" ] || [ -z "$opening" ] || [ -z "$said" ]; then
      problems="$problems standard error lacks the crash text (${crash:-none}), the report's open (${opening:-none}) or its failure (${said:-none});"
    elif [ "$crash" -ge "$opening" ] || [ "$opening" -ge "$said" ]; then
      problems="$problems standard error has the crash text at line $crash, the report's open at $opening, its failure at $said;"
    fi
  else
    grep -q '^Exception at EIP=\$[0-9A-F]*: \* ACCESS VIOLATION \*$' "$run/voskerror.log" 2>/dev/null ||
      problems="$problems no voskerror.log naming the access violation;"
  fi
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
