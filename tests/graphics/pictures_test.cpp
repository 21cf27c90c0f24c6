// Picture forms and the two expanders: hand-written bytes first, then the writers' output,
// then damaged headers and cut inputs, each with a canary behind the target.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "picture_fixture.h"

using picfix::Cat;
using picfix::Guarded;
using picfix::Hex;

namespace {

// Width, height and a palette whose first three colours are 0, red and green; the rest 0.
std::vector<uint8_t> Header8(uint16_t w, uint16_t h) {
  // The palette starts at byte 4, two bytes a colour, low byte first: 00 F8 at bytes 6 and 7 is
  // entry 1, F800, and E0 07 at bytes 8 and 9 is entry 2, 07E0.
  std::vector<uint8_t> out = Hex("00 00 00 00 | 00 00 00 F8 E0 07");
  out[0] = uint8_t(w), out[1] = uint8_t(w >> 8), out[2] = uint8_t(h), out[3] = uint8_t(h >> 8);
  // Pads the other palette entries with 0, so that whatever a test appends with Cat starts right
  // behind the header, at offset 260.
  out.resize(kPicture8HeaderBytes, 0);
  return out;
}

datakit::Palette128 SomePalette() {
  datakit::Palette128 p{};
  // The entries all differ and none is 0: entry 0 is 0001, entry 5 is 5 * 0203 + 1 = 0A10, and
  // entry 127 is FF7E, still inside 16 bits. A reader that picks a neighbouring entry therefore
  // shows up as a wrong colour.
  for (size_t k = 0; k < p.size(); ++k) p[k] = uint16_t(k * 0x0203 + 1);
  return p;
}

// ---------------------------------------------------------------- the unpacked forms

TEST(PictureForms, Picture16FromHandWrittenBytes) {
  // 2 x 2: red, blue / white, key.
  const std::vector<uint8_t> bytes = Hex("02 00 02 00 | 00 F8 1F 00 | FF FF 00 00");
  Picture16 p;
  ASSERT_TRUE(ReadPicture16(bytes.data(), bytes.size(), p));
  EXPECT_EQ(p.Width, 2);
  EXPECT_EQ(p.Height, 2);
  EXPECT_EQ(p.Pixel(0, 0), 0xF800);
  // Pixel (x, y) lies at byte 4 + 2 * (y * width + x): (1, 0) is bytes 6 and 7, 1F 00, and (0, 1)
  // is bytes 8 and 9.
  EXPECT_EQ(p.Pixel(1, 0), 0x001F);
  EXPECT_EQ(p.Pixel(0, 1), 0xFFFF);
  EXPECT_EQ(p.Pixel(1, 1), 0x0000);
  // Without a column check, (2, 0) would be index 2, which is the white pixel (0, 1). The 0
  // expected here tells the two apart.
  EXPECT_EQ(p.Pixel(2, 0), 0) << "outside the picture reads as the key";
}

TEST(PictureForms, Picture8FromHandWrittenBytes) {
  // Pixel bytes are byte offsets: 02 is palette entry 1, 04 entry 2.
  const std::vector<uint8_t> bytes = Cat({Header8(3, 1), Hex("04 00 02")});
  Picture8 p;
  ASSERT_TRUE(ReadPicture8(bytes.data(), bytes.size(), p));
  EXPECT_EQ(p.PixelByte(0, 0), 0x04);
  // A pixel byte counts bytes, not entries, from the start of the palette: 04 reads bytes 8 and 9
  // of the block, E0 07.
  EXPECT_EQ(p.PixelColour(0, 0), 0x07E0) << "byte 4 is palette entry 2";
  EXPECT_EQ(p.PixelColour(1, 0), 0x0000);
  EXPECT_EQ(p.PixelColour(2, 0), 0xF800);
}

TEST(PictureForms, WritersLayTheFieldsWhereTheReadersLookForThem) {
  const std::vector<uint16_t> pixels16 = {0x1234, 0xF800, 0x0001, 0xFFFF, 0x0000, 0x8000};
  const std::vector<uint8_t> bm = datakit::WritePicture16(3, 2, pixels16);
  ASSERT_EQ(bm.size(), 4u + 12u);
  Picture16 p16;
  ASSERT_TRUE(ReadPicture16(bm.data(), bm.size(), p16));
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(p16.Pixel(k % 3, k / 3), pixels16[k]) << "pixel " << k;

  const datakit::Palette128 palette = SomePalette();
  // Only even bytes may be stored. 254 reaches the last entry, 127, and the pair of 10s must stay
  // two bytes, as the size check below shows.
  const std::vector<uint8_t> bytes8 = {0, 2, 254, 10, 10, 128};
  const std::vector<uint8_t> pbm = datakit::WritePicture8(2, 3, palette, bytes8);
  ASSERT_EQ(pbm.size(), 260u + 6u);
  Picture8 p8;
  ASSERT_TRUE(ReadPicture8(pbm.data(), pbm.size(), p8));
  for (uint32_t k = 0; k < 6; ++k) {
    EXPECT_EQ(p8.PixelByte(k % 2, k / 2), bytes8[k]);
    EXPECT_EQ(p8.PixelColour(k % 2, k / 2), palette[bytes8[k] / 2]) << "pixel " << k;
  }
}

TEST(PictureForms, HeadersThatDoNotFitTheirBytesAreRefused) {
  struct Case { const char* what; std::vector<uint8_t> bytes; bool is16; };
  const std::vector<uint8_t> good16 = Hex("02 00 01 00 11 11 22 22");
  const std::vector<uint8_t> good8 = Cat({Header8(2, 1), Hex("02 04")});
  // The zero-width rows carry exactly the bytes their header asks for, 4 + 0 and 260 + 0, so a
  // length check alone would let them through; zero has to be refused on its own. 65535 x 65535 is
  // beyond a 32-bit int, in which two uint16_t operands are multiplied, so that size has to be
  // worked out in a wider type.
  const Case cases[] = {
      {"16: shorter than its header", Hex("02 00 01"), true},
      {"16: one pixel missing", Hex("02 00 01 00 11 11"), true},
      {"16: width 0", Hex("00 00 01 00"), true},
      {"16: height 0", Hex("01 00 00 00 11 11"), true},
      {"16: 65535 x 65535 on a few bytes", Hex("FF FF FF FF 11 11"), true},
      {"8: shorter than its header", std::vector<uint8_t>(good8.begin(), good8.begin() + 259), false},
      {"8: one pixel byte missing", std::vector<uint8_t>(good8.begin(), good8.end() - 1), false},
      {"8: width 0", Header8(0, 1), false},
  };
  for (const Case& c : cases) {
    if (c.is16) {
      Picture16 p;
      EXPECT_FALSE(ReadPicture16(c.bytes.data(), c.bytes.size(), p)) << c.what;
    } else {
      Picture8 p;
      EXPECT_FALSE(ReadPicture8(c.bytes.data(), c.bytes.size(), p)) << c.what;
    }
  }
  // The good pictures differ from the cut rows above only in the missing bytes, which shows that
  // those refusals come from the cut and not from some other field.
  Picture16 p16;
  Picture8 p8;
  EXPECT_TRUE(ReadPicture16(good16.data(), good16.size(), p16)) << "the uncut pictures are fine";
  EXPECT_TRUE(ReadPicture8(good8.data(), good8.size(), p8));
}

// ---------------------------------------------------------------- UnpackPicture

struct PackedCase {
  const char* what;
  uint16_t w, h;
  std::string items;     // hex
  std::string expected;  // hex, the w x h pixel bytes
  bool ok;
};

TEST(UnpackPicture, HandWrittenItems) {
  // An item is one even byte, or an odd byte with a count. "05 00 08 03 02" reads as a run of 04
  // zero times, the literal 08 and a run of 02 twice. In the last row, 02, 05 02 and 00 fill four
  // of the six pixels, so 11 03 may add only two of its three.
  const PackedCase cases[] = {
      {"even bytes are literals", 4, 1, "00 02 FE 10", "00 02 FE 10", true},
      {"an odd byte and a count make a run of byte - 1", 2, 2, "07 04", "06 06 06 06", true},
      {"a run of count 0 produces nothing and the next item follows", 3, 1, "05 00 08 03 02",
       "08 02 02", true},
      {"a literal 00 is an ordinary pixel, not an escape", 4, 1, "00 00 01 02", "00 00 00 00", true},
      {"a run asking for more than is left is cut at w x h", 3, 1, "02 09 09", "02 08 08", true},
      {"input after the last pixel is never read", 2, 1, "04 04 | 99 99 99", "04 04", true},
      {"runs and literals across rows, the last run cut", 3, 2, "02 05 02 00 11 03", "02 04 04 00 10 10",
       true},
  };
  for (const PackedCase& c : cases) {
    const std::vector<uint8_t> packed = Cat({Header8(c.w, c.h), Hex(c.items)});
    const std::vector<uint8_t> want = Hex(c.expected);
    // The target is exactly as large as header and pixels, so one pixel too many would land in the
    // canary. The cast makes the product a size_t.
    const size_t need = kPicture8HeaderBytes + size_t(c.w) * c.h;
    Guarded<uint8_t> out(need, 0xEE, 0x5A);
    EXPECT_EQ(UnpackPicture(packed.data(), packed.size(), out.get(), need), c.ok) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what << ": written past w x h";
    EXPECT_EQ(0, std::memcmp(out.get(), packed.data(), kPicture8HeaderBytes))
        << c.what << ": the 260-byte header is copied unchanged";
    const std::vector<uint8_t> got(out.get() + kPicture8HeaderBytes, out.get() + need);
    EXPECT_EQ(picfix::Rows8(got.data(), got.size(), 1), picfix::Rows8(want.data(), want.size(), 1))
        << c.what;
  }
}

TEST(UnpackPicture, ALongRunOfFFCounts255Pixels) {
  // FF FF: byte FE repeated 255 times.
  const std::vector<uint8_t> packed = Cat({Header8(256, 1), Hex("FF FF 02")});
  // Room for 256 pixels: 255 from the run and one for the literal 02.
  Guarded<uint8_t> out(260 + 256, 0xEE, 0x5A);
  ASSERT_TRUE(UnpackPicture(packed.data(), packed.size(), out.get(), out.usable));
  for (size_t k = 0; k < 255; ++k) ASSERT_EQ(out.get()[260 + k], 0xFE) << "pixel " << k;
  // A run one pixel longer would have put FE here, and a count read as signed would be -1.
  EXPECT_EQ(out.get()[260 + 255], 0x02);
  EXPECT_TRUE(out.TailIntact());
}

TEST(UnpackPicture, DamagedInputStopsInsideBothBuffers) {
  struct Case {
    const char* what;
    std::vector<uint8_t> packed;
    size_t capacity;
    bool writesNothing;  // refused before the first byte
  };
  // In the second row the target is one byte short of the 360 that 10 x 10 needs, while the items
  // themselves, 100 pixels of 02, are complete. The last three rows have exactly enough room, so
  // what fails there is the input: 02 04 gives two of four pixels, and 02 03 ends before the
  // count.
  const Case cases[] = {
      {"shorter than the header", std::vector<uint8_t>(259, 0), 1000, true},
      {"w x h larger than the target", Cat({Header8(10, 10), Hex("03 64")}), 260 + 99, true},
      {"65535 x 65535 into a small target", Cat({Header8(65535, 65535), Hex("03 FF")}), 1000, true},
      {"width 0", Cat({Header8(0, 5), Hex("02")}), 1000, true},
      {"height 0", Cat({Header8(5, 0), Hex("02")}), 1000, true},
      {"items end before w x h", Cat({Header8(4, 1), Hex("02 04")}), 264, false},
      {"a run without its count", Cat({Header8(4, 1), Hex("02 03")}), 264, false},
      {"no items at all", Header8(1, 1), 261, false},
  };
  for (const Case& c : cases) {
    Guarded<uint8_t> out(c.capacity, 0xEE, 0x5A);
    EXPECT_FALSE(UnpackPicture(c.packed.data(), c.packed.size(), out.get(), c.capacity)) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what;
    // Input that runs out halfway may leave part of the picture behind, so the contents are
    // checked only where the header itself is refused.
    if (c.writesNothing) {
      bool untouched = true;
      for (size_t k = 0; k < c.capacity; ++k) untouched &= out.get()[k] == 0xEE;
      EXPECT_TRUE(untouched) << c.what << ": a refused header writes nothing";
    }
  }
}

TEST(UnpackPicture, WriterRoundTrips) {
  // Stretches of every length class: single bytes, pairs, the run threshold, more than 255.
  std::vector<uint8_t> pixels;
  const uint8_t values[] = {0, 2, 0xFE, 0x80, 0};
  const size_t lengths[] = {1, 2, 3, 255, 256, 600, 7};
  // The values repeat after five, so the stretches of 256 and 600 are both 0 and join into one of
  // 856, which needs several runs, as a count byte holds at most 255.
  for (size_t i = 0; i < 7; ++i) pixels.insert(pixels.end(), lengths[i], values[i % 5]);
  // The stretches add up to 1124 pixels; 36 more fill the last row of 40, which gives 29 rows. The
  // mask clears bit 0 because an odd byte would start a run.
  for (uint32_t k = 0; pixels.size() % 40 != 0; ++k) pixels.push_back(uint8_t((k * 37) & 0xFE));
  const uint16_t w = 40, h = uint16_t(pixels.size() / 40);
  const datakit::Palette128 palette = SomePalette();
  const std::vector<uint8_t> plain = datakit::WritePicture8(w, h, palette, pixels);
  // At 1 even a single pixel may be written as a run, at 3 pairs stay literals, and at 100000 no
  // stretch is long enough.
  for (size_t minRun : {size_t(1), size_t(3), size_t(100000)}) {
    const std::vector<uint8_t> packed = datakit::WritePackedPicture8(w, h, palette, pixels, {}, minRun);
    Guarded<uint8_t> out(plain.size(), 0xEE, 0x5A);
    ASSERT_TRUE(UnpackPicture(packed.data(), packed.size(), out.get(), out.usable)) << "minRun " << minRun;
    EXPECT_EQ(out.Usable(), plain) << "minRun " << minRun;
    EXPECT_TRUE(out.TailIntact());
    if (minRun == 100000) {
      EXPECT_EQ(packed.size(), plain.size()) << "all literals";
    } else if (minRun == 3) {
      EXPECT_LT(packed.size(), plain.size() / 2) << "the long stretches were packed";
    }
  }
  // An unpacked picture passes through unchanged, because its bytes are all even.
  Guarded<uint8_t> again(plain.size(), 0xEE, 0x5A);
  ASSERT_TRUE(UnpackPicture(plain.data(), plain.size(), again.get(), again.usable));
  EXPECT_EQ(again.Usable(), plain);
}

TEST(UnpackPicture, DamagedWriterOutputIsRefused) {
  const datakit::Palette128 palette = SomePalette();
  const std::vector<uint8_t> pixels(64, 0x10);
  struct Case { const char* what; datakit::PictureDamage damage; };
  // Each row sets one of width, height and cut length. 9 x 8 pixels are 72, and the target has
  // room for 64. A cut at 261 leaves one item byte, which as a literal makes one pixel and as the
  // start of a run lacks its count.
  const Case cases[] = {
      {"width grown past the target", {uint16_t(9), std::nullopt, std::nullopt}},
      {"height grown past the target", {std::nullopt, uint16_t(9), std::nullopt}},
      {"cut inside the items", {std::nullopt, std::nullopt, size_t(261)}},
      {"cut inside the header", {std::nullopt, std::nullopt, size_t(100)}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> packed = datakit::WritePackedPicture8(8, 8, palette, pixels, c.damage);
    Guarded<uint8_t> out(260 + 64, 0xEE, 0x5A);
    EXPECT_FALSE(UnpackPicture(packed.data(), packed.size(), out.get(), out.usable)) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what;
  }
  EXPECT_THROW(datakit::WritePicture8(2, 1, palette, {2, 3}), std::invalid_argument)
      << "an odd pixel byte cannot be stored: a reader would take it for a run";
}

// ---------------------------------------------------------------- UnpackFrameRle

struct RleCase {
  const char* what;
  std::string packed;    // hex, header included
  std::string expected;  // hex, the whole expanded frame
  bool ok;
};

TEST(UnpackFrameRle, HandWrittenFrames) {
  // The first four bytes are the expanded size with the 8-byte header included: 0C leaves 4 bytes
  // to make, and 01 followed by FF 02 03 makes exactly 1 + 3. The second four bytes are copied as
  // they are, and anything after the last needed byte is ignored, such as 77 77.
  const RleCase cases[] = {
      {"plain bytes are themselves", "0B 00 00 00 07 00 00 00 | 01 02 03", "0B 00 00 00 07 00 00 00 | 01 02 03",
       true},
      {"FF v n repeats v n times", "0C 00 00 00 00 00 00 00 | 01 FF 02 03", "0C 00 00 00 00 00 00 00 | 01 02 02 02",
       true},
      {"FF v 0 produces nothing", "0A 00 00 00 00 00 00 00 | FF 07 00 05 06",
       "0A 00 00 00 00 00 00 00 | 05 06", true},
      {"FF FF n is how FF bytes are made", "0A 00 00 00 00 00 00 00 | FF FF 02", "0A 00 00 00 00 00 00 00 | FF FF",
       true},
      {"a run exactly reaching size - 8 stops there", "0C 00 00 00 00 00 00 00 | FF 09 04 | 77 77",
       "0C 00 00 00 00 00 00 00 | 09 09 09 09", true},
      {"a run asking for more than is left is cut", "0B 00 00 00 00 00 00 00 | 01 FF 02 09",
       "0B 00 00 00 00 00 00 00 | 01 02 02", true},
      {"size 8: nothing after the header", "08 00 00 00 03 00 00 00 | 01 02", "08 00 00 00 03 00 00 00", true},
  };
  for (const RleCase& c : cases) {
    const std::vector<uint8_t> packed = Hex(c.packed);
    const std::vector<uint8_t> want = Hex(c.expected);
    Guarded<uint8_t> out(want.size(), 0xEE, 0x5A);
    // The target is larger than the frame: the size field alone limits what is written.
    const size_t capacity = want.size() + out.kTail;
    EXPECT_EQ(UnpackFrameRle(packed.data(), packed.size(), out.get(), capacity), c.ok) << c.what;
    EXPECT_EQ(out.Usable(), want) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what << ": written past size";
  }
}

TEST(UnpackFrameRle, DamagedFramesStopInsideBothBuffers) {
  struct Case {
    const char* what;
    std::string packed;
    size_t capacity;
    bool writesNothing;
  };
  // Size 4 less the header would be -4, a huge number when unsigned. 41 is 65, one more than the
  // target of 64, though FF 01 39 would supply all 57 bytes behind the header, so that row can
  // only be refused by comparing the size with the target.
  const Case cases[] = {
      {"shorter than the header", "0C 00 00 00 00 00 00", 64, true},
      {"size below 8 would wrap the length", "04 00 00 00 00 00 00 00 | 01", 64, true},
      {"size 0", "00 00 00 00 00 00 00 00", 64, true},
      {"size past the target", "41 00 00 00 00 00 00 00 | FF 01 39", 64, true},
      {"a 4 GB size", "FF FF FF FF 00 00 00 00 | FF 01 FF", 64, true},
      {"packed bytes end early", "0C 00 00 00 00 00 00 00 | 01 02", 64, false},
      {"an escape without its count", "0C 00 00 00 00 00 00 00 | 01 FF 02", 64, false},
      {"an escape alone at the end", "0C 00 00 00 00 00 00 00 | 01 FF", 64, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> packed = Hex(c.packed);
    Guarded<uint8_t> out(c.capacity, 0xEE, 0x5A);
    EXPECT_FALSE(UnpackFrameRle(packed.data(), packed.size(), out.get(), c.capacity)) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what;
    if (c.writesNothing) {
      bool untouched = true;
      for (size_t k = 0; k < c.capacity; ++k) untouched &= out.get()[k] == 0xEE;
      EXPECT_TRUE(untouched) << c.what << ": a refused header writes nothing";
    }
  }
}

TEST(UnpackFrameRle, WriterRoundTrips) {
  // A delta frame whose run bytes hold every kind of stretch, FF bytes alone and in runs.
  std::vector<datakit::DeltaRun> runs;
  runs.push_back({0, std::vector<uint8_t>(200, 0x00)});
  runs.push_back({255, {0xFF}});
  runs.push_back({3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 2, 3, 3, 3}});
  runs.push_back({0xFF, std::vector<uint8_t>(255, 0xFF)});
  runs.push_back({7, std::vector<uint8_t>(255, 0x42)});
  const std::vector<uint8_t> delta = datakit::WriteDeltaFrame(1234, runs);
  // At 100000 no stretch is long enough for a run, yet each FF still has to be written as an
  // escape, since a plain FF would be read as the start of one.
  for (size_t minRun : {size_t(1), size_t(4), size_t(100000)}) {
    const std::vector<uint8_t> rle = datakit::WriteRleFrame(delta, {}, minRun);
    Guarded<uint8_t> out(delta.size(), 0xEE, 0x5A);
    ASSERT_TRUE(UnpackFrameRle(rle.data(), rle.size(), out.get(), out.usable)) << "minRun " << minRun;
    EXPECT_EQ(out.Usable(), delta) << "minRun " << minRun;
    EXPECT_TRUE(out.TailIntact());
  }
  // The FF is a stretch of 1, below the minimum of 4, and is escaped all the same. Three bytes
  // grow to five, while the size field stays 0B, the expanded length.
  const std::vector<uint8_t> lone = datakit::WriteRleFrame(Hex("0B 00 00 00 00 00 00 00 | 01 FF 02"), {}, 4);
  EXPECT_EQ(lone, Hex("0B 00 00 00 00 00 00 00 | 01 FF FF 01 02")) << "a lone FF is escaped as FF FF 01";
}

TEST(UnpackFrameRle, DamagedWriterOutputIsRefused) {
  const std::vector<uint8_t> delta = datakit::WriteDeltaFrame(0, {{0, std::vector<uint8_t>(40, 6)}});
  struct Case { const char* what; datakit::FrameDamage damage; };
  // A cut at 10 leaves two bytes behind the header, too few for even one complete escape.
  const Case cases[] = {
      {"cut inside the packed bytes", {std::nullopt, std::nullopt, size_t(10)}},
      {"size grown past the packed bytes", {uint32_t(delta.size() + 1), std::nullopt, std::nullopt}},
      {"size below 8", {uint32_t(7), std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> rle = datakit::WriteRleFrame(delta, c.damage);
    // One byte of extra room lets the grown size pass the target check, so that row has to fail on
    // the packed bytes running out.
    Guarded<uint8_t> out(delta.size() + 1, 0xEE, 0x5A);
    EXPECT_FALSE(UnpackFrameRle(rle.data(), rle.size(), out.get(), out.usable)) << c.what;
    EXPECT_TRUE(out.TailIntact()) << c.what;
  }
}

}  // namespace
