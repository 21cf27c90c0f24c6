// The window and control toolkit.
#pragma once
#include <cstdint>

#include "shell/timers.h"

int32_t InitGuiWindows(YieldFn yield);
