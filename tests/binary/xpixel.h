// Reading a grabbed X image's pixels as 8-bit channels, whatever the server's visual.
#pragma once
#include <cstdint>

// The channel of a pixel under the mask, scaled to 8 bits.
inline uint32_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0) ++bits;
  const uint32_t v = uint32_t((pixel & mask) >> shift);
  return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
}
