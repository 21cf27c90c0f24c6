// Music streams: what the device plays from an IMA file equals one whole decode of it,
// across its loop; bad or missing files leave the music silent.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "sound_fixture.h"
#include "datakit/sound_writer.h"

namespace {

class StreamTest : public SoundTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter("vq_sound_test"));
    SoundTest::SetUp();
    // The tests run the tick on the main thread, where the default hook would open a box
    // and end the program: note each failure instead and let the read give up, as the
    // game's timer thread does.
    IoErrors().clear();
    SetFileErrorHandler(&NoteIoError);
  }
  void TearDown() override {
    SetFileErrorHandler(nullptr);
    SoundTest::TearDown();
    folder_.Leave();
  }
  static std::vector<std::string>& IoErrors() {
    static std::vector<std::string> errors;
    return errors;
  }
  static uint8_t NoteIoError(int8_t code, const char* name) {
    IoErrors().push_back(std::to_string(code) + " " + name);
    return 0;
  }
  static void Write(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(datakit::WriteBytes(name, bytes)) << name;
  }

  ScratchFolder folder_;
};

std::vector<int16_t> Noise(size_t frames, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-12000, 12000);
  std::vector<int16_t> v(2 * frames);
  for (int16_t& s : v) s = int16_t(d(rng));
  return v;
}

// The file decoded in one call, wrapping at its end to the loop start, `bytes` long.
std::vector<uint8_t> WholeDecode(const std::vector<uint8_t>& file, size_t bytes) {
  ImaStreamState s;
  EXPECT_TRUE(ReadSoundCodecHeader(file.data(), file.size(), s.header));
  std::vector<uint8_t> out(bytes);
  s.sourceBegin = s.source = file.data() + kSoundCodecHeaderSize;
  s.sourceEnd = file.data() + file.size();
  s.destination = out.data();
  s.destinationEnd = out.data() + out.size();
  s.bytesToProduce = uint32_t(bytes);
  ImaDecodeStereo(s, 1);
  return out;
}

}  // namespace

TEST_F(StreamTest, PlaysOneWholeDecodeAcrossTheLoop) {
  struct Case { uint32_t frames, loopFrame; };
  // Stereo frames of 4 bytes: the first fill, one refill chunk, and one IMA word pair.
  constexpr uint32_t kFirstFill = 2 * kStreamDecodedPerChannel / 4;
  constexpr uint32_t kChunk = 2 * kStreamChunkPerChannel / 4;
  constexpr uint32_t kWordPair = 8;
  // The steady ticks below refill one chunk at a time, so a file of the first fill plus
  // whole chunks ends exactly where a refill ends, and a loop of one word pair ends with
  // every refill: the rewind to the loop start is then due in the next refill.
  const Case cases[] = {
      {200000, 0},
      {190000, 150000},
      {kFirstFill + kChunk, 0},
      {kFirstFill + 2 * kChunk, 0},
      {190000, 190000 - kWordPair},
  };
  for (Case c : cases) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, loop at frame " << c.loopFrame);
    IoErrors().clear();
    const std::vector<uint8_t> file = datakit::MusicFile(Noise(c.frames, c.frames), c.loopFrame);
    Write("TR01.PMS", file);
    ASSERT_EQ(PlayStream(5, "TR01.PMS", 0, 0, kFlagsMusic, 44100, 127), 0);
    const uint32_t id = Id(5);
    EXPECT_EQ(fake::AudioBuffer(id).desc.bytes, 2 * kMonoRingBytes);
    PlayFor(3 * c.frames, 2205);
    EXPECT_EQ(IsChannelPlaying(5), 1) << "music loops for ever";
    const std::vector<uint8_t> heard = fake::AudioHeard(id);
    ASSERT_GE(heard.size(), 2 * 4 * size_t{c.frames}) << "played past the loop at least once";
    EXPECT_EQ(FirstDifference(heard, WholeDecode(file, heard.size())), SIZE_MAX);
    EXPECT_TRUE(IoErrors().empty()) << IoErrors().size() << " I/O errors, the first: "
                                    << IoErrors().front() << " (every read stays inside the file)";
    EXPECT_EQ(GetStreamPosition(5), SoundChannels[5].heardPosition)
        << "right after a tick the record is current";
  }
  StopChannel(5);
  EXPECT_EQ(fake::Audio().liveBuffers, 0u);
  EXPECT_EQ(fake::OpenFiles(), 0u) << "the file is closed with its channel";
}

// Music whose loop start is its coded length plays once: every decoded byte is heard, then
// silence, and the channel ends with its file closed and its buffers freed; a new stream
// then takes the channel cleanly.
TEST_F(StreamTest, MusicCodedToPlayOnceDrainsToItsEndAndStops) {
  constexpr uint32_t kFirstFill = 2 * kStreamDecodedPerChannel / 4;
  constexpr uint32_t kChunk = 2 * kStreamChunkPerChannel / 4;
  constexpr uint32_t kDecoded = 2 * kStreamDecodedPerChannel, kRing = 2 * kMonoRingBytes;
  constexpr uint32_t kStep = 2205;
  // Whole in the first fill; ending where a refill ends; inside a refill; padded to a word pair.
  for (uint32_t frames : {kFirstFill, kFirstFill + kChunk, 200000u, 190003u}) {
    SCOPED_TRACE(::testing::Message() << frames << " frames");
    IoErrors().clear();
    const std::vector<uint8_t> file = datakit::MusicFile(Noise(frames, frames), datakit::kPlayOnce);
    SoundCodecHeader h;
    ASSERT_TRUE(ReadSoundCodecHeader(file.data(), file.size(), h));
    ASSERT_EQ(h.loopStart, h.codedLength);
    Write("ONCE.PMS", file);
    ASSERT_EQ(PlayStream(5, "ONCE.PMS", 0, 0, kFlagsMusic, 44100, 127), 0);
    const uint32_t id = Id(5);
    // Well past the music, its decoded buffer and its ring.
    uint32_t played = 0;
    while (IsChannelPlaying(5) && played < frames + (kDecoded + kRing) / 4 + 20 * kStep) {
      PlayFor(kStep, kStep);
      played += kStep;
    }
    EXPECT_EQ(IsChannelPlaying(5), 0) << "the music ends";
    EXPECT_FALSE(fake::AudioBuffer(id).playing);
    EXPECT_EQ(fake::OpenFiles(), 0u) << "its file is closed at its end";
    EXPECT_EQ(SoundChannels[5].decodedBuffer, nullptr);
    const std::vector<uint8_t> heard = fake::AudioHeard(id);
    const std::vector<uint8_t> music = WholeDecode(file, h.decodedLength);
    ASSERT_GT(heard.size(), music.size()) << "all of the music is heard";
    EXPECT_EQ(FirstDifference(std::vector<uint8_t>(heard.begin(), heard.begin() + music.size()), music), SIZE_MAX);
    EXPECT_TRUE(std::all_of(heard.begin() + music.size(), heard.end(), [](uint8_t b) { return b == 0; }))
        << "then silence";
    EXPECT_LE(heard.size() - music.size(), size_t{kDecoded + kRing + 4 * kStep}) << "and no more than the drain";
    EXPECT_TRUE(IoErrors().empty()) << IoErrors().size() << " I/O errors";
    const uint32_t silent = fake::AudioBuffer(id).cursor;
    PlayFor(10 * kStep);
    EXPECT_EQ(fake::AudioBuffer(id).cursor, silent) << "an ended channel stays still";

    ASSERT_EQ(PlayStream(5, "ONCE.PMS", 0, 0, kFlagsMusic, 44100, 127), 0) << "over the ended stream";
    PlayFor(20000);
    EXPECT_EQ(IsChannelPlaying(5), 1);
    EXPECT_EQ(fake::Audio().liveBuffers, 1u);
    EXPECT_EQ(fake::OpenFiles(), 1u);
    StopChannel(5);
    EXPECT_EQ(fake::Audio().liveBuffers, 0u);
    EXPECT_EQ(fake::OpenFiles(), 0u);
  }
}

TEST_F(StreamTest, ReplacingAStreamFreesTheOldOnce) {
  const std::vector<uint8_t> file = datakit::MusicFile(Noise(180000, 7), 0);
  Write("A.PMS", file);
  ASSERT_EQ(PlayStream(5, "A.PMS", 0, 0, kFlagsMusic, 44100, 100), 0);
  PlayFor(20000);
  ToggleChannelPause(5);
  ASSERT_EQ(PlayStream(5, "A.PMS", 0, 0, kFlagsMusic, 44100, 100), 0) << "over a paused stream";
  PlayFor(20000);
  ASSERT_EQ(PlayStream(6, "A.PMS", 0, 0, kFlagsMusic, 44100, 100), 0) << "the second stream channel";
  PlayFor(20000);
  EXPECT_EQ(fake::OpenFiles(), 2u);
  EXPECT_EQ(fake::Audio().liveBuffers, 2u);
  ShutdownSound();
  EXPECT_EQ(fake::OpenFiles(), 0u) << "shut-down closes the streams";
}

TEST_F(StreamTest, BadOrMissingFilesLeaveTheMusicSilent) {
  const std::vector<int16_t> music = Noise(180000, 3);
  Write("SHORT.PMS", datakit::MusicFile(Noise(100000, 3), 0));
  Write("MONO.PMS", datakit::MusicFile(music, 0, {.codec = kCodecImaMono}));
  Write("LOOP.PMS", datakit::MusicFile(music, 0, {.loopStart = 10000000}));
  Write("LEN.PMS", datakit::MusicFile(music, 0, {.decodedLength = 4 * 360000 + 4}));
  Write("CUT.PMS", std::vector<uint8_t>(30, 0));
  // Enough for the first fill, but fewer codes than the header claims: a later refill would
  // read past the end.
  std::vector<uint8_t> claims = datakit::MusicFile(music, 0);
  claims.resize(kSoundCodecHeaderSize + 2 * kStreamDecodedPerChannel / 4 + 1000);
  Write("CLAIMS.PMS", claims);
  Write("GOOD.PMS", datakit::MusicFile(music, 0));
  platform::SetTracing(false);
  fake::BoxTexts().clear();
  for (const char* name : {"NONE.PMS", "SHORT.PMS", "MONO.PMS", "LOOP.PMS", "LEN.PMS", "CUT.PMS", "CLAIMS.PMS"})
    EXPECT_EQ(PlayStream(5, name, 0, 0, kFlagsMusic, 44100, 127), 1) << name;
  EXPECT_EQ(PlayStream(4, "GOOD.PMS", 0, 0, kFlagsMusic, 44100, 127), 1) << "streams use 5 and 6";
  EXPECT_EQ(PlayStream(5, "GOOD.PMS", 0, 0, 0x1012, 44100, 127), 1) << "only IMA streams";
  EXPECT_TRUE(fake::BoxTexts().empty()) << "no error box for music";
  EXPECT_EQ(fake::OpenFiles(), 0u);
  EXPECT_EQ(fake::Audio().liveBuffers, 0u);
  EXPECT_EQ(Id(5), 0u);
}
