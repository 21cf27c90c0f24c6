#!/bin/bash
# The sample game through vqtool: every archive lists, each scene loads and its script
# compiles with the game's own loader and compiler, the variable list holds every name the
# engine writes, pictures and sounds decode. Also what the scenes promise each other: the
# office's door leads to the street and the street's door back.
# Usage: vqtool_sample.sh VQTOOL SAMPLE_BUILDER
. "$(dirname "$0")/vqtool_common.sh"
SAMPLE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# The builder writes the settings file when there is none: keep it in the scratch folder.
export XDG_CONFIG_HOME="$WORK/config"

"$SAMPLE" game >build.out 2>build.err || { fail "the sample build: $(cat build.err)"; finish; }
RES=game/RESOURCE/RESOURCE.PAK
GLOBAL=game/GLOBAL.PAK

# ---- every archive lists, and no entry is empty (an empty entry reads as a free handle)
for a in "$RES" "$GLOBAL" game/ACTION/SC001.PHK game/ACTION/SC003.PHK; do
  run "pak list $a" 0 pak list "$a"
  [ -s out.txt ] || fail "pak list $a: no entries"
  awk -F '\t' '$2 == 0 { print $1 }' out.txt >empty.txt
  [ -s empty.txt ] && fail "$a: entries of size 0: $(tr '\n' ' ' <empty.txt)"
done
"$VQTOOL" pak list "$RES" | cut -f1 >res.txt
for name in CD00.BM CD38.BM WSK.BM ELEM.LST FACEV.PBM UVOW5.PBM TOPMGR.BM BELKA.BM KOLT04.BM CIEN1.BM \
  SH_FR01.PBM SHSBA12.PBM SHROT17.PBM SFX.S16 TALK.S16 WSK08.BM FIS09.BM HAN10.BM LUPA09.BM BLIR04.BM \
  MASKA09.BM M04.BM STDN0015.BM STUP0015.BM LEFT015.BM RIGHT15.BM TOIN0015.BM TOUT0015.BM SCLF0015.BM \
  SCRG0015.BM RAMA.BM SUWAK.BM CM316.BIN FRON12.PBM SKBA.SFB OBPL32.PBM OBPL_7.SFB OBPLFB8.PBM ROTP17.PBM \
  ROTP.SFB SSST2.PBM VARIABLE.ALL POCISK.BM LUPA_1.BM POCISK2.BM LUPA_2.BM; do
  grep -qx "$name" res.txt || fail "RESOURCE.PAK has no $name"
done
"$VQTOOL" pak list "$GLOBAL" | cut -f1 >global.txt
for name in GLOBAL.ICS INV_C.BM OPT2_M.BM N010.S22; do
  grep -qx "$name" global.txt || fail "GLOBAL.PAK has no $name"
done

# ---- each scene loads and compiles, without a warning
for s in SC001 SC003; do
  run "scene dump $s" 0 scene dump game/ACTION/$s.PHK $s.CCG --global "$GLOBAL" --resource "$RES"
  [ -s err.txt ] && fail "scene dump $s warned: $(head -c 300 err.txt)"
  cp out.txt scene_$s.txt
  run "script dump $s" 0 script dump game/ACTION/$s.PHK $s.CCG --global "$GLOBAL" --resource "$RES"
  [ -s err.txt ] && fail "script dump $s warned: $(head -c 300 err.txt)"
  cp out.txt script_$s.txt
  for m in PRE INIT; do
    grep -q "^macro [0-9]* $m " script_$s.txt || fail "$s has no $m macro"
  done
  grep -q "^triangle " scene_$s.txt || fail "$s has no walk floor"
  grep -q "^element " scene_$s.txt || fail "$s has no element"
done
# Each scene has a person who walks in all eight directions, and footsteps.
for sp in SC001:ZOFIA SC003:ROMAN; do
  s=${sp%%:*} p=${sp#*:}
  grep -q "^person 0 $p 4$" scene_$s.txt || fail "$s: no person $p with 4 frames a direction"
  for d in 0 1 2 3 4 5 6 7; do
    grep -q "^personframe 0 $d 3 " scene_$s.txt || fail "$s: $p has no frames for direction $d"
  done
  grep -q "^line " scene_$s.txt || fail "$s: no dialogue line"
  grep -q "^sample [0-9]* KROK1.SND" scene_$s.txt || fail "$s: no footstep KROK1.SND"
  grep -q "^sample [0-9]* KROK2.SND" scene_$s.txt || fail "$s: no footstep KROK2.SND"
done

# door_leads SCENE AREA NEXT: the scene has the exit area and its pointing macro goes to NEXT.
door_leads() {
  local area
  area=$(awk -v a="$2" '$1 == "area" && $3 == a { print $2; exit }' "scene_$1.txt")
  [ -n "$area" ] || { fail "$1: no area $2"; return; }
  grep -q "^exit [0-9]* $area$" "scene_$1.txt" || fail "$1: $2 is not an exit"
  local first count
  read -r first count < <(awk -v m="POKAZANIE-$2" '$1 == "macro" && $3 == m { print $4, $5 }' "script_$1.txt")
  [ -n "$first" ] || { fail "$1: no macro POKAZANIE-$2"; return; }
  awk -v f="$first" -v n="$count" -v next_="$3" \
    '$1 == "command" && $2 >= f && $2 < f + n && $4 == "GOTOSCENE" && $0 ~ (" " next_ " ") { found = 1 } END { exit !found }' \
    "script_$1.txt" || fail "$1: POKAZANIE-$2 does not go to $3"
}
door_leads SC001 TO_OUT SC003
door_leads SC003 TO_IN SC001

# ---- the variable list: every name the engine writes, the scratch variable first
run "vars" 0 vars "$RES"
[ -s err.txt ] && fail "vars warned: $(head -c 300 err.txt)"
head -1 out.txt | grep -q "^var 0 SCRATCH 0$" || fail "vars: the first variable is not the scratch one: $(head -1 out.txt)"
for v in GUN LAST RAND MOUSEX MOUSEY VOSKX VOSKY MENU SHOOT SLAP SHIFTX LANVER ISSOUND LIGHTVER VOSKISMENU \
  VOSKISWOJ OCHR ROOMVISITS STREETVISITS; do
  grep -q "^var [0-9]* $v " out.txt || fail "vars: no $v"
done
grep -q "^var [0-9]* MARZECZY 1$" out.txt || fail "vars: MARZECZY must start at 1"

# ---- pictures decode, at the sizes the game's buffers take
# png_size FILE: "W H" from the PNG header.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'; }
# picture ARCHIVE NAME [KIND]: extracted and made into a PNG; prints its size.
picture() {
  "$VQTOOL" pak extract "$1" "$2" "files_$2" || { fail "extract $2"; return; }
  if [ -n "${3:-}" ]; then
    run "pic $2" 0 pic to-png "files_$2" "$2.png" --kind "$3"
  else
    run "pic $2" 0 pic to-png "files_$2" "$2.png"
  fi
}
picture game/ACTION/SC001.PHK POKOJ.BM
[ "$(png_size POKOJ.BM.png)" = "640 480" ] || fail "POKOJ.BM is $(png_size POKOJ.BM.png), not 640 480"
picture game/ACTION/SC003.PHK ULICA.BM
[ "$(png_size ULICA.BM.png)" = "640 480" ] || fail "ULICA.BM is $(png_size ULICA.BM.png), not 640 480"
picture "$RES" BELKA.BM
[ "$(png_size BELKA.BM.png)" = "792 48" ] || fail "BELKA.BM is $(png_size BELKA.BM.png), not 792 48"
picture "$RES" SUWAK.BM
[ "$(png_size SUWAK.BM.png)" = "14 29" ] || fail "SUWAK.BM is $(png_size SUWAK.BM.png), not 14 29"
for p in CD00.BM FRON1.PBM SSPR2.PBM ROTP09.PBM FACEV.PBM; do picture "$RES" $p; done
picture "$RES" MASKA01.BM 8
picture "$RES" CIEN1.BM 8
picture "$GLOBAL" KLFR01.PBM
picture "$GLOBAL" INV_C.BM
picture game/ACTION/SC001.PHK ZOF61.PBM

# ---- sounds decode: the music, a footstep, a voice
run "snd music" 0 snd decode game/MUSIC/TR02-22.PMS music.wav
[ "$(head -c 4 music.wav)" = RIFF ] || fail "the music did not decode to a WAV file"
[ "$(stat -c %s music.wav)" -gt 400000 ] || fail "the music lasts under a few seconds"
"$VQTOOL" pak extract game/ACTION/SC001.PHK KROK1.PSD KROK1.PSD || fail "extract KROK1.PSD"
run "snd footstep" 0 snd decode KROK1.PSD krok.wav
"$VQTOOL" pak extract "$GLOBAL" N010.S22 N010.S22 || fail "extract N010.S22"
run "snd voice" 0 snd decode N010.S22 n010.wav

finish
