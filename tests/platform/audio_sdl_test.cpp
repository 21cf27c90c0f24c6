// The SDL sound device: the mixer's levels measured from what SDL's disk driver wrote
// (volume law, pan, silence at the floor), rings and locks, calls on dead ids, stop and
// play around the cursor, and the mixer against callers on other threads.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"

namespace {

using platform::AudioBufferDesc;
using platform::AudioBufferId;
using platform::AudioLock;
using platform::AudioResult;

// Exercises the SDL sound device through the platform calls, with a real mixer running behind
// them. The level tests let SDL's disk driver write the mix to a temporary file and compare the
// samples or their RMS level with what was put in. The tests of locks, ids and cursors run on the
// dummy driver, where only answers and positions matter. The driver is chosen by environment
// variables, so these are set before OpenAudio, and one device can be open at a time. A buffer is
// created, filled under a lock and started, but advances only while the primary plays.
constexpr uint32_t kAllControls =
    platform::kAudioControlVolume | platform::kAudioControlPan | platform::kAudioControlFrequency;

// Polls once a millisecond. The condition is tested before the deadline, so it is tried at least
// once even with a timeout of 0.
template <typename Pred>
bool WaitUntil(Pred pred, uint32_t timeoutMs) {
  uint64_t end = platform::NowNs() + uint64_t{timeoutMs} * 1'000'000ull;
  while (!pred()) {
    if (platform::NowNs() > end) return false;
    platform::SleepMs(1);
  }
  return true;
}

// Uses EXPECT because gtest's ASSERT cannot return from a function with a result. A failed
// creation is therefore recorded, and the caller still goes on with the id it gets.
AudioBufferId MakeBuffer(uint16_t channels, uint32_t rate, uint32_t bytes,
                         uint32_t controls = kAllControls) {
  AudioBufferDesc desc;
  desc.format.channels = channels;
  desc.format.rate = rate;
  desc.bytes = bytes;
  desc.controls = controls;
  AudioBufferId id = platform::kNoAudioBuffer;
  EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::Ok);
  return id;
}

// Writes 16-bit samples into the ring from offset 0 through one lock.
void Fill(AudioBufferId id, const std::vector<int16_t>& samples) {
  AudioLock lock;
  uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
  ASSERT_EQ(platform::LockAudioBuffer(id, 0, bytes, lock), AudioResult::Ok);
  // The copy below goes to the first piece alone, so that piece must cover everything. It does
  // when the samples fit the ring, since a lock from offset 0 has no wrap.
  ASSERT_EQ(lock.size1, bytes);
  std::memcpy(lock.data1, samples.data(), bytes);
  ASSERT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::Ok);
}

// 441 Hz at 44,100 Hz: exactly 100 samples a period, so a whole ring of periods loops
// without a seam.
std::vector<int16_t> Sine(uint32_t frames, double amplitude = 32767.0) {
  std::vector<int16_t> s(frames);
  // The phase depends on i alone: sample 0 is 0, sample 25 the positive peak and sample 75 the
  // negative one. Callers that look for the first non-zero frame therefore find sample 1.
  for (uint32_t i = 0; i < frames; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / 100.0)));
  return s;
}

// One entry per output frame on each side, both of equal length, with the leading silence still in
// front.
struct Capture {
  std::vector<int16_t> left, right;
};

// Runs the device under SDL's disk driver: `setup` creates and starts buffers, then the
// primary plays until the file holds `seconds` of output past the leading silence.
Capture CaptureDisk(const std::function<void()>& setup, double seconds) {
  char path[] = "/tmp/vq_audio_XXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // mkstemp serves only to reserve a unique name; SDL opens the path itself, so this descriptor is
  // not needed.
  close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // faster than real time; the content is the same
  Capture cap;
  // A failed open returns empty sides. The callers' length checks then end the test before any
  // sample is read.
  if (platform::OpenAudio(1) != AudioResult::Ok) {
    ADD_FAILURE() << "the disk driver did not open";
    return cap;
  }
  // Runs before the primary plays, so all buffers started in setup enter the mix at the same
  // output frame.
  setup();
  EXPECT_EQ(platform::PlayPrimaryAudio(), AudioResult::Ok);
  // Leading silence (opened paused) is at most a few callbacks; ask for a margin over it.
  off_t want = static_cast<off_t>((seconds + 1.0) * platform::kAudioDeviceRate) * 4;
  // The driver's progress is read from the size of the growing file. For 1 second the target is 2
  // s x 44,100 frames x 4 bytes = 352,800 bytes.
  bool filled = WaitUntil(
      [&] {
        struct stat st {};
        return stat(path, &st) == 0 && st.st_size >= want;
      },
      30000);
  EXPECT_TRUE(filled) << "the disk driver wrote too little";
  // Closed before the file is read, so nothing is being written to it any more.
  platform::CloseAudio();
  // The variables outlive this call, so the dummy driver is put back for whatever opens the device
  // next.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  // A frame is 4 bytes, the left sample first and then the right; the division drops an incomplete
  // frame at the end.
  size_t frames = raw.size() / 4;
  cap.left.resize(frames);
  cap.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    std::memcpy(&cap.left[i], raw.data() + i * 4, 2);
    std::memcpy(&cap.right[i], raw.data() + i * 4 + 2, 2);
  }
  return cap;
}

// The first frame after the leading silence, plus a settling margin.
size_t MeasureStart(const Capture& c) {
  // The margin of 4,410 frames is a tenth of a second. If every frame is silent the length is
  // returned, which leaves no room for a window and fails the callers' checks.
  for (size_t i = 0; i < c.left.size(); ++i)
    if (c.left[i] != 0 || c.right[i] != 0) return i + 4410;
  return c.left.size();
}

// With whole periods the RMS does not depend on where in the sine the window starts.
constexpr size_t kWindow = 22000;  // 220 whole periods of the 441 Hz sine

// The caller must keep from + count within the vector and count above 0. The sum is a double
// because 22,000 squares of up to about 10^9 each go far beyond 32 bits.
double Rms(const std::vector<int16_t>& s, size_t from, size_t count) {
  double sum = 0;
  for (size_t i = from; i < from + count; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / count);
}

// A full-scale sine has an RMS of about 23,170 and reads about -3.01 dB. Silence gives minus
// infinity, which still satisfies a check for "at least 70 dB down".
double Db(double rms) { return 20.0 * std::log10(rms / 32768.0); }

// sox's RMS level of each channel of a raw 44,100 Hz stereo window: {left, right}, or
// empty when sox is not there or says nothing usable.
std::vector<double> SoxRmsDb(const Capture& c, size_t from, size_t count) {
  if (access("/usr/bin/sox", X_OK) != 0) return {};
  char path[] = "/tmp/vq_audio_sox_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  // sox reads interleaved frames, so the two sides are woven together again, left first.
  std::vector<int16_t> frames;
  for (size_t i = from; i < from + count; ++i) {
    frames.push_back(c.left[i]);
    frames.push_back(c.right[i]);
  }
  bool ok = write(fd, frames.data(), frames.size() * 2) == static_cast<ssize_t>(frames.size() * 2);
  close(fd);
  std::vector<double> result;
  // sox prints its statistics on stderr, hence the redirect into the pipe that is read below.
  std::string cmd = std::string("sox -t raw -r 44100 -e signed -b 16 -c 2 ") + path + " -n stats 2>&1";
  if (FILE* p = ok ? popen(cmd.c_str(), "r") : nullptr) {
    char line[256];
    while (fgets(line, sizeof line, p)) {
      double overall, l, r;
      // The line carries three figures, overall, left and right; all three must parse before the
      // last two are taken.
      if (std::sscanf(line, "RMS lev dB %lf %lf %lf", &overall, &l, &r) == 3) result = {l, r};
    }
    pclose(p);
  }
  unlink(path);
  return result;
}

// gtest calls TearDown even when an ASSERT has ended the test early, so the device is closed for
// the next one. The tests outside this fixture open the device themselves, which would be refused
// if it were already open here.
class AudioSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(platform::OpenAudio(1), AudioResult::Ok);
  }
  void TearDown() override { platform::CloseAudio(); }
};

// ---- levels, from the disk driver's output

TEST(AudioSdlLevels, VolumeLawAndHardLeftPan) {
  auto play = [](int32_t volume, int32_t pan) {
    return CaptureDisk(
        [=] {
          // One second of mono sound, 441 whole periods, so the loop has no seam to disturb the
          // level.
          AudioBufferId id = MakeBuffer(1, 44100, 44100 * 2);
          Fill(id, Sine(44100));
          EXPECT_EQ(platform::SetAudioBufferVolume(id, volume), AudioResult::Ok);
          EXPECT_EQ(platform::SetAudioBufferPan(id, pan), AudioResult::Ok);
          EXPECT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
        },
        1.0);
  };
  // Each capture opens and closes the device anew, so the leading silence can differ and each one
  // gets its own window start.
  Capture full = play(0, 0), half = play(-1096, 0), left = play(0, -7750);
  size_t a = MeasureStart(full), b = MeasureStart(half), c = MeasureStart(left);
  ASSERT_LE(a + kWindow, full.left.size());
  ASSERT_LE(b + kWindow, half.left.size());
  ASSERT_LE(c + kWindow, left.left.size());

  double fullDb = Db(Rms(full.left, a, kWindow));
  double halfDb = Db(Rms(half.left, b, kWindow));
  double drop = fullDb - halfDb;
  EXPECT_NEAR(drop, 10.96, 0.1) << "volume 64 plays 1,096 hundredths of a dB below volume 127";
  EXPECT_NEAR(Db(Rms(full.right, a, kWindow)), fullDb, 0.01) << "mono feeds both sides";

  double leftDb = Db(Rms(left.left, c, kWindow));
  double rightDb = Db(Rms(left.right, c, kWindow));
  EXPECT_NEAR(leftDb, fullDb, 0.01) << "a pan to the left leaves the left side alone";
  // 77.5 dB down turns a peak of 32,767 into about 4, where rounding to whole samples already
  // shows; the limit of 70 leaves room for that.
  EXPECT_GE(leftDb - rightDb, 70.0) << "hard left leaves the right side at least 70 dB down";
  std::printf("full scale %.3f dB RMS, volume -1096: %.3f dB (drop %.3f dB); pan -7750: "
              "left %.3f dB, right %.3f dB (%.2f dB down)\n",
              fullDb, halfDb, drop, leftDb, rightDb, leftDb - rightDb);

  // An independent meter on the same windows.
  std::vector<double> soxFull = SoxRmsDb(full, a, kWindow), soxHalf = SoxRmsDb(half, b, kWindow),
                      soxLeft = SoxRmsDb(left, c, kWindow);
  if (soxFull.empty() || soxHalf.empty() || soxLeft.empty()) {
    std::printf("sox not available: no cross-check\n");
    return;
  }
  std::printf("sox: full %.2f, volume -1096 %.2f, pan -7750 left %.2f right %.2f dB\n",
              soxFull[0], soxHalf[0], soxLeft[0], soxLeft[1]);
  EXPECT_NEAR(soxFull[0] - soxHalf[0], 10.96, 0.1);
  EXPECT_GE(soxLeft[0] - soxLeft[1], 70.0);
}

// At the floor a gain is exactly zero, not merely small: a sound at -10,000 adds nothing
// to another one, and a pan of -10,000 leaves the right side all zero bytes.
TEST(AudioSdlLevels, FloorIsExactSilence) {
  // Continuing the volume law to -10,000 would give 10^-5, small but not zero, so the floor has to
  // be a case of its own. One step above it, at -9,999, the gain must still be positive.
  EXPECT_EQ(platform::AudioGain(-10000), 0.0);
  EXPECT_EQ(platform::AudioGain(-12000), 0.0);
  EXPECT_GT(platform::AudioGain(-9999), 0.0);
  EXPECT_EQ(platform::AudioGain(0), 1.0);

  // 4,410 samples are 44.1 periods, so this ring has a jump at its seam. That does no harm here,
  // because samples are compared one by one at their ring index and no level is measured.
  std::vector<int16_t> sine = Sine(4410, 20000.0);
  Capture cap = CaptureDisk(
      [&] {
        AudioBufferId a = MakeBuffer(1, 44100, 4410 * 2);
        Fill(a, sine);
        EXPECT_EQ(platform::SetAudioBufferPan(a, -10000), AudioResult::Ok);
        EXPECT_EQ(platform::PlayAudioBuffer(a), AudioResult::Ok);
        AudioBufferId b = MakeBuffer(2, 44100, 1000 * 4);
        // A constant 30,000 is loud enough that any audible share of it would shift the left side
        // away from the bare sine.
        Fill(b, std::vector<int16_t>(2000, 30000));
        EXPECT_EQ(platform::SetAudioBufferVolume(b, -10000), AudioResult::Ok);
        EXPECT_EQ(platform::PlayAudioBuffer(b), AudioResult::Ok);
      },
      0.5);
  size_t start = 0;
  while (start < cap.left.size() && cap.left[start] == 0 && cap.right[start] == 0) ++start;
  ASSERT_LT(start + 22050, cap.left.size());
  // Both started in the same mix, so the left side is the sine from its first sample.
  for (size_t i = 0; i < 22050; ++i) {
    ASSERT_EQ(cap.right[start + i], 0) << "frame " << i;
    // The search stops at the first non-zero frame, and sine[0] is 0, so `start` is sample 1 of
    // the ring. The 22,050 frames go round the ring five times.
    ASSERT_EQ(cap.left[start + i], sine[(i + 1) % sine.size()]) << "frame " << i;
  }
}

// Half the device rate steps half a frame each output frame, halfway points interpolated.
TEST(AudioSdlLevels, HalfRateInterpolates) {
  std::vector<int16_t> ramp(2000);
  for (int i = 0; i < 2000; ++i) ramp[i] = static_cast<int16_t>((i % 1000) * 20 - 10000);
  Capture cap = CaptureDisk(
      [&] {
        AudioBufferId id = MakeBuffer(2, 22050, 1000 * 4);
        std::vector<int16_t> frames;
        for (int i = 0; i < 1000; ++i) {
          frames.push_back(ramp[i]);
          // The right side is the left one negated, so swapped or merged channels would fail the
          // comparison.
          frames.push_back(static_cast<int16_t>(-ramp[i]));
        }
        Fill(id, frames);
        EXPECT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
      },
      0.2);
  size_t start = 0;
  while (start < cap.left.size() && cap.left[start] == 0) ++start;
  // The ramp's first value is -10,000, so the first non-zero frame is frame 0 of the ring.
  ASSERT_LT(start + 4000, cap.left.size());
  // 4,000 output frames cover the 1,000-frame ring twice, including the step from its last frame
  // back to its first.
  for (size_t i = 0; i < 4000; ++i) {
    size_t at = (i / 2) % 1000, next = (at + 1) % 1000;
    // Ramp values are multiples of 20, so halves are exact: the first two give (-10000 - 9980) / 2
    // = -9990, and across the seam (9980 - 10000) / 2 = -10.
    int expect = i % 2 == 0 ? ramp[at] : (ramp[at] + ramp[next]) / 2;
    ASSERT_EQ(cap.left[start + i], expect) << "output frame " << i;
    ASSERT_EQ(cap.right[start + i], -expect) << "output frame " << i;
  }
}

// ---- rings, locks and ids under the dummy driver

TEST_F(AudioSdl, LockGivesTwoPiecesOnAWrapAndKeepsTheBytes) {
  AudioBufferId id = MakeBuffer(2, 22050, 1000);
  AudioLock lock;
  // 900 + 300 passes the end of the 1,000-byte ring: 100 bytes lie before it and 200 go on from
  // offset 0.
  ASSERT_EQ(platform::LockAudioBuffer(id, 900, 300, lock), AudioResult::Ok);
  // On a wrap the second piece begins at offset 0, so its pointer doubles as the base the first
  // one is checked against.
  uint8_t* base = lock.data2;
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(lock.data1, base + 900);
  EXPECT_EQ(lock.size1, 100u);
  EXPECT_EQ(lock.size2, 200u);
  std::memset(lock.data1, 0x11, lock.size1);
  std::memset(lock.data2, 0x22, lock.size2);
  AudioLock twice;
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 4, twice), AudioResult::InvalidCall)
      << "a buffer is locked once at a time";
  ASSERT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::Ok);
  EXPECT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::InvalidCall);

  // The whole ring from offset 0 is one piece and still holds what was written.
  ASSERT_EQ(platform::LockAudioBuffer(id, 0, 1000, lock), AudioResult::Ok);
  EXPECT_EQ(lock.size1, 1000u);
  EXPECT_EQ(lock.data2, nullptr);
  EXPECT_EQ(lock.size2, 0u);
  EXPECT_EQ(lock.data1[0], 0x22);
  EXPECT_EQ(lock.data1[199], 0x22);
  // Bytes 200 to 899 were in neither piece and still hold the zeros of a new buffer.
  EXPECT_EQ(lock.data1[200], 0);
  EXPECT_EQ(lock.data1[900], 0x11);
  EXPECT_EQ(lock.data1[999], 0x11);
  ASSERT_EQ(platform::UnlockAudioBuffer(id, lock), AudioResult::Ok);

  // The offset must lie inside the ring, and the length must be between 1 and the ring's size.
  EXPECT_EQ(platform::LockAudioBuffer(id, 1000, 1, lock), AudioResult::InvalidParam);
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 1001, lock), AudioResult::InvalidParam);
  EXPECT_EQ(platform::LockAudioBuffer(id, 0, 0, lock), AudioResult::InvalidParam);
  EXPECT_EQ(lock.data1, nullptr) << "a refused lock hands out nothing";
}

TEST_F(AudioSdl, CallsOnAReleasedIdDoNothing) {
  AudioBufferId dead = MakeBuffer(1, 22050, 88200);
  platform::ReleaseAudioBuffer(dead);
  AudioBufferId live = MakeBuffer(1, 22050, 88200);
  EXPECT_NE(live, dead) << "ids are never reused";
  // Gives the live buffer a position of its own, so a call on the dead id that reached it by
  // mistake would show at the end.
  ASSERT_EQ(platform::SetAudioBufferPosition(live, 1000), AudioResult::Ok);

  AudioLock lock;
  // Starts non-zero so that the check below proves a refused query writes 0 and does not just
  // leave the variable alone.
  uint32_t value = 77;
  EXPECT_EQ(platform::LockAudioBuffer(dead, 0, 4, lock), AudioResult::InvalidParam);
  EXPECT_EQ(lock.data1, nullptr);
  EXPECT_EQ(platform::UnlockAudioBuffer(dead, lock), AudioResult::InvalidParam);
  EXPECT_EQ(platform::PlayAudioBuffer(dead), AudioResult::InvalidParam);
  EXPECT_EQ(platform::StopAudioBuffer(dead), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferVolume(dead, -500), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferPan(dead, 500), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferFrequency(dead, 11025), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferPosition(dead, 0), AudioResult::InvalidParam);
  EXPECT_EQ(platform::GetAudioBufferPosition(dead, value), AudioResult::InvalidParam);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(platform::GetAudioBufferStatus(dead, value), AudioResult::InvalidParam);
  EXPECT_EQ(platform::RestoreAudioBuffer(dead), AudioResult::InvalidParam);
  // Releasing an id twice, or the id that stands for no buffer, has to be harmless; there is no
  // result to check, only the live buffer's state afterwards.
  platform::ReleaseAudioBuffer(dead);
  platform::ReleaseAudioBuffer(platform::kNoAudioBuffer);

  ASSERT_EQ(platform::GetAudioBufferPosition(live, value), AudioResult::Ok);
  EXPECT_EQ(value, 1000u) << "the live buffer was not touched";
  ASSERT_EQ(platform::GetAudioBufferStatus(live, value), AudioResult::Ok);
  EXPECT_EQ(value, 0u);
}

TEST_F(AudioSdl, SettersKeepTheirRangesAndControls) {
  AudioBufferId none = MakeBuffer(1, 22050, 88200, 0);
  EXPECT_EQ(platform::SetAudioBufferVolume(none, -100), AudioResult::ControlUnavailable);
  EXPECT_EQ(platform::SetAudioBufferPan(none, -100), AudioResult::ControlUnavailable);
  EXPECT_EQ(platform::SetAudioBufferFrequency(none, 22050), AudioResult::ControlUnavailable)
      << "the channel code relies on a buffer without the control refusing";
  AudioBufferId all = MakeBuffer(1, 22050, 88200);
  EXPECT_EQ(platform::SetAudioBufferVolume(all, -10001), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferVolume(all, 1), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferPan(all, 10001), AudioResult::InvalidParam);
  EXPECT_EQ(platform::SetAudioBufferFrequency(all, 99), AudioResult::InvalidParam);
  // 0 is accepted although it lies below the lower limit that refuses 99.
  EXPECT_EQ(platform::SetAudioBufferFrequency(all, 0), AudioResult::Ok);

  AudioBufferId id;
  AudioBufferDesc odd;
  odd.format.channels = 2;
  odd.bytes = 1002;  // not a whole number of 4-byte frames
  EXPECT_EQ(platform::CreateAudioBuffer(odd, id), AudioResult::InvalidParam);
  // The size is put right before the sample width is spoiled, so this refusal can come only from
  // the 8 bits.
  odd.bytes = 1000;
  odd.format.bitsPerSample = 8;
  EXPECT_EQ(platform::CreateAudioBuffer(odd, id), AudioResult::InvalidParam);
  odd.format.bitsPerSample = 16;
  odd.format.channels = 3;
  EXPECT_EQ(platform::CreateAudioBuffer(odd, id), AudioResult::InvalidParam);
  // id was declared without a value, so the refused creations themselves must have stored this
  // one.
  EXPECT_EQ(id, platform::kNoAudioBuffer);
}

TEST_F(AudioSdl, StopKeepsTheCursorAndPlayResumes) {
  AudioBufferId id = MakeBuffer(2, 44100, 176400);
  ASSERT_EQ(platform::PlayPrimaryAudio(), AudioResult::Ok);
  ASSERT_EQ(platform::SetAudioBufferPosition(id, 4003), AudioResult::Ok);
  uint32_t at = 0, status = 0;
  ASSERT_EQ(platform::GetAudioBufferPosition(id, at), AudioResult::Ok);
  EXPECT_EQ(at, 4000u) << "the cursor lands on a frame";
  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  ASSERT_EQ(platform::GetAudioBufferStatus(id, status), AudioResult::Ok);
  EXPECT_EQ(status & platform::kAudioStatusPlaying, platform::kAudioStatusPlaying);
  auto cursor = [&] {
    uint32_t c = 0;
    EXPECT_EQ(platform::GetAudioBufferPosition(id, c), AudioResult::Ok);
    return c;
  };
  ASSERT_TRUE(WaitUntil([&] { return cursor() != 4000u; }, 5000)) << "the cursor moves";
  ASSERT_EQ(platform::StopAudioBuffer(id), AudioResult::Ok);
  uint32_t stopped = cursor();
  EXPECT_EQ(stopped % 4, 0u);
  platform::SleepMs(40);  // a few callbacks
  // Compared after several callbacks, since a mixer that went on advancing the buffer would have
  // moved it by now.
  EXPECT_EQ(cursor(), stopped) << "a stopped buffer stands still";
  ASSERT_EQ(platform::GetAudioBufferStatus(id, status), AudioResult::Ok);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(platform::PlayAudioBuffer(id), AudioResult::Ok);
  ASSERT_TRUE(WaitUntil([&] { return cursor() != stopped; }, 5000)) << "play resumes";
  // Adding the ring's size first keeps the unsigned difference from going below zero when the
  // cursor has wrapped: from 176,000 to 400 it gives 800. One frame is 4 bytes.
  EXPECT_GE((cursor() + 176400 - stopped) % 176400, 4u);

  // With the primary stopped no buffer advances.
  ASSERT_EQ(platform::StopPrimaryAudio(), AudioResult::Ok);
  platform::SleepMs(30);
  // Read only after a pause, so a callback that was still running when the primary stopped cannot
  // move the cursor between the two readings. The buffer itself has not been stopped.
  uint32_t held = cursor();
  platform::SleepMs(40);
  EXPECT_EQ(cursor(), held);
}

TEST_F(AudioSdl, DeviceReportsSixteenBitStereoAndCloseReleasesEverything) {
  platform::AudioCaps caps;
  ASSERT_EQ(platform::GetAudioCaps(caps), AudioResult::Ok);
  EXPECT_TRUE(caps.primary16Bit);
  EXPECT_TRUE(caps.primaryStereo);
  EXPECT_EQ(platform::OpenAudio(1), AudioResult::InvalidCall) << "one device at a time";
  platform::AudioFormat format;
  format.channels = 2;
  format.bitsPerSample = 16;
  EXPECT_EQ(platform::SetPrimaryAudioFormat(format), AudioResult::Ok);
  AudioBufferId id = MakeBuffer(1, 22050, 88200);
  AudioLock lock;
  ASSERT_EQ(platform::LockAudioBuffer(id, 0, 10, lock), AudioResult::Ok);
  platform::CloseAudio();  // with a region still locked by this thread
  EXPECT_FALSE(platform::AudioIsOpen());
  // An id from before the close is simply unknown, while creating a buffer without a device has
  // its own answer, NoDevice.
  EXPECT_EQ(platform::PlayAudioBuffer(id), AudioResult::InvalidParam);
  AudioBufferDesc desc;
  desc.bytes = 400;
  EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::NoDevice);
  ASSERT_EQ(platform::OpenAudio(1), AudioResult::Ok) << "a close leaves no lock behind";
  EXPECT_EQ(platform::CreateAudioBuffer(desc, id), AudioResult::Ok);
}

// ---- the mixer thread against callers on two threads (run under ThreadSanitizer too)

TEST(RealTimersAudio, MixerAgainstTickAndMainThreadCalls) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(platform::OpenAudio(1), AudioResult::Ok);
  ASSERT_EQ(platform::PlayPrimaryAudio(), AudioResult::Ok);
  AudioBufferId ring = MakeBuffer(2, 22050, 17640);
  ASSERT_EQ(platform::PlayAudioBuffer(ring), AudioResult::Ok);
  // Atomic because the main thread swaps the id while the tick thread reads it. That protects the
  // id alone; the buffer behind it may be released at any moment.
  std::atomic<AudioBufferId> shared{MakeBuffer(1, 44100, 8820)};
  std::atomic<bool> done{false};

  // Like the sound tick: refill what was played, read status, set a volume (the fade).
  std::thread tick([&] {
    uint32_t written = 0;
    for (int pass = 0; pass < 400; ++pass) {
      uint32_t cursor = 0, status = 0;
      platform::GetAudioBufferPosition(ring, cursor);
      // The bytes played since the last refill, counted round the ring: from 17,000 to 500 they
      // are (500 + 17640 - 17000) % 17640 = 1,140. The lock then splits into 640 and 500.
      uint32_t played = (cursor + 17640 - written) % 17640;
      if (played) {
        AudioLock lock;
        if (platform::LockAudioBuffer(ring, written, played, lock) == AudioResult::Ok) {
          std::memset(lock.data1, pass & 0xFF, lock.size1);
          if (lock.data2) std::memset(lock.data2, pass & 0xFF, lock.size2);
          platform::UnlockAudioBuffer(ring, lock);
        }
        written = cursor;
      }
      // The id may already be dead when it is used below, so the answers of these calls are not
      // checked; only a granted lock is written to, and its memory must hold until the unlock.
      AudioBufferId other = shared.load();
      platform::GetAudioBufferStatus(other, status);
      platform::SetAudioBufferVolume(other, -(pass % 100) * 10);
      AudioLock lock;
      // A lock of the full 8,820 bytes from offset 100 wraps, giving 8,720 and 100, so the second
      // piece is there whenever the lock is granted.
      if (platform::LockAudioBuffer(other, 100, 8820, lock) == AudioResult::Ok) {
        std::memset(lock.data1, 1, lock.size1);
        std::memset(lock.data2, 2, lock.size2);
        platform::UnlockAudioBuffer(other, lock);
      }
      platform::SleepMs(1);
    }
    done = true;
  });
  // Like the main thread: play, stop, pan and replace the buffer the tick is using.
  for (int i = 0; !done.load(); ++i) {
    AudioBufferId id = shared.load();
    platform::PlayAudioBuffer(id);
    // Cycles through -7750, 0 and 7750, while the frequency below goes through 11,025, 22,050,
    // 33,075 and 44,100.
    platform::SetAudioBufferPan(id, (i % 3 - 1) * 7750);
    platform::SetAudioBufferFrequency(id, 11025 + (i % 4) * 11025);
    if (i % 5 == 4) {
      // Until the next line stores the new id, `shared` still names the released buffer, so the
      // tick thread can call on a dead id.
      platform::ReleaseAudioBuffer(id);
      shared = MakeBuffer(1, 44100, 8820);
    }
    platform::StopAudioBuffer(ring);
    platform::PlayAudioBuffer(ring);
    platform::SleepMs(1);
  }
  // The thread uses this function's variables by reference and calls into the device, so it must
  // have ended before the close and before they go out of scope.
  tick.join();
  platform::CloseAudio();
}

}  // namespace
