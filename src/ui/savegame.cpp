// Save games: the writer of the current state, the reader that restores one, the copy of
// the scene-start save and the quick save's name.
//
// A save file lies in the player's folder, so the reader takes nothing on trust: it reads
// the whole file, checks every size, count, index, name and number, and only then changes
// the game's state. A file that fails a check changes nothing, as a missing one; the reader
// tells its caller why in the player's words (the check's own go to the trace log when
// tracing is on), and a load the player asked for shows it. A save that cannot be written
// says why, to its caller: the player is shown it, an automatic save prints it. A missing
// save folder is made.
#include "ui/savegame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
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
#include "platform/files.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/scenechange.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/settings.h"

SaveSnapshotData SaveSnapshot;
SaveSnapshotData HeroRestore;
MenuAnswersData MenuAnswers;

namespace {

constexpr size_t kHeaderBytes = 80;
constexpr size_t kVersionByte = 15;  // 'l' in the light version's header
constexpr size_t kMusicBytes = 13;
constexpr size_t kSceneBytes = 15;
constexpr size_t kStoredValues = 500;  // all of them, whatever the count
constexpr size_t kItemBytes = 2 + kItemNameSize + kInventoryIconBytes;  // 3,556
constexpr size_t kFixedBytes = kSaveFixedBytes;
constexpr size_t kMaxSaveBytes = kFixedBytes + kItemBytes * kInventorySlotCount;
constexpr size_t kItemCountOffset = 1112 - 2;
constexpr size_t kCopyBlockBytes = 10000;
constexpr const char* kSceneStartSave = "SAVEGAME\\tempvs";

// Set when the scene-start save of the scene being played could not be written, cleared by
// the next one written. Kept in memory, not on the disk: the failed write left an earlier
// scene's file there, and a disk that refused the write may refuse its removal too.
bool sceneStartSaveFailed = false;

static_assert(kItemBytes == kSaveItemRecordBytes);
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

// The held item's name and icon as a slot would hold them (an icon too large for a slot,
// which no element gives, is stored empty rather than cut).
void PutHeldItem(SaveBytes& out) {
  char name[kItemNameSize] = {};
  CopyText(name, VerbState.heldName);
  out.PutText(name, kItemNameSize);
  std::array<uint8_t, kInventoryIconBytes> icon{};
  if (const auto* picture = static_cast<const uint8_t*>(VerbState.heldIcon)) {
    const uint64_t w = Le16(picture), h = Le16(picture + 2);
    if (4 + 2 * w * h <= kInventoryIconBytes) std::memcpy(icon.data(), picture, 4 + 2 * w * h);
  }
  out.PutBytes(icon.data(), icon.size());
}

// Why a write failed, as the player reads it after "The game could not be saved: ".
const char* ReasonOf(int error) {
  switch (error) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EACCES:
    case EPERM: return "permission denied";
    case EROFS: return "the device is read-only";
    case ENOENT:
    case ENOTDIR: return "the save folder is missing";
    case EISDIR: return "a folder has that name";
    case ENAMETOOLONG: return "the name is too long";
    case EIO: return "input/output error";
    default: break;
  }
  // Any other: the system's own text, begun in lower case as the ones above.
  static char text[80];
  std::snprintf(text, sizeof text, "%s", std::strerror(error));
  if (text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] + 32);
  return text;
}

// Why a save could not be opened, as the player reads it after "The game could not be
// loaded: ".
const char* OpenReasonOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "the file is missing";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "a folder has that name";
    case 0: return "the file cannot be read";
    default: return ReasonOf(error);
  }
}

// The folder of a save's path (all before its last ""), made when it is missing.
bool MakeSaveFolder(const char* path) {
  const char* last = std::strrchr(path, '\\');
  if (!last) return false;
  const std::string folder(path, size_t(last - path));
  return platform::MakeFolder(folder.c_str());
}

// A save killed between naming its temporary file and the rename leaves that file in the
// folder. Before each save the folder loses those of processes that no longer run: the
// first is the scene-start save, so a game run starts clean; a running copy's stay.
void RemoveDeadSavesTemporaries(const char* path) {
  const char* last = path ? std::strrchr(path, '\\') : nullptr;
  if (!last) return;
  const std::string folder(path, size_t(last - path));
  const size_t removed = platform::RemoveStaleReplaceTemporaries(folder.c_str());
  if (removed && platform::TracingOn())
    platform::Trace("SaveFolder " + folder + ": " + std::to_string(removed) +
                    " temporary files of ended saves removed");
}

// The file replaced whole, so a failed write or a crash keeps the previous save of that
// name; a missing save folder is made first. Null when written, else why not.
const char* WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  RemoveDeadSavesTemporaries(path);
  int error = 0;
  if (platform::ReplaceFile(path, bytes.data(), bytes.size(), &error)) return nullptr;
  if (error == ENOENT && path && MakeSaveFolder(path) &&
      platform::ReplaceFile(path, bytes.data(), bytes.size(), &error))
    return nullptr;
  return ReasonOf(error);
}

// ---------------------------------------------------------------- reading

// Up to kMaxSaveBytes + 1 bytes of the file, so that a longer file shows; false when it
// cannot be opened, with the system's error number (0 when it gave none).
bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes, int& error) {
  errno = 0;
  std::FILE* in = platform::OpenStream(path, "rb");
  error = errno;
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

}  // namespace

const char* CheckSaveBytes(const uint8_t* data, size_t size, bool easyVersion, CheckedSave& out) {
  out = CheckedSave{};
  if (!data || size < kFixedBytes) return "too short";
  const uint8_t* p = data;
  out.light = p[kVersionByte] == 'l';
  if (out.light != easyVersion) return "of the other version";

  const int16_t n = int16_t(Le16(p + kItemCountOffset));
  if (n < 0 || size_t(n) > kInventorySlotCount) return "bad item count";
  if (size != kFixedBytes + kItemBytes * size_t(n)) return "size does not match its items";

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
  // Only numbers the restore cannot hold in range are refused: a hero beyond the screen's
  // edge (a script's entrance walk), an odd scale, pose set or facing is what the game
  // itself may write, and the scene pass clamps them.
  if (!std::isfinite(h.x) || !std::isfinite(h.y) || !std::isfinite(h.scale))
    return "bad hero numbers";
  return nullptr;
}

namespace {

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
  HeroRestore = c.hero;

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

const char* WriteSaveGame(const char* path, int16_t mode) {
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

  // The current state with an item on the pointer (a quick save does not return it first)
  // keeps that item in the slot its return would give it; the live strip stays as it is.
  const int32_t heldSlot = mode == 0 && VerbState.held ? FreeInventorySlot() : -1;
  uint16_t held = heldSlot >= 0 ? 1 : 0;
  for (const InventorySlot& slot : InventorySlots) held = uint16_t(held + (slot.occupied ? 1 : 0));
  out.Put16(held);
  for (size_t s = 0; s < kInventorySlotCount; ++s) {
    const InventorySlot& slot = InventorySlots[s];
    if (int32_t(s) == heldSlot) {
      out.Put16(uint16_t(s));
      PutHeldItem(out);
      continue;
    }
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
  const char* why = WriteWholeFile(path, out.Bytes());
  if (why) Note("WriteSaveGame", path, why);
  return why;
}

bool ReadSaveGame(const char* path, const char** why) {
  const char* unused = nullptr;
  const char*& told = why ? *why : unused;
  told = nullptr;
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!ReadWholeFile(path, bytes, error)) {
    Note("ReadSaveGame", path, "cannot be opened");
    told = OpenReasonOf(error);
    return false;
  }
  CheckedSave save;
  if (const char* check =
          CheckSaveBytes(bytes.data(), bytes.size(), AppState.easyVersion != 0, save)) {
    Note("ReadSaveGame", path, check);
    // The check's own words stay in the trace log; a player can tell only these apart.
    told = save.light != (AppState.easyVersion != 0) && bytes.size() >= kFixedBytes
               ? "it is from the other version"
               : "the file is damaged";
    return false;
  }
  // A scene this folder does not hold could not be entered once the save is restored.
  char scene[kSceneBytes + 1] = {};
  std::memcpy(scene, save.scene, kSceneBytes);
  if (!SceneArchiveExists(scene)) {
    Note("ReadSaveGame", path, "its scene's archive is not in this folder");
    told = "its scene is missing";
    return false;
  }
  Note("ReadSaveGame", path);
  RestoreSave(save);
  return true;
}

const char* WriteSceneStartSave() {
  char path[kSharedNameSize];
  CopyText(path, AppPaths.InstallDir);
  AppendText(path, kSceneStartSave);
  const char* why = WriteSaveGame(path, 1);
  sceneStartSaveFailed = why != nullptr;
  ReportAutomaticSaveFailure(path, why);
  return why;
}

const char* CopyTempSave(const char* path) {
  Note("CopyTempSave", path);
  if (sceneStartSaveFailed) {
    Note("CopyTempSave", path, "the scene-start save of this scene was not written");
    return "the scene's start could not be saved";
  }
  // Its own buffer: callers pass paths built in the shared name buffer.
  char source[kSharedNameSize];
  CopyText(source, AppPaths.InstallDir);
  AppendText(source, kSceneStartSave);
  std::FILE* in = platform::OpenStream(source, "rb");
  if (!in) {
    Note("CopyTempSave", path, "no scene-start save");
    return "the scene-start save is missing";
  }
  // "Vosk Quorvan", a zero, then the rest of the version text from byte 13 on.
  std::vector<uint8_t> copy(kHeaderBytes, 0);
  const char* version = VersionText();
  std::memcpy(copy.data(), version, std::strlen(version));
  copy[12] = 0;

  // The copy is gathered whole and replaces the target only once the scene-start save gave
  // its header, so a short or unreadable one leaves the previous file. One longer than any
  // save is no save, and is not taken into memory whole.
  static std::array<uint8_t, kCopyBlockBytes> block;
  const bool headed = platform::ReadStream(in, block.data(), kHeaderBytes) == kHeaderBytes;
  while (headed && copy.size() <= kMaxSaveBytes) {
    const size_t n = platform::ReadStream(in, block.data(), block.size());
    copy.insert(copy.end(), block.begin(), block.begin() + std::ptrdiff_t(n));
    if (n < block.size()) break;
  }
  platform::CloseStream(in);
  if (!headed || copy.size() > kMaxSaveBytes) {
    Note("CopyTempSave", path, headed ? "scene-start save too long" : "scene-start save too short");
    return "the scene-start save is damaged";
  }
  const char* why = WriteWholeFile(path, copy);
  if (why) Note("CopyTempSave", path, why);
  return why;
}

const char* SaveCurrentGame(const char* path) {
  if (PlayState.fullSaveAllowed && PlayState.heroShown) return WriteSaveGame(path, 0);
  return CopyTempSave(path);
}

void ReportAutomaticSaveFailure(const char* path, const char* why) {
  if (!why) return;
  std::string shown = path ? path : "";
  std::replace(shown.begin(), shown.end(), '\\', '/');
  if (shown.rfind("./", 0) == 0) shown.erase(0, 2);
  const std::string line = "Vosk Quorvan: the save " + shown + " was not written: " + why + "\n";
  platform::WriteStderr(line.c_str());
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
