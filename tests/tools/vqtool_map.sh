#!/bin/bash
# vqtool map: the map of a small program compiled here, word for word where it matters; the
# map of the build's own game against addr2line on a sample of its functions; the map the
# build step wrote; the limit on publics; maps that cannot be opened or name nothing; damaged
# and stale copies of a written map, which lookup refuses as the crash report does.
# Usage: vqtool_map.sh VQTOOL GAME
GAME=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")  # before the scratch folder is entered
TOP=$(cd "$(dirname "$0")/../.." && pwd)
. "$(dirname "$0")/vqtool_common.sh"

# ---- a program of our own: three functions, a window handle record, libc's start code
mkdir -p small
cat >small/prog.c <<'EOF'
struct Record { int quit; void* AppWin; } AppState;
int Twice(int x) {
  return 2 * x;
}
static int Thrice(int x) {
  int y = x;
  return 3 * y;
}
int main(int argc, char** argv) {
  return Twice(argc) + Thrice(argc) + (AppState.AppWin != 0);
}
EOF
cc -g -O0 -o small/prog small/prog.c || fail "cc could not build the small program"
run "write small" 0 map write small/prog small.map --root "$WORK/small"
[ -s err.txt ] && fail "write small: $(head -c 300 err.txt)"
# The first line: the program's build id as readelf reads it, the counts of what follows and
# the checksum of every byte after that line.
buildid=$(readelf -n small/prog | sed -n 's/^ *Build ID: *\([0-9a-f]*\)$/\1/p')
[ -n "$buildid" ] || fail "small: readelf finds no build id in the program"
head -n 1 small.map | grep -Eqx "Map of prog build-id $buildid publics 4 sections 1 pairs [0-9]+ checksum [0-9A-F]{8}" ||
  fail "small: the first line: $(head -n 1 small.map)"
pairs=$(awk 'NR > 1 && /^Line numbers/ {p = 1; next} p {n += NF / 2} END {print n}' small.map)
head -n 1 small.map | grep -q " pairs $pairs checksum " || fail "small: $pairs pairs, the first line: $(head -n 1 small.map)"
sed -n 2p small.map | grep -qx 'Start Length Name Class' || fail "small: the header line: $(sed -n 2p small.map)"
grep -Eq '^0001:00000000 [0-9A-F]{8}H \.text CODE$' small.map || fail "small: no .text segment line"
grep -Eq '^0002:00000000 [0-9A-F]{8}H \.bss DATA$' small.map || fail "small: no segment line for AppState's .bss"
grep -qx 'Address Publics by Value Rva+Base Lib:Object' small.map || fail "small: no publics header"
grep -Eq '^entry point at 0001:[0-9A-F]{8}$' small.map || fail "small: no entry line"
publics=$(grep -E '^0001:[0-9A-F]{8} \?[^ ]+@@ [0-9A-F]{8} f prog:prog\.c$' small.map | awk '{print $2}' | tr '\n' ' ')
[ "$publics" = "?Twice@@ ?Thrice@@ ?main@@ " ] || fail "small: the functions of prog.c, by address: $publics"
[ "$(grep -c ' f ' small.map)" -eq 3 ] || fail "small: functions from outside the root (the start code) are in the map"
grep -qx 'Line numbers for prog.c segment .text' small.map || fail "small: no line section for prog.c"
# The window handle lies in the record, past the start of AppState; a data public has no flag.
appstate=$(nm small/prog | awk '$3 == "AppState" {print toupper($1)}')
appwin=$(awk '$2 == "?AppWin@@" && $4 == "prog:prog.c" {print $3}' small.map)
[ -n "$appwin" ] || fail "small: no ?AppWin@@ public: $(grep AppWin small.map)"
[ -n "$appstate" ] && [ -n "$appwin" ] && [ $((16#$appwin)) -gt $((16#$appstate)) ] ||
  fail "small: AppWin at $appwin, AppState at $appstate"
# Each function's first line, and a line inside Thrice.
for f in Twice:2 Thrice:5 main:9; do
  name=${f%%:*} line=${f##*:}
  address=$(nm small/prog | awk -v n="$name" '$3 == n {print $1}')
  run "lookup $name" 0 map lookup small.map "$address"
  expect_out "lookup $name" "at prog.c\nfunction $name\nline $line\n"
done
inside=$(printf '%X' $((16#$(nm small/prog | awk '$3 == "Thrice" {print $1}') + 12)))
run "lookup inside Thrice" 0 map lookup small.map "0x$inside"
grep -qx 'function Thrice' out.txt || fail "inside Thrice: $(cat out.txt)"
grep -Eqx 'line [67]' out.txt || fail "inside Thrice: not a line of its body: $(cat out.txt)"

# ---- C++ names: without their parameters, qualifiers or a template's return type, the
# blank of an anonymous namespace written as '_'
cat >small/names.cpp <<'EOF'
struct Record { int quit; void* AppWin; } AppState;
namespace { [[gnu::noinline]] int Helper(int x) { return x + 1; } }
template <typename T> [[gnu::noinline]] T Scale(T x) { return x * 3; }
struct Box {
  int w;
  [[gnu::noinline]] int Area() const { return w * w; }
  [[gnu::noinline]] int operator()(int k) const { return w * k; }
};
namespace space { [[gnu::noinline]] void Named(int, const char*) {} }
int main(int argc, char**) {
  auto twice = [](int v) { return 2 * v; };
  Box b{argc};
  space::Named(1, "");
  return Helper(argc) + Scale<int>(argc) + int(Scale<long>(argc)) + b.Area() + b(2) + twice(argc) +
         (AppState.AppWin != nullptr);
}
EOF
c++ -g -O0 -o small/names small/names.cpp || fail "c++ could not build the names program"
run "write names" 0 map write small/names names.map --root "$WORK/small"
awk '$4 == "f" {print $2}' names.map | sort >names.txt
printf '%s\n' '?(anonymous_namespace)::Helper@@' '?Box::Area@@' '?Box::operator()@@' '?Scale<int>@@' \
  '?Scale<long>@@' '?main::{lambda(int)#1}::operator()@@' '?main@@' '?space::Named@@' | sort >want.txt
cmp -s names.txt want.txt || { fail "names: unexpected publics"; diff want.txt names.txt | sed 's/^/    /' >&2; }

# ---- an optimised program: every function of ours that nm lists is found at its address.
# Most of them start with code inlined from a standard header (an atomic's load, as in the
# game's timer functions, a map's search), so the line table's last row at the entry is a
# header's; a function is ours by where it is defined. One runs on a thread of its own, as
# the game's timer functions do.
cat >small/opt.cpp <<'EOF2'
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
struct Record { int quit; void* AppWin; } AppState;
namespace ours {
std::atomic<int> running{1};
std::atomic<long> ticks{0};
std::vector<int> items;
std::mutex lock;
std::map<int, std::string> names;
[[gnu::noinline]] void AddItem(int v) {
  if (!running.load()) return;
  items.push_back(v);
}
[[gnu::noinline]] int Locked(int v) {
  std::lock_guard<std::mutex> hold(lock);
  return v + int(items.size());
}
[[gnu::noinline]] std::string Named(int k) {
  auto it = names.find(k);
  return it == names.end() ? std::string("none") : it->second;
}
struct Ticker {
  std::vector<long> seen;
  [[gnu::noinline]] void Step(long v);
};
void Ticker::Step(long v) {
  if (ticks.load(std::memory_order_acquire) < 0) return;
  seen.emplace_back(v);
  if (seen.size() > 3) seen.erase(seen.begin());
}
[[gnu::noinline]] void TimerTick(Ticker* t) {
  if (running.load() == 0) return;
  for (long i = 0; i < 5; ++i) t->Step(ticks.fetch_add(1));
}
[[gnu::noinline]] void SortDown(std::vector<int>& v) {
  std::sort(v.begin(), v.end(), [](int a, int b) { return ticks.load() >= 0 ? a > b : a < b; });
}
}  // namespace ours
int main(int argc, char**) {
  ours::AddItem(argc);
  ours::SortDown(ours::items);
  ours::names[1] = "one";
  ours::Ticker t;
  std::thread timer(ours::TimerTick, &t);
  timer.join();
  return ours::Locked(argc) + int(ours::Named(argc).size()) + int(t.seen.size()) +
         (AppState.AppWin != nullptr);
}
EOF2
c++ -std=c++20 -O2 -g1 -pthread -o small/opt small/opt.cpp || fail "c++ could not build the optimised program"
run "write opt" 0 map write small/opt opt.map --root "$WORK/small"
[ -s err.txt ] && fail "write opt: $(head -c 300 err.txt)"
# nm's functions of ours, in its text section: the name as the map writes it (without the
# parameters, a clone's tag kept) after the address.
nm -C small/opt | awk '$2 ~ /^[Tt]$/ && ($3 ~ /^ours::/ || $3 ~ /^main(\.|$)/) {
    name = substr($0, index($0, $3)); clone = ""
    while (match(name, / \[clone [^]]*\]$/)) { clone = substr(name, RSTART + 8, RLENGTH - 9) clone; name = substr(name, 1, RSTART - 1) }
    sub(/\(.*$/, "", name)
    print $1, name clone }' >opt-functions.txt
[ "$(wc -l <opt-functions.txt)" -ge 7 ] || fail "opt: nm lists only $(wc -l <opt-functions.txt) functions of ours"
lines=$(wc -l <small/opt.cpp)
while read -r address name; do
  run "opt: lookup $name" 0 map lookup opt.map "$address"
  grep -qx "at opt.cpp" out.txt && grep -qxF "function $name" out.txt || {
    fail "opt: $name at $address: $(tr '\n' ' ' <out.txt)"
    continue
  }
  line=$(sed -n 's/^line //p' out.txt)
  [ "$line" -ge 1 ] && [ "$line" -le "$lines" ] || fail "opt: $name at $address: line $line is not one of opt.cpp"
done <opt-functions.txt
# The thread's function is found inside its body too, at a line of its own.
tick=$(awk '$2 == "ours::TimerTick" {print $1}' opt-functions.txt)
first=$(grep -n 'void TimerTick' small/opt.cpp | cut -d: -f1)
run "opt: inside TimerTick" 0 map lookup opt.map "$(printf '%X' $((16#$tick + 4)))"
grep -qx 'function ours::TimerTick' out.txt || fail "opt: inside TimerTick: $(tr '\n' ' ' <out.txt)"
line=$(sed -n 's/^line //p' out.txt)
[ "${line:-0}" -ge "$first" ] && [ "${line:-0}" -le $((first + 2)) ] ||
  fail "opt: inside TimerTick: line $line, not one of its lines $first to $((first + 2))"

# A function not ours with code of ours inlined into it (the sort's loop runs our
# comparison) has a public of its own: an address in it is not named after the function
# before it.
introsort=$(nm -C small/opt | awk '$2 ~ /^[Tt]$/ && $4 ~ /^std::__introsort_loop</ {print $1; exit}')
if [ -n "$introsort" ]; then
  run "opt: inside the sort" 0 map lookup opt.map "$(printf '%X' $((16#$introsort + 16)))"
  grep -q '^function std::__introsort_loop<' out.txt && grep -qx 'at opt.cpp' out.txt ||
    fail "opt: inside the sort's loop: $(tr '\n' ' ' <out.txt)"
fi

# ---- a program whose sources all lie outside the root: the map names no function, and the
# writer says so on standard error
run "write outside the root" 0 map write small/opt outside.map --root "$WORK/elsewhere"
grep -q 'warning: .*no function' err.txt || fail "outside the root: no warning: $(head -c 300 err.txt)"
[ "$(grep -c ' f ' outside.map)" -eq 0 ] || fail "outside the root: functions in the map"
run "lookup outside the root" 0 map lookup outside.map "$tick"
expect_out "lookup outside the root" 'none\n'

# ---- more publics than the map holds: a build error that names the count
{
  echo 'struct Record { int quit; void* AppWin; } AppState;'
  for i in $(seq 1 5000); do echo "int f$i(void) { return $i; }"; done
  echo 'int main(void) { return f1() + (AppState.AppWin != 0); }'
} >small/many.c
cc -g -O0 -o small/many small/many.c || fail "cc could not build the program of 5,001 functions"
refused "too many publics" "5002 publics" map write small/many many.map --root "$WORK/small"
[ -e many.map ] && fail "too many publics: a map was written"

# ---- programs the writer cannot read
cc -g -O0 -Wl,--build-id=none -o small/noid small/prog.c || fail "cc could not build the program without a build id"
refused "no build id" "build id" map write small/noid x.map --root "$WORK/small"
[ -e x.map ] && fail "no build id: a map was written"
printf 'not an ELF file\n' >notelf
refused "not ELF" "notelf" map write notelf x.map
refused "missing program" "missing" map write missing x.map
strip -o small/stripped small/prog
refused "stripped" "symbol table" map write small/stripped x.map
cc -g -O0 -o small/noapp -x c - <<<'int main(void) { return 0; }' || fail "cc could not build noapp"
refused "no AppState" "AppState" map write small/noapp x.map --root "$WORK/small"

# ---- damaged and stale copies of small.map: each is refused, never read as a wrong place.
# Twice's address reads back with the program named, as without it.
twice=$(nm small/prog | awk '$3 == "Twice" {print $1}')
run "lookup with its program" 0 map lookup small.map "$twice" small/prog
expect_out "lookup with its program" "at prog.c\nfunction Twice\nline 2\n"
# A stale map: the program changed and was built again (one line more above Twice), its map
# not written anew.
{ echo '/* a new first line */'; cat small/prog.c; } >small/prog2.c
cc -g -O0 -o small/prog2 small/prog2.c || fail "cc could not build the changed program"
# Copies damaged as the crash report's reader could meet them: each case's NAME makes the
# copy from small.map; the program to check it by, if any; the refusal's words.
pair_line=$(($(grep -n '^Line numbers for prog.c' small.map | cut -d: -f1) + 1))
damaged() {
  case $1 in
    swapped-pairs) awk -v l=$pair_line 'NR == l {t = $1; $1 = $3; $3 = t; t = $2; $2 = $4; $4 = t} 1' small.map ;;
    swapped-publics) awk '/ \?Twice@@ / {held = $0; next} held != "" && / \?Thrice@@ / {print; print held; held = ""; next} 1' small.map ;;
    line-changed) awk -v l=$pair_line 'NR == l {$1 = $1 + 1} 1' small.map ;;
    cut-short) sed '$d' small.map ;;
    bad-first-line) sed '1s/ pairs / pears /' small.map ;;
    no-first-line) sed 1d small.map ;;
  esac
}
while IFS='|' read -r name program words; do
  damaged "$name" >"$name.map"
  cmp -s "$name.map" small.map && fail "$name: the copy is not damaged"
  refused "$name" "$name.map: refused: $words" map lookup "$name.map" "$twice" $program
done <<'CASES'
swapped-pairs||its line numbers are out of order
swapped-publics||its functions are out of order
line-changed||its checksum does not match
cut-short||it holds more or less than its first line says
bad-first-line||its first line is damaged
no-first-line|small/prog|it does not name the program it was written for
CASES
# Without its first line and without the program named, a map is read as it stands.
run "no first line, no program" 0 map lookup no-first-line.map "$twice"
expect_out "no first line, no program" "at prog.c\nfunction Twice\nline 2\n"
refused "stale map" "small.map: refused: it was written for another build" \
  map lookup small.map "$(nm small/prog2 | awk '$3 == "Twice" {print $1}')" small/prog2
refused "another program's map" "names.map: refused: it was written for another build" \
  map lookup names.map "$twice" small/prog
refused "a program without a build id" "noid" map lookup small.map "$twice" small/noid
refused "lookup: missing program" "missing" map lookup small.map "$twice" missing

# ---- the game: the build step's map is the one vqtool writes now
run "write game" 0 map write "$GAME" game.map
expect_same "the build's vmap.map" game.map "$(dirname "$GAME")/vmap.map"
count=$(awk '/^Address Publics/ {p = 1; next} /^entry/ {p = 0} p' game.map | wc -l)
[ "$count" -gt 100 ] && [ "$count" -le 4999 ] || fail "game: $count publics"
grep -Eq '^0002:[0-9A-F]{8} \?AppWin@@ [0-9A-F]{8} VoskQuorvan:src/shell/app\.cpp$' game.map ||
  fail "game: no AppWin public in segment 2"
grep -q ' VoskQuorvan:/' game.map && fail "game: an absolute source path"
grep -Eq '^Line numbers for src/shell/app\.cpp segment \.text$' game.map || fail "game: no lines for src/shell/app.cpp"
grep -q '^Line numbers for /' game.map && fail "game: a line section outside the repository"

# A sample of its functions with plain names, spread over the map, against addr2line with
# its chain of inlined calls: the map's function is the one the symbol table names (the
# outermost of the chain, its name without the parameters), its source and line those of the
# innermost place of the chain in the repository (a standard header's code inlined into a
# function of ours has the line of ours that called it), the source as the repository's path.
# A function the compiler made (a module's constructor or destructor) that addr2line places on
# no line of the repository is not compared.
awk '/^Address Publics/ {p = 1; next} /^entry/ {p = 0} p && $4 == "f" && $2 ~ /^\?[A-Za-z_][A-Za-z0-9_]*@@$/ {print $3}' \
  game.map >plain.txt
total=$(wc -l <plain.txt)
[ "$total" -ge 40 ] || fail "game: only $total plain functions"
step=$((total / 40 + 1))
awk -v s="$step" 'NR % s == 1' plain.txt >sample.txt
sed 's/^/0x/' sample.txt | addr2line -a -f -i -C -e "$GAME" |
  awk -v top="$TOP/" '
    function flush() { if (address != "" && where != "") print address, outer, where }
    /^0x/ { flush(); address = toupper(substr($0, length($0) - 7)); n = 0; where = ""; next }
    { n++; if (n % 2 == 1) { outer = $0; sub(/\(.*/, "", outer) } else if (where == "" && index($0, top) == 1) { where = $0 } }
    END { flush() }' >a2l.txt
compared=0
while read -r address name where; do
  run "lookup $address" 0 map lookup "$(dirname "$GAME")/vmap.map" "$address"
  line=${where##*:}
  source=${where%:*}
  printf 'at %s\nfunction %s\nline %s\n' "${source#"$TOP"/}" "$name" "${line%% *}" >want.txt
  cmp -s out.txt want.txt || {
    fail "game at $address: vqtool and addr2line differ"
    diff want.txt out.txt | sed 's/^/    /' >&2
  }
  compared=$((compared + 1))
done <a2l.txt
[ "$compared" -ge 30 ] || fail "game: only $compared functions compared"

# ---- lookups that find nothing, or no map
printf 'Start Length Name\n' >noclass.map
run "no class" 0 map lookup noclass.map 1000
expect_out "no class" 'none\n'
refused "missing map" "gone.map" map lookup gone.map 1000
mkdir -p folder.map
refused "a folder as the map" "folder.map" map lookup folder.map 1000

# ---- the command line
run "bad address" 2 map lookup game.map 12xyz
run "no command" 2 map
run "write without map" 2 map write "$GAME"
run "lookup with two programs" 2 map lookup game.map 1000 "$GAME" "$GAME"
run "unknown option" 2 map write "$GAME" x.map --depth 3

finish
