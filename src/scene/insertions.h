// Insertions on the hero: the running one and how one starts.
#pragma once
#include <cstdint>

struct InsertionPlaybackData {
  uint8_t active = 0;
  uint8_t idleGesture = 0;  // the running insertion is an idle gesture: no shadows
  uint8_t stopRequest = 0;
};
extern InsertionPlaybackData InsertionPlayback;

void StartHeroInsertion(const char* name, int16_t facing, float factor);
