// IMA ADPCM against the reference decoder, chunked decoding, the loop rules and the bounds.
#include <sndfile.h>

#include <cstring>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "codec_fixture.h"

using namespace codec_test;

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

// The coded words as one block of an IMA ADPCM WAVE file (format 0x0011): the block header
// carries our initial state, and the data layout is the same.
std::vector<uint8_t> WaveBlock(const SoundCodecHeader& h, const std::vector<uint8_t>& coded, int channels) {
  const uint32_t blockAlign = 4 * static_cast<uint32_t>(channels) + static_cast<uint32_t>(coded.size());
  const uint32_t perBlock = static_cast<uint32_t>(coded.size()) * 2 / static_cast<uint32_t>(channels) + 1;
  std::vector<uint8_t> w;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  Put32(w, 4 + 28 + 12 + 8 + blockAlign);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(w, 20);
  Put16(w, 0x0011);
  Put16(w, static_cast<uint32_t>(channels));
  Put32(w, 22050);
  Put32(w, 22050 * blockAlign / perBlock);
  Put16(w, blockAlign);
  Put16(w, 4);
  Put16(w, 2);
  Put16(w, perBlock);
  w.insert(w.end(), {'f', 'a', 'c', 't'});
  Put32(w, 4);
  Put32(w, perBlock);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  Put32(w, blockAlign);
  Put16(w, static_cast<uint16_t>(h.predictor));
  w.push_back(h.stepIndex);
  w.push_back(0);
  if (channels == 2) {
    Put16(w, static_cast<uint16_t>(h.rightPredictor));
    w.push_back(h.stepIndex);
    w.push_back(0);
  }
  w.insert(w.end(), coded.begin(), coded.end());
  return w;
}

struct MemoryFile {
  const std::vector<uint8_t>* bytes;
  sf_count_t at = 0;
};
sf_count_t Length(void* u) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(u)->bytes->size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* u) {
  auto* f = static_cast<MemoryFile*>(u);
  const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : Length(u);
  f->at = base + offset;
  return f->at;
}
sf_count_t Read(void* ptr, sf_count_t count, void* u) {
  auto* f = static_cast<MemoryFile*>(u);
  const sf_count_t left = std::max<sf_count_t>(0, Length(u) - f->at);
  const sf_count_t n = std::min(count, left);
  std::memcpy(ptr, f->bytes->data() + f->at, static_cast<size_t>(n));
  f->at += n;
  return n;
}
sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* u) { return static_cast<MemoryFile*>(u)->at; }

// The reference decoder's samples with the block-header sample of each channel dropped.
std::vector<int16_t> ReferenceDecode(const SoundCodecHeader& h, const std::vector<uint8_t>& coded, int channels) {
  const auto wave = WaveBlock(h, coded, channels);
  MemoryFile file{&wave};
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) {
    ADD_FAILURE() << "the reference decoder refused the wave: " << sf_strerror(nullptr);
    return {};
  }
  std::vector<int16_t> all(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_short(sf, all.data(), info.frames);
  sf_close(sf);
  EXPECT_EQ(got, info.frames);
  return std::vector<int16_t>(all.begin() + channels, all.end());
}

std::vector<int16_t> OurDecode(const SoundCodecHeader& h, const std::vector<uint8_t>& coded, bool stereo) {
  std::vector<uint8_t> out(h.decodedLength);
  ImaStreamState s = ImaStart(h, coded, out, h.decodedLength);
  stereo ? ImaDecodeStereo(s, 0) : ImaDecodeMono(s, 0);
  EXPECT_EQ(s.bytesToProduce, 0u);
  return Samples(out);
}

struct ReferenceCase {
  const char* name;
  bool stereo;
  bool limits;  // limit-driving data, else seeded random
  int16_t predictor, rightPredictor;
  uint8_t stepIndex;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class ImaReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ImaReference, EqualsTheReferenceDecoderBitForBit) {
  const ReferenceCase& c = GetParam();
  const size_t words = 4000;  // a block must stay under 64 KB
  const auto coded = c.limits ? LimitBytes(words) : RandomBytes(4 * words, 0x5eed + c.stepIndex);
  const SoundCodecHeader h = ImaHeader(c.stereo, static_cast<uint32_t>(coded.size()), 0, c.predictor,
                                       c.stepIndex, c.rightPredictor);
  const auto ours = OurDecode(h, coded, c.stereo);
  const auto reference = ReferenceDecode(h, coded, c.stereo ? 2 : 1);
  ASSERT_EQ(ours.size(), reference.size());
  for (size_t i = 0; i < ours.size(); ++i)
    ASSERT_EQ(ours[i], reference[i]) << "sample " << i << " of " << c.name;
  if (c.limits) {
    // The data did what it was made for.
    EXPECT_NE(std::find(ours.begin(), ours.end(), 32767), ours.end()) << "the upper clamp was not met";
    EXPECT_NE(std::find(ours.begin(), ours.end(), -32768), ours.end()) << "the lower clamp was not met";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImaReference,
    ::testing::Values(ReferenceCase{"mono_random", false, false, 0, 0, 0},
                      ReferenceCase{"mono_random_top", false, false, 32767, 0, 88},
                      ReferenceCase{"mono_random_bottom", false, false, -32768, 0, 40},
                      ReferenceCase{"mono_limits", false, true, 0, 0, 0},
                      ReferenceCase{"mono_limits_top", false, true, -32768, 0, 88},
                      ReferenceCase{"stereo_random", true, false, 1000, -1000, 10},
                      ReferenceCase{"stereo_random_edges", true, false, 32767, -32768, 88},
                      ReferenceCase{"stereo_limits", true, true, -32768, 32767, 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Decoding in many calls of random sizes, across the loop point with the data in memory,
// gives the same bytes as one call.
TEST(ImaChunked, ManyCallsEqualOneCall) {
  std::mt19937 rng(77);
  for (bool stereo : {false, true}) {
    const uint32_t word = stereo ? 8 : 4, out = stereo ? 32 : 16;
    const auto coded = RandomBytes(word * 300, stereo ? 3 : 4);
    const SoundCodecHeader h = ImaHeader(stereo, static_cast<uint32_t>(coded.size()), word * 120, -500, 20, 700);
    const uint32_t total = h.decodedLength * 3;  // three passes through the loop
    std::vector<uint8_t> whole(total), pieces(total);
    ImaStreamState one = ImaStart(h, coded, whole, total);
    stereo ? ImaDecodeStereo(one, 1) : ImaDecodeMono(one, 1);
    ASSERT_EQ(one.bytesToProduce, 0u);
    ImaStreamState many = ImaStart(h, coded, pieces, 0);
    uint32_t left = total;
    while (left) {
      const uint32_t n = std::min<uint32_t>(left, out * (1 + rng() % 40));
      many.bytesToProduce = n;
      stereo ? ImaDecodeStereo(many, 1) : ImaDecodeMono(many, 1);
      ASSERT_EQ(many.bytesToProduce, 0u);
      left -= n;
    }
    EXPECT_EQ(pieces, whole) << (stereo ? "stereo" : "mono");
  }
}

// With the loop flag on, every pass after the first repeats the first pass from decoded
// offset 4 x loop start, whatever the loop start: 0 restarts from the header's predictors.
TEST(ImaLoop, EveryPassRepeatsTheLoopOfTheFirst) {
  struct Case {
    bool stereo;
    uint32_t loopStart;
  };
  const uint32_t words = 64;
  for (const Case c : {Case{false, 0}, Case{false, 100}, Case{false, 4 * (words - 1)}, Case{true, 0},
                       Case{true, 200}, Case{true, 8 * (words - 1)}}) {
    SCOPED_TRACE(::testing::Message() << (c.stereo ? "stereo" : "mono") << " loop start " << c.loopStart);
    const uint32_t word = c.stereo ? 8 : 4;
    const auto coded = RandomBytes(word * words, 9 + c.loopStart);
    const SoundCodecHeader h = ImaHeader(c.stereo, word * words, c.loopStart, 12345, 30, -23456);
    const uint32_t first = h.decodedLength, loop = h.decodedLength - 4 * c.loopStart;
    std::vector<uint8_t> out(first + 3 * loop);
    ImaStreamState s = ImaStart(h, coded, out, static_cast<uint32_t>(out.size()));
    c.stereo ? ImaDecodeStereo(s, 1) : ImaDecodeMono(s, 1);
    ASSERT_EQ(s.bytesToProduce, 0u);
    for (uint32_t pass = 0; pass < 3; ++pass)
      EXPECT_EQ(0, std::memcmp(out.data() + 4 * c.loopStart, out.data() + first + pass * loop, loop))
          << "pass " << pass + 2;
    EXPECT_EQ(s.codedPosition, c.loopStart) << "each pass ends back at the loop start";
  }
}

// Without the loop flag the running values are restored at the loop end, as streams need
// when their next read starts at the loop start.
TEST(ImaLoop, StreamReadSplitAtTheLoopEndContinuesFromTheLoopStart) {
  const auto coded = RandomBytes(8 * 50, 21);
  const SoundCodecHeader h = ImaHeader(true, 8 * 50, 8 * 20, -7, 60, 7);
  std::vector<uint8_t> looped(h.decodedLength * 2);
  ImaStreamState whole = ImaStart(h, coded, looped, static_cast<uint32_t>(looped.size()));
  ImaDecodeStereo(whole, 1);

  std::vector<uint8_t> streamed(looped.size());
  ImaStreamState s = ImaStart(h, coded, streamed, h.decodedLength);
  ImaDecodeStereo(s, 0);  // to the loop end
  ASSERT_EQ(s.codedPosition, h.loopStart);
  const std::vector<uint8_t> reread(coded.begin() + h.loopStart, coded.end());
  s.sourceBegin = s.source = reread.data();
  s.sourceEnd = reread.data() + reread.size();
  s.bytesToProduce = h.decodedLength - 4 * h.loopStart;
  ImaDecodeStereo(s, 0);
  streamed.resize(2 * h.decodedLength - 4 * h.loopStart);
  looped.resize(streamed.size());
  EXPECT_EQ(streamed, looped);
}

// The decoders stop at whichever runs out first: bytes to produce (whole words only), the
// source or the destination; ASan sees every buffer at its exact size.
TEST(ImaBounds, StopsAtTheFirstLimit) {
  struct Case {
    const char* what;
    bool stereo;
    size_t codedBytes, outBytes;
    uint32_t toProduce;
    uint32_t wantWritten, wantLeft;
  };
  const Case cases[] = {
      {"mono remainder below a word", false, 16, 64, 17, 16, 1},
      {"mono short source", false, 8, 64, 64, 32, 32},
      {"mono short destination", false, 16, 40, 64, 32, 32},
      {"mono less than one word", false, 16, 64, 15, 0, 15},
      {"stereo remainder below a pair", true, 32, 128, 63, 32, 31},
      {"stereo short source", true, 12, 128, 128, 32, 96},
      {"stereo short destination", true, 32, 63, 128, 32, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto coded = RandomBytes(c.codedBytes, 1);
    std::vector<uint8_t> out(c.outBytes, 0xAA);
    // A header that would run on past the data if the decoder trusted it.
    SoundCodecHeader h = ImaHeader(c.stereo, 4096, 0, 0, 0, 0);
    ImaStreamState s = ImaStart(h, coded, out, c.toProduce);
    c.stereo ? ImaDecodeStereo(s, 1) : ImaDecodeMono(s, 1);
    EXPECT_EQ(static_cast<uint32_t>(s.destination - out.data()), c.wantWritten);
    EXPECT_EQ(s.bytesToProduce, c.wantLeft);
    for (size_t i = c.wantWritten; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAA) << "byte " << i << " written";
  }
}

TEST(ImaHeaderCheck, AcceptsOnlyHeadersThatRunWhole) {
  struct Case {
    const char* what;
    bool stereo;
    uint32_t coded, decoded, loopStart;
    uint8_t stepIndex;
    bool valid;
  };
  const Case cases[] = {
      {"mono", false, 400, 1600, 396, 88, true},
      {"stereo", true, 400, 1600, 392, 0, true},
      {"decoded not 4 x coded", false, 400, 1604, 0, 0, false},
      {"mono coded not whole words", false, 402, 1608, 0, 0, false},
      {"stereo coded not whole pairs", true, 404, 1616, 0, 0, false},
      {"mono loop start off a word", false, 400, 1600, 2, 0, false},
      {"stereo loop start off a pair", true, 400, 1600, 4, 0, false},
      {"mono loop start at the end: played once", false, 400, 1600, 400, 0, true},
      {"stereo loop start at the end: played once", true, 400, 1600, 400, 0, true},
      {"loop start past the end", false, 400, 1600, 404, 0, false},
      {"stereo loop start past the end", true, 400, 1600, 408, 0, false},
      {"step index beyond the table", false, 400, 1600, 0, 89, false},
      {"empty", false, 0, 0, 0, 0, false},
      {"decoded length wraps", false, 0x40000004u, 16, 0, 0, false},
  };
  for (const Case& c : cases) {
    SoundCodecHeader h = ImaHeader(c.stereo, c.coded, c.loopStart, 0, c.stepIndex, 0);
    h.decodedLength = c.decoded;
    EXPECT_EQ(ValidImaHeader(h, c.stereo), c.valid) << c.what;
  }
}

}  // namespace

namespace {

// A loop rewind that would take the source below the data the caller handed in ends the
// decode there rather than read before it.
TEST(ImaBounds, LoopRewindStaysInsideTheGivenData) {
  const auto coded = RandomBytes(64, 3);
  const SoundCodecHeader h = ImaHeader(false, 64, 0, 0, 0, 0);
  std::vector<uint8_t> out(1024, 0xAA);
  ImaStreamState s = ImaStart(h, coded, out, 1024);
  s.sourceBegin = coded.data() + 32;  // only the second half counts as held
  ImaDecodeMono(s, 1);
  EXPECT_EQ(s.destination - out.data(), 16 * 16) << "one pass, then the stop";
  EXPECT_EQ(s.bytesToProduce, 1024u - 256u);
  EXPECT_EQ(s.source, s.sourceEnd);
}

}  // namespace
