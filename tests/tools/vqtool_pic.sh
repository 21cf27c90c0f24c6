#!/bin/bash
# vqtool pic and font: hand-written pictures decoded to PNG, PNG made by hand (stored deflate,
# no compressor) made into pictures, round trips of each kind, the palette limit, damaged
# pictures and PNG (one line naming the file, exit 1), and the font sheet.
. "$(dirname "$0")/vqtool_common.sh"

# ---- PNG by hand: chunks with their CRC (gzip's trailer holds the same CRC-32), the rows in
# one stored deflate block with its Adler-32.
be32() {
  local v=$1
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((v >> 24 & 255)) $((v >> 16 & 255)) $((v >> 8 & 255)) $((v & 255)))"
}
crc_be() {
  gzip -c <"$1" | tail -c 8 | head -c 4 | od -An -tu1 | {
    read -r a b c d
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' "$d" "$c" "$b" "$a")"
  }
}
adler_be() {
  local a=1 b=0 x
  for x in $(od -An -tu1 -v "$1"); do
    a=$(((a + x) % 65521))
    b=$(((b + a) % 65521))
  done
  be32 $(((b << 16) | a))
}
chunk() {  # chunk TYPE FILE
  be32 "$(wc -c <"$2")"
  { printf '%s' "$1"; cat "$2"; } >chunk.tmp
  cat chunk.tmp
  crc_be chunk.tmp
}
# make_png W H OUT: the RGBA rows in $RAW (octal escapes, a filter byte 0 before each row).
make_png() {
  printf "$RAW" >raw.tmp
  local n
  n=$(wc -c <raw.tmp)
  [ "$n" -le 65535 ] || { fail "make_png: $n bytes do not fit one stored block"; return; }
  { be32 "$1"; be32 "$2"; bytes '\010\006\000\000\000'; } >ihdr.tmp
  {
    bytes '\170\001\001'
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((n & 255)) $((n >> 8)) $((~n & 255)) $((~n >> 8 & 255)))"
    cat raw.tmp
    adler_be raw.tmp
  } >idat.tmp
  : >iend.tmp
  { bytes '\211PNG\r\n\032\n'; chunk IHDR ihdr.tmp; chunk IDAT idat.tmp; chunk IEND iend.tmp; } >"$3"
}
row() { RAW+='\000'; }
px() { local s; printf -v s '\\%03o\\%03o\\%03o\\%03o' "$1" "$2" "$3" "$4"; RAW+=$s; }
# An RGB565 colour as the 8-bit channels vqtool writes for it (high bits repeated low).
px565() {
  local c=$1
  if [ "$c" -eq 0 ]; then px 0 0 0 0; return; fi
  local r=$((c >> 11)) g=$((c >> 5 & 63)) b=$((c & 31))
  px $((r << 3 | r >> 2)) $((g << 2 | g >> 4)) $((b << 3 | b >> 2)) 255
}
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
zeros() { head -c "$1" /dev/zero; }

# ---- an independent reader of the PNG vqtool writes: CRCs checked, IDAT inflated, the five
# row filters undone; prints "W H" and one hex line of RGBA a row.
HAVE_PY=0
if command -v python3 >/dev/null 2>&1; then
  HAVE_PY=1
  cat >rgba.py <<'EOF'
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
assert d[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
at, idat, ihdr = 8, b'', None
while at < len(d):
    n, t = struct.unpack('>I4s', d[at:at + 8])
    body = d[at + 8:at + 8 + n]
    assert struct.unpack('>I', d[at + 8 + n:at + 12 + n])[0] == zlib.crc32(t + body), 'CRC of ' + str(t)
    at += 12 + n
    if t == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if t == b'IDAT': idat += body
    if t == b'IEND': break
w, h, depth, ctype, _, _, interlace = ihdr
assert (depth, ctype, interlace) == (8, 6, 0), 'not 8-bit RGBA without interlace'
raw, stride, prev = zlib.decompress(idat), w * 4, bytearray(w * 4)
print(w, h)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a, b, c = (line[i - 4] if i >= 4 else 0), prev[i], (prev[i - 4] if i >= 4 else 0)
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    print(line.hex())
    prev = line
EOF
else
  echo "note: no python3, so the PNG files vqtool writes are checked only through vqtool" >&2
fi
# expect_rgba NAME PNG EXPECTED: the decoded pixels are EXPECTED (printf escapes allowed).
expect_rgba() {
  [ "$HAVE_PY" -eq 1 ] || return 0
  python3 rgba.py "$2" >rgba.txt 2>rgba.err || { fail "$1: $2 is not a readable PNG: $(tail -n 1 rgba.err)"; return; }
  printf "$3" >rgba.want
  cmp -s rgba.txt rgba.want || { fail "$1: unexpected pixels"; diff rgba.want rgba.txt | sed 's/^/    /' >&2; }
}

# ---- a hand-written .BM: the key, white, the primaries and the lowest colour with every
# channel set; then a mid grey, whose low bits show how channels are widened to 8 bits
{ le16 3; le16 2; le16 0; le16 65535; le16 63488; le16 2016; le16 31; le16 2081; } >hand.BM
run "hand .BM to PNG" 0 pic to-png hand.BM hand.png
expect_rgba "hand .BM to PNG" hand.png '3 2\n00000000ffffffffff0000ff\n00ff00ff0000ffff080408ff\n'
run "hand .BM back" 0 pic from-png hand.png hand.back --kind 16
expect_same "hand .BM: back from its PNG" hand.BM hand.back
{ le16 1; le16 1; le16 33808; } >grey.bm
run "a lower-case .bm is a 16-bit picture" 0 pic to-png grey.bm grey.png
expect_rgba "channel widening" grey.png '1 1\n848284ff\n'

# ---- a hand-written .PBM: a run, literals (0 among them), a run of count 0, a run cut by the
# picture's end; and the same picture unpacked as kind 8
palette() { le16 0; le16 63488; le16 2016; le16 65535; zeros $((2 * 124)); }
{ le16 4; le16 3; palette
  bytes '\003\004''\000\004\006\000''\005\000''\007\003''\005\011'; } >hand.PBM
{ le16 4; le16 3; palette
  bytes '\002\002\002\002''\000\004\006\000''\006\006\006\004'; } >hand.p8u
HAND_RGBA='4 3\nff0000ffff0000ffff0000ffff0000ff\n0000000000ff00ffffffffff00000000\nffffffffffffffffffffffff00ff00ff\n'
run "hand .PBM to PNG" 0 pic to-png hand.PBM hand_p8.png
expect_rgba "hand .PBM to PNG" hand_p8.png "$HAND_RGBA"
run "hand Picture8 to PNG" 0 pic to-png hand.p8u hand_8.png --kind 8
expect_rgba "hand Picture8 to PNG" hand_8.png "$HAND_RGBA"
{ le16 4; le16 3; le16 63488; le16 63488; le16 63488; le16 63488; le16 0; le16 2016; le16 65535; le16 0
  le16 65535; le16 65535; le16 65535; le16 2016; } >hand_p8.want
for k in p8 8; do
  run "hand $k as 16-bit" 0 pic from-png "hand_$k.png" "hand_$k.bm16" --kind 16
  expect_same "hand $k: the colours the game sees" "hand_$k.bm16" hand_p8.want
done
# --kind wins over the name.
cp hand.p8u hand8.BM
run "--kind over the name" 0 pic to-png --kind 8 hand8.BM hand8.png
expect_rgba "--kind over the name" hand8.png "$HAND_RGBA"

# ---- PNG made by hand into pictures: alpha 127 is the key, 128 is opaque; an opaque colour
# whose high bits are all 0 is the key too; low channel bits are dropped
RAW=''
row; px 0 0 0 0; px 9 9 9 127; px 255 255 255 128; px 7 3 7 255
row; px 255 3 7 255; px 8 4 8 255; px 15 7 15 255; px 12 34 56 0
row; px 255 255 255 255; px 255 255 255 255; px 255 255 255 255; px 255 255 255 255
make_png 4 3 made.png
run "hand PNG to 16" 0 pic from-png made.png made.BM --kind 16
{ le16 4; le16 3; le16 0; le16 0; le16 65535; le16 0; le16 63488; le16 2081; le16 2081; le16 0
  le16 65535; le16 65535; le16 65535; le16 65535; } >made16.want
expect_same "hand PNG to 16" made.BM made16.want
run "hand PNG to 8" 0 pic from-png made.png made.p8u --kind 8
# Palette entries in the order the colours first appear; entry 0 stays the key.
{ le16 4; le16 3; le16 0; le16 65535; le16 63488; le16 2081; zeros $((2 * 124))
  bytes '\000\000\002\000''\004\006\006\000''\002\002\002\002'; } >made8.want
expect_same "hand PNG to 8" made.p8u made8.want
run "hand PNG to p8" 0 pic from-png made.png made.PBM --kind p8
# Shorter stretches stay literal; the row of four becomes one run item.
{ le16 4; le16 3; le16 0; le16 65535; le16 63488; le16 2081; zeros $((2 * 124))
  bytes '\000\000\002\000''\004\006\006\000''\003\004'; } >madep8.want
expect_same "hand PNG to p8" made.PBM madep8.want

# ---- round trips of each kind over a larger picture: a 300-pixel run (more than one run
# item), a transparent row, and 126 more colours (127 beside the key, the most a palette holds)
RAW=''
row; for ((x = 0; x < 300; x++)); do px565 65535; done
row; for ((x = 0; x < 300; x++)); do px565 0; done
for ((y = 0; y < 6; y++)); do
  row
  for ((x = 0; x < 300; x++)); do px565 $((((x / 3 + y * 7) % 126 + 1) * 517)); done
done
make_png 300 8 big.png
cp "$WORK/raw.tmp" big.raw
for k in 16 8 p8; do
  run "round trip $k: from-png" 0 pic from-png big.png "big.$k" --kind $k
  run "round trip $k: to-png" 0 pic to-png "big.$k" "big_$k.png" --kind $k
  run "round trip $k: from-png again" 0 pic from-png "big_$k.png" "big2.$k" --kind $k
  expect_same "round trip $k: the same picture file" "big.$k" "big2.$k"
  if [ "$HAVE_PY" -eq 1 ]; then
    python3 rgba.py big_$k.png >big_$k.txt || fail "round trip $k: unreadable PNG"
    [ "$k" = 16 ] || cmp -s big_16.txt big_$k.txt || fail "round trip $k: pixels differ from kind 16's"
  fi
done
if [ "$HAVE_PY" -eq 1 ]; then
  # The first PNG's pixels, straight from its hand-made rows.
  od -An -tx1 -v big.raw | tr -d ' \n' | fold -w 2402 | cut -c 3- | { echo "300 8"; cat; } >big_want.txt
  cmp -s big_16.txt big_want.txt || fail "round trip: the pixels of the picture changed"
fi
[ "$(wc -c <big.16)" -eq $((4 + 300 * 8 * 2)) ] || fail "round trip 16: wrong file size"
[ "$(wc -c <big.8)" -eq $((260 + 300 * 8)) ] || fail "round trip 8: wrong file size"
[ "$(wc -c <big.p8)" -lt "$(wc -c <big.8)" ] || fail "round trip p8: the runs were not packed"

# One colour more than a palette holds is refused, and no file is made.
RAW=''
row; px565 65535; px565 1234
for ((x = 0; x < 126; x++)); do px565 $(((x + 1) * 517)); done
make_png 128 1 many.png
for k in 8 p8; do
  run "128 colours as $k" 1 pic from-png many.png many.$k --kind $k
  expect_one_error "128 colours as $k" many.png
  [ -e many.$k ] && fail "128 colours as $k: a file was made"
done
run "128 colours as 16" 0 pic from-png many.png many.16 --kind 16

# ---- damaged pictures: one line naming the file, exit 1, no PNG made
: >empty.BM
bytes '\003\000\002' >short.BM
{ le16 0; le16 2; } >w0.BM
{ le16 3; le16 0; zeros 12; } >h0.BM
{ le16 3; le16 2; zeros 11; } >cut.BM
{ le16 65535; le16 65535; zeros 64; } >huge.BM
head -c 259 hand.p8u >short8.p8u
head -c 270 hand.p8u >cut8.p8u
head -c 259 hand.PBM >short.PBM
head -c 266 hand.PBM >cut.PBM        # the items end after 8 of 12 pixels
head -c 271 hand.PBM >midrun.PBM     # the last run's count byte is missing
{ le16 65535; le16 65535; palette; bytes '\003\377'; zeros 40; } >huge.PBM
{ le16 2; le16 0; palette; bytes '\000\000'; } >h0.PBM
for bad in empty.BM short.BM w0.BM h0.BM cut.BM huge.BM short.PBM cut.PBM midrun.PBM huge.PBM h0.PBM; do
  run "damaged $bad" 1 pic to-png "$bad" "$bad.png"
  expect_one_error "damaged $bad" "$bad"
  [ -e "$bad.png" ] && fail "damaged $bad: a PNG was made"
done
for bad in short8.p8u cut8.p8u; do
  run "damaged $bad" 1 pic to-png "$bad" "$bad.png" --kind 8
  expect_one_error "damaged $bad" "$bad"
done
run "a missing picture" 1 pic to-png nothere.BM x.png
expect_one_error "a missing picture" nothere.BM
run "a PNG into a missing folder" 1 pic to-png hand.BM nowhere/x.png
expect_one_error "a PNG into a missing folder" nowhere/x.png

# ---- a file of another kind, or with bytes past its picture, is refused: the game's readers
# take any file at least as long as its header says, so the size must be exactly the kind's.
{ cat hand.BM; bytes '\000'; } >long.BM
{ cat hand.p8u; bytes '\002'; } >long.p8u
{ cat hand.PBM; bytes '\002'; } >long.PBM
# 16x16 white: the size of a 16x16 Picture8, but its pixel bytes are odd.
{ le16 16; le16 16; head -c 512 /dev/zero | tr '\000' '\377'; } >white.BM
for bad in big.16:p8 big.16:8 hand.p8u:16 hand.PBM:16 long.BM:16 long.p8u:8 long.PBM:p8 white.BM:8 white.BM:p8; do
  file=${bad%%:*} kind=${bad#*:}
  refused "$file as --kind $kind" "$file" pic to-png "$file" "$file.$kind.png" --kind "$kind"
  [ -e "$file.$kind.png" ] && fail "$file as --kind $kind: a PNG was made"
done
refused "the name's kind is checked too" long.BM pic to-png long.BM long.png
# An unpacked picture whose pixel bytes are all even is a packed picture of literals.
run "hand Picture8 as p8" 0 pic to-png hand.p8u hand_8p.png --kind p8
expect_rgba "hand Picture8 as p8" hand_8p.png "$HAND_RGBA"

# ---- a folder and an empty file as the input of every verb and kind: one line naming it
mkdir -p folder.BM folder.png
: >empty.png
refused "to-png of a folder" folder.BM pic to-png folder.BM x.png
for k in 16 8 p8; do
  refused "to-png --kind $k of a folder" folder.BM pic to-png folder.BM x.png --kind $k
  refused "to-png --kind $k of an empty file" empty.BM pic to-png empty.BM x.png --kind $k
  refused "from-png --kind $k of a folder" folder.png pic from-png folder.png x.pic --kind $k
  refused "from-png --kind $k of an empty file" empty.png pic from-png empty.png x.pic --kind $k
done
[ -e x.png ] || [ -e x.pic ] && fail "a folder or an empty file made an output file"
refused "to-png into a folder" folder.png pic to-png hand.BM folder.png

# ---- damaged PNG
printf 'not a picture at all\n' >text.png
head -c 60 made.png >cut.png
cp made.png crc.png
printf '\377' | dd of=crc.png bs=1 seek=50 conv=notrunc 2>/dev/null  # a byte inside IDAT
RAW='\000\000\000\000\000'
make_png 70000 1 wide.png         # wider than a picture header can say
make_png 65535 65535 vast.png     # far more pixels than its bytes could make
for bad in text cut crc empty wide vast; do
  run "damaged $bad.png" 1 pic from-png $bad.png $bad.out --kind 16
  expect_one_error "damaged $bad.png" $bad.png
  [ -e $bad.out ] && fail "damaged $bad.png: a picture was made"
done
run "a missing PNG" 1 pic from-png nothere.png x.BM --kind p8
expect_one_error "a missing PNG" nothere.png

# ---- the command line
run "no verb" 2 pic
run "unknown verb" 2 pic flip hand.BM x.png
run "a name that tells no kind" 2 pic to-png hand.p8u x.png
expect_one_error "a name that tells no kind" hand.p8u
run "from-png without a kind" 2 pic from-png hand.png x.BM
run "an unknown kind" 2 pic from-png hand.png x.BM --kind 24
run "--kind without a value" 2 pic to-png hand.BM x.png --kind
run "--kind twice" 2 pic to-png hand.BM x.png --kind 16 --kind 16
run "one file only" 2 pic to-png hand.BM

# ---- the font sheet: a PNG of the sheet's size, every pixel opaque
run "font sheet" 0 font sheet sheet.png
[ "$(od -An -tx1 -j 12 -N 12 sheet.png | tr -d ' \n')" = 49484452000001a80000038e ] ||
  fail "font sheet: not a 424x910 PNG"
if [ "$HAVE_PY" -eq 1 ]; then
  python3 rgba.py sheet.png >sheet.txt || fail "font sheet: unreadable PNG"
  # Alpha of every pixel is ff; the glyph bodies are white (ffffffff) on the grey ground.
  tail -n +2 sheet.txt | fold -w 8 | grep -qv 'ff$' && fail "font sheet: a transparent pixel"
  grep -q 'ffffffff' sheet.txt || fail "font sheet: no glyph pixels"
fi
run "font sheet without a file" 2 font sheet
run "font sheet into a missing folder" 1 font sheet nowhere/sheet.png
expect_one_error "font sheet into a missing folder" nowhere/sheet.png

finish
