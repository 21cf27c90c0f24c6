#!/bin/bash
# vqtool text: scrambling against hand-scrambled bytes, round trips of every byte value, and
# the words of plain and scrambled texts as the game's reader takes them.
. "$(dirname "$0")/vqtool_common.sh"

# ---- scramble against bytes worked out by hand: "AB 12\n[x]" and 0xB9
printf 'AB 12\n[x]\271' >plain.txt
run "scramble" 0 text scramble plain.txt scrambled.bin
bytes '\051\050\112\071\070\140\017\362\015\261' >scrambled.want
expect_same "scramble: the hand-scrambled bytes" scrambled.bin scrambled.want
run "descramble hand bytes" 0 text descramble scrambled.want back.txt
expect_same "descramble hand bytes" back.txt plain.txt

# ---- every byte value survives both ways
for i in $(seq 0 255); do printf "\\$(printf %03o "$i")"; done >all.bin
run "scramble all bytes" 0 text scramble all.bin all.scr
cmp -s all.bin all.scr && fail "scramble all bytes: the output equals the input"
run "descramble all bytes" 0 text descramble all.scr all.back
expect_same "all bytes round trip" all.bin all.back
run "scramble twice" 0 text scramble all.scr all.twice
expect_same "the transform is its own inverse" all.bin all.twice
: >empty.txt
run "scramble an empty file" 0 text scramble empty.txt empty.scr
[ -f empty.scr ] && [ ! -s empty.scr ] || fail "scramble an empty file: empty.scr should be empty"

# ---- tokens: separators are bytes of 32 or less, letters of 128 and above are word bytes
printf '  [grafiki]\r\nSC001.BM\t12 -3 1.5\000\001\037WORD\271\377x\n"Hej" LAST' >words.txt
printf '[grafiki]\nSC001.BM\n12\n-3\n1.5\nWORD\271\377x\n"Hej"\nLAST\n' >words.want
run "tokens" 0 text tokens words.txt
expect_same "tokens" out.txt words.want
run "scramble words" 0 text scramble words.txt words.scr
run "tokens --scrambled" 0 text tokens words.scr --scrambled
expect_same "tokens --scrambled" out.txt words.want
run "tokens --scrambled first" 0 text tokens --scrambled words.scr
expect_same "tokens --scrambled first" out.txt words.want
printf ' \r\n\t ' >blank.txt
run "tokens of separators only" 0 text tokens blank.txt
expect_out "tokens of separators only" ''
# A long word is shown whole: vqtool's field is as long as the text buffer.
head -c 5000 /dev/zero | tr '\000' 'W' >long.txt
printf ' END' >>long.txt
run "tokens of a long word" 0 text tokens long.txt
[ "$(head -n 1 out.txt | wc -c)" -eq 5001 ] || fail "tokens of a long word: the word was cut"
[ "$(tail -n 1 out.txt)" = END ] || fail "tokens of a long word: the next word is wrong"

# The game's text buffer holds 200,000 bytes; one more is refused.
head -c 200000 /dev/zero | tr '\000' 'a' >full.txt
run "tokens of a full buffer" 0 text tokens full.txt
[ "$(wc -c <out.txt)" -eq 200001 ] || fail "tokens of a full buffer: the word is not whole"
printf 'b' >>full.txt
run "tokens of an oversized text" 1 text tokens full.txt
expect_one_error "tokens of an oversized text" full.txt

# ---- a folder and an empty file as the input of every verb: a folder is refused with one
# line naming it; an empty text descrambles to an empty text and has no words
mkdir -p folder.txt
for args in "scramble folder.txt x.out" "descramble folder.txt x.out" "tokens folder.txt" \
  "tokens --scrambled folder.txt"; do
  refused "text $args" folder.txt text $args
  [ -e x.out ] && fail "text $args: an output file was made"
done
run "descramble an empty file" 0 text descramble empty.txt empty.back
[ -f empty.back ] && [ ! -s empty.back ] || fail "descramble an empty file: empty.back should be empty"
for flag in "" --scrambled; do
  what="tokens ${flag:+$flag }of an empty file"
  run "$what" 0 text tokens empty.txt $flag
  expect_out "$what" ''
  [ -s err.txt ] && fail "$what: $(head -c 300 err.txt)"
done
refused "scramble into a folder" folder.txt text scramble plain.txt folder.txt

# ---- missing files and the command line
run "scramble a missing file" 1 text scramble nothere.txt x.out
expect_one_error "scramble a missing file" nothere.txt
run "descramble into a missing folder" 1 text descramble plain.txt nowhere/x.out
expect_one_error "descramble into a missing folder" nowhere/x.out
run "tokens of a missing file" 1 text tokens nothere.txt
expect_one_error "tokens of a missing file" nothere.txt
run "no verb" 2 text
run "tokens without a file" 2 text tokens --scrambled
run "scramble without an output" 2 text scramble plain.txt
run "unknown top-level command" 2 frob

finish
