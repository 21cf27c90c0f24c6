// Playing the built sample game on the test backend: the folder, the run with a watcher on
// the time line, the sound device kept in step with it, and clicks as a player makes them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "common/process_exit.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "sample/build.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/placeholders.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"

namespace sample_play {

// The door of the office (its area TO_OUT), and where the pointing verb's cursor points:
// the mouse sits off the point by the cursor's hot spot.
inline constexpr int32_t kDoorX = 460, kDoorY = 150;
inline constexpr int32_t kPointingHotSpotX = -9, kPointingHotSpotY = -12;
// Long enough for frames to see the mouse there, and then the button held.
inline constexpr uint64_t kPressMs = 100;

// The view as the player sees it: 640 x 480 of the back buffer at the view offset.
inline std::vector<uint16_t> VisibleView() {
  std::vector<uint16_t> view(size_t{640} * 480);
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return {};
  const int32_t x0 = std::clamp<int32_t>(DisplayState.ViewX, 0, kBackBufferWidth - 640);
  for (int32_t y = 0; y < 480; ++y)
    std::memcpy(&view[size_t(y) * 640], screen + size_t(y) * DisplayState.ScreenPitch + x0,
                640 * sizeof(uint16_t));
  return view;
}

// The sound device plays 44,100 frames a second of the time line, as a real one would, so
// that sounds end (a macro may wait for one) and a film's sound moves on.
inline void PlaySoundInStep() {
  static uint64_t played = 0;
  const uint64_t due = fake::NowMs() * 441 / 10;
  if (due < played) played = 0;  // a new run's time line
  if (due > played) fake::AdvanceAudio(uint32_t(due - played));
  played = due;
}

// The watcher's guard at each tick: false once the run is closed, and past `giveUpMs` of
// the time line it closes the window (the run stopped short), so the test ends all the same.
inline bool StillWatching(bool& closed, uint64_t giveUpMs) {
  if (closed) return false;
  if (fake::NowMs() <= giveUpMs) return true;
  closed = true;
  platform::PostMessage({platform::MsgKind::Close});
  return false;
}

// The built sample folder as the game's folder, the front end's stand-in answering `choice`
// (2 a new game, 3 load) and then quit, and the watcher on the time line; then the
// program's run and its exit code.
inline int PlaySampleGame(void (*watcher)(uintptr_t), RunGameFn run = &RunGame,
                          FrontEndChoice choice = 2) {
  sample::BuildSampleFolder(".");
  ResetShellGlobals();
  platform::SetTracing(false);
  RunGameEntry = run;
  PlaceholderAnswers()["FrontEnd"] = {choice, 1};
  auto& key = fake::SettingsStore()[kProductKey];
  key.values["Directory"] = platform::SettingsValue::Text(std::filesystem::current_path().string());
  key.values["InWindow"] = platform::SettingsValue::Number(1);
  platform::StartPeriodic(1, watcher, 0);
  fake::SetIdlePeekCost(1);  // the frame loop waits for its ticks by polling the queue
  CreateInstanceMutex();
  return ExitCodeOf([] { WinMain(); });
}

// A click under way: the mouse message's point, and where the press stands.
struct ScriptedClick {
  int32_t x = 0, y = 0;
  int step = 0;  // 0 none, 1 moved, 2 pressed
  uint64_t at = 0;

  // Presses and releases once the mouse has rested; true when the click is over.
  bool GoesOn() {
    const uint64_t now = fake::NowMs();
    if (step == 1 && now > at + kPressMs) {
      platform::PostMessage({platform::MsgKind::LButtonDown, 1, x, y});
      step = 2;
      at = now;
    } else if (step == 2 && now > at + kPressMs) {
      platform::PostMessage({platform::MsgKind::LButtonUp, 0, x, y});
      step = 0;
      return true;
    }
    return false;
  }
};

// How long a scripted key stays down before its release is given.
inline constexpr uint64_t kKeyHoldMs = 100;

// Key presses one after another, each a key-down batch and later its release: the device
// gets a batch only once the poll has taken the one before.
struct Typist {
  std::deque<std::vector<platform::KeyEvent>> batches;
  uint64_t nextAt = 0;

  void Press(uint8_t scan, uint8_t character = 0) {
    batches.push_back({{scan, 0x80, character}});
    batches.push_back({{scan, 0, 0}});
  }
  void Type(const std::string& text) {
    for (char c : text) Press(ScanOf(c), uint8_t(c));
  }
  bool Idle() const { return batches.empty() && fake::QueuedKeyBatches() == 0; }
  void Step() {
    const uint64_t now = fake::NowMs();
    if (batches.empty() || fake::QueuedKeyBatches() != 0 || now < nextAt) return;
    fake::QueueKeyEvents(batches.front());
    batches.pop_front();
    nextAt = now + kKeyHoldMs;
  }
  // The keys of the first keyboard row's letters and the blank; the character goes with
  // the event, so the case needs no shift.
  static uint8_t ScanOf(char c) {
    static const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const uint8_t first[] = {0x10, 0x1E, 0x2C};
    if (c == ' ') return 0x39;
    const char lower = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (size_t r = 0; r < 3; ++r)
      if (const char* p = std::strchr(rows[r], lower)) return uint8_t(first[r] + (p - rows[r]));
    ADD_FAILURE() << "no key for " << c;
    return 0;
  }
};


// ---------------------------------------------------------------- what the game shows

inline const ScreenObject* ObjectOf(uint16_t id) {
  const int16_t k = id ? FindSprite(id) : int16_t(-1);
  return k < 0 ? nullptr : &ScreenObjectList.Objects[size_t(k)];
}
inline const ScreenObject* ElementObject(const char* name) {
  const int16_t e = FindSceneElement(name);
  return e < 0 ? nullptr : ObjectOf(SceneElements.e[size_t(e)].objectId);
}
// The hero stands and the player may act: no walk, turn, insertion, reply, subtitle,
// paused macros or pointer zoom under way.
inline bool HeroStanding() {
  return !HeroMotion.walking && !HeroMotion.turning && !PlayState.inputLocked &&
         !InsertionPlayback.active && !DefaultReplyBusy && !SubtitleState.textShown &&
         !PlayState.macrosPaused && !PointerState.zoomRunning && !PointerState.growRunning;
}

}  // namespace sample_play
