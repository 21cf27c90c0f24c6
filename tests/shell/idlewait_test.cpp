// The waiting pump on the test backend: the idle wait there does not block, so every wait
// pumped through WaitMessages keeps the time line of the polling pump, millisecond for
// millisecond: the same presents, the same messages taken at the same time, the same end.
// And the timer service's callbacks wake a sleeping pump.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/shell_fixture.h"

namespace {

using platform::MsgKind;

TEST_F(ShellTest, FakeIdleWaitLooksAtTheQueueAsAPeekDoes) {
  struct Case {
    const char* what;
    uint32_t idleCostMs;
    bool message;
    bool pending;
    uint64_t tookMs;
  };
  const Case cases[] = {
      {"a message: at once", 3, true, true, 0},
      {"nothing, free looks", 0, false, false, 0},
      {"nothing: the cost of an empty peek", 3, false, false, 3},
  };
  for (const Case& c : cases) {
    ResetShellGlobals();
    platform::CreateMainWindow("Vosk Quorvan", 640, 480, platform::DefWindowProc);
    fake::SetIdlePeekCost(c.idleCostMs);
    if (c.message) fake::PushMessage({MsgKind::LButtonDown, 0, 1, 2});
    const uint64_t start = fake::NowMs();
    // However far the deadline, the fake does not sleep.
    EXPECT_EQ(platform::WaitMessageUntil(~0ull), c.pending) << c.what;
    EXPECT_EQ(fake::NowMs() - start, c.tookMs) << c.what;
    EXPECT_EQ(fake::QueuedMessages(), c.message ? 1u : 0u) << c.what << ": nothing is taken";
  }
}

// The waiting pump sleeps until the next present falls due, not a tick at a time: a waiting
// window or menu wakes once a frame. With nothing to present it sleeps a tick.
TEST_F(ShellTest, TheIdleWaitLastsUntilTheNextPresentIsDue) {
  constexpr int64_t kPeriod = 16'666'666;
  struct Case {
    const char* what;
    bool display;
    int64_t sincePresent;  // how long ago the last present was
    int64_t wantFromNow;   // the deadline, from now
  };
  const Case cases[] = {
      {"just presented: the next frame", true, 0, kPeriod + 1},
      {"half a frame ago", true, kPeriod / 2, kPeriod - kPeriod / 2 + 1},
      {"a present is overdue: at once", true, 2 * kPeriod, 0},
      {"no display: a tick", false, 0, 5'000'000},
  };
  for (const Case& c : cases) {
    ResetShellGlobals();
    platform::CreateMainWindow("Vosk Quorvan", 640, 480, platform::DefWindowProc);
    InitTimers(ProcessMessages);
    fake::Advance(100);
    AppState.active = 1;
    if (c.display) StartDisplay(1);
    Pacing.period = int32_t(kPeriod);
    const int64_t now = int64_t(ReadCycleCounter());
    Pacing.lastPresent = now - c.sincePresent;
    EXPECT_EQ(WaitMessages(), 0) << c.what;
    EXPECT_EQ(int64_t(fake::LastMessageWaitDeadline()) - now, c.wantFromNow) << c.what;
  }
}

// The tick is read off the clock, so no tick wakes the idle wait: with no wait in ticks the
// ticks pass unseen, and a wait in ticks ends on its own tick (the pump sleeps to its time,
// below).
int32_t CountingYield() {
  fake::Advance(1);
  return 0;
}
TEST_F(ShellTest, NoTickWakesTheIdleWait) {
  InitTimers(&CountingYield);
  uint64_t before = fake::MessageWaitWakes();
  fake::Advance(50);
  EXPECT_EQ(fake::MessageWaitWakes() - before, 0u) << "no wait in ticks";
  EXPECT_EQ(CurrentTick(), 10u);

  MarkTime();
  WaitSinceMark(20);  // returns when 5 ticks have passed
  EXPECT_EQ(CurrentTick(), 15u);
  const uint64_t started = fake::NowMs();
  Delay(30);  // returns once the tick has gone 6 past its value at the call
  EXPECT_EQ(CurrentTick(), 22u);
  EXPECT_EQ(fake::NowMs() - started, 35u);
  EXPECT_EQ(fake::MessageWaitWakes() - before, 0u) << "the waits needed no wake";
}

// A pump waiting for a frame's tick sleeps until that tick's time, not until the next present:
// the tick comes as the sleep ends, so the timer thread does not have to wake it (on the real
// backend a round trip through the window system at every frame).
TEST_F(ShellTest, AFrameWaitSleepsUntilItsTickAndIsNotWokenForIt) {
  ResetShellGlobals();
  fake::SetIdleWaitRunsToDeadline(true);
  platform::CreateMainWindow("Vosk Quorvan", 640, 480, platform::DefWindowProc);
  const uint64_t startMs = fake::NowMs();
  InitTimers(&WaitMessages);  // the ticks come 5, 10, 15 ... ms after this
  AppState.active = 1;
  StartDisplay(1);
  Pacing.period = 100'000'000;  // the next present is far away
  Pacing.lastPresent = int64_t(ReadCycleCounter());
  fake::Advance(12);
  const uint64_t wakes = fake::MessageWaitWakes();
  MarkTime();
  const uint32_t mark = CurrentTick();
  WaitSinceMark(20);  // until five ticks have passed: the one at 35 ms
  EXPECT_EQ(CurrentTick() - mark, 5u);
  EXPECT_EQ(fake::NowMs() - startMs, 35u) << "the wait ends with its tick";
  EXPECT_EQ(fake::LastMessageWaitDeadline(), (startMs + 35) * 1'000'000u)
      << "the last sleep was to the tick's time";
  EXPECT_EQ(fake::MessageWaitWakes() - wakes, 0u) << "no wake was needed";
}

// What a run shows at each millisecond (a line whenever something changes) and at its end.
struct Timeline {
  std::vector<std::string> lines;
  std::vector<std::string> trace;
  uint64_t endMs = 0;
  size_t frames = 0;
};
std::string lastLine;
Timeline* recording = nullptr;
void Record(uintptr_t) {
  const std::string line = std::to_string(fake::NowMs()) + " buttons " +
                           std::to_string(InputState.buttons.load()) + " frames " +
                           std::to_string(fake::PresentedFrames().size()) + " active " +
                           std::to_string(AppState.active) + " tick " +
                           std::to_string(CurrentTick());
  if (line.substr(line.find(' ')) == lastLine) return;
  lastLine = line.substr(line.find(' '));
  recording->lines.push_back(line);
}

// The messages a player's hand and the system give at set times of the time line.
struct Event {
  uint64_t atMs;
  platform::Message msg;
};
std::vector<Event> script;
void Post(uintptr_t) {
  for (const Event& e : script)
    if (e.atMs == fake::NowMs()) fake::PushMessage(e.msg);
}

struct Scenario {
  const char* what;
  uint32_t displayFlags;  // 1 in a window, 2 full screen
  uint32_t idleCostMs;
  int32_t presentPeriodMs;
  std::vector<Event> events;
  std::function<void()> wait;
};

// With `sleeps`, the idle wait lets the time line run to its deadline, as a real wait sleeps.
Timeline RunScenario(const Scenario& s, YieldFn yield, bool sleeps = false) {
  ResetShellGlobals();
  fake::SetIdleWaitRunsToDeadline(sleeps);
  Timeline t;
  recording = &t;
  lastLine.clear();
  script = s.events;
  AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
  platform::ShowMainWindow();
  platform::UpdateMainWindow();  // painted before the display comes, as the game's start does
  InitTimers(yield);
  InitInput(AppState.AppWin, yield);
  EXPECT_EQ(EnumDirectDrawDevices(AppState.AppWin, nullptr), 0);
  EXPECT_EQ(SetupDisplay(s.displayFlags, 640, 480, 16, 1024, 480, 0), 0);
  Pacing.period = s.presentPeriodMs * 1'000'000;
  Pacing.lastPresent = int64_t(ReadCycleCounter());
  fake::ClearPresentedFrames();
  platform::TraceLog().clear();
  fake::SetIdlePeekCost(s.idleCostMs);
  platform::StartPeriodic(1, &Post, 0);
  platform::StartPeriodic(1, &Record, 0);
  s.wait();
  t.endMs = fake::NowMs();
  t.frames = fake::PresentedFrames().size();
  t.trace = platform::TraceLog();
  recording = nullptr;
  return t;
}

std::vector<Scenario> Scenarios() {
  const platform::Message press{MsgKind::LButtonDown, 0, 10, 10};
  const platform::Message release{MsgKind::LButtonUp, 0, 10, 10};
  const platform::Message move{MsgKind::MouseMove, 0, 20, 30};
  const platform::Message away{MsgKind::Activate, platform::kActivateInactive};
  const platform::Message back{MsgKind::Activate, platform::kActivateActive};
  return {
      {"a frame wait in a window", 1, 1, 16, {{7, press}, {9, release}},
       [] { MarkTime(); WaitSinceMark(50); }},
      // A delay never looks at the buttons, so a release would wait for a look; a move comes
      // mid-way instead.
      {"a long delay, presents due on every pass", 1, 1, 0, {{3, press}, {40, move}},
       [] { Delay(100); }},
      {"a delay in full screen, peeks that cost 2 ms", 2, 2, 12, {{11, press}, {12, release}},
       [] { Delay(60); }},
      {"a delay while the window goes away and comes back", 1, 1, 16,
       {{5, away}, {37, back}, {41, press}}, [] { Delay(80); }},
      {"frames one after another", 1, 1, 16, {{12, press}, {30, release}},
       [] {
         for (int i = 0; i < 6; ++i) {
           MarkTime();
           ProcessMessages();
           WaitSinceMark(10);
         }
       }},
  };
}

TEST_F(ShellTest, WaitsPumpedByTheWaitingPumpKeepThePollingTimeLine) {
  for (const Scenario& s : Scenarios()) {
    const Timeline polling = RunScenario(s, &ProcessMessages);
    const Timeline waiting = RunScenario(s, &WaitMessages);
    EXPECT_EQ(waiting.endMs, polling.endMs) << s.what;
    EXPECT_EQ(waiting.frames, polling.frames) << s.what;
    EXPECT_GT(polling.frames, 0u) << s.what << ": the scenario presents";
    EXPECT_EQ(waiting.lines, polling.lines) << s.what;
    EXPECT_EQ(waiting.trace, polling.trace) << s.what;
  }
  ResetShellGlobals();
}

// A wait that sleeps to its deadline wakes for each present that falls due: the presents come
// on the millisecond a pump polling its queue makes them, however long the wait in ticks.
TEST_F(ShellTest, ASleepingWaitWakesForEachPresentThatFallsDue) {
  for (const Scenario& s : Scenarios()) {
    if (s.idleCostMs != 1) continue;  // the polling pump looks at every millisecond
    const Timeline polling = RunScenario(s, &ProcessMessages);
    const Timeline sleeping = RunScenario(s, &WaitMessages, true);
    EXPECT_EQ(sleeping.endMs, polling.endMs) << s.what;
    EXPECT_EQ(sleeping.frames, polling.frames) << s.what;
    EXPECT_EQ(sleeping.lines, polling.lines) << s.what;
  }
  ResetShellGlobals();
}

}  // namespace
