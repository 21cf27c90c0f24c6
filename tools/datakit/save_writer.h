// Save game files: the scene-start save "tempvs", player saves and copies of the scene-start
// save all share one layout, little-endian and without padding:
//   80 header text | 13 music name | 15 scene name | s16 variable count | 500 x u16 values |
//   s16 n | n x (u16 slot, 14 name, 3,540 icon) | s16 low, s16 high, s16 index |
//   u8 mid-scene | f32 x, f32 y, f32 scale | s16 pose set | s16 facing
// so a file holds 1,135 + 3,556 n bytes.
//
// The writer takes plain values and writes them as they are, so tests can make files the
// game must refuse: a text as long as its field or longer is cut to the field without a
// terminator, an icon longer than its field is cut, slot numbers and counts are not
// checked. The reader undoes the writer; it checks only that the size fits the layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace datakit {

inline constexpr size_t kSaveHeaderBytes = 80;
inline constexpr size_t kSaveMusicBytes = 13;
inline constexpr size_t kSaveSceneBytes = 15;
inline constexpr size_t kSaveVariableCount = 500;
inline constexpr size_t kSaveItemNameBytes = 14;
inline constexpr size_t kSaveIconBytes = 3540;
inline constexpr size_t kSaveItemBytes = 2 + kSaveItemNameBytes + kSaveIconBytes;  // 3,556
inline constexpr size_t kSaveFixedBytes = 1135;
// Where the fields lie.
inline constexpr size_t kSaveMusicOffset = 80;
inline constexpr size_t kSaveSceneOffset = 93;
inline constexpr size_t kSaveCountOffset = 108;
inline constexpr size_t kSaveValuesOffset = 110;
inline constexpr size_t kSaveItemCountOffset = 1110;
inline constexpr size_t kSaveItemsOffset = 1112;
// From the end of the item records: the auto-increment words, the mid-scene byte, the hero.
inline constexpr size_t kSaveTailBytes = 23;

inline constexpr size_t SaveFileBytes(size_t items) {
  return kSaveFixedBytes + kSaveItemBytes * items;
}

// The build's header texts: "Vosk Quorvan - normal ver" or "Vosk Quorvan - light ver",
// and the header of a copy of the scene-start save, whose byte 12 is 0.
std::string SaveHeaderText(bool easy);
std::vector<uint8_t> SaveHeader(bool easy);
std::vector<uint8_t> CopiedSaveHeader(bool easy);

struct SaveItem {
  int16_t slot = 0;
  std::string name;
  std::vector<uint8_t> icon;  // a Picture16 as stored; zeros fill the rest of the field
};

struct SaveFile {
  std::vector<uint8_t> header = SaveHeader(false);  // cut or zero-filled to 80 bytes
  std::string music;
  std::string scene = "SC001.CCG";
  int16_t variableCount = 0;
  std::vector<uint16_t> values = std::vector<uint16_t>(kSaveVariableCount, 0);  // 500 written
  std::vector<SaveItem> items;
  int16_t autoLow = 0, autoHigh = 0, autoIndex = -1;
  uint8_t midScene = 0;
  float x = 320.0f, y = 240.0f, scale = 1.0f;
  int16_t poseSet = 0, facing = 1;
};

std::vector<uint8_t> WriteSaveFile(const SaveFile& save);
// The fields of a file whose size is 1,135 + 3,556 n for the n it names (n >= 0); texts end
// at their first zero or at the field's end. Nothing for any other size.
std::optional<SaveFile> ReadSaveFile(std::span<const uint8_t> bytes);

}  // namespace datakit
