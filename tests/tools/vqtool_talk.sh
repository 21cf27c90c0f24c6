#!/bin/bash
# vqtool talk wrap: subtitle lines as the game breaks them in its built-in fonts. The glyph
# widths are the font's, so the widths that matter are found by asking the tool itself.
. "$(dirname "$0")/vqtool_common.sh"

# wrap WIDTH TEXT [ARGS]: the output of one call, which must succeed.
wrap() {
  run "wrap $1 '$2'" 0 talk wrap "$@"
  cat out.txt
}
# one_line WIDTH TEXT [ARGS]: whether the text is one line at that width.
one_line() {
  local w=$1 text=$2
  shift 2
  "$VQTOOL" talk wrap "$w" "$text" "$@" >fit.txt 2>/dev/null
  [ "$(tail -n 1 fit.txt)" = "lines 1" ] && [ "$(head -n 1 fit.txt)" = "line $text" ]
}
# fits TEXT [ARGS]: the smallest width up to 400 at which the text is one line (the text's
# width + 1), or 0. A wider line fits whatever a narrower one fits, so it is bisected; the
# width found is checked against the one below it.
fits() {
  local text=$1 low=1 high=400 mid
  shift
  one_line "$high" "$text" "$@" || { echo 0; return; }
  while [ "$low" -lt "$high" ]; do
    mid=$(((low + high) / 2))
    if one_line "$mid" "$text" "$@"; then high=$mid; else low=$((mid + 1)); fi
  done
  if [ "$low" -gt 1 ] && one_line $((low - 1)) "$text" "$@"; then echo 0; return; fi
  echo "$low"
}

# ---- a text that fits, and one exactly as wide as the width: "below the width" breaks it
W=$(fits 'Hello world')
[ "$W" -gt 1 ] || fail "Hello world never fits on one line"
wrap "$W" 'Hello world' >/dev/null
expect_out "fits" 'line Hello world\nlines 1\n'
wrap $((W - 1)) 'Hello world' >/dev/null
expect_out "exactly the width" 'line Hello\nline world\nlines 2\n'

# ---- the blank that ends a line goes; blanks inside a line stay, to the end of the line
wrap 1000 'a  b  c' >/dev/null
expect_out "blanks inside" 'line a  b  c\nlines 1\n'
wrap 1000 'a  b  ' >/dev/null
expect_out "the last blank" 'line a  b \nlines 1\n'
WA=$(fits 'a  b')
wrap "$WA" 'a  b  c' >/dev/null
expect_out "a blank at the break" 'line a \nline b  c\nlines 2\n'

# ---- a word wider than the width runs the block out in empty lines
W1=$(fits 'Hi x')
wrap "$W1" 'Hi Supercalifragilistic' >/dev/null
expect_out "an overlong word" 'line Hi\nline \nline \nline \nline \nlines 5\n'
wrap 1 'x' >/dev/null
expect_out "nothing fits" 'line \nline \nline \nline \nline \nlines 5\n'

# ---- more than five lines: the rest is dropped
WAA=$(fits 'a a')
wrap $((WAA - 1)) 'a a a a a a a' >/dev/null
expect_out "five lines at most" 'line a\nline a\nline a\nline a\nline a\nlines 5\n'

# ---- a line holds at most 79 bytes, however wide the subtitle
TEN=''
for i in $(seq 10); do TEN="${TEN}xxxxxxxxx "; done
wrap 30000 "$TEN" >/dev/null
expect_out "80-byte lines" 'line xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxx xxxxxxxxx\nline xxxxxxxxx xxxxxxxxx xxxxxxxxx\nlines 2\n'

# ---- a spacing code widens its own line, measured as the font draws it
WS=$(fits 'ab cd')
wrap "$WS" '/3ab cd' >/dev/null
expect_out "a spacing code" 'line /3ab\nline cd\nlines 2\n'

# ---- the small font measures with its own glyphs; bytes above 127 and a "%" pass unchanged
WF=$(fits 'Hello world' --font 1)
[ "$WF" -gt 1 ] || fail "Hello world never fits on one line in the small font"
wrap $((WF - 1)) 'Hello world' --font 1 >/dev/null
expect_out "the small font" 'line Hello\nline world\nlines 2\n'
wrap 1000 "$(printf 'Zaj\245c 100%% %%s')" --font 1 >/dev/null
expect_out "raw bytes" 'line Zaj\245c 100%% %%s\nlines 1\n'
wrap 1000 '' >/dev/null
expect_out "an empty text" 'line \nlines 1\n'

# ---- the command line: usage on standard error, nothing on standard output
for args in "talk" "talk nowrap 10 x" "talk wrap" "talk wrap 10" "talk wrap x y" "talk wrap 0 x" \
  "talk wrap -5 x" "talk wrap 10 x y" "talk wrap 10 x --font" "talk wrap 10 x --font 2"; do
  run "$args" 2 $args
  grep -qF 'vqtool talk wrap WIDTH TEXT' err.txt || fail "$args: no usage line"
  [ -s out.txt ] && fail "$args: output on standard output"
done

finish
