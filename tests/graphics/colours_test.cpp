// Palette conversions: RGB triples to RGB565 and RGB555, 565 to 555, palette lines, and the
// one place that follows the display's pixel format.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/display.h"
#include "graphics/pictures.h"

namespace {

// Both layouts keep only the top bits of a channel: 5, 6 and 5 in RGB565, 5 of each in RGB555. So
// 0x84, 0x42, 0x21 becomes 0x10, 0x10, 4 and packs to 0x8204, while RGB555 takes the green as 8
// and packs to 0x4104.
struct TripleCase {
  uint8_t r, g, b;
  uint16_t rgb565, rgb555;
};

TEST(Colours, TriplesTable) {
  const TripleCase cases[] = {
      {255, 255, 255, 0xFFFF, 0x7FFF},
      {0, 0, 0, 0x0000, 0x0000},
      {8, 4, 8, 0x0821, 0x0401},  // 555 drops a green below 8
      {8, 8, 8, 0x0841, 0x0421},
      {7, 3, 7, 0x0000, 0x0000},  // each channel is cut, never rounded
      {255, 0, 0, 0xF800, 0x7C00},
      {0, 255, 0, 0x07E0, 0x03E0},
      {0, 0, 255, 0x001F, 0x001F},
      {0x84, 0x42, 0x21, 0x8204, 0x4104},
  };
  for (const TripleCase& c : cases) {
    const uint8_t t[3] = {c.r, c.g, c.b};
    // No row expects 0x5555, so a converter that writes nothing fails on each of them.
    uint16_t p565 = 0x5555, p555 = 0x5555;
    RgbToRgb565(t, &p565, 1);
    RgbToRgb555(t, &p555, 1);
    // The casts print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(p565, c.rgb565) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(p555, c.rgb555) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(Colours, Convert565To555Table) {
  struct Case { uint16_t in, out; const char* why; };
  const Case cases[] = {
      {0xFFFF, 0x7FFF, "white stays white"},
      {0x0020, 0x0000, "the lowest green bit is dropped"},
      {0xF800, 0x7C00, "red moves down one bit"},
      {0x07E0, 0x03E0, "green moves down one bit"},
      {0x001F, 0x001F, "blue stays"},
      {0x0001, 0x0001, "the smallest blue is not lost, so no pixel becomes the key"},
  };
  for (const Case& c : cases) {
    uint16_t out = 0x5555;
    Convert565To555(&c.in, &out, 1);
    EXPECT_EQ(out, c.out) << c.why;
  }
  // Source and destination are one buffer here, so a pixel must be read before its slot is
  // overwritten.
  std::vector<uint16_t> line = {0xFFFF, 0x0020, 0xF800};
  Convert565To555(line.data(), line.data(), line.size());
  EXPECT_EQ(line, (std::vector<uint16_t>{0x7FFF, 0x0000, 0x7C00})) << "in place";
}

// The two ways to reach RGB555 (straight from a triple, or through RGB565) agree on every
// colour, so a film looks the same whichever path its palette takes.
TEST(Colours, Triples555AgreeWithConverted565) {
  std::vector<uint8_t> triples;
  // Red and blue step by less than 8, so all 32 of their kept levels still turn up. Green takes
  // all 256 values because the two paths cut it differently: RGB565 keeps g >> 2 and then loses
  // one more bit, which must equal g >> 3.
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 1)
      for (int b = 0; b < 256; b += 5) triples.insert(triples.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
  const size_t n = triples.size() / 3;
  std::vector<uint16_t> p565(n), p555(n), converted(n);
  RgbToRgb565(triples.data(), p565.data(), n);
  RgbToRgb555(triples.data(), p555.data(), n);
  Convert565To555(p565.data(), converted.data(), n);
  // Over a million colours are compared, so ASSERT leaves at the first mismatch.
  for (size_t k = 0; k < n; ++k)
    ASSERT_EQ(converted[k], p555[k]) << int(triples[3 * k]) << "," << int(triples[3 * k + 1]) << ","
                                     << int(triples[3 * k + 2]);
}

TEST(Colours, RgbToPixelsFollowsTheDisplay) {
  const uint8_t triples[] = {255, 255, 255, 0, 255, 0};
  // DisplayState outlives this test, so the format is put back at the end. The checks in between
  // are EXPECT, which carry on after a failure and so reach that line.
  const int32_t saved = DisplayState.Is555;
  uint16_t out[2] = {};
  DisplayState.Is555 = 0;
  RgbToPixels(triples, out, 2);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0x07E0);
  DisplayState.Is555 = 1;
  RgbToPixels(triples, out, 2);
  EXPECT_EQ(out[0], 0x7FFF) << "an RGB555 display gets RGB555 colours";
  EXPECT_EQ(out[1], 0x03E0);
  DisplayState.Is555 = saved;
}

TEST(Colours, PaletteLineLooksEachIndexUp) {
  std::vector<uint16_t> palette(256);
  // The entries all differ, so a wrong lookup shows: index 7 must give 0xFFFF - 7 = 0xFFF8.
  for (size_t i = 0; i < 256; ++i) palette[i] = uint16_t(0xFFFF - i);
  const uint8_t indices[] = {0, 255, 7, 7};
  uint16_t out[5] = {1, 1, 1, 1, 0x5A5A};
  PaletteLine(indices, out, palette.data(), 4);
  EXPECT_EQ(out[0], 0xFFFF);
  EXPECT_EQ(out[1], 0xFF00);
  EXPECT_EQ(out[2], 0xFFF8);
  EXPECT_EQ(out[3], 0xFFF8);
  EXPECT_EQ(out[4], 0x5A5A) << "count pixels, no more";
}

TEST(Colours, ClampToZeroTable) {
  struct Case { int16_t in, out; };
  const Case cases[] = {{-32768, 0}, {-1, 0}, {0, 0}, {1, 1}, {639, 639}, {32767, 32767}};
  for (const Case& c : cases) EXPECT_EQ(ClampToZero(c.in), c.out) << c.in;
}

}  // namespace
