# Shared by the vqtool test scripts: a scratch folder, expectations, little-endian bytes.
set -u
VQTOOL=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # absolute: the script works in a scratch folder
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vqtool_test.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
FAILURES=0

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

# run NAME EXPECTED_CODE ARGS...: runs vqtool, keeps out.txt and err.txt, checks the code.
run() {
  local what=$1 want=$2
  shift 2
  "$VQTOOL" "$@" >out.txt 2>err.txt
  local code=$?
  if [ "$code" -ne "$want" ]; then
    fail "$what: exit $code, wanted $want"
    sed 's/^/    stderr: /' err.txt >&2
  fi
}

# expect_out NAME TEXT: standard output is exactly TEXT (printf escapes allowed).
expect_out() {
  printf "$2" >want.txt
  cmp -s out.txt want.txt || {
    fail "$1: unexpected output"
    diff want.txt out.txt | sed 's/^/    /' >&2
  }
}

# expect_one_error NAME WORD: standard error is one line that contains WORD, and nothing
# went to standard output.
expect_one_error() {
  local lines
  lines=$(wc -l <err.txt)
  [ "$lines" -eq 1 ] || fail "$1: $lines lines on standard error, wanted one"
  grep -qF -- "$2" err.txt || fail "$1: the message does not name $2: $(head -c 300 err.txt)"
  [ -s out.txt ] && fail "$1: output on standard output"
  return 0
}

# refused NAME WORD ARGS...: vqtool answers ARGS with exit 1 and one line on standard error
# that names WORD (a folder or a file it could not take), never an abort or a sanitizer report.
refused() {
  local what=$1 word=$2
  shift 2
  run "$what" 1 "$@"
  expect_one_error "$what" "$word"
}

# expect_same NAME A B: two files hold the same bytes.
expect_same() {
  cmp -s "$2" "$3" || fail "$1: $2 and $3 differ"
}

# Bytes from octal escapes: bytes '\120\101\113\000'.
bytes() { printf "$1"; }
# A 32-bit little-endian number.
u32() {
  local v=$1
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v & 255)) $((v >> 8 & 255)) $((v >> 16 & 255)) $((v >> 24 & 255)))"
}

finish() {
  if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
