// The test backend's sound device, which every sound test stands on: cursors that move by
// rate exactly however an advance is split, the heard log across the ring's end, stop and
// play around the cursor, traced calls, and each injected failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"

namespace {

using platform::AudioBufferId;
using platform::AudioLock;
using platform::AudioResult;

// Make grants these by default; a buffer made with 0 instead refuses a rate change with
// ControlUnavailable, as LockPiecesAndDeadIds checks.
constexpr uint32_t kAllControls =
    platform::kAudioControlVolume | platform::kAudioControlPan | platform::kAudioControlFrequency;

// Each test starts from a reset fake with the device open and the primary playing, and ends with
// another reset, so buffers, logs and injected failures don't reach the next test.
class FakeAudioDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    ASSERT_EQ(platform::OpenAudio(7), AudioResult::Ok);
    // The primary has to play before anything is heard: while it is stopped, AdvanceAudio moves no
    // cursor, even that of a playing buffer.
    ASSERT_EQ(platform::PlayPrimaryAudio(), AudioResult::Ok);
  }
  void TearDown() override {
    platform::SetTracing(false);
    fake::Reset();
  }

  // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function. If the
  // create fails, the test carries on with whatever id the call left.
  static AudioBufferId Make(uint16_t channels, uint32_t rate, uint32_t bytes,
                            uint32_t controls = kAllControls) {
    platform::AudioBufferDesc desc;
    desc.format.channels = channels;
    desc.format.rate = rate;
    desc.bytes = bytes;
    desc.controls = controls;
    AudioBufferId id = platform::kNoAudioBuffer;
    EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::Ok);
    return id;
  }
  // Ring byte i holds i (mod 256), so the heard log shows order, wraps and repeats.
  static void FillCounting(AudioBufferId id, uint32_t bytes) {
    AudioLock lock;
    // Locking from offset 0 for no more than the ring's length gives one unwrapped piece, so
    // filling data1 alone is enough. An ASSERT that fails here leaves only this helper, not the
    // calling test.
    ASSERT_EQ(platform::LockAudioBuffer(id, 0, bytes, lock), AudioResult::Ok);
    for (uint32_t i = 0; i < lock.size1; ++i) lock.data1[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::Ok);
  }
  // The wrap at the ring's end comes before the cut to 8 bits, and the order matters: in a ring of
  // 1000, offset 999 gives 231 and offset 1000 gives 0, where cutting first would give 232.
  static std::vector<uint8_t> Counting(uint32_t from, uint32_t count, uint32_t ring) {
    std::vector<uint8_t> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(static_cast<uint8_t>((from + i) % ring));
    return v;
  }
  // Reads through the platform call, so the result is subject to the cursor granularity;
  // fake::AudioBuffer(id).cursor is the exact position.
  static uint32_t Cursor(AudioBufferId id) {
    uint32_t c = 0;
    EXPECT_EQ(platform::GetAudioBufferPosition(id, c), AudioResult::Ok);
    return c;
  }
};

// Any split of the same device time plays the same bytes: 22,050 Hz mono is half a frame
// per device frame, 11,025 Hz stereo a quarter, 44,100 Hz stereo one.
TEST_F(FakeAudioDevice, CursorMovesByRateWhateverTheSplit) {
  struct Case {
    uint16_t channels;
    uint32_t rate, ring;
  };
  // The splits add up to 10460. Ten of them are odd, so at 22,050 Hz a device that dropped the
  // half frame at each call would play 5225 frames instead of 5230.
  const std::vector<uint32_t> splits = {1, 2, 3, 5, 7, 11, 13, 441, 1, 9973, 3};
  uint32_t total = 0;
  for (uint32_t s : splits) total += s;
  for (Case c : {Case{1, 22050, 200}, Case{2, 11025, 256}, Case{2, 44100, 1000}, Case{1, 8000, 98}}) {
    SCOPED_TRACE(std::to_string(c.channels) + " x " + std::to_string(c.rate));
    AudioBufferId whole = Make(c.channels, c.rate, c.ring);
    AudioBufferId parts = Make(c.channels, c.rate, c.ring);
    FillCounting(whole, c.ring);
    FillCounting(parts, c.ring);
    ASSERT_EQ(platform::PlayAudioBuffer(whole), AudioResult::Ok);
    fake::AdvanceAudio(total);
    // Stopped before the split run starts; otherwise those advances would play this buffer too and
    // lengthen its log.
    ASSERT_EQ(platform::StopAudioBuffer(whole), AudioResult::Ok);
    ASSERT_EQ(platform::PlayAudioBuffer(parts), AudioResult::Ok);
    for (uint32_t s : splits) fake::AdvanceAudio(s);

    uint32_t block = c.channels * 2u;
    // The division rounds down, since a frame only partly reached is not heard: at 8000 Hz, 10460
    // device frames come to 1897.5, so 1897 frames or 3794 bytes.
    uint64_t frames = uint64_t{total} * c.rate / platform::kAudioDeviceRate;
    std::vector<uint8_t> expect = Counting(0, static_cast<uint32_t>(frames * block), c.ring);
    EXPECT_EQ(fake::AudioHeard(whole), expect);
    EXPECT_EQ(fake::AudioHeard(parts), expect) << "the remainder carries over between advances";
    // The byte count wraps at the ring: for 22,050 Hz mono, 10460 bytes in a ring of 200 leave the
    // cursor at 60.
    EXPECT_EQ(Cursor(parts), frames * block % c.ring);
    platform::ReleaseAudioBuffer(whole);
    platform::ReleaseAudioBuffer(parts);
  }
}

TEST_F(FakeAudioDevice, StopKeepsTheCursorAndOnlyPlayingBuffersAdvance) {
  AudioBufferId id = Make(1, 44100, 100);
  FillCounting(id, 100);
  fake::AdvanceAudio(10);
  EXPECT_TRUE(fake::AudioHeard(id).empty()) << "a stopped buffer plays nothing";
  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  fake::AdvanceAudio(45);  // 90 bytes
  ASSERT_EQ(platform::StopAudioBuffer(id), AudioResult::Ok);
  fake::AdvanceAudio(1000);
  EXPECT_EQ(Cursor(id), 90u);
  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  // 20 more bytes from 90 pass the end at 100 and leave the cursor at 10, while the log grows to
  // 110 bytes.
  fake::AdvanceAudio(10);  // across the ring's end
  EXPECT_EQ(fake::AudioHeard(id), Counting(0, 110, 100)) << "play resumes where stop left it";

  ASSERT_EQ(platform::StopPrimaryAudio(), AudioResult::Ok);
  fake::AdvanceAudio(1000);
  EXPECT_EQ(Cursor(id), 10u) << "nothing mixes while the primary is stopped";
  ASSERT_EQ(platform::PlayPrimaryAudio(), AudioResult::Ok);

  // A mono frame is 2 bytes, so the odd offset 51 rounds down to 50.
  ASSERT_EQ(platform::SetAudioBufferPosition(id, 51), AudioResult::Ok);
  EXPECT_EQ(Cursor(id), 50u) << "the cursor lands on a frame";
  // Drops the 110 bytes already logged, so the next check sees only what is played after the jump.
  fake::ClearAudioHeard();
  fake::AdvanceAudio(2);
  EXPECT_EQ(fake::AudioHeard(id), Counting(50, 4, 100));

  // A new rate takes effect on the next advance; 0 goes back to the creation rate.
  ASSERT_EQ(platform::SetAudioBufferFrequency(id, 22050), AudioResult::Ok);
  // At half the device rate, 4 device frames play 2 frames or 4 bytes, from 54 to 58; back at the
  // full rate the same advance plays 8 bytes.
  fake::AdvanceAudio(4);
  EXPECT_EQ(Cursor(id), 58u);
  ASSERT_EQ(platform::SetAudioBufferFrequency(id, 0), AudioResult::Ok);
  fake::AdvanceAudio(4);
  EXPECT_EQ(Cursor(id), 66u);
}

TEST_F(FakeAudioDevice, CursorGranularityRoundsReadsOnly) {
  AudioBufferId id = Make(2, 44100, 17640);
  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  fake::SetAudioCursorGranularity(1764);  // 10 ms
  fake::AdvanceAudio(1000);               // 4,000 bytes
  // 4000 bytes hold two whole steps of 1764, so the reported cursor is 3528 while the exact cursor
  // and the heard log stay at 4000.
  EXPECT_EQ(Cursor(id), 3528u);
  EXPECT_EQ(fake::AudioBuffer(id).cursor, 4000u);
  EXPECT_EQ(fake::AudioHeard(id).size(), 4000u);
  fake::SetAudioCursorGranularity(0);
  EXPECT_EQ(Cursor(id), 4000u);
}

TEST_F(FakeAudioDevice, LockPiecesAndDeadIds) {
  AudioBufferId id = Make(2, 22050, 1000);
  AudioLock lock;
  // 900 + 300 runs past the ring of 1000, so the lock comes in two pieces: 100 bytes up to the
  // end, then 200 from the ring's start. That makes data2 the ring's first byte.
  ASSERT_EQ(platform::LockAudioBuffer(id, 900, 300, lock), AudioResult::Ok);
  EXPECT_EQ(lock.size1, 100u);
  EXPECT_EQ(lock.size2, 200u);
  EXPECT_EQ(lock.data1, lock.data2 + 900);
  lock.data2[0] = 0xAB;
  EXPECT_TRUE(fake::AudioBuffer(id).locked);
  ASSERT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::Ok);
  EXPECT_EQ(fake::AudioBuffer(id).ring[0], 0xAB);

  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  // 4 device frames at half the rate are 2 stereo frames of 4 bytes, the 8 bytes looked for after
  // the release.
  fake::AdvanceAudio(4);
  platform::ReleaseAudioBuffer(id);
  EXPECT_FALSE(fake::AudioBuffer(id).live);
  EXPECT_EQ(fake::AudioHeard(id).size(), 8u) << "the heard log outlives the buffer";
  EXPECT_EQ(platform::PlayAudioBuffer(id), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferVolume(id, -100), AudioResult::InvalidParam);
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 4, lock), AudioResult::InvalidParam);
  AudioBufferId next = Make(2, 22050, 1000);
  // The released id is not handed straight out again, so a stale id can't reach the new buffer.
  EXPECT_NE(next, id);
  EXPECT_EQ(fake::Audio().liveBuffers, 1u);

  AudioBufferId plain = Make(1, 22050, 1000, 0);
  EXPECT_EQ(platform::SetAudioBufferFrequency(plain, 11025), AudioResult::ControlUnavailable);
  EXPECT_EQ(fake::AudioBuffer(plain).frequency, 22050u);
}

TEST_F(FakeAudioDevice, CallsAreTracedWithTheirValues) {
  AudioBufferId id = Make(1, 22050, 1000);
  // Cleared after the buffer is made, because the check below compares the whole log, entry by
  // entry and in call order.
  platform::TraceLog().clear();
  platform::SetTracing(true);
  platform::SetAudioBufferVolume(id, -1096);
  platform::SetAudioBufferPan(id, -7750);
  platform::SetAudioBufferFrequency(id, 11025);
  platform::SetAudioBufferPosition(id, 40);
  platform::PlayAudioBuffer(id);
  platform::StopAudioBuffer(id);
  platform::SetTracing(false);
  std::string n = std::to_string(id);
  EXPECT_EQ(platform::TraceLog(),
            (std::vector<std::string>{"audio.SetVolume " + n + " -1096", "audio.SetPan " + n + " -7750",
                                      "audio.SetFrequency " + n + " 11025",
                                      "audio.SetPosition " + n + " 40", "audio.Play " + n,
                                      "audio.Stop " + n}));
  fake::AudioBufferState s = fake::AudioBuffer(id);
  EXPECT_EQ(s.volume, -1096);
  EXPECT_EQ(s.pan, -7750);
}

TEST_F(FakeAudioDevice, InjectedFailures) {
  fake::FailNextAudioCreate(AudioResult::OutOfMemory);
  platform::AudioBufferDesc desc;
  desc.bytes = 400;
  // A junk value, to show that a failed create overwrites the id with kNoAudioBuffer rather than
  // leaving it alone.
  AudioBufferId id = 99;
  EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::OutOfMemory);
  EXPECT_EQ(id, platform::kNoAudioBuffer);
  ASSERT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::Ok) << "only the next create fails";

  AudioLock lock;
  // The count covers lock calls, and a successful restore does not cancel what is left of it: the
  // second lock still fails and the third succeeds.
  fake::FailAudioLocks(AudioResult::BufferLost, 2);
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 4, lock), AudioResult::BufferLost);
  EXPECT_EQ(lock.data1, nullptr);
  EXPECT_EQ(platform::RestoreAudioBuffer(id), AudioResult::Ok);
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 4, lock), AudioResult::BufferLost);
  ASSERT_EQ(platform::LockAudioBuffer(id, 0, 4, lock), AudioResult::Ok);
  fake::FailAudioUnlocks(AudioResult::InvalidCall, 1);
  EXPECT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::InvalidCall);
  EXPECT_FALSE(fake::AudioBuffer(id).locked) << "a failed unlock still lets go";
  EXPECT_EQ(fake::AudioBuffer(id).restores, 1u);

  ASSERT_EQ(platform::SetAudioBufferPosition(id, 8), AudioResult::Ok);
  fake::FailAudioPositions(1);
  // Preset to 5 and with the cursor at 8, so the 0 read back can only come from the failed call.
  // The next read gives 8 again, so the failure did not move the cursor.
  uint32_t at = 5;
  EXPECT_EQ(platform::GetAudioBufferPosition(id, at), AudioResult::InvalidCall);
  EXPECT_EQ(at, 0u);
  EXPECT_EQ(Cursor(id), 8u);

  platform::AudioFormat format;
  fake::FailAudioPrimaryFormat(AudioResult::PrioLevelNeeded);
  EXPECT_EQ(platform::SetPrimaryAudioFormat(format), AudioResult::PrioLevelNeeded);
  EXPECT_EQ(platform::SetPrimaryAudioFormat(format), AudioResult::Ok);

  platform::CloseAudio();
  EXPECT_EQ(fake::Audio().liveBuffers, 0u) << "a close releases every buffer";
  // Unlike the create and primary format failures, which are used up by one call, this one stays
  // until it is set back to Ok.
  fake::FailAudioOpen(AudioResult::NoDevice);
  EXPECT_EQ(platform::OpenAudio(7), AudioResult::NoDevice);
  EXPECT_EQ(platform::OpenAudio(7), AudioResult::NoDevice) << "until cleared";
  EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::NoDevice);
  fake::FailAudioOpen(AudioResult::Ok);
  EXPECT_EQ(platform::OpenAudio(7), AudioResult::Ok);

  fake::SetAudioCaps({false, false});
  // Starts as true so that the false values must have been written by GetAudioCaps.
  platform::AudioCaps caps{true, true};
  ASSERT_EQ(platform::GetAudioCaps(caps), AudioResult::Ok);
  EXPECT_FALSE(caps.primary16Bit);
  EXPECT_FALSE(caps.primaryStereo);
}

// A test that ends with a region locked must not leave the device held for the next one.
TEST_F(FakeAudioDevice, ResetLetsGoOfALock) {
  AudioBufferId id = Make(1, 22050, 100);
  AudioLock lock;
  ASSERT_EQ(platform::LockAudioBuffer(id, 0, 10, lock), AudioResult::Ok);
  fake::Reset();
  EXPECT_FALSE(fake::Audio().open);
  // Reset forgets the buffer altogether, whereas a released one is merely no longer live and keeps
  // its heard log.
  EXPECT_FALSE(fake::AudioBuffer(id).exists);
  ASSERT_EQ(platform::OpenAudio(7), AudioResult::Ok);
}

}  // namespace
