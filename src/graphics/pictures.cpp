// Picture and frame formats: expanders, delta appliers, palette conversions.
#include "graphics/pictures.h"
#include "shell/bytes.h"

#include <algorithm>
#include <cstring>

#include "graphics/display.h"

namespace {

// Fields sit at odd offsets inside loaded files (a type 1 chunk's frame starts at chunk + 2).
uint16_t ToRgb565(const uint8_t* t) {
  return uint16_t(((t[0] & 0xF8) << 8) | ((t[1] & 0xFC) << 3) | (t[2] >> 3));
}
uint16_t ToRgb555(const uint8_t* t) {
  return uint16_t(((t[0] & 0xF8) << 7) | ((t[1] & 0xF8) << 2) | (t[2] >> 3));
}

// Walks the runs of a delta frame for one kind of target. The target moves its position by a
// skip and writes one pixel per index byte, answering false when the pixel would fall
// outside it.
//
// A pair that ends exactly at the frame's end is never applied: after it the reading point
// has reached the end, which stops the frame before any pixel is written. The same holds
// for a single byte left before the end. So runs are only read while at least 3 bytes of
// the frame remain, and a type 1 stream frame, whose size runs 2 bytes into the next chunk,
// needs nothing past its own chunk.
template <typename Target>
bool WalkDelta(const uint8_t* frame, size_t frameBytes, Target& target) {
  if (frame == nullptr || frameBytes < kDeltaFrameHeaderBytes) return false;
  const size_t end = Le32(frame);
  if (end < kDeltaFrameHeaderBytes) return false;
  target.Begin(Le32(frame + 4));
  const size_t held = std::min(end, frameBytes);  // runs are read only below this
  size_t at = kDeltaFrameHeaderBytes;
  while (end - at >= 3) {
    if (held - at < kFrameRunHeaderBytes) return false;  // the buffer ends inside the frame
    const uint8_t skip = frame[at];
    const uint8_t count = frame[at + 1];
    at += kFrameRunHeaderBytes;
    target.Skip(skip);
    if (count == 0) continue;
    if (held - at < count) return false;  // a run past the frame's end, or past the buffer
    for (uint8_t k = 0; k < count; ++k)
      if (!target.Put(frame[at + k])) return false;
    at += count;
  }
  return true;
}

// Element p of a contiguous buffer.
template <typename Pixel, typename Write>
struct LinearTarget {
  Pixel* pixels;
  size_t count;
  Write write;
  uint64_t position = 0;
  void Begin(uint32_t start) { position = start; }
  void Skip(uint8_t n) { position += n; }
  bool Put(uint8_t index) {
    if (position >= count) return false;
    pixels[position] = write(index, size_t(position));
    ++position;
    return true;
  }
};

// A w-wide window at (x, y) of a pitch-wide buffer. `column` is where the next pixel goes;
// it may equal w, a row end not yet taken.
template <typename Write>
struct WindowTarget {
  uint16_t w, x, y, pitch;
  uint16_t* pixels;
  size_t count;
  Write write;
  uint64_t row = 0, column = 0;
  void Begin(uint32_t start) {
    row = start / w;
    column = start % w;
  }
  void Skip(uint8_t n) {
    column += n;
    if (column > w) {  // one row end at most, as the frames were made for
      column -= w;
      ++row;
    }
  }
  bool Put(uint8_t index) {
    ++column;
    if (column > w) {
      column -= w;
      ++row;
    }
    const uint64_t at = (uint64_t(y) + row) * pitch + x + (column - 1);
    if (at >= count) return false;
    pixels[at] = write(index, size_t(at));
    return true;
  }
};

template <typename Write>
bool ApplyWindow(uint16_t w, const uint8_t* frame, size_t frameBytes, uint16_t x, uint16_t y,
                 uint16_t pitch, uint16_t* pixels, size_t pixelCount, Write write) {
  if (pitch == 0 || w == 0 || pitch < w) return true;
  WindowTarget<Write> target{w, x, y, pitch, pixels, pixels ? pixelCount : 0, write};
  return WalkDelta(frame, frameBytes, target);
}

}  // namespace

// ---------------------------------------------------------------- views

uint16_t Picture16::Pixel(uint32_t x, uint32_t y) const {
  if (Pixels == nullptr || x >= Width || y >= Height) return 0;
  return Le16(Pixels + (size_t(y) * Width + x) * 2);
}

uint16_t Picture8::PaletteColour(uint8_t pixelByte) const {
  if (Palette == nullptr) return 0;
  return Le16(Palette + (pixelByte / 2) * 2);
}

uint8_t Picture8::PixelByte(uint32_t x, uint32_t y) const {
  if (Pixels == nullptr || x >= Width || y >= Height) return 0;
  return Pixels[size_t(y) * Width + x];
}

bool ReadPicture16(const uint8_t* data, size_t size, Picture16& out) {
  if (data == nullptr || size < kPicture16HeaderBytes) return false;
  const uint16_t w = Le16(data), h = Le16(data + 2);
  if (w == 0 || h == 0 || Picture16Bytes(w, h) > size) return false;
  out = {w, h, data + kPicture16HeaderBytes};
  return true;
}

bool ReadPicture8(const uint8_t* data, size_t size, Picture8& out) {
  if (data == nullptr || size < kPicture8HeaderBytes) return false;
  const uint16_t w = Le16(data), h = Le16(data + 2);
  if (w == 0 || h == 0 || Picture8Bytes(w, h) > size) return false;
  out = {w, h, data + kPicture8PaletteOffset, data + kPicture8HeaderBytes};
  return true;
}

bool ReadPackedPicture8(const uint8_t* data, size_t size, PackedPicture8& out) {
  if (data == nullptr || size < kPicture8HeaderBytes) return false;
  const uint16_t w = Le16(data), h = Le16(data + 2);
  if (w == 0 || h == 0) return false;
  out = {w, h, data + kPicture8PaletteOffset, data + kPicture8HeaderBytes, size - kPicture8HeaderBytes};
  return true;
}

bool ReadDeltaFrame(const uint8_t* data, size_t size, DeltaFrame& out) {
  if (data == nullptr || size < kDeltaFrameHeaderBytes) return false;
  const uint32_t frameSize = Le32(data);
  if (frameSize < kDeltaFrameHeaderBytes) return false;
  out = {frameSize, Le32(data + 4), data + kDeltaFrameHeaderBytes,
         std::min<size_t>(size, frameSize) - kDeltaFrameHeaderBytes};
  return true;
}

bool ReadRleFrame(const uint8_t* data, size_t size, RleFrame& out) {
  if (data == nullptr || size < kDeltaFrameHeaderBytes) return false;
  const uint32_t frameSize = Le32(data);
  if (frameSize < kDeltaFrameHeaderBytes) return false;
  out = {frameSize, Le32(data + 4), data + kDeltaFrameHeaderBytes, size - kDeltaFrameHeaderBytes};
  return true;
}

bool ReadFlxStream(const uint8_t* data, size_t size, FlxStream& out) {
  if (data == nullptr || size < kFlxHeaderBytes) return false;
  out = {Le16(data + 4), Le16(data + 6), Le16(data + 8), data[13], data, size};
  return true;
}

bool ReadFlxChunk(const FlxStream& stream, size_t position, FlxChunk& out) {
  if (stream.Data == nullptr || position > stream.Size ||
      stream.Size - position < kFlxChunkHeaderBytes)
    return false;
  const uint8_t* start = stream.Data + position;
  const uint32_t length = Le32(start + 2);
  if (length < kFlxChunkHeaderBytes || length > stream.Size - position) return false;
  out = {};
  out.Type = start[0];
  out.Length = length;
  out.Position = position;
  out.Next = position + length;
  out.Start = start;
  if (out.Type == kFlxDeltaFrame) {
    out.Frame = start + 2;
    out.FrameBytes = length - 2;
  } else if (out.Type == kFlxRleFrame) {
    out.Frame = start + kFlxChunkHeaderBytes;
    out.FrameBytes = length - kFlxChunkHeaderBytes;
  }
  return true;
}

bool ReadFlxPalette(const FlxChunk& chunk, uint16_t (&palette)[kFramePaletteColours]) {
  if (chunk.Start == nullptr || chunk.Type != kFlxPalette || chunk.Length < kFlxPaletteChunkBytes)
    return false;
  for (size_t k = 0; k < kFramePaletteColours; ++k)
    palette[k] = Le16(chunk.Start + kFlxChunkHeaderBytes + 2 * k);
  return true;
}

bool ReadFlxRect(const FlxChunk& chunk, FlxRect& out) {
  if (chunk.Start == nullptr || chunk.Type != kFlxRect || chunk.Length < kFlxRectChunkBytes)
    return false;
  const uint8_t* p = chunk.Start + kFlxChunkHeaderBytes;
  out = {int16_t(Le16(p)), int16_t(Le16(p + 2)), int16_t(Le16(p + 4)), int16_t(Le16(p + 6))};
  return true;
}

// ---------------------------------------------------------------- expanders

bool UnpackPicture(const uint8_t* packed, size_t packedBytes, uint8_t* picture, size_t pictureBytes) {
  if (packed == nullptr || picture == nullptr || packedBytes < kPicture8HeaderBytes) return false;
  const uint16_t w = Le16(packed), h = Le16(packed + 2);
  // Checked before the first byte is written: the header comes from the file.
  if (w == 0 || h == 0 || Picture8Bytes(w, h) > pictureBytes) return false;
  std::memcpy(picture, packed, kPicture8HeaderBytes);
  uint8_t* out = picture + kPicture8HeaderBytes;
  size_t left = size_t(w) * h;
  size_t at = kPicture8HeaderBytes;
  while (left > 0) {
    if (at >= packedBytes) return false;
    const uint8_t b = packed[at++];
    if ((b & 1) == 0) {
      *out++ = b;
      --left;
      continue;
    }
    if (at >= packedBytes) return false;
    const size_t n = std::min<size_t>(packed[at++], left);
    std::memset(out, b - 1, n);
    out += n;
    left -= n;
  }
  return true;
}

bool UnpackFrameRle(const uint8_t* packed, size_t packedBytes, uint8_t* frame, size_t frameBytes) {
  if (packed == nullptr || frame == nullptr || packedBytes < kDeltaFrameHeaderBytes) return false;
  const uint32_t size = Le32(packed);
  // A size below 8 would make the run length wrap; above the target it would overrun it.
  if (size < kDeltaFrameHeaderBytes || size > frameBytes) return false;
  std::memcpy(frame, packed, kDeltaFrameHeaderBytes);
  uint8_t* out = frame + kDeltaFrameHeaderBytes;
  size_t left = size - kDeltaFrameHeaderBytes;
  size_t at = kDeltaFrameHeaderBytes;
  while (left > 0) {
    if (at >= packedBytes) return false;
    const uint8_t b = packed[at++];
    if (b != kRleEscape) {
      *out++ = b;
      --left;
      continue;
    }
    if (packedBytes - at < 2) return false;
    const uint8_t value = packed[at];
    const size_t n = std::min<size_t>(packed[at + 1], left);
    at += 2;
    std::memset(out, value, n);
    out += n;
    left -= n;
  }
  return true;
}

// ---------------------------------------------------------------- delta appliers

bool ApplyDelta(const uint8_t* frame, size_t frameBytes, uint16_t* pixels, size_t pixelCount,
                const uint16_t* palette) {
  auto write = [palette](uint8_t index, size_t) { return palette[index]; };
  LinearTarget<uint16_t, decltype(write)> target{pixels, pixels ? pixelCount : 0, write};
  return WalkDelta(frame, frameBytes, target);
}

bool ApplyDeltaWindow(uint16_t w, const uint8_t* frame, size_t frameBytes, uint16_t x, uint16_t y,
                      uint16_t pitch, uint16_t* pixels, size_t pixelCount, const uint16_t* palette) {
  auto write = [palette](uint8_t index, size_t) { return palette[index]; };
  return ApplyWindow(w, frame, frameBytes, x, y, pitch, pixels, pixelCount, write);
}

bool ApplyDeltaWindowKey(uint16_t w, const uint8_t* frame, size_t frameBytes, uint16_t x, uint16_t y,
                         uint16_t pitch, uint16_t* pixels, size_t pixelCount, const uint16_t* palette,
                         const uint16_t* background, size_t backgroundCount) {
  // The background must cover every place the target does, so one bound serves both.
  const size_t count = background ? std::min(pixelCount, backgroundCount) : 0;
  auto write = [palette, background](uint8_t index, size_t at) {
    return index == 0 ? background[at] : palette[index];
  };
  return ApplyWindow(w, frame, frameBytes, x, y, pitch, pixels, count, write);
}

bool ApplyDelta8(const uint8_t* frame, size_t frameBytes, uint8_t* bytes, size_t byteCount) {
  auto write = [](uint8_t index, size_t) { return index; };
  LinearTarget<uint8_t, decltype(write)> target{bytes, bytes ? byteCount : 0, write};
  return WalkDelta(frame, frameBytes, target);
}

// ---------------------------------------------------------------- colours

void PaletteLine(const uint8_t* indices, uint16_t* pixels, const uint16_t* palette, size_t count) {
  for (size_t k = 0; k < count; ++k) pixels[k] = palette[indices[k]];
}

void RgbToRgb565(const uint8_t* triples, uint16_t* pixels, size_t count) {
  for (size_t k = 0; k < count; ++k) pixels[k] = ToRgb565(triples + kRgbTripleBytes * k);
}

void RgbToRgb555(const uint8_t* triples, uint16_t* pixels, size_t count) {
  for (size_t k = 0; k < count; ++k) pixels[k] = ToRgb555(triples + kRgbTripleBytes * k);
}

void RgbToPixels(const uint8_t* triples, uint16_t* pixels, size_t count) {
  if (DisplayState.Is555)
    RgbToRgb555(triples, pixels, count);
  else
    RgbToRgb565(triples, pixels, count);
}

void Convert565To555(const uint16_t* source, uint16_t* target, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const uint16_t c = source[k];
    target[k] = uint16_t(((c >> 1) & 0x7FE0) | (c & 0x001F));
  }
}
