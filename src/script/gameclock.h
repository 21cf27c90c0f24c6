// The game's clocks: the 5 ms game tick that turns ticks into game steps and counts down
// the waits of everything that animates by steps, and the 14 ms scroll-and-fade tick that
// ramps the music, cycles the busy pointer, scrolls the view and watches the pointer.
// Both run on the timer thread; every field they share with the main thread is atomic.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/display.h"

inline constexpr int16_t kPeriodicMacroStart = 2999;
inline constexpr int32_t kTicksPerStep = 3;        // 5 ms ticks per game step
inline constexpr int32_t kStepsPerCycle = 11;      // ...and one extra step after these
inline constexpr int32_t kCursorFrameDelay = 2;    // game steps between pointer frames
inline constexpr int32_t kScrollStep = 4;          // pixels per 14 ms tick
inline constexpr int32_t kPointerCheckCalls = 3;   // 14 ms ticks per windowed pointer check
inline constexpr int16_t kBusyPointerShown = 10;   // the busy pointer cycles these frames

struct GameClockData {
  std::atomic<int32_t> tickPhase{0};
  std::atomic<int32_t> stepPhase{0};
  std::atomic<int32_t> aboutCountdown{0};
  std::atomic<int32_t> cursorCountdown{0};
  std::atomic<int32_t> speechClock{0};
  // Raised by the talking heads while a lip-sync sequence runs: the speech clock counts
  // only then.
  std::atomic<uint8_t> lipSyncRunning{0};
  std::atomic<int16_t> textTimeout{0};
  std::atomic<int32_t> heroFrameCountdown{0};
  std::array<std::atomic<int16_t>, 60> animaCountdowns{};
  std::array<std::atomic<int16_t>, 17> personCountdowns{};
  std::atomic<int16_t> periodicMacroCountdown{kPeriodicMacroStart};
  std::atomic<uint32_t> pathFinderTicks{0};
  std::atomic<int32_t> pointerCheckPhase{0};
  std::atomic<int16_t> busyPointerFrame{0};  // kept in 0 .. 9
  std::atomic<uint8_t> scrolled{0};
};
extern GameClockData GameClock;
// The auto-increment variable, its range and phase are AutoIncrement (script/variables.h).

// Timer slot 1, every 5 ms, and timer slot 2, every 14 ms.
void GameTick();
void ScrollAndFadeTick();

// Every field back to its start value (periodic-macro countdown 2999, the rest 0).
void ResetGameClock();

// Makes the path finder time its searches by the 14 ms tick's counter.
void UsePathFinderTicks();

// Where the game window lies on the desktop (left and top inclusive, right and bottom
// exclusive, frame included) and where the system pointer is, in desktop pixels; false
// when either cannot be told. The windowed pointer check asks it; with none installed, or
// when it answers false, the check leaves PointerInside and the buttons as they are.
using ScreenPointerQuery = bool (*)(platform::DisplayRect& window, int32_t& x, int32_t& y);
void SetScreenPointerQuery(ScreenPointerQuery query);  // nullptr: none
ScreenPointerQuery CurrentScreenPointerQuery();

// The pointer watch of the timer ticks (the scroll-and-fade tick's and the main menu's): in
// full screen PointerInside is 1 at every call; in a window every third call asks the query
// and clears the buttons while the pointer is outside.
void PointerCheck();
