#!/bin/sh
# The crash report end to end: the program faults in FaultInKnownFunction with its own map
# beside it as "vmap.map"; the report names the fault, that function, its source file and a
# line inside it, and the program ends by the fault's own signal.
# Usage: e2e_crash.sh PROGRAM MAP SOURCE
set -u
abs() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
PROGRAM=$(abs "$1") MAP=$(abs "$2") SOURCE=$(abs "$3")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vq_crash_e2e.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cp "$MAP" "$WORK/vmap.map" || fail "no map at $MAP"
# The crash box must not wait for a click: with no display it goes to standard error only.
(cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "$PROGRAM") >"$WORK/out.txt" 2>&1
rc=$?
[ "$rc" -eq $((128 + 11)) ] || fail "exit status $rc, wanted the end by SIGSEGV (139): $(head -c 600 "$WORK/out.txt")"
LOG="$WORK/voskerror.log"
[ -f "$LOG" ] || fail "no voskerror.log; the program said: $(head -c 600 "$WORK/out.txt")"

# The function's lines in its source: from its signature to its closing brace.
first=$(grep -n '^\[\[gnu::noinline\]\] void FaultInKnownFunction(' "$SOURCE" | cut -d: -f1)
last=$(awk -v f="$first" 'NR > f && /^}$/ {print NR; exit}' "$SOURCE")
[ -n "$first" ] && [ -n "$last" ] || fail "cannot find FaultInKnownFunction in $SOURCE"

sed -n 1p "$LOG" | grep -Eqx 'Exception at EIP=\$[0-9A-F]{8,}: \* ACCESS VIOLATION \*' ||
  fail "first line: $(sed -n 1p "$LOG")"
[ "$(sed -n 2p "$LOG")" = "At: tests/crash/e2e_crash.cpp" ] || fail "source line: $(sed -n 2p "$LOG")"
third=$(sed -n 3p "$LOG")
line=$(printf '%s\n' "$third" |
  sed -n 's/^In Function:   FaultInKnownFunction,  Line: \([0-9]*\) while attempting to write memory at \$0\{8,\}$/\1/p')
[ -n "$line" ] || fail "function line: $third"
[ "$line" -gt "$first" ] && [ "$line" -lt "$last" ] ||
  fail "line $line lies outside FaultInKnownFunction (lines $first to $last)"
echo "the report names FaultInKnownFunction at line $line of tests/crash/e2e_crash.cpp"
