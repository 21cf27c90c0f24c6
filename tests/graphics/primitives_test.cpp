// The drawing primitives on small in-memory buffers and on an in-memory back buffer, with
// the expected pixels written as hex rows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/display.h"
#include "graphics/primitives.h"
#include "platform/fake/fake.h"
#include "shell/timers.h"
#include "picture_fixture.h"

namespace {

using picfix::MakePicture16;
using picfix::MakePicture8;

// ---------------------------------------------------------------- helpers

// A rectangle of a buffer as hex rows, one line per row.
std::string Rows(const uint16_t* buf, size_t pitch, int x, int y, int w, int h) {
  // Rows are `pitch` pixels apart, whatever the width shown. The last line ends in a newline too,
  // as in what Hex returns, so the two strings can be compared directly.
  std::ostringstream out;
  char word[8];
  for (int j = 0; j < h; ++j) {
    for (int k = 0; k < w; ++k) {
      std::snprintf(word, sizeof word, k ? " %04X" : "%04X", buf[size_t(y + j) * pitch + size_t(x + k)]);
      out << word;
    }
    out << '\n';
  }
  return out.str();
}
std::string Rows(const std::vector<uint16_t>& buf, size_t pitch) {
  // The pitch doubles as the width, so the whole buffer is shown; its size has to be a multiple of
  // the pitch, as a partial last row is dropped.
  return Rows(buf.data(), pitch, 0, 0, int(pitch), int(buf.size() / pitch));
}

// Hex rows as written in a test: blank lines and indentation dropped, one space between words.
std::string Hex(const char* text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  // Splitting by line and then by word makes the indentation of the raw strings irrelevant. The
  // line break that opens such a string yields an empty first line, which must not count as a row.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word, row;
    while (words >> word) row += (row.empty() ? "" : " ") + word;
    if (!row.empty()) out << row << '\n';
  }
  return out.str();
}

std::vector<uint16_t> Filled(size_t n, uint16_t value) { return std::vector<uint16_t>(n, value); }

uint16_t GetLe16(const std::vector<uint8_t>& b, size_t at) {
  // Low byte first; `at` and `at + 1` must both lie inside the block.
  return uint16_t(b[at] | (b[at + 1] << 8));
}

// The pixels of a Picture16 block.
std::vector<uint16_t> PixelsOf16(const std::vector<uint8_t>& picture) {
  std::vector<uint16_t> out((picture.size() - 4) / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = GetLe16(picture, 4 + 2 * i);
  return out;
}

// The 8-bit fixture of most tests. Byte 0 has a colour, and byte 0x10 has colour 0, so a
// routine that tests the wrong one of the two shows it.
//   colours:  1111 2222 3333 4444
//             5555 0000 6666 0F0F
const std::vector<uint8_t> kSprite = MakePicture8(
    4, 2,
    {{0x00, 0x0F0F}, {0x02, 0x1111}, {0x04, 0x2222}, {0x06, 0x3333}, {0x08, 0x4444},
     {0x0A, 0x5555}, {0x0C, 0x6666}, {0x10, 0x0000}},
    {0x02, 0x04, 0x06, 0x08, 0x0A, 0x10, 0x0C, 0x00});

// ---------------------------------------------------------------- rectangles between buffers

// Source of the rectangle tests, 4 x 3.
const std::vector<uint16_t> kSource = {
    0x1111, 0x0000, 0x2222, 0x3333,
    0x4444, 0x5555, 0x0000, 0x6666,
    0x7777, 0x8888, 0x9999, 0xAAAA,
};

TEST(Rectangles, CopiesTable) {
  enum Op { Blit, Key, Clear };
  struct Case {
    const char* what;
    Op op;
    int16_t srcX, srcY, w, h, dstX, dstY;
    const char* want;  // the 6 x 3 destination, filled with EEEE before
  };
  // A negative place is raised to 0 and the size stays as it was, so the rectangle moves and loses
  // nothing: source x -3 with width 3 reads columns 0, 1 and 2. In the first row the source starts
  // at (1, 0), which gives 0000 2222 and below it 5555 0000; a plain copy writes those zeros.
  const Case cases[] = {
      {"a plain copy, zeros included", Blit, 1, 0, 2, 2, 2, 1, R"(
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE 0000 2222 EEEE EEEE
        EEEE EEEE 5555 0000 EEEE EEEE)"},
      {"a negative source x copies from column 0 at full size", Blit, -3, 1, 3, 1, 0, 0, R"(
        4444 5555 0000 EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE)"},
      {"a negative destination y moves the rectangle to row 0", Blit, 0, 2, 4, 1, 1, -5, R"(
        EEEE 7777 8888 9999 AAAA EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE)"},
      {"width 0 draws nothing", Blit, 0, 0, 0, 2, 0, 0, R"(
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE)"},
      {"a negative height draws nothing", Blit, 0, 0, 2, -1, 0, 0, R"(
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE)"},
      {"the keyed copy leaves the destination under source zeros", Key, 0, 0, 4, 2, 1, 1, R"(
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE 1111 EEEE 2222 3333 EEEE
        EEEE 4444 5555 EEEE 6666 EEEE)"},
      {"clearing a rectangle", Clear, 0, 0, 3, 2, 2, 1, R"(
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE 0000 0000 0000 EEEE
        EEEE EEEE 0000 0000 0000 EEEE)"},
      {"clearing at a negative place moves the rectangle", Clear, 0, 0, 2, 1, -1, -1, R"(
        0000 0000 EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE
        EEEE EEEE EEEE EEEE EEEE EEEE)"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst = Filled(6 * 3, 0xEEEE);
    switch (c.op) {
      // The source has a pitch of 4 and the destination one of 6, so a routine that mixed the two
      // up would skew the second row.
      case Blit: BlitRect(c.srcX, c.srcY, c.w, c.h, 4, kSource.data(), c.dstX, c.dstY, 6, dst.data()); break;
      case Key: BlitRectKey(c.srcX, c.srcY, c.w, c.h, 4, kSource.data(), c.dstX, c.dstY, 6, dst.data()); break;
      case Clear: ClearRect(c.dstX, c.dstY, c.w, c.h, 6, dst.data()); break;
    }
    EXPECT_EQ(Rows(dst, 6), Hex(c.want)) << c.what;
  }
}

TEST(Rectangles, KeyHitReportsWhatTheCopyCovered) {
  struct Case { const char* what; uint16_t fill; uint16_t underHole; uint16_t want; };
  // The result is the OR of the destination pixels as they were before the copy, taken only where
  // the source is not 0. In the last row, 8000 lies under the hole at (1, 0) and stays out of the
  // 0300.
  const Case cases[] = {
      {"over zeros it draws but reports nothing", 0x0000, 0x0000, 0x0000},
      {"over 0101 it reports 0101", 0x0101, 0x0101, 0x0101},
      {"what lies under a transparent pixel is not covered", 0x0000, 0x8000, 0x0000},
      {"the OR of every covered pixel", 0x0300, 0x8000, 0x0300},
  };
  for (const Case& c : cases) {
    // Copies the top two rows of the source at (0, 0); (1, 0) lies under a source 0.
    std::vector<uint16_t> dst = Filled(4 * 2, c.fill);
    dst[1] = c.underHole;
    EXPECT_EQ(BlitRectKeyHit(0, 0, 4, 2, 4, kSource.data(), 0, 0, 4, dst.data()), c.want) << c.what;
    EXPECT_EQ(dst[0], 0x1111) << c.what << ": it still draws";
    EXPECT_EQ(dst[1], c.underHole) << c.what;
  }
}

TEST(Rectangles, ClearBytesClearsExactlyTheCount) {
  uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
  // Start and count are both odd, so clearing in whole words would touch a neighbour that the
  // comparison still expects, 1 or 5.
  ClearBytes(bytes + 1, 3);
  const uint8_t want[6] = {1, 0, 0, 0, 5, 6};
  EXPECT_EQ(std::memcmp(bytes, want, sizeof bytes), 0);
}

// ---------------------------------------------------------------- scaled pictures

struct ScaleCase {
  const char* what;
  int16_t w, h;
  // The step through the source is whole + frac / 65536: 0 and C000 make 0.75. A negative whole
  // mirrors and counts by its size, so -1 with 8000 steps by 1.5, not by -0.5.
  uint16_t frac;
  int16_t whole;
  int16_t srcX, srcY, dstX, dstY;
  const char* want;  // the 8 x 3 destination, filled with EEEE before, keyed drawing
};
// Destination column k shows source column floor((srcX + k) * step); mirrored, k is replaced by w
// - 1 - k. With srcX 1 and step 0.5, k = 0 to 3 gives columns 0, 1, 1, 2. Mirrored with width 3
// and srcX 1 at step 1.0, the columns are 3, 2, 1. Rows use the same step and are not mirrored. A
// column or row outside the 4 x 2 picture leaves the destination as it was.
const ScaleCase kScaleCases[] = {
    {"step 1.0 copies 1:1 and skips colour 0", 4, 2, 0, 1, 0, 0, 1, 1, R"(
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE 1111 2222 3333 4444 EEEE EEEE EEEE
      EEEE 5555 EEEE 6666 0F0F EEEE EEEE EEEE)"},
    {"step -1.0 mirrors", 4, 2, 0, -1, 0, 0, 0, 0, R"(
      4444 3333 2222 1111 EEEE EEEE EEEE EEEE
      0F0F 6666 EEEE 5555 EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"mirrored with srcX 1: the rightmost pixel takes column srcX", 3, 1, 0, -1, 1, 0, 0, 0, R"(
      4444 3333 2222 EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"step 2.0 takes the even columns and rows", 2, 2, 0, 2, 0, 0, 0, 0, R"(
      1111 3333 EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"step 0.5 doubles every pixel", 8, 3, 0x8000, 0, 0, 0, 0, 0, R"(
      1111 1111 2222 2222 3333 3333 4444 4444
      1111 1111 2222 2222 3333 3333 4444 4444
      5555 5555 EEEE EEEE 6666 6666 0F0F 0F0F)"},
    {"step 0.75: columns floor(0.75 k)", 6, 2, 0xC000, 0, 0, 0, 0, 0, R"(
      1111 1111 2222 3333 4444 4444 EEEE EEEE
      1111 1111 2222 3333 4444 4444 EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"step 1.5: columns 0, 1, 3 and rows 0, 1", 3, 2, 0x8000, 1, 0, 0, 0, 0, R"(
      1111 2222 4444 EEEE EEEE EEEE EEEE EEEE
      5555 EEEE 0F0F EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"mirrored step 1.5: columns 3, 1, 0", 3, 1, 0x8000, -1, 0, 0, 0, 0, R"(
      4444 2222 1111 EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"srcX and srcY cut scaled pixels off the left and the top", 4, 2, 0x8000, 0, 1, 1, 0, 0, R"(
      1111 2222 2222 3333 EEEE EEEE EEEE EEEE
      5555 EEEE EEEE 6666 EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"negative places become 0", 2, 1, 0, 1, -2, -1, -3, -1, R"(
      1111 2222 EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"nothing is drawn from outside the picture", 6, 3, 0, 1, 0, 0, 0, 0, R"(
      1111 2222 3333 4444 EEEE EEEE EEEE EEEE
      5555 EEEE 6666 0F0F EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"mirrored, the columns past the picture are the first ones", 6, 1, 0, -1, 0, 0, 0, 0, R"(
      EEEE EEEE 4444 3333 2222 1111 EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
    {"width 0 draws nothing", 0, 2, 0, 1, 0, 0, 0, 0, R"(
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"},
};

TEST(ScaledPictures, KeyedTable) {
  for (const ScaleCase& c : kScaleCases) {
    std::vector<uint16_t> dst = Filled(8 * 3, 0xEEEE);
    ScaleSprite8Key(c.w, c.h, c.frac, c.whole, c.srcX, c.srcY, kSprite.data(), 8, c.dstX, c.dstY,
                    dst.data());
    EXPECT_EQ(Rows(dst, 8), Hex(c.want)) << c.what;
    // The hit form draws the same.
    std::vector<uint16_t> hitDst = Filled(8 * 3, 0xEEEE);
    ScaleSprite8KeyHit(c.w, c.h, c.frac, c.whole, c.srcX, c.srcY, kSprite.data(), 8, c.dstX,
                       c.dstY, hitDst.data());
    EXPECT_EQ(hitDst, dst) << c.what << " (hit form)";
  }
}

TEST(ScaledPictures, OpaqueFormWritesColourZero) {
  std::vector<uint16_t> dst = Filled(8 * 3, 0xEEEE);
  // Mirrored from column 1: the second source row 5555 0000 6666 0F0F comes out backwards, and the
  // 0000 of byte 0x10 is written where the keyed form would leave EEEE.
  ScaleSprite8(4, 2, 0, -1, 0, 0, kSprite.data(), 8, 1, 0, dst.data());
  EXPECT_EQ(Rows(dst, 8), Hex(R"(
      EEEE 4444 3333 2222 1111 EEEE EEEE EEEE
      EEEE 0F0F 6666 0000 5555 EEEE EEEE EEEE
      EEEE EEEE EEEE EEEE EEEE EEEE EEEE EEEE)"));
}

TEST(ScaledPictures, KeyHitReportsWhatTheSpriteCovered) {
  struct Case { const char* what; uint16_t fill, underHole, want; };
  // The value is built from what lay in the destination before, so 0 means that no non-zero pixel
  // was covered, not that nothing was drawn: in the first row seven pixels are.
  const Case cases[] = {
      {"over zeros it reports 0 even where it drew", 0x0000, 0x0000, 0x0000},
      {"over 0101 it reports 0101", 0x0101, 0x0101, 0x0101},
      {"under colour 0 nothing is covered", 0x0000, 0x8000, 0x0000},
      {"the OR of the covered pixels", 0x0300, 0x8000, 0x0300},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst = Filled(4 * 2, c.fill);
    dst[4 + 1] = c.underHole;  // under the pixel byte 0x10, colour 0
    EXPECT_EQ(ScaleSprite8KeyHit(4, 2, 0, 1, 0, 0, kSprite.data(), 4, 0, 0, dst.data()), c.want)
        << c.what;
    EXPECT_EQ(dst[0], 0x1111) << c.what << ": it still draws";
  }
}

// ---------------------------------------------------------------- shrinking

//   0000 0000 F800 0000
//   0000 0000 0000 0000
//   0841 1082 001F 001F
//   0000 18C4 07E0 001F
const std::vector<uint8_t> kShrinkSource = MakePicture16(
    4, 4,
    {0x0000, 0x0000, 0xF800, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0841, 0x1082, 0x001F,
     0x001F, 0x0000, 0x18C4, 0x07E0, 0x001F});

TEST(Shrinking, Downscale16Table) {
  struct Case { const char* what; int16_t w, h; uint16_t frac; int16_t whole; const char* want; };
  // Each destination pixel averages a cell of source pixels channel by channel, counting only
  // those that are not 0. At step 1.5 the last cell holds 0, 0, 1082 and 001F: red 2 / 2 = 1,
  // green 4 / 2 = 2, blue (2 + 31) / 2 = 16, which is 0850. An empty cell is written as 0, so no
  // EEEE may remain.
  const Case cases[] = {
      // Cells: zeros only -> 0; one non-zero pixel -> itself; 0841 1082 18C4 -> blue
      // (1 + 2 + 4) / 3 rounded down; 001F 001F 07E0 001F -> green 63/4, blue 93/4.
      {"step 2.0 averages 2x2 cells over their non-zero pixels", 2, 2, 0, 2, R"(
        0000 F800
        1082 01F7)"},
      {"mirrored, each row is filled from the right", 2, 2, 0, -2, R"(
        F800 0000
        01F7 1082)"},
      {"step 1.0 copies", 4, 4, 0, 1, R"(
        0000 0000 F800 0000
        0000 0000 0000 0000
        0841 1082 001F 001F
        0000 18C4 07E0 001F)"},
      // Cells [0, 1) and [1, 3) in both directions; the last holds 1082 and 001F.
      {"step 1.5 gives cells of 1 and 2 pixels", 2, 2, 0x8000, 1, R"(
        0000 F800
        0841 0850)"},
      {"cells past the picture are empty", 3, 1, 0, 2, R"(
        0000 F800 0000)"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst = Filled(size_t(c.w) * size_t(c.h), 0xEEEE);
    // No destination pitch is passed: the rows lie w pixels apart, so the buffer is exactly w x h.
    Downscale16(c.w, c.h, c.frac, c.whole, kShrinkSource.data(), dst.data());
    EXPECT_EQ(Rows(dst, size_t(c.w)), Hex(c.want)) << c.what;
  }
}

TEST(Shrinking, Downscale8AveragesPaletteColours) {
  // Cell 1: 1111 2222 5555 and the colour 0 of byte 0x10, which does not count.
  // Cell 2: 3333 4444 6666 0F0F, the last from byte 0, which does count.
  std::vector<uint16_t> dst = Filled(2, 0xEEEE);
  // Cell 1 worked out: red (2 + 4 + 10) / 3 = 5, green (8 + 17 + 42) / 3 = 22, blue (17 + 2 + 21)
  // / 3 = 13, together 2ACD.
  Downscale8(2, 1, 0, 2, kSprite.data(), dst.data());
  EXPECT_EQ(Rows(dst, 2), Hex("2ACD 352B"));
  Downscale8(2, 1, 0, -2, kSprite.data(), dst.data());
  EXPECT_EQ(Rows(dst, 2), Hex("352B 2ACD")) << "mirrored";
}

// ---------------------------------------------------------------- shading

// 3 x 2: FFFF 0000 F800 / 001F 07E0 1234
const std::vector<uint16_t> kShadeSource = {0xFFFF, 0x0000, 0xF800, 0x001F, 0x07E0, 0x1234};

TEST(Shading, RectanglesTable) {
  struct Case { const char* what; bool keyed; int16_t level, dstX; const char* want; };
  // A channel keeps (32 - level) / 32 of its value, rounded down: at 16, 1234 has red 2, green 17
  // and blue 20 and becomes 1, 8 and 10, which is 090A. A blue of 0 is raised to 1, so that a
  // shaded pixel does not become 0, the value the keyed routines skip.
  const Case cases[] = {
      {"level 16 through the tables", false, 16, 1, R"(
        EEEE 7BEF 0001 7801
        EEEE 000F 03E1 090A)"},
      {"the keyed form skips source zeros", true, 16, 1, R"(
        EEEE 7BEF EEEE 7801
        EEEE 000F 03E1 090A)"},
      {"level 32 leaves the smallest colour, never 0", false, 32, 1, R"(
        EEEE 0001 0001 0001
        EEEE 0001 0001 0001)"},
      {"level 0 keeps the pixel but lifts blue 0 to 1", false, 0, 1, R"(
        EEEE FFFF 0001 F801
        EEEE 001F 07E1 1234)"},
      {"a negative place becomes 0", false, 16, -4, R"(
        7BEF 0001 7801 EEEE
        000F 03E1 090A EEEE)"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst = Filled(4 * 2, 0xEEEE);
    (c.keyed ? ShadeRectKey : ShadeRect)(0, 0, 3, 2, c.level, 3, kShadeSource.data(), c.dstX, 0, 4,
                                         dst.data());
    EXPECT_EQ(Rows(dst, 4), Hex(c.want)) << c.what;
  }
}

TEST(Shading, PixelInPlace) {
  std::vector<uint16_t> buf = {0x1234, 0xFFFF, 0x1234, 0x1234};
  // The arguments are the source's place, the level, the source's pitch and buffer, then the
  // destination's place, pitch and buffer. Here both name (1, 0), so the pixel has to be read
  // before it is replaced.
  ShadePixel(1, 0, 16, 2, buf.data(), 1, 0, 2, buf.data());
  EXPECT_EQ(Rows(buf, 2), Hex("1234 7BEF\n1234 1234")) << "source and destination may be one buffer";
  ShadePixel(0, 1, 32, 2, buf.data(), 1, 1, 2, buf.data());
  EXPECT_EQ(Rows(buf, 2), Hex("1234 7BEF\n1234 0001"));
}

TEST(Shading, ShadowPicture8TestsThePixelByteNotTheColour) {
  std::vector<uint16_t> dst = Filled(6 * 3, 0xFFFF);
  // The picture serves only as a mask: the destination's own FFFF is darkened to 7BEF, and none of
  // the sprite's colours appears.
  ShadowPicture8(kSprite.data(), 16, 1, 1, 6, dst.data());
  // Byte 0x10 (colour 0) is shaded; byte 0 (colour 0F0F) is not.
  EXPECT_EQ(Rows(dst, 6), Hex(R"(
      FFFF FFFF FFFF FFFF FFFF FFFF
      FFFF 7BEF 7BEF 7BEF 7BEF FFFF
      FFFF 7BEF 7BEF 7BEF FFFF FFFF)"));
}

// ---------------------------------------------------------------- blending

TEST(Blending, Picture16Table) {
  // Source 0000 001F FFFF 0800 0013 over 1234 0000 0000 0009 0000.
  const std::vector<uint8_t> picture = MakePicture16(5, 1, {0x0000, 0x001F, 0xFFFF, 0x0800, 0x0013});
  struct Case { int16_t level; const char* want; const char* why; };
  // A channel moves from the destination towards the source by difference * level / 32. At level
  // 16, FFFF over 0000 gives 15.5, 31.5 and 15.5, rounded to 16, 32 and 16, which is 8410. For
  // 0800 over 0009, red 0.5 goes to 0 and blue becomes 9 - 4 = 5. The first source pixel is 0 and
  // leaves 1234 at each level.
  const Case cases[] = {
      {0, "1234 0000 0000 0009 0000", "level 0 keeps the destination"},
      {32, "1234 001F FFFF 0800 0013", "level 32 gives the non-zero source pixels"},
      {16, "1234 0010 8410 0005 000A", "halves go to the even neighbour: 15.5 -> 16, -4.5 -> -4, 9.5 -> 10"},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> dst = {0x1234, 0x0000, 0x0000, 0x0009, 0x0000};
    BlendPicture16(c.level, picture.data(), dst.data());
    EXPECT_EQ(Rows(dst, 5), Hex(c.want)) << c.why;
  }
}

TEST(Blending, Picture8SkipsColourZeroNotByteZero) {
  std::vector<uint16_t> dst = Filled(4 * 2, 0x1234);
  // At level 32 the source replaces the destination, so the one pixel still 1234 is the one of
  // colour 0.
  BlendPicture8(32, kSprite.data(), dst.data());
  EXPECT_EQ(Rows(dst, 4), Hex("1111 2222 3333 4444\n5555 1234 6666 0F0F"));
}

TEST(Blending, MaskColourTakesEachLevelFromTheBlueChannel) {
  // Levels 0, 16, 31 and, for a colour without blue, 0 again.
  const std::vector<uint8_t> mask =
      MakePicture8(4, 1, {{0x02, 0x0000}, {0x04, 0x0010}, {0x06, 0x001F}, {0x08, 0xFFE0}},
                   {0x02, 0x04, 0x06, 0x08});
  // A blue channel reaches 31 and no further, so a mask cannot give the full level of 32: white
  // over 0 at 31 is 31 * 31 / 32 = 30 for red and blue and 63 * 31 / 32 = 61 for green, which is
  // F7BE and not FFFF.
  std::vector<uint16_t> dst = {0x1234, 0x0000, 0x0000, 0x1234};
  BlendMaskColour(0xFFFF, mask.data(), dst.data());
  EXPECT_EQ(Rows(dst, 4), Hex("1234 8410 F7BE 1234"));
}

TEST(Blending, TintRectSkipsZeroPixelsAndKeepsToItsRectangle) {
  std::vector<uint16_t> buf = {
      0x1000, 0x1000, 0x0000, 0x1000,
      0x0400, 0x0000, 0x0400, 0x0400,
      0x1000, 0x1000, 0x1000, 0x1000,
  };
  // The routine takes a size and a pitch but no place, so the caller passes the address of the
  // first pixel, here column 1 of row 0. 0400 has green 32 and moves halfway to 63: the 15.5
  // rounds to 16, which makes 48, and with red and blue at 16 that is 8610.
  TintRect(0xFFFF, 16, 2, 2, 4, buf.data() + 1);
  EXPECT_EQ(Rows(buf, 4), Hex(R"(
      1000 8410 0000 1000
      0400 0000 8610 0400
      1000 1000 1000 1000)"));
}

// ---------------------------------------------------------------- fade

uint16_t FadeOnce(uint16_t pixel, uint16_t target) {
  // Both sides are one-pixel pictures, since the step works on whole Picture16 blocks. The target
  // comes first in the call, and the second block is changed in place.
  std::vector<uint8_t> p = MakePicture16(1, 1, {pixel}), t = MakePicture16(1, 1, {target});
  FadeStep(t.data(), p.data());
  return GetLe16(p, 4);
}

TEST(Fade, OneStepTable) {
  struct Case { uint16_t pixel, target, want; const char* why; };
  // A step changes red and blue by at most 1 and green by at most 2, and by less where less is
  // missing. Each channel has to stay inside its own bits: F800 less one red is F000, and a green
  // of 62 goes to 63, 07E0, not on to 64, which would be the lowest bit of red.
  const Case cases[] = {
      {0x0000, 0xFFFF, 0x0841, "red +1, green +2, blue +1"},
      {0xFFFF, 0x0000, 0xF7BE, "red -1, green -2, blue -1"},
      {0x0000, 0x0020, 0x0020, "green one below moves one, not past"},
      {0x0020, 0x0000, 0x0000, "green one above moves one, not past"},
      {0x0000, 0x0001, 0x0001, "blue alone"},
      {0xF800, 0x0000, 0xF000, "red alone, no borrow into green"},
      {0x07C0, 0x07E0, 0x07E0, "green up to 63 without carrying into red"},
      {0x1234, 0x1234, 0x1234, "an equal pixel stays"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FadeOnce(c.pixel, c.target), c.want) << std::hex << c.pixel << " -> " << c.target << ": " << c.why;
}

int Distance(uint16_t a, uint16_t b, int shift, int mask) {
  // Signed, so that it tells the side as well: positive while the pixel's channel is above its
  // target and negative while below. Green of 0000 against 07E0 gives -63.
  return ((a >> shift) & mask) - ((b >> shift) & mask);
}

TEST(Fade, AnyPictureReachesItsTargetIn32StepsWithoutOvershooting) {
  // The fixed seed gives the same pictures on every run, so a failing pixel number can be found
  // again.
  std::mt19937 random(1234);
  std::vector<uint16_t> start(16 * 16), goal(16 * 16);
  for (auto& v : start) v = uint16_t(random());
  for (auto& v : goal) v = uint16_t(random());
  start[0] = 0x0000, goal[0] = 0x07E0;  // the largest green distance
  start[1] = 0xF81F, goal[1] = 0x0000;
  std::vector<uint8_t> picture = MakePicture16(16, 16, start);
  const std::vector<uint8_t> target = MakePicture16(16, 16, goal);
  const struct { int shift, mask; } channels[] = {{11, 0x1F}, {5, 0x3F}, {0, 0x1F}};
  std::vector<uint16_t> before = start;
  for (int step = 1; step <= 32; ++step) {
    FadeStep(target.data(), picture.data());
    const std::vector<uint16_t> now = PixelsOf16(picture);
    for (size_t i = 0; i < now.size(); ++i)
      for (const auto& ch : channels) {
        const int was = Distance(before[i], goal[i], ch.shift, ch.mask);
        const int is = Distance(now[i], goal[i], ch.shift, ch.mask);
        // A channel on its target must stay there; otherwise its distance must shrink and may
        // reach 0 but not change sign. From 3 to 1 is allowed, from 1 to -1 is not.
        ASSERT_TRUE(was == 0 ? is == 0 : (was > 0 ? is >= 0 && is < was : is <= 0 && is > was))
            << "pixel " << i << " channel at bit " << ch.shift << " step " << step
            << ": each step moves towards the target and never past it";
      }
    if (step == 31) {
      // Thirty-one steps of 2 bring green to 62, and the last one adds 1.
      EXPECT_NE(now[0], goal[0]) << "a green distance of 63 needs all 32 steps";
    }
    before = now;
  }
  EXPECT_EQ(PixelsOf16(picture), goal);
  EXPECT_EQ(PixelsOf16(target), goal) << "the target is only read";
}

// ---------------------------------------------------------------- edge softening

TEST(Softening, SmallSpritesChangeNothing) {
  // The softening leaves out two rows and two columns at each side, as the tests below show: a 5 x
  // 5 sprite has one examined pixel, and at a size of 4 or less none is left.
  for (int16_t size : {int16_t(1), int16_t(4)}) {
    // A checkerboard: every opaque pixel lies on an edge.
    std::vector<uint16_t> sprite(size_t(size) * 7);
    for (size_t i = 0; i < sprite.size(); ++i) sprite[i] = (i % 2) ? 0x4321 : 0x0000;
    std::vector<uint16_t> dst(9 * 9);
    for (size_t i = 0; i < dst.size(); ++i) dst[i] = uint16_t(i * 0x0841);
    const std::vector<uint16_t> before = dst;
    SoftenEdges(size, 7, sprite.data(), 1, 1, 9, dst.data());
    SoftenEdges(7, size, sprite.data(), 1, 1, 9, dst.data());
    EXPECT_EQ(dst, before) << "width or height " << size;
  }
}

TEST(Softening, AverageOfOnePixel) {
  // Only the centre of a 5x5 sprite is examined; its left neighbour is transparent, so the
  // centre and the pixel to its left are averaged. One diagonal neighbour of the centre
  // has blue 8: (8 + 4 x 0) / 8 = 1.
  std::vector<uint16_t> sprite(25, 0x1111);
  sprite[2 * 5 + 1] = 0;
  std::vector<uint16_t> dst(25, 0x0000);
  dst[1 * 5 + 1] = 0x0008;
  SoftenEdges(5, 5, sprite.data(), 0, 0, 5, dst.data());
  EXPECT_EQ(Rows(dst, 5), Hex(R"(
      0000 0000 0000 0000 0000
      0000 0008 0000 0000 0000
      0000 0000 0001 0000 0000
      0000 0000 0000 0000 0000
      0000 0000 0000 0000 0000)"));
}

TEST(Softening, SevenBySevenInPlace) {
  // The sprite, 1 opaque, drawn at (1, 1) of a 9x9 destination; rows and columns 2 to 4 are
  // examined, and later averages read the results of earlier ones.
  const char* shape[] = {"0000000", "0100110", "0111100", "0110110", "0111110", "0111100", "0000000"};
  std::vector<uint16_t> sprite;
  for (const char* row : shape)
    for (const char* p = row; *p; ++p) sprite.push_back(*p == '1' ? 0x4321 : 0x0000);
  std::vector<uint16_t> dst(9 * 9);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      dst[size_t(y * 9 + x)] = uint16_t((((x * 7 + y * 3) % 32) << 11) | (((x * 5 + y * 11) % 64) << 5) |
                                        ((x * 13 + y * 2) % 32));
  // Sprite rows and columns 2 to 4 are destination rows and columns 3 to 5. The expected rows also
  // depend on the order in which the pixels are visited, so a reordered loop may fail here
  // although each single average is right.
  SoftenEdges(7, 7, sprite.data(), 1, 1, 9, dst.data());
  EXPECT_EQ(Rows(dst, 9), Hex(R"(
      0000 38AD 715A A9E7 E294 1B21 53CE 8C7B C508
      1962 520F 8ABC C349 FBF6 3483 6D30 A5DD DE6A
      32C4 6B71 A41E BCAF 4D30 4DE5 8692 BF3F F7CC
      4C26 84D3 BD60 B511 45B2 6D6D 9DF0 D081 092E
      6588 9E35 D6C2 4D4E 6B0E 7A4F B156 E9E3 2290
      7EEA B797 E824 20D1 6256 920B CAB8 0345 3BF2
      904C C8F9 0186 3A33 72C0 AB6D E41A 1CA7 5554
      A9AE E25B 1AE8 5395 8C22 C4CF FD7C 3609 6EB6
      C310 FBBD 344A 6CF7 A584 DE31 16DE 4F6B 8018)"));
}

// ---------------------------------------------------------------- the screen

constexpr size_t kBackWidth = 1024, kBackHeight = 480;
constexpr size_t kCanaryRows = 2;  // past the back buffer; nothing may write there
constexpr uint16_t kScreenFill = 0xEEEE;

// Serves a vector as the back buffer by pointing the global DisplayState at it. The drawing
// routines take their buffer, pitch and pixel format from there, so it is attached before each
// test and the fields are cleared afterwards. The tear-down also checks the rows behind row 479.
class ScreenTest : public ::testing::Test {
 protected:
  std::vector<uint16_t> screen = Filled(kBackWidth * (kBackHeight + kCanaryRows), kScreenFill);

  void SetUp() override { Attach(0); }
  void TearDown() override {
    for (size_t i = kBackWidth * kBackHeight; i < screen.size(); ++i)
      ASSERT_EQ(screen[i], kScreenFill) << "written past the back buffer at " << i;
    // DisplayState outlives the fixture, while the vector goes with it, so the pointer must not
    // stay behind.
    DisplayState.ScreenPixels = nullptr;
    DisplayState.ScreenPitch = 0;
    DisplayState.Is555 = 0;
    // Set by the wipe tests, which build on this fixture.
    DisplayState.ViewX = 0;
  }
  void Attach(int32_t is555) {
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = int32_t(kBackWidth);
    DisplayState.Is555 = is555;
  }
  void Refill() { std::fill(screen.begin(), screen.end(), kScreenFill); }
  uint16_t& At(size_t x, size_t y) { return screen[y * kBackWidth + x]; }
  std::string Region(int x, int y, int w, int h) { return Rows(screen.data(), kBackWidth, x, y, w, h); }
};

TEST_F(ScreenTest, PutPixelTable) {
  struct Case { const char* what; bool form; int16_t x, y; bool drawn; };
  // PutPixel checks against the 640 x 480 view and its RGB565 form against the 1024-wide back
  // buffer, so x 700 is drawn by one and would be refused by the other. As an unsigned 16-bit
  // number, -1 is 65535 and fails the same upper bound.
  const Case cases[] = {
      {"the view's last pixel", false, 639, 479, true},
      {"the first pixel", false, 0, 0, true},
      {"past the view's width", false, 640, 0, false},
      {"past the view's height", false, 0, 480, false},
      {"a negative x, tested as unsigned", false, -1, 5, false},
      {"the form reaches past the view", true, 700, 3, true},
      {"the form refuses a negative place", true, -1, 3, false},
      {"the form stays inside the back buffer", true, 1024, 3, false},
  };
  for (const Case& c : cases) {
    Refill();
    (c.form ? PutPixelRgb565 : PutPixel)(c.x, c.y, 0x1234);
    size_t changed = 0;
    // Counting over the whole buffer also catches a pixel that landed elsewhere: x 1024 in row 3
    // would be column 0 of row 4.
    for (size_t i = 0; i < kBackWidth * kBackHeight; ++i) changed += screen[i] != kScreenFill;
    EXPECT_EQ(changed, c.drawn ? 1u : 0u) << c.what;
    if (c.drawn) {
      EXPECT_EQ(At(size_t(c.x), size_t(c.y)), 0x1234) << c.what;
    }
  }
}

TEST_F(ScreenTest, EachDispatcherPicksItsPixelFormat) {
  const std::vector<uint8_t> picture16 = MakePicture16(3, 1, {0xFFFF, 0x07E0, 0x0020});
  const std::vector<uint8_t> picture8 = MakePicture8(2, 1, {{0x02, 0xF800}}, {0x02, 0x00});
  const std::vector<uint8_t> dot = MakePicture8(1, 1, {{0x02, 0x001F}}, {0x02});
  const std::vector<uint16_t> buffer = {0xF800, 0x0000, 0x0020, 0xFFFF};
  struct Case {
    const char* what;
    std::function<void()> draw;
    const char* want565;  // the screen's 4 x 1 top-left corner
    const char* want555;
  };
  // RGB555 has five green bits, so the lowest of the six is dropped and red and green move down
  // one: FFFF becomes 7FFF, F800 becomes 7C00 and 0020 becomes 0. In the scaled case a step of 0.5
  // asks for columns 0, 0 and 1 of a picture one pixel wide, so the third pixel is not drawn.
  const Case cases[] = {
      {"PutPixel", [] { PutPixel(1, 0, 0xF800); }, "EEEE F800 EEEE EEEE", "EEEE 7C00 EEEE EEEE"},
      {"DrawPicture16", [&] { DrawPicture16(0, 0, picture16.data()); },
       "FFFF 07E0 0020 EEEE", "7FFF 03E0 0000 EEEE"},
      {"DrawPicture8 is opaque", [&] { DrawPicture8(1, 0, picture8.data()); },
       "EEEE F800 0000 EEEE", "EEEE 7C00 0000 EEEE"},
      {"RestoreRect", [&] { RestoreRect(0, 0, 4, 1, 4, 0, 0, buffer.data()); },
       "F800 0000 0020 FFFF", "7C00 0000 0000 7FFF"},
      // 0020 is not transparent, but in RGB555 it becomes 0.
      {"RestoreRectKey", [&] { RestoreRectKey(0, 0, 4, 1, 4, 0, 0, buffer.data()); },
       "F800 EEEE 0020 FFFF", "7C00 EEEE 0000 7FFF"},
      {"DrawScaledPicture8", [&] { DrawScaledPicture8(1, 0, 3, 1, 0x8000, 0, 0, 0, dot.data()); },
       "EEEE 001F 001F EEEE", "EEEE 001F 001F EEEE"},
  };
  for (const Case& c : cases)
    for (int32_t is555 : {0, 1}) {
      // Both formats use the same buffer, so it is refilled before each run; otherwise pixels left
      // by the RGB565 run could pass as drawn.
      Refill();
      Attach(is555);
      c.draw();
      EXPECT_EQ(Region(0, 0, 4, 1), Hex(is555 ? c.want555 : c.want565)) << c.what << " Is555 " << is555;
    }
}

TEST_F(ScreenTest, ConversionsBothWays) {
  struct Case { uint16_t rgb565, rgb555, back; };
  // back: what SaveRect reads from the RGB555 screen; the low green bit stays lost.
  const Case cases[] = {
      {0xFFFF, 0x7FFF, 0xFFDF}, {0xF800, 0x7C00, 0xF800}, {0x07E0, 0x03E0, 0x07C0},
      {0x001F, 0x001F, 0x001F}, {0x0020, 0x0000, 0x0000}, {0x0841, 0x0421, 0x0841},
  };
  Attach(1);
  for (const Case& c : cases) {
    RestoreRect(5, 5, 1, 1, 1, 0, 0, &c.rgb565);
    EXPECT_EQ(At(5, 5), c.rgb555) << std::hex << "to the screen: " << c.rgb565;
    uint16_t saved = 0xEEEE;
    SaveRect(5, 5, 1, 1, 1, 0, 0, &saved);
    EXPECT_EQ(saved, c.back) << std::hex << "from the screen: " << c.rgb555;
  }
  Attach(0);
  At(6, 6) = 0x7FFF;
  uint16_t saved = 0;
  SaveRect(6, 6, 1, 1, 1, 0, 0, &saved);
  EXPECT_EQ(saved, 0x7FFF) << "an RGB565 screen is read as it is";
}

TEST_F(ScreenTest, SaveRectMovesNegativePlacesAndReadsIntoTheBufferPlace) {
  // Columns 0 to 3 hold 1000 to 1003. The x of -7 becomes 0 and the width remains 3, so 1003 is
  // not read.
  for (int i = 0; i < 4; ++i) At(size_t(i), 0) = uint16_t(0x1000 + i);
  std::vector<uint16_t> buf = Filled(4 * 2, 0);
  SaveRect(-7, 0, 3, 1, 4, 1, 1, buf.data());
  EXPECT_EQ(Rows(buf, 4), Hex("0000 0000 0000 0000\n0000 1000 1001 1002"));
}

TEST_F(ScreenTest, NothingIsWrittenPastTheBackBuffer) {
  const std::vector<uint16_t> block(4 * 4, 0x1234);
  const std::vector<uint8_t> wide = MakePicture16(8, 1, std::vector<uint16_t>(8, 0x1234));
  const std::vector<uint8_t> tall = MakePicture8(1, 4, {{0x02, 0x1234}}, {0x02, 0x02, 0x02, 0x02});
  struct Case { const char* what; std::function<void()> draw; size_t painted; };
  // `painted` counts the overlap with the 1024 x 480 buffer: a 4 x 4 block at (1022, 478) keeps
  // two columns and two rows, 4 pixels. The plain picture routines refuse a negative place
  // outright, unlike SaveRect and the scaled routine, which move it to 0.
  const Case cases[] = {
      {"RestoreRect at the bottom-right corner", [&] { RestoreRect(1022, 478, 4, 4, 4, 0, 0, block.data()); }, 4},
      {"RestoreRectKey at the right edge", [&] { RestoreRectKey(1022, 0, 4, 1, 4, 0, 0, block.data()); }, 2},
      {"DrawPicture16 wider than the room left", [&] { DrawPicture16(1020, 0, wide.data()); }, 4},
      {"DrawPicture8 taller than the room left", [&] { DrawPicture8(0, 478, tall.data()); }, 2},
      {"DrawScaledPicture8 at the bottom", [&] { DrawScaledPicture8(5, 479, 1, 4, 0, 1, 0, 0, tall.data()); }, 1},
      {"a rectangle past the last column", [&] { RestoreRect(1024, 0, 4, 1, 4, 0, 0, block.data()); }, 0},
      {"DrawPicture16 at a negative place", [&] { DrawPicture16(-1, 0, wide.data()); }, 0},
      {"DrawPicture8 at a negative place", [&] { DrawPicture8(0, -1, tall.data()); }, 0},
      {"DrawPicture16 of no picture", [] { DrawPicture16(0, 0, nullptr); }, 0},
  };
  for (const Case& c : cases) {
    Refill();
    c.draw();
    size_t changed = 0;
    for (size_t i = 0; i < kBackWidth * kBackHeight; ++i) changed += screen[i] != kScreenFill;
    EXPECT_EQ(changed, c.painted) << c.what << ": a row must not run on into the next one";
    for (size_t i = kBackWidth * kBackHeight; i < screen.size(); ++i)
      ASSERT_EQ(screen[i], kScreenFill) << c.what << ": written past the back buffer";
  }
  // What a clipped save leaves in its buffer.
  At(1022, 0) = 0x0001;
  At(1023, 0) = 0x0002;
  // The places that match the cut-off columns are not cleared, so a caller finds the old contents
  // of its buffer there.
  std::vector<uint16_t> buf = Filled(4, 0xEEEE);
  SaveRect(1022, 0, 4, 1, 4, 0, 0, buf.data());
  EXPECT_EQ(Rows(buf, 4), Hex("0001 0002 EEEE EEEE")) << "only the part on the screen is read";
}

TEST_F(ScreenTest, ScaledDrawingAtTheRightEdgeKeepsTheWholeStepping) {
  // Mirrored 4 wide at x 1022: the two columns on the screen are the rectangle's first two.
  DrawScaledPicture8(1022, 0, 4, 1, 0, -1, 0, 0, kSprite.data());
  // Unclipped, the row would be 4444 3333 2222 1111. If the width were cut to 2 before mirroring,
  // columns 1 and 0 would be used and 2222 1111 would appear.
  EXPECT_EQ(Region(1020, 0, 4, 1), Hex("EEEE EEEE 4444 3333"));
  // The third pixel, at x 1024, would fall here if the row were not clipped.
  EXPECT_EQ(At(0, 1), kScreenFill);
}

TEST_F(ScreenTest, ScaledDrawingFollowsTheBufferForm) {
  for (const ScaleCase& c : kScaleCases) {
    Refill();
    // Here the destination place comes first and the pitch comes from DisplayState, but the
    // expected rows are those of the buffer form, so the two cannot drift apart.
    DrawScaledPicture8(c.dstX, c.dstY, c.w, c.h, c.frac, c.whole, c.srcX, c.srcY, kSprite.data());
    EXPECT_EQ(Region(0, 0, 8, 3), Hex(c.want)) << c.what;
  }
}

TEST_F(ScreenTest, WithoutABackBufferNothingIsDrawn) {
  const std::vector<uint8_t> picture16 = MakePicture16(1, 1, {0x1234});
  const std::vector<uint16_t> buffer(4, 0x1234);
  std::vector<uint16_t> saved(4, 0xEEEE);
  for (int32_t is555 : {0, 1}) {
    DisplayState.ScreenPixels = nullptr;
    // The pitch stays set, so the null pointer alone has to stop the routines, in both formats.
    DisplayState.ScreenPitch = int32_t(kBackWidth);
    DisplayState.Is555 = is555;
    PutPixel(0, 0, 0x1234);
    PutPixelRgb565(0, 0, 0x1234);
    PutPixelRgb555(0, 0, 0x1234);
    DrawPicture16(0, 0, picture16.data());
    DrawPicture8(0, 0, kSprite.data());
    SaveRect(0, 0, 2, 2, 2, 0, 0, saved.data());
    RestoreRect(0, 0, 2, 2, 2, 0, 0, buffer.data());
    RestoreRectKey(0, 0, 2, 2, 2, 0, 0, buffer.data());
    DrawScaledPicture8(0, 0, 4, 2, 0, 1, 0, 0, kSprite.data());
    WipeScreenClosedFast();
  }
  EXPECT_EQ(saved, std::vector<uint16_t>(4, 0xEEEE)) << "nothing is read either";
  for (size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(screen[i], kScreenFill);
}

// ---------------------------------------------------------------- wipes

// The wipe's waits: each pass of a wait moves the time line by 1 ms and notes which rows
// were black by then, so the pauses show where they fall in the painting. A row is painted
// whole or not at all, so its two ends tell.
std::vector<uint16_t>* wipeScreen = nullptr;
std::vector<std::vector<bool>> blackAtPause;
std::vector<bool> BlackRowEnds() {
  std::vector<bool> black(kBackHeight);
  for (size_t y = 0; y < kBackHeight; ++y)
    black[y] = (*wipeScreen)[y * kBackWidth] == 0 && (*wipeScreen)[y * kBackWidth + kBackWidth - 1] == 0;
  return black;
}
// Called again and again during a wait. A state is noted only when it differs from the last one,
// so a pause of several passes counts once. Without the step of the fake clock the wait would not
// end.
int32_t WipeYield() {
  std::vector<bool> black = BlackRowEnds();
  if (blackAtPause.empty() || blackAtPause.back() != black) blackAtPause.push_back(std::move(black));
  fake::Advance(1);
  return 0;
}

class WipeTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // The fake platform is reset before the timers start, and in TearDown after they are closed,
    // so that no timer is running across a reset.
    fake::Reset();
    wipeScreen = &screen;
    blackAtPause.clear();
    ASSERT_EQ(InitTimers(&WipeYield), 0);
    // 376 + 640 = 1016, so the view ends 8 columns before the back buffer does.
    DisplayState.ViewX = 376;  // a scene scrolled to the right
  }
  void TearDown() override {
    CloseTimers();
    fake::Reset();
    wipeScreen = nullptr;
    ScreenTest::TearDown();
  }
  bool AllBlack() {
    for (size_t i = 0; i < kBackWidth * kBackHeight; ++i)
      if (screen[i] != 0) return false;
    return true;
  }
};

TEST_F(WipeTest, ClosesFromBothEdgesAndPausesEveryFifthStep) {
  WipeScreenClosed();
  EXPECT_TRUE(AllBlack()) << "every back-buffer row, also the columns past 639 under the view";
  // Step y paints row 2y, then row 479 - 2y. Steps 0, 5, ..., 235 are followed by a pause,
  // and the last step by the final one.
  std::vector<std::vector<bool>> want;
  // 240 steps paint 480 rows, the even ones downwards and the odd ones upwards, so the two series
  // pass each other without sharing a row. By the pause after step 5, rows 0, 2, ..., 10 and 479,
  // 477, ..., 469 are black, 12 in all.
  for (size_t step = 0; step <= 235; step += 5) {
    std::vector<bool> black(kBackHeight);
    for (size_t y = 0; y <= step; ++y) black[2 * y] = black[kBackHeight - 1 - 2 * y] = true;
    want.push_back(black);
  }
  // Steps 236 to 239 paint the last 8 rows, and the final pause follows with the screen entirely
  // black.
  want.push_back(std::vector<bool>(kBackHeight, true));
  ASSERT_EQ(blackAtPause.size(), want.size()) << "48 short pauses and the final one";
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(blackAtPause[i], want[i]) << "pause " << i;
}

TEST_F(WipeTest, TheFastFormDoesNotWait) {
  WipeScreenClosedFast();
  // SetUp clears the list, so even a single yield would leave an entry.
  EXPECT_TRUE(blackAtPause.empty()) << "no wait, so no yield";
  EXPECT_TRUE(AllBlack());
}

}  // namespace
