#!/bin/bash
# vqtool snd: hand-made sound files of every kind decoded to WAV bytes worked out by hand,
# round trips through encode, and damaged files refused.
. "$(dirname "$0")/vqtool_common.sh"

# wav_header CHANNELS RATE DATA_BYTES: the 44-byte 16-bit PCM header.
wav_header() {
  local ch=$1 rate=$2 n=$3
  bytes 'RIFF'; u32 $((36 + n)); bytes 'WAVEfmt '; u32 16
  bytes '\001\000'; bytes "$(printf '\\%03o\\000' "$ch")"; u32 "$rate"; u32 $((rate * 2 * ch))
  bytes "$(printf '\\%03o\\000' $((2 * ch)))"; bytes '\020\000'; bytes 'data'; u32 "$n"
}

# ---- .S16: the record as it is; samples 1, -2
{ u32 4; u32 0; u32 0; bytes '\001\000\376\377'; } >a.S16
run "decode S16" 0 snd decode a.S16 a.wav
{ wav_header 1 22050 4; bytes '\001\000\376\377'; } >a.want
expect_same "decode S16: the hand-made WAV" a.wav a.want
run "encode S16" 0 snd encode a.wav back.S16
expect_same "S16 round trip" a.S16 back.S16

# ---- .S22: IMA mono codes 4 7 F 8 0 0 1 2 from 0, index 0 -> 7 23 -11 -16 -12 -8 2 19
{ u32 50; u32 4; u32 16; u32 0; u32 0; u32 0; u32 16; u32 0; u32 0; bytes '\164\217\000\041'; } >b.S22
run "decode S22" 0 snd decode b.S22 b.wav
{ wav_header 1 22050 16
  bytes '\007\000\027\000\365\377\360\377\364\377\370\377\002\000\023\000'; } >b.want
expect_same "decode S22: the hand-made WAV" b.wav b.want
cp b.S22 b.psd
run "decode psd (any case)" 0 snd decode b.psd b2.wav
expect_same "PSD is read as S22" b2.wav b.want
# The record may claim fewer samples than the codes give: only those are written.
{ u32 50; u32 4; u32 16; u32 0; u32 0; u32 0; u32 6; u32 0; u32 0; bytes '\164\217\000\041'; } >short.S22
run "decode a short record" 0 snd decode short.S22 short.wav
{ wav_header 1 22050 6; bytes '\007\000\027\000\365\377'; } >short.want
expect_same "the record's length is what plays" short.wav short.want

# ---- .PMS: IMA stereo, left word 0, right word 4 from 100 -> right 107 108 109 109 ...
{ u32 51; u32 8; u32 32; u32 0; bytes '\000\000\000\000\144\000\000\000'; u32 0; u32 4; } >c.PMS
run "decode PMS" 0 snd decode c.PMS c.wav
{ wav_header 2 44100 32
  bytes '\000\000\153\000\000\000\154\000\000\000\155\000\000\000\155\000'
  bytes '\000\000\155\000\000\000\155\000\000\000\155\000\000\000\155\000'; } >c.want
expect_same "decode PMS: the hand-made WAV" c.wav c.want

# ---- encode: a ramp through each kind, then back; the headers say what they must
{ u32 400; u32 0; u32 0; for i in $(seq 0 199); do bytes "$(printf '\\%03o\\%03o' $((i * 37 % 256)) $((i / 8)))"; done; } >ramp.S16
run "decode ramp" 0 snd decode ramp.S16 ramp.wav
run "encode S22" 0 snd encode ramp.wav ramp.S22
head -c 36 ramp.S22 >ramp.head
{ u32 50; u32 100; u32 400; u32 0; u32 0; u32 0; u32 400; u32 0; u32 0; } >ramp.headwant
expect_same "encode S22: codec, coded and decoded lengths, record" ramp.head ramp.headwant
[ "$(stat -c %s ramp.S22)" -eq 136 ] || fail "encode S22: $(stat -c %s ramp.S22) bytes, wanted 36 + 100"
run "decode the encoded S22" 0 snd decode ramp.S22 ramp2.wav
[ "$(stat -c %s ramp2.wav)" -eq 444 ] || fail "decode the encoded S22: $(stat -c %s ramp2.wav) bytes, wanted 444"
run "stereo WAV from PMS" 0 snd decode c.PMS st.wav
run "encode PMS" 0 snd encode st.wav st.PMS
head -c 16 st.PMS >st.head
{ u32 51; u32 8; u32 32; u32 0; } >st.headwant
expect_same "encode PMS: header" st.head st.headwant

# ---- refused: one line on standard error, exit 1
{ u32 50; u32 4; u32 20; u32 0; u32 0; u32 0; u32 16; u32 0; u32 0; bytes '\164\217\000\041'; } >bad1.S22
run "decoded not 4 x coded" 1 snd decode bad1.S22 x.wav
expect_one_error "decoded not 4 x coded" "damaged"
{ u32 50; u32 8; u32 32; u32 0; u32 0; u32 0; u32 32; u32 0; u32 0; bytes '\164\217\000\041'; } >bad2.S22
run "coded past the end" 1 snd decode bad2.S22 x.wav
expect_one_error "coded past the end" "damaged"
{ u32 51; u32 8; u32 32; u32 0; u32 0; u32 0; u32 0; u32 0; u32 0; bytes '\000\000\000\000\000\000\000\000'; } >bad3.S22
run "stereo packed sample" 1 snd decode bad3.S22 x.wav
expect_one_error "stereo packed sample" "codec 51"
{ u32 51; u32 8; u32 32; u32 4; bytes '\000\000\000\000\144\000\000\000'; u32 0; u32 4; } >bad4.PMS
run "music loop start off a pair" 1 snd decode bad4.PMS x.wav
expect_one_error "music loop start off a pair" "damaged"
{ u32 6; u32 0; u32 0; bytes '\001\000'; } >bad5.S16
run "S16 longer than its file" 1 snd decode bad5.S16 x.wav
expect_one_error "S16 longer than its file" "longer than the file"
{ u32 4; u32 2; u32 4; bytes '\001\000\001\000'; } >bad6.S16
run "S16 loop past the sample" 1 snd decode bad6.S16 x.wav
expect_one_error "S16 loop past the sample" "loop"
bytes '\062\000' >bad7.S22
run "shorter than the header" 1 snd decode bad7.S22 x.wav
expect_one_error "shorter than the header" "shorter"
run "mono WAV to music" 1 snd encode a.wav x.PMS
expect_one_error "mono WAV to music" "stereo"
run "unknown kind" 1 snd decode a.wav x.wav
expect_one_error "unknown kind" "extension"
bytes 'RIFF\004\000\000\000WAVE' >notpcm.wav
run "WAVE without chunks" 1 snd encode notpcm.wav x.S16
expect_one_error "WAVE without chunks" "no format chunk"
run "usage" 2 snd decode a.S16

# ---- a folder and an empty file as the input of both verbs and every kind: one line naming
# it (no sound file can be empty: each starts with a header)
mkdir -p d.S16 d.S22 d.PSD d.PMS d.wav
: >e.S16; : >e.S22; : >e.PSD; : >e.PMS; : >e.wav
for k in S16 S22 PSD PMS; do
  refused "decode a folder .$k" d.$k snd decode d.$k x.wav
  refused "decode an empty .$k" e.$k snd decode e.$k x.wav
  refused "encode a folder into .$k" d.wav snd encode d.wav x.$k
  refused "encode an empty file into .$k" e.wav snd encode e.wav x.$k
done
[ -e x.wav ] && fail "a folder or an empty file made a WAV file"
refused "decode into a folder" d.wav snd decode a.S16 d.wav

# ---- the whole usage names every command of every group, snd's among them
run "no command" 2
[ -s out.txt ] && fail "usage: output on standard output"
for c in "pak list" "pak extract" "pak create" "text scramble" "text descramble" "text tokens" "pic to-png" \
  "pic from-png" "font sheet" "snd decode" "snd encode" "vars" "script dump" "scene dump" "scene path" \
  "scene make"; do
  grep -q "vqtool $c " err.txt || fail "usage: no line for vqtool $c"
done
head -n 1 err.txt | grep -q '^usage: vqtool ' || fail "usage: the first line is not a usage line"
[ "$(grep -c '^usage: ' err.txt)" -eq 1 ] || fail "usage: more than one usage block"
finish
