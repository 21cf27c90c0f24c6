// The 5 ms game tick and the 14 ms scroll-and-fade tick, driven by calling them directly:
// the step cadence, the countdowns and the pause, the auto-increment variable, the path
// finder's clock, scrolling, the music ramp, the busy pointer and the windowed pointer
// check. One case runs the ticks on a thread of their own beside the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/effects.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/walk.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/input.h"
#include "shell/shell_fixture.h"

namespace {

void ResetTickState() {
  ResetShellGlobals();
  platform::SetTracing(false);
  ResetGameClock();
  Renew(PlayState);
  Renew(GameVariableTable);
  Renew(AutoIncrement);
  FreeAnimas();
  Renew(Animas);
  Renew(SceneView);
  Renew(PointerSprite);
  Renew(ScreenObjectList);
  Renew(WalkTriangles);
  ResetEffectsAndMusic();
  SetScreenPointerQuery(nullptr);
  SetPathTickSource(nullptr);
}

class TicksTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTickState(); }
  void TearDown() override { ResetTickState(); }

  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) GameTick();
  }
  // Game steps done so far, read from the hero's countdown, which nothing floors.
  static int32_t Steps() { return -GameClock.heroFrameCountdown.load(); }
};

// ---------------------------------------------------------------- the game tick

TEST_F(TicksTest, GameStepsPerTick) {
  struct Case {
    int ticks;
    int32_t steps;
  };
  // A step on every third tick and one more with every eleventh: 12 in 33 ticks. Read
  // literally as "back to 1", the later cycles would be one step-tick short (63 ticks
  // would give 23 steps and 3,300 ticks 1,209), and every animation would run fast.
  const Case cases[] = {{1, 0},   {2, 0},    {3, 1},    {30, 10},  {32, 10},
                        {33, 12}, {36, 13},  {63, 22},  {66, 24},  {330, 120},
                        {3300, 1200}};
  for (const Case& c : cases) {
    ResetGameClock();
    Ticks(c.ticks);
    EXPECT_EQ(Steps(), c.steps) << c.ticks << " ticks";
  }
  ResetGameClock();
  Ticks(33);
  EXPECT_EQ(GameClock.tickPhase.load(), 0) << "33 ticks close a cycle";
  EXPECT_EQ(GameClock.stepPhase.load(), 0) << "the step phase starts again from 0";
}

TEST_F(TicksTest, CountdownsOfOneStep) {
  Animas.count = 2;
  GameClock.animaCountdowns[0] = 5;
  GameClock.animaCountdowns[1] = 0;
  GameClock.animaCountdowns[2] = 5;  // beyond the scene's animas
  GameClock.personCountdowns[0] = 3;
  GameClock.personCountdowns[1] = 1;
  GameClock.personCountdowns[2] = 0;
  GameClock.personCountdowns[16] = -2;  // left by someone else: not raised, not lowered
  GameClock.textTimeout = 1;
  GameClock.periodicMacroCountdown = 2999;
  GameClock.heroFrameCountdown = 1;
  GameClock.speechClock = 7;

  Ticks(6);  // two steps
  EXPECT_EQ(GameClock.heroFrameCountdown.load(), -1) << "the hero's countdown runs below 0";
  EXPECT_EQ(GameClock.animaCountdowns[0].load(), 3);
  EXPECT_EQ(GameClock.animaCountdowns[1].load(), -2) << "anima countdowns run below 0";
  EXPECT_EQ(GameClock.animaCountdowns[2].load(), 5) << "only the scene's animas count down";
  EXPECT_EQ(GameClock.personCountdowns[0].load(), 1);
  EXPECT_EQ(GameClock.personCountdowns[1].load(), 0) << "person countdowns stop at 0";
  EXPECT_EQ(GameClock.personCountdowns[2].load(), 0);
  EXPECT_EQ(GameClock.personCountdowns[16].load(), -2);
  EXPECT_EQ(GameClock.textTimeout.load(), 0) << "the text timeout stops at 0 (none)";
  EXPECT_EQ(GameClock.periodicMacroCountdown.load(), 2997);
  EXPECT_EQ(GameClock.speechClock.load(), 7) << "no lip-sync runs";

  GameClock.lipSyncRunning = 1;
  Ticks(3);
  EXPECT_EQ(GameClock.speechClock.load(), 8) << "one more with the lip-sync running";
}

TEST_F(TicksTest, TickCountdownsRunEvenWhilePaused) {
  GameClock.aboutCountdown = 1;
  GameClock.cursorCountdown = 2;
  PlayState.macrosPaused = 1;
  Ticks(6);
  EXPECT_EQ(GameClock.aboutCountdown.load(), -5) << "every tick";
  EXPECT_EQ(GameClock.cursorCountdown.load(), 0) << "every third tick, paused or not";
}

TEST_F(TicksTest, PauseFreezesTheStepCountersButNotTheCadence) {
  Animas.count = 1;
  GameClock.animaCountdowns[0] = 9;
  GameClock.personCountdowns[3] = 9;
  GameClock.textTimeout = 9;
  GameClock.speechClock = 0;
  GameClock.lipSyncRunning = 1;
  GameClock.heroFrameCountdown = 9;
  GameClock.periodicMacroCountdown = 9;
  std::strcpy(GameVariableTable.names[0].data(), "OCHR");
  GameVariableTable.count = 1;
  ASSERT_TRUE(ArmAutoIncrement(0, 0, 60));

  PlayState.macrosPaused = 1;
  Ticks(30);  // ten step-ticks: the cycle is one short of its double step
  EXPECT_EQ(GameClock.animaCountdowns[0].load(), 9);
  EXPECT_EQ(GameClock.personCountdowns[3].load(), 9);
  EXPECT_EQ(GameClock.textTimeout.load(), 9);
  EXPECT_EQ(GameClock.speechClock.load(), 0);
  EXPECT_EQ(GameClock.heroFrameCountdown.load(), 9);
  EXPECT_EQ(GameClock.periodicMacroCountdown.load(), 9);
  EXPECT_EQ(AutoIncrement.phase.load(), 0) << "the auto-increment variable waits too";
  EXPECT_EQ(GameClock.stepPhase.load(), 10) << "the phases still advance";

  PlayState.macrosPaused = 0;
  Ticks(3);
  EXPECT_EQ(GameClock.heroFrameCountdown.load(), 7) << "the paused cycle's double step";
  EXPECT_EQ(AutoIncrement.phase.load(), 2);
}

TEST_F(TicksTest, LowSixteenBitCountdownsDoNotWrap) {
  Animas.count = 1;
  GameClock.animaCountdowns[0] = INT16_MIN;
  GameClock.periodicMacroCountdown = INT16_MIN;
  GameClock.textTimeout = INT16_MIN;
  Ticks(3);
  EXPECT_EQ(GameClock.animaCountdowns[0].load(), INT16_MIN) << "not 32767, minutes of wait";
  EXPECT_EQ(GameClock.periodicMacroCountdown.load(), INT16_MIN);
  EXPECT_EQ(GameClock.textTimeout.load(), INT16_MIN);
}

TEST_F(TicksTest, AnimaCountOutsideTheTableIsBounded) {
  for (auto& c : GameClock.animaCountdowns) c = 4;
  Animas.count = 300;
  Ticks(3);
  for (size_t i = 0; i < GameClock.animaCountdowns.size(); ++i)
    EXPECT_EQ(GameClock.animaCountdowns[i].load(), 3) << i;
  Animas.count = -5;
  Ticks(3);
  EXPECT_EQ(GameClock.animaCountdowns[0].load(), 3) << "a negative count lowers none";
}

// ---------------------------------------------------------------- the auto-increment variable

class AutoIncrementTickTest : public TicksTest {
 protected:
  void SetUp() override {
    TicksTest::SetUp();
    for (const char* n : {"DUMMY", "OCHR", "OTHER"})
      std::strcpy(GameVariableTable.names[GameVariableTable.count++].data(), n);
  }
};

// The value after s steps, checked after every tick (some ticks bring two steps).
TEST_F(AutoIncrementTickTest, OneValueEverySixtyFourSteps) {
  WriteVariable(1, 1);
  ASSERT_TRUE(ArmAutoIncrement(1, 1, 3));
  std::vector<int16_t> seen{1};
  while (Steps() < 4 * 64) {
    GameTick();
    const int16_t v = ReadVariable(1);
    ASSERT_EQ(v, 1 + (Steps() / 64) % 3) << "after " << Steps() << " steps";
    if (v != seen.back()) seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 2, 3, 1, 2})) << "back to the minimum past the maximum";
  EXPECT_EQ(ReadVariable(0), 0);
  EXPECT_EQ(ReadVariable(2), 0) << "no other variable moves";
}

TEST_F(AutoIncrementTickTest, GuardRangeRunsRoundAndBack) {
  ASSERT_TRUE(ArmAutoIncrement(1, 0, 60));
  int16_t highest = 0;
  while (Steps() < 61 * 64) {
    GameTick();
    const int16_t v = ReadVariable(1);
    ASSERT_EQ(v, (Steps() / 64) % 61) << "after " << Steps() << " steps";
    highest = std::max(highest, v);
  }
  EXPECT_EQ(highest, 60);
  EXPECT_EQ(ReadVariable(1), 0) << "60, then 0 again";
}

TEST_F(AutoIncrementTickTest, NoVariableNoChange) {
  WriteVariable(1, 5);
  Ticks(33 * 20);
  EXPECT_EQ(ReadVariable(1), 5);
  EXPECT_EQ(AutoIncrement.phase.load(), 0);
}

// ---------------------------------------------------------------- the path finder's clock

TEST_F(TicksTest, PathFinderTimesItsSearchByTheScrollTick) {
  for (int i = 0; i < 5; ++i) ScrollAndFadeTick();
  EXPECT_EQ(GameClock.pathFinderTicks.load(), 5u);
  Ticks(9);
  EXPECT_EQ(GameClock.pathFinderTicks.load(), 5u) << "the game tick leaves it alone";

  UsePathFinderTicks();
  GameClock.pathFinderTicks = 1234;
  FindPath({10, 10}, {20, 20});  // no floor: the search starts and ends at once
  EXPECT_EQ(RouteSearch.startTick, 1234u);
}

// ---------------------------------------------------------------- scrolling

TEST_F(TicksTest, ScrollTable) {
  struct Case {
    const char* what;
    int16_t request;
    uint8_t allowed, wide;
    int16_t minScroll, maxScroll;
    int32_t view;
    int32_t viewAfter;
  };
  const Case cases[] = {
      {"right inside the limits", 1, 1, 1, 0, 376, 100, 104},
      {"left inside the limits", -1, 1, 1, 0, 376, 100, 96},
      {"right at the maximum", 1, 1, 1, 0, 376, 376, 376},
      {"left at the minimum", -1, 1, 1, 0, 376, 0, 0},
      {"right to a script's limit", 1, 1, 1, 0, 200, 196, 200},
      {"right at a script's limit", 1, 1, 1, 0, 200, 200, 200},
      {"left at a script's limit", -1, 1, 1, 40, 376, 40, 40},
      {"left to a script's limit", -1, 1, 1, 40, 376, 44, 40},
      {"scrolling not allowed", 1, 0, 1, 0, 376, 100, 100},
      {"scrolling not allowed, left", -1, 0, 1, 0, 376, 100, 100},
      {"a narrow scene never scrolls", 1, 1, 0, 0, 376, 0, 0},
      {"no request", 0, 1, 1, 0, 376, 100, 100},
      {"a request of neither side", 2, 1, 1, 0, 376, 100, 100},
      // A restored view offset need not be a multiple of 4: it stops at the limits.
      {"left from 2", -1, 1, 1, 0, 376, 2, 0},
      {"right from 370 to 372", 1, 1, 1, 0, 372, 370, 372},
      // The view stays inside the back buffer whatever the limits say.
      {"maximum beyond the buffer", 1, 1, 1, 0, 600, 376, 376},
      {"minimum below 0", -1, 1, 1, -40, 376, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayState.scrollRequest = c.request;
    PlayState.scrollAllowed = c.allowed;
    SceneView.wide = c.wide;
    SceneView.minScroll = c.minScroll;
    SceneView.maxScroll = c.maxScroll;
    DisplayState.ViewX = c.view;
    SceneView.scrollPosition = uint16_t(c.view);
    InputState.mouseX = c.view + 320;
    GameClock.scrolled = 1;  // from an earlier tick

    ScrollAndFadeTick();
    const bool moved = c.viewAfter != c.view;
    EXPECT_EQ(DisplayState.ViewX.load(), c.viewAfter);
    EXPECT_EQ(SceneView.scrollPosition.load(), uint16_t(c.viewAfter)) << "the scene's copy";
    EXPECT_EQ(InputState.mouseX.load(), c.viewAfter + 320) << "the pointer keeps its place";
    EXPECT_EQ(GameClock.scrolled.load(), moved ? 1 : 0);
    EXPECT_EQ(PlayState.scrollRequest.load(), c.request) << "the request stays set";
  }
}

TEST_F(TicksTest, AScrollRunsToTheLimitAndStops) {
  SceneView.wide = 1;
  SceneView.maxScroll = 376;
  PlayState.scrollRequest = 1;
  InputState.mouseX = 600;
  int moves = 0;
  for (int i = 0; i < 200; ++i) {
    ScrollAndFadeTick();
    moves += GameClock.scrolled.load();
    ASSERT_LE(DisplayState.ViewX.load(), 376);
  }
  EXPECT_EQ(moves, 94) << "4 pixels a tick";
  EXPECT_EQ(DisplayState.ViewX.load(), 376);
  EXPECT_EQ(InputState.mouseX.load(), 976);

  PlayState.scrollRequest = -1;  // back to 0, as the waits before leaving a scene expect
  for (int i = 0; i < 94; ++i) ScrollAndFadeTick();
  EXPECT_EQ(DisplayState.ViewX.load(), 0);
  EXPECT_EQ(SceneView.scrollPosition.load(), 0);
  EXPECT_EQ(InputState.mouseX.load(), 600);
}

// ---------------------------------------------------------------- the music ramp

TEST_F(TicksTest, MusicRampOneRulePerTick) {
  AppState.soundAvailable = 1;
  Options.MusicVol = 35;
  struct Case {
    const char* what;
    void (*arrange)();
    std::vector<int16_t> volumes;  // the current volume after each tick
    uint16_t fadeOutAfter;
    uint8_t duckDownAfter;
  };
  const Case cases[] = {
      {"fade-out in steps of 10",
       [] { MusicState.currentVolume = 35; MusicState.fadeStep = 10; MusicState.fadeOutState = 1; },
       {25, 15, 5, 0},
       2,
       0},
      {"fade-out with step 0 ends at once",
       [] { MusicState.currentVolume = 35; MusicState.fadeOutState = 1; },
       {0},
       2,
       0},
      {"a fade-out goes before a duck",
       [] {
         MusicState.currentVolume = 35;
         MusicState.fadeStep = 10;
         MusicState.fadeOutState = 1;
         MusicState.duckDown = 1;
         MusicState.duckVolume = 18;
       },
       {25},
       1,
       1},
      {"duck down",
       [] {
         MusicState.currentVolume = 35;
         MusicState.fadeStep = 10;
         MusicState.duckDown = 1;
         MusicState.duckVolume = 18;
       },
       {25, 18, 18},
       0,
       0},
      {"a duck waits while the volume is 5",
       [] {
         MusicState.currentVolume = 5;
         MusicState.fadeStep = 1;
         MusicState.duckDown = 1;
         MusicState.duckVolume = 2;
       },
       {5, 5},
       0,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEffectsAndMusic();
    c.arrange();
    for (size_t i = 0; i < c.volumes.size(); ++i) {
      ScrollAndFadeTick();
      EXPECT_EQ(MusicState.currentVolume.load(), c.volumes[i]) << "after tick " << i + 1;
    }
    EXPECT_EQ(MusicState.fadeOutState.load(), c.fadeOutAfter);
    EXPECT_EQ(MusicState.duckDown.load(), c.duckDownAfter);
  }
}

TEST_F(TicksTest, NoMusicRampWithoutSound) {
  AppState.soundAvailable = 0;
  MusicState.currentVolume = 35;
  MusicState.fadeStep = 10;
  MusicState.fadeOutState = 1;
  ScrollAndFadeTick();
  EXPECT_EQ(MusicState.currentVolume.load(), 35);
  EXPECT_EQ(MusicState.fadeOutState.load(), 1);
}

// ---------------------------------------------------------------- the busy pointer

TEST_F(TicksTest, BusyPointerCyclesTheFirstTenPictures) {
  ScreenObjectList.PointerOverCapture = 1;
  std::vector<int> shown;
  for (int i = 0; i < 12; ++i) {
    GameClock.cursorCountdown = 0;
    ScrollAndFadeTick();
    EXPECT_EQ(GameClock.cursorCountdown.load(), 2) << "reloaded with the frame delay";
    for (size_t f = 0; f < kBusyPointerFrameSlots; ++f)
      if (PointerSprite.picture == BusyPointerFrames[f].data()) shown.push_back(int(f));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2}));
}

TEST_F(TicksTest, BusyPointerWaitsForItsCountdownAndTheCapture) {
  static const uint16_t other[2] = {1, 1};
  const void* before = other;
  PointerSprite.picture = before;
  ScreenObjectList.PointerOverCapture = 1;
  GameClock.cursorCountdown = 1;
  ScrollAndFadeTick();
  EXPECT_EQ(PointerSprite.picture, before) << "countdown not run out";
  EXPECT_EQ(GameClock.busyPointerFrame.load(), 0);

  ScreenObjectList.PointerOverCapture = 0;
  GameClock.cursorCountdown = -3;
  ScrollAndFadeTick();
  EXPECT_EQ(PointerSprite.picture, before) << "no capture, no busy pointer";
  EXPECT_EQ(GameClock.cursorCountdown.load(), -3);
}

TEST_F(TicksTest, BusyPointerFrameStaysInItsTable) {
  ScreenObjectList.PointerOverCapture = 1;
  for (int16_t start : {int16_t(32767), int16_t(-3), int16_t(19)}) {
    SCOPED_TRACE(start);
    GameClock.busyPointerFrame = start;
    GameClock.cursorCountdown = 0;
    ScrollAndFadeTick();
    const int16_t f = GameClock.busyPointerFrame.load();
    ASSERT_GE(f, 0);
    ASSERT_LT(f, 10);
    EXPECT_EQ(PointerSprite.picture, BusyPointerFrames[size_t(f)].data());
  }
}

TEST_F(TicksTest, BusyPointerRunsWhileThePauseHoldsTheSteps) {
  ScreenObjectList.PointerOverCapture = 1;
  PlayState.macrosPaused = 1;
  GameClock.cursorCountdown = 2;
  Ticks(3);
  ScrollAndFadeTick();
  EXPECT_EQ(GameClock.busyPointerFrame.load(), 0) << "one step-tick of the two";
  Ticks(3);
  ScrollAndFadeTick();
  EXPECT_EQ(GameClock.busyPointerFrame.load(), 1);
  EXPECT_EQ(PointerSprite.picture, BusyPointerFrames[1].data());
}

// ---------------------------------------------------------------- the pointer check

struct QueryAnswer {
  platform::DisplayRect window{100, 50, 100 + 648, 50 + 511};  // 640 x 480 client
  int32_t x = 0, y = 0;
  bool known = true;
  int calls = 0;
};
QueryAnswer queryAnswer;
bool FakeQuery(platform::DisplayRect& window, int32_t& x, int32_t& y) {
  ++queryAnswer.calls;
  window = queryAnswer.window;
  x = queryAnswer.x;
  y = queryAnswer.y;
  return queryAnswer.known;
}

class PointerCheckTest : public TicksTest {
 protected:
  void SetUp() override {
    TicksTest::SetUp();
    queryAnswer = QueryAnswer{};
    SetScreenPointerQuery(&FakeQuery);
    DisplayState.ModeFlags = 1;
    InputState.PointerInside = 1;
  }
  void Press() {
    InputState.buttons = 7;
    InputState.left = 1;
    InputState.right = 2;
    InputState.middle = 4;
  }
  // A check on the third call: the first two only count.
  void CheckAt(int32_t x, int32_t y) {
    queryAnswer.x = x;
    queryAnswer.y = y;
    GameClock.pointerCheckPhase = 2;
    ScrollAndFadeTick();
  }
  static std::vector<platform::MsgKind> TakeMessages() {
    std::vector<platform::MsgKind> kinds;
    platform::Message m;
    while (fake::QueuedMessages() > 0 && platform::GetMessage(m)) kinds.push_back(m.kind);
    return kinds;
  }
};

TEST_F(PointerCheckTest, EveryThirdCallInAWindow) {
  queryAnswer.x = 10;  // far outside
  queryAnswer.y = 10;
  ScrollAndFadeTick();
  ScrollAndFadeTick();
  EXPECT_EQ(queryAnswer.calls, 0);
  EXPECT_EQ(InputState.PointerInside.load(), 1);
  EXPECT_TRUE(TakeMessages().empty());
  ScrollAndFadeTick();
  EXPECT_EQ(queryAnswer.calls, 1);
  EXPECT_EQ(InputState.PointerInside.load(), 0);
  EXPECT_EQ(TakeMessages(), std::vector<platform::MsgKind>{platform::MsgKind::SetCursor});
  for (int i = 0; i < 6; ++i) ScrollAndFadeTick();
  EXPECT_EQ(queryAnswer.calls, 3);
}

TEST_F(PointerCheckTest, ClientAreaEdges) {
  // Frame 4, caption 23 on the test backend: client (104, 77) .. (744, 557) exclusive.
  struct Case {
    int32_t x, y;
    int32_t inside;
  };
  const Case cases[] = {{104, 77, 1}, {743, 556, 1}, {400, 300, 1}, {103, 77, 0},
                        {104, 76, 0}, {744, 300, 0}, {400, 557, 0}, {120, 60, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    InputState.PointerInside = 1 - c.inside;
    CheckAt(c.x, c.y);
    EXPECT_EQ(InputState.PointerInside.load(), c.inside);
    EXPECT_EQ(TakeMessages(), std::vector<platform::MsgKind>{platform::MsgKind::SetCursor})
        << "posted either way";
  }
}

TEST_F(PointerCheckTest, OutsideReleasesLeftAndRightButNotTheMiddleWord) {
  Press();
  CheckAt(400, 300);
  EXPECT_EQ(InputState.buttons.load(), 7u) << "inside: the buttons stay";
  EXPECT_EQ(InputState.left.load(), 1);

  Press();
  CheckAt(10, 300);
  EXPECT_EQ(InputState.buttons.load(), 0u);
  EXPECT_EQ(InputState.left.load(), 0);
  EXPECT_EQ(InputState.right.load(), 0);
  EXPECT_EQ(InputState.middle.load(), 4);
}

TEST_F(PointerCheckTest, FullScreenAlwaysInside) {
  DisplayState.ModeFlags = 2;
  InputState.PointerInside = 0;
  ScrollAndFadeTick();
  EXPECT_EQ(InputState.PointerInside.load(), 1) << "on every call";
  InputState.PointerInside = 0;
  ScrollAndFadeTick();
  EXPECT_EQ(InputState.PointerInside.load(), 1);
  EXPECT_EQ(queryAnswer.calls, 0);
  EXPECT_EQ(GameClock.pointerCheckPhase.load(), 0);
  EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(PointerCheckTest, NothingToAskNothingChanges) {
  struct Case {
    const char* what;
    uint32_t mode;
    bool installed, known;
  };
  const Case cases[] = {{"no display", 0, true, true},
                        {"no query installed", 1, false, true},
                        {"the query cannot tell", 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayState.ModeFlags = c.mode;
    SetScreenPointerQuery(c.installed ? &FakeQuery : nullptr);
    queryAnswer.known = c.known;
    Press();
    InputState.PointerInside = 1;
    CheckAt(10, 10);
    EXPECT_EQ(InputState.PointerInside.load(), 1);
    EXPECT_EQ(InputState.buttons.load(), 7u);
    EXPECT_TRUE(TakeMessages().empty());
  }
}

// ---------------------------------------------------------------- beside the main thread

// The ticks on their own thread while the main thread reloads countdowns, pauses and
// scrolls, as the frame loop does; run under ThreadSanitizer it shows the sharing is clean.
TEST_F(TicksTest, TicksOnTheirOwnThread) {
  SceneView.wide = 1;
  ScreenObjectList.PointerOverCapture = 1;
  constexpr int kMs = 33 * 5 * 200;  // whole cycles of the game tick
  std::atomic<bool> done{false};
  std::thread timer([&] {
    for (int ms = 1; ms <= kMs; ++ms) {
      if (ms % 5 == 0) GameTick();
      if (ms % 14 == 0) ScrollAndFadeTick();
    }
    done = true;
  });
  for (int i = 0; !done.load(); ++i) {
    if (GameClock.heroFrameCountdown.load() <= 0) GameClock.heroFrameCountdown = 4;
    if (GameClock.personCountdowns[0].load() <= 0) GameClock.personCountdowns[0] = 3;
    PlayState.macrosPaused = uint8_t(i % 7 == 0);
    PlayState.scrollRequest = int16_t(i % 2 == 0 ? 1 : -1);
    InputState.mouseX = 320 + DisplayState.ViewX.load();
    std::this_thread::yield();
  }
  timer.join();
  EXPECT_EQ(GameClock.tickPhase.load(), 0) << "whole cycles";
  EXPECT_EQ(GameClock.stepPhase.load(), 0);
  EXPECT_EQ(GameClock.pathFinderTicks.load(), uint32_t(kMs / 14));
  EXPECT_GE(DisplayState.ViewX.load(), 0);
  EXPECT_LE(DisplayState.ViewX.load(), 376);
  const int16_t f = GameClock.busyPointerFrame.load();
  EXPECT_TRUE(f >= 0 && f < 10);
}

}  // namespace
