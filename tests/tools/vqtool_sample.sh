#!/bin/bash
# The sample game through vqtool: every archive lists, each scene loads and its script
# compiles with the game's own loader and compiler, the variable list holds every name the
# engine writes, pictures and sounds decode. Also what the scenes promise each other: the
# office's door leads to the street and the street's door back, the street's dead end shows
# the game-over menu and each episode scene it leads to has a way back to the office. The
# quit scene loads as the others do; each save slot is a file the game's reader takes for its
# own build only. The front end's MENU.PAK and the about box's files fit the buffers the
# game reads them into.
# Usage: vqtool_sample.sh VQTOOL SAMPLE_BUILDER
SOURCES=$(cd "$(dirname "$0")/../../sample" && pwd)  # before the scratch folder is entered
. "$(dirname "$0")/vqtool_common.sh"
SAMPLE=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# The builder writes the settings file when there is none: keep it in the scratch folder.
export XDG_CONFIG_HOME="$WORK/config"

"$SAMPLE" game >build.out 2>build.err || { fail "the sample build: $(cat build.err)"; finish; }
RES=game/RESOURCE/RESOURCE.PAK
GLOBAL=game/GLOBAL.PAK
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

# ---- every archive lists, and no entry is empty (an empty entry reads as a free handle)
EPISODES="SC032 SC075 SC100"
for a in "$RES" "$GLOBAL" game/ACTION/SC001.PHK game/DATA/SC001.PH2 game/ACTION/SC003.PHK \
  game/ACTION/SC008B.PHK game/MENU.PAK $(for e in $EPISODES; do echo game/ACTION/$e.PHK; done); do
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
for s in SC001 SC003 SC008B $EPISODES; do
  run "scene dump $s" 0 scene dump game/ACTION/$s.PHK $s.CCG --global "$GLOBAL" --resource "$RES"
  [ -s err.txt ] && fail "scene dump $s warned: $(head -c 300 err.txt)"
  cp out.txt scene_$s.txt
  run "script dump $s" 0 script dump game/ACTION/$s.PHK $s.CCG --global "$GLOBAL" --resource "$RES"
  [ -s err.txt ] && fail "script dump $s warned: $(head -c 300 err.txt)"
  cp out.txt script_$s.txt
  for m in PRE INIT; do
    grep -q "^macro [0-9]* $m " script_$s.txt || fail "$s has no $m macro"
  done
  [ "$s" = SC008B ] && continue
  grep -q "^triangle " scene_$s.txt || fail "$s has no walk floor"
  case " $EPISODES " in *" $s "*) continue ;; esac
  grep -q "^element " scene_$s.txt || fail "$s has no element"
done
# The quit scene: a farewell picture and nothing to do there: no element, area, exit or
# floor, and its INIT hides the hero.
for k in element area exit triangle; do
  grep -q "^$k " scene_SC008B.txt && fail "SC008B has a $k: $(grep -m1 "^$k " scene_SC008B.txt)"
done
grep -q '^command [0-9]* [0-9]* HIDE .* VOSK ' script_SC008B.txt || fail "SC008B does not hide the hero"
# Each scene has a person with four frames a direction, and footsteps. Roman walks in all
# eight directions; Zofia has 0 to 4 only (down round through left to up), so that the game
# mirrors her left frames for her walks to the right.
for sp in SC001:ZOFIA:5 SC003:ROMAN:8; do
  IFS=: read -r s p n <<<"$sp"
  grep -q "^person 0 $p 4$" scene_$s.txt || fail "$s: no person $p with 4 frames a direction"
  for d in 0 1 2 3 4 5 6 7; do
    if [ "$d" -lt "$n" ]; then
      grep -q "^personframe 0 $d 3 " scene_$s.txt || fail "$s: $p has no frames for direction $d"
    else
      grep -q "^personframe 0 $d " scene_$s.txt && fail "$s: $p has frames for direction $d"
    fi
  done
  grep -q "^line " scene_$s.txt || fail "$s: no dialogue line"
  grep -q "^sample [0-9]* KROK1.SND" scene_$s.txt || fail "$s: no footstep KROK1.SND"
  grep -q "^sample [0-9]* KROK2.SND" scene_$s.txt || fail "$s: no footstep KROK2.SND"
done

# ---- the office's floor and the objects on it
# in_floor SCENE X Y: the point lies in some walk triangle of the dump, by the game's own
# inside test (the first vertex is the leftmost, the third the rightmost).
in_floor() {
  awk -v px="$2" -v py="$3" '
    function side(px, py, x1, y1, x2, y2,   s) {
      s = (x2 == x1) ? (y2 - y1) * 10000000 : (y2 - y1) / (x2 - x1)
      return (py - y1) >= (px - x1) * s ? 1 : 0
    }
    $1 == "triangle" {
      x0 = $3; y0 = $4; x1 = $5; y1 = $6; x2 = $7; y2 = $8
      lo = y0; if (y1 < lo) lo = y1; if (y2 < lo) lo = y2
      hi = y0; if (y1 > hi) hi = y1; if (y2 > hi) hi = y2
      if (px < x0 || px > x2 || py < lo || py > hi) next
      v = side(x1, y1, x0, y0, x2, y2)
      if (v == 1 && side(px, py, x0, y0, x2, y2) == 1 && side(px, py, x0, y0, x1, y1) == 0 && side(px, py, x1, y1, x2, y2) == 0) found = 1
      if (v == 0 && side(px, py, x0, y0, x2, y2) == 0 && side(px, py, x0, y0, x1, y1) == 1 && side(px, py, x1, y1, x2, y2) == 1) found = 1
    }
    END { exit !found }' "scene_$1.txt"
}
[ "$(grep -c '^triangle ' scene_SC001.txt)" -ge 6 ] || fail "SC001: a floor of fewer than six triangles"
in_floor SC001 320 240 || fail "SC001: the hero's place at a scene load (320, 240) is off the floor"
# The crate: an obstacle standing on the floor (its four corners on it), captioned; the rug:
# an outline that is no obstacle.
crate=$(awk '$1 == "element" && $3 == "SKRZYNIA.PBM" { print $2, $5, $6, $8 }' scene_SC001.txt)
read -r ci cx cy cob <<<"$crate"
[ -n "${ci:-}" ] || fail "SC001: no crate element"
[ "${cob:-0}" = 1 ] || fail "SC001: the crate is no obstacle"
read -r -a corners < <(awk -v i="${ci:--1}" '$1 == "outline" && $2 == i { print $3, $4, $5, $6, $7, $8, $9, $10 }' scene_SC001.txt)
for k in 0 2 4 6; do
  in_floor SC001 $((cx + corners[k])) $((cy + corners[k + 1])) ||
    fail "SC001: the crate's corner $((k / 2)) ($((cx + corners[k])), $((cy + corners[k + 1]))) is off the floor"
done
grep -q "^caption $ci Crate$" scene_SC001.txt || fail "SC001: the crate has no caption"
# Walks past the crate, from the hero's place by the palm to beyond it and back, as a click
# (mode 1) and as WALKTO (mode 0): the path search's line goes through the crate, the walk
# goes round it: no point of it inside the crate's foot, and its segments at most graze it
# (the game tests a shortcut every 4 px, so a segment may cut a corner by a pixel or two).
crate_outline="$((cx + corners[0])) $((cy + corners[1])) $((cx + corners[2])) $((cy + corners[3])) $((cx + corners[4])) $((cy + corners[5])) $((cx + corners[6])) $((cy + corners[7]))"
# deepest FILE: how far (px) the points of the route in FILE, and the pixels along its
# segments, reach into the crate's outline at most: "POINTS SEGMENTS", negative outside.
deepest() {
  awk -v o="$crate_outline" '
    function depth(qx, qy,   k, m, c, d, l) {
      d = 1e9
      for (k = 0; k < 4; ++k) {
        m = (k + 1) % 4
        l = sqrt((X[m] - X[k]) ^ 2 + (Y[m] - Y[k]) ^ 2)
        c = ((X[m] - X[k]) * (qy - Y[k]) - (Y[m] - Y[k]) * (qx - X[k])) / l
        if (c < d) d = c
      }
      return d
    }
    BEGIN { n = 0; split(o, v, " "); for (k = 0; k < 4; ++k) { X[k] = v[2 * k + 1]; Y[k] = v[2 * k + 2] } }
    $1 == "point" { px[n] = $2; py[n] = $3; ++n }
    END {
      dp = -1e9; ds = -1e9
      for (i = 0; i < n; ++i) if ((d = depth(px[i], py[i])) > dp) dp = d
      for (i = 0; i + 1 < n; ++i) {
        len = sqrt((px[i + 1] - px[i]) ^ 2 + (py[i + 1] - py[i]) ^ 2)
        for (t = 0; t <= len; ++t) {
          f = len ? t / len : 0
          if ((d = depth(px[i] + (px[i + 1] - px[i]) * f, py[i] + (py[i + 1] - py[i]) * f)) > ds) ds = d
        }
      }
      printf "%.2f %.2f\n", dp, ds
    }' "$1"
}
# below A B: the number A is below B.
below() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
for walk in "110 450 500 450" "500 450 110 450" "150 448 540 452" "110 455 520 455"; do
  read -r x0 y0 x1 y1 <<<"$walk"
  run "path $walk" 0 scene path game/ACTION/SC001.PHK SC001.CCG $walk
  read -r _ through < <(deepest out.txt)
  below 5 "$through" || fail "path $walk: does not go through the crate, so the walk has nothing to go round"
  for m in 1 0; do
    run "route $walk, mode $m" 0 scene route game/ACTION/SC001.PHK SC001.CCG $walk --mode $m
    [ "$(head -1 out.txt)" = "point $x0 $y0" ] || fail "route $walk, mode $m: does not start at the start: $(tr '\n' ' ' <out.txt)"
    [ "$(tail -1 out.txt)" = "point $x1 $y1" ] || fail "route $walk, mode $m: does not end at the target: $(tr '\n' ' ' <out.txt)"
    read -r points segments < <(deepest out.txt)
    below "$points" 0 || fail "route $walk, mode $m: a point inside the crate: $(tr '\n' ' ' <out.txt)"
    below "$segments" 2 || fail "route $walk, mode $m: goes $segments px into the crate: $(tr '\n' ' ' <out.txt)"
  done
done
grep -q '^element [0-9]* DYWAN.BM 16 .* 0 [0-9-]* [0-9-]*$' scene_SC001.txt || fail "SC001: no rug that is no obstacle"
# What stands in the office is sorted against the figures by its floor outline: the door
# and the clock on the back wall's foot, behind the floor (every figure on it is drawn in
# front of them), the palm's pot and the wardrobe at their pictures' feet, each an obstacle.
floor_top=$(awk '$1 == "triangle" { for (k = 4; k <= 8; k += 2) if (t == "" || $k < t) t = $k } END { print t }' scene_SC001.txt)
for standing in DRZWI.PBM:wall ZEGAR.PBM:wall PALMA.PBM:foot SZAFA.PBM:foot; do
  IFS=: read -r name where <<<"$standing"
  read -r ei ey eob < <(awk -v n="$name" '$1 == "element" && $3 == n { print $2, $6, $8 }' scene_SC001.txt)
  [ "${eob:-0}" = 1 ] || { fail "SC001: $name has no obstacle outline"; continue; }
  lowest=$(awk -v i="$ei" -v y="$ey" '$1 == "outline" && $2 == i { m = $4; for (k = 6; k <= 10; k += 2) if ($k > m) m = $k; print y + m }' scene_SC001.txt)
  if [ "$where" = wall ]; then
    [ "$lowest" -lt "$floor_top" ] || fail "SC001: $name's outline reaches y $lowest, onto the floor (from y $floor_top)"
  else
    picture game/ACTION/SC001.PHK "$name"
    read -r _ ph < <(png_size "$name.png")
    # (the game moves an obstacle's equal corners a pixel apart)
    [ $((ey + ph - lowest)) -ge -1 ] && [ $((ey + ph - lowest)) -le 3 ] ||
      fail "SC001: $name's outline ends at y $lowest, not at its picture's foot (y $((ey + ph)))"
  fi
done
# The light: the ambient light of the office's INIT, and by the game's rule (the nearest
# light point within 300 x the figure's scale, a y difference counting three times) the
# hero fully lit at every place the office's script puts him, but in the wardrobe's corner.
ambient=$(awk '$1 == "command" && $4 == "BRIGHTNESS" { print $NF; exit }' script_SC001.txt)
awk -v a="${ambient:-0}" 'BEGIN { exit !(a >= 0.75) }' || fail "SC001: the ambient light is ${ambient:-none}, darker than the room is drawn"
awk -v a="${ambient:-0}" '
  BEGIN { n = 0 }
  FNR == NR { if ($1 == "light") { lx[n] = $3; ly[n] = $4; ++n } next }
  $1 == "command" && ($4 == "WALKTO" || $4 == "SETPOSITION") && $7 == 102 {
    x = $5; y = $6
    if (x >= 520 && y >= 380) next  # the wardrobe corner
    r = int(y / 480 * 300); d = 1000
    for (k = 0; k < n; ++k) { e = int(sqrt(int(x - lx[k]) ^ 2 + int((y - ly[k]) * 3) ^ 2)); if (e < d) d = e }
    b = d < r ? (r - d) / r + a : a
    if (b < 1) { printf "the hero at (%d, %d) is lit %.2f\n", x, y, b; bad = 1 }
  }
  END { exit bad }' scene_SC001.txt script_SC001.txt >light.txt || fail "SC001: $(tr '\n' ' ' <light.txt)"
# Zofia's walks in the talk keep out of the reach within which the hero steps aside from
# her (200 x his scale, a y difference counting three times, from her shadow point), which
# would end the talk, wherever his turn to her leaves him (45 px either side, 25 up or
# down); and her nearness check is off whenever a macro leaves her standing, so that she
# never stands next to him with it on (the game then refuses a click on the floor).
awk '
  $1 == "macro" { first[$3] = $4; count[$3] = $5 }
  $1 == "command" { c[$2] = $0 }
  END {
    for (i = first["INIT"]; i < first["INIT"] + count["INIT"]; ++i) {
      split(c[i], f, " ")
      if (f[4] == "SETPERSONDATA" && f[13] == "ZOFIA") { base = f[6]; horizon = f[7] }
      if (f[4] == "SHIFTSHADOWP" && f[13] == "ZOFIA") { ox = f[6]; oy = f[7] }
      if (f[4] == "WALKTO" && f[13] == "ZOFIA") { px = f[5]; py = f[6] }
    }
    m = "POKAZANIE-ZOFIA"; n = 0
    for (i = first[m]; i < first[m] + count[m]; ++i) {
      split(c[i], f, " ")
      if (f[4] == "WALKTO" && f[7] == 102) { hx = f[5]; hy = f[6] }
      if (f[4] == "WALKTO" && f[13] == "ZOFIA") { wx[n] = f[5]; wy[n] = f[6]; ++n }
    }
    if (!n || hx == "") { print "no walk of hers or his in the talk"; exit 1 }
    worst = 1e9
    for (k = 0; k < n; ++k) {
      x0 = k ? wx[k - 1] : px; y0 = k ? wy[k - 1] : py
      steps = (wx[k] - x0) ^ 2 > (wy[k] - y0) ^ 2 ? wx[k] - x0 : wy[k] - y0
      if (steps < 0) steps = -steps
      for (t = 0; t <= steps; ++t) {
        x = x0 + (wx[k] - x0) * (steps ? t / steps : 0); y = y0 + (wy[k] - y0) * (steps ? t / steps : 0)
        s = (y - horizon) / (base - horizon); fx = int(x + ox * s); fy = int(y + oy * s)
        for (dx = -45; dx <= 45; dx += 5)
          for (dy = -25; dy <= 25; dy += 5) {
            h = (hy + dy) / 480; if (h > 1) h = 1
            d = int(sqrt((fx - int(hx + dx)) ^ 2 + (3 * (fy - int(hy + dy))) ^ 2)) - 200 * h * 1.015
            if (d < worst) worst = d
          }
      }
    }
    if (worst <= 0) { printf "her walks come %.0f px into his reach from (%d, %d)\n", -worst, hx, hy; exit 1 }
    for (name in first) {
      last = ""
      for (i = first[name]; i < first[name] + count[name]; ++i) {
        split(c[i], f, " ")
        if (f[4] == "CHKDISTANCE" && f[13] == "ZOFIA") last = f[6]
      }
      if (last != "" && last != 0) { printf "%s leaves her nearness check on\n", name; exit 1 }
    }
    if (!("~" m in first)) { print "the talk has no destructor"; exit 1 }
  }' script_SC001.txt >zofia.txt || fail "SC001: $(tr '\n' ' ' <zofia.txt)"
# The dialogue: group 20 of three lines, a reply of Zofia's (13 to 15) to each.
grep -q '^group 20 3 ' scene_SC001.txt || fail "SC001: answer group 20 has not three lines"
for id in 20 21 22 13 14 15; do
  grep -q "^line $id " scene_SC001.txt || fail "SC001: no line $id"
done
# Every line of both scenes has its voice in its archive.
for s in SC001 SC003; do
  "$VQTOOL" pak list game/ACTION/$s.PHK | cut -f1 >entries_$s.txt
  awk '$1 ~ /^[QR]/ { n = $3; for (k = 0; k < n; ++k) { getline; print $3 } next } NF { print $4 }' \
    "$SOURCES/$s.DCN" >voices_$s.txt
  [ -s voices_$s.txt ] || fail "$s: no voices in $SOURCES/$s.DCN"
  for v in $(cat voices_$s.txt); do
    grep -qx "${v%.*}.S22" entries_$s.txt || fail "$s: no voice ${v%.*}.S22"
  done
done
# The knock: a sample of the office, an insertion of its .ICS whose one EFFECT line plays it,
# and whose frames are all in the scene's second archive DATA/SC001.PH2.
grep -q '^sample [0-9]* PUKANIE.SND$' scene_SC001.txt || fail "SC001: no knock sample"
knock=$(awk '$1 == "sample" && $3 == "PUKANIE.SND" { print $2 }' scene_SC001.txt)
# One knock for each costume: PUKANIE in the coat (frames PUK..), PUKANIEM in the uniform
# (frames PUKM..), each with one line that plays the sample.
grep -q '^insertion [0-9]* PUKANIE [1-9]' scene_SC001.txt || fail "SC001: no insertion PUKANIE"
grep -q '^insertion [0-9]* PUKANIEM [1-9]' scene_SC001.txt || fail "SC001: no insertion PUKANIEM"
for stem in 'PUK[0-9]' 'PUKM[0-9]'; do
  [ "$(awk -v k="${knock:--9}" -v s="^$stem" '$1 == "insline" && $11 == k && $3 ~ s' scene_SC001.txt | wc -l)" -eq 1 ] ||
    fail "SC001: not one line of frames $stem plays the knock"
done
run "pak list DATA/SC001.PH2" 0 pak list game/DATA/SC001.PH2
cut -f1 out.txt >second.txt
for f in $(awk '$1 == "insline" { print $3 }' scene_SC001.txt | sort -u); do
  grep -qx "$f" second.txt || fail "DATA/SC001.PH2 has no $f"
done
# The coin gesture of GLOBAL.ICS rings: its EFFECT names a sound file of GLOBAL.PAK.
run "scene dump MONETA" 0 scene dump game/ACTION/SC001.PHK SC001.CCG --global "$GLOBAL" --global-insertion MONETA
grep -q '^globalinsertion [0-9]* MONETA [1-9]' out.txt || fail "GLOBAL.ICS has no MONETA"
grep -q '^insline [0-9]* MONET[0-9]*.PBM .* 0 0 [0-9]*$' out.txt || fail "MONETA: no line with its sound"
grep -q '^globaleffect MONETA.S16$' out.txt || fail "MONETA: its sound is not MONETA.S16"
grep -qx MONETA.S16 global.txt || fail "GLOBAL.PAK has no MONETA.S16"

# The street's films: the neon sign is a film element with one frame stream, the lamp's
# films are a framed window film (its first frame the background, then frames with
# offsets) and a plain one, and the global film of GLOBAL.FCM plays a sound file of
# GLOBAL.PAK. The lamp's macro changes to the second track, which the folder holds.
grep -q '^element [0-9]* FLXNEON 16 ' scene_SC003.txt || fail "SC003: no film element FLXNEON"
grep -q '^anima [0-9]* [0-9]* 2$' scene_SC003.txt || fail "SC003: the film element's animation has not its stream"
grep -q '^film [0-9]* GOLEBIE 6 ' scene_SC003.txt || fail "SC003: no framed film GOLEBIE of six frames"
grep -q '^filmframe [0-9]* GOL4.PBM 160 0$' scene_SC003.txt || fail "SC003: GOLEBIE does not pan"
grep -q '^film [0-9]* KOT [1-9]' scene_SC003.txt || fail "SC003: no plain film KOT"
for name in GLOBAL.FCM GWIZD.S16 GWZTLO.PBM; do
  grep -qx "$name" global.txt || fail "GLOBAL.PAK has no $name"
done
# The neon played by the game's frame step: at its element's place, its letters lighting
# one after another in the views.
run "scene anima FLXNEON" 0 scene anima game/ACTION/SC003.PHK SC003.CCG FLXNEON 6 --steps 4 \
  --global "$GLOBAL" --resource "$RES" --png neon
[ "$(awk '$1 == "step" { print $5, $6 }' out.txt | sort -u)" = "230 120" ] || fail "FLXNEON: not at its place: $(head -c 200 out.txt)"
cmp -s neon/0000.png neon/0003.png && fail "FLXNEON: the views show no frame of its film"
run "scene dump GWIZDEK" 0 scene dump game/ACTION/SC003.PHK SC003.CCG --global "$GLOBAL" --global-film GWIZDEK
grep -q '^globalfilm [0-9]* GWIZDEK 5 ' out.txt || fail "GLOBAL.FCM has no GWIZDEK of five frames"
grep -q '^filmeffect [0-9]* [0-9]* GWIZD.S16 ' out.txt || fail "GWIZDEK: its sound is not GWIZD.S16"
for m in TR02-22.PMS TR03-22.PMS; do
  [ -s "game/MUSIC/$m" ] || fail "no music MUSIC/$m"
done
grep -q 'MUSIC TR03-22' script_SC003.txt || grep -q '^MUSIC TR03-22.PMS [1-9]' "$SOURCES/SC003.MCC" ||
  fail "SC003: no change to the second track with a fade"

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
# Every choice of the game-over menu lands in a scene: the episodes lead back to the office.
for e in $EPISODES; do door_leads $e TO_IN SC001; done
# macro_has SCENE MACRO KEYWORD [WORD]: a command of the macro is KEYWORD (naming WORD).
macro_has() {
  local first count
  read -r first count < <(awk -v m="$2" '$1 == "macro" && $3 == m { print $4, $5 }' "script_$1.txt")
  [ -n "$first" ] || { fail "$1: no macro $2"; return; }
  awk -v f="$first" -v n="$count" -v k="$3" -v w="${4:-}" \
    '$1 == "command" && $2 >= f && $2 < f + n && $4 == k && (w == "" || $0 ~ (" " w " ")) { found = 1 } END { exit !found }' \
    "script_$1.txt" || fail "$1: $2 has no $3 ${4:-}"
}
# The key: an element of the office, taken by its pointing macro; used on the door it goes out.
grep -q '^element [0-9]* KLUCZ.PBM 8 ' scene_SC001.txt || fail "SC001: no key element KLUCZ.PBM"
key=$(awk '$1 == "element" && $3 == "KLUCZ.PBM" { print $2 }' scene_SC001.txt)
grep -q "^caption ${key:--1} Key$" scene_SC001.txt || fail "SC001: the key has no caption"
macro_has SC001 POKAZANIE-KLUCZ.PBM TAKE KLUCZ.PBM
macro_has SC001 KLUCZ.PBM-TO_OUT GOTOSCENE SC003
# The tin, the second item: an element of the office whose pointing macro gives it into the
# inventory, captioned from ELEM.LST; the key used on it and it used on the key (the held
# item's name, "-", the other's, as the inventory screen starts them) open it.
grep -q '^element [0-9]* PUSZKA.PBM 8 ' scene_SC001.txt || fail "SC001: no tin element PUSZKA.PBM"
tin=$(awk '$1 == "element" && $3 == "PUSZKA.PBM" { print $2 }' scene_SC001.txt)
grep -q "^caption ${tin:--1} Tin$" scene_SC001.txt || fail "SC001: the tin has no caption"
macro_has SC001 POKAZANIE-PUSZKA.PBM HAVETOOL PUSZKA.PBM
for m in KLUCZ.PBM-PUSZKA.PBM PUSZKA.PBM-KLUCZ.PBM; do
  macro_has SC001 $m LET OTWARTA
  macro_has SC001 $m TALK
done
# The street: wider than the screen, with scroll points; the way out at its right end leads to
# the end film, the cafe's sign to the night film, and the way in asks for the fade-in.
grep -q '^view 1 1016 ' scene_SC003.txt || fail "SC003: not a wide scene of 1016 pixels: $(grep '^view' scene_SC003.txt)"
macro_has SC003 INIT SETPOSSCROLL
prawo=$(awk '$1 == "area" && $3 == "PRAWO" { print $2; exit }' scene_SC003.txt)
grep -q "^exit [0-9]* ${prawo:--1}$" scene_SC003.txt || fail "SC003: PRAWO is not an exit"
macro_has SC003 POKAZANIE-PRAWO RUNAVX OUTRO.AVX
macro_has SC003 POKAZANIE-SZYLD.BM RUNAVX NIGHT.AVX
# The dead end: a click on the gateway shows the game-over menu.
grep -q '^area [0-9]* BRAMA ' scene_SC003.txt || fail "SC003: no area BRAMA"
macro_has SC003 POKAZANIE-BRAMA GAMEOVER
# reaches SCENE X0 Y0 X1 Y1: a walk from the hero's place to a macro's WALKTO target ends there.
reaches() {
  run "path $1 $2 $3 to $4 $5" 0 scene path game/ACTION/$1.PHK $1.CCG $2 $3 $4 $5 --global "$GLOBAL" --resource "$RES"
  [ "$(tail -1 out.txt)" = "point $4 $5" ] || fail "$1: no walk from ($2, $3) to ($4, $5): $(tr '\n' ' ' <out.txt)"
}
reaches SC003 150 270 920 250
for e in $EPISODES; do
  grep -q '^SETPOSITION VOSK 300 380$' "$SOURCES/$e.MCC" || fail "$e: the hero is not put at (300, 380)"
  reaches $e 300 380 540 250
done
macro_has SC003 POKAZANIE-TO_IN REFRESHSCREEN

# Each area is clickable over what it names and nowhere else, by the game's own hit test: a
# triangle A, B, C holds P by the sides of P against its three lines (1 on or below a line,
# a vertical line taking the slope dy x 10,000,000), as B lies against AC; no range test, so
# a triangle with a vertical edge, or with B not between A and C, answers far outside it.
# area_is SCENE AREA X0 Y0 X1 Y1: the area holds the points of the box 3 px inside its edges
# and none of a 5 px grid over the screen 3 px or more outside them.
area_is() {
  awk -v a="$2" -v x0="$3" -v y0="$4" -v x1="$5" -v y1="$6" -v s="$1" '
    function side(qx, qy, ux, uy, wx, wy,   m) {
      m = (wx == ux) ? (wy - uy) * 10000000 : (wy - uy) / (wx - ux)
      return (qy - uy) >= (qx - ux) * m ? 1 : 0
    }
    function holds(px, py,   k, b, ac, ab, bc) {
      for (k = 0; k < n; ++k) {
        b = side(X1[k], Y1[k], X0[k], Y0[k], X2[k], Y2[k])
        ac = side(px, py, X0[k], Y0[k], X2[k], Y2[k])
        ab = side(px, py, X0[k], Y0[k], X1[k], Y1[k])
        bc = side(px, py, X1[k], Y1[k], X2[k], Y2[k])
        if ((b == 0 && ac == 0 && ab == 1 && bc == 1) || (b == 1 && ac == 1 && ab == 0 && bc == 0)) return 1
      }
      return 0
    }
    BEGIN { n = 0 }
    $1 == "area" && $3 == a { want[$2] = 1 }
    $1 == "areatriangle" && ($2 in want) { X0[n] = $4; Y0[n] = $5; X1[n] = $6; Y1[n] = $7; X2[n] = $8; Y2[n] = $9; ++n }
    END {
      bad = 0
      split((x0 + 3) " " int((x0 + x1) / 2) " " (x1 - 3), xs, " ")
      split((y0 + 3) " " int((y0 + y1) / 2) " " (y1 - 3), ys, " ")
      for (i = 1; i <= 3; ++i) for (j = 1; j <= 3; ++j)
        if (!holds(xs[i], ys[j])) { printf "%s: (%d, %d) is not in area %s\n", s, xs[i], ys[j], a; bad = 1 }
      for (x = 2; x < 640; x += 5) for (y = 2; y < 480; y += 5) {
        if (x > x0 - 3 && x < x1 + 3 && y > y0 - 3 && y < y1 + 3) continue
        if (holds(x, y)) { printf "%s: (%d, %d) is in area %s, outside (%d, %d)-(%d, %d)\n", s, x, y, a, x0, y0, x1, y1; bad = 1; break }
      }
      exit bad
    }' "scene_$1.txt" >why.txt || fail "$(cat why.txt)"
}
area_is SC001 TO_OUT 420 70 500 230
area_is SC001 OKNO 150 70 250 160
area_is SC003 TO_IN 120 96 190 236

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
picture game/ACTION/SC001.PHK POKOJ.BM
[ "$(png_size POKOJ.BM.png)" = "640 480" ] || fail "POKOJ.BM is $(png_size POKOJ.BM.png), not 640 480"
picture game/ACTION/SC003.PHK ULICA.BM
# The street is wider than the view, so that it scrolls.
[ "$(png_size ULICA.BM.png)" = "1016 480" ] || fail "ULICA.BM is $(png_size ULICA.BM.png), not 1016 480"
picture "$RES" BELKA.BM
[ "$(png_size BELKA.BM.png)" = "792 48" ] || fail "BELKA.BM is $(png_size BELKA.BM.png), not 792 48"
picture "$RES" SUWAK.BM
[ "$(png_size SUWAK.BM.png)" = "14 29" ] || fail "SUWAK.BM is $(png_size SUWAK.BM.png), not 14 29"
for p in CD00.BM FRON1.PBM SSPR2.PBM ROTP09.PBM FACEV.PBM; do picture "$RES" $p; done
# The talking heads fill the inside of the 132 x 132 portrait's frame: the places of their
# eyes and mouths are places in the portrait less the frame's 2 pixels.
picture "$RES" FACEVOW.PBM
picture game/ACTION/SC001.PHK ZOFIAF.PBM
for f in FACEV.PBM FACEVOW.PBM ZOFIAF.PBM; do
  [ "$(png_size $f.png)" = "128 128" ] || fail "$f is $(png_size $f.png), not 128 128"
done
picture "$RES" MASKA01.BM 8
picture "$RES" CIEN1.BM 8
picture "$GLOBAL" KLFR01.PBM
picture "$GLOBAL" INV_C.BM
picture game/ACTION/SC001.PHK ZOF21.PBM
picture game/ACTION/SC001.PHK SKRZYNIA.PBM
# The key and the tin become items: their pictures fit an item's icon (1,768 pixels).
for item in KLUCZ.PBM PUSZKA.PBM; do
  picture game/ACTION/SC001.PHK $item
  read -r kw kh < <(png_size $item.png)
  [ $((kw * kh)) -le 1768 ] || fail "$item is $kw x $kh, more than an item's icon holds"
done
picture game/ACTION/SC008B.PHK KONIEC.BM
[ "$(png_size KONIEC.BM.png)" = "640 480" ] || fail "KONIEC.BM is $(png_size KONIEC.BM.png), not 640 480"
# The end film's pictures, beside it.
run "pic OUTRO16.BM" 0 pic to-png game/MOVIES/OUTRO16.BM outro.png
[ "$(png_size outro.png)" = "640 480" ] || fail "OUTRO16.BM is $(png_size outro.png), not 640 480"
run "pic credits.pbm" 0 pic to-png game/MOVIES/credits.pbm credits.png --kind p8
for c in 1 2 3; do run "pic cykl$c.bm" 0 pic to-png game/MOVIES/cykl$c.bm cykl$c.png --kind 8; done
picture game/DATA/SC001.PH2 PUK02.PBM

# ---- the save slots: each dumps with the game's own checks in its build, and the other
# build refuses it; the street's slot holds both items and the hero away from the door
ls game/SAVEGAME >saves.txt
[ "$(wc -l <saves.txt)" -eq 4 ] || fail "SAVEGAME does not hold four slots: $(tr '\n' ' ' <saves.txt)"
for f in "Start of the case.sav" "The street.sav" "Easy game.svl"; do
  grep -qx "$f" saves.txt || fail "SAVEGAME has no $f"
done
grep -Eqx 'Quick Save [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}-[0-9]{2}\.sav' saves.txt || fail "SAVEGAME has no quick save"
while IFS= read -r f; do
  case "$f" in
    *.svl) own=--easy other= version=light ;;
    *) own= other=--easy version=normal ;;
  esac
  run "save dump $f" 0 save dump "game/SAVEGAME/$f" $own
  [ -s err.txt ] && fail "save dump $f warned: $(head -c 300 err.txt)"
  [ "$(head -1 out.txt)" = "version $version" ] || fail "save dump $f: $(head -1 out.txt)"
  [ "$(grep -c '^var ' out.txt)" -eq 500 ] || fail "save dump $f: not 500 values"
  count=$(sed -n 's/^count //p' out.txt)
  [ "$count" = "$(grep -c '^var ' <("$VQTOOL" vars "$RES"))" ] || fail "save dump $f: count $count is not VARIABLE.ALL's"
  cp out.txt "save_$f.txt"
  refused "save dump $f in the other build" "other version" save dump "game/SAVEGAME/$f" $other
done <saves.txt
grep -q '^scene SC003.CCG$' "save_The street.sav.txt" || fail "The street.sav is not in the street"
grep -q '^midscene 1$' "save_The street.sav.txt" || fail "The street.sav is not a save in mid-scene"
[ "$(grep '^item ' "save_The street.sav.txt" | cut -d' ' -f3 | sort | tr '\n' ' ')" = "KLUCZ.PBM PUSZKA.PBM " ] ||
  fail "The street.sav does not hold the key and the tin: $(grep '^item ' "save_The street.sav.txt" | tr '\n' ' ')"
grep -q '^hero 150 270 ' "save_The street.sav.txt" && fail "The street.sav has the hero at his place at the street's start"
grep -q '^scene SC001.CCG$' "save_Start of the case.sav.txt" || fail "Start of the case.sav is not in the office"
grep -q '^midscene 0$' "save_Start of the case.sav.txt" || fail "Start of the case.sav is not a scene-start save"

# ---- the front end's MENU.PAK and the about box: every file there, within its buffer
MENU=game/MENU.PAK
"$VQTOOL" pak list "$MENU" >menu.txt
# within ARCHIVE_LIST NAME LIMIT: the entry is listed and at most LIMIT bytes long.
within() {
  local size
  size=$(awk -F '\t' -v n="$2" '$1 == n { print $2 }' "$1")
  [ -n "$size" ] || { fail "$2 is missing"; return; }
  [ "$size" -le "$3" ] || fail "$2 is $size bytes, more than its $3-byte buffer"
}
for p in VOSK2.BM LOGOQX.BM LOGO.BM LOGOKZ.BM; do
  within menu.txt $p 614404
  picture "$MENU" $p
  [ "$(png_size $p.png)" = "640 480" ] || fail "$p is $(png_size $p.png), not 640 480"
done
within menu.txt D1.FLX 830000
for k in 0 1 2 3 4 5 6 7 8; do within menu.txt WSK0$k.BM 1000; done
for k in $(seq -w 0 39); do within menu.txt CD$k.BM 1800; done
for p in _SAMOCH1.BM LADEN.BM; do within menu.txt $p 30000; done
for p in _SAMOCH1.BM WSK00.BM WSK08.BM CD17.BM LADEN.BM; do picture "$MENU" $p; done
# The pointer's leans differ: far left, upright and far right are three pictures.
[ "$(cat files_WSK00.BM | md5sum)" != "$(cat files_WSK08.BM | md5sum)" ] || fail "WSK00.BM and WSK08.BM are alike"
"$VQTOOL" pak extract "$MENU" WSK04.BM files_WSK04.BM || fail "extract WSK04.BM"
cmp -s files_WSK00.BM files_WSK04.BM && fail "WSK00.BM and WSK04.BM are alike"
# D1.FLX: its frame picture fits 66,000 bytes; walked chunk by chunk from byte 20 it holds a
# palette, an RLE frame before any delta frame, delta frames and one chunk of another type,
# each chunk within the file (a delta frame reads two bytes past its chunk), and as many
# frames as its header counts.
"$VQTOOL" pak extract "$MENU" D1.FLX files_D1.FLX || fail "extract D1.FLX"
od -An -tu1 -v files_D1.FLX | tr -s ' ' '\n' | grep -v '^$' >flx.txt
awk '{ b[NR - 1] = $1 } END {
    n = NR; count = b[4] + 256 * b[5]; w = b[6] + 256 * b[7]; h = b[8] + 256 * b[9]
    if (w * h * 2 + 4 > 66000) { print "frame picture of " w " x " h " is over 66,000 bytes"; exit 1 }
    pos = 20; frames = 0; first = ""
    while (pos < n - 2) {
      t = b[pos]; len = b[pos + 2] + 256 * b[pos + 3] + 65536 * b[pos + 4] + 16777216 * b[pos + 5]
      if (len < 6 || pos + len + (t == 1 ? 2 : 0) > n) { print "chunk at " pos " runs past the file"; exit 1 }
      seen[t]++
      if (t == 1 || t == 2) { frames++; if (first == "") first = t }
      pos += len
    }
    if (!seen[4]) { print "no palette chunk"; exit 1 }
    if (first != 2) { print "the first frame is not an RLE frame"; exit 1 }
    if (!seen[1]) { print "no delta frame"; exit 1 }
    other = 0; for (t in seen) if (t != 1 && t != 2 && t != 4) other += seen[t]
    if (other != 1) { print other " chunks of other types, not one"; exit 1 }
    if (frames != count) { print "the header counts " count " frames, the chunks hold " frames; exit 1 }
  }' flx.txt >flx.out || fail "D1.FLX: $(cat flx.out)"
# The about box's files, beside the interface pictures.
"$VQTOOL" pak list "$RES" >res_sizes.txt
within res_sizes.txt VOSBM.BM 78000
within res_sizes.txt COPBM.BM 20000
within res_sizes.txt TEKST.COD 24000
picture "$RES" VOSBM.BM
picture "$RES" COPBM.BM
# The credits are stored scrambled; each line is 3 to 41 bytes, some in the big font ("="),
# some yellow ("1" second), and exactly one small line pauses the scroll ("!" second).
"$VQTOOL" pak extract "$RES" TEKST.COD files_TEKST.COD || fail "extract TEKST.COD"
grep -q 'VOSK QUORVAN' files_TEKST.COD && fail "TEKST.COD is stored plain"
run "text descramble TEKST.COD" 0 text descramble files_TEKST.COD tekst.txt
LC_ALL=C tr -c '\016-\377' '\n' <tekst.txt | grep -v '^$' >credits.txt
[ -s credits.txt ] || fail "TEKST.COD: no lines"
LC_ALL=C awk 'length($0) > 41 || length($0) < 3 { print NR ": " $0 }' credits.txt >bad.txt
[ -s bad.txt ] && fail "TEKST.COD: lines not of 3 to 41 bytes: $(head -3 bad.txt | tr '\n' ' ')"
grep -q '^=' credits.txt || fail "TEKST.COD: no big-font line"
grep -q '^.1' credits.txt || fail "TEKST.COD: no yellow line"
[ "$(grep -c '^[^=]!' credits.txt)" -eq 1 ] || fail "TEKST.COD: not one small pause line"

# ---- sounds decode: the music, a footstep, a voice
run "snd music" 0 snd decode game/MUSIC/TR02-22.PMS music.wav
[ "$(head -c 4 music.wav)" = RIFF ] || fail "the music did not decode to a WAV file"
[ "$(stat -c %s music.wav)" -gt 400000 ] || fail "the music lasts under a few seconds"
"$VQTOOL" pak extract game/ACTION/SC001.PHK KROK1.PSD KROK1.PSD || fail "extract KROK1.PSD"
run "snd footstep" 0 snd decode KROK1.PSD krok.wav
"$VQTOOL" pak extract "$GLOBAL" N010.S22 N010.S22 || fail "extract N010.S22"
run "snd voice" 0 snd decode N010.S22 n010.wav
"$VQTOOL" pak extract game/ACTION/SC001.PHK PUKANIE.PSD PUKANIE.PSD || fail "extract PUKANIE.PSD"
run "snd knock" 0 snd decode PUKANIE.PSD knock.wav
"$VQTOOL" pak extract "$GLOBAL" MONETA.S16 MONETA.S16 || fail "extract MONETA.S16"
run "snd coin" 0 snd decode MONETA.S16 coin.wav

# ---- the films: their layout walks whole, and the game's player plays each to its end,
# a picture for every frame record (the end film in its credits mode)
for fm in NIGHT16:0 OUTRO16:2; do
  IFS=: read -r f mode <<<"$fm"
  run "avx info $f" 0 avx info game/MOVIES/$f.AVX
  cp out.txt info_$f.txt
  n=$(grep -c '^frame ' info_$f.txt)
  run "avx decode $f" 0 avx decode game/MOVIES/$f.AVX film_$f --mode $mode
  [ "$(head -1 out.txt)" = "frames $n" ] || fail "avx decode $f: $(head -1 out.txt), info has $n frame records"
  [ "$(find film_$f -name '*.png' | wc -l)" -eq "$n" ] || fail "avx decode $f: not $n pictures"
  [ "$(sed -n 's/^sound //p' out.txt)" -gt 0 ] || fail "avx decode $f: no sound heard"
done
awk '$1 == "part" && $5 != 15 { bad = 1 } END { exit bad }' info_NIGHT16.txt || fail "NIGHT16: a part not at 15 fps"
[ "$(grep -c '^part ' info_NIGHT16.txt)" -ge 2 ] || fail "NIGHT16: fewer than two parts"
for t in 0 1 2; do
  grep -q "^frame [0-9]* [0-9]* $t " info_NIGHT16.txt || fail "NIGHT16: no frame of video type $t"
done
[ "$(grep -c '^overlay ' info_NIGHT16.txt)" -eq 2 ] || fail "NIGHT16: not two subtitles"
[ "$(head -1 info_OUTRO16.txt | cut -d' ' -f2)" -ge 20 ] || fail "OUTRO16: fewer than 20 parts"

finish
