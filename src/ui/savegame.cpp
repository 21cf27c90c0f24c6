// Save games: the writer of the current state, the reader that restores one, the copy of
// the scene-start save and the quick save's name.
//
// A save file lies in the player's folder, so the reader takes nothing on trust: it reads
// the whole file, checks every size, count, index, name and number, and only then changes
// the game's state. A file that fails a check is ignored like a missing one, without a
// message (the reason goes to the trace log when tracing is on). Writes that cannot be made
// (no SAVEGAME folder, a read-only install folder) are skipped just as silently.
#include "ui/savegame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "platform/fileio.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/settings.h"

SaveSnapshotData SaveSnapshot;
MenuAnswersData MenuAnswers;

namespace {

constexpr size_t kHeaderBytes = 80;
constexpr size_t kVersionByte = 15;  // 'l' in the light version's header
constexpr size_t kMusicBytes = 13;
constexpr size_t kSceneBytes = 15;
constexpr size_t kStoredValues = 500;  // all of them, whatever the count
constexpr size_t kItemBytes = 2 + kItemNameSize + kInventoryIconBytes;  // 3,556
constexpr size_t kFixedBytes = 1135;
constexpr size_t kMaxSaveBytes = kFixedBytes + kItemBytes * kInventorySlotCount;
constexpr size_t kItemCountOffset = 1112 - 2;
constexpr size_t kCopyBlockBytes = 10000;
constexpr float kMaxSavedScale = 4.0f;  // perspective scales stay near 1; far beyond is damage
constexpr const char* kSceneStartSave = "SAVEGAME\\tempvs";

static_assert(kItemBytes == 3556);
static_assert(kMusicBytes == kMusicNameSize);
static_assert(kSceneBytes == kSceneNameSize);
static_assert(kStoredValues == size_t(kMaxGameVariables));

const char* VersionText() {
  return AppState.easyVersion ? "Vosk Quorvan - light ver" : "Vosk Quorvan - normal ver";
}

// The call, and apart from it why a file was not read or written.
void Note(const char* call, const char* path, const char* why = nullptr) {
  if (!platform::TracingOn()) return;
  const std::string name = path ? path : "";
  platform::Trace(why ? "SaveFile " + name + ": " + why : std::string(call) + " " + name);
}

// ---------------------------------------------------------------- writing

// The file's bytes, field by field, little-endian.
class SaveBytes {
 public:
  void Put8(uint8_t v) { bytes_.push_back(v); }
  void Put16(uint16_t v) {
    bytes_.push_back(uint8_t(v));
    bytes_.push_back(uint8_t(v >> 8));
  }
  void PutFloat(float f) {
    const uint32_t v = std::bit_cast<uint32_t>(f);
    for (int i = 0; i < 4; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  void PutBytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
  }
  // The text, at most field - 1 bytes of it, then zeros to the end of the field.
  void PutText(const char* text, size_t field) {
    const size_t n = text ? strnlen(text, field - 1) : 0;
    PutBytes(text, n);
    bytes_.insert(bytes_.end(), field - n, 0);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// False when the file cannot be made or written.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::FILE* out = platform::OpenStream(path, "wb");
  if (!out) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return platform::CloseStream(out) == 0 && written;
}

// ---------------------------------------------------------------- reading

// Up to kMaxSaveBytes + 1 bytes of the file, so that a longer file shows; false when it
// cannot be opened.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* in = platform::OpenStream(path, "rb");
  if (!in) return false;
  bytes.resize(kMaxSaveBytes + 1);
  size_t got = 0;
  while (got < bytes.size()) {
    const size_t n = platform::ReadStream(in, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  platform::CloseStream(in);
  return true;
}

float LeFloat(const uint8_t* p) { return std::bit_cast<float>(Le32(p)); }

// A text field that ends within itself: its length, or -1.
int32_t TextLength(const uint8_t* field, size_t size) {
  const void* zero = std::memchr(field, 0, size);
  return zero ? int32_t(static_cast<const uint8_t*>(zero) - field) : -1;
}

bool IsNameCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// "SC001.CCG": one to eight name characters and ".CCG". The name becomes archive names and
// paths, so nothing else may come through.
bool PlausibleSceneName(const uint8_t* field) {
  const int32_t n = TextLength(field, kSceneBytes);
  if (n < 5 || n > 12) return false;
  for (int32_t i = 0; i < n - 4; ++i)
    if (!IsNameCharacter(field[i])) return false;
  char extension[5] = {};
  std::memcpy(extension, field + n - 4, 4);
  StrUpper(extension);
  return std::strcmp(extension, ".CCG") == 0;
}

// A music file name (or none): it is put behind "MUSIC\", so no separators and no blanks.
bool PlausibleMusicName(const uint8_t* field) {
  const int32_t n = TextLength(field, kMusicBytes);
  if (n < 0) return false;
  for (int32_t i = 0; i < n; ++i)
    if (field[i] <= ' ' || field[i] == '\\' || field[i] == '/' || field[i] == ':') return false;
  return true;
}

bool IconFits(const uint8_t* icon) {
  const uint64_t w = Le16(icon), h = Le16(icon + 2);  // 2wh would wrap in 32 bits
  return 4 + 2 * w * h <= kInventoryIconBytes;
}

// What a file holds, once every field has passed its check; the records stay in the bytes.
struct CheckedSave {
  const uint8_t* music = nullptr;
  const uint8_t* scene = nullptr;
  int16_t variableCount = 0;
  const uint8_t* values = nullptr;
  int16_t itemCount = 0;
  const uint8_t* items = nullptr;
  int16_t autoLow = 0, autoHigh = 0, autoIndex = -1;
  uint8_t midScene = 0;
  SaveSnapshotData hero;
};

// Null when the file may be restored, else why not.
const char* CheckSave(const std::vector<uint8_t>& bytes, CheckedSave& out) {
  if (bytes.size() < kFixedBytes) return "too short";
  const uint8_t* p = bytes.data();
  const bool light = p[kVersionByte] == 'l';
  if (light != (AppState.easyVersion != 0)) return "of the other version";

  const int16_t n = int16_t(Le16(p + kItemCountOffset));
  if (n < 0 || size_t(n) > kInventorySlotCount) return "bad item count";
  if (bytes.size() != kFixedBytes + kItemBytes * size_t(n)) return "size does not match its items";

  out.music = p + kHeaderBytes;
  out.scene = out.music + kMusicBytes;
  if (!PlausibleMusicName(out.music)) return "bad music name";
  if (!PlausibleSceneName(out.scene)) return "bad scene name";
  const uint8_t* q = out.scene + kSceneBytes;
  out.variableCount = int16_t(Le16(q));
  if (out.variableCount < 0 || out.variableCount > kMaxGameVariables) return "bad variable count";
  out.values = q + 2;

  out.itemCount = n;
  out.items = p + kItemCountOffset + 2;
  std::array<bool, kInventorySlotCount> seen{};
  for (int16_t i = 0; i < n; ++i) {
    const uint8_t* r = out.items + kItemBytes * size_t(i);
    const uint16_t slot = Le16(r);
    if (slot >= kInventorySlotCount) return "bad slot index";
    if (seen[slot]) return "slot given twice";
    seen[slot] = true;
    if (TextLength(r + 2, kItemNameSize) < 0) return "item name not terminated";
    if (!IconFits(r + 2 + kItemNameSize)) return "icon too large";
  }

  const uint8_t* t = out.items + kItemBytes * size_t(n);
  out.autoLow = int16_t(Le16(t));
  out.autoHigh = int16_t(Le16(t + 2));
  out.autoIndex = int16_t(Le16(t + 4));
  // The game tick writes the variable by this index.
  if (out.autoIndex != kAbsentVariable && (out.autoIndex < 0 || out.autoIndex >= out.variableCount))
    return "bad auto-increment index";
  out.midScene = t[6];

  SaveSnapshotData& h = out.hero;
  h.x = LeFloat(t + 7);
  h.y = LeFloat(t + 11);
  h.scale = LeFloat(t + 15);
  h.poseSet = int16_t(Le16(t + 19));
  h.facing = int16_t(Le16(t + 21));
  if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.scale))
    return "bad hero numbers";
  if (h.x < 0.0f || h.x > float(kSceneWidth) || h.y < 0.0f || h.y > float(kBackBufferHeight))
    return "hero outside the scene";
  if (!(h.scale > 0.0f) || h.scale > kMaxSavedScale) return "bad hero scale";
  if (h.poseSet < 0 || h.poseSet >= kHeroPoseSets) return "bad pose set";
  if (h.facing != 1 && h.facing != -1) return "bad facing";
  return nullptr;
}


// The strip's background, then each held item's shadow and icon at its slot's place.
void RedrawInventoryStrip() {
  DrawInventoryStrip();
  for (size_t s = 0; s < kInventorySlotCount; ++s) {
    const InventorySlot& slot = InventorySlots[s];
    if (slot.occupied && IconFits(slot.icon.data())) DrawSlotIcon(s, slot.icon.data());
  }
}

void RestoreSave(const CheckedSave& c) {
  std::memcpy(MusicState.savedMusic, c.music, kMusicBytes);
  if (std::strncmp(MusicState.savedMusic, MusicState.currentMusic, kMusicBytes) != 0 &&
      Options.SoundOn)
    StopMusic(0);

  std::memcpy(SceneChangeRequest.sceneName, c.scene, kSceneBytes);
  // No variable steps while the table changes under the tick.
  ArmAutoIncrement(kAbsentVariable, 0, 0);
  GameVariableTable.count = c.variableCount;
  for (size_t i = 0; i < kStoredValues; ++i)
    WriteVariable(int16_t(i), int16_t(Le16(c.values + 2 * i)));

  for (InventorySlot& slot : InventorySlots) slot.occupied = 0;
  for (int16_t i = 0; i < c.itemCount; ++i) {
    const uint8_t* r = c.items + kItemBytes * size_t(i);
    InventorySlot& slot = InventorySlots[Le16(r)];
    slot.occupied = 1;
    std::memcpy(slot.itemName, r + 2, kItemNameSize);
    std::memcpy(slot.icon.data(), r + 2 + kItemNameSize, kInventoryIconBytes);
  }
  RedrawInventoryStrip();

  SetAutoIncrementFromSave(c.autoLow, c.autoHigh, c.autoIndex);
  MacroRunState.restoreFlag = c.midScene != 0;
  SaveSnapshot = c.hero;

  const int16_t secondCostume = GetGameVariable("VOSKISWOJ");
  if (HeroCostume.costume == 0 && secondCostume == 1)
    LoadHeroSpritesW();
  else if (HeroCostume.costume == 1 && secondCostume == 0)
    LoadHeroSprites();
  if (GetGameVariable("GUN") == 0)
    LoadVerbIconsNormal();
  else
    LoadVerbIconsGun();

  InventoryScreenState.page = 0;
  PlayState.positionRestored = 1;
  SaveJustLoaded = true;
  MenuAnswers.load = 1;
}

}  // namespace

// ---------------------------------------------------------------- entry points

void WriteSaveGame(const char* path, int16_t mode) {
  if (platform::TracingOn())
    platform::Trace("WriteSaveGame " + std::string(path ? path : "") + " " + std::to_string(mode));
  SaveBytes out;
  out.PutText(VersionText(), kHeaderBytes);
  // The title music is stored under a name of no track, so a load always starts the
  // scene's music afresh.
  out.PutText(std::strncmp(MusicState.currentMusic, "TR02", 4) == 0 ? "TR202-22.PMS"
                                                                    : MusicState.currentMusic,
              kMusicBytes);
  out.PutText(SceneChangeRequest.sceneName, kSceneBytes);
  out.Put16(uint16_t(GameVariableTable.count));
  for (size_t i = 0; i < kStoredValues; ++i) out.Put16(uint16_t(ReadVariable(int16_t(i))));

  uint16_t held = 0;
  for (const InventorySlot& slot : InventorySlots) held = uint16_t(held + (slot.occupied ? 1 : 0));
  out.Put16(held);
  for (size_t s = 0; s < kInventorySlotCount; ++s) {
    const InventorySlot& slot = InventorySlots[s];
    if (!slot.occupied) continue;
    out.Put16(uint16_t(s));
    out.PutText(slot.itemName, kItemNameSize);
    out.PutBytes(slot.icon.data(), kInventoryIconBytes);
  }

  out.Put16(uint16_t(AutoIncrement.minimum.load(std::memory_order_relaxed)));
  out.Put16(uint16_t(AutoIncrement.maximum.load(std::memory_order_relaxed)));
  out.Put16(uint16_t(AutoIncrement.index.load(std::memory_order_relaxed)));
  out.Put8(mode != 0 ? 0 : PlayState.fullSaveAllowed);
  out.PutFloat(SaveSnapshot.x);
  out.PutFloat(SaveSnapshot.y);
  out.PutFloat(SaveSnapshot.scale);
  out.Put16(uint16_t(SaveSnapshot.poseSet));
  out.Put16(uint16_t(SaveSnapshot.facing));
  if (!WriteWholeFile(path, out.Bytes())) Note("WriteSaveGame", path, "not written");
}

bool ReadSaveGame(const char* path) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) {
    Note("ReadSaveGame", path, "cannot be opened");
    return false;
  }
  CheckedSave save;
  if (const char* why = CheckSave(bytes, save)) {
    Note("ReadSaveGame", path, why);
    return false;
  }
  Note("ReadSaveGame", path);
  RestoreSave(save);
  return true;
}

void CopyTempSave(const char* path) {
  Note("CopyTempSave", path);
  char source[kSharedNameSize];
  CopyText(source, AppPaths.InstallDir);
  AppendText(source, kSceneStartSave);
  std::FILE* in = platform::OpenStream(source, "rb");
  if (!in) {
    Note("CopyTempSave", path, "no scene-start save");
    return;
  }
  std::FILE* out = platform::OpenStream(path, "wb");
  if (!out) {
    platform::CloseStream(in);
    Note("CopyTempSave", path, "not written");
    return;
  }
  // "Vosk Quorvan", a zero, then the rest of the version text from byte 13 on.
  std::array<uint8_t, kHeaderBytes> header{};
  const char* version = VersionText();
  std::memcpy(header.data(), version, std::strlen(version));
  header[12] = 0;
  bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();

  static std::array<uint8_t, kCopyBlockBytes> block;
  ok = ok && platform::ReadStream(in, block.data(), kHeaderBytes) == kHeaderBytes;
  while (ok) {
    const size_t n = platform::ReadStream(in, block.data(), block.size());
    ok = std::fwrite(block.data(), 1, n, out) == n;
    if (n < block.size()) break;
  }
  platform::CloseStream(in);
  if (platform::CloseStream(out) != 0 || !ok) Note("CopyTempSave", path, "not written");
}

void MakeSaveFileName(char* buffer, size_t size, const std::tm& when) {
  if (!buffer || size == 0) return;
  std::snprintf(buffer, size, "%s %d-%02d-%02d %02d-%02d%s", GameTexts.quickSavePrefix,
                when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min,
                AppState.easyVersion ? ".svl" : ".sav");
}

void MakeSaveFileName(char* buffer, size_t size) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) local = std::tm{};
  MakeSaveFileName(buffer, size, local);
}
