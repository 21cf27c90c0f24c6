// Films inside scenes and the scene fade-in.
#pragma once
#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> FadeInPending;

// Draws the loaded scene.
void RefreshScene();
