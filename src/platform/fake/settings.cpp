// Test backend of the settings: keys in memory, each with a switch for write access.
#include <map>
#include <string>

#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/settings.h"

namespace {
// Holds the settings as a map of keys, each with its own map of named values, which tests fill and
// inspect through SettingsStore. The platform calls find a key with FindKey and fail when it is
// absent. None of them creates a key, so a test must add it first.
std::map<std::string, fake::StoredKey> store;
size_t writes = 0;

fake::StoredKey* FindKey(const char* key) {
  if (!key) return nullptr;
  auto it = store.find(key);
  return it == store.end() ? nullptr : &it->second;
}
}  // namespace

namespace fake {
void ResetSettings() {
  store.clear();
  writes = 0;
}
std::map<std::string, StoredKey>& SettingsStore() { return store; }
size_t SettingsWrites() { return writes; }
}  // namespace fake

namespace platform {

bool OpenSettingsKey(const char* key, KeyAccess access) {
  const fake::StoredKey* k = FindKey(key);
  return k && (access == KeyAccess::Read || k->writable);
}

bool ReadSetting(const char* key, const char* name, SettingsValue& out) {
  const fake::StoredKey* k = FindKey(key);
  if (!k || !name) return false;
  auto it = k->values.find(name);
  // The caller's value is left untouched when the name is not found.
  if (it == k->values.end()) return false;
  out = it->second;
  return true;
}

bool WriteSetting(const char* key, const char* name, const SettingsValue& value) {
  fake::StoredKey* k = FindKey(key);
  if (!k || !k->writable || !name || !name[0]) return false;
  k->values[name] = value;
  // Storing an equal value again counts too; a refused write does not.
  ++writes;
  return true;
}

}  // namespace platform
