#include "shell/settings.h"

#include <cstring>

#include "platform/process.h"
#include "platform/settings.h"
#include "shell/app.h"
#include "shell/names.h"

OptionsRecord Options;

namespace {

constexpr size_t kWordCount = 12;
constexpr size_t kMovieRootOffset = kWordCount * 2;
static_assert(kMovieRootOffset + sizeof(OptionsRecord::MovieRoot) == kOptionsRecordSize);

// Visits the record's words in stored order with their index; the field order of the struct
// does not matter.
template <typename Record, typename Visit>
void ForEachWord(Record& r, Visit visit) {
  size_t i = 0;
  for (auto* word : {&r.SoundOn, &r.TalkOnOff, &r.DialogOnOff, &r.WalkSpeed, &r.BulletOnOff})
    visit(i++, *word);
  visit(i++, r.MusicVol);
  for (auto* word : {&r.SFXVol, &r.TalkVol, &r.RevStereoOnOff, &r.ShowIntro, &r.SurroundOnOff,
                     &r.MusDownOnOff})
    visit(i++, *word);
}

// A 32-bit value read the way a 4-byte query would fill a zeroed place: a number, or the
// first bytes of a short binary value; anything else leaves 0.
uint32_t ReadNumber(const char* name) {
  platform::SettingsValue v;
  if (!platform::ReadSetting(kProductKey, name, v)) return 0;
  if (v.type == platform::ValueType::Dword) return v.number;
  if (v.type == platform::ValueType::Binary && v.bytes.size() <= 4) {
    uint32_t n = 0;
    for (size_t i = 0; i < v.bytes.size(); ++i) n |= uint32_t(v.bytes[i]) << (8 * i);
    return n;
  }
  return 0;
}

// The folder and its backslash must fit InstallDir; a longer folder is cut.
void SetInstallDir(const char* folder) {
  char cut[sizeof AppPaths.InstallDir - 1];
  CopyText(cut, folder);
  CopyText(AppPaths.InstallDir, cut);
  AppendText(AppPaths.InstallDir, "\\");
}

}  // namespace

std::array<uint8_t, kOptionsRecordSize> EncodeOptions(const OptionsRecord& record) {
  std::array<uint8_t, kOptionsRecordSize> out{};
  ForEachWord(record, [&](size_t i, const auto& word) {
    const uint16_t w = word;
    out[2 * i] = static_cast<uint8_t>(w & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(w >> 8);
  });
  std::memcpy(out.data() + kMovieRootOffset, record.MovieRoot, sizeof record.MovieRoot);
  return out;
}

OptionsRecord DecodeOptions(const uint8_t* bytes) {
  OptionsRecord record;
  ForEachWord(record, [&](size_t i, auto& word) {
    word = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  });
  std::memcpy(record.MovieRoot, bytes + kMovieRootOffset, sizeof record.MovieRoot);
  // The stored text may lack its terminator; it is used as a text.
  record.MovieRoot[sizeof record.MovieRoot - 1] = 0;
  return record;
}

void SetDefaultOptions(OptionsRecord& record) {
  record.TalkOnOff = 1;
  record.DialogOnOff = 1;
  record.WalkSpeed = 1;
  record.BulletOnOff = 1;
  record.MusicVol = 35;
  record.SFXVol = 32;
  record.TalkVol = 64;
  record.RevStereoOnOff = 0;
  record.ShowIntro = 1;
  record.SurroundOnOff = 1;
  record.MusDownOnOff = 1;
}

const char* GetInstallDir() {
  static char dir[512];
  dir[0] = 0;
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Read)) return dir;
  platform::SettingsValue v;
  if (!platform::ReadSetting(kProductKey, "Directory", v) ||
      v.type != platform::ValueType::String)
    return dir;
  CopyText(dir, v.text.c_str());  // stops at an embedded NUL, cuts what does not fit
  return dir;
}

int32_t LoadConfig(OptionsRecord& record) {
  // Reading needs no more than read access: a read-only key keeps its settings.
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Read)) return 0;
  AppState.windowed = static_cast<uint16_t>(ReadNumber("InWindow") & 0xFFFF);
  AppState.easyVersion = ReadNumber("EasyVer") != 0 ? 1 : 0;
  // Only a whole record is taken; a value of another size leaves the record untouched.
  platform::SettingsValue v;
  if (!platform::ReadSetting(kProductKey, "Config", v) ||
      v.type != platform::ValueType::Binary || v.bytes.size() != kOptionsRecordSize)
    return 0;
  record = DecodeOptions(v.bytes.data());
  return 1;
}

int32_t SaveConfig(const OptionsRecord& record, uint32_t size) {
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Write)) return 0;
  if (size == 0) return 1;
  if (size > kOptionsRecordSize) size = kOptionsRecordSize;
  auto bytes = EncodeOptions(record);
  platform::SettingsValue v;
  v.type = platform::ValueType::Binary;
  v.bytes.assign(bytes.begin(), bytes.begin() + size);
  return platform::WriteSetting(kProductKey, "Config", v) ? 1 : 0;
}

int32_t LoadSettings() {
  const char* folder = GetInstallDir();
  // Without a key nothing can be read or stored.
  if (!platform::OpenSettingsKey(kProductKey, platform::KeyAccess::Read)) return 0;
  // A damaged or missing install folder loses none of the other values.
  if (!LoadConfig(Options)) {
    SetDefaultOptions(Options);
    if (folder[0]) SetInstallDir(folder);
    // The defaults serve this run all the same; only storing them failed.
    if (!SaveConfig(Options, kOptionsRecordSize))
      platform::WriteStderr(
          "Vosk Quorvan: the settings cannot be written; the default options are not stored\n");
  }
  if (!folder[0]) return 0;
  // Cleared first: the stored record should carry no stale bytes behind the text.
  std::memset(Options.MovieRoot, 0, sizeof Options.MovieRoot);
  CopyText(Options.MovieRoot, "C:\\");
  SetInstallDir(folder);
  return 1;
}

int32_t SaveSettings() { return SaveConfig(Options, kOptionsRecordSize); }
