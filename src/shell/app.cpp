// The game process: start-up, window procedure, pump, paced presents, exit paths.
#include "shell/app.h"

#include <algorithm>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "scene/pointer.h"
#include "scene/scenefilms.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "shell/crash.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "ui/frontend.h"
#include "ui/gui.h"

AppStateData AppState;
AppPathsData AppPaths;
std::atomic<AfterPresentFn> AfterPresentHook{nullptr};
RunGameFn RunGameEntry = &RunGame;
FrontEndFn FrontEndEntry = &FrontEnd;
PresentPacing Pacing;

namespace {

constexpr const char* kTitle = "Vosk Quorvan";

bool InWindow() { return (DisplayState.ModeFlags.load() & 1u) != 0; }
bool FullScreen() { return (DisplayState.ModeFlags.load() & 2u) != 0; }

void ReleaseInstanceMutex() {
  if (!AppState.instanceMutex) return;
  platform::ReleaseInstanceLock();
  AppState.instanceMutex = 0;
}

// Named so that the exit order shows in the call log.
void StopTimers() {
  platform::Trace("CloseTimers");
  CloseTimers();
}

void PauseInputSoundTimers() {
  SetInputActive(0);
  PauseAllChannels(0);
  PauseTimers(0);
}

void Resume() {
  SetInputActive(1);
  PauseAllChannels(1);
  PauseTimers(1);
}

void Print(const char* text) {
  platform::WriteStdout(text);
}

}  // namespace

void CreateInstanceMutex() {
  platform::InstanceLock r = platform::CreateInstanceLock(kTitle);
  AppState.instanceMutex = r == platform::InstanceLock::Created;
  AppState.instanceExisted = r == platform::InstanceLock::AlreadyExists;
}

int WinMain() {
  if (AppState.instanceExisted) {
    // Standard output stays empty, as for any start that shows no window.
    platform::WriteStderr("Vosk Quorvan is already running.\n");
    return 1;
  }
  AfterPresentHook = EmptyPresentHook;
  LoadSettings();
  CopyText(AppPaths.InstallDir, ".\\");
  CopyText(Options.MovieRoot, ".\\");

  // The window is made at its final client size; the size limits below keep it there.
  AppState.AppWin = platform::CreateMainWindow(kTitle, 640, 480, MainWndProc);
  // With no display the game would play on unseen, holding the lock against every later
  // start; the window's maker has said why.
  if (!AppState.AppWin) {
    ReleaseInstanceMutex();
    platform::ExitProcess(platform::kExitNoDisplay);
  }
  InstallCrashHandler();
  InitTimers(WaitMessages);
  InitInput(AppState.AppWin, WaitMessages);
  InitKeyboard();
  AppState.soundStartResult = InitSound(AppState.AppWin, ProcessMessages, 44100);
  Options.SoundOn = AppState.soundStartResult == 0 ? 1 : 0;
  AppState.soundAvailable = Options.SoundOn;
  platform::ShowMainWindow();
  platform::UpdateMainWindow();
  InputState.PointerInside = 1;
  EnumDirectDrawDevices(AppState.AppWin, OnDisplayReady);
  SetupDisplay(AppState.windowed ? 1u : 2u, 640, 480, 16, 1024, 480, 0);
  InitGuiWindows(WaitMessages);

  CopyText(AppPaths.SharedName, AppPaths.InstallDir);
  AppendText(AppPaths.SharedName, "MOVIES\\INTRO.AVX");
  AppState.filmsOnDisk = FileExists(AppPaths.SharedName);

  // The menu's tick watches the pointer from its first run on, as the game's tick does.
  SetScreenPointerQuery(&platform::GetWindowAndPointer);
  FrontEndChoice choice;
  do {
    choice = FrontEndEntry(AppState.soundAvailable ? 1 : 0, AppState.AppWin, WaitMessages);
    AppState.frontEndChoice = choice;
    AfterPresentHook = GameScreenHook;
    if (choice != 1) RunGameEntry(1, nullptr);
  } while (choice != 1);

  AfterPresentHook = EmptyPresentHook;
  ReleaseInstanceMutex();
  CloseDisplay();
  CloseInput();
  StopTimers();
  return 0;
}

namespace {

// The mouse at a mouse message's point. Held to the client area: a position off its edge must
// never index a hit test.
void PlaceMouse(const platform::Message& msg) {
  auto clamp = [](int32_t v, int32_t last) { return uint16_t(v < 0 ? 0 : v > last ? last : v); };
  uint16_t x = clamp(msg.x, 639), y = clamp(msg.y, 479);
  InputState.mouseX = int32_t(x) + DisplayState.ViewX;
  InputState.mouseY = int32_t(y) + DisplayState.ViewY;
  InputState.rawX = x;
  InputState.rawY = y;
}

// A button message carries the point where the button went down or up, and the click acts
// there, whatever moves reached the game before it.
void ChangeButton(const platform::Message& msg, uint32_t bit, bool down,
                  std::atomic<int32_t>& word) {
  PlaceMouse(msg);
  if (down)
    InputState.buttons |= bit;
  else
    InputState.buttons &= ~bit;
  word = down ? int32_t(bit) : 0;
  InputState.buttonChanges.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

intptr_t MainWndProc(const platform::Message& msg) {
  using platform::MsgKind;
  switch (msg.kind) {
    case MsgKind::MouseMove: PlaceMouse(msg); break;
    case MsgKind::LButtonDown: ChangeButton(msg, 1u, true, InputState.left); break;
    case MsgKind::LButtonUp: ChangeButton(msg, 1u, false, InputState.left); break;
    case MsgKind::RButtonDown: ChangeButton(msg, 2u, true, InputState.right); break;
    case MsgKind::RButtonUp: ChangeButton(msg, 2u, false, InputState.right); break;
    case MsgKind::MButtonDown: ChangeButton(msg, 4u, true, InputState.middle); break;
    case MsgKind::MButtonUp: ChangeButton(msg, 4u, false, InputState.middle); break;
    case MsgKind::Activate:
      if ((msg.code & 0xFFFFu) == platform::kActivateInactive) {
        if (AppState.active) {
          PauseTimers(0);
          SetInputActive(0);
          PauseAllChannels(0);
          AppState.active = 0;
        }
      } else {
        AppState.active = 1;
        AppState.needsResume = 1;
      }
      break;
    case MsgKind::Size:
      if (msg.code == platform::kSizeMinimized || msg.code == platform::kSizeMaxHide) {
        AppState.active = 0;
        AppState.shown = 0;
      } else {
        AppState.shown = 1;
        AppState.active = 1;
        AppState.needsResume = 1;
      }
      break;
    case MsgKind::NcLButtonDown:
      AppState.needsResume = 1;
      if (AppState.active) PauseInputSoundTimers();
      break;
    case MsgKind::EnterMenuLoop:
      // Leaving the menu loop while active resumes nothing, so the pump has to.
      if (AppState.active) {
        AppState.needsResume = 1;
        PauseInputSoundTimers();
      }
      break;
    case MsgKind::EnterSizeMove:
      if (AppState.active) PauseInputSoundTimers();
      break;
    case MsgKind::ExitMenuLoop:
    case MsgKind::ExitSizeMove:
    case MsgKind::NcLButtonUp:
      if (!AppState.active) Resume();
      break;
    case MsgKind::Paint:
      if (DisplayState.SetupState == 0) break;
      if (AppState.shown) PresentIfDue();
      // Left invalid in a window, the paint comes back on every idle pass.
      if (InWindow()) return 0;
      break;
    case MsgKind::EraseBkgnd:
      if (FullScreen() && !AppState.shown) PresentIfDue();
      return 1;
    case MsgKind::DisplayChange:
      if (DisplayState.SetupState == 1 && AppState.shown) {
        DisplayState.SetupState = 100;
        return 1;
      }
      break;
    case MsgKind::SysCommand:
      if (FullScreen() && (msg.code == platform::kScSize || msg.code == platform::kScMove ||
                           msg.code == platform::kScMinimize || msg.code == platform::kScMaximize ||
                           msg.code == platform::kScMonitorPower))
        return 1;
      break;
    case MsgKind::SysKeyDown:
      if (msg.code == platform::kVirtualKeyF10) return 1;
      break;
    case MsgKind::SetCursor:
      if ((InputState.PointerInside && AppState.active) || FullScreen())
        platform::SetCursor(DisplayState.FileDialogWindow ? platform::Cursor::Arrow
                                                          : platform::Cursor::None);
      else
        platform::SetCursor(platform::Cursor::Arrow);
      return 1;
    case MsgKind::GetMinMaxInfo:
      if (msg.minMax) {
        int32_t w = 640 + 2 * platform::GetSystemMetric(platform::Metric::SizeFrameX);
        int32_t h = 480 + platform::GetSystemMetric(platform::Metric::CaptionY) +
                    2 * platform::GetSystemMetric(platform::Metric::SizeFrameY);
        *msg.minMax = {w, h, w, h};
      }
      return 0;
    case MsgKind::Destroy:
      platform::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return platform::DefWindowProc(msg);
}

namespace {

constexpr uint64_t kTickNs = 5'000'000;  // the timers' tick

// When the pump has to run again though no message comes: at the next present that falls
// due (PresentIfDue's test), or, with no present to wait for, a tick from now; sooner when a
// wait in ticks has its tick before then. Messages and posts wake the pump themselves, so a
// pump that waits for the next frame needs no wake at every tick in between.
uint64_t PresentDeadline() {
  const uint64_t now = ReadCycleCounter();
  // With no display a present does nothing, so none is waited for.
  const bool presents = (AppState.active || DisplayState.ModeFlags == 1) &&
                        DisplayState.SetupState != 0 && !DisplayState.PresentBusy;
  if (!presents) return now + kTickNs;
  if (DisplayState.SetupState == 100) return now;
  const int64_t due = Pacing.lastPresent + int64_t(Pacing.period) + 1;
  return due <= int64_t(now) ? now : uint64_t(due);
}
uint64_t IdleDeadline() {
  const uint64_t present = PresentDeadline();
  const uint64_t tick = TickWaitDeadline();
  return tick != 0 && tick < present ? tick : present;
}

bool IsButtonMessage(platform::MsgKind kind) {
  using platform::MsgKind;
  switch (kind) {
    case MsgKind::LButtonDown: case MsgKind::LButtonUp: case MsgKind::RButtonDown:
    case MsgKind::RButtonUp: case MsgKind::MButtonDown: case MsgKind::MButtonUp: return true;
    default: return false;
  }
}

// The mouse's buttons as the pump hands them on. The waiting loops read the button state
// and hit-test the pointer's picture as the last present drew it; they never see the
// messages. On a loaded machine a hand's moves, press and release reach the queue together
// and the pump would hand them on one a pass with no present between: the press then hit
// where the pointer had been drawn before the moves, and the release followed in the next
// pass, so the click was lost. So a button's change waits until a present has drawn the
// pointer where the mouse moved, and until a loop has looked at the buttons since the change
// before it (MouseButtons): a pass of the pump is not a look, since a wait in ticks or a delay
// pumps many times without reading them, and a press and its release handed on in two such
// passes were never seen. Messages behind it wait too, in order. A display that does not
// present, or loops that do not read the buttons, hold it for kMaxButtonHoldNs at most.
constexpr uint64_t kMaxButtonHoldNs = 100'000'000;

bool HoldButton(const platform::Message& msg, bool buttonThisCall) {
  if (!IsButtonMessage(msg.kind)) return false;
  const bool presents = AppState.active && DisplayState.SetupState != 0;
  const bool unseenMove = Pacing.moved && Pacing.movedAt == Pacing.presents && presents;
  const bool unlooked = InputState.buttonsLooked.load(std::memory_order_relaxed) !=
                        InputState.buttonChanges.load(std::memory_order_relaxed);
  if (!buttonThisCall && !unseenMove && !unlooked) return false;
  const uint64_t now = ReadCycleCounter();
  if (Pacing.buttonHeldSince == 0) Pacing.buttonHeldSince = now;
  return now - Pacing.buttonHeldSince < kMaxButtonHoldNs;
}

void NoteHandedOn(const platform::Message& msg) {
  if (msg.kind == platform::MsgKind::MouseMove) {
    Pacing.moved = true;
    Pacing.movedAt = Pacing.presents;
  } else if (IsButtonMessage(msg.kind)) {
    Pacing.moved = false;
    Pacing.buttonHeldSince = 0;
  }
}

// The pump's passes, with the pump marked as running. `lookedAlready`: the caller found the
// queue empty just now, so the first pass does not look again.
int32_t PumpPasses(bool lookedAlready) {
  bool buttonThisCall = false;
  for (bool first = true;; first = false) {
    platform::Message msg;
    const bool found = !(first && lookedAlready) && platform::PeekMessage(msg);
    if (found && HoldButton(msg, buttonThisCall)) {
      platform::SleepMs(1);  // the present it waits for is a few milliseconds away at most
    } else if (found) {
      platform::GetMessage(msg);
      if (msg.kind == platform::MsgKind::Quit) {
        AppState.quit = 1;
        FatalError("OK. Bye!");
      }
      NoteHandedOn(msg);
      buttonThisCall = buttonThisCall || IsButtonMessage(msg.kind);
      platform::DispatchMessage(msg);
    }
    if (AppState.active) {
      if (PresentIfDue() == 0) break;
    } else if (DisplayState.ModeFlags == 1) {
      PresentIfDue();
    }
    platform::SleepMs(10);
  }
  if (AppState.needsResume && AppState.active) {
    Resume();
    AppState.needsResume = 0;
    // Surfaces may have been lost while away from full screen.
    if (FullScreen() && PresentMovieFrame() == 1) RedrawAllSprites(0);
  }
  AppState.inPump = 0;
  return AppState.quit;
}

}  // namespace

int32_t ProcessMessages() {
  if (AppState.quit || AppState.inPump) return AppState.quit;
  AppState.inPump = 1;
  return PumpPasses(false);
}

int32_t WaitMessages() {
  if (AppState.quit || AppState.inPump) return AppState.quit;
  AppState.inPump = 1;
  const bool pending = platform::WaitMessageUntil(IdleDeadline());
  return PumpPasses(!pending);
}

int32_t PresentIfDue() {
  if (DisplayState.PresentBusy) return 1;
  int32_t result = 0;
  int64_t now = static_cast<int64_t>(ReadCycleCounter());
  bool pending = DisplayState.SetupState == 100;
  if (now - Pacing.lastPresent > int64_t(Pacing.period) || pending) {
    result = ShowScreen(InWindow() ? 1 : 0);
    Pacing.lastPresent = now;
    ++Pacing.presents;
  }
  if (result != 0 && pending) ShowScreen(0);
  return result;
}

void MeasureRefreshRate() {
  Pacing.rate = 120;
  LockPrimary();
  const int64_t cps = static_cast<int64_t>(TimerService.cyclesPerSecond.load());
  bool unknown = true;  // every sample 0: the display tells no rate at all
  for (int attempt = 0; attempt < 10; ++attempt) {
    int64_t samples[3];
    for (int64_t& s : samples) {
      int32_t period = static_cast<int32_t>(static_cast<uint32_t>(MeasureFramePeriod()));
      s = period != 0 ? cps / period : 0;
      unknown = unknown && period == 0;
    }
    // Samples of 0 or below mean the period could not be measured.
    if (samples[0] == samples[1] && samples[1] == samples[2] && samples[0] > 0) {
      Pacing.rate = static_cast<int32_t>(samples[0]);
      break;
    }
  }
  // A display that tells no rate (a virtual X server, some remote desktops) is paced as the
  // common 60 Hz screen rather than at twice that.
  if (unknown) Pacing.rate = 60;
  UnlockPrimary();
  if (Pacing.rate % 5 != 0) Pacing.rate = Pacing.rate / 5 * 5;
  if (Pacing.rate > 400 || Pacing.rate < 5) Pacing.rate = 120;
  Pacing.period = static_cast<int32_t>(cps / Pacing.rate);
  Pacing.lastPresent = static_cast<int64_t>(ReadCycleCounter());
}

void OnDisplayReady() {
  MeasureRefreshRate();
  if (PresentMovieFrame() == 1) RedrawAllSprites(0);
}

void FatalError(const char* text) {
  ReleaseInstanceMutex();
  ShutdownSound();
  StopTimers();
  ExitHook1();
  CloseArchivesHook();
  ExitHook3();
  ExitHook4();
  Print(text);
  Print("\n");
  platform::ExitProcess(1);
}

void ShutdownGame() {
  if (!FadeInPending) ShutdownSound();
  ReleaseInstanceMutex();
  ExitHook1();
  ExitHook3();
  CloseArchivesHook();
  CloseDisplay();
  CloseInput();
  StopTimers();
}

void DataErrorExit(const char* text) {
  ShutdownGame();
  Print(text);
  ExitHook4();
  platform::ExitProcess(1);
}

void MacroOverflowExit(const char* counts) {
  StopTimers();
  ExitHook0();
  ExitHook1();
  ExitHook3();
  Print(counts);
  ExitHook4();
  // A script the tables cannot hold is a failure, whatever the counts say.
  platform::ExitProcess(1);
}

void ExitHook0() {}
void ExitHook1() {}
void ExitHook3() {}
void ExitHook4() {}
void CloseArchivesHook() { CloseAllPaks(); }
void MoveMousePointer(int32_t x, int32_t y) {}
int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }
