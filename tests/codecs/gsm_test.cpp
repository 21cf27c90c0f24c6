// GSM 06.10 against the reference decoder with its 65-byte packing, and the framing rules.
#include <gsm.h>

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "codec_fixture.h"

using namespace codec_test;

namespace {

// The reference decoder over whole blocks, one decoder state for the whole call.
std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& coded) {
  gsm g = gsm_create();
  int one = 1;
  // With this option a block holds two 260-bit frames packed into 65 bytes, so the 160-sample
  // halves must be decoded in order on the same state.
  gsm_option(g, GSM_OPT_WAV49, &one);
  std::vector<int16_t> out;
  std::vector<uint8_t> block(kGsmBlockSize);
  for (size_t at = 0; at + kGsmBlockSize <= coded.size(); at += kGsmBlockSize) {
    // gsm_decode takes a non-const pointer, so each block is copied out of the const input first.
    std::memcpy(block.data(), coded.data() + at, kGsmBlockSize);
    gsm_signal frames[320];
    EXPECT_EQ(gsm_decode(g, block.data(), frames), 0);
    // The first decode call consumes 33 bytes and the second the remaining 32, because the frame
    // boundary falls in the middle of byte 32.
    EXPECT_EQ(gsm_decode(g, block.data() + 33, frames + 160), 0);
    out.insert(out.end(), frames, frames + 320);
  }
  gsm_destroy(g);
  return out;
}

// A voice-like signal (a gliding pitch with formant-ish partials and bursts of noise)
// through the reference encoder, so the blocks are the kind an encoder makes.
std::vector<uint8_t> EncodedSpeech(size_t blocks) {
  gsm g = gsm_create();
  int one = 1;
  gsm_option(g, GSM_OPT_WAV49, &one);
  std::mt19937 rng(11);
  std::vector<uint8_t> coded(blocks * kGsmBlockSize);
  double phase = 0;
  for (size_t b = 0; b < blocks; ++b) {
    gsm_signal pcm[320];
    for (size_t i = 0; i < 320; ++i) {
      const double t = static_cast<double>(b * 320 + i) / 8000.0;
      // The phase is accumulated rather than computed from t, so the pitch glides between 60 and
      // 180 Hz without jumps, across block borders too.
      phase += 2 * M_PI * (120 + 60 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
      const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
      double v = 0;
      for (int k = 1; k <= 12; ++k) v += std::sin(k * phase) / k;
      v *= 9000 * envelope;
      // Noise replaces the voice in the last ten of every thirty blocks (20 to 29, 50 to 59 and so
      // on), at -8000 to 8000 and without the envelope.
      if ((b / 10) % 3 == 2) v = static_cast<double>(static_cast<int>(rng() % 16001) - 8000);
      pcm[i] = static_cast<gsm_signal>(std::clamp(v, -32768.0, 32767.0));
    }
    gsm_encode(g, pcm, coded.data() + b * kGsmBlockSize);
    // The encoder splits the other way round from the decoder: 32 bytes for the first frame, then
    // 33, which begin with the four bits left over from it.
    gsm_encode(g, pcm + 160, coded.data() + b * kGsmBlockSize + 32);
  }
  gsm_destroy(g);
  return coded;
}

// Decodes all whole blocks in one call. A block gives 320 samples of 2 bytes, hence 640, and a
// short count from the decoder fails the calling test.
std::vector<int16_t> OurDecode16(const std::vector<uint8_t>& coded) {
  std::vector<uint8_t> out(coded.size() / kGsmBlockSize * 640);
  const uint32_t n = GsmDecode16(coded.data(), static_cast<uint32_t>(coded.size()), out.data(), out.size());
  EXPECT_EQ(n, out.size());
  return Samples(out);
}

TEST(GsmReference, EqualsTheReferenceDecoderBitForBit) {
  struct Case {
    const char* what;
    std::vector<uint8_t> coded;
  };
  std::vector<uint8_t> edges;  // every field at its smallest, then at its largest
  edges.insert(edges.end(), 30 * kGsmBlockSize, 0x00);
  edges.insert(edges.end(), 30 * kGsmBlockSize, 0xFF);
  // Whole blocks alternate between the two bit patterns, 0xAA in even blocks and 0x55 in odd ones.
  for (size_t b = 0; b < 30; ++b)
    for (size_t i = 0; i < kGsmBlockSize; ++i) edges.push_back(static_cast<uint8_t>(b & 1 ? 0x55 : 0xAA));
  const Case cases[] = {{"random blocks", RandomBytes(400 * kGsmBlockSize, 0x65)},
                        {"encoded speech", EncodedSpeech(300)},
                        {"all-zero, all-one and alternating bits", edges}};
  for (const Case& c : cases) {
    const auto ours = OurDecode16(c.coded);
    const auto reference = ReferenceDecode(c.coded);
    // Must hold before the loop below, which indexes both vectors by the length of ours.
    ASSERT_EQ(ours.size(), reference.size()) << c.what;
    for (size_t i = 0; i < ours.size(); ++i) {
      ASSERT_EQ(ours[i], reference[i]) << c.what << ": sample " << i << " (block " << i / 320 << ")";
      ASSERT_EQ(ours[i] & 7, 0) << c.what << ": the low three bits are cleared";
    }
  }
}

TEST(GsmFraming, WholeBlocksThatFitTheCoded) {
  struct Case {
    uint32_t codedLength;
    size_t capacity;
    // Expected return values in bytes: 640 per block for 16-bit output, 320 for 8-bit.
    uint32_t want16, want8;
  };
  // Both limits round down to whole blocks: 129 coded bytes hold one block, and 195 hold three, of
  // which 1280 bytes of room take two at 16 bits but all three at 8 bits (960). With 639 bytes of
  // room no 16-bit block fits, yet one 8-bit block does.
  const Case cases[] = {
      {130, 4096, 1280, 640}, {129, 4096, 640, 320}, {64, 4096, 0, 0},  {0, 4096, 0, 0},
      {195, 1280, 1280, 960}, {130, 639, 0, 320},    {130, 319, 0, 0},
  };
  // Long enough for the largest coded length in the table, 195.
  const auto coded = RandomBytes(200, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "coded " << c.codedLength << ", capacity " << c.capacity);
    std::vector<uint8_t> out(c.capacity, 0xAA);
    EXPECT_EQ(GsmDecode16(coded.data(), c.codedLength, out.data(), out.size()), c.want16);
    for (size_t i = c.want16; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << "16-bit: byte " << i << " written";
    // Restores the marker bytes that the 16-bit pass overwrote, so the 8-bit check starts afresh.
    std::fill(out.begin(), out.end(), 0xAA);
    EXPECT_EQ(GsmDecode8(coded.data(), c.codedLength, out.data(), out.size()), c.want8);
    for (size_t i = c.want8; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << "8-bit: byte " << i << " written";
  }
}

TEST(GsmFraming, EightBitOutputIsTheHighByteWithItsTopBitFlipped) {
  const auto coded = RandomBytes(20 * kGsmBlockSize, 8);
  const auto wide = OurDecode16(coded);
  std::vector<uint8_t> narrow(20 * 320);
  ASSERT_EQ(GsmDecode8(coded.data(), static_cast<uint32_t>(coded.size()), narrow.data(), narrow.size()), narrow.size());
  // Flipping the top bit turns signed into unsigned: a sample of 0 becomes 0x80 and -32768 becomes
  // 0x00.
  for (size_t i = 0; i < wide.size(); ++i)
    ASSERT_EQ(narrow[i], ((static_cast<uint16_t>(wide[i]) >> 8) ^ 0x80)) << "sample " << i;
}

// Each call starts from a fresh state; within a call the blocks run on one state.
TEST(GsmFraming, EachCallDecodesIndependently) {
  const auto ab = RandomBytes(2 * kGsmBlockSize, 12);
  const std::vector<uint8_t> b(ab.begin() + kGsmBlockSize, ab.end());
  const auto bAlone = OurDecode16(b);
  EXPECT_EQ(OurDecode16(b), bAlone) << "decoding B twice";
  const auto both = OurDecode16(ab);
  // Skips A's 320 samples. Were the state reset at each block, B's part would equal B decoded
  // alone.
  EXPECT_NE(std::vector<int16_t>(both.begin() + 320, both.end()), bAlone)
      << "B after A carries A's filter state";
}

}  // namespace
