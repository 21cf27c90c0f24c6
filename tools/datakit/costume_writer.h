// The hero's costume files for fixtures and the sample game: the anchor tables (.SFB), the
// name of every file of the first and the second costume in the order the game reads
// them, and tiny packed pictures for each whose palette says which file they are.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"

namespace datakit {

// One anchor entry: x for facing +1, x for facing -1, y; written as three u16 LE.
struct SfbEntry {
  uint16_t x = 0, xMirrored = 0, y = 0;
};
std::vector<uint8_t> WriteSfb(const std::vector<SfbEntry>& entries);

enum class CostumeFileKind {
  WalkFrame,        // group: pose set 0..4, number: 1..12
  WalkAnchors,      // group: pose set, 12 entries
  TurnFrame,        // group: turn row 0..10, number: frame 1..4 (rows 0..7) or 1..8
  TurnAnchors,      // group: turn row, 8 entries
  RotationFrame,    // number: picture 1..17
  RotationAnchors,  // 17 entries
  StandingPose,     // group: pose set
};

struct CostumeFile {
  std::string name;
  CostumeFileKind kind;
  int16_t group = -1;
  int16_t number = -1;
  uint16_t id = 0;  // never 0: the file's identity, carried by its picture or its anchors
};

// Every file of costume 0 (first) or 1 (second), in the order the game reads them.
std::vector<CostumeFile> CostumeFileList(int costume);

// The number of entries an anchor table of that kind holds.
int16_t SfbEntryCount(CostumeFileKind kind);
// The anchors the generated table of `file` holds at `entry`: all three values derive from
// the file's identity and the entry, so a test can tell tables and entries apart.
SfbEntry CostumeAnchor(const CostumeFile& file, int16_t entry);

struct CostumePicture {
  uint16_t width = 0, height = 0;
  Palette128 palette{};
  std::vector<uint8_t> pixels;  // even bytes, width x height
};
using CostumePainter = std::function<CostumePicture(const CostumeFile& file)>;

// A picture of 4 to 8 x 6 pixels (standing poses: 40 + 3 x pose set wide, so each pose's
// mirrored anchor differs) with a run in its first row; palette colour 1 is the file's id,
// colour 2 a plain grey.
CostumePicture TinyCostumePicture(const CostumeFile& file);
// The id a generated picture carries (palette colour 1 of a packed or unpacked 8-bit picture).
uint16_t CostumePictureId(const uint8_t* picture, size_t bytes);

// Archive entries for every file of the costume, pictures drawn by `paint`.
std::vector<PakLayoutEntry> CostumeFiles(int costume, const CostumePainter& paint = TinyCostumePicture);

}  // namespace datakit
