#!/bin/bash
# vqtool vars: the variable list of an interface archive as the game loads it, a hand-written
# archive, the warnings, the lists the game refuses and the command line.
. "$(dirname "$0")/vqtool_common.sh"

ALL_NAMES='GUN 0 LAST 33 RAND 0 MOUSEX 0 MOUSEY 0 VOSKX 0 VOSKY 0 MENU 1 SHOOT 0 SLAP 0 SHIFTX 0\n'

# ---- a list made with pak create: table order, values cut to 16 bits like atoi
mkdir -p list
printf "$ALL_NAMES"'OCHR 70000 Z 12abc\n' >list/VARIABLE.ALL
run "create" 0 pak create made.pak list/VARIABLE.ALL
run "vars" 0 vars made.pak
expect_out "vars" 'var 0 GUN 0\nvar 1 LAST 33\nvar 2 RAND 0\nvar 3 MOUSEX 0\nvar 4 MOUSEY 0\nvar 5 VOSKX 0\nvar 6 VOSKY 0\nvar 7 MENU 1\nvar 8 SHOOT 0\nvar 9 SLAP 0\nvar 10 SHIFTX 0\nvar 11 OCHR 4464\nvar 12 Z 12\n'
[ -s err.txt ] && fail "vars: warnings for a complete list: $(head -c 300 err.txt)"
cp out.txt first.txt
mkdir -p elsewhere
cp made.pak elsewhere/RESOURCE.PAK
run "vars by a path" 0 vars "$WORK/elsewhere/RESOURCE.PAK"
expect_same "vars by a path" out.txt first.txt

# ---- a hand-written archive: tabs, CR LF and a zero byte as separators, a duplicate name,
# a last name without a value
{
  bytes 'PAK\000'; u32 1; bytes '\000\000\000\000\000\000\000\000'
  u32 41; u32 21; u32 13; bytes 'VARIABLE.ALL\000'
  bytes 'A\t-5\r\nB 7\000A 2\r\nMOUSEX'
} >hand.pak
run "hand" 0 vars hand.pak
expect_out "hand" 'var 0 A -5\nvar 1 B 7\nvar 2 A 2\nvar 3 MOUSEX 0\n'
grep -qF 'defines A 2 times' err.txt || fail "hand: no warning about the duplicate A"
grep -qF 'does not define GUN' err.txt || fail "hand: no warning about the missing GUN"
grep -qF 'MOUSEX' err.txt && fail "hand: MOUSEX is defined"

# ---- an empty list
: >list/VARIABLE.ALL
run "create empty" 0 pak create empty.pak list/VARIABLE.ALL
run "empty" 0 vars empty.pak
expect_out "empty" ''

# ---- lists the game refuses: its message on standard output, exit code 1
for i in $(seq 0 500); do echo "V$i 1"; done >list/VARIABLE.ALL
run "create 501" 0 pak create many.pak list/VARIABLE.ALL
run "501 pairs" 1 vars many.pak
expect_out "501 pairs" 'Too many variables in VARIABLE.ALL\n'
printf 'A 1 NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN 2\n' >list/VARIABLE.ALL
run "create long" 0 pak create long.pak list/VARIABLE.ALL
run "long name" 1 vars long.pak
expect_out "long name" 'Name too long in VARIABLE.ALL: NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\n'
head -c 200001 /dev/zero | tr '\000' 'A' >list/VARIABLE.ALL
run "create large" 0 pak create large.pak list/VARIABLE.ALL
run "too large" 1 vars large.pak
expect_out "too large" 'File too large: VARIABLE.ALL\n'

# ---- archives without the list
printf 'x' >other.txt
run "create other" 0 pak create other.pak other.txt
run "no list" 1 vars other.pak
expect_one_error "no list" VARIABLE.ALL
run "no archive" 1 vars missing.pak
expect_one_error "no archive" missing.pak
printf 'PAK1' >bad.pak
run "damaged archive" 1 vars bad.pak
expect_one_error "damaged archive" bad.pak

# ---- a folder and an empty file as the archive: one line naming it
mkdir -p folder.pak
: >empty.pak
for f in folder.pak empty.pak; do refused "vars of $f" $f vars $f; done

# ---- the command line
run "no archive named" 2 vars
run "two archives" 2 vars made.pak made.pak

finish
