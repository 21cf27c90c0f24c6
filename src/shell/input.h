// The keyboard and mouse state that the game reads.
#pragma once
#include <atomic>
#include <cstdint>

#include "shell/app.h"

struct InputStateData {
  std::atomic<int32_t> mouseX{0};  // back-buffer coordinates
  std::atomic<int32_t> mouseY{0};
  uint16_t rawX = 0, rawY = 0;     // window coordinates of the last move
  std::atomic<uint32_t> buttons{0};  // 1 left, 2 right, 4 middle
  std::atomic<int32_t> left{0}, right{0}, middle{0};
  std::atomic<int32_t> PointerInside{0};
};
extern InputStateData InputState;

int32_t InitInput(platform::WindowHandle window, YieldFn yield);
int32_t InitKeyboard();
void CloseInput();
void SetInputActive(int16_t mode);
