// The sound tick on its real thread (slot 0) against plays, stops and pauses from the main
// thread, on the real device under SDL's dummy audio driver. Run under ThreadSanitizer it
// shows the channel records are shared safely; the outcome checked here is only that
// everything ends released.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "shell/timers.h"

TEST(RealTimersSound, TickThreadAgainstMainThreadChanges) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed; a chosen driver stays
  ASSERT_EQ(InitTimers(nullptr), 0);
  if (int32_t r = InitSound(1, nullptr, 44100); r != 0) {
    CloseTimers();
    GTEST_SKIP() << "no sound device (" << r << ")";
  }
  std::vector<uint8_t> sample(30000);
  for (size_t i = 0; i < sample.size(); ++i) sample[i] = uint8_t(i * 7);
  SoundRecord once{20000, 0, 0, sample.data()};
  SoundRecord looped{30000, 10000, 20000, sample.data()};
  std::vector<uint8_t> film(4 * 20000, 3);

  for (int round = 0; round < 60; ++round) {
    const int16_t c = int16_t(1 + round % 4);
    PlaySoundRecord(c, (round & 1) ? looped : once, 40);
    if (round % 5 == 0) PlaySample(6, film.data(), uint32_t(film.size()), 0, 0, kFlagsFilmRing, 44100, 100, 128);
    SetChannelVolume64(c, round % 64);
    platform::SleepMs(7);  // lets ticks fall between the changes
    if (round % 3 == 0) ToggleChannelPause(c);
    if (round % 7 == 0) PauseAllChannels(0);
    (void)IsChannelPlaying(c);
    (void)GetStreamPosition(6);
    if (round % 7 == 0) PauseAllChannels(1);
    if (round % 4 == 3) StopChannel(int16_t(1 + (round + 2) % 4));
    if (round % 11 == 0) {
      LockSound();
      StopChannel(6);
      UnlockSound();
    }
  }
  ShutdownSound();
  CloseTimers();
  for (const SoundChannel& ch : SoundChannels) EXPECT_EQ(ch.buffer.load(), 0u);
  EXPECT_FALSE(platform::AudioIsOpen());
}
