// A game run.
#pragma once
#include <cstdint>

void RunGame(int32_t first, const char* saveName);
