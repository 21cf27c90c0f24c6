// Sound channels and streaming.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "shell/timers.h"

int32_t InitSound(platform::WindowHandle window, YieldFn yield, int32_t rate);
void PauseAllChannels(int16_t mode);
void ShutdownSound();
