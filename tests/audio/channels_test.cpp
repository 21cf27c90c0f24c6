// Sound channels on the test device: what the device plays, the laws of volume and pan,
// pauses, errors and the stereo switches.
#include <algorithm>
#include <string>
#include <thread>

#include "sound_fixture.h"

using platform::AudioResult;

namespace {

// What a channel must have played after `heard` bytes: the head of the sample once, then
// the loop forever, or silence for a sound played once.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& sample, uint32_t loopStart,
                              uint32_t loopLength, size_t heard) {
  std::vector<uint8_t> out;
  out.reserve(heard);
  // With a sample of 1,000 bytes, a loop start of 200 and a loop length of 800, byte 999 is
  // sample[999], byte 1,000 is sample[200] and byte 1,800 is sample[200] again. The wrap happens
  // at the sample's end, so a looping caller must pass a loop that ends there.
  for (size_t i = 0; i < heard; ++i) {
    if (i < sample.size())
      out.push_back(sample[i]);
    else if (loopLength == 0)
      out.push_back(0);
    else
      out.push_back(sample[loopStart + (i - sample.size()) % loopLength]);
  }
  return out;
}


}  // namespace

// ---------------------------------------------------------------- heard stream

struct HeardCase {
  const char* name;
  uint32_t length, loopStart, loopLength;
  std::vector<uint32_t> steps;  // device frames between ticks, repeated
  uint32_t granularity;         // cursor steps in bytes (0 exact)
  uint32_t totalFrames;
};

class HeardStream : public SoundTest, public ::testing::WithParamInterface<HeardCase> {};

// Alternates device advances with timer ticks, then compares the device's own log with the
// expected bytes. Looping sounds are also held to an exact byte count, sounds played once to the
// moment at which they ended.
TEST_P(HeardStream, IsTheSampleThenTheLoopOrSilence) {
  const HeardCase& c = GetParam();
  fake::SetAudioCursorGranularity(c.granularity);
  const std::vector<uint8_t> sample = Ramp(c.length);
  ASSERT_EQ(PlaySample(1, sample.data(), c.length, c.loopStart, c.loopLength, kFlagsSoundRecord,
                       22050, 127, 0),
            0);
  const uint32_t id = Id(1);
  uint32_t played = 0;  // mono at 22,050 Hz: one byte per device frame
  // Zero means that the channel has not ended yet; it is set after played has grown, so a real end
  // cannot be recorded as 0.
  uint32_t endedAt = 0;
  for (size_t k = 0; played < c.totalFrames; ++k) {
    const uint32_t n = c.steps[k % c.steps.size()];
    fake::AdvanceAudio(n);
    played += n;
    SoundTimerTick();
    if (!endedAt && !IsChannelPlaying(1)) endedAt = played;
  }
  const std::vector<uint8_t> heard = fake::AudioHeard(id);
  const std::vector<uint8_t> want = Expected(sample, c.loopStart, c.loopLength, heard.size());
  EXPECT_EQ(FirstDifference(heard, want), SIZE_MAX) << "heard " << heard.size() << " bytes";

  if (c.loopLength != 0 && c.granularity == 0) {  // a coarse cursor reports behind the log
    const size_t h = heard.size();
    // Turns a count of heard bytes into the offset of the next source byte. In the row of 150,000
    // bytes with its loop at 60,000, a count of 149,999 gives 149,999, while 150,000 and 240,000
    // both give 60,000.
    auto at = [&](size_t n) { return n < c.length ? n : c.loopStart + (n - c.length) % c.loopLength; };
    EXPECT_EQ(GetStreamPosition(1), at(h)) << "the heard position is the source offset";
    // No tick runs after this advance, so a position remembered from the last tick would be 1,000
    // bytes behind.
    fake::AdvanceAudio(1000);
    EXPECT_EQ(GetStreamPosition(1), at(h + 1000)) << "counted afresh from the cursor between ticks";
  }
  if (c.loopLength != 0) {
    EXPECT_EQ(endedAt, 0u) << "a loop plays on";
    // A frame is two bytes, so an odd total loses its last byte: in steps of 2,205 the
    // 150,000-frame row stops after 69 steps at 152,145 and must have heard 152,144.
    EXPECT_EQ(heard.size(), played - played % 2) << "nothing lost or added (whole frames)";
  } else if (c.length <= kMonoRingBytes && c.granularity == 0) {
    // A sound that fits the ring ends at the first tick at which its length was played.
    ASSERT_NE(endedAt, 0u);
    // Together with the check on the tick before, this leaves one possible step. For 22,050 bytes
    // in steps of 2,205, the total before must be under 22,050 and the total at the end must not,
    // so only the tenth tick will do.
    EXPECT_GE(endedAt, c.length);
    uint32_t before = 0, sum = 0;
    for (size_t k = 0; sum < endedAt; ++k) {
      before = sum;
      sum += c.steps[k % c.steps.size()];
    }
    EXPECT_LT(before, c.length) << "the tick before had not yet played it all";
  } else {
    ASSERT_NE(endedAt, 0u) << "a sound played once ends";
    EXPECT_GE(heard.size(), c.length) << "its last byte was heard";
    EXPECT_EQ(fake::AudioBuffer(id).playing, false) << "the ended buffer is stopped";
  }
}

// In the looping rows start plus length equals the sample's length, as Expected needs: 50,002 +
// 79,998 = 130,000. A granularity of 440 bytes is about 10 ms at 44,100 bytes a second.
INSTANTIATE_TEST_SUITE_P(
    Table, HeardStream,
    ::testing::Values(
        HeardCase{"HalfSecondOnce", 22050, 0, 0, {2205}, 0, 40000},
        HeardCase{"OnceLongerThanRing", 200000, 0, 0, {2205}, 0, 400000},
        HeardCase{"RingSizedOnce", kMonoRingBytes, 0, 0, {2205}, 0, 200000},
        HeardCase{"LoopShorterThanRing", 10000, 0, 10000, {2205}, 0, 150000},
        HeardCase{"HeadThenLoop", 150000, 60000, 90000, {2205}, 0, 500000},
        HeardCase{"LoopShorterThanATick", 1000, 200, 800, {2205}, 0, 100000},
        HeardCase{"IrregularAdvances", 130000, 50002, 79998, {997, 1499, 2203, 3, 4410}, 0, 400000},
        HeardCase{"TenMillisecondCursor", 130000, 50002, 79998, {2205, 1103}, 440, 400000},
        HeardCase{"OnceWithCoarseCursor", 30000, 0, 0, {1999, 2203}, 440, 200000}),
    [](const ::testing::TestParamInfo<HeardCase>& p) { return std::string(p.param.name); });

TEST_F(SoundTest, FilesLoopsThatDoNotFitArePlayedOnce) {
  // The vector ends at 8,000 bytes but 8,001 are asked for, so the odd byte has to be dropped
  // before anything is read. The loop would end at 6,000 + 5,000 = 11,000, beyond the sample, and
  // is given up whole rather than shortened.
  const std::vector<uint8_t> sample = Ramp(8000);
  // Loop past the end, and an odd length: whole frames inside the sample only.
  ASSERT_EQ(PlaySample(2, sample.data(), 8001, 6000, 5000, kFlagsSoundRecord, 22050, 127, 255), 0);
  EXPECT_EQ(SoundChannels[2].loopLength, 0u);
  EXPECT_EQ(SoundChannels[2].segmentLength, 8000u);
  const uint32_t id = Id(2);
  PlayFor(20000);
  EXPECT_EQ(IsChannelPlaying(2), 0);
  EXPECT_EQ(FirstDifference(fake::AudioHeard(id), Expected(sample, 0, 0, fake::AudioHeard(id).size())),
            SIZE_MAX);
}

// ---------------------------------------------------------------- laws

TEST_F(SoundTest, VolumeAndPanLawsReachTheDevice) {
  const std::vector<uint8_t> sample = Ramp(4000);
  ASSERT_EQ(PlaySample(1, sample.data(), 4000, 0, 4000, kFlagsSoundRecord, 22050, 127, 0), 0);
  const uint32_t id = Id(1);
  struct Law { int32_t in, out; };
  // The law is 1600 x ln(v x 0.007874), cut toward zero: for 64 that is 1600 x -0.6853 = -1096.5,
  // so -1096. Zero and below have no logarithm and give -10,000; 200 gives 0 like 127, so it is
  // not amplified.
  for (Law v : {Law{127, 0}, {64, -1096}, {32, -2205}, {16, -3314}, {1, -7750}, {0, -10000},
                {-5, -10000}, {200, 0}}) {
    SetChannelVolume(1, v.in);
    EXPECT_EQ(fake::AudioBuffer(id).volume, v.out) << "volume " << v.in;
  }
  SetChannelVolume64(1, 32);
  EXPECT_EQ(fake::AudioBuffer(id).volume, -1096) << "0..63 is doubled";
  // Pan follows the volume law on each side of a centre that spans 127 to 129. Past it the
  // distance is taken from 256: 192 gives 64 and so 1096, 255 gives 1 and so 7750. Pan 0 counts as
  // 1 and not as silence, and 256 + 64 acts as its low byte, 64.
  for (Law p : {Law{0, -7750}, {1, -7750}, {64, -1096}, {127, 0}, {128, 0}, {129, 0},
                {192, 1096}, {255, 7750}, {256 + 64, -1096}}) {
    SetChannelPan(1, p.in);
    EXPECT_EQ(fake::AudioBuffer(id).pan, p.out) << "pan " << p.in;
  }
  for (int32_t v = 1; v <= 127; ++v)
    EXPECT_EQ(VolumeToHundredths(v), int32_t(1600.0f * std::log(float(v) * 0.007874f)))
        << "single and double evaluation agree at " << v;
  // A plain conversion of -100 dB would leave a gain of 0.00001, so the lowest value needs a case
  // of its own.
  EXPECT_EQ(platform::AudioGain(-10000), 0.0) << "silence is exactly 0";
}

TEST_F(SoundTest, SoundRecordsPanByTheirSide) {
  const std::vector<uint8_t> sample = Ramp(4000);
  SoundRecord record{4000, 0, 0, sample.data()};
  struct Side { int16_t channel; int32_t pan; };
  // Odd channels are the left side and even ones the right; the pans are the ends of the law, as
  // pan 0 and pan 255 give them.
  for (Side s : {Side{1, -7750}, {2, 7750}, {3, -7750}, {4, 7750}}) {
    ASSERT_EQ(PlaySoundRecord(s.channel, record, 32), 0);
    EXPECT_EQ(fake::AudioBuffer(Id(s.channel)).pan, s.pan) << "channel " << s.channel;
    EXPECT_EQ(fake::AudioBuffer(Id(s.channel)).volume, -1096) << "0..63 doubled";
    EXPECT_EQ(fake::AudioBuffer(Id(s.channel)).desc.bytes, kMonoRingBytes);
  }
}

// ---------------------------------------------------------------- stereo switches

TEST_F(SoundTest, StereoCopyBySwitchSum) {
  const std::vector<uint8_t> sample(8000, 0);
  ASSERT_EQ(PlaySample(5, sample.data(), 8000, 0, 0, kFlagsFilmRing, 44100, 127, 128), 0);
  ASSERT_EQ(PlaySample(1, sample.data(), 8000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 0);
  // Packs a frame as little-endian words, left first. The cast to uint16_t comes before the shift
  // so that negative values give their two's complement bytes: -2000 is 0xF830, stored as 30 F8.
  auto frame = [](int16_t l, int16_t r) {
    std::vector<uint8_t> b(4);
    b[0] = uint8_t(uint16_t(l)); b[1] = uint8_t(uint16_t(l) >> 8);
    b[2] = uint8_t(uint16_t(r)); b[3] = uint8_t(uint16_t(r) >> 8);
    return b;
  };
  struct Case { uint8_t swap, surround; int16_t l, r, wantL, wantR; };
  // Surround negates the left input and the swap then exchanges the sides: with both on, 1000 and
  // -2000 become -1000 and -2000, then -2000 and -1000. In 16 bits -32768 has no positive partner,
  // so its negation stays -32768.
  for (Case c : {Case{0, 0, 1000, -2000, 1000, -2000}, {0, 1, 1000, -2000, -1000, -2000},
                 {2, 0, 1000, -2000, -2000, 1000}, {2, 1, 1000, -2000, -2000, -1000},
                 {0, 1, -32768, 5, -32768, 5}, {2, 1, 5, -32768, -32768, -5}}) {
    Mixer.MixerSwap = c.swap;
    Mixer.MixerSurround = c.surround;
    const std::vector<uint8_t> in = frame(c.l, c.r);
    std::vector<uint8_t> out(4);
    StereoCopy(5, out.data(), in.data(), 4);
    EXPECT_EQ(out, frame(c.wantL, c.wantR)) << int(c.swap) << "+" << int(c.surround) << " on " << c.l << "," << c.r;
    StereoCopy(1, out.data(), in.data(), 4);
    EXPECT_EQ(out, in) << "a mono channel is never altered";
  }
  Mixer.MixerSwap = 0;
  ToggleStereoSwap();
  EXPECT_EQ(Mixer.MixerSwap.load(), 2);
  ToggleStereoSwap();
  EXPECT_EQ(Mixer.MixerSwap.load(), 0);
}

// Only the audio options' toggles set the switches: the stored options do not.
TEST_F(SoundTest, SwitchesStartOffWhateverTheStoredOptionsSay) {
  // The fixture has already started sound, so it is shut down and started again with both options
  // set beforehand; an InitSound that copied them would show it now.
  ShutdownSound();
  Options.RevStereoOnOff = 1;
  Options.SurroundOnOff = 1;
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  EXPECT_EQ(Mixer.MixerSwap.load(), 0);
  EXPECT_EQ(Mixer.MixerSurround.load(), 0);
}

TEST_F(SoundTest, SwappedFilmRingIsHeardWithSidesExchanged) {
  // The switch is set before the play because no tick runs in this test: the bytes heard are those
  // PlaySample itself put into the ring.
  Mixer.MixerSwap = 2;
  std::vector<uint8_t> film(4 * 1000);
  for (size_t i = 0; i < 1000; ++i) {
    film[4 * i] = 1; film[4 * i + 1] = uint8_t(i);      // left
    film[4 * i + 2] = 2; film[4 * i + 3] = uint8_t(i);  // right
  }
  ASSERT_EQ(PlaySample(1, film.data(), uint32_t(film.size()), 0, 0, kFlagsFilmRing, 44100, 127, 128), 0);
  const uint32_t id = Id(1);
  fake::AdvanceAudio(500);
  const std::vector<uint8_t> heard = fake::AudioHeard(id);
  ASSERT_EQ(heard.size(), 2000u);
  EXPECT_EQ(heard[0], 2) << "right first";
  EXPECT_EQ(heard[2], 1);
}

// ---------------------------------------------------------------- pause

TEST_F(SoundTest, TogglePauseResumesWithoutGapOrRepeat) {
  const std::vector<uint8_t> sample = Ramp(100000);
  ASSERT_EQ(PlaySample(3, sample.data(), 100000, 20000, 80000, kFlagsSoundRecord, 22050, 127, 0), 0);
  const uint32_t id = Id(3);
  PlayFor(30000, 1777);
  ToggleChannelPause(3);
  EXPECT_EQ(GetChannelStatus(3), kChanPaused);
  EXPECT_EQ(IsChannelPlaying(3), 0);
  const size_t atPause = fake::AudioHeard(id).size();
  PlayFor(20000);
  EXPECT_EQ(fake::AudioHeard(id).size(), atPause) << "nothing plays while paused";
  ToggleChannelPause(3);
  EXPECT_EQ(IsChannelPlaying(3), 1);
  // 30,000 bytes before the pause and 150,000 after it carry the stream past the loop's seam at
  // 100,000. The log is compared from its start, so a gap or a repeat at the pause would shift the
  // bytes that follow.
  PlayFor(150000, 2203);
  const std::vector<uint8_t> heard = fake::AudioHeard(id);
  EXPECT_EQ(FirstDifference(heard, Expected(sample, 20000, 80000, heard.size())), SIZE_MAX);
}

TEST_F(SoundTest, PauseAllHoldsStreamingAndResumesOnlyWhatPlays) {
  const std::vector<uint8_t> sample = Ramp(3000);
  const std::vector<uint8_t> looped = Ramp(50000);
  ASSERT_EQ(PlaySample(1, sample.data(), 3000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 0);
  ASSERT_EQ(PlaySample(2, looped.data(), 50000, 0, 50000, kFlagsSoundRecord, 22050, 127, 255), 0);
  ASSERT_EQ(PlaySample(3, looped.data(), 50000, 0, 50000, kFlagsSoundRecord, 22050, 127, 0), 0);
  PlayFor(8820);
  ASSERT_EQ(IsChannelPlaying(1), 0) << "channel 1 ended";
  ToggleChannelPause(1);
  EXPECT_EQ(SoundChannels[1].flags & kChanPaused, 0) << "an ended sound is left alone";
  // Paused by itself before the global pause, so the later resume must tell this channel from one
  // it stopped itself.
  ToggleChannelPause(3);

  PauseAllChannels(0);
  const uint32_t write = SoundChannels[2].ringWritePosition;
  const size_t heard2 = fake::AudioHeard(Id(2)).size();
  PlayFor(10000);
  EXPECT_FALSE(fake::Audio().primaryPlaying);
  EXPECT_FALSE(fake::AudioBuffer(Id(2)).playing);
  EXPECT_EQ(SoundChannels[2].ringWritePosition, write) << "the tick stands still";
  EXPECT_EQ(fake::AudioHeard(Id(2)).size(), heard2);
  PauseAllChannels(0);  // a second one changes nothing

  PauseAllChannels(1);
  EXPECT_TRUE(fake::Audio().primaryPlaying);
  EXPECT_TRUE(fake::AudioBuffer(Id(2)).playing);
  EXPECT_FALSE(fake::AudioBuffer(Id(1)).playing) << "an ended ring stays silent";
  EXPECT_FALSE(fake::AudioBuffer(Id(3)).playing) << "a paused channel stays paused";
  PlayFor(100000);
  const std::vector<uint8_t> heard = fake::AudioHeard(Id(2));
  EXPECT_EQ(FirstDifference(heard, Expected(looped, 0, 50000, heard.size())), SIZE_MAX);
  PauseAllChannels(7);  // not a mode
  EXPECT_TRUE(fake::AudioBuffer(Id(2)).playing);
}

// ---------------------------------------------------------------- channel lifetime

TEST_F(SoundTest, PlayOnAnEndedChannelReplacesIt) {
  const std::vector<uint8_t> first = Ramp(2000);
  std::vector<uint8_t> second = Ramp(6000);
  // Two ramps may begin with the same bytes; reversing the second lets the comparison find
  // anything left over from the first sound.
  std::reverse(second.begin(), second.end());
  ASSERT_EQ(PlaySample(4, first.data(), 2000, 0, 0, kFlagsSoundRecord, 22050, 127, 255), 0);
  const uint32_t old = Id(4);
  PlayFor(8820);
  ASSERT_EQ(IsChannelPlaying(4), 0);
  EXPECT_EQ(Id(4), old) << "an ended channel keeps its buffer";
  ASSERT_EQ(PlaySample(4, second.data(), 6000, 0, 0, kFlagsSoundRecord, 22050, 127, 255), 0);
  EXPECT_FALSE(fake::AudioBuffer(old).live) << "the old buffer is released";
  EXPECT_EQ(fake::Audio().liveBuffers, 1u);
  EXPECT_EQ(SoundChannels[4].flags & kChanSampleTail, kChanSampleTail) << "fresh tail of the new sound";
  EXPECT_EQ(SoundChannels[4].tailCountdown, 6000u);
  PlayFor(20000);
  const std::vector<uint8_t> heard = fake::AudioHeard(Id(4));
  EXPECT_EQ(FirstDifference(heard, Expected(second, 0, 0, heard.size())), SIZE_MAX);
}

TEST_F(SoundTest, StopFreesTheChannelButNeverThePrimary) {
  const std::vector<uint8_t> sample = Ramp(2000);
  ASSERT_EQ(PlaySample(6, sample.data(), 2000, 0, 2000, kFlagsSoundRecord, 22050, 127, 0), 0);
  StopChannel(6);
  EXPECT_EQ(Id(6), 0u);
  EXPECT_EQ(GetChannelStatus(6), 0);
  EXPECT_EQ(GetStreamPosition(6), 0u);
  EXPECT_EQ(fake::Audio().liveBuffers, 0u);
  // Channel 0 holds the primary buffer, which liveBuffers does not count: it is 0 above while the
  // primary still plays.
  StopChannel(0);
  EXPECT_NE(Id(0), 0u);
  EXPECT_TRUE(fake::Audio().primaryPlaying);
  SetChannelVolume(6, 100);  // free channels ignore settings
  ToggleChannelPause(6);
  EXPECT_EQ(Id(6), 0u);
}

TEST_F(SoundTest, PlayRefusesWhatCannotPlay) {
  const std::vector<uint8_t> sample = Ramp(2000);
  EXPECT_EQ(PlaySample(0, sample.data(), 2000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 1);
  EXPECT_EQ(PlaySample(7, sample.data(), 2000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 1);
  EXPECT_EQ(PlaySample(1, sample.data(), 0, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 1);
  EXPECT_EQ(PlaySample(1, sample.data(), 1, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 1) << "no whole frame";
  EXPECT_EQ(PlaySample(1, sample.data(), 2000, 0, 0, 0x1810, 22050, 127, 0), 1) << "no channels";
  EXPECT_EQ(fake::Audio().creates, 0u);
  ShutdownSound();
  ShutdownSound();  // twice is harmless
  EXPECT_FALSE(fake::Audio().open);
  EXPECT_EQ(PlaySample(1, sample.data(), 2000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), 1) << "no device";
  PauseAllChannels(0);
  PauseAllChannels(1);
}

TEST_F(SoundTest, TheLockKeepsTheTickOut) {
  const std::vector<uint8_t> sample = Ramp(50000);
  ASSERT_EQ(PlaySample(1, sample.data(), 50000, 0, 50000, kFlagsSoundRecord, 22050, 127, 0), 0);
  // Gives the tick 2,205 bytes to refill; without this an unmoved write position would prove
  // nothing.
  fake::AdvanceAudio(2205);
  LockSound();
  LockSound();  // nests
  StopChannel(2);
  std::thread tick([] { SoundTimerTick(); });  // from another thread, as slot 0 runs it
  // The join ends only because the tick gives up at once when the lock is held; a waiting tick
  // would hang the test here.
  tick.join();
  EXPECT_EQ(SoundChannels[1].ringWritePosition, 0u) << "a held lock skips the pass";
  UnlockSound();
  UnlockSound();
  UnlockSound();  // one too many is ignored
  std::thread again([] { SoundTimerTick(); });
  again.join();
  EXPECT_EQ(SoundChannels[1].ringWritePosition, 2204u);
}

TEST_F(SoundTest, StartNeedsTheTimerService) {
  ShutdownSound();
  // Without the timers the tick cannot get its slot, so InitSound has to undo its own start and
  // return 1.
  CloseTimers();
  EXPECT_EQ(InitSound(1, nullptr, 44100), 1);
  EXPECT_FALSE(fake::Audio().open) << "the device is given back";
  EXPECT_EQ(Mixer.device.load(), 0u);
  ASSERT_EQ(InitTimers(nullptr), 0);
  fake::FailAudioOpen(AudioResult::NoDevice);
  EXPECT_EQ(InitSound(1, nullptr, 44100), int32_t(AudioResult::NoDevice));
  fake::FailAudioOpen(AudioResult::Ok);
  // This failure is used up by one start, as the next InitSound succeeds without clearing it; the
  // open failure above had to be cleared by hand.
  fake::FailAudioPrimaryFormat(AudioResult::InvalidParam);
  EXPECT_EQ(InitSound(1, nullptr, 44100), int32_t(AudioResult::InvalidParam));
  EXPECT_FALSE(fake::Audio().open);
  EXPECT_EQ(InitSound(1, nullptr, 44100), 0);
  EXPECT_NE(TimerSlots[0].id.load(), kFreeSlotId) << "the tick runs on slot 0";
  EXPECT_EQ(SoundChannels[0].flags.load(), kChan16Bit | 2 | kChanPlaying);
}

// ---------------------------------------------------------------- device errors

TEST_F(SoundTest, LockAndCreateErrors) {
  const std::vector<uint8_t> sample = Ramp(4000);
  struct Case { AudioResult code; uint32_t times; int32_t result; const char* box; uint32_t restores; };
  // A failed lock is met with one restore and one more try: a single BufferLost still plays, two
  // in a row give 1. InvalidParam is not retried, and OutOfMemory is retried without a box.
  for (Case c : {Case{AudioResult::BufferLost, 1, 0, "DSERR_BUFFERLOST", 1},
                 {AudioResult::InvalidCall, 1, 0, " DSERR_INVALIDCALL", 1},
                 {AudioResult::PrioLevelNeeded, 1, 0, "DSERR_PRIOLEVELNEEDED", 1},
                 {AudioResult::BufferLost, 2, 1, "DSERR_BUFFERLOST", 1},
                 {AudioResult::InvalidParam, 1, 1, "DSERR_INVALIDPARAM", 0},
                 {AudioResult::OutOfMemory, 1, 0, nullptr, 1}}) {
    StopChannel(1);
    fake::BoxTexts().clear();
    fake::FailAudioLocks(c.code, c.times);
    const uint32_t creates = fake::Audio().creates;
    EXPECT_EQ(PlaySample(1, sample.data(), 4000, 0, 0, kFlagsSoundRecord, 22050, 127, 0), c.result)
        << int(c.code);
    fake::FailAudioLocks(AudioResult::Ok, 0);
    const uint32_t id = creates + 1 == fake::Audio().creates ? Id(1) : 0;
    if (c.result == 0) {
      EXPECT_EQ(fake::AudioBuffer(Id(1)).restores, c.restores) << int(c.code);
    } else {
      EXPECT_EQ(id, 0u) << "a failed play leaves the channel free";
      EXPECT_EQ(fake::Audio().liveBuffers, 0u) << "and its buffer released";
    }
    if (c.box)
      EXPECT_EQ(fake::BoxTexts(), std::vector<std::string>{std::string("Message: ") + c.box})
          << int(c.code);
    else
      EXPECT_TRUE(fake::BoxTexts().empty());
  }
  StopChannel(1);
  // A failed creation passes the device's own code on, unlike a failed lock, which gives 1.
  fake::FailNextAudioCreate(AudioResult::OutOfMemory);
  EXPECT_EQ(PlaySample(1, sample.data(), 4000, 0, 0, kFlagsSoundRecord, 22050, 127, 0),
            int32_t(AudioResult::OutOfMemory));
  EXPECT_EQ(Id(1), 0u);
}

TEST_F(SoundTest, TickErrorsAreSilent) {
  const std::vector<uint8_t> sample = Ramp(50000);
  ASSERT_EQ(PlaySample(1, sample.data(), 50000, 0, 50000, kFlagsSoundRecord, 22050, 127, 0), 0);
  fake::BoxTexts().clear();
  fake::AdvanceAudio(2205);
  // One failure each for lock and unlock, then one for the position read in the second tick; the
  // channel has to outlive them so that a later tick can go on.
  fake::FailAudioLocks(AudioResult::InvalidParam, 1);
  fake::FailAudioUnlocks(AudioResult::InvalidCall, 1);
  SoundTimerTick();
  fake::FailAudioPositions(1);
  SoundTimerTick();
  EXPECT_TRUE(fake::BoxTexts().empty()) << "no boxes off the main thread";
  EXPECT_EQ(IsChannelPlaying(1), 1);
}
