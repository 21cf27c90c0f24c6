// The map-file symbolizer on any text: it reads to the end of the file or gives up, and
// whatever it answers is a location text, empty, or the refusal line with its reason,
// checked against a program's build id or not. The input is written to a file of this
// process's own, as the crash report reads its map from a file.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "shell/crash.h"

namespace {

const std::string& MapPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/vq_fuzz_map_XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) abort();
    close(fd);
    return std::string(pattern);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = open(MapPath().c_str(), O_WRONLY | O_TRUNC);
  if (fd < 0) abort();
  for (size_t done = 0; done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) abort();
    done += size_t(n);
  }
  close(fd);
  // With no correction, with a small one and with a 64-bit load address.
  const uint64_t corrections[] = {0, 0x402010, 0x7F0000402010ull};
  const uint64_t targets[] = {0x401104, 0x7F0000401104ull, ~uint64_t{0}};
  const char* ids[] = {nullptr, "", "00112233445566778899aabbccddeeff00112233"};
  const std::string refused = MapPath() + " refused: ";
  for (const char* id : ids)
    for (uint64_t c : corrections)
      for (uint64_t t : targets) {
        const char* text = SymbolizeAddressIn(MapPath().c_str(), t, c, id);
        if (!text) __builtin_trap();
        const char* reason = MapRefusal();
        if (!reason) __builtin_trap();
        if (*reason) {
          if (refused + reason + "\n" != text) __builtin_trap();
          continue;
        }
        if (*text && std::strncmp(text, "At: ", 4) != 0) __builtin_trap();
        if (std::strlen(text) > 300) __builtin_trap();  // 127 + 63 + the words around them
      }
  return 0;
}
