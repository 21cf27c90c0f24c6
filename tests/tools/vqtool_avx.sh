#!/bin/bash
# vqtool avx: a hand-made film and datakit's films walked by info, damaged films named with
# their fault, and films played by the game's own player on the test backend into pictures
# and sound.
. "$(dirname "$0")/vqtool_common.sh"

# pixel PNG X Y: the RGB565 value of the picture's pixel, read back through pic from-png.
pixel() {
  "$VQTOOL" pic from-png "$1" px.BM --kind 16 >/dev/null 2>&1 || { echo "unreadable"; return; }
  od -An -tu2 -j $((4 + 2 * ($3 * 640 + $2))) -N2 px.BM | tr -d ' '
}
# wav_format FILE: "RATE BITS CHANNELS DATA" from the 44-byte header.
wav_format() {
  local rate bits channels data
  rate=$(od -An -tu4 -j24 -N4 "$1" | tr -d ' ')
  channels=$(od -An -tu2 -j22 -N2 "$1" | tr -d ' ')
  bits=$(od -An -tu2 -j34 -N2 "$1" | tr -d ' ')
  data=$(od -An -tu4 -j40 -N4 "$1" | tr -d ' ')
  echo "$rate $bits $channels $data"
}
# decoded NAME DIR FRAMES: decode said FRAMES frames and the sound the WAV holds; DIR has
# exactly the pictures 0000.png ... and sound.wav, a 44,100 Hz 16-bit stereo WAV.
decoded() {
  local what=$1 dir=$2 frames=$3
  local sound
  sound=$(sed -n 's/^sound //p' out.txt)
  [ "$(head -1 out.txt)" = "frames $frames" ] || fail "$what: first line $(head -1 out.txt), wanted frames $frames"
  [ "$(wc -l <out.txt)" -eq 2 ] || fail "$what: $(wc -l <out.txt) lines of output, wanted 2"
  [ "$(find "$dir" -name '*.png' | wc -l)" -eq "$frames" ] || fail "$what: $(find "$dir" -name '*.png' | wc -l) pictures"
  [ -s "$dir/$(printf '%04d' $((frames - 1))).png" ] || fail "$what: no picture of the last frame"
  read -r rate bits channels data < <(wav_format "$dir/sound.wav")
  [ "$rate $bits $channels" = "44100 16 2" ] || fail "$what: sound.wav is $rate Hz $bits-bit x $channels"
  [ "$data" = "${sound:-x}" ] || fail "$what: sound.wav holds $data bytes, decode said ${sound:-nothing}"
  [ "$(stat -c %s "$dir/sound.wav")" -eq $((44 + ${sound:-0})) ] || fail "$what: sound.wav is not its header and the sound"
  [ $((${sound:-1} % 4)) -eq 0 ] || fail "$what: sound $sound is not whole stereo frames"
}

# ---- a hand-made film: one part, one repeat frame of 8 coded bytes, RGB565 palette kind
hand_film() {
  bytes '\001\000\000\020'
  u32 51; u32 110256; u32 441024; u32 0; u32 0; u32 0
  head -c 110248 /dev/zero
  u32 46
  u32 42                                                   # the record
  bytes '\000\000\000\000\001\000\004\000\000\000\031\000\000\000\001\000\000\000\000\000'
  bytes '\000\000'; u32 6                                  # a repeat
  u32 12; head -c 8 /dev/zero                              # its sound
}
hand_film >HAND.AVX
# One red subtitle of 1 x 2 at (3, 4) over frame 1.
{ bytes '\001\000\001\000\003\000\004\000\000\000\001\000\002\000'; bytes '\000\370\000\370'; } >HAND.DLG
run "info of the hand-made film" 0 avx info HAND.AVX
expect_out "info of the hand-made film" 'film 1\npart 0 1 4 25 1 42\nframe 0 1 0 32\noverlay 0 1 1 3 4 1 2\n'
[ -s err.txt ] && fail "info of the hand-made film: warned: $(head -c 300 err.txt)"

# The film's overlay file is found by the player's naming in any case of its letters.
mkdir lower
hand_film >lower/hand.avx
cp HAND.DLG lower/Hand.Dlg
run "info finds the subtitles in any case" 0 avx info lower/hand.avx
expect_out "info finds the subtitles in any case" 'film 1\npart 0 1 4 25 1 42\nframe 0 1 0 32\noverlay 0 1 1 3 4 1 2\n'

run "decode the hand-made film" 0 avx decode HAND.AVX hand
decoded "decode the hand-made film" hand 1
# It ends in the call that starts its sound: no time passes, nothing is heard.
[ "$(tail -1 out.txt)" = "sound 0" ] || fail "decode the hand-made film: $(tail -1 out.txt), wanted sound 0"
[ "$(pixel hand/0000.png 3 4)" = 63488 ] || fail "the hand-made film: the subtitle is not at (3, 4) with subtitles on"
[ "$(pixel hand/0000.png 3 5)" = 63488 ] || fail "the hand-made film: the subtitle's second row is not at (3, 5)"
[ "$(pixel hand/0000.png 4 4)" = 0 ] || fail "the hand-made film: the subtitle is wider than 1"

# ---- datakit's film: two parts, delta, packed delta and repeat frames, palettes of both
# kinds, a skipped chunk, sound, two subtitle records
run "make" 0 avx make fx
run "info" 0 avx info fx/FILM.AVX
sed -E 's/^(part [0-9]+ [0-9]+ [0-9]+ [0-9]+ [0-9]+) [0-9]+$/\1 BYTES/' out.txt >lines.txt
printf 'film 2\npart 0 3 8 15 0 BYTES\nframe 0 1 1 32\nframe 0 2 2 64\nframe 0 3 0 32\npart 1 2 8 25 1 BYTES\nframe 1 1 1 2048\nframe 1 2 0 0\noverlay 0 1 2 10 20 2 1\noverlay 1 1 1 0 0 1 1\n' >want.txt
cmp -s lines.txt want.txt || { fail "info: unexpected lines"; diff want.txt lines.txt | sed 's/^/    /' >&2; }
# The parts' data and their length fields fill the file behind the pre-roll exactly.
total=$(awk '$1 == "part" { s += $7 + 4 } END { print s + 110276 }' out.txt)
[ "$total" -eq "$(stat -c %s fx/FILM.AVX)" ] || fail "info: the parts' bytes add up to $total, the file is $(stat -c %s fx/FILM.AVX)"

# ---- damaged films: one line naming the file and the fault, exit 1
for c in "MARK byte 3" "CUT truncated" "PREROLL truncated" "PARTLEN truncated" "FPS0 fps 0" \
  "PALETTE palette chunk of 514 bytes" "AUDIO decode buffer" "RECORD part 0 frame 2" \
  "COUNT 3 frame records, its header counts 4" "VIDEO type 3 where the video chunk belongs"; do
  read -r name word <<<"$c"
  run "info of $name.AVX" 1 avx info "fx/$name.AVX"
  expect_one_error "info of $name.AVX" "fx/$name.AVX: "
  grep -qF -- "$word" err.txt || fail "info of $name.AVX: the fault is not told: $(head -c 300 err.txt)"
done
run "info with a cut subtitle file" 1 avx info fx/DLGCUT.AVX
expect_one_error "info with a cut subtitle file" "fx/DLGCUT.DLG: overlay 1"
: >empty.AVX
refused "info of an empty file" "empty.AVX" avx info empty.AVX
mkdir folder.AVX
refused "info of a folder" "folder.AVX" avx info folder.AVX

# ---- decode: the pictures after each frame, subtitles on
run "decode" 0 avx decode fx/FILM.AVX film
decoded "decode" film 5
[ "$(sed -n 's/^sound //p' out.txt)" -gt 0 ] || fail "decode: no sound heard over five frames"
[ "$(pixel film/0000.png 0 0)" = 63488 ] || fail "decode: frame 1 is not red (palette of RGB triples)"
[ "$(pixel film/0000.png 7 3)" = 63488 ] || fail "decode: frame 1 does not reach (7, 3)"
[ "$(pixel film/0000.png 8 0)" = 0 ] || fail "decode: frame 1 is wider than its part's 8 pixels"
[ "$(pixel film/0000.png 10 20)" = 2016 ] || fail "decode: the subtitle is not at (10, 20)"
[ "$(pixel film/0001.png 0 0)" = 2016 ] || fail "decode: frame 2 (packed) is not green"
expect_same "decode: a repeat frame keeps the picture" film/0001.png film/0002.png
[ "$(pixel film/0003.png 1 0)" = 31 ] || fail "decode: part 1's frame 1 is not blue (palette of RGB565 words)"
[ "$(pixel film/0003.png 0 0)" = 65535 ] || fail "decode: the second subtitle does not show at part 1's frame 1"
cp out.txt film.txt
# What channel 1 played starts with the pre-roll, as one decode of its codes gives it.
{ u32 51; u32 110248; u32 440992; u32 0; tail -c +21 fx/FILM.AVX | head -c 8; tail -c +29 fx/FILM.AVX | head -c 110248; } >pre.PMS
run "the pre-roll as music" 0 snd decode pre.PMS pre.wav
heard=$(sed -n 's/^sound //p' film.txt)
tail -c +45 film/sound.wav >heard.pcm
tail -c +45 pre.wav | head -c "${heard:-0}" >pre.pcm
expect_same "decode: the sound heard is the film's pre-roll" heard.pcm pre.pcm
run "decode again" 0 avx decode fx/FILM.AVX again
expect_same "decode gives the same on every run: its lines" film.txt out.txt
for f in 0000.png 0003.png 0004.png sound.wav; do expect_same "decode gives the same on every run: $f" film/$f again/$f; done

# The end film in mode 2: its background shows through colour 0 of the first row.
run "decode the end film" 0 avx decode fx/END/END.AVX end --mode 2
decoded "decode the end film" end 5
[ "$(pixel end/0000.png 0 0)" = 4660 ] || fail "the end film: its background does not show through colour 0"
[ "$(pixel end/0000.png 0 1)" = 63488 ] || fail "the end film: frame 1 is not drawn over its background"
run "the end film's mode without its pictures" 1 avx decode fx/FILM.AVX nocredits --mode 2
expect_one_error "the end film's mode without its pictures" "credits"

# The player's own faults: exit 1 with its reason, nothing on standard output.
run "decode a film that is none" 1 avx decode fx/MARK.AVX mark
expect_one_error "decode a film that is none" "not a film"
run "decode a film at 0 fps" 1 avx decode fx/FPS0.AVX fps0
expect_one_error "decode a film at 0 fps" "0 frames per second"
run "decode a cut film" 1 avx decode fx/CUT.AVX cut
expect_one_error "decode a cut film" "CUT.AVX"
refused "decode no film" "none.AVX" avx decode none.AVX x
run "decode with a bad mode" 2 avx decode fx/FILM.AVX x --mode 1

# ---- the whole usage names the group's commands
run "no command" 2
for c in "avx info" "avx decode" "avx make"; do
  grep -q "vqtool $c " err.txt || fail "usage: no line for vqtool $c"
done
finish
