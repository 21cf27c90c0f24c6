#!/bin/bash
# vqtool save: a save made from lines and dumped back, a hand-written save, both versions,
# the files the game refuses (with the game's own reason), bad input to create and the
# command line.
. "$(dirname "$0")/vqtool_common.sh"

# The dump of a save whose variables are all 0 but those given as "INDEX VALUE" arguments.
vars() {
  local i
  for i in $(seq 0 499); do
    local v=0 a
    for a in "$@"; do [ "${a% *}" = "$i" ] && v=${a#* }; done
    echo "var $i $v"
  done
}

# A 2 x 1 Picture16 and a 40 x 44 one (1,760 pixels, the largest that fits is 1,768).
bytes '\002\000\001\000\037\370\340\007' >icon.bm
{ bytes '\050\000\054\000'; head -c 3520 /dev/zero; } >big.bm

# ---- lines to a save and back: every field, items in file order, names as "-" when empty
mkdir -p in
cp icon.bm big.bm in/
cat >in/save.txt <<'EOF'
version normal
music TR07-22.PMS
scene SC007.CCG
count 5
var 2 1234
var 3 -2
var 499 77
item 66 NOTES icon.bm
item 4 KLUCZ big.bm
autoinc 0 60 4
midscene 1
hero 700.5 300.25 0.75 3 -1
EOF
run "create" 0 save create in/save.txt made.sav
[ "$(wc -c <made.sav)" -eq $((1135 + 2 * 3556)) ] || fail "create: $(wc -c <made.sav) bytes, wanted 8247"
run "dump" 0 save dump made.sav
{
  printf 'version normal\nmusic TR07-22.PMS\nscene SC007.CCG\ncount 5\n'
  vars "2 1234" "3 -2" "499 77"
  printf 'item 66 NOTES 2 1\nitem 4 KLUCZ 40 44\nautoinc 0 60 4\nmidscene 1\nhero 700.5 300.25 0.75 3 -1\n'
} >want_dump.txt
expect_same "dump" out.txt want_dump.txt
[ -s err.txt ] && fail "dump: standard error: $(head -c 300 err.txt)"

# The icon's bytes are in the file where the layout puts them: the first record's icon.
cmp -s <(tail -c +$((1112 + 2 + 14 + 1)) made.sav | head -c 8) icon.bm || fail "create: icon bytes"

# A line left out keeps its field's default; an empty name is "-" both ways.
printf 'music -\nscene SC001.CCG\n' >in/few.txt
run "create few" 0 save create in/few.txt few.sav
run "dump few" 0 save dump few.sav
{
  printf 'version normal\nmusic -\nscene SC001.CCG\ncount 0\n'
  vars
  printf 'autoinc 0 0 -1\nmidscene 0\nhero 320 240 1 0 1\n'
} >want_few.txt
expect_same "dump few" out.txt want_few.txt

# ---- a save written by hand, byte by byte: no items, a hero left of the screen
{
  bytes 'Vosk Quorvan - normal ver'; head -c 55 /dev/zero                 # header, 80
  bytes 'TR202-22.PMS\000'                                                 # music, 13
  bytes 'SC003.CCG\000\000\000\000\000\000'                                # scene, 15
  bytes '\003\000'                                                         # 3 variables
  bytes '\001\000\377\377\064\022'; head -c 994 /dev/zero                  # 1, -1, 0x1234
  bytes '\000\000'                                                         # no items
  bytes '\005\000\011\000\002\000'                                         # 5 .. 9, variable 2
  bytes '\001'                                                             # mid-scene
  bytes '\000\000\240\302\000\000\226\103\000\000\100\077'                 # -80, 300, 0.75
  bytes '\004\000\377\377'                                                 # pose 4, facing -1
} >hand.sav
[ "$(wc -c <hand.sav)" -eq 1135 ] || fail "hand: $(wc -c <hand.sav) bytes"
run "dump hand" 0 save dump hand.sav
{
  printf 'version normal\nmusic TR202-22.PMS\nscene SC003.CCG\ncount 3\n'
  vars "0 1" "1 -1" "2 4660"
  printf 'autoinc 5 9 2\nmidscene 1\nhero -80 300 0.75 4 -1\n'
} >want_hand.txt
expect_same "dump hand" out.txt want_hand.txt

# ---- the versions: each build takes only its own
sed 's/^version normal/version light/' in/save.txt >in/light.txt
run "create light" 0 save create in/light.txt light.sav
run "dump light --easy" 0 save dump light.sav --easy
sed 's/^version normal/version light/' want_dump.txt >want_light.txt
expect_same "dump light --easy" out.txt want_light.txt
for c in "light.sav" "made.sav --easy"; do
  # shellcheck disable=SC2086
  run "dump $c" 1 save dump $c
  printf 'vqtool: refused: of the other version\n' >want_err.txt
  expect_same "dump $c" err.txt want_err.txt
  [ -s out.txt ] && fail "dump $c: output on standard output"
done

# ---- files the game refuses: its reason, exit code 1, nothing on standard output
head -c -1 made.sav >short.sav
: >empty.sav
cat made.sav made.sav >double.sav
sed 's/^item 66/item 84/' in/save.txt >in/slot84.txt
sed 's/^item 66/item 4/' in/save.txt >in/twice.txt
sed 's/^count 5/count 501/' in/save.txt >in/count501.txt
sed 's/^autoinc 0 60 4/autoinc 0 60 5/' in/save.txt >in/autoinc.txt
sed 's/^scene SC007.CCG/scene SC007.PHK/' in/save.txt >in/scene.txt
sed 's/^hero .*/hero nan 300 0.75 3 -1/' in/save.txt >in/nan.txt
sed 's/^item 66 NOTES/item 66 ABCDEFGHIJKLMN/' in/save.txt >in/name.txt
for f in slot84 twice count501 autoinc scene nan name; do
  run "create $f" 0 save create in/$f.txt $f.sav
done
while read -r file reason; do
  run "dump $file" 1 save dump "$file"
  printf 'vqtool: refused: %s\n' "$reason" >want_err.txt
  expect_same "dump $file" err.txt want_err.txt
  [ -s out.txt ] && fail "dump $file: output on standard output"
done <<'EOF'
short.sav size does not match its items
empty.sav too short
double.sav size does not match its items
slot84.sav bad slot index
twice.sav slot given twice
count501.sav bad variable count
autoinc.sav bad auto-increment index
scene.sav bad scene name
nan.sav bad hero numbers
name.sav item name not terminated
EOF

# A hero beyond the screen's edge, an odd scale, pose and facing: the game takes them.
sed 's/^hero .*/hero 1100 -5 0 7 0/' in/save.txt >in/edge.txt
run "create edge" 0 save create in/edge.txt edge.sav
run "dump edge" 0 save dump edge.sav
grep -qx 'hero 1100 -5 0 7 0' out.txt || fail "dump edge: $(grep '^hero' out.txt)"

# ---- what create does not take: one line naming the file (and the line)
printf 'scene SC001.CCG\nvar 500 1\n' >in/var500.txt
printf 'item 1 KEY missing.bm\n' >in/noicon.txt
bytes '\002\000\002\000\000\000' >in/odd.bm
printf 'item 1 KEY odd.bm\n' >in/oddicon.txt
{ bytes '\100\000\100\000'; head -c 8192 /dev/zero; } >in/huge.bm
printf 'item 1 KEY huge.bm\n' >in/hugeicon.txt
printf 'hero 1 2 3\n' >in/hero3.txt
printf 'colour red\n' >in/unknown.txt
printf 'count many\n' >in/count.txt
refused "var 500" "var500.txt:2" save create in/var500.txt x.sav
refused "missing icon" "missing.bm" save create in/noicon.txt x.sav
refused "odd icon" "odd.bm" save create in/oddicon.txt x.sav
refused "huge icon" "huge.bm" save create in/hugeicon.txt x.sav
refused "hero of three" "hero3.txt:1" save create in/hero3.txt x.sav
refused "unknown line" "unknown.txt:1" save create in/unknown.txt x.sav
refused "count not a number" "count.txt:1" save create in/count.txt x.sav
[ -e x.sav ] && fail "create wrote a file from bad lines"
refused "missing lines" "nothing.txt" save create nothing.txt x.sav
refused "missing save" "nothing.sav" save dump nothing.sav
mkdir -p folder.sav
refused "a folder" "folder.sav" save dump folder.sav

# ---- the command line
run "no command" 2 save
run "dump without a file" 2 save dump
run "dump with two files" 2 save dump made.sav made.sav
run "dump with another option" 2 save dump made.sav --light
run "create without OUT" 2 save create in/save.txt
run "unknown command" 2 save list made.sav

finish
