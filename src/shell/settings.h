// The game's registry key and the player's options record.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr const char* kProductKey = "Software\\Halmiro\\Vosk Quorvan Demo Full";
constexpr size_t kOptionsRecordSize = 38;

// An option word that a timer thread reads while the main thread may set it: every read and
// write of it is one atomic access, and copying a record copies its value.
class SharedOptionWord {
 public:
  constexpr SharedOptionWord(uint16_t value = 0) : value_(value) {}
  SharedOptionWord(const SharedOptionWord& other) : value_(other) {}
  SharedOptionWord& operator=(const SharedOptionWord& other) { return *this = uint16_t(other); }
  SharedOptionWord& operator=(uint16_t value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  operator uint16_t() const { return value_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint16_t> value_;
};

struct OptionsRecord {
  uint16_t SoundOn = 0;
  uint16_t TalkOnOff = 0;
  uint16_t DialogOnOff = 0;
  uint16_t WalkSpeed = 0;
  uint16_t BulletOnOff = 0;
  SharedOptionWord MusicVol = 0;  // also read by the 14 ms tick's music fade
  uint16_t SFXVol = 0;
  uint16_t TalkVol = 0;
  uint16_t RevStereoOnOff = 0;
  uint16_t ShowIntro = 0;
  uint16_t SurroundOnOff = 0;
  uint16_t MusDownOnOff = 0;
  char MovieRoot[14] = {};
};
extern OptionsRecord Options;

// The stored form: twelve little-endian 16-bit words, then MovieRoot.
std::array<uint8_t, kOptionsRecordSize> EncodeOptions(const OptionsRecord& record);
OptionsRecord DecodeOptions(const uint8_t* bytes);  // kOptionsRecordSize bytes
void SetDefaultOptions(OptionsRecord& record);      // all but SoundOn and MovieRoot

// "Directory", or "" when the key or value cannot be read. Points at a static buffer.
const char* GetInstallDir();
int32_t LoadConfig(OptionsRecord& record);
int32_t SaveConfig(const OptionsRecord& record, uint32_t size);
int32_t LoadSettings();
int32_t SaveSettings();
