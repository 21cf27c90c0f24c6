// The game's pointer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// After every present: moves the pointer object to the mouse (or shows a verb change
// shrinking and growing) and runs the hover tests that set PointerIdle.
void GameScreenHook();

// The busy pointer's pictures (a Picture16 in each slot), loaded by the game run set-up;
// while a scene loads the pointer cycles through the first ten.
inline constexpr size_t kBusyPointerFrameSlots = 20;
inline constexpr size_t kBusyPointerFrameBytes = 1800;
using BusyPointerFrame = std::array<uint16_t, kBusyPointerFrameBytes / 2>;
extern std::array<BusyPointerFrame, kBusyPointerFrameSlots> BusyPointerFrames;
