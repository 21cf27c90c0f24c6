// The shade and blend tables against their formulas, entry by entry, in floating point
// (the oracle the integer tables must agree with), and the byte layout other code indexes.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/tables.h"

namespace {

// The tables as the bytes they are laid out in (the host is little-endian).
template <class T>
std::vector<uint8_t> BytesOf(const T& table) {
  // Through the reference, sizeof gives the whole object's size, so the copy holds every byte
  // including padding, which the layout tests check as well.
  std::vector<uint8_t> bytes(sizeof table);
  std::memcpy(bytes.data(), &table, sizeof table);
  return bytes;
}
uint16_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  // The low byte comes first, and at + 1 must still lie inside the vector.
  return uint16_t(bytes[at] | (bytes[at + 1] << 8));
}

// At level 32 the factor is slightly negative, -0.0016, so even 63 gives about -0.1 and rounds to
// 0.
double ShadeFactor(int level) { return 1.0 - 0.0313 * level; }
// round(c x f(L)), at least `floor`.
int ShadeOracle(int c, int level, int floor) {
  // lround takes halves away from zero whatever the rounding mode, unlike nearbyint in
  // BlendOracle.
  const long v = std::lround(c * ShadeFactor(level));
  return v < floor ? floor : int(v);
}
// d x L / 32 to the nearest, halves to even (the default rounding mode).
int BlendOracle(int d, int level) { return int(std::nearbyint(d * level / 32.0)); }

// Each block has 33 rows, one per level 0 to 32. A shade row is 128 bytes: 64 blue bytes and 64 of
// padding, 64 green words, or 32 red words and 64 bytes of padding.
constexpr size_t kShadeBlock = 33 * 128;
constexpr size_t kBlendBlock = 33 * 256;

TEST(ShadeTables, EveryEntryFollowsTheFormulaAndTheLayout) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  const std::vector<uint8_t> bytes = BytesOf(ShadeTables);
  // The reads below are unchecked, and the last one ends at byte 12671, so a wrong size has to
  // stop the test here.
  ASSERT_EQ(bytes.size(), 12672u);
  for (int l = 0; l <= 32; ++l) {
    const size_t row = size_t(l) * 128;
    for (int c = 0; c < 64; ++c) {
      // The integer table relies on no product falling on a half.
      const double exact = c * ShadeFactor(l);
      // Products are multiples of 0.0001, and a half would need c x level to reach 5000, while the
      // largest is 63 x 32 = 2016. The margin of 1e-6 therefore only absorbs floating-point error.
      ASSERT_GT(std::fabs(exact - std::floor(exact) - 0.5), 1e-6) << "c " << c << " level " << l;
      EXPECT_EQ(bytes[row + size_t(c)], ShadeOracle(c, l, 1))
          << "blue " << c << " at level " << l << " (never 0, so never the colour key)";
      EXPECT_EQ(Word(bytes, kShadeBlock + row + 2 * size_t(c)), ShadeOracle(c, l, 0) << 5)
          << "green " << c << " at level " << l;
      EXPECT_EQ(bytes[row + 64 + size_t(c)], 0) << "blue padding at level " << l;
    }
    for (int c = 0; c < 32; ++c) {
      EXPECT_EQ(Word(bytes, 2 * kShadeBlock + row + 2 * size_t(c)), ShadeOracle(c, l, 0) << 11)
          << "red " << c << " at level " << l;
      EXPECT_EQ(Word(bytes, 2 * kShadeBlock + row + 64 + 2 * size_t(c)), 0)
          << "red padding at level " << l;
    }
  }
}

TEST(ShadeTables, DarkeningNeverBrightensAndEndsAtTheSmallestColour) {
  // The counter is wider than a pixel because a uint16_t would wrap before reaching 0x10000 and
  // the loop would not end.
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const uint16_t pixel = uint16_t(c);
    ASSERT_EQ(ShadeColour(pixel, 0), (pixel & 0x1F) ? pixel : uint16_t(pixel | 1))
        << std::hex << c << ": level 0 keeps the pixel, but blue 0 becomes 1";
    ASSERT_EQ(ShadeColour(pixel, 32), 0x0001) << std::hex << c << " at level 32";
    for (int l = 1; l <= 32; ++l) {
      // Comparing neighbouring levels is enough: if no step brightens a channel, no longer run of
      // steps does.
      const uint16_t darker = ShadeColour(pixel, l), before = ShadeColour(pixel, l - 1);
      ASSERT_LE(darker >> 11, before >> 11) << std::hex << c << " red at level " << std::dec << l;
      ASSERT_LE((darker >> 5) & 0x3F, (before >> 5) & 0x3F) << std::hex << c << " green";
      ASSERT_LE(darker & 0x1F, before & 0x1F) << std::hex << c << " blue";
      ASSERT_NE(darker, 0) << "a shaded pixel must never become transparent";
    }
  }
  // The factor at level 16 is 0.4992, so 31 gives 15.48 and 63 gives 31.45, which round down to 15
  // and 31.
  EXPECT_EQ(ShadeColour(0xFFFF, 16), 0x7BEF);
  EXPECT_EQ(ShadeColour(0xFFFF, 99), 0x0001) << "levels past 32 are held at 32";
}

TEST(BlendTables, EveryEntryFollowsTheFormulaAndTheLayout) {
  // BlendOracle uses nearbyint, which follows the current mode; any other mode would move the
  // expected values.
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  const std::vector<uint8_t> bytes = BytesOf(BlendTables);
  ASSERT_EQ(bytes.size(), 25344u);
  // Marks each byte that belongs to an entry, so that the final loop can demand zero in all the
  // rest.
  std::vector<bool> used(bytes.size(), false);
  for (int l = 0; l <= 32; ++l) {
    const size_t row = size_t(l) * 256;
    for (int d = -31; d <= 31; ++d) {
      // Differences are signed, so each row is indexed from a centre: d = 0 is at byte 127 for
      // blue and byte 126 for the words. Blue takes bytes 96 to 158, red 64 to 189.
      const size_t blue = row + size_t(127 + d), red = 2 * kBlendBlock + row + size_t(126 + 2 * d);
      EXPECT_EQ(int8_t(bytes[blue]), BlendOracle(d, l)) << "blue " << d << " at level " << l;
      // Negative steps are stored modulo 65536: a red step of -1 is 0xF800, and adding that in 16
      // bits subtracts one from red.
      EXPECT_EQ(Word(bytes, red), uint16_t(BlendOracle(d, l) * 2048)) << "red " << d << " at " << l;
      used[blue] = used[red] = used[red + 1] = true;
    }
    for (int d = -63; d <= 63; ++d) {
      // Green has the widest range and fills bytes 0 to 253 of its row, leaving two unused.
      const size_t green = kBlendBlock + row + size_t(126 + 2 * d);
      EXPECT_EQ(Word(bytes, green), uint16_t(BlendOracle(d, l) * 32)) << "green " << d << " at " << l;
      used[green] = used[green + 1] = true;
    }
  }
  for (size_t i = 0; i < bytes.size(); ++i)
    if (!used[i]) {
      ASSERT_EQ(bytes[i], 0) << "byte " << i << " lies outside every entry";
    }
}

TEST(BlendTables, MixingStaysBetweenTheTwoColours) {
  // One channel at a time, the other two fixed, over every pair of channel values.
  struct Channel { const char* name; int shift; int max; };
  const Channel channels[] = {{"blue", 0, 31}, {"green", 5, 63}, {"red", 11, 31}};
  const uint16_t others[] = {0x0000, 0xFFFF, 0x8410};
  for (const Channel& ch : channels)
    for (uint16_t other : others) {
      const uint16_t mask = uint16_t(ch.max << ch.shift);
      for (int l = 0; l <= 32; ++l)
        for (int s = 0; s <= ch.max; ++s)
          for (int d = 0; d <= ch.max; ++d) {
            // Both pixels share the other channels, so a change there can only be a carry or
            // borrow from the channel under test.
            const uint16_t sp = uint16_t((other & ~mask) | (s << ch.shift));
            const uint16_t dp = uint16_t((other & ~mask) | (d << ch.shift));
            const uint16_t out = BlendColour(sp, dp, l);
            ASSERT_EQ(out & ~mask, other & ~mask & 0xFFFF)
                << ch.name << ": the other channels must not change when equal";
            const int got = (out & mask) >> ch.shift;
            // The rounding applies to the signed difference, not to the mixed value, so swapping s
            // and d can matter: at level 16, 9 over 0 gives 4 but 0 over 9 gives 5.
            ASSERT_EQ(got, d + BlendOracle(s - d, l)) << ch.name << " s " << s << " d " << d
                                                      << " at level " << l;
            ASSERT_GE(got, std::min(s, d));
            ASSERT_LE(got, std::max(s, d));
          }
    }
}

TEST(BlendTables, PinnedRoundings) {
  struct Case { uint16_t s, d; int level; uint16_t want; const char* why; };
  const Case cases[] = {
      {0x0009, 0x0000, 16, 0x0004, "4.5 rounds to the even 4"},
      {0x0013, 0x0000, 16, 0x000A, "9.5 rounds to 10"},
      {0x0000, 0x0009, 16, 0x0005, "-4.5 rounds to the even -4"},
      {0xFFFF, 0x0000, 16, 0x8410, "15.5 -> 16, 31.5 -> 32, 15.5 -> 16"},
      {0xFFFF, 0x1234, 0, 0x1234, "level 0 keeps the destination"},
      {0x1234, 0xFFFF, 32, 0x1234, "level 32 gives the source"},
  };
  for (const Case& c : cases) EXPECT_EQ(BlendColour(c.s, c.d, c.level), c.want) << c.why;
}

}  // namespace
