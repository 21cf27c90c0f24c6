// Frame streams: the header, the chunk walk, each chunk type's payload, and the ways a damaged
// stream ends. A small player below acts on every chunk in order, as the menu animation and
// the scene films do, and keeps a picture of each frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "picture_fixture.h"

using picfix::Cat;
using picfix::Glyphs16;
using picfix::Hex;

namespace {

// The stream in a heap block of exactly its size, so a read past its end is caught.
struct Exact {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size;
  // An empty stream still gets a block of one byte, so the pointer is real while size is 0. memcpy
  // is skipped then, since an empty vector's data may be null.
  explicit Exact(const std::vector<uint8_t>& v) : bytes(new uint8_t[v.size() ? v.size() : 1]), size(v.size()) {
    if (!v.empty()) std::memcpy(bytes.get(), v.data(), v.size());
  }
};

struct Played {
  std::vector<int> types;                         // every chunk visited, in order
  std::vector<std::vector<std::string>> frames;   // the picture after each frame chunk
  std::vector<FlxRect> rects;
  bool reachedEnd = false;  // the walk ended at the stream's last byte, not at a bad chunk
  // Turns false at the first payload that is refused and stays so. A stream with no payload to
  // apply leaves it true.
  bool framesApplied = true;
};

// Walks the chunks by their own Next offsets until ReadFlxChunk refuses one, applying each to one
// palette and one picture that carry over between frames. A refused header returns the empty
// result, with reachedEnd false.
Played Play(const std::vector<uint8_t>& streamBytes, uint16_t w, uint16_t h) {
  Played out;
  const Exact exact(streamBytes);
  FlxStream stream;
  if (!ReadFlxStream(exact.bytes.get(), exact.size, stream)) return out;
  uint16_t palette[kFramePaletteColours];
  // Each colour carries its index in the low bits, so a picture can be read as indices: 0xA005
  // shows as 5. The background 0x7777 is none of these colours and shows as a dot.
  for (size_t i = 0; i < kFramePaletteColours; ++i) palette[i] = uint16_t(0xA000 | i);
  std::vector<uint16_t> picture(size_t(w) * h, 0x7777);
  std::vector<uint8_t> unpacked(4096);
  size_t position = kFlxHeaderBytes;
  FlxChunk chunk;
  while (ReadFlxChunk(stream, position, chunk)) {
    // Guards against a chunk whose Next does not move forward, which would otherwise hang the test
    // instead of failing it.
    if (out.types.size() == 1000) {
      ADD_FAILURE() << "the walk is stuck at offset " << position;
      break;
    }
    out.types.push_back(chunk.Type);
    switch (chunk.Type) {
      case kFlxPalette:
        out.framesApplied &= ReadFlxPalette(chunk, palette);
        break;
      case kFlxRect: {
        FlxRect r;
        out.framesApplied &= ReadFlxRect(chunk, r);
        out.rects.push_back(r);
        break;
      }
      case kFlxRleFrame:
        // The && keeps a frame that did not unpack from being drawn. The &= does not skip its
        // right side, so chunks after a refused one are still applied.
        out.framesApplied &= UnpackFrameRle(chunk.Frame, chunk.FrameBytes, unpacked.data(), unpacked.size()) &&
                             ApplyDelta(unpacked.data(), unpacked.size(), picture.data(), picture.size(), palette);
        break;
      case kFlxDeltaFrame:
        out.framesApplied &= ApplyDelta(chunk.Frame, chunk.FrameBytes, picture.data(), picture.size(), palette);
        break;
      default:
        break;
    }
    // Frame chunks are the types up to the packed one, 0 to 2. The empty frame is recorded too, as
    // a repeat of the picture before it.
    if (chunk.Type <= kFlxRleFrame) out.frames.push_back(Glyphs16(picture.data(), w, h, 0x7777));
    position = chunk.Next;
  }
  out.reachedEnd = position == exact.size;
  return out;
}

datakit::Palette256 Marked(uint16_t (*entry)(size_t)) {
  datakit::Palette256 p{};
  for (size_t i = 0; i < p.size(); ++i) p[i] = entry(i);
  return p;
}

// ---------------------------------------------------------------- hand-written

TEST(FlxStream, HandWrittenStream) {
  // A palette chunk whose first 16 entries name index i ^ 15, so its effect shows.
  std::vector<uint8_t> palette = Hex("04 00 06 02 00 00");
  // The length 0x206 is 518: 6 bytes of chunk header and 256 colours of two bytes, low byte first.
  // Index 7 becomes 0xA008, because 7 ^ 15 is 8.
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t c = uint16_t(0xA000 | ((i ^ 15) & 15));
    palette.push_back(uint8_t(c));
    palette.push_back(uint8_t(c >> 8));
  }
  // The first line is the 20-byte stream header. Every chunk then starts with a two-byte type and
  // a four-byte length that counts those 6 bytes too: the rectangle has 6 + 8 = 14, or 0E.
  const std::vector<uint8_t> bytes = Cat({
      Hex("00 00 00 00 | 03 00 | 02 00 | 01 00 | 00 00 00 | 03 | 00 00 00 00 00 00"),  // 3 frames, 2 x 1, mode 3
      Hex("03 00 0E 00 00 00 | 01 00 FE FF 02 00 01 00"),  // rectangle (1, -2, 2, 1)
      palette,
      Hex("07 00 08 00 00 00 | AA BB"),                     // unknown: passed over
      Hex("00 00 06 00 00 00"),                             // empty frame
      Hex("02 00 13 00 00 00 | 0B 00 00 00 01 00 00 00 | FF 00 01 01 07"),  // packed: start 1, 00 01 07
      // Delta frame from byte 2: its size is the chunk length 14, so it claims the 2 bytes
      // after the stream's end, which are never read.
      Hex("01 00 0E 00 00 00 | 00 00 00 00 | 00 02 05 06"),
  });
  FlxStream stream;
  ASSERT_TRUE(ReadFlxStream(bytes.data(), bytes.size(), stream));
  EXPECT_EQ(stream.FrameCount, 3);
  EXPECT_EQ(stream.Width, 2);
  EXPECT_EQ(stream.Height, 1);
  EXPECT_EQ(stream.Mode, kFlxModeFading);

  const Played p = Play(bytes, 2, 1);
  EXPECT_EQ(p.types, (std::vector<int>{3, 4, 7, 0, 2, 1}));
  ASSERT_EQ(p.rects.size(), 1u);
  EXPECT_EQ(p.rects[0].X, 1);
  EXPECT_EQ(p.rects[0].Y, -2) << "rectangle values are signed";
  EXPECT_EQ(p.rects[0].Width, 2);
  EXPECT_EQ(p.rects[0].Height, 1);
  // Pixel 1 gets index 7, which this palette shows as 8. Then 5 and 6 fill both pixels and show as
  // A and 9. With the player's starting palette they would read 7, 5 and 6.
  const std::vector<std::vector<std::string>> want = {{".."}, {".8"}, {"A9"}};
  EXPECT_EQ(p.frames, want) << "empty frame, then index 7, then 5 and 6, through the stream's palette";
  EXPECT_TRUE(p.reachedEnd);
  EXPECT_TRUE(p.framesApplied);
}

// ---------------------------------------------------------------- from the writer

std::vector<uint8_t> FourThreeTwoOneZeroSevenOne(const datakit::FlxHeader& header) {
  using namespace datakit;
  // Eight pixels from pixel 0, which is the whole 4 x 2 picture; later frames change only parts of
  // it.
  const std::vector<uint8_t> first = WriteDeltaFrame(0, {{0, {1, 1, 1, 1, 2, 2, 2, 2}}});
  return WriteFlxStream(header, {
                                    FlxPaletteChunk(Marked([](size_t i) { return uint16_t(0xA000 | i); })),
                                    FlxRectChunk(1, 0, 2, 2),
                                    FlxRleChunk(WriteRleFrame(first)),
                                    FlxDeltaChunk(WriteDeltaFrame(1, {{0, {3, 4}}})),
                                    FlxEmptyChunk(),
                                    FlxRawChunk(7, {1, 2, 3}),
                                    FlxDeltaChunk(WriteDeltaFrame(6, {{0, {5, 6}}})),
                                });
}

// Follows the picture through every frame. Pixel numbers run on over the rows, so the last delta,
// at pixel 6 of a picture 4 wide, lands in row 1 at column 2.
TEST(FlxStream, WriterStreamFrameByFrame) {
  datakit::FlxHeader header;
  header.width = 4;
  header.height = 2;
  header.mode = kFlxModeCornerRect;
  const std::vector<uint8_t> bytes = FourThreeTwoOneZeroSevenOne(header);
  FlxStream stream;
  ASSERT_TRUE(ReadFlxStream(bytes.data(), bytes.size(), stream));
  EXPECT_EQ(stream.FrameCount, 4) << "types 0, 1 and 2 are frames";
  EXPECT_EQ(stream.Width, 4);
  EXPECT_EQ(stream.Height, 2);
  EXPECT_EQ(stream.Mode, kFlxModeCornerRect);

  const Played p = Play(bytes, 4, 2);
  EXPECT_EQ(p.types, (std::vector<int>{4, 3, 2, 1, 0, 7, 1}));
  const std::vector<std::vector<std::string>> want = {
      {"1111", "2222"},  // packed frame
      {"1341", "2222"},  // delta frame starting at pixel 1
      {"1341", "2222"},  // empty frame draws nothing
      {"1341", "2256"},  // the last chunk: its frame reaches past the stream's end
  };
  EXPECT_EQ(p.frames, want);
  EXPECT_TRUE(p.reachedEnd);
  EXPECT_TRUE(p.framesApplied);
  ASSERT_EQ(p.rects.size(), 1u);
  EXPECT_EQ(p.rects[0].X, 1);
  EXPECT_EQ(p.rects[0].Height, 2);
}

TEST(FlxStream, UnreadHeaderBytesChangeNothing) {
  datakit::FlxHeader plain, filled;
  plain.width = filled.width = 4;
  plain.height = filled.height = 2;
  filled.unusedFill = 0xAA;
  const std::vector<uint8_t> a = FourThreeTwoOneZeroSevenOne(plain), b = FourThreeTwoOneZeroSevenOne(filled);
  // Makes sure the fill did change the bytes; if it had not, the comparisons below would prove
  // nothing.
  ASSERT_NE(a, b);
  FlxStream sa, sb;
  ASSERT_TRUE(ReadFlxStream(a.data(), a.size(), sa));
  ASSERT_TRUE(ReadFlxStream(b.data(), b.size(), sb));
  EXPECT_EQ(sb.FrameCount, sa.FrameCount);
  EXPECT_EQ(sb.Width, sa.Width);
  EXPECT_EQ(sb.Height, sa.Height);
  EXPECT_EQ(sb.Mode, sa.Mode);
  EXPECT_EQ(Play(a, 4, 2).frames, Play(b, 4, 2).frames);
}

// ---------------------------------------------------------------- damage

TEST(FlxStream, BadChunksEndTheStream) {
  datakit::FlxHeader header;
  header.width = 4;
  header.height = 2;
  const std::vector<uint8_t> good = FourThreeTwoOneZeroSevenOne(header);
  // Offsets of the chunks in `good`: header 20, palette 518, rectangle 14, then the rest.
  const size_t rect = 20 + 518, rle = rect + 14;
  struct Case {
    const char* what;
    size_t chunkAt;                 // the chunk damaged
    // Optional, because 0 is itself one of the lengths to be tested and cannot mean "leave it
    // alone".
    std::optional<uint32_t> length;  // its length field, when rewritten
    size_t cutTo;                   // 0: not cut
    std::vector<int> types;         // chunks visited before the walk stops
  };
  // The walk needs a length of at least the 6-byte header and no longer than what is left.
  // Whatever comes before the bad chunk is still visited: the palette alone, or the palette and
  // the rectangle.
  const Case cases[] = {
      {"a length of 0 would hold the player on one chunk", rect, 0u, 0, {4}},
      {"a length shorter than the chunk header", rect, 5u, 0, {4}},
      {"a length past the stream", rle, uint32_t(good.size()), 0, {4, 3}},
      {"the stream cut inside a chunk", rle, std::nullopt, rle + 10, {4, 3}},
      {"the stream cut inside a chunk header", rle, std::nullopt, rle + 3, {4, 3}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // The length stands two bytes into the chunk, after its type.
    if (c.length) datakit::SetLe32At(bytes, c.chunkAt + 2, *c.length);
    if (c.cutTo) bytes.resize(c.cutTo);
    const Played p = Play(bytes, 4, 2);
    EXPECT_EQ(p.types, c.types) << c.what;
    EXPECT_FALSE(p.reachedEnd) << c.what << ": the walk stopped at the bad chunk";
  }

  FlxStream stream;
  EXPECT_FALSE(ReadFlxStream(good.data(), 19, stream)) << "shorter than the header";
  ASSERT_TRUE(ReadFlxStream(good.data(), good.size(), stream));
  FlxChunk chunk;
  EXPECT_FALSE(ReadFlxChunk(stream, good.size() + 100, chunk)) << "a position past the stream";
  EXPECT_FALSE(ReadFlxChunk(stream, good.size(), chunk)) << "the end of the stream";
}

// Here the chunk lengths are right and only the payload is bad. An empty frame follows each one,
// so reachedEnd shows that the walk passed over the refused chunk.
TEST(FlxStream, ShortPayloadsAreRefused) {
  using namespace datakit;
  struct Case { const char* what; FlxChunkBytes chunk; };
  std::vector<Case> cases;
  {
    // One byte short of the 512 that 256 colours need.
    FlxChunkBytes c = FlxRawChunk(4, std::vector<uint8_t>(511, 0));
    cases.push_back({"a palette of 511 bytes", c});
  }
  cases.push_back({"a rectangle of 7 bytes", FlxRawChunk(3, std::vector<uint8_t>(7, 0))});
  cases.push_back({"a delta chunk shorter than a frame header", FlxRawChunk(1, {0, 0})});
  cases.push_back({"a packed frame chunk shorter than a frame header", FlxRawChunk(2, {0x10, 0, 0, 0})});
  // The first four bytes give an unpacked size of 0x10000, or 65,536, against the player's buffer
  // of 4,096.
  cases.push_back({"a packed frame larger than the unpack buffer",
                   FlxRleChunk(Hex("00 00 01 00 00 00 00 00 | FF 00 FF"))});
  // Three pixels from pixel 6 end at pixel 8, and a 4 x 2 picture stops at 7.
  cases.push_back({"a delta frame writing past the picture",
                   FlxDeltaChunk(WriteDeltaFrame(6, {{0, {1, 2, 3}}}))});
  for (const Case& c : cases) {
    FlxHeader header;
    header.width = 4;
    header.height = 2;
    const Played p = Play(WriteFlxStream(header, {c.chunk, FlxEmptyChunk()}), 4, 2);
    EXPECT_FALSE(p.framesApplied) << c.what;
    EXPECT_TRUE(p.reachedEnd) << c.what << ": a short payload is refused, the walk goes on by its length";
  }

  uint16_t palette[kFramePaletteColours];
  FlxRect rect;
  const std::vector<uint8_t> bytes = WriteFlxStream({}, {FlxRectChunk(1, 2, 3, 4)});
  FlxStream stream;
  FlxChunk chunk;
  ASSERT_TRUE(ReadFlxStream(bytes.data(), bytes.size(), stream));
  ASSERT_TRUE(ReadFlxChunk(stream, kFlxHeaderBytes, chunk));
  EXPECT_FALSE(ReadFlxPalette(chunk, palette)) << "a rectangle is not a palette";
  EXPECT_TRUE(ReadFlxRect(chunk, rect));
  EXPECT_EQ(chunk.Frame, nullptr) << "only frame chunks have a frame";
}

}  // namespace
