// The screen-object renderer.
#pragma once
#include <cstdint>

void RedrawAllSprites(int32_t depthLimit);
