#!/bin/sh
# fuzz/run over build folders of either generator: the targets are found in a Ninja folder as
# in a Make one, and a folder it cannot read its targets from is refused with a reason.
# cmake and the fuzz target are stand-ins here; nothing is configured or built for real.
set -u
TOP=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
command -v bash > /dev/null || fail "bash is missing"

# A stand-in cmake: lists the targets the way each generator does, and "builds" a target by
# writing a stand-in fuzzer that prints libFuzzer's closing statistics.
mkdir -p "$WORK/bin"
cat > "$WORK/bin/cmake" <<'EOS'
#!/bin/sh
build=$2
shift 2
case " $* " in
  *" -t targets all "*) [ -n "${NO_FUZZ:-}" ] || echo "fuzz_pak: CXX_EXECUTABLE_LINKER__fuzz_pak_Debug"
                        echo "vq_core: CXX_STATIC_LIBRARY_LINKER__vq_core_Debug"; echo "all: phony" ;;
  *" --target help "*) grep -q Makefiles "$build/CMakeCache.txt" || { echo "ninja: error: unknown target 'help'" >&2; exit 1; }
                       echo "The following are some of the valid targets for this Makefile:"
                       echo "... all"; [ -n "${NO_FUZZ:-}" ] || echo "... fuzz_pak" ;;
  *" --target fuzz_pak"*)
    printf '#!/bin/sh\necho "#42\tDONE   cov: 7 ft: 9 corp: 3/10b exec/s: 40 rss: 30Mb"\necho "stat::number_of_executed_units: 42"\n' > "$build/fuzz_pak"
    chmod +x "$build/fuzz_pak" ;;
esac
exit 0
EOS
chmod +x "$WORK/bin/cmake"

run() {  # GENERATOR: fuzz/run 1 fuzz_pak over a folder configured for it
  b="$WORK/build-$(echo "$1" | tr ' ' _)"
  mkdir -p "$b"
  echo "CMAKE_GENERATOR:INTERNAL=$1" > "$b/CMakeCache.txt"
  PATH="$WORK/bin:$PATH" VQ_FUZZ_BUILD="$b" bash "$TOP/fuzz/run" 1 fuzz_pak > "$WORK/out" 2> "$WORK/err"
  echo $? > "$WORK/rc"
}

for generator in "Ninja" "Unix Makefiles"; do
  run "$generator"
  [ "$(cat "$WORK/rc")" = 0 ] || fail "$generator: exit $(cat "$WORK/rc"): $(cat "$WORK/out" "$WORK/err")"
  grep -qE '^fuzz_pak +42 +7 +9 +3 .* ok$' "$WORK/out" || fail "$generator: fuzz_pak did not run: $(cat "$WORK/out")"
done

NO_FUZZ=1 run "Ninja"
[ "$(cat "$WORK/rc")" = 2 ] || fail "a folder without fuzz targets: exit $(cat "$WORK/rc"), want 2"
grep -q "lists no fuzz targets" "$WORK/err" || fail "no reason given: $(cat "$WORK/err")"

run "Visual Studio 17 2022"
[ "$(cat "$WORK/rc")" = 2 ] || fail "another generator: exit $(cat "$WORK/rc"), want 2"
grep -q 'configured for "Visual Studio 17 2022"' "$WORK/err" || fail "no reason given: $(cat "$WORK/err")"
echo PASS
