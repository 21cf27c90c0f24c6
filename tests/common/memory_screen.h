// A back buffer in memory with a background of one colour behind it, set as the display's
// screen and the renderer's backgrounds, for tests that draw through the renderer.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/display.h"
#include "graphics/sprites.h"

struct MemoryScreen {
  std::vector<uint16_t> screen, background;

  void Attach(uint16_t colour) {
    screen.assign(size_t(kBackBufferWidth) * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    background.assign(2 + size_t(kBackBufferWidth) * kBackBufferHeight, colour);
    background[0] = kBackBufferWidth;
    background[1] = kBackBufferHeight;
    ScreenObjectList.ScreenBackground = background.data();
    ScreenObjectList.CompositionBackground = background.data();
  }
};
