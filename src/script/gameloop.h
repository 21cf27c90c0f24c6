// The game loop's state that the macro commands read and set.
#pragma once
#include <array>
#include <cstdint>

#include "scene/people.h"
#include "script/macros.h"

// The one delayed start of a macro (ACTIVEMACROAT): counted from the frame after it was
// armed, the macro starts in the frame whose count equals `count`.
struct DelayedMacroData {
  uint8_t armed = 0;
  char name[kCommandTextSize] = {};
  int16_t count = 0;
  int16_t frames = 0;
};
extern DelayedMacroData DelayedMacro;
// The frame's step of the delayed start.
void StepDelayedMacro();

// The answer stored for each answer-group slot: the position in its group of the line the
// player chose in the group's last dialogue; -1 while a choice is waited for. Never
// cleared, not even between scenes.
extern std::array<int16_t, kMaxAnswerGroups> GroupAnswers;

// The play screen's aim wheel (depth 950) and its five highlights (951 to 955).
struct PlayScreenData {
  uint16_t aimWheel = 0;
  std::array<uint16_t, 5> aimHighlights{};  // look, pointer, take, hit, shoot
  uint8_t aimWheelOpen = 0;  // the wheel and its highlights are shown
};
extern PlayScreenData PlayScreen;
