// Picture and frame formats: the three picture forms, delta frames and their packed form,
// film palettes and the in-memory frame stream, with the routines that expand and apply them.
//
// Every format is little-endian and may sit at any address inside a loaded file, so fields
// are read byte by byte. Pixels are RGB565 with 0 as the colour key. The data comes from
// archives, so every reader is told how many bytes it may read and how large its target
// is; on data that does not fit it stops inside both and returns false.
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- layouts

inline constexpr size_t kPicture16HeaderBytes = 4;     // u16 width, u16 height
inline constexpr size_t kPicture8PaletteOffset = 4;
inline constexpr size_t kPicture8PaletteColours = 128;
inline constexpr size_t kPicture8HeaderBytes = 260;    // width, height, 128 RGB565 colours
inline constexpr size_t kDeltaFrameHeaderBytes = 8;    // u32 size (header included), u32 start
inline constexpr size_t kFrameRunHeaderBytes = 2;      // u8 skip, u8 count
inline constexpr size_t kFramePaletteColours = 256;    // an index byte reaches any entry
inline constexpr size_t kRgbTripleBytes = 3;           // red, green, blue, 8 bits each
inline constexpr uint8_t kRleEscape = 0xFF;            // FF value n: value repeated n times
inline constexpr size_t kFlxHeaderBytes = 20;          // chunks start here
inline constexpr size_t kFlxChunkHeaderBytes = 6;      // u8 type, u8 unused, u32 length
inline constexpr size_t kFlxPaletteChunkBytes = kFlxChunkHeaderBytes + 2 * kFramePaletteColours;
inline constexpr size_t kFlxRectChunkBytes = kFlxChunkHeaderBytes + 8;

// Whole sizes of a w x h Picture8 and Picture16, in 64 bits so that no header can wrap them.
inline constexpr uint64_t Picture8Bytes(uint16_t w, uint16_t h) {
  return kPicture8HeaderBytes + uint64_t(w) * h;
}
inline constexpr uint64_t Picture16Bytes(uint16_t w, uint16_t h) {
  return kPicture16HeaderBytes + uint64_t(w) * h * 2;
}

// ---------------------------------------------------------------- views of loaded data
// A view holds the header's values and points into the caller's bytes; it owns nothing.

// ".BM": width, height, then width x height RGB565 pixels, rows top-down, no padding.
struct Picture16 {
  uint16_t Width = 0, Height = 0;
  const uint8_t* Pixels = nullptr;
  uint16_t Pixel(uint32_t x, uint32_t y) const;  // 0 outside the picture
};

// An unpacked ".PBM": width, height, 128 RGB565 colours, then width x height pixel bytes,
// each an even byte offset into the palette (colour of byte b = entry b / 2).
struct Picture8 {
  uint16_t Width = 0, Height = 0;
  const uint8_t* Palette = nullptr;  // 128 little-endian words
  const uint8_t* Pixels = nullptr;
  uint16_t PaletteColour(uint8_t pixelByte) const;   // entry pixelByte / 2
  uint8_t PixelByte(uint32_t x, uint32_t y) const;  // 0 outside the picture
  uint16_t PixelColour(uint32_t x, uint32_t y) const { return PaletteColour(PixelByte(x, y)); }
};

// A ".PBM" as stored: the Picture8 header, then items until width x height bytes exist: an
// even byte is itself; an odd byte b and a count n are b - 1 repeated n times.
struct PackedPicture8 {
  uint16_t Width = 0, Height = 0;
  const uint8_t* Palette = nullptr;
  const uint8_t* Packed = nullptr;  // the items; their length is not stored
  size_t PackedBytes = 0;           // what the caller's buffer holds of them
};

// The changes from one frame to the next: size, start position, then runs of
// [skip][count][count index bytes]; count 0 only skips.
struct DeltaFrame {
  uint32_t Size = 0;   // the frame's whole length, header included
  uint32_t Start = 0;  // linear pixel position of the first run
  const uint8_t* Runs = nullptr;
  size_t RunBytes = 0;  // run bytes inside the caller's buffer (may be fewer than Size - 8)
};

// A packed DeltaFrame: the header of the frame it expands to, then bytes where
// FF value n stands for n copies of value and any other byte for itself.
struct RleFrame {
  uint32_t Size = 0;  // the expanded frame's size
  uint32_t Start = 0;
  const uint8_t* Packed = nullptr;
  size_t PackedBytes = 0;
};

// A frame stream held whole in memory: frame count at 4, width at 6, height at 8, mode at 13,
// chunks from byte 20. The other header bytes mean nothing to the players.
struct FlxStream {
  uint16_t FrameCount = 0, Width = 0, Height = 0;
  uint8_t Mode = 0;  // scene films: 2 = rectangle from the top-left corner, 3 = fading
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};
inline constexpr uint8_t kFlxModeCornerRect = 2;
inline constexpr uint8_t kFlxModeFading = 3;

// Chunk types; any other type is passed over by its length.
inline constexpr uint8_t kFlxEmptyFrame = 0;  // counts as a frame, draws nothing
inline constexpr uint8_t kFlxDeltaFrame = 1;  // DeltaFrame from chunk byte 2 (size = chunk length)
inline constexpr uint8_t kFlxRleFrame = 2;    // RleFrame from chunk byte 6
inline constexpr uint8_t kFlxRect = 3;        // s16 x, y, width, height from chunk byte 6
inline constexpr uint8_t kFlxPalette = 4;     // 256 RGB565 colours from chunk byte 6

struct FlxChunk {
  uint8_t Type = 0;
  uint32_t Length = 0;    // from the chunk's first byte to the next chunk
  size_t Position = 0;    // offset of the chunk in the stream
  size_t Next = 0;        // Position + Length
  const uint8_t* Start = nullptr;
  // The frame of a type 1 or type 2 chunk and its bytes inside the chunk; null otherwise.
  // A type 1 frame's size field is the chunk length, so its size reaches 2 bytes into the
  // next chunk (or past the stream's end). Those 2 bytes can only be a closing pair, which
  // writes nothing and which the appliers do not read, so the frame ends with its chunk.
  const uint8_t* Frame = nullptr;
  size_t FrameBytes = 0;
};

struct FlxRect {
  int16_t X = 0, Y = 0, Width = 0, Height = 0;
};

// False when the bytes cannot hold the header, or the header's sizes do not fit the bytes
// (or are 0).
bool ReadPicture16(const uint8_t* data, size_t size, Picture16& out);
bool ReadPicture8(const uint8_t* data, size_t size, Picture8& out);
bool ReadPackedPicture8(const uint8_t* data, size_t size, PackedPicture8& out);
// False when fewer than 8 bytes are there or the size field is below 8.
bool ReadDeltaFrame(const uint8_t* data, size_t size, DeltaFrame& out);
bool ReadRleFrame(const uint8_t* data, size_t size, RleFrame& out);
// False when the bytes are shorter than the 20-byte header.
bool ReadFlxStream(const uint8_t* data, size_t size, FlxStream& out);
// The chunk at `position`. False, which ends the stream, when fewer than 6 bytes are left
// there, or the chunk's length is below 6 or runs past the stream (a length of 0 would
// otherwise hold a player on one chunk for ever).
bool ReadFlxChunk(const FlxStream& stream, size_t position, FlxChunk& out);
// The payload of a palette (type 4) or rectangle (type 3) chunk; false when the chunk is of
// another type or too short for it.
bool ReadFlxPalette(const FlxChunk& chunk, uint16_t (&palette)[kFramePaletteColours]);
bool ReadFlxRect(const FlxChunk& chunk, FlxRect& out);

// ---------------------------------------------------------------- expanders
// Each refuses, before writing anything, a header it cannot hold in its target, and returns
// false when its input ends before the output is complete (what was produced stays).
// A run reaching past the stated length is cut there, as the formats intend. Source and
// target must not overlap.

// PackedPicture8 -> Picture8: the 260-byte header, then exactly w x h pixel bytes.
bool UnpackPicture(const uint8_t* packed, size_t packedBytes, uint8_t* picture, size_t pictureBytes);
// RleFrame -> DeltaFrame: the 8-byte header unchanged, then exactly size - 8 bytes.
bool UnpackFrameRle(const uint8_t* packed, size_t packedBytes, uint8_t* frame, size_t frameBytes);

// ---------------------------------------------------------------- delta appliers
// Each takes the frame's bytes and its target's element count. Runs end at the frame's size;
// one or two bytes left before it can only make a pair that writes nothing, so they are not
// read (a stream's type 1 frame has two such bytes past its chunk). They return false
// when the frame is refused (shorter than its header, size below 8), when a run needs bytes
// the caller's buffer does not hold or that pass the frame's size, or when a pixel would land
// outside the target; pixels already written stay.
// `palette` holds 256 colours, so every index byte has an entry.

// Pixel at position p is element p of `pixels`.
bool ApplyDelta(const uint8_t* frame, size_t frameBytes, uint16_t* pixels, size_t pixelCount,
                const uint16_t* palette);
// Into a w-wide window whose top-left pixel is (x, y) of a buffer `pitch` pixels wide. A skip
// crosses at most one row end, and a column equal to w is a wrap taken at the next pixel.
// Does nothing (and succeeds) when pitch or w is 0 or pitch < w.
bool ApplyDeltaWindow(uint16_t w, const uint8_t* frame, size_t frameBytes, uint16_t x, uint16_t y,
                      uint16_t pitch, uint16_t* pixels, size_t pixelCount, const uint16_t* palette);
// As ApplyDeltaWindow, but index 0 copies the background's pixel at the same place (same
// pitch and origin as the target) in place of palette[0].
bool ApplyDeltaWindowKey(uint16_t w, const uint8_t* frame, size_t frameBytes, uint16_t x, uint16_t y,
                         uint16_t pitch, uint16_t* pixels, size_t pixelCount, const uint16_t* palette,
                         const uint16_t* background, size_t backgroundCount);
// The index bytes themselves into an 8-bit buffer: byte p at position p.
bool ApplyDelta8(const uint8_t* frame, size_t frameBytes, uint8_t* bytes, size_t byteCount);

// ---------------------------------------------------------------- colours

// pixels[k] = palette[indices[k]], k < count; `palette` has 256 entries.
void PaletteLine(const uint8_t* indices, uint16_t* pixels, const uint16_t* palette, size_t count);
// `count` RGB triples into pixels.
void RgbToRgb565(const uint8_t* triples, uint16_t* pixels, size_t count);
void RgbToRgb555(const uint8_t* triples, uint16_t* pixels, size_t count);
// In the display's format: RGB555 while DisplayState.Is555 is set, else RGB565.
void RgbToPixels(const uint8_t* triples, uint16_t* pixels, size_t count);
// Red and green down one bit, the low green bit dropped. `source` may equal `target`.
void Convert565To555(const uint16_t* source, uint16_t* target, size_t count);

// v, or 0 when v is negative.
inline constexpr int16_t ClampToZero(int16_t v) { return v < 0 ? int16_t(0) : v; }
