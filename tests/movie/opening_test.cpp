// Opening a film: the states one per call, the start of channel 1, a film of one frame
// (also as hand-written bytes), and the sound ring after the pre-roll.
#include <algorithm>
#include <cstring>

#include "shell/bytes.h"

#include "movie/movie_fixture.h"

using namespace movie_fixture;

namespace {

void Put16(std::vector<uint8_t>& v, uint16_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// One part, one 4-pixel frame, palette kind 1 (four RGB565 words), one audio group.
std::vector<uint8_t> HandWrittenFilm() {
  std::vector<uint8_t> f = {1, 0, 0, 0x10};
  // Pre-roll header: IMA stereo, coded length of all the film's codes, loop at 0,
  // predictors 0, step index 0; then silent codes.
  Put32(f, 51);
  Put32(f, 110248 + 8);
  Put32(f, 4 * (110248 + 8));
  Put32(f, 0);
  Put16(f, 0);
  f.push_back(0);
  f.push_back(0);
  Put16(f, 0);
  Put16(f, 0);
  f.insert(f.end(), 110248, 0);
  const std::vector<uint8_t> part = {
      70, 0, 0, 0,                                      // part length, its own 4 bytes included
      66, 0, 0, 0,                                      // record length
      0, 0, 0, 0, 1, 0, 4, 0, 0, 0, 15, 0, 0, 0,        // part header: 1 frame, 4 wide, 15 fps,
      1, 0, 0, 0, 0, 0,                                 // palette kind 1
      4, 0, 14, 0, 0, 0,                                // palette chunk of 4 colours
      0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF,   // red, green, blue, white
      1, 0, 16, 0, 0, 0,                                // video chunk: delta of size 16
      0, 0, 0, 0,                                       // start 0
      0, 4, 3, 2, 1, 0,                                 // skip 0, four indices
      12, 0, 0, 0,                                      // audio block: 8 coded bytes
      0x31, 0x42, 0x53, 0x64, 0x75, 0x86, 0x97, 0x28};
  f.insert(f.end(), part.begin(), part.end());
  return f;
}

}  // namespace

TEST_F(MovieTest, HandWrittenFilmOfOneFrameEndsInTheCallOfState5) {
  const std::vector<uint8_t> bytes = HandWrittenFilm();
  WriteBytes("ONE.AVX", bytes);
  ASSERT_EQ(OpenMovie("ONE.AVX", 0), 1);
  // Header, the pre-roll in four pieces, its decode, the part, the start.
  const std::vector<uint8_t> states = {1, 2, 2, 2, 2, 3, 4, 5};
  for (size_t i = 0; i < states.size(); ++i) {
    ASSERT_EQ(Movie.openingState, states[i]) << "call " << i;
    EXPECT_EQ(MovieStep(), i + 1 < states.size() ? 1 : 0) << "call " << i << " in state " << int(states[i]);
  }
  EXPECT_EQ(Pixel(0, 0), 0xFFFF);
  EXPECT_EQ(Pixel(1, 0), 0x001F);
  EXPECT_EQ(Pixel(2, 0), 0x07E0);
  EXPECT_EQ(Pixel(3, 0), 0xF800);
  EXPECT_EQ(Pixel(4, 0), 0) << "the window is 4 pixels wide";
  EXPECT_EQ(Movie.frameTime, 13);
  // The ring: the pre-roll's decode at 0, silence to 441,000, then the frame's 32 bytes, all
  // one decode of the film's codes.
  std::vector<uint8_t> codes(bytes.begin() + 28, bytes.begin() + 28 + 110248);
  codes.insert(codes.end(), bytes.end() - 8, bytes.end());
  const std::vector<uint8_t> expect = DecodeFilmSound(bytes.data() + 4, codes);
  EXPECT_EQ(std::memcmp(buffers.ring.data(), expect.data(), 440992), 0);
  EXPECT_EQ(std::memcmp(buffers.ring.data() + 441000, expect.data() + 440992, 32), 0);
}

TEST_F(MovieTest, OpeningReadsOneStateACallInItsPieces) {
  // A first part of more than two 32,768-byte pieces, a second part behind it.
  datakit::AvxFilm film = Film({Part(1024, 70, 1), Part(64, 2, 1)});
  const std::vector<uint8_t> bytes = datakit::WriteAvxFilm(film);
  WriteBytes("F.AVX", bytes);
  ASSERT_EQ(OpenMovie("F.AVX", 0), 1);
  fake::ClearFileCounts();
  const uint32_t first = Le32(bytes.data() + datakit::kAvxPartsOffset) - 4;
  ASSERT_GT(first, 2u * 32768u);
  std::vector<uint64_t> expect = {4, 32768, 32768, 32768, 110272 - 3 * 32768, 4};
  for (uint32_t left = first; left > 0; left -= std::min<uint32_t>(left, 32768)) expect.push_back(std::min<uint32_t>(left, 32768));
  expect.push_back(4);  // the second part's length, in the call of state 5
  size_t calls = 0;
  while (Movie.openingState != 5) {
    ASSERT_EQ(MovieStep(), 1);
    ++calls;
    EXPECT_EQ(fake::FileReadSizes().size(), calls) << "one read a call";
  }
  EXPECT_EQ(calls, 6u + (first + 32767) / 32768);
  EXPECT_EQ(SoundChannels[1].buffer.load(), 0u) << "the sound starts with the first frame";
  ASSERT_EQ(MovieStep(), 1);
  std::vector<uint64_t> reads(fake::FileReadSizes().begin(), fake::FileReadSizes().begin() + long(expect.size()));
  EXPECT_EQ(reads, expect);
  // Channel 1 plays the whole ring looping, at 2 x "MusicVol", panned 127.
  const SoundChannel& ch = SoundChannels[1];
  ASSERT_NE(ch.buffer.load(), 0u);
  EXPECT_EQ(ch.source, buffers.ring.data());
  EXPECT_EQ(ch.segmentLength, 882000u);
  EXPECT_EQ(ch.loopStart, 0u);
  EXPECT_EQ(ch.loopLength, 882000u);
  EXPECT_EQ(ch.frequency.load(), 44100);
  EXPECT_EQ(ch.pan.load(), 127);
  EXPECT_EQ(ch.flags.load() & 0x1012, 0x1012);
  EXPECT_EQ(fake::AudioBuffer(ch.buffer.load()).volume, VolumeToHundredths(80));
  EXPECT_EQ(Movie.syncMark, GetStreamPosition(1));
  EXPECT_EQ(Movie.framesDecoded, 1);
}

TEST_F(MovieTest, TheRingHoldsOneDecodeOfTheFilmsWholeSound) {
  datakit::AvxFilm one = Film({Part(32, 4, 1)});
  one.parts[0].frames[0].sound = Tone(kFrameSoundFrames, 5);
  datakit::AvxFilm several = Film({Part(32, 4, 2), Part(16, 2, 3, 9)});
  for (auto& part : several.parts)
    for (auto& frame : part.frames) frame.sound = Tone(kFrameSoundFrames / 3, uint32_t(frame.indices.size()));
  for (const datakit::AvxFilm* film : {&one, &several}) {
    SCOPED_TRACE(film == &one ? "one frame" : "two parts");
    // The ring as the heap gave it: OpenMovie clears it.
    std::fill(buffers.ring.begin(), buffers.ring.end(), 0xAA);
    ASSERT_EQ(Open(*film), 1);
    if (film == &one) {
      EXPECT_EQ(OpenAll(), 0) << "a film of one frame ends in the call of state 5";
    } else {
      EXPECT_EQ(RunToEnd(), 0);
    }
    const std::vector<uint8_t> codes = datakit::AvxCodedSound(*film);
    const std::vector<uint8_t> file = datakit::WriteAvxFilm(*film);
    const std::vector<uint8_t> expect = DecodeFilmSound(file.data() + 4, codes);
    EXPECT_EQ(std::memcmp(buffers.ring.data(), expect.data(), 440992), 0);
    for (size_t i = 440992; i < 441000; ++i) EXPECT_EQ(buffers.ring[i], 0) << "silence between, at " << i;
    const size_t rest = expect.size() - 440992;
    EXPECT_EQ(std::memcmp(buffers.ring.data() + 441000, expect.data() + 440992, rest), 0);
    EXPECT_EQ(Movie.ringWrite, 441000 + rest);
    CloseMovie();
  }
}
