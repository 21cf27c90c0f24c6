// Verbs and the pointer: the game's mouse point.
#pragma once
#include <atomic>
#include <cstdint>

// The mouse position with the current verb's hot spot, in back-buffer coordinates; the
// cursor drawing sets it every frame and the 14 ms tick shifts it while the view scrolls.
struct GameMousePointData {
  std::atomic<int16_t> x{0};
  std::atomic<int16_t> y{0};
};
extern GameMousePointData GameMousePoint;
