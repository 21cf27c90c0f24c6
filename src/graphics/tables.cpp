// The shade and blend tables, built by the compiler from their formulas.
#include "graphics/tables.h"

namespace {

// round(c x (1 - 0.0313 x L)) in integers: the factor is (10000 - 313 L) / 10000, and no
// entry falls on a half, so adding 5000 before the division rounds to the nearest.
// Level 32 makes the factor slightly negative; those products round to 0.
constexpr int32_t ShadeChannel(int32_t c, int32_t level) {
  const int32_t product = c * (10000 - 313 * level);
  return product <= 0 ? 0 : (product + 5000) / 10000;
}

constexpr ShadeTablesData MakeShadeTables() {
  ShadeTablesData t{};
  for (int32_t l = 0; l <= kMaxLevel; ++l) {
    for (int32_t c = 0; c < 64; ++c) {
      const int32_t b = ShadeChannel(c, l);
      t.blue[size_t(l)][size_t(c)] = uint8_t(b < 1 ? 1 : b);
      t.green[size_t(l)][size_t(c)] = uint16_t(ShadeChannel(c, l) << 5);
    }
    for (int32_t c = 0; c < 32; ++c) t.red[size_t(l)][size_t(c)] = uint16_t(ShadeChannel(c, l) << 11);
  }
  return t;
}

// d x L / 32 to the nearest integer, halves to the even neighbour.
constexpr int32_t BlendEntry(int32_t d, int32_t level) {
  const int32_t n = d * level;
  // Floor division by 32 that also holds for negative n.
  int32_t q = n / 32;
  if (n % 32 != 0 && n < 0) --q;
  const int32_t rest = n - q * 32;  // 0 to 31
  if (rest > 16 || (rest == 16 && q % 2 != 0)) ++q;
  return q;
}

constexpr BlendTablesData MakeBlendTables() {
  BlendTablesData t{};
  for (int32_t l = 0; l <= kMaxLevel; ++l) {
    for (int32_t d = -31; d <= 31; ++d) {
      t.blue[size_t(l)][size_t(127 + d)] = int8_t(BlendEntry(d, l));
      // Multiplying instead of shifting keeps negative entries well defined; the
      // conversion to 16 bits takes them modulo 65536.
      t.red[size_t(l)][size_t(63 + d)] = uint16_t(BlendEntry(d, l) * 2048);
    }
    for (int32_t d = -63; d <= 63; ++d) t.green[size_t(l)][size_t(63 + d)] = uint16_t(BlendEntry(d, l) * 32);
  }
  return t;
}

}  // namespace

constinit const ShadeTablesData ShadeTables = MakeShadeTables();
constinit const BlendTablesData BlendTables = MakeBlendTables();
