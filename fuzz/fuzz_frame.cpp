// The frame readers over any bytes: a delta frame applied to a target of any size (linear,
// through a window, keyed over a background, as index bytes), a packed frame expanded into a
// block of its stated size and then applied, and a frame stream walked chunk by chunk as the
// players walk it. Every target is a block of exactly its size, so a pixel written or read
// outside it is caught; the readers must stop inside both.
//
// Input: a byte that picks the reader, 8 bytes of target geometry, then the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/pictures.h"
#include "shell/bytes.h"

namespace {

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// The largest frame target in the game: the 1024 x 480 back buffer.
constexpr size_t kTargetLimit = 1024 * 480;
// The largest packed frame the players expand: a 640 x 480 frame with its header.
constexpr uint32_t kExpandLimit = 8 + 640 * 480;

struct Geometry {
  uint16_t w, x, y, pitch;
  size_t count;
};

// Small targets mostly, so that runs reach their edges.
Geometry ReadGeometry(const uint8_t* g) {
  Geometry r;
  r.w = uint16_t(g[0] % 65);
  r.x = uint16_t(g[1] % 33);
  r.y = uint16_t(g[2] % 33);
  r.pitch = uint16_t(r.w + g[3] % 9);
  r.count = Le16(g + 4) % 4097;
  if (g[6] == 0xFF) r.count = kTargetLimit;  // now and then the whole back buffer
  return r;
}

uint16_t Palette[kFramePaletteColours];

void ApplyAll(const uint8_t* frame, size_t bytes, const Geometry& g) {
  std::vector<uint16_t> pixels(g.count);
  std::vector<uint16_t> background(g.count, 0x1234);
  std::vector<uint8_t> indices(g.count);
  ApplyDelta(frame, bytes, pixels.data(), pixels.size(), Palette);
  ApplyDeltaWindow(g.w, frame, bytes, g.x, g.y, g.pitch, pixels.data(), pixels.size(), Palette);
  ApplyDeltaWindowKey(g.w, frame, bytes, g.x, g.y, g.pitch, pixels.data(), pixels.size(), Palette,
                      background.data(), background.size());
  // A background smaller than the target bounds both.
  ApplyDeltaWindowKey(g.w, frame, bytes, g.x, g.y, g.pitch, pixels.data(), pixels.size(), Palette,
                      background.data(), background.size() / 2);
  ApplyDelta8(frame, bytes, indices.data(), indices.size());
}

void DeltaCase(const uint8_t* data, size_t size, const Geometry& g) {
  DeltaFrame f;
  if (ReadDeltaFrame(data, size, f)) {
    Require(f.Size >= kDeltaFrameHeaderBytes);
    Require(f.RunBytes + kDeltaFrameHeaderBytes <= size && f.RunBytes + kDeltaFrameHeaderBytes <= f.Size);
  }
  ApplyAll(data, size, g);
}

void RleCase(const uint8_t* data, size_t size, const Geometry& g) {
  RleFrame f;
  if (!ReadRleFrame(data, size, f)) return;
  Require(f.PackedBytes + kDeltaFrameHeaderBytes == size);
  if (f.Size > kExpandLimit) return;
  // One byte short of the stated size is refused.
  std::vector<uint8_t> small(f.Size - 1);
  Require(!UnpackFrameRle(data, size, small.data(), small.size()));
  std::vector<uint8_t> frame(f.Size);
  if (UnpackFrameRle(data, size, frame.data(), frame.size())) ApplyAll(frame.data(), frame.size(), g);
}

// As the scene's film elements and the front end walk a stream: chunks in order, palettes
// and rectangles read, frames applied to a picture of the stream's size.
void FlxCase(const uint8_t* data, size_t size) {
  FlxStream s;
  if (!ReadFlxStream(data, size, s)) return;
  const size_t pixelCount = std::min(size_t(s.Width) * s.Height, kTargetLimit);
  std::vector<uint16_t> pixels(pixelCount);
  std::vector<uint8_t> work;
  size_t position = kFlxHeaderBytes;
  FlxChunk c;
  for (int n = 0; n < 512 && ReadFlxChunk(s, position, c); ++n) {
    Require(c.Position == position && c.Next == position + c.Length && c.Next <= size);
    Require(c.Length >= kFlxChunkHeaderBytes);
    if (c.Frame) Require(c.Frame >= data && c.Frame + c.FrameBytes <= data + size);
    FlxRect rect;
    if (c.Type == kFlxPalette) {
      ReadFlxPalette(c, Palette);
    } else if (c.Type == kFlxRect) {
      ReadFlxRect(c, rect);
    } else if (c.Type == kFlxDeltaFrame && c.Frame) {
      ApplyDelta(c.Frame, c.FrameBytes, pixels.data(), pixels.size(), Palette);
    } else if (c.Type == kFlxRleFrame && c.Frame) {
      RleFrame rle;
      if (ReadRleFrame(c.Frame, c.FrameBytes, rle) && rle.Size <= kExpandLimit) {
        work.resize(rle.Size);
        if (UnpackFrameRle(c.Frame, c.FrameBytes, work.data(), work.size()))
          ApplyDelta(work.data(), work.size(), pixels.data(), pixels.size(), Palette);
      }
    }
    position = c.Next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  for (size_t k = 0; k < kFramePaletteColours; ++k) Palette[k] = uint16_t(k * 0x0101);
  const Geometry g = ReadGeometry(data + 1);
  // A block of exactly the file's size, so a read past its end is caught.
  std::vector<uint8_t> file(data + 9, data + size);
  switch (data[0] % 3) {
    case 0:
      DeltaCase(file.data(), file.size(), g);
      break;
    case 1:
      RleCase(file.data(), file.size(), g);
      break;
    default:
      FlxCase(file.data(), file.size());
      break;
  }
  return 0;
}
