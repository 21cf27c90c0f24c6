// The game process: start-up, the window procedure, the message pump, paced presents
// and the exit paths.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window.h"
#include "shell/timers.h"

using FrontEndChoice = int32_t;  // 1 quit, 2 new game, 3 load
using AfterPresentFn = void (*)();

struct AppStateData {
  std::atomic<int32_t> quit{0};
  int32_t inPump = 0;
  int32_t active = 0;
  int32_t needsResume = 0;
  int32_t shown = 0;
  platform::WindowHandle AppWin = 0;
  int32_t instanceMutex = 0;       // 1 while the single-instance lock is ours
  int32_t instanceExisted = 0;     // the lock was held by another copy
  int32_t soundStartResult = 0;    // InitSound's result; 0 = sound is available
  std::atomic<uint16_t> soundAvailable{0};  // also read by the 14 ms tick's music fade
  FrontEndChoice frontEndChoice = 0;
  int32_t filmsOnDisk = 0;
  uint16_t windowed = 0;           // "InWindow", low 16 bits
  int32_t easyVersion = 0;         // "EasyVer", 0 or 1
};
extern AppStateData AppState;

constexpr size_t kSharedNameSize = 260;
struct AppPathsData {
  char InstallDir[256] = ".\\";
  char SharedName[kSharedNameSize] = {};  // callers build a full file name here just before opening it
};
extern AppPathsData AppPaths;
// MovieRoot lives in the options record (Options.MovieRoot).

extern std::atomic<AfterPresentFn> AfterPresentHook;

// What the main loop runs for every front-end choice but quit: RunGame, or a test's stand-in.
using RunGameFn = void (*)(int32_t first, const char* saveName);
extern RunGameFn RunGameEntry;
// What the main loop runs between game runs: FrontEnd, or a test's stand-in.
using FrontEndFn = FrontEndChoice (*)(int32_t soundOn, platform::WindowHandle window, YieldFn yield);
extern FrontEndFn FrontEndEntry;

struct PresentPacing {
  int32_t rate = 120;        // Hz
  int32_t period = 0;        // cycles
  int64_t lastPresent = 0;   // cycle count
  // The pump's mouse buttons (app.cpp): the presents made, the count when the last mouse
  // move was handed on (with whether one was since the last button change), and since when
  // a button message has waited (0: none waits).
  uint32_t presents = 0;
  uint32_t movedAt = 0;
  bool moved = false;
  uint64_t buttonHeldSince = 0;
};
extern PresentPacing Pacing;

void CreateInstanceMutex();
int WinMain();
intptr_t MainWndProc(const platform::Message& msg);
int32_t ProcessMessages();
// The pump for a wait: as ProcessMessages, but with no message pending it first sleeps until
// one comes, the next tick or the next present, so that an idle wait costs no processor.
int32_t WaitMessages();
int32_t PresentIfDue();
void MeasureRefreshRate();
void OnDisplayReady();
[[noreturn]] void FatalError(const char* text);
void ShutdownGame();
void ExitHook0();
void ExitHook1();
void ExitHook3();
void ExitHook4();
void CloseArchivesHook();
void MoveMousePointer(int32_t x, int32_t y);
int16_t Min16(int16_t a, int16_t b);
// The scene data error path: orderly release, the message, exit code 1.
[[noreturn]] void DataErrorExit(const char* text);
// The macro table overflow path: the timers stop, the counts are printed, exit code 1.
[[noreturn]] void MacroOverflowExit(const char* counts);
