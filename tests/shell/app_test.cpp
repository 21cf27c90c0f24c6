// The process shell: start-up order, pump, activation, paced presents, exits.
#include <algorithm>
#include <functional>

#include "common/process_exit.h"
#include "graphics/sprites.h"
#include "movie/movie_internal.h"
#include "platform/process.h"
#include "script/gameclock.h"

#include "shell_fixture.h"

using platform::Message;
using platform::MsgKind;
using Strings = std::vector<std::string>;

namespace {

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
  uint32_t modeFlags;
  const char* displayStep1;  // two steps of this kind of display's set-up, in their order
  const char* displayStep2;
  const char* frontEnd;
};

class StartUp : public ShellTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, RunsTheServicesInOrderAndEndsNormally) {
  const StartUpCase& c = GetParam();
  StoreSettings(c.inWindow);
  if (c.soundResult) fake::FailAudioOpen(platform::AudioResult::NoDevice);
  Answer("FrontEnd", {1});
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 0) << "the front end's quit is the normal end";

  const Strings order = {
      "CreateInstanceLock Vosk Quorvan", "CreateMainWindow Vosk Quorvan 640x480",
      "InstallCrashHandler", "InitInput", "InitKeyboard", "InitSound 44100", "ShowMainWindow",
      "UpdateMainWindow", c.displayStep1, c.displayStep2, "InitGuiWindows",
      "FileExists .\\MOVIES\\INTRO.AVX", c.frontEnd, "ReleaseInstanceLock", "ReleaseDisplayScreen",
      "CloseInput", "CloseTimers"};
  EXPECT_EQ(TraceOf(order), order);
  EXPECT_EQ(TraceCount("OpenDisplayDevice 0"), 2u) << "once to enumerate, once to set up";
  EXPECT_EQ(DisplayState.window, AppState.AppWin);
  EXPECT_EQ(DisplayState.DisplayReadyCallback, &OnDisplayReady);
  EXPECT_EQ(DisplayState.ModeFlags, c.modeFlags) << "\"InWindow\" chooses the display";
  EXPECT_EQ(DisplayState.SetupState, 0) << "the normal end closes the display";
  EXPECT_FALSE(fake::Display().open);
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
    ::testing::Values(StartUpCase{0, 1, 1, 1, "CreateDisplayScreen 640 480",
                                  "PlaceDisplayWindow 319 271 640 480", "FrontEnd 1"},
                      StartUpCase{1, 0, 0, 2, "SetDisplayMode 640 480 16",
                                  "CreateDisplayScreen 640 480", "FrontEnd 0"},
                      StartUpCase{0, 65536, 1, 2, "SetDisplayMode 640 480 16",
                                  "CreateDisplayScreen 640 480", "FrontEnd 1"}));

TEST_F(ShellTest, MainLoopRunsAGameForEveryChoiceButQuit) {
  Answer("FrontEnd", {2, 3, 1});
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(TraceOf({"FrontEnd 1", "RunGame 1"}),
            (Strings{"FrontEnd 1", "RunGame 1", "FrontEnd 1", "RunGame 1", "FrontEnd 1"}));
  EXPECT_EQ(AppState.frontEndChoice, 1);
}

// The menu's tick watches the pointer through the same query as the game's tick, so it
// must be there before the first front end, not only once a game run has set up.
ScreenPointerQuery queryAtFrontEnd = nullptr;
FrontEndChoice FrontEndSeeingTheQuery(int32_t, platform::WindowHandle, YieldFn) {
  queryAtFrontEnd = CurrentScreenPointerQuery();
  return 1;
}

TEST_F(ShellTest, PointerQueryIsInstalledBeforeTheFirstFrontEnd) {
  SetScreenPointerQuery(nullptr);
  queryAtFrontEnd = nullptr;
  FrontEndEntry = &FrontEndSeeingTheQuery;
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 0);
  EXPECT_EQ(queryAtFrontEnd, &platform::GetWindowAndPointer);
  SetScreenPointerQuery(nullptr);
}

TEST_F(ShellTest, SecondInstanceEndsAtOnceWithoutAWindow) {
  fake::SetInstanceHeldElsewhere(true);
  fake::Stdout().clear();
  fake::Stderr().clear();
  CreateInstanceMutex();
  EXPECT_EQ(WinMain(), 1);
  EXPECT_FALSE(fake::WindowCreated());
  EXPECT_EQ(platform::TraceLog(), Strings{"CreateInstanceLock Vosk Quorvan"})
      << "nothing is started and nothing released";
  EXPECT_EQ(fake::Stderr(), "Vosk Quorvan is already running.\n") << "the player is told why";
  EXPECT_EQ(fake::Stdout(), "");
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
  StartDisplay(1);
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
  EXPECT_EQ(TraceCount("ReleaseDisplayScreen") + TraceCount("CloseInput"), 0u)
      << "the fatal path leaves display and input alone";
  EXPECT_EQ(TimerService.running, 0u);
}

namespace {
void ActivateLater(uintptr_t handle) {
  fake::PushMessage({MsgKind::Activate, platform::kActivateActive});
}

// The activation, with the display unusable for the next two presents.
uint32_t testsAtActivation = 0;
size_t framesAtActivation = 0;
void ActivateWithTwoFailedPresents(uintptr_t handle) {
  ActivateLater(handle);
  fake::QueueDisplayStatus(platform::DisplayStatus::Unavailable, 2);
  testsAtActivation = fake::Display().statusTests;
  framesAtActivation = fake::PresentedFrames().size();
}
}  // namespace

TEST_F(ShellTest, InactiveWindowKeepsThePumpUntilReactivatedThenResumes) {
  MakeWindow();
  InitTimers(ProcessMessages);
  StartDisplay(1);
  fake::PushMessage({MsgKind::Activate, platform::kActivateInactive});
  // Two failed presents after the re-activation, then one that works.
  platform::TimerHandle t = platform::StartPeriodic(55, ActivateWithTwoFailedPresents, 0);
  uint64_t start = fake::NowMs();
  ProcessMessages();
  platform::StopPeriodic(t);
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.needsResume, 0);
  EXPECT_EQ(TimerService.paused, 0u);
  // Six 10 ms sleeps while inactive (the activation comes at 55 ms); the first failed present
  // sleeps 10 ms and the pump 10 more; in the next pass the window's paint message presents,
  // fails and sleeps 10 ms, and the pump's own present after it works.
  EXPECT_EQ(fake::NowMs() - start, 90u);
  const Strings& log = platform::TraceLog();
  auto resume = std::find(log.begin(), log.end(), "SetInputActive 1");
  ASSERT_NE(resume, log.end());
  EXPECT_EQ(*(resume - 1), "PresentView 1") << "resume waits for a present that worked";
  EXPECT_EQ(fake::Display().statusTests - testsAtActivation, 3u);
  EXPECT_EQ(fake::PresentedFrames().size() - framesAtActivation, 1u);
  EXPECT_EQ(TraceOf({"SetInputActive 0", "PauseAllChannels 0", "SetInputActive 1",
                     "PauseAllChannels 1"}),
            (Strings{"SetInputActive 0", "PauseAllChannels 0", "SetInputActive 1",
                     "PauseAllChannels 1"}));
  EXPECT_EQ(TraceCount("PresentMovieFrame"), 0u) << "only full screen redraws after a resume";
}

TEST_F(ShellTest, InactiveWindowStillPresentsInAWindow) {
  MakeWindow();
  StartDisplay(1);
  fake::PushMessage({MsgKind::Activate, platform::kActivateInactive});
  platform::TimerHandle t = platform::StartPeriodic(35, ActivateLater, 0);
  ProcessMessages();
  platform::StopPeriodic(t);
  // Passes at 0 (not yet due), 10, 20, 30 while inactive, then 40 after the activation.
  EXPECT_EQ(TraceCount("PresentView 1"), 4u);
}

struct FullScreenResumeCase {
  int64_t movieAnswer;
  size_t redraws;
};
class FullScreenResume : public ShellTest,
                         public ::testing::WithParamInterface<FullScreenResumeCase> {};

TEST_P(FullScreenResume, RedrawsWhenNoFilmIsOpen) {
  MakeWindow();
  StartDisplay(2);
  // A 1x1 background whose colour shows whether the screen objects were redrawn.
  alignas(2) static const uint8_t background[] = {1, 0, 1, 0, 0x34, 0x12};
  ScreenObjectList.ScreenBackground = background;
  DisplayState.ScreenPixels[0] = 0;
  AppState.needsResume = 1;
  // An open film (of no frame yet) answers 0: it covers the screen itself.
  Movie.fileLength = GetParam().movieAnswer == 1 ? 0 : 1;
  ProcessMessages();
  Movie.fileLength = 0;
  ScreenObjectList.ScreenBackground = nullptr;
  EXPECT_EQ(DisplayState.ScreenPixels[0], GetParam().redraws ? 0x1234 : 0)
      << "surfaces may be lost after a full-screen switch: redraw unless a film covers it";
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

// A wait in ticks or a delay pumps many times without reading the buttons. A press and its
// release that wait in the queue together (a quick click, or a press held for a present
// while its release came) must not both be handed on between two looks of a loop: the
// release waits for a look, or for 100 ms when no loop reads the buttons.
TEST_F(ShellTest, AButtonsNextChangeWaitsForALoopToLookAtTheButtons) {
  const struct {
    const char* name;
    uint64_t lookAfterMs;  // when the loop looks after the press was handed on; 0: never
    uint64_t releasedByMs;
  } cases[] = {
      {"a loop that looks 30 ms later", 30, 31},
      {"a loop that looks at once", 1, 2},
      {"no loop looks", 0, 105},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShellGlobals();
    MakeWindow();
    fake::PushMessage({MsgKind::MouseMove, 0, 300, 200});
    fake::PushMessage({MsgKind::LButtonDown, 1, 300, 200});
    fake::PushMessage({MsgKind::LButtonUp, 0, 300, 200});
    // The move, then the press, one a pass.
    ProcessMessages();
    ProcessMessages();
    ASSERT_EQ(InputState.buttons, 1u);
    const uint64_t pressed = fake::NowMs();
    bool looked = false;
    uint64_t released = 0;
    for (int pass = 0; pass < 500 && released == 0; ++pass) {
      if (c.lookAfterMs != 0 && !looked && fake::NowMs() >= pressed + c.lookAfterMs) {
        EXPECT_EQ(MouseButtons(), 1u) << "the press is there to see";
        looked = true;
      }
      ProcessMessages();
      if (InputState.buttons == 0) released = fake::NowMs() - pressed;
      if (released == 0) fake::Advance(1);
    }
    EXPECT_GE(released, c.lookAfterMs ? c.lookAfterMs : 100u) << "the release waited";
    EXPECT_LE(released, c.releasedByMs) << "and then came";
    EXPECT_EQ(fake::QueuedMessages(), 0u);
  }
}

TEST_F(ShellTest, AButtonMessagePutsTheMouseAtItsPoint) {
  DisplayState.ViewX = 100;
  MainWndProc({MsgKind::MouseMove, 0, 10, 20});
  // The press at another point than the last move, as a move the game never got leaves it.
  MainWndProc({MsgKind::LButtonDown, 1, 300, 400});
  EXPECT_EQ(InputState.mouseX, 400);
  EXPECT_EQ(InputState.mouseY, 400);
  EXPECT_EQ(InputState.rawX, 300);
  MainWndProc({MsgKind::LButtonUp, 0, 700, -5});
  EXPECT_EQ(InputState.rawX, 639) << "held to the client area";
  EXPECT_EQ(InputState.rawY, 0);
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
    if (c.setupState != 0) StartDisplay(c.mode);
    DisplayState.ModeFlags = c.mode;
    Pacing.lastPresent = -1;
    platform::TraceLog().clear();
    platform::Message m;
    ASSERT_TRUE(platform::PeekMessage(m));
    ASSERT_EQ(m.kind, MsgKind::Paint) << "a shown window starts invalid";
    platform::GetMessage(m);
    platform::DispatchMessage(m);
    EXPECT_EQ(TraceCount("PresentView 1") + TraceCount("PresentView 0"), c.presents)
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
  StartDisplay(2);
  AppState.shown = 0;
  Pacing.lastPresent = -1;
  EXPECT_EQ(MainWndProc({MsgKind::EraseBkgnd}), 1);
  EXPECT_EQ(TraceCount("PresentView 0"), 1u);
  AppState.shown = 1;
  EXPECT_EQ(MainWndProc({MsgKind::EraseBkgnd}), 1);
  EXPECT_EQ(TraceCount("PresentView 0"), 1u);
}

// ---------------------------------------------------------------- presents

TEST_F(ShellTest, PresentIfDuePacesAtTheBoundary) {
  InitTimers(ProcessMessages);
  fake::Advance(100);
  StartDisplay(1);
  const int64_t now = int64_t(ReadCycleCounter());
  Pacing.period = 10'000'000;

  Pacing.lastPresent = now - Pacing.period;
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("PresentView 1"), 0u) << "exactly one period is not yet due";

  Pacing.lastPresent = now - Pacing.period - 1;
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("PresentView 1"), 1u);
  EXPECT_EQ(Pacing.lastPresent, now);

  DisplayState.PresentBusy = 1;
  Pacing.lastPresent = 0;
  EXPECT_EQ(PresentIfDue(), 1) << "a present in progress";
  EXPECT_EQ(TraceCount("PresentView 1"), 1u);
  DisplayState.PresentBusy = 0;

  // A pending set-up presents even when not due; a failure there is followed by one more try.
  DisplayState.SetupState = 100;
  Pacing.lastPresent = now;
  fake::FailDisplayStep(fake::DisplayStep::Open, 1);
  fake::FailDisplayStep(fake::DisplayStep::Open, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(PresentIfDue(), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(TraceCount("OpenDisplayDevice 0"), 2u) << "two tries at a new set-up";
  EXPECT_EQ(DisplayState.SetupState, 100);

  StartDisplay(2);
  Pacing.period = 10'000'000;
  Pacing.lastPresent = 0;
  EXPECT_EQ(PresentIfDue(), 0);
  EXPECT_EQ(TraceCount("PresentView 0"), 1u) << "full screen does not wait for the blank";
}

TEST_F(ShellTest, RefreshRateTable) {
  struct Case {
    const char* name;
    std::vector<int32_t> rates;  // the screen's rate at each sample
    int32_t expected;
  } cases[] = {
      {"87 Hz is lowered to 85", {87}, 85},
      {"60 Hz", {60}, 60},
      {"400 Hz", {400}, 400},
      {"404 Hz lowered to 400", {404}, 400},
      {"405 Hz is above the limit", {405}, 120},
      {"first try unequal, second equal", {60, 61, 60, 75, 75, 75}, 75},
      {"never three equal", {60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60, 61, 60}, 120},
      {"an unknown rate: the common 60 Hz", {0}, 60},
      {"a negative rate", {-1}, 60},
      {"unknown at first, then a rate", {0, 0, 0, 75, 75, 75}, 75},
      {"3 Hz reads as the longest period, 100 ms", {3}, 10},
  };
  TimerService.cyclesPerSecond = 1'000'000'000;
  for (const Case& c : cases) {
    fake::ResetDisplay();
    fake::QueueRefreshRates(c.rates);
    MeasureRefreshRate();
    EXPECT_EQ(Pacing.rate, c.expected) << c.name;
    EXPECT_EQ(Pacing.period, 1'000'000'000 / c.expected) << c.name;
    const uint32_t tries = fake::Display().rateQueries;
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
       {"ShutdownSound", "ReleaseInstanceLock", "CloseAllPaks", "ReleaseDisplayScreen",
        "CloseInput", "CloseTimers", "ExitProcess 1"}},
      {"scene data error while a fade-in is pending keeps the sound",
       [] { DataErrorExit("x\n"); }, true, "x\n", 1,
       {"ReleaseInstanceLock", "CloseAllPaks", "ReleaseDisplayScreen", "CloseInput",
        "CloseTimers", "ExitProcess 1"}},
      {"macro table overflow", [] { MacroOverflowExit("1500 12\n"); }, false, "1500 12\n", 1,
       {"CloseTimers", "ExitProcess 1"}},
  };
  const Strings releases = {"ReleaseInstanceLock", "ShutdownSound", "CloseTimers", "CloseAllPaks",
                            "ReleaseDisplayScreen", "CloseInput", "ExitProcess 0", "ExitProcess 1"};
  for (const Case& c : cases) {
    ResetShellGlobals();
    CreateInstanceMutex();
    InitTimers(ProcessMessages);
    StartDisplay(1);
    FadeInPending = c.fadeIn ? 1 : 0;
    platform::TraceLog().clear();
    EXPECT_EQ(ExitCodeOf(c.run), c.code) << c.name;
    EXPECT_EQ(fake::Stdout(), c.printed) << c.name;
    EXPECT_EQ(TraceOf(releases), c.calls) << c.name;
    EXPECT_EQ(TimerService.running, 0u) << c.name << ": timers stop before the end";
  }
}
