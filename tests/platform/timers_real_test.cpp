// The timer service on the real clock and threads: a stop waits for the running call,
// stops from inside a slot's own function, the tick rate, restarts of a thread slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "shell/timers.h"

namespace {

int32_t SleepingYield() {
  platform::SleepMs(1);
  return 0;
}

template <typename Pred>
bool WaitUntil(Pred pred, uint32_t timeoutMs) {
  uint64_t end = platform::NowNs() + uint64_t{timeoutMs} * 1'000'000ull;
  while (!pred()) {
    if (platform::NowNs() > end) return false;
    platform::SleepMs(1);
  }
  return true;
}

std::atomic<int> calls{0};
std::atomic<int> inside{0};

// Long enough that a stop often comes while it runs.
void SlowCall() {
  inside.store(1);
  calls.fetch_add(1);
  platform::SleepMs(2);
  inside.store(0);
}

class RealTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = 0;
    inside = 0;
    ASSERT_EQ(InitTimers(&SleepingYield), 0);
  }
  void TearDown() override { CloseTimers(); }
};

TEST_F(RealTimers, NoCallAfterStopReturns) {
  for (uint32_t kind : {1u, 0u}) {
    for (int round = 0; round < 5; ++round) {
      calls = 0;
      ASSERT_EQ(StartTimerSlot(2, 1, &SlowCall, kind), 0);
      ASSERT_TRUE(WaitUntil([] { return calls.load() >= 3; }, 1000)) << "kind " << kind;
      ASSERT_EQ(StopTimerSlot(2), 0);
      EXPECT_EQ(inside.load(), 0) << "kind " << kind << ": the stop waits for the running call";
      int after = calls.load();
      platform::SleepMs(15);
      EXPECT_EQ(calls.load(), after) << "kind " << kind << ": nothing runs after the stop";
    }
  }
}

std::atomic<int> stoppedFromInside{0};
void StopOwnSlot() {
  calls.fetch_add(1);
  if (StopTimerSlot(3) == 0) stoppedFromInside.store(1);
}

TEST_F(RealTimers, SlotStopsItselfWithoutDeadlock) {
  for (uint32_t kind : {0u, 1u}) {
    calls = 0;
    stoppedFromInside = 0;
    ASSERT_EQ(StartTimerSlot(3, 2, &StopOwnSlot, kind), 0);
    ASSERT_TRUE(WaitUntil([] { return stoppedFromInside.load() == 1; }, 1000))
        << "kind " << kind << ": the stop from inside must return";
    platform::SleepMs(10);
    EXPECT_EQ(calls.load(), 1) << "kind " << kind;
    EXPECT_EQ(TimerSlots[3].id.load(), kFreeSlotId);
  }
}

// The I/O error box's cancel and the crash path close the timers from a slot thread.
std::atomic<int> closedFromInside{0};
void CloseFromInside() {
  CloseTimers();
  closedFromInside.store(1);
}

TEST_F(RealTimers, CloseTimersFromASlotThread) {
  closedFromInside = 0;
  ASSERT_EQ(StartTimerSlot(1, 5, &SlowCall, 1), 0);
  ASSERT_EQ(StartTimerSlot(0, 5, &CloseFromInside, 0), 0);
  ASSERT_TRUE(WaitUntil([] { return closedFromInside.load() == 1; }, 1000));
  EXPECT_EQ(TimerService.running.load(), 0u);
  int after = calls.load();
  uint32_t tick = CurrentTick();
  platform::SleepMs(20);
  EXPECT_EQ(calls.load(), after);
  EXPECT_EQ(CurrentTick(), tick);
}

TEST_F(RealTimers, OneSecondIsAboutTwoHundredTicks) {
  uint32_t before = CurrentTick();
  platform::SleepMs(1000);
  uint32_t ticks = CurrentTick() - before;
  EXPECT_GE(ticks, 170u);
  EXPECT_LE(ticks, 230u) << "late periods are skipped, never made up in a burst";
}

// A 5 ms slot whose third call takes 100 ms: the twenty periods it covered are skipped, so
// the calls after it keep their 5 ms spacing instead of coming back to back to catch up.
constexpr int kCallsKept = 40;
std::atomic<int> stamped{0};
uint64_t stamps[kCallsKept];
void SlowOnce() {
  const int n = stamped.load();
  if (n >= kCallsKept) return;
  stamps[n] = platform::NowNs();
  stamped.store(n + 1);
  if (n == 2) platform::SleepMs(100);
}

TEST_F(RealTimers, PeriodsMissedBehindASlowCallAreSkipped) {
  stamped = 0;
  ASSERT_EQ(StartTimerSlot(1, 5, &SlowOnce, 1), 0);
  ASSERT_TRUE(WaitUntil([] { return stamped.load() >= 14; }, 10000));
  ASSERT_EQ(StopTimerSlot(1), 0);
  ASSERT_GE(stamps[3] - stamps[2], 100'000'000u) << "the slow call held the timer up";
  // Back to back means under 1 ms apart; a loaded machine may bring a late call close to
  // the next one now and then, a burst brings twenty.
  int backToBack = 0;
  for (int i = 3; i + 1 < 14; ++i)
    if (stamps[i + 1] - stamps[i] < 1'000'000u) ++backToBack;
  EXPECT_LE(backToBack, 2) << "the missed periods were made up in a burst";
}

std::mutex seenMutex;
std::set<std::thread::id> seen;
void RecordThread() {
  std::lock_guard<std::mutex> lock(seenMutex);
  seen.insert(std::this_thread::get_id());
}
size_t SeenThreads() {
  std::lock_guard<std::mutex> lock(seenMutex);
  return seen.size();
}
void ClearSeen() {
  std::lock_guard<std::mutex> lock(seenMutex);
  seen.clear();
}

// Calls of two timers in the order they came, with their times.
struct TimedCall {
  uintptr_t timer;
  uint64_t ns;
};
std::mutex callsMutex;
std::vector<TimedCall> timedCalls;
void RecordCall(uintptr_t timer) {
  std::lock_guard<std::mutex> lock(callsMutex);
  timedCalls.push_back({timer, platform::NowNs()});
}

// Two timers of one period, started half a period apart, run on one phase: the second is
// called right after the first, in the same wake of the timer thread, not half a period later.
TEST(PeriodicTimers, TimersOfOnePeriodShareTheirWakes) {
  {
    std::lock_guard<std::mutex> lock(callsMutex);
    timedCalls.clear();
  }
  const platform::TimerHandle first = platform::StartPeriodic(5, &RecordCall, 1);
  ASSERT_NE(first, 0u);
  const uint64_t half = platform::NowNs() + 2'500'000;
  while (platform::NowNs() < half) {
  }
  const platform::TimerHandle second = platform::StartPeriodic(5, &RecordCall, 2);
  ASSERT_NE(second, 0u);
  auto enough = [] {
    std::lock_guard<std::mutex> lock(callsMutex);
    size_t seconds = 0;
    for (const TimedCall& c : timedCalls) seconds += c.timer == 2;
    return seconds >= 21;
  };
  ASSERT_TRUE(WaitUntil(enough, 30000));
  platform::StopPeriodic(first);
  platform::StopPeriodic(second);
  std::vector<uint64_t> gaps;  // from each call of the first to the call of the second after it
  {
    std::lock_guard<std::mutex> lock(callsMutex);
    for (size_t i = 1; i < timedCalls.size(); ++i)
      if (timedCalls[i].timer == 2 && timedCalls[i - 1].timer == 1)
        gaps.push_back(timedCalls[i].ns - timedCalls[i - 1].ns);
  }
  ASSERT_GE(gaps.size(), 10u) << "the second is called after the first";
  std::sort(gaps.begin(), gaps.end());
  EXPECT_LT(gaps[gaps.size() / 2], 1'000'000u) << "the middle gap, in ns";
}

// A timer of a longer period than another's, 17 ms beside 5 ms as in the front end's menu,
// runs at the shorter one's wakes, a little early or late: next to one of its calls, never
// more than a quarter of its period from a time of its own schedule, and once at most for
// each of those times. A period a loaded machine made it miss is skipped, so a call is held
// to the nearest time of its schedule, not to the one its count would give.
TEST(PeriodicTimers, ALongerPeriodRidesOnTheShorterOnesWakes) {
  {
    std::lock_guard<std::mutex> lock(callsMutex);
    timedCalls.clear();
  }
  const platform::TimerHandle tick = platform::StartPeriodic(5, &RecordCall, 1);
  ASSERT_NE(tick, 0u);
  const uint64_t start = platform::NowNs();
  const platform::TimerHandle menu = platform::StartPeriodic(17, &RecordCall, 2);
  ASSERT_NE(menu, 0u);
  auto enough = [] {
    std::lock_guard<std::mutex> lock(callsMutex);
    return std::count_if(timedCalls.begin(), timedCalls.end(),
                         [](const TimedCall& c) { return c.timer == 2; }) >= 30;
  };
  ASSERT_TRUE(WaitUntil(enough, 30000));
  platform::StopPeriodic(menu);
  platform::StopPeriodic(tick);
  std::lock_guard<std::mutex> lock(callsMutex);
  size_t beside = 0, onTime = 0, longCalls = 0;
  uint64_t lastSlot = 0;
  constexpr uint64_t kPeriod = 17'000'000;
  for (size_t i = 0; i < timedCalls.size(); ++i) {
    if (timedCalls[i].timer != 2) continue;
    ++longCalls;
    const uint64_t at = timedCalls[i].ns;
    bool near = false;
    for (size_t j : {i - 1, i + 1})
      if (j < timedCalls.size() && timedCalls[j].timer == 1 &&
          (timedCalls[j].ns > at ? timedCalls[j].ns - at : at - timedCalls[j].ns) < 1'000'000)
        near = true;
    beside += near;
    // Its own schedule: 17 ms after the start, then every 17 ms.
    const uint64_t slot = at > start ? (at - start + kPeriod / 2) / kPeriod : 0;
    const uint64_t nominal = start + kPeriod * slot;
    const uint64_t off = at > nominal ? at - nominal : nominal - at;
    if (off > kPeriod / 4 + 1'000'000) continue;  // woken late by the machine
    ++onTime;
    EXPECT_GT(slot, lastSlot) << "call " << longCalls << " shares a time of the schedule";
    lastSlot = slot;
  }
  // A loaded machine may wake the thread late now and then; most calls show the rule.
  EXPECT_GE(beside * 10, longCalls * 8) << beside << " of " << longCalls << " beside a 5 ms call";
  EXPECT_GE(onTime * 10, longCalls * 8) << onTime << " of " << longCalls << " near their time";
}

TEST_F(RealTimers, RestartedThreadSlotRunsOneThread) {
  for (int i = 0; i < 20; ++i) {
    StopTimerSlot(3);
    ASSERT_EQ(StartTimerSlot(3, 1, &RecordThread, 0), 0);
  }
  platform::SleepMs(10);
  ClearSeen();
  platform::SleepMs(30);
  EXPECT_EQ(SeenThreads(), 1u) << "every earlier start's thread has ended";
  ASSERT_EQ(StopTimerSlot(3), 0);
  ClearSeen();
  platform::SleepMs(10);
  EXPECT_EQ(SeenThreads(), 0u);
}

}  // namespace
