// Playing a film: the video chunk types, frame times, the sync on the sound ring, falling
// behind and catching up, and every kind of damage answering -1.
#include <algorithm>
#include <functional>
#include <numeric>

#include "movie/movie_fixture.h"

using namespace movie_fixture;
using datakit::AvxVideo;

// Plays small films built by the test and checks what the player leaves behind: pixels on the
// screen, bytes in the sound ring, tick times and volume. Open takes a film, OpenAll brings the
// player to its first decoded frame, and MovieStep or RunToEnd carry on while the answer is 1,
// until 0 for the end or -1 for a failure. The tests read the shared Movie state between steps and
// sometimes overwrite its ringWrite to set up a case. The clock and the sound device are fakes
// that the tests advance separately, so either can be made to lag. In the loops over cases
// CloseMovie ends each pass, so the next film can be opened.
TEST_F(MovieTest, VideoChunkTypesByPaletteKindOnBothDisplays) {
  struct Case {
    AvxVideo video;
    uint8_t kind;
    int32_t is555;
  };
  std::vector<Case> cases;
  for (AvxVideo v : {AvxVideo::Delta, AvxVideo::Rle, AvxVideo::Repeat})
    for (uint8_t kind : {0, 1})
      for (int32_t is555 : {0, 1}) cases.push_back({v, kind, is555});
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(int(c.video)) + ", palette kind " + std::to_string(c.kind) +
                 (c.is555 ? ", RGB555" : ", RGB565"));
    DisplayState.Is555 = c.is555;
    std::fill(screen.screen.begin(), screen.screen.end(), 0);
    datakit::AvxPart part = Part(16, 2, 1, 0, 15, c.kind);
    part.frames.push_back(Frame(16, 2, 7, c.video));
    const datakit::AvxFilm film = Film({part});
    ASSERT_EQ(Open(film), 1);
    EXPECT_EQ(RunToEnd(), 0) << MovieFailure();
    EXPECT_EQ(Movie.framesDecoded, 2) << "a repeat counts as a frame";
    const std::vector<uint8_t>& shown = c.video == AvxVideo::Repeat ? part.frames[0].indices : part.frames[1].indices;
    const datakit::AvxPalette palette = RampPalette();
    size_t wrong = 0;
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < 16; ++x) wrong += Pixel(x, y) != Colour(palette, shown[y * 16 + x], c.kind);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Pixel(16, 0), 0) << "nothing right of the frame's width";
    EXPECT_EQ(Movie.ringWrite, 441000u + 2 * 64 * 4) << "both frames' sound is queued";
    CloseMovie();
  }
}

TEST_F(MovieTest, FrameTimeIs200TicksOverTheFrameRate) {
  AppState.soundAvailable = 0;  // no sync correction
  struct Case {
    uint16_t fps;
    int32_t ticks;
  };
  // The time is a whole number of 5 ms ticks, rounded down: 200 / 15 is 13.3 and gives 13, 200 /
  // 25 gives 8, and 1 frame per second gives 200.
  for (const Case c : {Case{15, 13}, Case{25, 8}, Case{1, 200}}) {
    SCOPED_TRACE(std::to_string(c.fps) + " fps");
    ASSERT_EQ(Open(Film({Part(8, 1, 3, 0, c.fps)})), 1);
    ASSERT_EQ(OpenAll(), 1);
    EXPECT_EQ(Movie.frameTime, c.ticks);
    // The next frame comes when its time has passed since the first.
    uint32_t guard = 0;
    // The guard ends the loop if the second frame never comes, so a fault shows as a failed check
    // and not as a hang.
    while (Movie.framesDecoded == 1 && guard++ < 1000) {
      // One tick a step, so the loop stops on the very tick the frame is decoded and the check
      // below can ask for equality instead of a lower bound.
      fake::Advance(5);
      ASSERT_EQ(MovieStep(), 1);
    }
    EXPECT_EQ(int32_t(CurrentTick() - TimerService.frameMark.load()), c.ticks);
    CloseMovie();
  }
}

TEST_F(MovieTest, SyncMovesTheNextFrameByTheLeadsDistanceFrom220) {
  struct Case {
    int32_t lead;
    int32_t correction;
    uint32_t played;  // device frames heard before; 200,000 are 800,000 of the ring's bytes
  };
  // The lead is counted in steps of 2,000 bytes between the heard and the written position, and
  // the correction is the lead minus 220: 200 gives -20, 41 gives -179.
  for (const Case c : {Case{200, -20, 4410}, Case{240, 20, 4410}, Case{220, 0, 4410},
                       Case{219, -1, 4410},
                       // The write position has wrapped round the ring's end, the heard one not.
                       Case{200, -20, 200000}, Case{240, 20, 200000}, Case{41, -179, 200000}}) {
    SCOPED_TRACE("lead " + std::to_string(c.lead) + " after " + std::to_string(c.played));
    ASSERT_EQ(Open(Film({Part(8, 1, 3)})), 1);
    ASSERT_EQ(OpenAll(), 1);
    // The device has played a while; the ring's write position is set so much ahead.
    for (uint32_t heard = 0; heard < c.played; heard += 441) {
      fake::AdvanceAudio(441);
      SoundTimerTick();
    }
    const uint32_t p = GetStreamPosition(1);
    ASSERT_GT(p, 0u);
    // The extra 1,999 is the largest remainder that still divides down to the same lead, so
    // rounding up would show. With p at 800,000, lead 41 gives 883,999, which wraps to 1,999.
    Movie.ringWrite = (p + uint32_t(c.lead) * 2000 + 1999) % kMovieRingBytes;
    // Makes sure the long cases really have the written position below the heard one and the short
    // ones do not; otherwise the wrap would go untested.
    ASSERT_EQ(Movie.ringWrite < p, c.played > 4410) << "p " << p << ", written to " << Movie.ringWrite;
    // Read before the second frame, because decoding that frame moves dueTime by the 13 ticks of a
    // frame plus the correction: for lead 200 by -20 + 13 = -7.
    const int32_t due = Movie.dueTime;
    uint32_t guard = 0;
    while (Movie.framesDecoded == 1 && guard++ < 1000) {
      fake::Advance(5);
      ASSERT_EQ(MovieStep(), 1);
    }
    EXPECT_EQ(Movie.dueTime, due + c.correction + 13);
    CloseMovie();
  }
}

// A frame's sound queued near the ring's end goes on at its start: the bytes are those the
// same frames queue in the middle of the ring, split at 882,000.
TEST_F(MovieTest, TheSoundRingWrapsRoundItsEnd) {
  std::vector<uint8_t> queued[2];
  // The second start leaves 100 bytes before the end. The two remaining frames queue 512 bytes, so
  // the first of them is split 100 + 156 and the other lies wholly after the wrap.
  const uint32_t starts[2] = {1000, kMovieRingBytes - 100};
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(starts[run]);
    ASSERT_EQ(Open(Film({Part(8, 1, 3)})), 1);
    ASSERT_EQ(OpenAll(), 1);
    ASSERT_EQ(Movie.framesDecoded, 1);
    // Moved only after the first frame, whose sound was queued at the old position; both runs then
    // queue the same two frames from the chosen start.
    Movie.ringWrite = starts[run];
    ASSERT_EQ(RunToEnd(), 0) << MovieFailure();
    EXPECT_EQ(Movie.ringWrite, (starts[run] + 2 * 64 * 4) % kMovieRingBytes) << "two frames' sound";
    for (uint32_t k = 0; k < 2 * 64 * 4; ++k)
      queued[run].push_back(buffers.ring[(starts[run] + k) % kMovieRingBytes]);
    CloseMovie();
  }
  EXPECT_EQ(queued[1], queued[0]);
  // Two silent runs would compare equal too, so at least one byte has to differ from zero.
  EXPECT_NE(std::count(queued[0].begin(), queued[0].end(), 0), std::ptrdiff_t(queued[0].size()))
      << "the frames have sound";
}

// A part that is not in yet: the player mutes, reads 8,192 bytes a call while it buffers,
// and after the whole part is in resumes at 2 x "MusicVol" once the ring has come back to
// where it was heard at the last frame.
TEST_F(MovieTest, FallingBehindMutesBuffersIn8192ByteStepsAndResumes) {
  // Large frames make the second part take many reads, so the buffering lasts long enough for the
  // per-call sizes to be measured.
  datakit::AvxPart big = Part(1024, 60, 2, 3);
  for (auto& f : big.frames) f.full = true;
  ASSERT_EQ(Open(Film({Part(8, 1, 1), big})), 1);
  ASSERT_EQ(OpenAll(), 1);
  const uint32_t id = SoundChannels[1].buffer.load();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(80));
  std::vector<uint32_t> perCall;
  bool muted = false;
  int32_t r = 1;
  for (int i = 0; i < 2000 && r == 1; ++i) {
    const size_t before = fake::FileReadSizes().size();
    // Only the clock moves in this loop, not the sound device, so the heard position stays near
    // that of the last frame and the resume does not have to wait for a trip round the ring.
    fake::Advance(5);
    r = MovieStep();
    const auto& sizes = fake::FileReadSizes();
    // Sums only the reads added since `before`, which are those of this one MovieStep.
    const uint64_t bytes = std::accumulate(sizes.begin() + long(before), sizes.end(), uint64_t{0});
    // Values from 1 up to below kMovieResyncCount are the steps that still read; at
    // kMovieResyncCount the data is in and the player waits for the sound position.
    if (Movie.buffering > 0 && Movie.buffering < kMovieResyncCount) {
      perCall.push_back(uint32_t(bytes));
      muted = muted || fake::AudioBuffer(id).volume == kSilenceHundredths;
    }
  }
  EXPECT_EQ(r, 0) << MovieFailure();
  ASSERT_GE(perCall.size(), 4u);
  // The last call is left out because it reads whatever remains, which may be less than 8,192
  // bytes.
  for (size_t i = 0; i + 1 < perCall.size(); ++i) EXPECT_EQ(perCall[i], 8192u) << "call " << i;
  EXPECT_TRUE(muted);
  EXPECT_EQ(Movie.partsFinished, 2) << "the second part played";
  EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(80)) << "resumed";
}

// The clock jumps 614 ticks: 13 until the second frame is due and 601 beyond that, one more than
// the 600 allowed.
TEST_F(MovieTest, MoreThan600TicksLateWaitsForTheRingToComeBackToTheLastFrame) {
  ASSERT_EQ(Open(Film({Part(8, 1, 4)})), 1);
  ASSERT_EQ(OpenAll(), 1);
  const uint32_t id = SoundChannels[1].buffer.load();
  const uint32_t mark = Movie.syncMark;
  // Away for more than 3 s while the sound went on 20,000 bytes.
  fake::Advance(601 * 5 + 13 * 5);
  // Ten times 500 device frames of 4 bytes are 20,000 bytes, just outside the 16,384 within which
  // the player would resume at once.
  for (int i = 0; i < 10; ++i) {
    fake::AdvanceAudio(500);
    SoundTimerTick();
  }
  ASSERT_EQ(MovieStep(), 1);
  EXPECT_EQ(fake::AudioBuffer(id).volume, kSilenceHundredths) << "muted";
  EXPECT_EQ(Movie.buffering, kMovieResyncCount) << "nothing more to read: resynchronise";
  for (int i = 0; i < 3; ++i) {
    fake::Advance(5);
    ASSERT_EQ(MovieStep(), 1);
  }
  EXPECT_EQ(Movie.buffering, kMovieResyncCount) << "20,000 bytes away: waits";
  EXPECT_EQ(Movie.framesDecoded, 1);
  // Round the ring until the position is back within 16,384 bytes of the mark.
  while (true) {
    // The distance is the plain difference of the two offsets, not the shorter way round. Each
    // pass moves 4,000 bytes, far less than the 32,768-byte window, so the position cannot jump
    // over it.
    const uint32_t p = GetStreamPosition(1);
    const int64_t d = int64_t(p) - int64_t(mark);
    if ((d < 0 ? -d : d) <= 16384) break;
    fake::AdvanceAudio(1000);
    SoundTimerTick();
  }
  ASSERT_EQ(MovieStep(), 1);
  EXPECT_EQ(Movie.buffering, 0);
  EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(80)) << "2 x MusicVol again";
  EXPECT_EQ(RunToEnd(), 0);
}

TEST_F(MovieTest, AudioBlocksDecodeWholeGroupsOf8CodedBytes) {
  datakit::AvxFilm film = Film({Part(8, 1, 1)});
  // 69 coded bytes hold 8 groups of 8 and 5 left over. The groups give 64 sound frames of 4 bytes,
  // or 256 bytes of ring.
  film.parts[0].frames[0].audioExtraBytes = 5;  // 64 frames = 64 coded bytes, then 5 more
  ASSERT_EQ(Open(film), 1);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Movie.ringWrite, 441000u + 4 * 64) << "the 5 bytes make no group";
}

TEST_F(MovieTest, MovieStepWithNoFilmAnswersMinus1) {
  EXPECT_EQ(MovieStep(), -1);
  ASSERT_EQ(Open(Film({Part(8, 1, 1)})), 1);
  EXPECT_EQ(RunToEnd(), 0);
  CloseMovie();
  EXPECT_EQ(MovieStep(), -1) << "after CloseMovie";
  EXPECT_EQ(OpenMovie("MISSING.AVX", 0), -1);
  EXPECT_EQ(MovieStep(), -1) << "after a failed open";
}

// Each damage answers -1 within a bounded number of steps, under the sanitizers.
TEST_F(MovieTest, DamagedFilmsAnswerMinus1) {
  struct Case {
    const char* name;
    std::function<void(datakit::AvxFilm&)> damage;
    const char* reason;
  };
  const size_t firstPart = datakit::kAvxPartsOffset;
  const std::vector<Case> cases = {
      {"byte 3", [](datakit::AvxFilm& f) { f.mark = 0x11; }, "not a film (byte 3 is not 0x10)"},
      {"no parts", [](datakit::AvxFilm& f) { f.partCount = 0; }, "a film of no parts"},
      {"cut in the pre-roll", [](datakit::AvxFilm& f) { f.truncateTo = 50000; }, "the file ends inside a part"},
      {"cut in the first part", [&](datakit::AvxFilm& f) { f.truncateTo = firstPart + 30; }, "the file ends inside a part"},
      {"cut in the last frame", [](datakit::AvxFilm& f) { f.truncateTo = datakit::WriteAvxFilm(f).size() - 3; },
       "the file ends inside a frame"},
      {"frame counts never reached", [](datakit::AvxFilm& f) { f.parts[1].frameCount = 9; }, "the file ends inside a frame"},
      {"0 fps", [](datakit::AvxFilm& f) { f.parts[1].fps = 0; }, "a part plays at 0 frames per second"},
      {"palette of 257 words", [](datakit::AvxFilm& f) {
         // The extra 2 bytes are one 16-bit word more than the 256 a palette may hold.
         f.parts[0].paletteKind = 1;
         f.parts[0].frames[0].paletteExtraBytes = 2;
       }, "a palette chunk holds more than 256 colours"},
      {"sound of more than 88,200 bytes", [](datakit::AvxFilm& f) {
         // 22,056 coded bytes decode to 88,224, over the 88,200 limit. One group of 8 fewer gives
         // 88,192 and would fit, so this is the smallest block refused. The 64 bytes the frame
         // already has are taken off.
         f.parts[1].frames[1].audioExtraBytes = 22056 - 64;
       }, "an audio block is larger than the decode buffer"},
      {"audio length past the record", [](datakit::AvxFilm& f) { f.parts[1].frames[0].audioLength = 100000; },
       "an audio block runs past its frame"},
      {"record length past the part", [](datakit::AvxFilm& f) { f.parts[1].frames[1].recordLength = 1000000; },
       "a frame record runs past its part"},
      {"part longer than the data buffer", [](datakit::AvxFilm& f) { f.parts[1].length = (1u << 21) + 5; },
       "a part is longer than the data buffer"},
      {"part length below 4", [](datakit::AvxFilm& f) { f.parts[1].length = 3; }, "a part length is below 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so one damage does not carry over into the next.
    datakit::AvxFilm film = Film({Part(8, 2, 2), Part(8, 2, 3, 5)});
    c.damage(film);
    // Opening succeeds even for a damaged film; the fault comes out only while the film is
    // stepped.
    ASSERT_EQ(Open(film), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunToEnd(nullptr, 20000), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(MovieFailure(), c.reason);
    EXPECT_NE(err.find(std::string("Film F.AVX: ") + c.reason), std::string::npos) << err;
    EXPECT_EQ(CloseMovie(), 1);
  }
}

TEST_F(MovieTest, AReadFailureAnswersMinus1) {
  for (uint64_t k : {1, 3, 7, 9}) {
    SCOPED_TRACE("read " + std::to_string(k));
    ASSERT_EQ(Open(Film({Part(8, 2, 2), Part(8, 2, 3, 5)})), 1);
    // Handler and failure are armed after Open has answered 1, so the failing read falls into the
    // playing.
    SetFileErrorHandler(GiveUp);
    fake::FailFileOp(fake::FileOp::Read, k);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunToEnd(nullptr, 20000), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(MovieFailure(), "read error");
    CloseMovie();
    fake::ClearFileCounts();
  }
}

TEST_F(MovieTest, PartsOfAnySizesInAnyOrderPlayToTheEnd) {
  // A last part already loaded whole while the one before it is still decoded, or still
  // loading when its turn comes.
  struct Case {
    const char* name;
    std::vector<datakit::AvxPart> parts;
  };
  const Case cases[] = {
      {"large, then small", {Part(64, 16, 2), Part(8, 1, 1, 5)}},
      {"small, then large", {Part(8, 1, 1), Part(64, 16, 2, 5)}},
      {"over a read piece, then small", {Part(256, 64, 3), Part(8, 1, 1, 5)}},
      {"large, small, small", {Part(256, 64, 3), Part(16, 2, 2, 5), Part(8, 1, 1, 9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(Film(c.parts)), 1);
    EXPECT_EQ(RunToEnd(), 0) << MovieFailure();
    // An end reached by skipping a part would also answer 0, so the finished parts are counted as
    // well.
    EXPECT_EQ(Movie.partsFinished, c.parts.size());
    CloseMovie();
  }
}
