// Common set-up of the sound tests: the test backend's device opened by the sound layer,
// the timer service running (so the layer accepts it) but slot 0 never stepped: the tests
// play the device with fake::AdvanceAudio and call SoundTimerTick themselves.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "audio/sound.h"
#include "files/pak.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "shell/settings.h"
#include "shell/timers.h"

inline void ResetSound() {
  ShutdownSound();
  CloseAllFiles();
  CloseTimers();
  fake::Reset();
  Options = OptionsRecord{};
  platform::SetTracing(false);
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSound();
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  }
  void TearDown() override { ResetSound(); }

  static uint32_t Id(int16_t channel) { return SoundChannels[channel].buffer.load(); }

  // Plays `frames` device frames in steps of `step`, with a tick after each step.
  static void PlayFor(uint32_t frames, uint32_t step = 2205) {
    while (frames > 0) {
      const uint32_t n = std::min(frames, step);
      fake::AdvanceAudio(n);
      SoundTimerTick();
      frames -= n;
    }
  }
};

// Mono 16-bit samples whose bytes never repeat within a sound and are never silence, so
// the heard log shows order, repeats and gaps.
inline std::vector<uint8_t> Ramp(uint32_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    const uint16_t s = uint16_t(1 + (i / 2) % 30000);
    v[i] = uint8_t(s & 0xFF);
    v[i + 1] = uint8_t(0x80 | (s >> 8));
  }
  return v;
}

// The first index at which two byte strings differ (SIZE_MAX when equal), for a readable
// failure.
inline size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? SIZE_MAX : n;
}
