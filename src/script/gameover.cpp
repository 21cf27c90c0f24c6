// The game-over menu: a choice window run inside the GAMEOVER command, which turns its
// answer into a scene change.
#include <cstring>
#include <iterator>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "scene/verbs.h"
#include "script/menus.h"
#include "shell/app.h"
#include "shell/input.h"
#include "ui/gui.h"

namespace {

constexpr uint8_t kKeyEsc = 0x01;
constexpr uint8_t kKeyPadEnter = 0x9C;

// In the order of their codes, 1 upwards.
constexpr const char* kGameOverOptions[] = {"CONTINUE",  "EPISODE 1", "EPISODE 2",
                                            "EPISODE 3", "EPISODE 4", "EXIT PROGRAM"};
constexpr const char* kExitProgram = "EXIT PROGRAM";

// A key still down from the choice would reach the scene as a fresh press. The wait does
// not run the message pump (it runs inside a macro step); it only takes in key events.
void WaitWhileHeld(uint8_t key) {
  while (IsKeyDown(key)) {
    platform::PumpInputOnly();
    platform::SleepMs(1);
  }
}

// Exact and case-sensitive; 0 for the empty caption or any other text.
int16_t CodeOf(const char* caption) {
  int16_t code = 0;
  for (size_t i = 0; i < std::size(kGameOverOptions); ++i)
    if (std::strcmp(caption, kGameOverOptions[i]) == 0) code = int16_t(i + 1);
  return code;
}

}  // namespace

int16_t ShowGameOverMenu() {
  // The menu runs inside a macro step, where no frame may have given the pointer back yet:
  // the frame after the script's UNLOCK enables it only when no other macro holds the input,
  // and a looping animation's macro holds it for the frame it runs in. Without the pointer
  // the window takes no click. When the scene goes on, the frame's own lock check hides the
  // pointer again while a macro still holds the input.
  VerbState.pointerEnabled = 1;
  const uint16_t window = OpenChoiceWindow(
      5, 5, "CONTINUE|EPISODE 1|EPISODE 2|EPISODE 3|EPISODE 4|EXIT PROGRAM", 1,
      "-Temporary Menu-");
  // The caption lives in the window, so it is copied before the window goes.
  char caption[kGuiCaptionSize] = {};
  if (window != 0) {
    std::strncpy(caption, ChoiceResult(window), sizeof caption - 1);
    CloseGuiWindow(window);
  }
  WaitWhileHeld(kKeyPadEnter);
  const int16_t code = CodeOf(caption);
  // An orderly stop through the fatal path: its message is one line break, so an empty
  // line is all that is printed. Nothing is saved.
  if (std::strcmp(caption, kExitProgram) == 0) FatalError("\n");
  WaitWhileHeld(kKeyEsc);
  return code;
}
