// PAK archives for fixtures, the sample game and vqtool: entries from (name, bytes) pairs,
// the data laid out after the directory, and overrides that make damaged archives.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datakit {

constexpr uint32_t kMaxNameBytes = 1024;

struct PakLayoutEntry {
  std::string name;           // written as given: upper-case it for a reachable entry
  std::vector<uint8_t> data;  // laid out after the directory, in entry order
  // The offset field; an entry with one writes no data of its own (so it may point past
  // the end, or into another entry's data).
  std::optional<uint32_t> offset;
  std::optional<uint32_t> size;  // the size field; default data.size()
  // The name length field L; L name bytes follow (the name cut, or padded with zeros), but
  // at most kMaxNameBytes, so an absurd L stays a small file. Default: the name's length
  // plus its terminating zero.
  std::optional<uint32_t> nameLength;
};

struct PakLayout {
  std::array<uint8_t, 4> magic = {'P', 'A', 'K', 0};
  std::optional<uint32_t> count;       // the count field; default the number of entries
  std::array<uint8_t, 8> unused = {};  // the header's 8 bytes that readers skip
  std::vector<PakLayoutEntry> entries;
  std::optional<size_t> truncateAt;    // the archive cut after this many bytes
};

// An entry from a name and bytes, or a name and text.
PakLayoutEntry PakEntry(std::string name, std::vector<uint8_t> data);
PakLayoutEntry PakEntry(std::string name, std::string_view text);

// The archive's bytes. offsets (when given) receives each entry's offset field.
std::vector<uint8_t> BuildPak(const PakLayout& layout, std::vector<uint32_t>* offsets = nullptr);
// Builds the archive and writes it to a host path; false when the file cannot be written.
bool WritePak(const std::string& path, const PakLayout& layout);
// Writes bytes to a host path; false on failure.
bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace datakit
