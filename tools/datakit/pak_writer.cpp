#include "datakit/pak_writer.h"

#include <cstdio>

namespace datakit {
namespace {

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t NameLengthOf(const PakLayoutEntry& e) {
  return e.nameLength ? *e.nameLength : static_cast<uint32_t>(e.name.size() + 1);
}

// The name bytes that follow the length field.
uint32_t NameBytesOf(const PakLayoutEntry& e) {
  const uint32_t length = NameLengthOf(e);
  return e.nameLength && length > kMaxNameBytes ? kMaxNameBytes : length;
}

}  // namespace

PakLayoutEntry PakEntry(std::string name, std::vector<uint8_t> data) {
  PakLayoutEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}

PakLayoutEntry PakEntry(std::string name, std::string_view text) {
  return PakEntry(std::move(name), std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> BuildPak(const PakLayout& layout, std::vector<uint32_t>* offsets) {
  uint64_t directorySize = 0;
  for (const PakLayoutEntry& e : layout.entries) directorySize += 12 + uint64_t(NameBytesOf(e));
  std::vector<uint8_t> out(layout.magic.begin(), layout.magic.end());
  PutLe32(out, layout.count ? *layout.count : static_cast<uint32_t>(layout.entries.size()));
  out.insert(out.end(), layout.unused.begin(), layout.unused.end());
  uint64_t next = 16 + directorySize;
  if (offsets) offsets->clear();
  for (const PakLayoutEntry& e : layout.entries) {
    uint32_t offset;
    if (e.offset) {
      offset = *e.offset;
    } else {
      offset = static_cast<uint32_t>(next);
      next += e.data.size();
    }
    if (offsets) offsets->push_back(offset);
    PutLe32(out, offset);
    PutLe32(out, e.size ? *e.size : static_cast<uint32_t>(e.data.size()));
    PutLe32(out, NameLengthOf(e));
    const uint32_t bytes = NameBytesOf(e);
    for (uint32_t i = 0; i < bytes; ++i)
      out.push_back(i < e.name.size() ? static_cast<uint8_t>(e.name[i]) : 0);
  }
  for (const PakLayoutEntry& e : layout.entries)
    if (!e.offset) out.insert(out.end(), e.data.begin(), e.data.end());
  if (layout.truncateAt && *layout.truncateAt < out.size()) out.resize(*layout.truncateAt);
  return out;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool WritePak(const std::string& path, const PakLayout& layout) {
  return WriteBytes(path, BuildPak(layout));
}

}  // namespace datakit
