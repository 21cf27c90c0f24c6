#!/bin/bash
# vqtool pak: list, extract and create round trips, a hand-written archive, the missing name,
# and every kind of damaged archive (one line naming the file, exit 1).
. "$(dirname "$0")/vqtool_common.sh"

# ---- create, list, extract
printf 'hello' >a.txt
mkdir -p sub
printf 'X\000\377Y\r\n' >sub/Scene01.ccg
: >empty.dat
run "create" 0 pak create made.pak a.txt sub/Scene01.ccg empty.dat
# The data follows the directory: 16 + (12+6) + (12+12) + (12+10) = 80.
run "list" 0 pak list made.pak
expect_out "list" 'A.TXT\t5\t80\nSCENE01.CCG\t6\t85\nEMPTY.DAT\t0\t91\n'
run "extract" 0 pak extract made.pak A.TXT a.out
expect_same "extract" a.txt a.out
run "extract by a lower-case name" 0 pak extract made.pak scene01.ccg s.out
expect_same "extract by a lower-case name" sub/Scene01.ccg s.out
run "extract an empty file" 0 pak extract made.pak EMPTY.DAT e.out
[ -f e.out ] && [ ! -s e.out ] || fail "extract an empty file: e.out should exist and be empty"
run "create again from the extracted files" 0 pak create again.pak a.out s.out
run "list again" 0 pak list again.pak
expect_out "list again" 'A.OUT\t5\t52\nS.OUT\t6\t57\n'

# ---- host paths: the archive in another folder, the output relative to where we are
mkdir -p elsewhere
run "create into a folder" 0 pak create elsewhere/deep.pak "$WORK/a.txt"
run "list by an absolute path" 0 pak list "$WORK/elsewhere/deep.pak"
expect_out "list by an absolute path" 'A.TXT\t5\t34\n'
run "extract into the starting folder" 0 pak extract elsewhere/deep.pak a.txt here.out
expect_same "extract into the starting folder" a.txt here.out

# ---- the missing name
run "missing name" 1 pak extract made.pak NOPE.TXT nope.out
expect_one_error "missing name" NOPE.TXT
[ -e nope.out ] && fail "missing name: an output file was made"

# ---- a hand-written archive: garbage in the unused bytes, data out of directory order,
# two entries sharing bytes, a duplicate name (the first wins)
{
  bytes 'PAK\000'; u32 3; bytes '\001\002\003\004\005\006\007\010'
  u32 73; u32 3; u32 6; bytes 'B.BIN\000'      # "xyz"
  u32 70; u32 6; u32 6; bytes 'A.BIN\000'      # "abcxyz": overlaps B
  u32 71; u32 1; u32 6; bytes 'A.BIN\000'      # never reachable
  bytes 'abcxyz'
} >hand.pak
run "hand list" 0 pak list hand.pak
expect_out "hand list" 'B.BIN\t3\t73\nA.BIN\t6\t70\nA.BIN\t1\t71\n'
run "hand extract" 0 pak extract hand.pak a.bin hand_a.out
printf 'abcxyz' >hand_a.want
expect_same "hand extract: the first of two equal names" hand_a.out hand_a.want
run "hand extract overlap" 0 pak extract hand.pak B.BIN hand_b.out
printf 'xyz' >hand_b.want
expect_same "hand extract overlap" hand_b.out hand_b.want

# ---- damaged archives: each is refused with one line naming it
good_entry() { u32 31; u32 2; u32 3; bytes 'A\000\000'; }
{ bytes 'PAK1'; u32 1; bytes '\000\000\000\000\000\000\000\000'; good_entry; bytes 'hi'; } >magic.pak
{ bytes 'pak\000'; u32 0; bytes '\000\000\000\000\000\000\000\000'; } >lowmagic.pak
{ bytes 'PAK\000'; u32 0; bytes '\000\000\000'; } >shortheader.pak
: >empty.pak
{ bytes 'PAK\000'; u32 2; bytes '\000\000\000\000\000\000\000\000'; good_entry; u32 0; u32 1; } >truncdir.pak
{ bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'; u32 28; u32 1; u32 2; bytes 'AB'; } >truncname.pak
{ bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'; u32 28; u32 1; u32 0; bytes 'ABCD'; } >len0.pak
{
  bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'; u32 0; u32 1; u32 261
  head -c 300 /dev/zero | tr '\000' 'N'
} >len261.pak
{ bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'; u32 0; u32 1; u32 3; bytes 'ABC'; } >noterm.pak
{ bytes 'PAK\000'; u32 4294967295; bytes '\000\000\000\000\000\000\000\000'; good_entry; bytes 'hi'; } >hugecount.pak
{ bytes 'PAK\000'; u32 15790321; bytes '\000\000\000\000\000\000\000\000'; good_entry; bytes 'hi'; } >wrapcount.pak
mkdir -p folder.pak
for bad in magic lowmagic shortheader empty truncdir truncname len0 len261 noterm hugecount wrapcount folder; do
  run "damaged $bad: list" 1 pak list "$bad.pak"
  expect_one_error "damaged $bad: list" "$bad.pak"
  run "damaged $bad: extract" 1 pak extract "$bad.pak" A "$bad.out"
  expect_one_error "damaged $bad: extract" "$bad.pak"
done
run "no such archive" 1 pak list missing.pak
expect_one_error "no such archive" missing.pak
run "no such folder" 1 pak list nowhere/missing.pak
expect_one_error "no such folder" nowhere/missing.pak

# A directory whose entry's data runs past the end of the file: a damaged archive, for
# listing and extracting alike.
{ bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'; u32 31; u32 100; u32 3; bytes 'A\000\000'; bytes 'hi'; } >pastend.pak
run "past the end: list" 1 pak list pastend.pak
expect_one_error "past the end: list" "pastend.pak: damaged archive"
run "past the end: extract" 1 pak extract pastend.pak A pastend.out
expect_one_error "past the end: extract" "pastend.pak: damaged archive"

# ---- a folder as the input of create (list and extract of a folder are among the damaged
# archives above): one line naming it, and no archive made
mkdir -p folder.in
refused "create from a folder" folder.in pak create fromdir.pak a.txt folder.in empty.dat
[ -e fromdir.pak ] && fail "create from a folder: an archive was made"
refused "create into a folder" folder.in pak create folder.in a.txt
refused "extract into a folder" folder.in pak extract made.pak A.TXT folder.in

# ---- the command line
run "no verb" 2 pak
run "unknown verb" 2 pak frobnicate made.pak
run "create without files" 2 pak create only.pak
run "create from a missing file" 1 pak create bad.pak nothere.txt
expect_one_error "create from a missing file" nothere.txt

finish
