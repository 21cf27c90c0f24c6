#!/bin/bash
# vqtool script dump: the fixture scene with a script of our own, loaded by the game's
# LoadScene with the variables of a resource archive, every field of every compiled command;
# the two reports that end a compile; the command line.
. "$(dirname "$0")/vqtool_common.sh"

# ---- the fixture scene, its script replaced
run "scene make" 0 scene make .
mkdir -p files res
entries() { "$VQTOOL" pak list "$1" | cut -f1; }
SCENE_FILES=()
for e in $(entries SC001.PHK); do
  "$VQTOOL" pak extract SC001.PHK "$e" "files/$e" || fail "extract $e"
  SCENE_FILES+=("files/$e")
done
# make_scene ARCHIVE SCRIPT: the fixture scene's archive with SCRIPT as its SC001.MCC.
make_scene() {
  "$VQTOOL" text scramble "$2" files/SC001.MCC || fail "scramble $2"
  "$VQTOOL" pak create "$1" "${SCENE_FILES[@]}" >/dev/null || fail "create $1"
}

# Names of the fixture scene: person BOB 0; elements FLX01 0, STOL.PBM 1 (screen object 2),
# KLUCZ.BM 2; animations in element order, FLX01 0, STOL.PBM 1, then the shadow record SHAD0
# 2; face BOB 2; lines 12, 40, 41 at 0, 1, 2; sample DRZWI.SND 2; areas WALKAREA, STOL,
# LEWO, STOL (the second STOL is 3).
cat >script.txt <<'EOF'
/ the vqtool test /
[PRE]
SETPOSITION VOSK 320 *Y
WALKTO BOB *X 200 -
HIDEE KLUCZ.BM
ANIMA FLX01 0 2 3 1 -
ANIMASHADOW STOL.PBM BOB SHAD0 7
TALK LEFT 40 1 -
SHOWFACE BOB R*
EFFECT DRZWI.SND 1 2 64
SETAREA STOL 1 0
BRIGHTNESS 0.75
[Init]
IF X 7
  MUSIC TR05-A 1 2
ENDIF
FOO 3
TAKE STOL.PBM
hidee nobody
EOF
make_scene SCENE.PHK script.txt
"$VQTOOL" pak extract RESOURCE.PAK ELEM.LST res/ELEM.LST || fail "extract ELEM.LST"
printf 'SCRATCH 0\nGUN 0\nLAST 33\nX 7\nY 9\n' >res/VARIABLE.ALL
"$VQTOOL" pak create RES.PAK res/ELEM.LST res/VARIABLE.ALL >/dev/null || fail "create RES.PAK"

run "dump" 0 script dump SCENE.PHK SC001.CCG --global GLOBAL.PAK --resource RES.PAK
expect_out "dump" 'macro 0 PRE 0 10
macro 1 INIT 10 6
command 0 2 SETPOSITION 320 4 102 1 0 0 0 none VOSK Y 0
command 1 7 WALKTO 3 200 0 0 1 0 0 - BOB X 0
command 2 41 HIDEE 2 0 0 0 0 0 0 none KLUCZ.BM - 0
command 3 5 ANIMA 0 2 3 0 1 0 0 - FLX01 - 0
command 4 142 ANIMASHADOW 1 0 2 7 0 0 0 none SHAD0 - 0
command 5 11 TALK 1 1 -10 0 0 0 0 - LEFT - 0
command 6 24 SHOWFACE 2 1 0 0 0 0 0 R BOB - 0
command 7 30 EFFECT 1 2 64 64 0 0 0 none DRZWI.SND - 0
command 8 85 SETAREA 3 0 0 0 0 0 0 none STOL - 0
command 9 54 BRIGHTNESS 0 0 0 0 0 0 0 none - - 0.75
command 10 27 IF 7 0 3 0 0 0 0 none X - 0
command 11 63 MUSIC 1 2 0 0 0 0 0 none TR05-22.PMS - 0
command 12 15 ENDIF 0 0 0 0 0 0 0 none - - 0
command 13 111 DONOTHING 3 0 0 0 0 0 0 none - - 0
command 14 34 TAKE 2 1 0 0 0 0 0 none STOL.PBM - 0
command 15 41 HIDEE -1 0 0 0 0 0 0 none nobody - 0
'

# Without the variables every star and variable name is missing: the scratch index 0 for
# SETPOSITION, nothing for WALKTO and IF (their fields stay 0).
run "dump without variables" 0 script dump SCENE.PHK SC001.CCG --global GLOBAL.PAK
grep -q '^command 0 2 SETPOSITION 320 0 102 1 0 0 0 none VOSK Y 0$' out.txt ||
  fail "dump without variables: SETPOSITION: $(sed -n 4p out.txt)"
grep -q '^command 10 27 IF 7 0 0 0 0 0 0 none X - 0$' out.txt ||
  fail "dump without variables: IF: $(grep ' IF ' out.txt)"

# ---- the reports that end a compile, as the game ends
printf '[A]\nIF X 1\nENDIF\nENDIF\n' >endif.txt
make_scene ENDIF.PHK endif.txt
run "an ENDIF without its IF" 1 script dump ENDIF.PHK SC001.CCG --global GLOBAL.PAK
expect_out "an ENDIF without its IF" 'Brak If do EndIf\n'

{ echo '[A]'; for i in $(seq 1500); do echo LOCK; done; } >full.txt
make_scene FULL.PHK full.txt
run "1,500 commands" 1 script dump FULL.PHK SC001.CCG --global GLOBAL.PAK
expect_out "1,500 commands" 'Macros Error\nKomend : 1500\nMakr   : 1\n'

{ echo '[A]'; for i in $(seq 1499); do echo LOCK; done; } >most.txt
make_scene MOST.PHK most.txt
run "1,499 commands" 0 script dump MOST.PHK SC001.CCG --global GLOBAL.PAK
[ "$(grep -c '^command ' out.txt)" -eq 1499 ] || fail "1,499 commands: $(grep -c '^command ' out.txt) lines"

# ---- a scene without a script: no macros, and a warning
"$VQTOOL" pak create NOMCC.PHK $(printf '%s\n' "${SCENE_FILES[@]}" | grep -v '/SC001.MCC$') >/dev/null ||
  fail "create NOMCC.PHK"
run "no script" 0 script dump NOMCC.PHK SC001.CCG --global GLOBAL.PAK
expect_out "no script" ''
grep -qF SC001.MCC err.txt || fail "no script: no warning naming SC001.MCC: $(cat err.txt)"

# ---- a folder and an empty file in each archive's place: one line naming it
mkdir -p folder.phk
: >empty.phk
for f in folder.phk empty.phk; do
  refused "dump of $f" $f script dump $f SC001.CCG
  refused "dump with $f as --global" $f script dump SCENE.PHK SC001.CCG --global $f
  refused "dump with $f as --resource" $f script dump SCENE.PHK SC001.CCG --global GLOBAL.PAK --resource $f
done

# ---- the command line
run "no verb" 2 script
run "unknown verb" 2 script show SCENE.PHK SC001.CCG
run "no scene name" 2 script dump SCENE.PHK
run "unknown option" 2 script dump SCENE.PHK SC001.CCG --fast
run "no such archive" 1 script dump missing.phk SC001.CCG
expect_one_error "no such archive" missing.phk
run "resource without VARIABLE.ALL" 1 script dump SCENE.PHK SC001.CCG --resource RESOURCE.PAK
expect_one_error "resource without VARIABLE.ALL" VARIABLE.ALL

finish
