// The map-file symbolizer: turns a code address into "At: source / In Function: name,
// Line: n" from the linker map that lies beside the program.
//
// Only publics of code segments (class CODE) name functions, and only for an address from
// the first of them to the end of its segment: anything else (an address in a shared
// library, a data public's place) lies outside every function the map knows, and the
// answer is an empty text rather than the nearest name below.
//
// It runs inside the crash handler, possibly on a small signal stack after a stack overflow
// and with the heap or the file slots in any state: so the tables are static, the file is
// read with plain descriptor calls into a static buffer, every word is cut to its buffer,
// and the end of the file is tested before each read (no error box can come of a map).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "shell/app.h"
#include "shell/crash.h"

namespace {

constexpr size_t kWordSize = 1024;  // a word is kept to 1,023 characters, the rest skipped
constexpr int kHeaderWordLimit = 200;
constexpr int kSegmentLineLimit = 200;
constexpr int kPublicLimit = 5000;
constexpr int kSectionLimit = 5000;
constexpr uint32_t kSegmentCount = 16;
constexpr size_t kPublicNameSize = 64;
constexpr size_t kSourceNameSize = 128;

struct PublicSymbol {
  uint32_t segment;
  uint32_t offset;
  uint32_t address;
  char name[kPublicNameSize];
};

// Static: about 400 KB, more than any signal stack holds.
PublicSymbol publics[kPublicLimit];
int publicCount = 0;
int64_t segmentBase[kSegmentCount];
uint64_t segmentEnd[kSegmentCount];  // past the last byte, from the segment's start
bool segmentCode[kSegmentCount];
char word[kWordSize];
char firstSource[kSourceNameSize];
char currentSource[kSourceNameSize];
char bestSource[kSourceNameSize];
char location[512];

// Words of the map, read through a static buffer.
struct WordReader {
  int fd = -1;
  char buffer[16384];
  size_t at = 0;
  size_t length = 0;
  bool ended = false;

  // The next byte, or -1 at the end of the file (a read error counts as the end).
  int Next() {
    if (at == length) {
      if (ended) return -1;
      ssize_t got;
      do {
        got = read(fd, buffer, sizeof buffer);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) {
        ended = true;
        return -1;
      }
      at = 0;
      length = static_cast<size_t>(got);
    }
    return static_cast<unsigned char>(buffer[at++]);
  }

  // The next whitespace-separated word into `word`; false at the end of the file.
  bool Word() {
    int c;
    do {
      c = Next();
    } while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f');
    if (c < 0) return false;
    size_t n = 0;
    while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
      if (n + 1 < kWordSize) word[n++] = static_cast<char>(c);
      c = Next();
    }
    word[n] = 0;
    return true;
  }

  bool Skip(int count) {
    for (int i = 0; i < count; ++i)
      if (!Word()) return false;
    return true;
  }
};

WordReader reader;

void CopyCut(char* to, size_t size, const char* from) {
  size_t n = std::strlen(from);
  if (n >= size) n = size - 1;
  std::memcpy(to, from, n);
  to[n] = 0;
}

// HexToNumber of `count` characters of the word from `from` (fewer when it is shorter).
uint32_t HexPart(const char* text, size_t from, size_t count) {
  char part[9];
  const size_t length = std::strlen(text);
  size_t n = 0;
  if (from < length) {
    n = length - from < count ? length - from : count;
    std::memcpy(part, text + from, n);
  }
  part[n] = 0;
  return HexToNumber(part);
}

// Segment and offset of a "SSSS:OOOOOOOO" word.
void SegmentOffset(const char* text, uint32_t& segment, uint32_t& offset) {
  segment = HexPart(text, 0, 4);
  offset = HexPart(text, 5, 8);
}

int32_t Decimal(const char* text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  (void)end;
  return ec == std::errc{} ? value : 0;
}

struct Close {
  ~Close() {
    if (reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
  }
};

const char* Symbolize(const char* mapPath, uint64_t target, uint64_t runtimeAppWin) {
  location[0] = 0;
  if (!mapPath) return location;
  // Only a regular file is a map: a pipe or a device of that name would wait, or never end.
  // Opened without waiting, so that a pipe with no writer does not block the open itself.
  reader.fd = open(mapPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (reader.fd < 0) return location;
  Close closer;
  struct stat st;
  if (fstat(reader.fd, &st) != 0 || !S_ISREG(st.st_mode)) return location;
  reader.at = reader.length = 0;
  reader.ended = false;

  // The correction is where the window handle lies now minus where the map puts it.
  uint64_t correction = runtimeAppWin;
  const bool correcting = runtimeAppWin != 0;

  // The segment table's header ends with "Class".
  for (int n = 0;; ++n) {
    if (n == kHeaderWordLimit || !reader.Word()) return location;
    if (std::strcmp(word, "Class") == 0) break;
  }
  // Segment lines "SSSS:OOOOOOOO LLLLLLLLH name class", up to the publics' header
  // "Address ... Lib:Object". A segment of several lines reaches to the end of its last.
  for (uint32_t i = 0; i < kSegmentCount; ++i) {
    segmentEnd[i] = 0;
    segmentCode[i] = false;
  }
  for (int n = 0;; ++n) {
    if (n == kSegmentLineLimit || !reader.Word()) return location;
    if (std::strcmp(word, "Address") == 0) break;
    uint32_t segment, start;
    SegmentOffset(word, segment, start);
    if (!reader.Word()) return location;
    const uint32_t length = HexPart(word, 0, 8);  // "00001000H"
    if (!reader.Skip(1) || !reader.Word()) return location;
    if (segment >= kSegmentCount) continue;
    const uint64_t end = uint64_t{start} + length;
    if (end > segmentEnd[segment]) segmentEnd[segment] = end;
    if (std::strcmp(word, "CODE") == 0) segmentCode[segment] = true;
  }
  if (!reader.Skip(5)) return location;

  publicCount = 0;
  for (int64_t& b : segmentBase) b = 0;
  for (;;) {
    if (!reader.Word()) return location;
    if (std::strcmp(word, "entry") == 0) break;
    uint32_t segment, offset;
    SegmentOffset(word, segment, offset);
    if (!reader.Word()) return location;
    char name[kPublicNameSize];
    CopyCut(name, sizeof name, word);
    if (name[0] == '?') name[0] = ' ';
    if (char* at = std::strchr(name, '@')) *at = 0;
    if (!reader.Word()) return location;
    const uint32_t address = HexPart(word, 0, 8);
    if (!reader.Word()) return location;
    if (word[0] != 0 && word[1] == 0 && !reader.Word()) return location;  // the flag
    if (segment >= kSegmentCount) continue;  // no build of ours has them: left out whole
    segmentBase[segment] = int64_t{address} - int64_t{offset};
    if (correcting && std::strcmp(name, " AppWin") == 0) correction -= address;
    PublicSymbol& p = publics[publicCount++];
    p.segment = segment;
    p.offset = offset;
    p.address = address;
    std::memcpy(p.name, name, sizeof name);
    if (publicCount == kPublicLimit) return location;
  }
  if (!correcting) correction = 0;

  // "point at SSSS:OOOOOOOO" and the first section's "Line".
  reader.Skip(4);

  const PublicSymbol* function = nullptr;
  uint64_t functionAt = 0;
  for (int i = 0; i < publicCount; ++i) {
    if (!segmentCode[publics[i].segment]) continue;
    const uint64_t at = publics[i].address + correction;
    if (at == 0 || at > target) continue;
    if (!function || at > functionAt) {
      function = &publics[i];
      functionAt = at;
    }
  }
  // Below the first function, or past the end of the code it lies in: no function of ours.
  if (!function) return location;
  const uint64_t codeEnd =
      uint64_t(segmentBase[function->segment]) + segmentEnd[function->segment] + correction;
  if (target >= codeEnd) return location;

  firstSource[0] = currentSource[0] = bestSource[0] = 0;
  bool matched = false;
  int32_t bestLine = 0;
  uint64_t bestAt = 0;
  bool more = true;
  for (int section = 0; more && section < kSectionLimit; ++section) {
    // "numbers for SOURCE segment .text"
    if (!reader.Skip(2) || !reader.Word()) break;
    CopyCut(currentSource, sizeof currentSource, word);
    if (section == 0) CopyCut(firstSource, sizeof firstSource, word);
    if (!reader.Skip(2)) break;
    for (;;) {
      if (!reader.Word()) {
        more = false;
        break;
      }
      if (std::strcmp(word, "Line") == 0) break;
      const int32_t line = Decimal(word);
      if (!reader.Word()) {
        more = false;
        break;
      }
      uint32_t segment, offset;
      SegmentOffset(word, segment, offset);
      if (segment >= kSegmentCount) continue;
      const uint64_t at = uint64_t(segmentBase[segment]) + offset + correction;
      if (at <= target && at > bestAt) {
        bestAt = at;
        bestLine = line;
        matched = true;
        std::memcpy(bestSource, currentSource, sizeof bestSource);
      }
    }
  }

  const char* source = matched ? bestSource : firstSource;
  const char* name = function->name;
  std::snprintf(location, sizeof location, "At: %s\nIn Function:  %s,  Line: %d", source, name,
                matched ? bestLine : 0);
  return location;
}

}  // namespace

uint32_t HexToNumber(char* text) {
  if (!text) return 0;
  size_t length = 0;
  for (char* p = text; *p; ++p, ++length)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  if (length < 1 || length > 8) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = uint32_t(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = uint32_t(c - 'A' + 10);
    else
      break;  // the digits before it are the number, as a formatted hex read takes them
    value = value << 4 | digit;
  }
  return value;
}

const char* SymbolizeAddressIn(const char* mapPath, uint64_t address, uint64_t runtimeAppWin) {
  return Symbolize(mapPath, address, runtimeAppWin);
}

const char* SymbolizeAddress(uint64_t address) {
  return Symbolize("vmap.map", address, reinterpret_cast<uintptr_t>(&AppState.AppWin));
}
