#!/bin/sh
# The set-up and run scripts around the game: apt-get waits for another package manager's
# locks, and the run command takes a normal close (exit code 1 after "OK. Bye!") as success
# and a fatal data error (exit code 1 after its message) as a failure.
# apt-get and the game are stand-ins here; nothing is installed or started for real.
set -u
TOP=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A stand-in apt-get: logs each call; "update" reports the lists lock while LOCKED_UPDATES
# calls remain, or OTHER_ERROR when it is set.
mkdir -p "$WORK/bin"
cat > "$WORK/bin/apt-get" <<'EOS'
#!/bin/sh
echo "$*" >> "$APT_LOG"
case " $* " in
  *" update "*)
    if [ -n "${OTHER_ERROR:-}" ]; then echo "E: $OTHER_ERROR" >&2; exit 100; fi
    left=$(cat "$APT_LOCKED")
    if [ "$left" -gt 0 ]; then
      echo $((left - 1)) > "$APT_LOCKED"
      echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 42 (apt-get)" >&2
      exit 100
    fi
    echo "W: a warning that stays visible" >&2 ;;
esac
exit 0
EOS
chmod +x "$WORK/bin/apt-get"

# update_case NAME LOCKED OTHER_ERROR WAIT WANT_RC WANT_CALLS
update_case() {
  export APT_LOG="$WORK/$1.log" APT_LOCKED="$WORK/$1.locked" OTHER_ERROR="$3"
  echo "$2" > "$APT_LOCKED"
  : > "$APT_LOG"
  ( PATH="$WORK/bin:$PATH" APT_LOCK_WAIT=$4 APT_LOCK_PAUSE=0.01
    . "$TOP/scripts/apt-wait.sh"
    apt_update_waiting ) > "$WORK/$1.out" 2> "$WORK/$1.err"
  rc=$?
  [ "$rc" = "$5" ] || fail "$1: exit $rc, want $5 ($(cat "$WORK/$1.err"))"
  calls=$(grep -c ' update' "$APT_LOG")
  if [ "$6" = many ]; then
    [ "$calls" -ge 2 ] || fail "$1: $calls updates, want it tried again"
  else
    [ "$calls" = "$6" ] || fail "$1: $calls updates, want $6"
  fi
  grep -v -q -- '-o DPkg::Lock::Timeout=' "$APT_LOG" && fail "$1: a call without the lock timeout: $(cat "$APT_LOG")"
  return 0
}
#           name          locked  other error         wait  rc  updates
update_case lock_freed    2       ""                  60    0   3
update_case never_locked  0       ""                  60    0   1
update_case other_error   0       "Some index failed" 60    1   1
# The wait is counted in whole seconds of the clock: 3 leaves at least two seconds of tries
# on a loaded machine (1 could run out during the first).
update_case lock_kept     100000  ""                  3     1   many
grep -q "waiting for another package manager" "$WORK/lock_freed.err" || fail "no word of the wait"
grep -q "a warning that stays visible" "$WORK/lock_freed.err" || fail "the update's own messages were lost"
grep -q "Some index failed" "$WORK/other_error.err" || fail "another error is shown as it is"
grep -q "Could not get lock" "$WORK/lock_kept.err" || fail "a lock held for good is shown when giving up"

export APT_LOG="$WORK/install.log"
( PATH="$WORK/bin:$PATH" APT_LOCK_WAIT=600; . "$TOP/scripts/apt-wait.sh"; apt_install_waiting cmake sox ) \
  || fail "install failed"
grep -q -- '^-o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends cmake sox$' "$APT_LOG" \
  || fail "install must wait for the dpkg lock: $(cat "$APT_LOG")"

# start-game: runs GAME in FOLDER and maps its exit code. The game ends with 1 after a
# normal close and after a fatal data error alike: only the close's last line on standard
# output makes it a success. What the game prints still reaches the caller.
mkdir -p "$WORK/folder"
# start_case NAME GAME_EXIT WANT_RC OUTPUT...  (the game's standard output, a line each)
start_case() {
  name=$1 code=$2 want=$3
  shift 3
  printf '#!/bin/sh\npwd > where\n' > "$WORK/game"
  for line in "$@"; do printf "printf '%%s\\\\n' '%s'\n" "$line" >> "$WORK/game"; done
  printf 'exit %s\n' "$code" >> "$WORK/game"
  chmod +x "$WORK/game"
  rm -f "$WORK/folder/where"
  "$TOP/scripts/start-game" "$WORK/folder" "$WORK/game" > "$WORK/start.out"
  rc=$?
  [ "$rc" = "$want" ] || fail "start-game, $name: the game's exit $code gave $rc, want $want"
  [ "$(cat "$WORK/folder/where" 2>/dev/null)" = "$WORK/folder" ] || fail "start-game, $name: the game must run in its folder"
  : > "$WORK/start.want"
  for line in "$@"; do printf '%s\n' "$line" >> "$WORK/start.want"; done
  cmp -s "$WORK/start.out" "$WORK/start.want" || fail "start-game, $name: printed '$(cat "$WORK/start.out")', want the game's own output"
  return 0
}
#          name               exit  rc   standard output
start_case closed             1     0    "OK. Bye!"
start_case script_end         1     0    "Loading" "Bye!"
start_case data_error         1     1    "Bad picture 3 in SC001.ACI"
start_case silent_error       1     1
start_case bye_not_last       1     1    "OK. Bye!" "Cannot write the options"
start_case bye_in_a_line      1     1    "Not OK. Bye!"
start_case exit_0             0     0
start_case exit_3             3     3    "OK. Bye!"
start_case killed             134   134
"$TOP/scripts/start-game" "$WORK/none" "$WORK/game" 2>/dev/null && fail "start-game: a missing folder must fail"
echo "PASS"
