// The per-byte transform of the scrambled data texts, shared by the game's reader and the
// data tools that prepare the files, so both always agree on the constant.
#pragma once
#include <cstdint>

inline constexpr uint8_t kScrambleConstant = 0x6B;

// Unscrambling subtracts the constant and inverts the bits: ~((b - C) mod 256); scrambling
// inverts, then adds it: (~p + C) mod 256. Both come to (255 + C - x) mod 256, so one
// function serves both ways and applying it twice gives the byte back.
constexpr uint8_t ScrambleByte(uint8_t x) {
  return static_cast<uint8_t>(255u + kScrambleConstant - x);
}

// Both written-out forms agree with the one function.
static_assert(ScrambleByte(0x41) == static_cast<uint8_t>(~static_cast<uint8_t>(0x41 - kScrambleConstant)));
static_assert(ScrambleByte(0x41) == static_cast<uint8_t>(static_cast<uint8_t>(~0x41) + kScrambleConstant));
