// A back buffer in memory with a full-width scene background behind it, for the benchmarks
// that draw through the renderer without video.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/scene.h"

struct MemoryScreen {
  std::vector<uint16_t> screen = std::vector<uint16_t>(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
  std::vector<uint16_t> background = std::vector<uint16_t>(2 + size_t{kSceneWidth} * 480, 0x4208);

  MemoryScreen() {
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    background[0] = kSceneWidth;
    background[1] = 480;
    ScreenObjectList.ScreenBackground = background.data();
    ScreenObjectList.CompositionBackground = background.data();
    SceneView.sceneWidth = kSceneWidth;
  }
  ~MemoryScreen() { DisplayState.ScreenPixels = nullptr; }
  MemoryScreen(const MemoryScreen&) = delete;
  MemoryScreen& operator=(const MemoryScreen&) = delete;
};
