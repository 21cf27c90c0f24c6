// LockInput on real threads: slot 4 and extra pollers hammer PollInput while the main
// thread locks, feeds a key event and checks that nothing polls until it unlocks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/sdl/keyboard_sdl.h"
#include "shell/input.h"
#include "shell/timers.h"

namespace {

int32_t SleepingYield() {
  platform::SleepMs(1);
  return 0;
}

void FeedKey(bool down) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  platform::sdl::HandleKeyboardEvent(e);
  platform::sdl::EndKeyboardPump();
}

template <typename Pred>
bool WaitUntil(Pred pred, uint32_t timeoutMs) {
  uint64_t end = platform::NowNs() + uint64_t{timeoutMs} * 1'000'000ull;
  while (!pred()) {
    if (platform::NowNs() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(RealTimersInputLock, NoPollOverlapsALockedSection) {
  constexpr uint8_t kA = 0x1E;
  ASSERT_EQ(InitTimers(&SleepingYield), 0);
  ASSERT_EQ(InitInput(1, &SleepingYield), 0);
  ASSERT_EQ(InitKeyboard(), 0);
  SetInputActive(1);

  std::atomic<bool> stop{false};
  std::vector<std::thread> pollers;
  for (int i = 0; i < 3; ++i)
    pollers.emplace_back([&stop] {
      while (!stop.load()) {
        PollInput();
        std::this_thread::yield();
      }
    });

  int overlaps = 0, readInside = 0, rounds = 0;
  bool down = false, stalled = false;
  for (; rounds < 300 && !stalled; ++rounds) {
    LockInput();
    if (InputState.polling.load()) ++overlaps;
    const uint8_t before = InputState.held[kA].load();
    down = !down;
    FeedKey(down);
    // Hold the lock a little while the pollers try, watching for one that gets in. The hold
    // is a span of time, not a count of yields: on a loaded machine each yield can hand the
    // core to another program for a whole time slice.
    const uint64_t holdEnd = platform::NowNs() + 200'000;
    while (platform::NowNs() < holdEnd)
      if (InputState.polling.load()) ++overlaps;
    if (InputState.held[kA].load() != before) ++readInside;
    UnlockInput();
    // Polling goes on after the unlock: the event fed inside is read.
    const uint8_t want = down ? 0x80 : 0;
    stalled = !WaitUntil([&] { return InputState.held[kA].load() == want; }, 5000);
  }

  // Closing while the pollers still run: the device goes away under the lock.
  CloseInput();
  stop.store(true);
  for (std::thread& t : pollers) t.join();
  CloseTimers();

  EXPECT_EQ(overlaps, 0) << "a poll ran while the input was locked";
  EXPECT_EQ(readInside, 0) << "an event was read while the input was locked";
  EXPECT_FALSE(stalled) << "polling did not resume after UnlockInput (round " << rounds << ")";
  EXPECT_EQ(InputState.initialised.load(), 0);
}

}  // namespace
