// Films between scenes (".AVX") and their subtitle pictures (".DLG"), byte for byte as the
// film player reads them, from a palette, 8-bit index frames and PCM sound. The options bend
// single fields or cut the output so tests can feed the player broken films.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace datakit {

inline constexpr uint8_t kAvxFileMark = 0x10;                // byte 3 of every film
inline constexpr size_t kAvxFileHeaderBytes = 4;
inline constexpr size_t kAvxPreRollCodedBytes = 110248;      // coded sound before the parts
inline constexpr size_t kAvxPreRollSoundBytes = 4 * kAvxPreRollCodedBytes;  // 2.5 s of PCM
inline constexpr size_t kAvxPartsOffset = kAvxFileHeaderBytes + 24 + kAvxPreRollCodedBytes;
inline constexpr size_t kAvxPartHeaderBytes = 20;
inline constexpr size_t kAvxChunkHeaderBytes = 6;

// 256 colours as R, G, B bytes. A part of palette kind 0 stores them so; any other kind
// stores them as RGB565 words.
using AvxPalette = std::array<uint8_t, 768>;

enum class AvxVideo : uint8_t {
  Delta,   // type 1: the changes from the previous frame
  Rle,     // type 2: the same changes, packed
  Repeat,  // type 0: the previous frame stays; `indices` is not read
};

struct AvxFrame {
  AvxVideo video = AvxVideo::Delta;
  std::vector<uint8_t> indices;          // width x rows index bytes, rows top-down
  bool full = false;                     // code every pixel, not only the changed ones
  std::optional<AvxPalette> palette;     // a palette chunk before the video chunk
  // A chunk of another type (3, 5..255) in place of the palette chunk, skipped by the player.
  std::optional<uint8_t> otherChunkType;
  std::vector<uint8_t> otherChunkPayload;
  // Interleaved left/right samples, padded with silence to whole groups of 8 stereo frames
  // (8 coded bytes).
  std::vector<int16_t> sound;

  // Damage: fields written in place of the true ones, bytes that stay as they are.
  std::optional<uint32_t> recordLength;
  std::optional<uint32_t> audioLength;
  size_t paletteExtraBytes = 0;  // zero bytes after the colours, counted by the chunk length
  size_t audioExtraBytes = 0;    // zero bytes after the codes, counted by the block length
};

struct AvxPart {
  uint16_t width = 0;      // row length of the frames' pixels
  uint16_t fps = 15;       // written as given, 0 included
  uint8_t paletteKind = 0;
  std::vector<AvxFrame> frames;  // at least one: the first record carries the part header
  std::optional<uint16_t> frameCount;  // default: the frames given
  std::optional<uint32_t> length;      // the part length field; default counts its 4 bytes
};

struct AvxFilm {
  // Interleaved stereo for the first 2.5 s; cut or padded with silence to fill the pre-roll.
  std::vector<int16_t> preRoll;
  int16_t predictor = 0, rightPredictor = 0;
  uint8_t stepIndex = 0;
  std::vector<AvxPart> parts;

  std::optional<uint8_t> partCount;    // byte 0; default the parts given
  uint8_t mark = kAvxFileMark;         // byte 3
  // The pre-roll header's coded length and loop start. The coded length defaults to all the
  // film's coded sound, so its decoder never wraps back to the loop start.
  std::optional<uint32_t> codedLength;
  uint32_t loopStart = 0;
  std::optional<size_t> truncateTo;    // the finished bytes cut to this length
};

// Throws std::invalid_argument on inputs no film can hold: no part, more than 255 parts or
// 65,535 frames, a part without frames, width 0 under a coded frame, index bytes that are not
// whole rows, a step index above 88.
std::vector<uint8_t> WriteAvxFilm(const AvxFilm& film);

// The film's coded sound as one stream: the pre-roll's codes, then every frame's block codes
// in file order (extra bytes left out). One decode of it from the pre-roll header is what a
// player's sound ring must hold.
std::vector<uint8_t> AvxCodedSound(const AvxFilm& film);

struct DlgRecord {
  uint16_t first = 0, last = 0;   // frame numbers within a part
  uint16_t x = 0, y = 0;
  uint16_t unused = 0;
  uint16_t w = 0, h = 0;
  std::vector<uint16_t> pixels;   // w x h RGB565, 0 transparent
  std::optional<uint16_t> widthField, heightField;  // damage
};

// The records one after the other. Throws when a record's pixels are not w x h.
std::vector<uint8_t> WriteDlgFile(const std::vector<DlgRecord>& records,
                                  std::optional<size_t> truncateTo = std::nullopt);

}  // namespace datakit
