// The shade and blend tables: constant data, one row per level 0 to 32, indexed per RGB565
// channel so that darkening and mixing a pixel is three look-ups and an OR.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxLevel = 32;

// 12,672 bytes: three blocks of 33 rows of 128 bytes.
//   blue:  entries 0 to 63 = round(c x f(L)), at least 1, so a shaded pixel is never the
//          colour key 0; only 0 to 31 are read; bytes 64 to 127 are 0.
//   green: 64 entries round(g x f(L)) << 5.
//   red:   32 entries round(r x f(L)) << 11, then 32 zero entries.
// f(L) = 1 - 0.0313 x L: level 0 keeps the channels, level 32 is black.
struct ShadeTablesData {
  std::array<std::array<uint8_t, 128>, kMaxLevel + 1> blue;
  std::array<std::array<uint16_t, 64>, kMaxLevel + 1> green;
  std::array<std::array<uint16_t, 64>, kMaxLevel + 1> red;
};
static_assert(sizeof(ShadeTablesData) == 12672);

// 25,344 bytes: three blocks of 33 rows of 256 bytes; entry(d) = d x L / 32 rounded to the
// nearest, halves to even, for a signed channel difference d.
//   blue:  the signed byte entry(d) at byte 127 + d, d from -31 to 31;
//   green: (entry(d) << 5) mod 65536 at byte 126 + 2d (element 63 + d), d from -63 to 63;
//   red:   (entry(d) << 11) mod 65536 at byte 126 + 2d (element 63 + d), d from -31 to 31;
// every other byte 0. Adding entry(s - d) to each channel of d mixes s over d at level L.
struct BlendTablesData {
  std::array<std::array<int8_t, 256>, kMaxLevel + 1> blue;
  std::array<std::array<uint16_t, 128>, kMaxLevel + 1> green;
  std::array<std::array<uint16_t, 128>, kMaxLevel + 1> red;
};
static_assert(sizeof(BlendTablesData) == 25344);

extern const ShadeTablesData ShadeTables;
extern const BlendTablesData BlendTables;

// Levels outside 0 to 32 would read past the tables; they are held at the ends.
constexpr uint32_t ClampLevel(int32_t level) {
  return level < 0 ? 0u : level > kMaxLevel ? uint32_t(kMaxLevel) : uint32_t(level);
}

// A pixel darkened at a level.
inline uint16_t ShadeColour(uint16_t c, int32_t level) {
  const uint32_t l = ClampLevel(level);
  return uint16_t(ShadeTables.blue[l][c & 0x1F] | ShadeTables.green[l][(c >> 5) & 0x3F] |
                  ShadeTables.red[l][c >> 11]);
}

// Source s mixed over destination d at a level: each channel becomes d + (s - d) x L / 32.
inline uint16_t BlendColour(uint16_t s, uint16_t d, int32_t level) {
  const uint32_t l = ClampLevel(level);
  const int32_t db = d & 0x1F, dg = (d >> 5) & 0x3F, dr = d >> 11;
  const int32_t sb = s & 0x1F, sg = (s >> 5) & 0x3F, sr = s >> 11;
  // The green and red entries are already in place; the sums wrap modulo 65536 to the
  // channel's new value, which lies between d and s.
  const uint16_t blue = uint16_t(db + BlendTables.blue[l][size_t(127 + sb - db)]);
  const uint16_t green = uint16_t((d & 0x07E0) + BlendTables.green[l][size_t(63 + sg - dg)]);
  const uint16_t red = uint16_t((d & 0xF800) + BlendTables.red[l][size_t(63 + sr - dr)]);
  return uint16_t(blue | green | red);
}
