// The settings file's reader over any text, as a person may have edited it: the parse never
// fails, what it writes back parses to the same values (and writes the same text again), and
// the values it gives, put in the settings store, load as the game loads its settings: a
// folder and options record that hold together whatever the values were.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "platform/common/regfile.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "shell/settings.h"

namespace {

using fuzz::Require;

bool Same(const platform::SettingsValue& a, const platform::SettingsValue& b) {
  return a.type == b.type && a.text == b.text && a.number == b.number && a.bytes == b.bytes;
}

bool IsConfig(const std::string& name) {
  static const char kConfig[] = "config";
  if (name.size() != sizeof kConfig - 1) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] + 32) : name[i];
    if (c != kConfig[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > platform::kMaxRegFileSize) return 0;
  platform::SetTracing(false);
  const std::string input(reinterpret_cast<const char*>(data), size);
  platform::RegFile file;
  platform::ParseRegText(input, file);
  const platform::RegKey key = file.Read(kProductKey);

  std::string text;
  if (platform::FormatRegText(file, text)) {
    platform::RegFile again;
    platform::ParseRegText(text, again);
    Require(again.keys.size() == file.keys.size());
    const platform::RegKey read = again.Read(kProductKey);
    for (const platform::RegEntry& e : key.entries) {
      if (!e.known || e.name.empty()) continue;
      const platform::SettingsValue* v = read.Find(e.name);
      // The first entry of a name is the one a look-up finds in both.
      const platform::SettingsValue* first = key.Find(e.name);
      Require(v != nullptr && first != nullptr && Same(*v, *first));
    }
    std::string twice;
    Require(platform::FormatRegText(again, twice) && twice == text);
  }
  // A value stored as the game stores one reads back, and the key as read keeps the rest.
  platform::RegFile withConfig = file;
  withConfig.Own(kProductKey).Set("Config", platform::SettingsValue::Binary({1, 2, 3}));
  if (platform::FormatRegText(withConfig, text)) {
    platform::RegFile back;
    platform::ParseRegText(text, back);
    const platform::RegKey read = back.Read(kProductKey);
    const platform::SettingsValue* config = read.Find("Config");
    Require(config != nullptr && config->bytes.size() == 3);
    for (const platform::RegEntry& e : key.entries) {
      if (!e.known || e.name.empty() || IsConfig(e.name)) continue;
      const platform::SettingsValue* v = read.Find(e.name);
      Require(v != nullptr);
    }
  }

  // The values as the game's settings: the install folder, the options record.
  fake::SettingsStore().clear();
  fake::StoredKey& stored = fake::SettingsStore()[kProductKey];
  for (const platform::RegEntry& e : key.entries)
    if (e.known && !e.name.empty() && !stored.values.count(e.name)) stored.values[e.name] = e.value;
  const char* folder = GetInstallDir();
  Require(folder != nullptr && std::strlen(folder) < 512);
  OptionsRecord record;
  if (LoadConfig(record))
    Require(std::memchr(record.MovieRoot, 0, sizeof record.MovieRoot) != nullptr);
  LoadSettings();
  Require(std::memchr(Options.MovieRoot, 0, sizeof Options.MovieRoot) != nullptr);
  Options = OptionsRecord{};
  fake::SettingsStore().clear();
  return 0;
}
