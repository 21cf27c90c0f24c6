// The film player.
#pragma once
#include <cstdint>

int32_t PresentMovieFrame();
