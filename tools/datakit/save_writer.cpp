#include "datakit/save_writer.h"

#include <bit>
#include <cstring>

namespace datakit {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t(v >> 8));
}
void PutFloat(std::vector<uint8_t>& out, float f) {
  const uint32_t v = std::bit_cast<uint32_t>(f);
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// The bytes, cut to the field or zero-filled to it.
void PutField(std::vector<uint8_t>& out, const void* data, size_t size, size_t field) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < field; ++i) out.push_back(i < size ? p[i] : 0);
}
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t field) {
  PutField(out, text.data(), text.size(), field);
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
float GetFloat(const uint8_t* p) {
  const uint32_t v =
      uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return std::bit_cast<float>(v);
}
std::string GetText(const uint8_t* p, size_t field) {
  const void* zero = std::memchr(p, 0, field);
  const size_t n = zero ? size_t(static_cast<const uint8_t*>(zero) - p) : field;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::string SaveHeaderText(bool easy) {
  return easy ? "Vosk Quorvan - light ver" : "Vosk Quorvan - normal ver";
}

std::vector<uint8_t> SaveHeader(bool easy) {
  std::vector<uint8_t> out;
  PutText(out, SaveHeaderText(easy), kSaveHeaderBytes);
  return out;
}

std::vector<uint8_t> CopiedSaveHeader(bool easy) {
  std::vector<uint8_t> out = SaveHeader(easy);
  out[12] = 0;
  return out;
}

std::vector<uint8_t> WriteSaveFile(const SaveFile& s) {
  std::vector<uint8_t> out;
  out.reserve(SaveFileBytes(s.items.size()));
  PutField(out, s.header.data(), s.header.size(), kSaveHeaderBytes);
  PutText(out, s.music, kSaveMusicBytes);
  PutText(out, s.scene, kSaveSceneBytes);
  Put16(out, uint16_t(s.variableCount));
  for (size_t i = 0; i < kSaveVariableCount; ++i) Put16(out, i < s.values.size() ? s.values[i] : 0);
  Put16(out, uint16_t(s.items.size()));
  for (const SaveItem& item : s.items) {
    Put16(out, uint16_t(item.slot));
    PutText(out, item.name, kSaveItemNameBytes);
    PutField(out, item.icon.data(), item.icon.size(), kSaveIconBytes);
  }
  Put16(out, uint16_t(s.autoLow));
  Put16(out, uint16_t(s.autoHigh));
  Put16(out, uint16_t(s.autoIndex));
  out.push_back(s.midScene);
  PutFloat(out, s.x);
  PutFloat(out, s.y);
  PutFloat(out, s.scale);
  Put16(out, uint16_t(s.poseSet));
  Put16(out, uint16_t(s.facing));
  return out;
}

std::optional<SaveFile> ReadSaveFile(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSaveFixedBytes) return std::nullopt;
  const int16_t n = int16_t(Get16(bytes.data() + kSaveItemCountOffset));
  if (n < 0 || bytes.size() != SaveFileBytes(size_t(n))) return std::nullopt;
  const uint8_t* p = bytes.data();
  SaveFile s;
  s.header.assign(p, p + kSaveHeaderBytes);
  s.music = GetText(p + kSaveMusicOffset, kSaveMusicBytes);
  s.scene = GetText(p + kSaveSceneOffset, kSaveSceneBytes);
  s.variableCount = int16_t(Get16(p + kSaveCountOffset));
  for (size_t i = 0; i < kSaveVariableCount; ++i)
    s.values[i] = Get16(p + kSaveValuesOffset + 2 * i);
  const uint8_t* r = p + kSaveItemsOffset;
  for (int16_t i = 0; i < n; ++i, r += kSaveItemBytes) {
    SaveItem item;
    item.slot = int16_t(Get16(r));
    item.name = GetText(r + 2, kSaveItemNameBytes);
    item.icon.assign(r + 2 + kSaveItemNameBytes, r + kSaveItemBytes);
    s.items.push_back(std::move(item));
  }
  s.autoLow = int16_t(Get16(r));
  s.autoHigh = int16_t(Get16(r + 2));
  s.autoIndex = int16_t(Get16(r + 4));
  s.midScene = r[6];
  s.x = GetFloat(r + 7);
  s.y = GetFloat(r + 11);
  s.scale = GetFloat(r + 15);
  s.poseSet = int16_t(Get16(r + 19));
  s.facing = int16_t(Get16(r + 21));
  return s;
}

}  // namespace datakit
