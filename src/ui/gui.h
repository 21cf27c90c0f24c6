// The window and control toolkit.
#pragma once
#include <cstdint>

#include "shell/timers.h"

int32_t InitGuiWindows(YieldFn yield);
// A bevelled frame of border + 1 rings, without fill, into a w x h buffer (row length w).
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer);
// A choice window at (x, y) with the options of a "|"-separated list and a title, without
// the "Exit" button; answers the window.
uint16_t OpenChoiceWindowPlain(int16_t x, int16_t y, const char* options, uint16_t centred,
                               const char* title);
// Runs a choice window: the chosen option's caption, or an empty text. The caller closes it.
const char* ChoiceResult(uint16_t window);
void CloseGuiWindow(uint16_t window);
