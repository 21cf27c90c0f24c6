// Settings store: named keys holding typed values (text, 32-bit number, bytes).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class ValueType : uint8_t { String, Dword, Binary };

struct SettingsValue {
  ValueType type = ValueType::String;
  std::string text;            // String
  uint32_t number = 0;         // Dword
  std::vector<uint8_t> bytes;  // Binary

  static SettingsValue Text(std::string t) {
    SettingsValue v;
    v.type = ValueType::String;
    v.text = std::move(t);
    return v;
  }
  static SettingsValue Number(uint32_t n) {
    SettingsValue v;
    v.type = ValueType::Dword;
    v.number = n;
    return v;
  }
  static SettingsValue Binary(std::vector<uint8_t> b) {
    SettingsValue v;
    v.type = ValueType::Binary;
    v.bytes = std::move(b);
    return v;
  }
};

enum class KeyAccess { Read, Write };

// True when the key exists and may be opened with the access asked for.
bool OpenSettingsKey(const char* key, KeyAccess access);
// False when the key or the value is missing.
bool ReadSetting(const char* key, const char* name, SettingsValue& out);
// Replaces or adds one value and keeps the others; false when the key is missing or
// the write failed.
bool WriteSetting(const char* key, const char* name, const SettingsValue& value);

}  // namespace platform
