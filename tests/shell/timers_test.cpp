// The timer service on the manual time line: waits counted in yields, pause, the busy
// skip, thread-slot timing and the life of a slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "shell/timers.h"

namespace {

// Each pass of a wait moves time by 1 ms, so the number of passes is the wait in ms.
int32_t quitAnswer = 0;
int yieldCount = 0;
// The yield given to InitTimers. The waits depend on it to move the manual clock; a non-zero
// answer makes them give up.
int32_t StepYield() {
  ++yieldCount;
  fake::Advance(1);
  return quitAnswer;
}

// Slot functions that leave a trace.
int calls = 0;
void CountCall() { ++calls; }

std::vector<uint64_t> startTimes;
uint32_t workMs = 0;  // time each call of Work takes
// The start is noted before the work, so gaps between entries run from start to start. Advancing
// the clock inside the call lets further periods come due while it is still running.
void Work() {
  startTimes.push_back(fake::NowMs());
  fake::Advance(workMs);
}

class TimersTest : public ::testing::Test {
 protected:
  // Tests that loop over cases call this and TearDown themselves to get a fresh service for each
  // case, so state shared by the slot functions belongs here. The clock is reset before InitTimers
  // because ticks count from that start.
  void SetUp() override {
    fake::Reset();
    quitAnswer = 0;
    yieldCount = 0;
    calls = 0;
    startTimes.clear();
    workMs = 0;
    ASSERT_EQ(InitTimers(&StepYield), 0);
  }
  void TearDown() override { CloseTimers(); }

  // Moves to the point where the next tick is `phase` ms away (1..5), past the first tick.
  static void GoToPhase(uint32_t phase) {
    // Needs a service started at ms 0. Ticks fall at 5, 10 and so on; phase 5 goes to ms 5 and
    // phase 1 to ms 9, both in tick 1.
    fake::Advance(10 - phase);
    ASSERT_EQ(CurrentTick(), 1u);
    yieldCount = 0;
  }
};

TEST_F(TimersTest, TickCountsFiveMsPeriodsFromTheStart) {
  fake::Advance(4);
  EXPECT_EQ(CurrentTick(), 0u) << "the first tick comes one period after the start";
  fake::Advance(1);
  EXPECT_EQ(CurrentTick(), 1u);
  fake::Advance(95);
  EXPECT_EQ(CurrentTick(), 20u) << "one tick per 5 ms";
  EXPECT_EQ(fake::PeriodicCount(), 0u) << "the tick is read off the clock, with no timer";
  // At one count per nanosecond, the 100 ms passed so far read as 100,000,000 below.
  EXPECT_EQ(TimerService.cyclesPerSecond.load(), platform::kCounterPerSecond)
      << "the cycle counter is the nanosecond counter";
  EXPECT_EQ(ReadCycleCounter(), 100'000'000u);
  EXPECT_EQ(GetClock(), 100'000'000u);
}

enum class Wait { DelayCall, SinceMark };

struct WaitCase {
  Wait wait;
  uint32_t ms;
  uint32_t extraYields;  // beyond the phase; kNoWait when no yield at all
};
// 0 could not serve as this mark, because zero extra yields would still mean a wait of the phase.
constexpr uint32_t kNoWait = ~0u;

// A wait of n ms ends once more than n / 5 ticks have passed, counted from the call.
TEST_F(TimersTest, WaitsLastPhasePlusWholeTicks) {
  // Delay(9) has 9 / 5 = 1, so it ends at the second tick, phase + 5 yields after the call.
  // Delay(23) has 4 and ends at the fifth, phase + 20. Below 5 ms the quotient is 0 and the wait
  // returns without yielding.
  const WaitCase cases[] = {
      {Wait::DelayCall, 0, kNoWait},  {Wait::DelayCall, 1, kNoWait},
      {Wait::DelayCall, 4, kNoWait},  {Wait::DelayCall, 5, 5},
      {Wait::DelayCall, 9, 5},        {Wait::DelayCall, 10, 10},
      {Wait::DelayCall, 23, 20},      {Wait::SinceMark, 0, kNoWait},
      {Wait::SinceMark, 4, kNoWait},  {Wait::SinceMark, 5, 5},
      {Wait::SinceMark, 10, 10},
  };
  for (const WaitCase& c : cases) {
    for (uint32_t phase = 1; phase <= 5; ++phase) {
      SetUp();
      GoToPhase(phase);
      if (c.wait == Wait::DelayCall) {
        Delay(c.ms);
      } else {
        // Marking right before the wait makes the mark and the call share a tick, so one formula
        // fits both kinds of wait.
        MarkTime();
        WaitSinceMark(c.ms);
      }
      uint32_t expected = c.extraYields == kNoWait ? 0 : phase + c.extraYields;
      EXPECT_EQ(yieldCount, static_cast<int>(expected))
          << (c.wait == Wait::DelayCall ? "Delay(" : "WaitSinceMark(") << c.ms << ") at phase "
          << phase;
      TearDown();
    }
  }
}

TEST_F(TimersTest, WaitSinceMarkCountsFromTheMarkNotTheCall) {
  GoToPhase(5);
  MarkTime();
  // The mark was set at ms 5, in tick 1, and this moves to ms 12, in tick 2. The wait needs more
  // than one tick since the mark, so it ends at ms 15, after 3 yields.
  fake::Advance(7);  // a frame's work: the mark is now one tick old
  WaitSinceMark(5);
  EXPECT_EQ(yieldCount, 3) << "the second tick after the mark falls 10 ms after it";
  fake::Advance(20);
  yieldCount = 0;
  WaitSinceMark(5);
  EXPECT_EQ(yieldCount, 0) << "a mark more than a tick old does not wait";
}

TEST_F(TimersTest, WaitsReturnAtOnceWhileNotRunning) {
  CloseTimers();
  Delay(100);
  MarkTime();
  WaitSinceMark(100);
  EXPECT_EQ(yieldCount, 0) << "without the service nothing advances the tick";
}

TEST_F(TimersTest, WaitsEndWhenTheYieldReportsQuit) {
  quitAnswer = 1;
  // The answer is looked at after each pass, so one yield ends the wait although 1 ms of the 100
  // has gone by.
  Delay(100);
  EXPECT_EQ(yieldCount, 1);
  MarkTime();
  WaitSinceMark(100);
  EXPECT_EQ(yieldCount, 2);
}

TEST_F(TimersTest, PausedServiceRunsNothing) {
  ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, 1), 0);
  ASSERT_EQ(StartTimerSlot(3, 2, &CountCall, 0), 0);
  // At ms 3 the thread slot has already run, while the first 5 ms period is still to come.
  fake::Advance(3);
  PauseTimers(0);
  uint32_t tick = CurrentTick();
  int callsBefore = calls;
  fake::Advance(100);
  EXPECT_EQ(CurrentTick(), tick) << "the tick stands still while paused";
  EXPECT_EQ(calls, callsBefore) << "neither periodic nor thread functions run while paused";
  EXPECT_EQ(fake::ThreadCount(), 1u) << "a paused thread slot idles, it does not end";
}

TEST_F(TimersTest, DelayStartedWhilePausedWaitsForTheResume) {
  PauseTimers(0);
  // Static, because a lambda that is stored as a plain function pointer cannot capture a local. It
  // is set to 0 separately, since a static keeps its value if the test is repeated.
  static int passes;
  passes = 0;
  TimerService.yield.store(+[]() -> int32_t {
    fake::Advance(1);
    if (++passes == 100) PauseTimers(1);
    return passes > 1000;  // a wait that never ends would be stopped here
  });
  Delay(5);
  EXPECT_GT(passes, 100) << "the paused tick does not end the wait";
  EXPECT_LE(passes, 110) << "after the resume the wait needs two ticks, at most 10 ms";
}

TEST_F(TimersTest, PauseModes) {
  struct Case {
    bool pausedBefore;
    uint16_t mode;
    bool pausedAfter;
  };
  // Mode 0 pauses, 1 and 2 resume, and the other values leave the state as it was, paused or
  // running.
  const Case cases[] = {
      {false, 0, true},  {true, 0, true},   {true, 1, false}, {true, 2, false},
      {false, 1, false}, {true, 3, true},   {false, 3, false}, {true, 0xFFFF, true},
  };
  for (const Case& c : cases) {
    SetUp();
    ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, 1), 0);
    if (c.pausedBefore) PauseTimers(0);
    PauseTimers(c.mode);
    fake::Advance(100);
    std::string what = std::string(c.pausedBefore ? "paused" : "running") + ", mode " +
                       std::to_string(c.mode);
    // The pause comes at ms 0, so a paused case stays at tick 0 with no calls; a running one gets
    // 100 / 5 = 20 of each.
    EXPECT_EQ(CurrentTick(), c.pausedAfter ? 0u : 20u) << what;
    EXPECT_EQ(calls, c.pausedAfter ? 0 : 20) << what;
    TearDown();
  }
}

TEST_F(TimersTest, ThreadSlotTakesUpSoonAfterTheResume) {
  ASSERT_EQ(StartTimerSlot(4, 40, &CountCall, 0), 0);
  fake::Advance(1);
  ASSERT_EQ(calls, 1);
  PauseTimers(0);
  fake::Advance(100);
  ASSERT_EQ(calls, 1);
  PauseTimers(1);
  // The service resumes at ms 101. A thread that slept its full 40 ms while paused would wake at
  // 41, 81 and 121, too late for this window.
  fake::Advance(5);
  EXPECT_EQ(calls, 2) << "a paused thread polls every 5 ms, not once per period";
}

// The slot's function re-enters the callback for its own slot, as a callback would that is
// still running when its next period comes.
int depth = 0;
// Works for slot 1 alone, whose number is written into the re-entry. If the busy flag did not stop
// the inner call, each period would count four calls, 40 instead of 10 in the test below.
void ReenterOwnSlot() {
  ++calls;
  if (depth++ < 3) TimerEventProc(1);  // the bound keeps a broken busy flag from recursing for ever
  --depth;
}

TEST_F(TimersTest, CallbackStillRunningIsSkipped) {
  depth = 0;
  ASSERT_EQ(StartTimerSlot(1, 5, &ReenterOwnSlot, 1), 0);
  fake::Advance(50);
  EXPECT_EQ(calls, 10) << "one call per period; the re-entered call is skipped";
  EXPECT_EQ(TimerSlots[1].busy.load(), 0u) << "busy is cleared when the function returns";
}

TEST_F(TimersTest, PeriodicCallbackThatOverrunsMissesPeriods) {
  // The call at ms 5 runs until 17, over the periods at 10 and 15, so the next starts at 20. That
  // one runs until 32 and is followed by the period at 35.
  workMs = 12;
  ASSERT_EQ(StartTimerSlot(1, 5, &Work, 1), 0);
  fake::Advance(40);
  const std::vector<uint64_t> expected = {5, 20, 35};
  EXPECT_EQ(startTimes, expected)
      << "periods that fall while the call runs are skipped, not made up afterwards";
}

TEST_F(TimersTest, ThreadSlotSleepsOnlyTheRestOfItsPeriod) {
  struct Case {
    uint16_t period;
    uint32_t work;
    uint64_t gap;  // between the starts of two calls
  };
  // The gap is the larger of period and work: with work 3 the thread sleeps 2 ms, with 7 it starts
  // again at once. Period 0 without work still leaves 1 ms between calls.
  const Case cases[] = {{5, 0, 5}, {5, 3, 5}, {5, 4, 5},   {5, 5, 5},
                        {5, 7, 7}, {5, 12, 12}, {40, 3, 40}, {0, 0, 1}};
  for (const Case& c : cases) {
    SetUp();
    workMs = c.work;
    ASSERT_EQ(StartTimerSlot(3, c.period, &Work, 0), 0);
    fake::Advance(100);
    std::string what = "period " + std::to_string(c.period) + ", work " + std::to_string(c.work);
    // Guards the index below. The 40 ms period gives exactly three starts in 100 ms: 1, 41 and 81.
    ASSERT_GE(startTimes.size(), 3u) << what;
    EXPECT_EQ(startTimes[0], 1u) << "the first call comes as soon as the thread runs";
    for (size_t i = 1; i < startTimes.size(); ++i)
      EXPECT_EQ(startTimes[i] - startTimes[i - 1], c.gap) << what << ", call " << i;
    TearDown();
  }
}

TEST_F(TimersTest, KindOneIsPeriodicAnyOtherAThread) {
  const struct {
    uint32_t kind;
    size_t periodic, threads;
  } cases[] = {{1, 1, 0}, {0, 0, 1}, {2, 0, 1}, {0x101, 0, 1}};
  // Kind 0x101 has a low byte of 1 but still makes a thread, so the whole value is compared.
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(StartTimerSlot(2, 14, &CountCall, c.kind), 0);
    EXPECT_EQ(fake::PeriodicCount(), c.periodic) << "kind " << c.kind;
    EXPECT_EQ(fake::ThreadCount(), c.threads) << "kind " << c.kind;
    EXPECT_EQ(StopTimerSlot(2), 0);
    EXPECT_EQ(fake::PeriodicCount(), 0u) << "kind " << c.kind << ": the stop removed it";
    EXPECT_EQ(fake::ThreadCount(), 0u) << "kind " << c.kind;
    TearDown();
  }
}

TEST_F(TimersTest, StoppingAFreeSlotChangesNothing) {
  // Thread steps compare the generation with the one they started under, so a stop that does
  // nothing must leave it alone.
  uint32_t generation = TimerSlots[2].generation.load();
  EXPECT_EQ(StopTimerSlot(2), 1);
  EXPECT_EQ(TimerSlots[2].id.load(), kFreeSlotId);
  EXPECT_EQ(TimerSlots[2].generation.load(), generation);
  EXPECT_EQ(StopTimerSlot(kTimerSlotCount), 1) << "no such slot";
  fake::Advance(10);
  EXPECT_EQ(CurrentTick(), 2u) << "the tick goes on";
}

TEST_F(TimersTest, StopFreesTheSlotAndStartWorksAgain) {
  for (uint32_t kind : {1u, 0u}) {
    SetUp();
    ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, kind), 0);
    fake::Advance(10);
    int before = calls;
    EXPECT_GT(before, 0);
    EXPECT_EQ(StopTimerSlot(1), 0);
    EXPECT_EQ(TimerSlots[1].id.load(), kFreeSlotId);
    EXPECT_EQ(TimerSlots[1].period.load(), 0);
    EXPECT_EQ(StopTimerSlot(1), 1) << "already free";
    fake::Advance(20);
    EXPECT_EQ(calls, before) << "kind " << kind << ": no call after the stop";
    ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, kind), 0);
    fake::Advance(20);
    // Four periods fit in 20 ms: the timer calls 5, 10, 15 and 20 ms after the restart, the thread
    // after 1, 6, 11 and 16.
    EXPECT_GE(calls, before + 4) << "kind " << kind << ": the restarted slot runs";
    TearDown();
  }
}

TEST_F(TimersTest, CloseTimersStopsEverythingAndTwiceIsHarmless) {
  ASSERT_EQ(StartTimerSlot(0, 50, &CountCall, 0), 0);
  ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, 1), 0);
  CloseTimers();
  EXPECT_EQ(fake::PeriodicCount(), 0u);
  EXPECT_EQ(fake::ThreadCount(), 0u);
  CloseTimers();
  EXPECT_EQ(TimerService.running.load(), 0u);
  uint32_t tick = CurrentTick();
  fake::Advance(50);
  EXPECT_EQ(CurrentTick(), tick);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(StopTimerSlot(0), 1) << "not running";
  EXPECT_EQ(StartTimerSlot(1, 5, &CountCall, 1), 1) << "not running";
  EXPECT_EQ(fake::PeriodicCount(), 0u) << "a refused start makes no timer";
  EXPECT_EQ(InitTimers(&StepYield), 0) << "the service starts again after a close";
  fake::Advance(5);
  EXPECT_EQ(CurrentTick(), 1u);
}

TEST_F(TimersTest, SecondInitStartsTheTickAgain) {
  ASSERT_EQ(StartTimerSlot(1, 5, &CountCall, 1), 0);
  fake::Advance(7);
  ASSERT_EQ(InitTimers(&StepYield), 0);
  EXPECT_EQ(fake::PeriodicCount(), 0u) << "the first start's timers are gone";
  EXPECT_EQ(CurrentTick(), 0u);
  // The second start was at ms 7, so these 50 ms give 10 ticks. Counted from the first start, ms
  // 57 would be tick 11.
  fake::Advance(50);
  EXPECT_EQ(CurrentTick(), 10u);
}

uint16_t selfSlot = 0;
// Starts at -1, which StopTimerSlot does not return in these tests, so a function that did not run
// shows.
int32_t selfStopResult = -1;
// Stops the slot from within its own call. A stop that waited for the running call to finish would
// wait for itself here.
void StopOwnSlot() {
  ++calls;
  selfStopResult = StopTimerSlot(selfSlot);
}

TEST_F(TimersTest, SlotFunctionStopsItsOwnSlot) {
  for (uint32_t kind : {0u, 1u}) {
    SetUp();
    selfSlot = 3;
    selfStopResult = -1;
    ASSERT_EQ(StartTimerSlot(3, 2, &StopOwnSlot, kind), 0);
    fake::Advance(20);
    EXPECT_EQ(selfStopResult, 0) << "kind " << kind;
    EXPECT_EQ(calls, 1) << "kind " << kind << ": the stopped slot is not called again";
    EXPECT_EQ(TimerSlots[3].id.load(), kFreeSlotId);
    EXPECT_EQ(fake::ThreadCount(), 0u);
    EXPECT_EQ(fake::PeriodicCount(), 0u) << "no timer is left";
    TearDown();
  }
}

TEST_F(TimersTest, ThreadOfAnEarlierStartEndsAfterARestart) {
  ASSERT_EQ(StartTimerSlot(3, 2, &CountCall, 0), 0);
  uint32_t old = TimerSlots[3].generation.load();
  ASSERT_EQ(StopTimerSlot(3), 0);
  ASSERT_EQ(StartTimerSlot(3, 2, &CountCall, 0), 0);
  uint32_t current = TimerSlots[3].generation.load();
  EXPECT_NE(current, old);
  // Steps are called directly, with no time passing, so the old and the current generation can be
  // tried on the same slot.
  EXPECT_EQ(ThreadSlotStep(3, old), platform::kStepDone) << "the old thread must not run on";
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ThreadSlotStep(3, current), 2u) << "the current start runs and sleeps its period";
  EXPECT_EQ(calls, 1);
  fake::Advance(10);
  EXPECT_EQ(fake::ThreadCount(), 1u) << "one thread on the slot";
  // One call comes from the direct step above and five from the thread. An old thread still at
  // work would add more.
  EXPECT_EQ(calls, 6) << "at ms 1, 3, 5, 7, 9";
}

TEST_F(TimersTest, ThreadStepOfAFreeSlotEnds) {
  // The generation matches, so it is the free slot itself that ends the step. The second call uses
  // the first index past the last slot.
  EXPECT_EQ(ThreadSlotStep(3, TimerSlots[3].generation.load()), platform::kStepDone);
  EXPECT_EQ(ThreadSlotStep(kTimerSlotCount, 0), platform::kStepDone);
}

}  // namespace
