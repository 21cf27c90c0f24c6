// Packed samples into sound records: hand-made files, the writers' files, damaged headers.
#include <gsm.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "codec_fixture.h"
#include "datakit/sound_writer.h"

using namespace codec_test;

namespace {

// Returns the whole buffer at its full capacity, not trimmed to the written count. The 0xAA fill
// lets a test tell bytes the unpacker stored from bytes it left alone.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& file, size_t capacity, uint32_t& written) {
  std::vector<uint8_t> out(capacity, 0xAA);
  written = UnpackSample(file.data(), file.size(), out.data(), out.size());
  return out;
}

// Reads a little-endian 32-bit field. The top byte is widened to unsigned before its shift,
// because a plain byte promotes to int and a value of 0x80 or more would reach the sign bit.
uint32_t Field(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Worked by hand from the step and index tables: codes 4, 7, F, 8, 0, 0, 1, 2 from 0, index 0.
// The codec's loop start at 0, and at the coded end (a sample coded to play once).
TEST(CodecUnpackFixture, ImaMonoByHand) {
  for (uint8_t loopStart : {0, 4}) {
    SCOPED_TRACE(::testing::Message() << "codec loop start " << int(loopStart));
    // 24 bytes of codec header, 12 of record header, then one coded word. The lengths agree: 4
    // coded bytes hold 8 codes, which decode to 8 samples, or 16 bytes.
    const std::vector<uint8_t> file = {
        50, 0, 0, 0, 4, 0, 0, 0, 16, 0, 0, 0, loopStart, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // codec header
        16, 0, 0, 0, 4, 0, 0, 0, 8, 0, 0, 0,                                              // record header
        0x74, 0x8F, 0x00, 0x21};
    uint32_t written = 0;
    const auto out = Unpack(file, 28, written);
    ASSERT_EQ(written, 28u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(file.begin() + 24, file.begin() + 36))
        << "the record header is copied as it is";
    // The low half of each byte is decoded first, so 0x74 gives code 4, then 7. Code 4 at step 7
    // adds 0 + 7 = 7 and moves the index to 2. Code 7 at step 9 adds 1 + 9 + 4 + 2 = 16, giving
    // 23, and moves the index to 10. Code F at step 19 subtracts 2 + 19 + 9 + 4 = 34, giving -11.
    EXPECT_EQ(Samples(out, 12), (std::vector<int16_t>{7, 23, -11, -16, -12, -8, 2, 19}));
  }
}

// One all-zero block; the record claims more than the block gives, so it is cut to 640.
TEST(CodecUnpackFixture, Gsm16ByHand) {
  // The codec header gives 65 coded and 0x280 = 640 decoded bytes, while the record claims 0x300 =
  // 768.
  std::vector<uint8_t> file = {
      53, 0, 0, 0, 65, 0, 0, 0, 0x80, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 3, 0, 0, 0x40, 0, 0, 0, 0x20, 0, 0, 0};
  file.resize(36 + 65 + 10, 0);  // a partial second block is ignored
  uint32_t written = 0;
  const auto out = Unpack(file, 12 + 640, written);
  ASSERT_EQ(written, 652u);
  EXPECT_EQ(Field(out, 0), 640u) << "the record length is at most the bytes decoded";
  EXPECT_EQ(Field(out, 4), 0x40u);
  EXPECT_EQ(Field(out, 8), 0x20u);
  gsm g = gsm_create();
  int one = 1;
  // In this mode two frames share a 65-byte block, the first read from 33 bytes and the second
  // from 32. The decoder object keeps track of which half is due and carries the filter state, so
  // both calls must use it in this order.
  gsm_option(g, GSM_OPT_WAV49, &one);
  gsm_signal want[320];
  gsm_decode(g, file.data() + 36, want);
  gsm_decode(g, file.data() + 36 + 33, want + 160);
  gsm_destroy(g);
  EXPECT_EQ(Samples(out, 12), std::vector<int16_t>(want, want + 320));
}

// The amplitude must stay within the 16-bit range, as nothing clamps the cast. A negative one
// turns the wave upside down.
std::vector<int16_t> Tone(size_t n, double hz, double rate, double amplitude) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return s;
}

// The writer's encoder tracks the decoder, so a smooth signal comes back close to itself.
TEST(CodecSoundWriter, PackedSampleAndMusicDecodeCloseToTheirSource) {
  const auto tone = Tone(1001, 440, 22050, 12000);
  const auto file = datakit::PackedSampleFile(tone, 400, 600);
  uint32_t written = 0;
  const auto out = Unpack(file, 12 + 2 * 1008, written);
  // 1001 samples need 126 words of 8 samples, so 1008 come out. The record length still says 2002
  // bytes, leaving the 7 padding samples outside the sound.
  ASSERT_EQ(written, 12u + 2 * 1008) << "padded to whole words";
  EXPECT_EQ(Field(out, 0), 2002u);
  EXPECT_EQ(Field(out, 4), 400u);
  EXPECT_EQ(Field(out, 8), 600u);
  SoundCodecHeader h;
  ASSERT_TRUE(ReadSoundCodecHeader(file.data(), file.size(), h));
  // Four decoded bytes come from one coded byte, so 400 becomes 100, already a multiple of the
  // 4-byte word.
  EXPECT_EQ(h.loopStart, 100u) << "the record's loop start, on its coded word";
  const auto back = Samples(out, 12);
  // The first 64 samples are skipped to give the adaptive step time to grow to the signal.
  for (size_t i = 64; i < tone.size(); ++i) ASSERT_NEAR(back[i], tone[i], 600) << "sample " << i;

  std::vector<int16_t> stereo;
  // The channels differ in pitch, size and sign, so swapping them would fail the comparison below.
  const auto left = Tone(2000, 300, 44100, 20000), right = Tone(2000, 1000, 44100, -9000);
  for (size_t i = 0; i < left.size(); ++i) stereo.insert(stereo.end(), {left[i], right[i]});
  const auto music = datakit::MusicFile(stereo, 1003);
  ASSERT_TRUE(ReadSoundCodecHeader(music.data(), music.size(), h));
  EXPECT_EQ(h.codec, kCodecImaStereo);
  EXPECT_TRUE(ValidImaHeader(h, true));
  // A stereo frame takes one coded byte and a word pair holds 8 frames, so 1003 rounds down to 125
  // x 8 = 1000, both as a frame and as a coded offset.
  EXPECT_EQ(h.loopStart, 1000u) << "frame 1003 moved down to its word pair";
  // Music has no record header, so its coded data begins right after the 24-byte codec header.
  const std::vector<uint8_t> coded(music.begin() + 24, music.end());
  std::vector<uint8_t> pcm(h.decodedLength);
  ImaStreamState s = ImaStart(h, coded, pcm, h.decodedLength);
  ImaDecodeStereo(s, 0);
  const auto decoded = Samples(pcm);
  for (size_t i = 128; i < stereo.size(); ++i) ASSERT_NEAR(decoded[i], stereo[i], 800) << "value " << i;
}

TEST(CodecSoundWriter, S16IsTheBareRecord) {
  const auto file = datakit::S16File({1, -2, 0x1234}, 2, 4);
  EXPECT_EQ(file, (std::vector<uint8_t>{6, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0xFE, 0xFF, 0x34, 0x12}));
}

// What does not fit is refused whole: an empty record and nothing decoded.
TEST(CodecUnpackRefuses, DamagedOrUnplayableFiles) {
  const auto tone = Tone(800, 200, 22050, 8000);  // 1,600 bytes, 400 coded
  struct Case {
    const char* what;
    datakit::SoundHeaderOverrides o;
    size_t capacity;
    size_t cut;  // bytes dropped from the end of the file
  };
  using O = datakit::SoundHeaderOverrides;
  // Each case changes a file that otherwise unpacks. Sizes sit just past a limit: six GSM blocks
  // give 3840 bytes and the output lacks one, and cutting 401 bytes from 436 leaves 35, one less
  // than the two headers.
  const Case cases[] = {
      {"decoded length not 4 x coded", O{.decodedLength = 1616}, 4096, 0},
      {"coded length not whole words", O{.codedLength = 398, .decodedLength = 1592}, 4096, 0},
      {"loop start off a word", O{.loopStart = 6}, 4096, 0},
      {"loop start past the coded end", O{.loopStart = 404}, 4096, 0},
      {"step index beyond the table", O{.stepIndex = 89}, 4096, 0},
      {"coded data longer than the file", O{}, 4096, 1},
      {"record longer than the decoded", O{.recordLength = 1602}, 4096, 0},
      {"record loop start beyond the record", O{.recordLoopStart = 1601, .recordLoopLength = 0}, 4096, 0},
      {"record loop past the record's end", O{.recordLoopStart = 1000, .recordLoopLength = 601}, 4096, 0},
      {"output one byte short", O{}, 12 + 1599, 0},
      {"stereo frames over the record header", O{.codec = kCodecImaStereo}, 4096, 0},
      {"8-bit output", O{.codec = kCodecGsm8}, 4096, 0},
      {"an unknown codec", O{.codec = 7}, 4096, 0},
      {"a GSM record loop past its blocks", O{.codec = kCodecGsm16, .codedLength = 390, .recordLoopStart = 1900, .recordLoopLength = 100}, 4096, 0},
      {"GSM blocks beyond the output", O{.codec = kCodecGsm16, .codedLength = 390}, 12 + 6 * 640 - 1, 0},
      {"shorter than both headers", O{}, 4096, 400 + 1},
  };
  for (const Case& c : cases) {
    auto file = datakit::PackedSampleFile(tone, 0, 0, c.o);
    file.resize(file.size() - c.cut);
    uint32_t written = 1;
    const auto out = Unpack(file, c.capacity, written);
    EXPECT_EQ(written, 0u) << c.what;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), std::vector<uint8_t>(12, 0)) << c.what;
    // The untouched fill shows that the refusal came before any sample was stored.
    for (size_t i = 12; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << c.what << ": byte " << i << " written";
  }
  // Nothing at all is written when not even the record header fits.
  const auto file = datakit::PackedSampleFile(tone);
  // The file itself is sound, so the capacity, one byte below the 12-byte record header, is the
  // only reason to refuse.
  std::vector<uint8_t> tiny(11, 0xAA);
  EXPECT_EQ(UnpackSample(file.data(), file.size(), tiny.data(), tiny.size()), 0u);
  EXPECT_EQ(tiny, std::vector<uint8_t>(11, 0xAA));
}

}  // namespace
