// vqtool pak create: host files packed under their base names, upper-cased as the game
// looks them up, in the order given.
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/pak_writer.h"
#include "files/pak.h"
#include "vqtool.h"

namespace vqtool {

int PakCreate(const std::string& archive, const std::vector<std::string>& files) {
  datakit::PakLayout pak;
  uint64_t total = kPakHeaderSize;
  for (const std::string& path : files) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) return Fail(path + ": no file name");
    if (name.size() + 1 > kPakNameSize)
      return Fail(path + ": the name is longer than " + std::to_string(kPakNameSize - 1) + " bytes");
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadHostFile(path, bytes, error)) return Fail(error);
    total += kPakEntryFixedSize + name.size() + 1 + bytes.size();
    // Offsets and sizes are 32-bit fields.
    if (total > UINT32_MAX) return Fail(archive + ": the archive would pass 4 GiB");
    pak.entries.push_back(datakit::PakEntry(std::move(name), std::move(bytes)));
  }
  std::string error;
  if (!WriteHostFile(archive, datakit::BuildPak(pak), error)) return Fail(error);
  return kExitOk;
}

}  // namespace vqtool
