// The layout of a film (".AVX") and of its subtitle pictures (".DLG"), walked record by
// record without playing anything: every length and count checked against the file and
// against the buffers the game gives the player, so that a film the player would stumble
// over is named with its fault.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "movie/movie_internal.h"

// The parts start after the file header and the pre-roll (its codec header and codes).
inline constexpr size_t kAvxPartsOffset = kMovieFileHeaderBytes + kMoviePreRollBytes;

struct AvxPartLayout {
  uint16_t frames = 0;       // the part header's frame count
  uint16_t width = 0;
  uint16_t fps = 0;
  uint8_t paletteKind = 0;   // 0 RGB triples, other RGB565 words
  uint32_t bytes = 0;        // the part's data: its length field less its own 4 bytes
  size_t offset = 0;         // of the length field in the file
};

struct AvxFrameLayout {
  uint16_t part = 0;         // from 0
  uint16_t index = 0;        // from 1 within its part, as the overlays count frames
  uint8_t video = 0;         // chunk type 0 repeat, 1 delta, 2 packed delta
  bool palette = false;      // a palette chunk comes before the video
  uint32_t audioBytes = 0;   // the sound its block decodes to
  size_t offset = 0;         // of the record length field in the file
};

struct AvxLayout {
  uint8_t parts = 0;
  std::vector<AvxPartLayout> partList;
  std::vector<AvxFrameLayout> frames;
};

// Walks the film's bytes. `dataBytes` is the player's data buffer, which must hold every
// part whole. False with one line of text in `fault` for a damaged film; `layout` then holds
// what came before the fault.
bool ReadAvxLayout(const uint8_t* bytes, size_t size, uint32_t dataBytes, AvxLayout& layout,
                   std::string& fault);

struct DlgRecordLayout {
  uint16_t first = 0, last = 0, x = 0, y = 0, w = 0, h = 0;
  size_t offset = 0;
};

// The overlay records in file order; false with `fault` when a record is cut off or the file
// does not fit the player's overlay buffer.
bool ReadDlgLayout(const uint8_t* bytes, size_t size, std::vector<DlgRecordLayout>& records,
                   std::string& fault);

// The film's path with "DLG" (or "BM") in place of its last three characters, as the player
// names the overlay file and the end film's background picture.
std::string AvxSiblingPath(const std::string& filmPath, const char* extension);
