// The idle wait on the real backend (SDL's dummy video driver): it ends at once on a
// message, at its deadline or on a wake otherwise, never early; a standing paint does not
// end it. And a wait of the timer service, pumping through it, sleeps instead of spinning.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "graphics/display.h"
#include "platform/clock.h"
#include "platform/timed_wait.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/timers.h"

namespace {

using namespace timedwait;

template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

void Drain() {
  platform::Message m;
  while (platform::PeekMessage(m) && m.kind != platform::MsgKind::Paint) {
    platform::GetMessage(m);
    platform::DispatchMessage(m);
  }
}

class IdleWait : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    withWindow = GetParam();
    if (withWindow) {
      ASSERT_NE(platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc), 0u);
      platform::ShowMainWindow();  // leaves the window invalid: a paint stands
    }
    Drain();
    // A wake left over from before ends one wait early; it is used up here.
    platform::WaitMessageUntil(platform::NowNs());
    timerCalls = 0;
  }
  void TearDown() override {
    if (withWindow) platform::DestroyMainWindow();
    platform::Message m;
    while (platform::PeekMessage(m) && platform::GetMessage(m)) {
    }
  }
  bool withWindow = false;
};

TEST_P(IdleWait, EndsAtItsDeadlineAndNotBeforeWithOnlyAPaintStanding) {
  for (uint64_t ms : {0, 1, 7, 30}) {
    const WaitResult r = WaitFor(platform::NowNs() + ms * kMs);
    EXPECT_FALSE(r.pending) << ms << " ms: nothing came";
    EXPECT_GE(r.tookNs, ms * kMs) << "a wait of " << ms << " ms ended early";
    EXPECT_LT(r.tookNs, ms * kMs + kPromptNs) << "a wait of " << ms << " ms overslept";
  }
}

TEST_P(IdleWait, EndsAtOnceOnAMessageAlreadyThere) {
  platform::PostMessage({platform::MsgKind::LButtonDown, 0, 5, 6});
  const WaitResult r = WaitFor(platform::NowNs() + kFarNs);
  EXPECT_TRUE(r.pending);
  EXPECT_LT(r.tookNs, kPromptNs);
  platform::Message m;
  ASSERT_TRUE(platform::PeekMessage(m));
  EXPECT_EQ(m.kind, platform::MsgKind::LButtonDown) << "the message is still there to take";
}

TEST_P(IdleWait, EndsOnAPostOrAWakeFromAnotherThread) {
  for (bool post : {true, false}) {
    const WakeResult r = WaitForAWakeOrAPost(post);
    ASSERT_TRUE(r.started);
    EXPECT_LT(r.tookNs, kPromptNs) << (post ? "a post" : "a wake") << " ends the wait";
    EXPECT_EQ(r.pending, post) << "only a post leaves a message";
    if (post) {
      platform::Message m;
      ASSERT_TRUE(platform::PeekMessage(m));
      EXPECT_EQ(m.kind, platform::MsgKind::RButtonDown);
    }
    Drain();
  }
}

// The pointer check posts a cursor update every few ticks; it changes only the system
// cursor's look, so it waits for the wait's own end (a present away at most) instead of
// waking it through the window system each time.
void PostCursorUpdate(uintptr_t) {
  if (timerCalls.fetch_add(1) == 0) platform::PostMessage({platform::MsgKind::SetCursor});
}

TEST_P(IdleWait, ACursorUpdateWaitsForTheDeadlineAndIsThereToTake) {
  constexpr uint64_t kWaitNs = 300 * kMs;
  const platform::TimerHandle t = platform::StartPeriodic(20, &PostCursorUpdate, 0);
  ASSERT_NE(t, 0u);
  const WaitResult r = WaitFor(platform::NowNs() + kWaitNs);
  platform::StopPeriodic(t);
  ASSERT_GE(timerCalls.load(), 1) << "the timer posted within the wait";
  EXPECT_GE(r.tookNs, kWaitNs) << "the post did not end the wait";
  EXPECT_TRUE(r.pending) << "and the wait tells of it";
  platform::Message m;
  ASSERT_TRUE(platform::PeekMessage(m));
  EXPECT_EQ(m.kind, platform::MsgKind::SetCursor);
  Drain();
}

INSTANTIATE_TEST_SUITE_P(WindowOrNone, IdleWait, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "Window" : "NoWindow";
                         });

TEST(IdleWaitEvents, AnInputEventEndsTheWaitAndKeepsItsPlaceInTheQueue) {
  ASSERT_NE(platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc), 0u);
  platform::ShowMainWindow();
  Drain();
  for (int i = 0; i < 2; ++i) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = i == 0 ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 10 + i;
    e.button.y = 20;
    SDL_PushEvent(&e);
  }
  const WaitResult r = WaitFor(platform::NowNs() + kFarNs);
  EXPECT_TRUE(r.pending);
  EXPECT_LT(r.tookNs, kPromptNs);
  platform::Message m;
  ASSERT_TRUE(platform::PeekMessage(m) && platform::GetMessage(m));
  EXPECT_EQ(m.kind, platform::MsgKind::LButtonDown) << "the press taken by the wait comes first";
  EXPECT_EQ(m.x, 10);
  ASSERT_TRUE(platform::PeekMessage(m) && platform::GetMessage(m));
  EXPECT_EQ(m.kind, platform::MsgKind::LButtonUp);
  EXPECT_EQ(m.x, 11);
  platform::DestroyMainWindow();
  while (platform::PeekMessage(m) && platform::GetMessage(m)) {
  }
}

// The timer service's waits, pumped through the waiting pump, take a few passes a tick
// instead of thousands: the pump sleeps to the time of the tick a wait waits for.
std::atomic<uint32_t> passes{0};
int32_t CountedWaitingPump() {
  passes.fetch_add(1);
  return WaitMessages();
}

TEST(IdleWaitPump, ATimerWaitSleepsBetweenItsTicks) {
  Renew(AppState);
  Renew(DisplayState);
  Renew(Pacing);
  AppState.active = 1;  // no display: nothing to present
  ASSERT_EQ(InitTimers(&CountedWaitingPump), 0);
  for (uint32_t ms : {50u, 200u}) {
    passes = 0;
    const uint32_t startTick = CurrentTick();
    const uint64_t start = platform::NowNs();
    MarkTime();
    WaitSinceMark(ms);
    const uint64_t took = platform::NowNs() - start;
    const uint32_t ticks = CurrentTick() - startTick;
    EXPECT_GT(ticks, ms / 5) << "the wait still ends on its tick";
    EXPECT_GE(took, uint64_t(ms) * kMs);
    // A deadline at most each tick, and a pass that finds a wake left over.
    EXPECT_LE(passes.load(), 3 * ticks + 4) << ms << " ms took " << passes.load() << " passes";
  }
  CloseTimers();
  Renew(AppState);
}

}  // namespace
