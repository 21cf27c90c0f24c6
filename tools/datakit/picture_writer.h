// Writers for the picture and frame formats: pictures, packed pictures, delta frames and their
// packed form, and frame streams, byte for byte as the game reads them. Each writer takes
// plain values and returns the file's bytes; the damage options bend a field or cut the
// output so tests can feed the readers broken data.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace datakit {

using Palette128 = std::array<uint16_t, 128>;
using Palette256 = std::array<uint16_t, 256>;

// Fields written in place of the true ones, and a cut of the finished bytes.
struct PictureDamage {
  std::optional<uint16_t> width, height;
  std::optional<size_t> truncateTo;
};
struct FrameDamage {
  std::optional<uint32_t> size;   // the header's size field
  std::optional<uint32_t> start;
  std::optional<size_t> truncateTo;
};

// Overwrites a little-endian field of finished bytes, for damage no option covers; throws
// std::out_of_range past the end.
void SetLe16At(std::vector<uint8_t>& bytes, size_t offset, uint16_t v);
void SetLe32At(std::vector<uint8_t>& bytes, size_t offset, uint32_t v);

// w x h RGB565 pixels, rows top-down. Throws std::invalid_argument when pixels.size() != w x h.
std::vector<uint8_t> WritePicture16(uint16_t w, uint16_t h, const std::vector<uint16_t>& pixels,
                                    const PictureDamage& damage = {});

// w x h pixel bytes, each an even offset into the palette. Throws when the count is wrong
// or a byte is odd (a reader would take it for a run).
std::vector<uint8_t> WritePicture8(uint16_t w, uint16_t h, const Palette128& palette,
                                   const std::vector<uint8_t>& pixels, const PictureDamage& damage = {});

// The same picture packed: a stretch of at least `minRun` equal bytes becomes runs of
// (v | 1, n <= 255); shorter stretches stay literal. Throws as WritePicture8.
std::vector<uint8_t> WritePackedPicture8(uint16_t w, uint16_t h, const Palette128& palette,
                                         const std::vector<uint8_t>& pixels, const PictureDamage& damage = {},
                                         size_t minRun = 3);

// One run of a delta frame: pixels passed over, then the new index bytes (at most 255).
struct DeltaRun {
  uint8_t skip = 0;
  std::vector<uint8_t> indices;
};

// A delta frame from explicit runs. Throws when a run holds more than 255 indices.
std::vector<uint8_t> WriteDeltaFrame(uint32_t start, const std::vector<DeltaRun>& runs,
                                     const FrameDamage& damage = {});

// The runs that turn `previous` into `next` (index frames of one size): start at the first
// changed pixel, skips over unchanged ones (longer gaps split into count-0 runs of 255), runs
// of changed pixels of at most 255. Identical frames give a frame with no runs.
std::vector<DeltaRun> DeltaRuns(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& next,
                                uint32_t* start);
std::vector<uint8_t> WriteDeltaFrame(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& next,
                                     const FrameDamage& damage = {});

// Packs a whole delta frame (header kept, so its size stays the expanded size): a stretch of
// at least `minRun` equal bytes becomes FF v n (n <= 255); a lone FF becomes FF FF 01.
// Throws when the frame is shorter than its header.
std::vector<uint8_t> WriteRleFrame(const std::vector<uint8_t>& deltaFrame, const FrameDamage& damage = {},
                                   size_t minRun = 4);

// ---------------------------------------------------------------- frame streams

struct FlxChunkBytes {
  std::vector<uint8_t> bytes;  // the whole chunk, header included
};

// One chunk of each type, its length field counting its bytes.
FlxChunkBytes FlxPaletteChunk(const Palette256& palette);
FlxChunkBytes FlxRectChunk(int16_t x, int16_t y, int16_t w, int16_t h);
FlxChunkBytes FlxRleChunk(const std::vector<uint8_t>& rleFrame);
// A type 1 chunk holds a delta frame from its byte 2, the frame's size field doubling as the
// chunk length. The chunk is 2 bytes longer than the frame, so its size field counts 2 bytes
// beyond the chunk, where the next chunk's first 2 bytes are read as a closing pair.
FlxChunkBytes FlxDeltaChunk(const std::vector<uint8_t>& deltaFrame);
FlxChunkBytes FlxEmptyChunk();
FlxChunkBytes FlxRawChunk(uint8_t type, const std::vector<uint8_t>& payload);
// Damage: a length field that no longer counts the chunk's bytes (which stay as they are).
void SetChunkLength(FlxChunkBytes& chunk, uint32_t length);

struct FlxHeader {
  std::optional<uint16_t> frameCount;  // default: the chunks of types 0, 1 and 2
  uint16_t width = 0, height = 0;
  uint8_t mode = 0;
  uint8_t unusedFill = 0;  // bytes no player reads
};

std::vector<uint8_t> WriteFlxStream(const FlxHeader& header, const std::vector<FlxChunkBytes>& chunks,
                                    std::optional<size_t> truncateTo = std::nullopt);

}  // namespace datakit
