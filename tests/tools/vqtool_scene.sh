#!/bin/bash
# vqtool scene: the fixture scene made, loaded by the game's own loader and dumped table by
# table; routes over its floor; scenes the game refuses end with the game's own message and
# exit code.
. "$(dirname "$0")/vqtool_common.sh"

run "make" 0 scene make fx
for a in SC001.PHK SC001.PH2 RESOURCE.PAK GLOBAL.PAK; do
  [ -s "fx/$a" ] || fail "make: fx/$a is missing"
done

# ---- the whole fixture, with its element names and one global insertion and film.
# The table: a clockwise outline, so an obstacle whose equal corner coordinates move apart
# by 1, centre (30,10). The key: anticlockwise, not an obstacle, centre (10,5). The mask:
# kind -8, read as 16 and hidden at start. The film element: no outline, centre (0,0).
full_dump='view 0 640 0 0 376
perspective 200 480 1
light 0 320 100
colours 1 65504 1 63480 1 63480
element 0 FLX01 16 0 0 1 0 0 0
outline 0 0 0 0 0 0 0 0 0
elementstate 0 0 1 1
caption 0 ???
element 1 STOL.PBM 8 300 300 0.8 1 30 10
outline 1 1 0 60 1 61 20 0 21
elementstate 1 0 0 1
caption 1 Old table
element 2 KLUCZ.BM 16 320 380 1 0 10 5
outline 2 0 0 0 10 20 10 20 0
elementstate 2 0 0 0
caption 2 Key
element 3 MASKA.PBM 16 100 100 1 0 0 0
outline 3 0 0 0 0 0 0 0 0
elementstate 3 1 0 0
caption 3 ???
triangle 0 0 300 0 479 639 479
triangle 1 0 300 639 300 639 479
area 0 WALKAREA 0 2
areatriangle 0 0 0 300 0 479 639 479
areatriangle 0 1 0 300 639 300 639 479
area 1 STOL 0 1
areatriangle 1 0 300 300 330 330 360 300
area 2 LEWO 0 1
areatriangle 2 0 0 200 40 340 2 479
area 3 STOL 1 1
areatriangle 3 0 300 320 330 340 360 320
exit 0 2
person 0 BOB 1
personstate 0 1 12000 1 0 200
personframe 0 0 0 40 90 20 20 90
personframe 0 4 0 40 90 20 20 90
face 2 BOB
line 12 Hello there
line 40 Yes please
line 41 No thanks
group 40 2 1
anima 0 0 2
animaframe 0 0 0 0
animaframe 0 1 0 0
anima 1 1 3
animaframe 1 0 0 0
animaframe 1 1 0 0
animaframe 1 2 2 -1
track 1 0 1 2 -3
track 1 1 4
shadow 2 SHAD0 3
shadowpoint 2 0 10 0
shadowpoint 2 1 12 0
shadowpoint 2 2 14 0
sample 0 KROK1.SND
sample 1 KROK2.SND
sample 2 DRZWI.SND
footsteps 0 1
insertion 0 PODNIES 2
insline 0 VP1.PBM 40 40 120 0 0 1000 0 -1 0 0
insline 1 VP2.PBM 40 40 120 0 0 1000 0 2 1 64
globalinsertion 1 WSTAN 2
insline 2 GW1.PBM 30 30 100 0 0 1000 0 -1 0 0
insline 3 GW2.PBM 30 30 100 0 0 1000 0 0 0 64
globaleffect GLOS.SND
film 0 OKNO 3 80
filmframe 0 OK1.PBM 0 0
filmframe 1 OK2.PBM 0 0
filmframe 2 OK3.PBM 0 0
filmeffect 0 2 DRZWI.SND 0 2 64
film 1 PANO 3 100
filmframe 3 BG2.PBM 0 0
filmframe 4 P1.PBM 0 0
filmframe 5 P2.PBM 4 0
globalfilm 2 GLOBFILM 2 60
filmframe 6 GF1.PBM 0 0
filmframe 7 GF2.PBM 0 0
filmeffect 2 1 BUM.S16 0 -1 50
'
run "dump" 0 scene dump fx/SC001.PHK SC001.CCG --resource fx/RESOURCE.PAK --global fx/GLOBAL.PAK \
  --global-insertion WSTAN --global-film GLOBFILM
printf '%s' "$full_dump" >want.txt
cmp -s out.txt want.txt || {
  fail "dump: unexpected tables"
  diff want.txt out.txt | sed 's/^/    /' >&2
}
[ -s err.txt ] && fail "dump: output on standard error: $(head -c 300 err.txt)"

# Without the other archives: the same tables less the captions and the global slots. The
# name is upper-cased by the loader, as in the game.
run "dump without options" 0 scene dump fx/SC001.PHK sc001.ccg
printf '%s' "$full_dump" | grep -v -e '^caption ' -e '^global' -e '^insline [23] ' -e '^filmframe [67] ' \
  -e '^filmeffect 2 ' >want.txt
cmp -s out.txt want.txt || {
  fail "dump without options: unexpected tables"
  diff want.txt out.txt | sed 's/^/    /' >&2
}

# ---- paths. The floor is two triangles meeting on the diagonal (0,300)-(639,479).
# Within one triangle: straight there.
run "path in one triangle" 0 scene path fx/SC001.PHK SC001.CCG 100 450 400 470
expect_out "path in one triangle" 'point 100 450\npoint 400 470\n'
# Across the diagonal: through the point where the straight line crosses it.
run "path across the diagonal" 0 scene path fx/SC001.PHK SC001.CCG 100 400 500 320
expect_out "path across the diagonal" 'point 100 400\npoint 249 370\npoint 500 320\n'
# Above the floor: no route.
run "path off the floor" 0 scene path fx/SC001.PHK SC001.CCG 100 400 320 100
expect_out "path off the floor" 'none\n'
run "path with a bad number" 2 scene path fx/SC001.PHK SC001.CCG 100 400 x 100

# ---- walks planned round the objects. The table STOL.PBM stands at (300, 300) with the
# floor outline (301,300) (361,301) (362,320) (300,321) after loading: an obstacle on the
# floor's top edge, so a detour above it would leave the floor.
TABLE="301 300 361 301 362 320 300 321"
# route_misses NAME OUTLINE: every point of the route in out.txt, and every pixel along its
# segments, lies outside the clockwise outline (eight numbers, the floor corners).
route_misses() {
  awk -v o="$2" '
    function inside(qx, qy,   k, m, c) {
      for (k = 0; k < 4; ++k) {
        m = (k + 1) % 4
        c = (X[m] - X[k]) * (qy - Y[k]) - (Y[m] - Y[k]) * (qx - X[k])
        if (c <= 0) return 0
      }
      return 1
    }
    BEGIN { n = 0; split(o, v, " "); for (k = 0; k < 4; ++k) { X[k] = v[2 * k + 1]; Y[k] = v[2 * k + 2] } }
    $1 == "point" { px[n] = $2; py[n] = $3; ++n }
    END {
      if (n < 2) { print "fewer than two points"; exit 1 }
      for (i = 0; i + 1 < n; ++i) {
        len = sqrt((px[i + 1] - px[i]) ^ 2 + (py[i + 1] - py[i]) ^ 2)
        for (t = 0; t <= len; ++t) {
          x = px[i] + (px[i + 1] - px[i]) * t / (len ? len : 1); y = py[i] + (py[i + 1] - py[i]) * t / (len ? len : 1)
          if (inside(x, y)) { printf "(%d, %d) between points %d and %d is inside\n", x, y, i, i + 1; exit 1 }
        }
      }
    }' out.txt >why.txt || fail "$1: $(cat why.txt)"
}
# first_last NAME FIRST LAST: the route starts and ends at these points ("X Y").
first_last() {
  [ "$(awk '$1 == "point" { print $2, $3; exit }' out.txt)" = "$2" ] || fail "$1: does not start at $2: $(tr '\n' ' ' <out.txt)"
  [ "$(awk '$1 == "point" { p = $2 " " $3 } END { print p }' out.txt)" = "$3" ] || fail "$1: does not end at $3: $(tr '\n' ' ' <out.txt)"
}
# Across the floor under the table: the straight path goes through it, the walk round it.
run "path through the table" 0 scene path fx/SC001.PHK SC001.CCG 250 310 420 310
expect_out "path through the table" 'point 250 310\npoint 420 310\n'
for m in 1 0; do
  run "route past the table, mode $m" 0 scene route fx/SC001.PHK SC001.CCG 250 310 420 310 --mode $m
  first_last "route past the table, mode $m" "250 310" "420 310"
  route_misses "route past the table, mode $m" "$TABLE"
done
# Mode 1 is the default, and refuses an end inside an obstacle: the hero does not walk.
run "route to inside the table" 0 scene route fx/SC001.PHK SC001.CCG 330 350 330 310
expect_out "route to inside the table" 'refused\n'
run "route to inside the table, mode 1" 0 scene route fx/SC001.PHK SC001.CCG 330 350 330 310 --mode 1
expect_out "route to inside the table, mode 1" 'refused\n'
# Mode 0 (WALKTO) walks to the outline, then on to the true end inside it: the point before
# the last lies just outside the table, 5 px off its nearest edge.
run "route to inside the table, mode 0" 0 scene route fx/SC001.PHK SC001.CCG 330 350 330 310 --mode 0
first_last "route to inside the table, mode 0" "330 350" "330 310"
[ "$(awk '$1 == "point" { q = p; p = $2 " " $3 } END { print q }' out.txt)" = "335 295" ] ||
  fail "route to inside the table, mode 0: the point before the end is not the outline point (335, 295): $(tr '\n' ' ' <out.txt)"
# A start inside the table: the walk leaves it by the outline point first.
run "route from inside the table" 0 scene route fx/SC001.PHK SC001.CCG 330 310 500 400
first_last "route from inside the table" "330 310" "500 400"
[ "$(awk '$1 == "point" { ++n; if (n == 2) print $2, $3 }' out.txt)" = "335 295" ] ||
  fail "route from inside the table: the second point is not the outline point (335, 295): $(tr '\n' ' ' <out.txt)"
# A start off the floor: the search starts again from the nearest floor point, and the true
# start is put back in front of it.
run "route from off the floor" 0 scene route fx/SC001.PHK SC001.CCG 320 100 100 450
first_last "route from off the floor" "320 100" "100 450"
[ "$(awk '$1 == "point" { ++n; if (n == 2) print $2, $3 }' out.txt)" = "320 300" ] ||
  fail "route from off the floor: the second point is not the nearest floor point (320, 300): $(tr '\n' ' ' <out.txt)"
# A target off the floor: no route at all, the hero would head straight for it.
for m in 1 0; do
  run "route to off the floor, mode $m" 0 scene route fx/SC001.PHK SC001.CCG 100 450 320 100 --mode $m
  expect_out "route to off the floor, mode $m" 'straight\n'
done
for bad in "--mode 2" "--mode x" "--mode"; do
  run "route with $bad" 2 scene route fx/SC001.PHK SC001.CCG 250 310 420 310 $bad
done
run "route with a bad number" 2 scene route fx/SC001.PHK SC001.CCG 250 310 x 310
run "path with a mode" 2 scene path fx/SC001.PHK SC001.CCG 250 310 420 310 --mode 1

# ---- scenes the game refuses: its message on standard output, its exit code.
mkdir -p broken
printf '[elementy]\nA.BM 16 0 0 1.0 0.0 0 0 0 0 0 0 0 0\n' >broken/plain.txt
run "scramble" 0 text scramble broken/plain.txt broken/SC001.CCG
run "pack" 0 pak create broken.phk broken/SC001.CCG
run "no [grafiki]" 1 scene dump broken.phk SC001.CCG
expect_out "no [grafiki]" 'NO [graphisc] SECTION SC001.CCG\n'
# A .CCG the archive does not hold: the archive layer gives up (no box), the text is empty.
run "missing .CCG" 1 scene dump fx/SC001.PHK SC002.CCG
expect_out "missing .CCG" 'Error dlugosci: SC002.CCG \n'
# A .CCG naming a picture the archive lacks: the archive layer gives up at once (no box to
# wait for), the loader goes on without it, and vqtool shows the tables but fails, naming it.
printf '[grafiki]\nNOPE.BM\n' >broken/plain.txt
run "scramble" 0 text scramble broken/plain.txt broken/SC001.CCG
run "pack" 0 pak create nobg.phk broken/SC001.CCG
run "missing background" 1 scene dump nobg.phk SC001.CCG
grep -q '^view 0 640 0 0 376$' out.txt || fail "missing background: no tables"
grep -q 'NOPE.BM' err.txt || fail "missing background: the message does not name NOPE.BM: $(head -c 300 err.txt)"

# ---- a folder and an empty file in each archive's place, for dump and path: one line
# naming it
mkdir -p folder.phk
: >empty.phk
for f in folder.phk empty.phk; do
  refused "dump of $f" $f scene dump $f SC001.CCG
  refused "path over $f" $f scene path $f SC001.CCG 100 450 400 470
  refused "route over $f" $f scene route $f SC001.CCG 100 450 400 470
  refused "dump with $f as --global" $f scene dump fx/SC001.PHK SC001.CCG --global $f
  refused "dump with $f as --resource" $f scene dump fx/SC001.PHK SC001.CCG --resource $f
  refused "path with $f as --resource" $f scene path fx/SC001.PHK SC001.CCG 1 2 3 4 --resource $f
done

# ---- animations run by the game's own ANIMA and frame step. STOL.PBM (anima 1) has three
# frames, the third drawn 2 px right and 1 px up; its track 0 is [1, 2, -3], track 1 [4]
# names a frame it does not have. FLX01 (anima 0) is a film element whose film has 2 frames.
anima_case() {  # NAME WANT ARGS...: exit 0 and exactly these lines
  local what=$1 want=$2
  shift 2
  run "anima $what" 0 scene anima fx/SC001.PHK SC001.CCG "$@"
  expect_out "anima $what" "$want"
}
anima_case "kind 1" 'step 0 0 -1 300 300\nstep 1 1 -1 300 300\nstep 2 2 -1 302 299\nend 2\n' STOL.PBM 1
anima_case "kind 1 backward" 'step 0 2 -1 302 299\nstep 1 1 -1 300 300\nstep 2 0 -1 300 300\nend 2\n' \
  STOL.PBM 1 --backward
anima_case "kind 2 wraps" 'step 0 0 -1 300 300\nstep 1 1 -1 300 300\nstep 2 2 -1 302 299\nstep 3 0 -1 300 300\n' \
  STOL.PBM 2 --steps 4
anima_case "kind 2 backward wraps" 'step 0 2 -1 302 299\nstep 1 1 -1 300 300\nstep 2 0 -1 300 300\nstep 3 2 -1 302 299\n' \
  STOL.PBM 2 --backward --steps 4
anima_case "kind 3 ends" 'step 0 0 0 300 300\nstep 1 1 1 300 300\nstep 2 2 2 302 299\nend 2\n' STOL.PBM 3
anima_case "kind 3 backward" 'step 0 2 2 302 299\nstep 1 1 1 300 300\nstep 2 0 0 300 300\nend 2\n' STOL.PBM 3 --backward
anima_case "kind 4 wraps" 'step 0 0 0 300 300\nstep 1 1 1 300 300\nstep 2 2 2 302 299\nstep 3 0 0 300 300\n' \
  STOL.PBM 4 --steps 4
anima_case "kind 4 backward wraps" 'step 0 2 2 302 299\nstep 1 1 1 300 300\nstep 2 0 0 300 300\nstep 3 2 2 302 299\n' \
  STOL.PBM 4 --backward --steps 4
# A track entry naming no frame of the animation draws nothing (the object stays unplaced).
anima_case "track without a frame" 'step 0 -1 0 0 0\nend 0\n' STOL.PBM 3 --track 1
# The film: the frame counter after each chunk; kind 5 ends, kind 6 starts again.
anima_case "film kind 5" 'step 0 0 1 0 0\nstep 1 1 2 0 0\nend 1\n' FLX01 5
anima_case "film kind 6" 'step 0 0 1 0 0\nstep 1 1 0 0 0\nstep 2 0 1 0 0\n' FLX01 6 --steps 3
# A picture kind on the film element draws nothing; the delay does not hold the step back.
anima_case "frames of a film element" 'step 0 -1 -1 0 0\nstep 1 -1 -1 0 0\nend 1\n' FLX01 1 --delay 7
anima_case "no steps" '' STOL.PBM 2 --steps 0
# The views: the third frame's view differs from the first, the fourth (frame 0 again) not.
anima_case "views" 'step 0 0 -1 300 300\nstep 1 1 -1 300 300\nstep 2 2 -1 302 299\nstep 3 0 -1 300 300\n' \
  STOL.PBM 2 --steps 4 --png views
for n in 0000 0001 0002 0003; do [ -s views/$n.png ] || fail "anima views: views/$n.png is missing"; done
[ -e views/0004.png ] && fail "anima views: a view more than the steps"
cmp -s views/0000.png views/0002.png && fail "anima views: the third frame's view is the first's"
expect_same "anima views: frame 0 twice" views/0000.png views/0003.png
# Starts ANIMA refuses: a track the animation lacks, a film backward, a name the scene lacks.
for bad in "STOL.PBM 3 --track 2" "FLX01 5 --backward" "NOPE.PBM 1"; do
  refused "anima $bad" "${bad%% *}" scene anima fx/SC001.PHK SC001.CCG $bad
done
for bad in "STOL.PBM 0" "STOL.PBM 7" "STOL.PBM x" "STOL.PBM" "STOL.PBM 1 --steps -1" "STOL.PBM 1 --delay" \
  "STOL.PBM 1 --colour"; do
  run "anima $bad" 2 scene anima fx/SC001.PHK SC001.CCG $bad
done

# ---- films played by the game's player on the test backend. OKNO: 3 frames of 80 x 60,
# DRZWI.SND on both channels at tick 2; PANO: its first frame the window's background;
# GLOBFILM: the global archive's, BUM.S16 at tick 1.
film_case() {  # NAME WANT ARGS...: exit 0 and exactly these lines
  local what=$1 want=$2
  shift 2
  run "film $what" 0 scene film fx/SC001.PHK SC001.CCG "$@"
  expect_out "film $what" "$want"
}
okno_frames='frame 1 OK1.PBM\neffect 2 DRZWI.SND 1 64\neffect 2 DRZWI.SND 2 64\nframe 2 OK2.PBM\nframe 3 OK3.PBM\nend 3\n'
film_case "centred" "window 280 210 80 60 -1\n$okno_frames" OKNO 320 240 0
film_case "mirrored" "window 280 210 80 60 -1\n$okno_frames" OKNO 320 240 1
# Kept 6 px inside the top left and 10 inside the right of the view.
film_case "at the corner" "window 6 6 80 60 -1\n$okno_frames" OKNO 0 0 0
film_case "at the right" "window 550 210 80 60 -1\n$okno_frames" OKNO 639 240 0
# A window film shows its frames from the second on; its ticks count from there.
film_case "window" 'window 60 70 80 60 -1\nframe 1 P1.PBM\nframe 2 P2.PBM\nend 2\n' PANO 100 100 0 --window
film_case "window, OKNO" 'window 6 6 80 60 -1\nframe 1 OK2.PBM\neffect 2 DRZWI.SND 1 64\neffect 2 DRZWI.SND 2 64\nframe 2 OK3.PBM\nend 2\n' \
  OKNO 1 1 0 --window
# Framed: an 80-pixel window has no frame picture of its width, style 0.
film_case "framed window" 'window 60 70 80 60 0\nframe 1 P1.PBM\nframe 2 P2.PBM\nend 2\n' PANO 100 100 2 --window \
  --resource fx/RESOURCE.PAK
film_case "global film" 'window 280 210 80 60 -1\neffect 1 BUM.S16 1 50\neffect 1 BUM.S16 2 50\nframe 1 GF2.PBM\nend 1\n' \
  GLOBFILM 320 240 0 --window --global-film --global fx/GLOBAL.PAK
# The views: one a frame, each frame's own.
film_case "views" "window 280 210 80 60 -1\n$okno_frames" OKNO 320 240 0 --png fviews
for n in 0000 0001 0002; do [ -s fviews/$n.png ] || fail "film views: fviews/$n.png is missing"; done
[ -e fviews/0003.png ] && fail "film views: a view more than the frames"
cmp -s fviews/0000.png fviews/0001.png && fail "film views: the second frame's view is the first's"
# A film the scene lacks: the game's message and exit code, for both players.
for w in "" --window; do
  run "film missing $w" 1 scene film fx/SC001.PHK SC001.CCG NOPE 320 240 0 $w
  expect_out "film missing $w" 'No Film!!\n\n'
done
for bad in "OKNO 1 2" "OKNO x 2 0" "OKNO 1 2 0 --global-film" "OKNO 1 2 0 --window --global-film" \
  "OKNO 1 2 0 --colour" "OKNO 1 2 0 --png"; do
  run "film $bad" 2 scene film fx/SC001.PHK SC001.CCG $bad
done

# ---- the command line
run "no archive" 1 scene dump nowhere.phk SC001.CCG
expect_one_error "no archive" nowhere.phk
run "unknown option" 2 scene dump fx/SC001.PHK SC001.CCG --colour
run "global slot without the archive" 2 scene dump fx/SC001.PHK SC001.CCG --global-film X
run "unknown subcommand" 2 scene list fx/SC001.PHK
for c in dump path route anima film make; do
  grep -q "vqtool scene $c " err.txt || fail "usage: no line for vqtool scene $c"
done

finish
