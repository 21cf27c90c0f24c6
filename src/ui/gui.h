// The window and control toolkit.
#pragma once
#include <cstdint>

#include "shell/timers.h"

int32_t InitGuiWindows(YieldFn yield);
// A bevelled frame of border + 1 rings, without fill, into a w x h buffer (row length w).
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer);
