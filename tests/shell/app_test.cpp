// The process shell: start-up order, pump, activation, paced presents, exits.
#include <algorithm>
#include <functional>

#include "platform/process.h"

#include "shell_fixture.h"

using platform::Message;
using platform::MsgKind;
using Strings = std::vector<std::string>;

namespace {

// Runs f and hands back the exit code it ended the process with (-1 when it returned).
int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProcessExit& e) {
    return e.code;
  }
  return -1;
}

void MakeWindow() {
  AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
  platform::ShowMainWindow();
}

void StoreSettings(uint32_t inWindow) {
  auto& key = fake::SettingsStore()[kProductKey];
  key.values["Directory"] = platform::SettingsValue::Text("/games/vq");
  key.values["InWindow"] = platform::SettingsValue::Number(inWindow);
}

}  // namespace

// ---------------------------------------------------------------- start-up

struct StartUpCase {
  int64_t soundResult;
  uint32_t inWindow;
  uint16_t soundOn;
  const char* setupDisplay;
  const char* frontEnd;
};

class StartUp : public ShellTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, RunsTheServicesInOrderAndEndsNormally) {
  const StartUpCase& c = GetParam();
  StoreSettings(c.inWindow);
  Answer("InitSound", {c.soundResult});
  Answer("FrontEnd", {1});
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 0) << "the front end's quit is the normal end";

  const Strings order = {
      "CreateInstanceLock Vosk Quorvan", "CreateMainWindow Vosk Quorvan 640x480",
      "InstallCrashHandler", "InitInput", "InitKeyboard", "InitSound 44100", "ShowMainWindow",
      "UpdateMainWindow", "EnumDirectDrawDevices", c.setupDisplay, "InitGuiWindows",
      "FileExists .\\MOVIES\\INTRO.AVX", c.frontEnd, "ReleaseInstanceLock", "CloseDisplay",
      "CloseInput", "CloseTimers"};
  EXPECT_EQ(TraceOf(order), order);
  EXPECT_EQ(TraceCount("RunGame 1"), 0u) << "quit at once runs no game";
  EXPECT_EQ(Options.SoundOn, c.soundOn);
  EXPECT_EQ(AppState.soundAvailable, c.soundOn);
  EXPECT_EQ(InputState.PointerInside, 1) << "the cursor stays hidden until a tick says otherwise";
  EXPECT_STREQ(AppPaths.InstallDir, ".\\") << "files are found relative to the current folder";
  EXPECT_STREQ(Options.MovieRoot, ".\\");
  EXPECT_EQ(AppState.active, 1) << "showing the window makes it active before the first pump";
  EXPECT_EQ(AfterPresentHook.load(), &EmptyPresentHook);
  EXPECT_EQ(TimerService.running, 0u);
  EXPECT_FALSE(fake::InstanceLockHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartUp,
    ::testing::Values(StartUpCase{0, 1, 1, "SetupDisplay 1 640 480 16 1024 480 0", "FrontEnd 1"},
                      StartUpCase{1, 0, 0, "SetupDisplay 2 640 480 16 1024 480 0", "FrontEnd 0"},
                      StartUpCase{0, 65536, 1, "SetupDisplay 2 640 480 16 1024 480 0", "FrontEnd 1"}));

TEST_F(ShellTest, MainLoopRunsAGameForEveryChoiceButQuit) {
  Answer("FrontEnd", {2, 3, 1});
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(TraceOf({"FrontEnd 1", "RunGame 1"}),
            (Strings{"FrontEnd 1", "RunGame 1", "FrontEnd 1", "RunGame 1", "FrontEnd 1"}));
  EXPECT_EQ(AppState.frontEndChoice, 1);
}

TEST_F(ShellTest, SecondInstanceEndsAtOnceWithoutAWindow) {
  fake::SetInstanceHeldElsewhere(true);
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 1);
  EXPECT_FALSE(fake::WindowCreated());
  EXPECT_EQ(platform::TraceLog(), Strings{"CreateInstanceLock Vosk Quorvan"})
      << "nothing is started and nothing released";
}

// ---------------------------------------------------------------- pump

TEST_F(ShellTest, PumpHandlesOneMessagePerPass) {
  MakeWindow();
  fake::PushMessage({MsgKind::MouseMove, 0, 1, 1});
  fake::PushMessage({MsgKind::MouseMove, 0, 2, 2});
  EXPECT_EQ(ProcessMessages(), 0);
  EXPECT_EQ(fake::QueuedMessages(), 1u);
  EXPECT_EQ(InputState.mouseX, 1);
  EXPECT_EQ(ProcessMessages(), 0);
  EXPECT_EQ(InputState.mouseX, 2);
}

namespace {
int32_t nestedResult = -1;
size_t queuedDuringNested = 0;
intptr_t ReentrantProc(const Message& msg) {
  if (msg.kind == MsgKind::MouseMove) {
    nestedResult = ProcessMessages();
    queuedDuringNested = fake::QueuedMessages();
  }
  return MainWndProc(msg);
}
}  // namespace

TEST_F(ShellTest, NestedPumpReturnsTheQuitFlagWithoutDispatching) {
  AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, ReentrantProc);
  platform::ShowMainWindow();
  fake::PushMessage({MsgKind::MouseMove, 0, 5, 5});
  fake::PushMessage({MsgKind::LButtonDown, 0, 5, 5});
  nestedResult = -1;
  ProcessMessages();
  EXPECT_EQ(nestedResult, 0);
  EXPECT_EQ(queuedDuringNested, 1u) << "the nested call must leave the button press queued";
  EXPECT_EQ(InputState.buttons, 0u);
  EXPECT_EQ(AppState.inPump, 0);
}

TEST_F(ShellTest, ClosingTheWindowEndsWithOkBye) {
  CreateInstanceMutex();
  MakeWindow();
  InitTimers(ProcessMessages);
  fake::PushMessage({MsgKind::Close});
  int code = ExitCodeOf([] {
    for (int i = 0; i < 5; ++i) ProcessMessages();
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(fake::Stdout(), "OK. Bye!\n");
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_EQ(TraceOf({"DestroyMainWindow", "PostQuitMessage 0", "ReleaseInstanceLock",
                     "ShutdownSound", "CloseTimers", "CloseAllPaks", "ExitProcess 1"}),
            (Strings{"DestroyMainWindow", "PostQuitMessage 0", "ReleaseInstanceLock",
                     "ShutdownSound", "CloseTimers", "CloseAllPaks", "ExitProcess 1"}));
  EXPECT_EQ(TraceCount("CloseDisplay") + TraceCount("CloseInput"), 0u)
      << "the fatal path leaves display and input alone";
  EXPECT_EQ(TimerService.running, 0u);
}

namespace {
void ActivateLater(uintptr_t handle) {
  fake::PushMessage({MsgKind::Activate, platform::kActivateActive});
}
}  // namespace

TEST_F(ShellTest, InactiveWindowKeepsThePumpUntilReactivatedThenResumes) {
  MakeWindow();
  InitTimers(ProcessMessages);
  fake::PushMessage({MsgKind::Activate, platform::kActivateInactive});
  platform::TimerHandle t = platform::StartPeriodic(55, ActivateLater, 0);
  Answer("ShowScreen", {1, 1, 0});  // two failed presents after re-activation, then one that works
  platform::TraceLog().clear();
  uint64_t start = fake::NowMs();
  ProcessMessages();
  platform::StopPeriodic(t);
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.needsResume, 0);
  EXPECT_EQ(TimerService.paused, 0u);
  // Six 10 ms sleeps while inactive (the activation comes at 55 ms), then one after each of
  // the two failed presents.
  EXPECT_EQ(fake::NowMs() - start, 80u);
  const Strings& log = platform::TraceLog();
  auto resume = std::find(log.begin(), log.end(), "SetInputActive 1");
  ASSERT_NE(resume, log.end());
  EXPECT_EQ(*(resume - 1), "ShowScreen 0") << "resume waits for a present that worked";
  EXPECT_EQ(std::count(log.begin(), resume, std::string("ShowScreen 0")), 3);
  EXPECT_EQ(TraceOf({"SetInputActive 0", "PauseAllChannels 0", "SetInputActive 1",
                     "PauseAllChannels 1"}),
            (Strings{"SetInputActive 0", "PauseAllChannels 0", "SetInputActive 1",
                     "PauseAllChannels 1"}));
  EXPECT_EQ(TraceCount("PresentMovieFrame"), 0u) << "only full screen redraws after a resume";
}

TEST_F(ShellTest, InactiveWindowStillPresentsInAWindow) {
  MakeWindow();
  DisplayState.ModeFlags = 1;
  fake::PushMessage({MsgKind::Activate, platform::kActivateInactive});
  platform::TimerHandle t = platform::StartPeriodic(35, ActivateLater, 0);
  ProcessMessages();
  platform::StopPeriodic(t);
  // Passes at 0 (not yet due), 10, 20, 30 while inactive, then 40 after the activation.
  EXPECT_EQ(TraceCount("ShowScreen 1"), 4u);
}

struct FullScreenResumeCase {
  int64_t movieAnswer;
  size_t redraws;
};
class FullScreenResume : public ShellTest,
                         public ::testing::WithParamInterface<FullScreenResumeCase> {};

TEST_P(FullScreenResume, RedrawsWhenNoFilmIsOpen) {
  MakeWindow();
  DisplayState.ModeFlags = 2;
  Answer("PresentMovieFrame", {GetParam().movieAnswer});
  ProcessMessages();
  EXPECT_EQ(TraceCount("PresentMovieFrame"), 1u);
  EXPECT_EQ(TraceCount("RedrawAllSprites 0"), GetParam().redraws);
}
INSTANTIATE_TEST_SUITE_P(Cases, FullScreenResume,
                         ::testing::Values(FullScreenResumeCase{1, 1}, FullScreenResumeCase{0, 0}));

// ---------------------------------------------------------------- window procedure

struct ActivationCase {
  const char* name;
  Message msg;
  int32_t activeBefore;
  int32_t activeAfter, shownAfter, needsResumeAfter;
  uint32_t pausedAfter;
  Strings calls;  // input and sound calls, in order
};

class Activation : public ShellTest, public ::testing::WithParamInterface<ActivationCase> {};

TEST_P(Activation, FollowsTheWindowState) {
  const ActivationCase& c = GetParam();
  InitTimers(ProcessMessages);
  AppState.active = c.activeBefore;
  AppState.shown = 1;
  if (!c.activeBefore) PauseTimers(0);
  platform::TraceLog().clear();
  MainWndProc(c.msg);
  EXPECT_EQ(AppState.active, c.activeAfter) << c.name;
  EXPECT_EQ(AppState.shown, c.shownAfter) << c.name;
  EXPECT_EQ(AppState.needsResume, c.needsResumeAfter) << c.name;
  EXPECT_EQ(TimerService.paused, c.pausedAfter) << c.name;
  EXPECT_EQ(TraceOf({"SetInputActive 0", "SetInputActive 1", "PauseAllChannels 0",
                     "PauseAllChannels 1"}),
            c.calls)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Activation,
    ::testing::Values(
        ActivationCase{"deactivate pauses", {MsgKind::Activate, platform::kActivateInactive}, 1, 0, 1, 0, 1,
                       {"SetInputActive 0", "PauseAllChannels 0"}},
        ActivationCase{"deactivate when inactive does nothing", {MsgKind::Activate, platform::kActivateInactive}, 0, 0, 1, 0, 1, {}},
        ActivationCase{"activation only marks resume", {MsgKind::Activate, platform::kActivateActive}, 0, 1, 1, 1, 1, {}},
        ActivationCase{"click activation too", {MsgKind::Activate, platform::kActivateClick | 0x10000u}, 0, 1, 1, 1, 1, {}},
        ActivationCase{"minimise clears without pausing", {MsgKind::Size, platform::kSizeMinimized}, 1, 0, 0, 0, 0, {}},
        ActivationCase{"hide clears without pausing", {MsgKind::Size, platform::kSizeMaxHide}, 1, 0, 0, 0, 0, {}},
        ActivationCase{"restore marks resume", {MsgKind::Size, platform::kSizeRestored}, 0, 1, 1, 1, 1, {}},
        ActivationCase{"caption press pauses and marks resume", {MsgKind::NcLButtonDown}, 1, 1, 1, 1, 1,
                       {"SetInputActive 0", "PauseAllChannels 0"}},
        ActivationCase{"menu loop pauses and marks resume", {MsgKind::EnterMenuLoop}, 1, 1, 1, 1, 1,
                       {"SetInputActive 0", "PauseAllChannels 0"}},
        ActivationCase{"size loop pauses", {MsgKind::EnterSizeMove}, 1, 1, 1, 0, 1,
                       {"SetInputActive 0", "PauseAllChannels 0"}},
        ActivationCase{"leaving a loop while inactive resumes", {MsgKind::ExitSizeMove}, 0, 0, 1, 0, 0,
                       {"SetInputActive 1", "PauseAllChannels 1"}},
        ActivationCase{"leaving a loop while active leaves it to the pump", {MsgKind::ExitMenuLoop}, 1, 1, 1, 0, 0, {}},
        ActivationCase{"caption release while inactive resumes", {MsgKind::NcLButtonUp}, 0, 0, 1, 0, 0,
                       {"SetInputActive 1", "PauseAllChannels 1"}}));

TEST_F(ShellTest, MenuLoopWhileActiveIsResumedByThePump) {
  MakeWindow();
  InitTimers(ProcessMessages);
  fake::PushMessage({MsgKind::EnterMenuLoop});
  fake::PushMessage({MsgKind::ExitMenuLoop});
  ProcessMessages();
  ProcessMessages();
  EXPECT_EQ(TimerService.paused, 0u) << "the tick must not stay frozen after the system menu";
}

TEST_F(ShellTest, MouseMessagesMapToTheBackBuffer) {
  DisplayState.ViewX = 100;
  MainWndProc({MsgKind::MouseMove, 0, 10, 20});
  EXPECT_EQ(InputState.mouseX, 110);
  EXPECT_EQ(InputState.mouseY, 20);
  EXPECT_EQ(InputState.rawX, 10);
  EXPECT_EQ(InputState.rawY, 20);

  struct Button {
    MsgKind down, up;
    uint32_t bit;
    std::atomic<int32_t>* word;
  } buttons[] = {{MsgKind::LButtonDown, MsgKind::LButtonUp, 1, &InputState.left},
                 {MsgKind::RButtonDown, MsgKind::RButtonUp, 2, &InputState.right},
                 {MsgKind::MButtonDown, MsgKind::MButtonUp, 4, &InputState.middle}};
  for (const Button& b : buttons) {
    MainWndProc({b.down});
    EXPECT_EQ(InputState.buttons, b.bit);
    EXPECT_EQ(b.word->load(), int32_t(b.bit)) << "the button word holds the button's bit";
    MainWndProc({b.up});
    EXPECT_EQ(InputState.buttons, 0u);
    EXPECT_EQ(b.word->load(), 0);
  }
}

TEST_F(ShellTest, CursorIsHiddenOverTheGameOnly) {
  struct Case {
    int32_t pointerInside, active;
    uint32_t mode;
    platform::WindowHandle dialog;
    platform::Cursor expected;
  } cases[] = {
      {1, 1, 1, 0, platform::Cursor::None},  {1, 1, 1, 7, platform::Cursor::Arrow},
      {0, 1, 1, 0, platform::Cursor::Arrow}, {1, 0, 1, 0, platform::Cursor::Arrow},
      {0, 0, 2, 0, platform::Cursor::None},  {0, 0, 2, 7, platform::Cursor::Arrow},
  };
  for (const Case& c : cases) {
    InputState.PointerInside = c.pointerInside;
    AppState.active = c.active;
    DisplayState.ModeFlags = c.mode;
    DisplayState.FileDialogWindow = c.dialog;
    EXPECT_EQ(MainWndProc({MsgKind::SetCursor}), 1);
    EXPECT_EQ(fake::CurrentCursor(), c.expected)
        << "inside " << c.pointerInside << " active " << c.active << " mode " << c.mode
        << " dialog " << c.dialog;
  }
}

TEST_F(ShellTest, SystemCommandsAndF10) {
  struct Case {
    uint32_t mode;
    MsgKind kind;
    uint32_t code;
    intptr_t result;
  } cases[] = {
      {2, MsgKind::SysCommand, platform::kScSize, 1},
      {2, MsgKind::SysCommand, platform::kScMove, 1},
      {2, MsgKind::SysCommand, platform::kScMinimize, 1},
      {2, MsgKind::SysCommand, platform::kScMaximize, 1},
      {2, MsgKind::SysCommand, platform::kScMonitorPower, 1},
      {2, MsgKind::SysCommand, 0xF012, 0},  // a move started with the mouse is not one of them
      {1, MsgKind::SysCommand, platform::kScMove, 0},
      {1, MsgKind::SysKeyDown, platform::kVirtualKeyF10, 1},
      {2, MsgKind::SysKeyDown, platform::kVirtualKeyF10, 1},
      {1, MsgKind::SysKeyDown, 0x73, 0},
  };
  for (const Case& c : cases) {
    DisplayState.ModeFlags = c.mode;
    EXPECT_EQ(MainWndProc({c.kind, c.code}), c.result) << "mode " << c.mode << " code " << std::hex << c.code;
  }
}

TEST_F(ShellTest, SizeLimitsHoldTheClientAt640x480) {
  platform::MinMaxInfo info;
  Message m{MsgKind::GetMinMaxInfo};
  m.minMax = &info;
  EXPECT_EQ(MainWndProc(m), 0);
  // The test backend's frame is 4 pixels wide with a 23-pixel caption.
  EXPECT_EQ(info.minTrackWidth, 648);
  EXPECT_EQ(info.maxTrackWidth, 648);
  EXPECT_EQ(info.minTrackHeight, 511);
  EXPECT_EQ(info.maxTrackHeight, 511);
}

TEST_F(ShellTest, PaintPresentsAndStaysInvalidInAWindow) {
  struct Case {
    int32_t setupState;
    uint32_t mode;
    size_t presents;
    bool invalidAfter;
  } cases[] = {{0, 1, 0, false}, {1, 1, 1, true}, {1, 2, 1, false}};
  for (const Case& c : cases) {
    ResetShellGlobals();
    MakeWindow();
    DisplayState.SetupState = c.setupState;
    DisplayState.ModeFlags = c.mode;
    Pacing.lastPresent = -1;
    platform::TraceLog().clear();
    platform::Message m;
    ASSERT_TRUE(platform::PeekMessage(m));
    ASSERT_EQ(m.kind, MsgKind::Paint) << "a shown window starts invalid";
    platform::GetMessage(m);
    platform::DispatchMessage(m);
    EXPECT_EQ(TraceCount("ShowScreen 1") + TraceCount("ShowScreen 0"), c.presents)
        << "setup " << c.setupState << " mode " << c.mode;
    EXPECT_EQ(fake::WindowInvalid(), c.invalidAfter) << "setup " << c.setupState << " mode " << c.mode;
  }
}

TEST_F(ShellTest, DisplayChangeAsksForANewSetUp) {
  AppState.shown = 1;
  DisplayState.SetupState = 1;
  EXPECT_EQ(MainWndProc({MsgKind::DisplayChange}), 1);
  EXPECT_EQ(DisplayState.SetupState, 100);
  DisplayState.SetupState = 2;
  EXPECT_EQ(MainWndProc({MsgKind::DisplayChange}), 0);
  EXPECT_EQ(DisplayState.SetupState, 2);
}

TEST_F(ShellTest, EraseBackgroundPresentsOnlyForAHiddenFullScreen) {
  DisplayState.ModeFlags = 2;
  AppState.shown = 0;
  Pacing.lastPresent = -1;
  EXPECT_EQ(MainWndProc({MsgKind::EraseBkgnd}), 1);
  EXPECT_EQ(TraceCount("ShowScreen 0"), 1u);
  AppState.shown = 1;
  EXPECT_EQ(MainWndProc({MsgKind::EraseBkgnd}), 1);
  EXPECT_EQ(TraceCount("ShowScreen 0"), 1u);
}

// ---------------------------------------------------------------- presents

TEST_F(ShellTest, PresentIfDuePacesAtTheBoundary) {
  InitTimers(ProcessMessages);
  fake::Advance(100);
  const int64_t now = int64_t(ReadCycleCounter());
  Pacing.period = 10'000'000;
  DisplayState.ModeFlags = 1;

  Pacing.lastPresent = now - Pacing.period;
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("ShowScreen 1"), 0u) << "exactly one period is not yet due";

  Pacing.lastPresent = now - Pacing.period - 1;
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("ShowScreen 1"), 1u);
  EXPECT_EQ(Pacing.lastPresent, now);

  DisplayState.PresentBusy = 1;
  Pacing.lastPresent = 0;
  EXPECT_EQ(PresentIfDue(), 1) << "a present in progress";
  EXPECT_EQ(TraceCount("ShowScreen 1"), 1u);
  DisplayState.PresentBusy = 0;

  // A pending set-up presents even when not due; a failure there is followed by one more try.
  DisplayState.SetupState = 100;
  Pacing.lastPresent = now;
  Answer("ShowScreen", {5});
  EXPECT_EQ(PresentIfDue(), 5);
  EXPECT_EQ(TraceOf({"ShowScreen 1", "ShowScreen 0"}),
            (Strings{"ShowScreen 1", "ShowScreen 1", "ShowScreen 0"}));

  DisplayState.SetupState = 1;
  DisplayState.ModeFlags = 2;
  Pacing.lastPresent = 0;
  Answer("ShowScreen", {0});
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("ShowScreen 0"), 2u) << "full screen does not wait for the blank";
}

TEST_F(ShellTest, RefreshRateTable) {
  struct Case {
    const char* name;
    std::vector<int64_t> rates;  // per sample; 0 = a period of 0, -1 = a negative period
    int32_t expected;
  } cases[] = {
      {"87 Hz is lowered to 85", {87}, 85},
      {"60 Hz", {60}, 60},
      {"400 Hz", {400}, 400},
      {"404 Hz lowered to 400", {404}, 400},
      {"405 Hz is above the limit", {405}, 120},
      {"first try unequal, second equal", {60, 61, 60, 75, 75, 75}, 75},
      {"never three equal", {60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60}, 120},
      {"periods of 0", {0}, 120},
      {"negative samples", {-1}, 120},
      {"below 5 Hz", {3}, 120},
      {"only the low 32 bits of the period count", {1000}, 60},
  };
  TimerService.cyclesPerSecond = 1'000'000'000;
  for (const Case& c : cases) {
    std::deque<int64_t> periods;
    for (int64_t r : c.rates)
      periods.push_back(r == 0      ? 0
                        : r < 0     ? int64_t(uint32_t(-1'000'000))
                        : r == 1000 ? 0x100000000ll + 1'000'000'000 / 60
                                    : 1'000'000'000 / r);
    PlaceholderAnswers()["MeasureFramePeriod"] = periods;
    platform::TraceLog().clear();
    MeasureRefreshRate();
    EXPECT_EQ(Pacing.rate, c.expected) << c.name;
    EXPECT_EQ(Pacing.period, 1'000'000'000 / c.expected) << c.name;
    EXPECT_EQ(TraceOf({"LockPrimary", "UnlockPrimary"}), (Strings{"LockPrimary", "UnlockPrimary"}));
    size_t tries = TraceCount("MeasureFramePeriod");
    EXPECT_LE(tries, 30u) << c.name << ": at most ten tries of three";
    EXPECT_EQ(tries % 3, 0u) << c.name;
  }
}

// ---------------------------------------------------------------- exit paths

TEST_F(ShellTest, ExitPaths) {
  struct Case {
    const char* name;
    std::function<void()> run;
    bool fadeIn;
    const char* printed;
    int code;
    Strings calls;
  } cases[] = {
      {"fatal error", [] { FatalError("Brak If do EndIf"); }, false, "Brak If do EndIf\n", 1,
       {"ReleaseInstanceLock", "ShutdownSound", "CloseTimers", "CloseAllPaks", "ExitProcess 1"}},
      {"scene data error", [] { DataErrorExit("Error dlugosci: SC001.CCG \n"); }, false,
       "Error dlugosci: SC001.CCG \n", 1,
       {"ShutdownSound", "ReleaseInstanceLock", "CloseAllPaks", "CloseDisplay", "CloseInput",
        "CloseTimers", "ExitProcess 1"}},
      {"scene data error while a fade-in is pending keeps the sound",
       [] { DataErrorExit("x\n"); }, true, "x\n", 1,
       {"ReleaseInstanceLock", "CloseAllPaks", "CloseDisplay", "CloseInput", "CloseTimers",
        "ExitProcess 1"}},
      {"macro table overflow", [] { MacroOverflowExit("1500 12\n"); }, false, "1500 12\n", 0,
       {"CloseTimers", "ExitProcess 0"}},
  };
  const Strings releases = {"ReleaseInstanceLock", "ShutdownSound", "CloseTimers", "CloseAllPaks",
                            "CloseDisplay", "CloseInput", "ExitProcess 0", "ExitProcess 1"};
  for (const Case& c : cases) {
    ResetShellGlobals();
    CreateInstanceMutex();
    InitTimers(ProcessMessages);
    FadeInPending = c.fadeIn ? 1 : 0;
    platform::TraceLog().clear();
    EXPECT_EQ(ExitCodeOf(c.run), c.code) << c.name;
    EXPECT_EQ(fake::Stdout(), c.printed) << c.name;
    EXPECT_EQ(TraceOf(releases), c.calls) << c.name;
    EXPECT_EQ(TimerService.running, 0u) << c.name << ": timers stop before the end";
  }
}
