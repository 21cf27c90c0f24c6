// The game's clocks: the 5 ms game tick that turns ticks into game steps and counts down
// the waits of everything that animates by steps, and the 14 ms scroll-and-fade tick that
// ramps the music, cycles the busy pointer, scrolls the view and watches the pointer.
// Both run on the timer thread; every field they share with the main thread is atomic.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

inline constexpr int16_t kPeriodicMacroStart = 2999;

struct GameClockData {
  std::atomic<int32_t> tickPhase{0};
  std::atomic<int32_t> stepPhase{0};
  std::atomic<int32_t> aboutCountdown{0};
  std::atomic<int32_t> cursorCountdown{0};
  std::atomic<int32_t> speechClock{0};
  std::atomic<int16_t> textTimeout{0};
  std::atomic<int32_t> heroFrameCountdown{0};
  std::array<std::atomic<int16_t>, 60> animaCountdowns{};
  std::array<std::atomic<int16_t>, 17> personCountdowns{};
  std::atomic<int16_t> periodicMacroCountdown{kPeriodicMacroStart};
  std::atomic<uint32_t> pathFinderTicks{0};
  std::atomic<int32_t> pointerCheckPhase{0};
  std::atomic<int16_t> busyPointerFrame{0};
  std::atomic<uint8_t> scrolled{0};
};
extern GameClockData GameClock;
// The auto-increment variable, its range and phase are AutoIncrement (script/variables.h).

void GameTick();
void ScrollAndFadeTick();
