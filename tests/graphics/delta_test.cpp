// The four delta appliers: linear targets (16-bit through a palette, 8-bit copies), windows
// into a wider buffer with their wrap rules, the keyed window, and every way a frame or a
// target can be too short.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "picture_fixture.h"

using picfix::Glyphs16;
using picfix::Guarded;
using picfix::Hex;

namespace {

// Stands for the full length of a frame, which a table row holds only as hex text.
constexpr size_t kAll = SIZE_MAX;

// 8-bit targets in the same notation as Glyphs16: '.' untouched (0xEE), else the index digit.
std::string Glyphs8(const std::vector<uint8_t>& bytes) {
  // An index of 0xEE would look untouched and others from 16 up become '?', so the table's frames
  // keep to small indices.
  std::string row;
  for (uint8_t b : bytes) row += b == 0xEE ? '.' : b < 16 ? "0123456789ABCDEF"[b] : '?';
  return row;
}

// A frame is a 4-byte little-endian size that counts the header, a 4-byte start position, then
// runs of a skip byte, a count byte and that many palette indices. In the first row size 0x0C is 8
// + 4, and start 5 puts indices 1 and 2 at pixels 5 and 6. The wanted pixels are checked for
// refused frames too, because those written before the damage stay.
struct LinearCase {
  const char* what;
  std::string frame;  // hex
  // With size 13 and 11 bytes given, only a closing pair is missing and the frame passes; with
  // size 16 and 12 given, the bytes stop short of further runs and it fails.
  size_t given;       // bytes of it handed over; kAll for all
  std::string want;   // 12 pixels as glyphs
  bool ok;
};

// One table for ApplyDelta and ApplyDelta8: they walk the same runs into different targets.
const LinearCase kLinearCases[] = {
    {"a start position", "0C 00 00 00 05 00 00 00 | 00 02 01 02", kAll, ".....12.....", true},
    {"a skip before the pixels", "0D 00 00 00 00 00 00 00 | 02 03 04 05 06", kAll, "..456.......", true},
    {"a count-0 run only moves the position", "0D 00 00 00 01 00 00 00 | 03 00 | 02 01 07", kAll,
     "......7.....", true},
    {"runs follow one another to the end", "12 00 00 00 00 00 00 00 | 00 02 01 02 | 01 01 03 | 00 01 04", kAll,
     "12.34.......", true},
    {"index 0 is palette entry 0 like any other", "0B 00 00 00 00 00 00 00 | 00 01 00", kAll, "0...........",
     true},
    {"a pair ending at the frame's end writes nothing", "0D 00 00 00 00 00 00 00 | 00 01 03 | 01 05", kAll,
     "3...........", true},
    {"that closing pair need not be in the bytes given", "0D 00 00 00 00 00 00 00 | 00 01 03 | 01 05", 11,
     "3...........", true},
    {"a single byte before the end is not read", "0C 00 00 00 00 00 00 00 | 00 01 03 | 09", kAll,
     "3...........", true},
    {"size 8 has no runs", "08 00 00 00 00 00 00 00 | 00 01 05", kAll, "............", true},
    // Damaged frames and targets.
    {"shorter than its header", "0C 00 00 00 00 00 00", kAll, "............", false},
    {"size below 8", "04 00 00 00 00 00 00 00 | 00 01 01", kAll, "............", false},
    {"start beyond the target", "0B 00 00 00 64 00 00 00 | 00 01 01", kAll, "............", false},
    {"start near 4 billion", "0B 00 00 00 FF FF FF FF | 00 01 01", kAll, "............", false},
    {"a run past the target's end", "0E 00 00 00 0A 00 00 00 | 00 04 01 02 03 04", kAll, "..........12",
     false},
    {"a skip past the target's end", "0B 00 00 00 0B 00 00 00 | FF 01 05", kAll, "............", false},
    {"a run longer than the frame's size", "0C 00 00 00 00 00 00 00 | 00 05 01 02 03 04 05", kAll,
     "............", false},
    {"the bytes end inside a run", "0F 00 00 00 00 00 00 00 | 00 05 01 02 03 04 05", 12, "............",
     false},
    {"the bytes end inside a pair", "10 00 00 00 00 00 00 00 | 00 01 01 | 00 01 02 | 00", 12, "1...........",
     false},
};

// A run's bytes are checked in full before its first pixel is written, while the target's end cuts
// a run partway. So a 5-pixel run with 2 bytes left writes nothing, but 4 pixels from position 10
// of 12 leave two behind.
TEST(ApplyDelta, LinearTargetsTable) {
  const std::vector<uint16_t> palette = picfix::MarkedPalette();
  for (const LinearCase& c : kLinearCases) {
    const std::vector<uint8_t> frame = Hex(c.frame);
    const size_t given = c.given == kAll ? frame.size() : c.given;

    Guarded<uint16_t> pixels(12, 0xEEEE, 0x5A5A);
    EXPECT_EQ(ApplyDelta(frame.data(), given, pixels.get(), 12, palette.data()), c.ok) << c.what;
    EXPECT_EQ(Glyphs16(pixels.get(), 12, 1, 0xEEEE)[0], c.want) << c.what;
    EXPECT_TRUE(pixels.TailIntact()) << c.what << ": written past the target";

    Guarded<uint8_t> bytes(12, 0xEE, 0x5A);
    EXPECT_EQ(ApplyDelta8(frame.data(), given, bytes.get(), 12), c.ok) << c.what;
    EXPECT_EQ(Glyphs8(bytes.Usable()), c.want) << c.what << " (8-bit)";
    EXPECT_TRUE(bytes.TailIntact()) << c.what << ": written past the 8-bit target";
  }
}

// Ties the writer, the byte layout and the reader together. The three runs take 4, 2 and 3 bytes,
// so RunBytes is 9 and the size, with the 8 header bytes, is 0x11. A run without pixels still
// costs its skip and count bytes.
TEST(ApplyDelta, ExplicitRunsWriteTheBytesAsLaidOut) {
  const std::vector<uint8_t> frame = datakit::WriteDeltaFrame(5, {{0, {1, 2}}, {3, {}}, {1, {9}}});
  EXPECT_EQ(frame, Hex("11 00 00 00 05 00 00 00 | 00 02 01 02 | 03 00 | 01 01 09"));
  DeltaFrame view;
  ASSERT_TRUE(ReadDeltaFrame(frame.data(), frame.size(), view));
  EXPECT_EQ(view.Size, 0x11u);
  EXPECT_EQ(view.Start, 5u);
  EXPECT_EQ(view.RunBytes, 9u);
}

// ---------------------------------------------------------------- window appliers
// A 4-wide window at (2, 1) of a 10 x 5 buffer.

constexpr uint16_t kW = 4, kX = 2, kY = 1, kPitch = 10, kRows = 5;

// The wanted rows show the whole buffer, so a pixel outside the window is seen as well. Window row
// r, column c lands at buffer position (1 + r) * 10 + 2 + c; start 6 is row 1, column 2, hence
// position 24.
struct WindowCase {
  const char* what;
  std::string frame;
  std::vector<std::string> want;
  bool ok;
};

// A skip wraps only when it passes the row end, a pixel as soon as it would sit on it. A wrap
// takes 4 off the column and adds the pitch's other 6 pixels to the position. Skip 13 from
// position 12 reaches 25 at column 13, and its one wrap gives 31 at column 9. The first pixel
// wraps again to 37, column 5; the next, from 38 and column 6, wraps to 44. Those are row 3,
// column 7 and row 4, column 4.
const WindowCase kWindowCases[] = {
    {"a run inside one row", "0D 00 00 00 00 00 00 00 | 00 03 01 02 03",
     {"..........", "..123.....", "..........", "..........", ".........."}, true},
    {"start splits into whole rows and a column", "0B 00 00 00 06 00 00 00 | 00 01 05",
     {"..........", "..........", "....5.....", "..........", ".........."}, true},
    {"a run crossing the row end goes on at column 0 of the next row",
     "0E 00 00 00 02 00 00 00 | 00 04 01 02 03 04",
     {"..........", "....12....", "..34......", "..........", ".........."}, true},
    {"a skip landing on the row end wraps at the next pixel", "0F 00 00 00 00 00 00 00 | 00 02 01 02 | 02 01 03",
     {"..........", "..12......", "..3.......", "..........", ".........."}, true},
    {"a skip after a full row wraps once", "11 00 00 00 00 00 00 00 | 00 04 01 02 03 04 | 01 01 05",
     {"..........", "..1234....", "...5......", "..........", ".........."}, true},
    // Frames are made for windows at least as wide as a skip; a longer skip still crosses one
    // row end only, and the pixels after it wrap one row at a time.
    {"a skip longer than the window crosses one row end", "0C 00 00 00 00 00 00 00 | 0D 02 01 02",
     {"..........", "..........", "..........", ".......1..", "....2....."}, true},
    // A skip that lands on the row end does not wrap yet, so a following long skip still
    // has its one row end to cross.
    {"a skip to the row end stays pending through the next skip",
     "11 00 00 00 00 00 00 00 | 00 02 01 02 | 02 00 | 09 01 03",
     {"..........", "..12......", "..........", ".......3..", ".........."}, true},
    {"rows past the buffer's end stop the frame", "0E 00 00 00 0E 00 00 00 | 00 04 01 02 03 04",
     {"..........", "..........", "..........", "..........", "....12...."}, false},
    {"a refused frame writes nothing", "04 00 00 00 00 00 00 00 | 00 01 01",
     {"..........", "..........", "..........", "..........", ".........."}, false},
};

// The buffer's pixel count goes in with the pitch, so the applier can stop at the last row. Start
// 14 is window row 3, column 2: two pixels fit in buffer row 4, and the wrap to row 5 returns
// false with those two kept.
TEST(ApplyDeltaWindow, WrapRulesTable) {
  const std::vector<uint16_t> palette = picfix::MarkedPalette();
  for (const WindowCase& c : kWindowCases) {
    const std::vector<uint8_t> frame = Hex(c.frame);
    Guarded<uint16_t> pixels(kPitch * kRows, 0x7777, 0x5A5A);
    EXPECT_EQ(ApplyDeltaWindow(kW, frame.data(), frame.size(), kX, kY, kPitch, pixels.get(), pixels.usable,
                               palette.data()),
              c.ok)
        << c.what;
    EXPECT_EQ(Glyphs16(pixels.get(), kPitch, kRows, 0x7777), c.want) << c.what;
    EXPECT_TRUE(pixels.TailIntact()) << c.what;
  }
}

// A window that cannot be drawn is not a damaged frame, so both appliers return true and leave the
// target alone. The frame itself draws in the first wrap case, so only the geometry stops it here.
TEST(ApplyDeltaWindow, ImpossibleWindowsDoNothing) {
  const std::vector<uint16_t> palette = picfix::MarkedPalette();
  const std::vector<uint16_t> background(kPitch * kRows, 0xBBBB);
  const std::vector<uint8_t> frame = Hex("0D 00 00 00 00 00 00 00 | 00 03 01 02 03");
  struct Case { const char* what; uint16_t w, pitch; };
  const Case cases[] = {{"pitch below the width", 4, 3}, {"width 0", 0, 10}, {"pitch 0", 4, 0}};
  for (const Case& c : cases) {
    Guarded<uint16_t> pixels(kPitch * kRows, 0x7777, 0x5A5A);
    EXPECT_TRUE(ApplyDeltaWindow(c.w, frame.data(), frame.size(), 0, 0, c.pitch, pixels.get(), pixels.usable,
                                 palette.data()))
        << c.what;
    EXPECT_TRUE(ApplyDeltaWindowKey(c.w, frame.data(), frame.size(), 0, 0, c.pitch, pixels.get(),
                                    pixels.usable, palette.data(), background.data(), background.size()))
        << c.what;
    EXPECT_EQ(pixels.Usable(), std::vector<uint16_t>(kPitch * kRows, 0x7777)) << c.what;
  }
}

// Unlike in the linear table, index 0 is not palette entry 0 here. Target and background hold
// different values, so a 0 that merely left the target alone would show as '.' and not as 'b'.
TEST(ApplyDeltaWindowKey, IndexZeroShowsTheBackground) {
  const std::vector<uint16_t> palette = picfix::MarkedPalette();
  const std::vector<uint16_t> background(kPitch * kRows, 0xBBBB);
  struct Case {
    const char* what;
    std::string frame;
    size_t backgroundCount;
    std::vector<std::string> want;
    bool ok;
  };
  // The background is read at the target's own buffer position. In the last row, start 2 puts two
  // pixels at 14 and 15, then wraps to 22; a background of 22 entries ends at 21, so the third
  // pixel stops the frame.
  const Case cases[] = {
      {"index 0 copies the background over what the target held", "0F 00 00 00 00 00 00 00 | 00 05 00 01 00 02 00",
       background.size(), {"..........", "..b1b2....", "..b.......", "..........", ".........."}, true},
      {"the rule holds after a wrap", "0E 00 00 00 02 00 00 00 | 00 04 03 00 00 04", background.size(),
       {"..........", "....3b....", "..b4......", "..........", ".........."}, true},
      {"a background shorter than the target stops the frame", "0E 00 00 00 02 00 00 00 | 00 04 00 01 00 02",
       22, {"..........", "....b1....", "..........", "..........", ".........."}, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame = Hex(c.frame);
    Guarded<uint16_t> pixels(kPitch * kRows, 0x7777, 0x5A5A);
    EXPECT_EQ(ApplyDeltaWindowKey(kW, frame.data(), frame.size(), kX, kY, kPitch, pixels.get(), pixels.usable,
                                  palette.data(), background.data(), c.backgroundCount),
              c.ok)
        << c.what;
    EXPECT_EQ(Glyphs16(pixels.get(), kPitch, kRows, 0x7777), c.want)
        << c.what << " ('b' is the background; palette entry 0 must not show)";
    EXPECT_TRUE(pixels.TailIntact()) << c.what;
  }
}

// ---------------------------------------------------------------- writer round trips

std::vector<uint8_t> RandomFrame(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> f(n);
  for (uint8_t& b : f) b = uint8_t(rng());
  return f;
}

// `next` = `previous` with a share of its pixels changed; sparse changes leave gaps longer
// than a skip can hold.
std::vector<uint8_t> Changed(std::mt19937& rng, std::vector<uint8_t> f, unsigned perMille) {
  // The amount added is 1 to 255, which modulo 256 cannot give the same byte back: 255 plus 1
  // becomes 0. So 1000 per mille changes every pixel and 0 none.
  for (uint8_t& b : f)
    if (rng() % 1000 < perMille) b = uint8_t(b + 1 + rng() % 255);
  return f;
}

// A skip byte holds at most 255, so even from column 300 it reaches 555, short of the 600 a second
// row end would need. The 300 by 6 window leaves a margin on all four sides of the 320 by 9
// buffer.
TEST(DeltaRoundTrip, WriterFramesTurnOneFrameIntoTheNext) {
  // Windows at least 255 wide see every skip cross at most one row end, so the window
  // appliers place each pixel exactly where the linear ones do.
  constexpr uint16_t w = 300, h = 6, pitch = 320, x = 5, y = 2, rows = 9;
  const std::vector<uint16_t> palette = picfix::MarkedPalette();
  // The seed is fixed and the standard defines mt19937's sequence, so a failure repeats with the
  // same frames.
  std::mt19937 rng(1234);
  for (unsigned perMille : {0u, 1u, 30u, 500u, 1000u}) {
    const std::vector<uint8_t> previous = RandomFrame(rng, size_t(w) * h);
    const std::vector<uint8_t> next = Changed(rng, previous, perMille);
    const std::vector<uint8_t> delta = datakit::WriteDeltaFrame(previous, next);
    const std::string label = "changes per mille " + std::to_string(perMille);

    // Skipped pixels keep what the target holds, so it must start as the previous frame.
    std::vector<uint8_t> bytes = previous;
    ASSERT_TRUE(ApplyDelta8(delta.data(), delta.size(), bytes.data(), bytes.size())) << label;
    EXPECT_EQ(bytes, next) << label;

    // The wanted pixels come from PaletteLine, so they do not depend on a delta applier.
    std::vector<uint16_t> pixels(previous.size()), wantPixels(next.size());
    PaletteLine(previous.data(), pixels.data(), palette.data(), previous.size());
    PaletteLine(next.data(), wantPixels.data(), palette.data(), next.size());
    ASSERT_TRUE(ApplyDelta(delta.data(), delta.size(), pixels.data(), pixels.size(), palette.data())) << label;
    EXPECT_EQ(pixels, wantPixels) << label;

    // The window: the previous frame placed at (x, y), the rest of the buffer a marker.
    std::vector<uint16_t> screen(size_t(pitch) * rows, 0x7777), wantScreen = screen;
    // Dividing by w gives the window row and column: pixel 301 goes to (2 + 1) * 320 + 5 + 1 =
    // 966. Comparing the whole buffers afterwards also catches writes beside the window.
    for (size_t k = 0; k < previous.size(); ++k) {
      const size_t at = (y + k / w) * pitch + x + k % w;
      screen[at] = palette[previous[k]];
      wantScreen[at] = palette[next[k]];
    }
    ASSERT_TRUE(ApplyDeltaWindow(w, delta.data(), delta.size(), x, y, pitch, screen.data(), screen.size(),
                                 palette.data()))
        << label;
    EXPECT_EQ(screen, wantScreen) << label;

    // Packed and unpacked again, the same frame.
    const std::vector<uint8_t> rle = datakit::WriteRleFrame(delta);
    // There are 16 bytes to spare, so unpacking must accept a target larger than the frame. The
    // resize below drops them, because vectors of different lengths never compare equal.
    std::vector<uint8_t> unpacked(delta.size() + 16, 0xEE);
    ASSERT_TRUE(UnpackFrameRle(rle.data(), rle.size(), unpacked.data(), unpacked.size())) << label;
    unpacked.resize(delta.size());
    EXPECT_EQ(unpacked, delta) << label;
  }
}

// All 64 pixels change, so there are real runs to damage. The damage fields are the size, the
// start and the number of bytes kept, in that order; an empty set leaves the frame intact, and
// then only the target is short.
TEST(DeltaRoundTrip, DamagedWriterFramesStopInsideTheTarget) {
  const std::vector<uint8_t> previous(64, 0), next(64, 3);
  const std::vector<uint8_t> good = datakit::WriteDeltaFrame(previous, next);
  struct Case { const char* what; datakit::FrameDamage damage; size_t target; };
  const Case cases[] = {
      {"a target smaller than the frame", {}, 40},
      {"start moved to the last pixel", {std::nullopt, uint32_t(63), std::nullopt}, 64},
      {"size grown past the bytes", {uint32_t(good.size() + 5), std::nullopt, std::nullopt}, 64},
      {"cut inside the runs", {std::nullopt, std::nullopt, size_t(good.size() - 1)}, 64},
      {"size below 8", {uint32_t(3), std::nullopt, std::nullopt}, 64},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> frame = datakit::WriteDeltaFrame(previous, next, c.damage);
    // Only the result and the guard are checked, since how many pixels land before the stop
    // depends on the damage.
    Guarded<uint8_t> bytes(c.target, 0xEE, 0x5A);
    EXPECT_FALSE(ApplyDelta8(frame.data(), frame.size(), bytes.get(), c.target)) << c.what;
    EXPECT_TRUE(bytes.TailIntact()) << c.what;
  }
}

}  // namespace
