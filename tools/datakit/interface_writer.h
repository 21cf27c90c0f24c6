// The interface archive RESOURCE.PAK: every file a game run reads from it (busy frames,
// pointer, element names, the hero's faces and shadows, play-screen pictures, cursor frames,
// lens masks, corner masks, test sounds, the hero's costume, the game variables and the verb
// icon sets), named from one table that also gives each file's kind and the fixed slot the
// game reads it into. Pictures are drawn through a painter, so fixtures get small pictures
// whose colours say which file they are and the sample game can draw legible ones with the
// same list; either way a file that would not fit its slot throws.
//
// Also the empty global archive that a game start needs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datakit/costume_writer.h"
#include "datakit/pak_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/variables_writer.h"

namespace datakit {

enum class InterfaceFileKind : uint8_t {
  Picture16,       // ".BM": u16 w, u16 h, RGB565 pixels
  Picture8,        // ".BM" unpacked 8-bit: header, 128 colours, pixel bytes
  PackedPicture8,  // ".PBM"
  AnchorTable,     // ".SFB": entries of three u16 (x facing +1, x facing -1, y)
  CornerMask,      // ".BIN": 160 u16, pixels cut off each end of row r and h-1-r
  SoundRecord,     // ".S16"
  ElementList,     // "ELEM.LST", plain text
  VariableList,    // "VARIABLE.ALL", plain text
};

struct InterfaceFileEntry {
  std::string name;  // upper case, as the game asks for it
  InterfaceFileKind kind = InterfaceFileKind::Picture16;
  uint32_t slotBytes = 0;         // the game's fixed slot for the whole file; 0 = a heap block
  uint16_t width = 0, height = 0; // the size drawn unless the painter chooses another
  std::string group;              // "busy", "face", "cursor.look", "costume", ...
  int16_t index = 0;              // the file's place within its group
  uint16_t entries = 0;           // anchor tables: the entry count
  int16_t costume = -1;           // a costume file: 0 first, 1 second (costume_writer.h)
};

// The first costume's files come with the archive; the second one's only on request, as a
// script or a save game must switch costume to need them.
struct InterfaceTableOptions {
  bool secondCostume = false;
  bool extras = true;  // the window-film frames IM240 .. IM312.PBM
};
// The whole table, in the order a game run reads the files; the costume's files are those
// of CostumeFileList.
std::vector<InterfaceFileEntry> InterfaceFiles(const InterfaceTableOptions& options = {});

// A picture being drawn: RGB565 pixels row after row, 0 transparent.
struct InterfaceCanvas {
  uint16_t width = 0, height = 0;
  std::vector<uint16_t> pixels;
  void Resize(uint16_t w, uint16_t h, uint16_t fill = 0);
  uint16_t& At(uint16_t x, uint16_t y) { return pixels[size_t(y) * width + x]; }
  void FillRect(int x, int y, int w, int h, uint16_t colour);
};
// Draws the file's picture into a canvas of the file's default size (the painter may
// resize it). An 8-bit picture may use at most 127 colours besides 0.
using InterfacePainter = std::function<void(const InterfaceFileEntry&, InterfaceCanvas&)>;
// The default look: a box in a colour of the file's group, a border whose shade counts the
// file's index, and a transparent corner.
void PaintIdentity(const InterfaceFileEntry& file, InterfaceCanvas& canvas);

struct InterfaceArchiveOptions {
  InterfaceTableOptions table;
  // Null: PaintIdentity, and for the costume TinyCostumePicture.
  InterfacePainter painter;
  // A costume anchor table's entries; null: CostumeAnchor.
  std::function<SfbEntry(const CostumeFile&, int16_t entry)> anchor;
  std::vector<VariablePair> variables;   // empty: StandardGameVariables()
  ElementListFile elementList;           // empty: a few sample names
};

// Every engine variable name with its game-start value, after a scratch variable at index 0
// (misspelt names in scripts resolve there).
std::vector<VariablePair> StandardGameVariables();

// The bytes of one file. Throws std::length_error when it would not fit the file's slot and
// std::invalid_argument when an 8-bit picture has too many colours.
std::vector<uint8_t> InterfaceFileBytes(const InterfaceFileEntry& file,
                                        const InterfaceArchiveOptions& options = {});
PakLayout InterfaceArchive(const InterfaceArchiveOptions& options = {});
// "PAK\0" with no entries.
PakLayout EmptyGlobalArchive();

// RESOURCE/RESOURCE.PAK and GLOBAL.PAK under a host folder (the folder and RESOURCE/ made
// when missing); false when a file cannot be written.
bool WriteInterfaceArchives(const std::string& folder, const InterfaceArchiveOptions& options = {});

}  // namespace datakit
