// Common set-up of the shell tests: a fresh test backend, fresh globals, tracing on.
#pragma once
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "graphics/display.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/scenefilms.h"
#include "shell/app.h"
#include "shell/input.h"
#include "common/stand_ins.h"
#include "shell/settings.h"
#include "shell/timers.h"

template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

// The shell's tests see a game run only as an entry in the call log.
inline void RecordRunGame(int32_t first, const char*) {
  platform::Trace("RunGame " + std::to_string(first));
}

// The shell's tests see the front end as an entry in the call log too ("FrontEnd 1" with
// sound): it answers what the test queued for "FrontEnd", else a new game once, then quit.
inline int32_t& StandInFrontEndCalls() {
  static int32_t calls = 0;
  return calls;
}
inline FrontEndChoice StandInFrontEnd(int32_t soundOn, platform::WindowHandle, YieldFn) {
  if (int64_t c = StandInCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c);
  return StandInFrontEndCalls()++ == 0 ? 2 : 1;
}

inline void ResetShellGlobals() {
  ShutdownSound();
  CloseTimers();
  CloseDisplay();
  fake::Reset();
  Renew(AppState);
  Renew(AppPaths);
  Renew(Pacing);
  Renew(DisplayState);
  UnlockInput();  // a mutex is not destroyed while held
  Renew(InputState);
  Renew(Options);
  Renew(TimerService);
  for (TimerSlot& s : TimerSlots) Renew(s);
  FadeInPending = 0;
  AfterPresentHook = nullptr;
  RunGameEntry = &RecordRunGame;
  FrontEndEntry = &StandInFrontEnd;
  StandInFrontEndCalls() = 0;
  StandInAnswers().clear();
  platform::SetTracing(true);
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShellGlobals(); }
  void TearDown() override {
    platform::SetTracing(false);
    ResetShellGlobals();
    platform::SetTracing(false);
  }

  // The entries of the call log that are in `wanted`, in the order they came.
  static std::vector<std::string> TraceOf(const std::vector<std::string>& wanted) {
    std::vector<std::string> out;
    for (const std::string& e : platform::TraceLog())
      for (const std::string& w : wanted)
        if (e == w) out.push_back(e);
    return out;
  }
  static size_t TraceCount(const std::string& entry) {
    size_t n = 0;
    for (const std::string& e : platform::TraceLog()) n += e == entry;
    return n;
  }
  static void Answer(const char* service, std::initializer_list<int64_t> answers) {
    StandInAnswers()[service] = answers;
  }
  // A display set up on the test backend (1 in a window, 2 full screen), due for a present
  // on every pass, with the log of its set-up cleared.
  static void StartDisplay(uint32_t flags) {
    CloseDisplay();
    ASSERT_EQ(EnumDirectDrawDevices(AppState.AppWin, nullptr), 0);
    ASSERT_EQ(SetupDisplay(flags, 640, 480, 16, 1024, 480, 0), 0);
    ASSERT_EQ(DisplayState.ModeFlags, flags);
    Pacing.period = 0;
    Pacing.lastPresent = int64_t(ReadCycleCounter());
    fake::ClearPresentedFrames();
    platform::TraceLog().clear();
  }
};
