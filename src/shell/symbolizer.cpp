// The map-file symbolizer: turns a code address into "At: source / In Function: name,
// Line: n" from the linker map that lies beside the program.
//
// Only publics of code segments (class CODE) name functions, and only for an address from
// the first of them to the end of its segment: anything else (an address in a shared
// library, a data public's place) lies outside every function the map knows, and the
// answer is an empty text rather than the nearest name below.
//
// A map names places only when it is the running program's and whole: its first line
// carries the build id of the program it was written for, the counts of what follows and a
// checksum of it, and its publics and each section's line pairs come by address. A map of
// another build, a damaged one or one out of order is refused: the answer is then a line
// saying so, and the report keeps the bare address rather than a wrong file and line. The
// checks need the whole file, so it is always read to its end.
//
// It runs inside the crash handler, possibly on a small signal stack after a stack overflow
// and with the heap or the file slots in any state: so the tables are static, the file is
// read with plain descriptor calls into a static buffer, every word is cut to its buffer,
// and the end of the file is tested before each read (no error box can come of a map). The
// program's own build id is read from its loaded image at start-up, not in the handler.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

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
  int after = -1;         // the byte that ended the last word (-1: the end of the file)
  bool summing = false;   // every byte read from now on goes into the checksum
  uint32_t checksum = 0;  // FNV-1a of those bytes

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
    const unsigned char c = static_cast<unsigned char>(buffer[at++]);
    if (summing) checksum = (checksum ^ c) * 16777619u;
    return c;
  }

  void StartChecksum() {
    summing = true;
    checksum = 2166136261u;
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
    after = c;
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

bool Unsigned(const char* text, uint32_t& value) {
  const char* end = text + std::strlen(text);
  auto [stop, ec] = std::from_chars(text, end, value);
  return ec == std::errc{} && stop == end && end != text;
}

struct Close {
  ~Close() {
    if (reader.fd >= 0) close(reader.fd);
    reader.fd = -1;
  }
};

// Why the last map was refused, or "".
const char* refusal = "";

const char* Refuse(const char* mapPath, const char* reason) {
  refusal = reason;
  std::snprintf(location, sizeof location, "%s refused: %s\n", mapPath, reason);
  return location;
}

constexpr const char* kNoProgram = "it does not name the program it was written for";
constexpr const char* kNoOwnId = "this program carries no build id to check it by";
constexpr const char* kOtherBuild = "it was written for another build";
constexpr const char* kFirstLine = "its first line is damaged";
constexpr const char* kUnreadable = "its layout cannot be read";
constexpr const char* kPublicsOrder = "its functions are out of order";
constexpr const char* kLinesOrder = "its line numbers are out of order";
constexpr const char* kCounts = "it holds more or less than its first line says";
constexpr const char* kChecksum = "its checksum does not match";

// "Map of MODULE build-id HEX publics N sections N pairs N checksum CCCCCCCC", its first
// word read already; on the line break after it, the checksum starts.
struct FirstLine {
  char id[kBuildIdTextSize];
  uint32_t publics, sections, pairs, checksum;
};
FirstLine first;

bool ReadFirstLine() {
  const auto keyword = [](const char* want) { return reader.Word() && std::strcmp(word, want) == 0; };
  if (!keyword("of") || !reader.Word() || !keyword("build-id") || !reader.Word()) return false;
  const size_t n = std::strlen(word);
  if (n == 0 || n >= sizeof first.id) return false;
  for (size_t i = 0; i < n; ++i)
    if (!((word[i] >= '0' && word[i] <= '9') || (word[i] >= 'a' && word[i] <= 'f'))) return false;
  std::memcpy(first.id, word, n + 1);
  if (!keyword("publics") || !reader.Word() || !Unsigned(word, first.publics)) return false;
  if (!keyword("sections") || !reader.Word() || !Unsigned(word, first.sections)) return false;
  if (!keyword("pairs") || !reader.Word() || !Unsigned(word, first.pairs)) return false;
  if (!keyword("checksum") || !reader.Word() || std::strlen(word) != 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (!((word[i] >= '0' && word[i] <= '9') || (word[i] >= 'A' && word[i] <= 'F'))) return false;
  first.checksum = HexToNumber(word);
  if (reader.after != '\n') return false;
  reader.StartChecksum();
  return true;
}

const char* Symbolize(const char* mapPath, uint64_t target, uint64_t runtimeAppWin, const char* programId) {
  location[0] = 0;
  refusal = "";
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
  reader.summing = false;

  // The first line, when the map has one, says whose map it is; without it nothing tells,
  // and a map that must be the program's is refused.
  if (!reader.Word()) return programId ? Refuse(mapPath, kNoProgram) : location;
  const bool lined = std::strcmp(word, "Map") == 0;
  if (lined && !ReadFirstLine()) return Refuse(mapPath, kFirstLine);
  if (programId) {
    if (!lined) return Refuse(mapPath, kNoProgram);
    if (!*programId) return Refuse(mapPath, kNoOwnId);
    if (std::strcmp(first.id, programId) != 0) return Refuse(mapPath, kOtherBuild);
  }
  if (lined && !reader.Word()) return Refuse(mapPath, kUnreadable);
  // Where a map without a first line ends or is cut short, the reader gives up and names
  // nothing; one with a first line promised more, and is refused.
  const auto giveUp = [&] { return lined ? Refuse(mapPath, kUnreadable) : location; };

  // The correction is where the window handle lies now minus where the map puts it.
  uint64_t correction = runtimeAppWin;
  const bool correcting = runtimeAppWin != 0;

  // The segment table's header ends with "Class".
  for (int n = 1; std::strcmp(word, "Class") != 0; ++n)
    if (n == kHeaderWordLimit || !reader.Word()) return giveUp();
  // Segment lines "SSSS:OOOOOOOO LLLLLLLLH name class", up to the publics' header
  // "Address ... Lib:Object". A segment of several lines reaches to the end of its last.
  for (uint32_t i = 0; i < kSegmentCount; ++i) {
    segmentEnd[i] = 0;
    segmentCode[i] = false;
  }
  for (int n = 0;; ++n) {
    if (n == kSegmentLineLimit || !reader.Word()) return giveUp();
    if (std::strcmp(word, "Address") == 0) break;
    uint32_t segment, start;
    SegmentOffset(word, segment, start);
    if (!reader.Word()) return giveUp();
    const uint32_t length = HexPart(word, 0, 8);  // "00001000H"
    if (!reader.Skip(1) || !reader.Word()) return giveUp();
    if (segment >= kSegmentCount) continue;
    const uint64_t end = uint64_t{start} + length;
    if (end > segmentEnd[segment]) segmentEnd[segment] = end;
    if (std::strcmp(word, "CODE") == 0) segmentCode[segment] = true;
  }
  if (!reader.Skip(5)) return giveUp();

  publicCount = 0;
  uint32_t publicsRead = 0;
  uint32_t lastAddress = 0;
  for (int64_t& b : segmentBase) b = 0;
  for (;;) {
    if (!reader.Word()) return giveUp();
    if (std::strcmp(word, "entry") == 0) break;
    uint32_t segment, offset;
    SegmentOffset(word, segment, offset);
    if (!reader.Word()) return giveUp();
    char name[kPublicNameSize];
    CopyCut(name, sizeof name, word);
    if (name[0] == '?') name[0] = ' ';
    if (char* at = std::strchr(name, '@')) *at = 0;
    if (!reader.Word()) return giveUp();
    const uint32_t address = HexPart(word, 0, 8);
    if (!reader.Word()) return giveUp();
    if (word[0] != 0 && word[1] == 0 && !reader.Word()) return giveUp();  // the flag
    // Publics come by value: one below the one before has been moved or changed.
    if (publicsRead++ > 0 && address < lastAddress) return Refuse(mapPath, kPublicsOrder);
    lastAddress = address;
    if (segment >= kSegmentCount) continue;  // no build of ours has them: left out whole
    segmentBase[segment] = int64_t{address} - int64_t{offset};
    if (correcting && std::strcmp(name, " AppWin") == 0) correction -= address;
    PublicSymbol& p = publics[publicCount++];
    p.segment = segment;
    p.offset = offset;
    p.address = address;
    std::memcpy(p.name, name, sizeof name);
    if (publicCount == kPublicLimit) return giveUp();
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
  bool named = function != nullptr;
  if (named) {
    const uint64_t codeEnd =
        uint64_t(segmentBase[function->segment]) + segmentEnd[function->segment] + correction;
    named = target < codeEnd;
  }
  // A map without a first line has nothing more to check.
  if (!named && !lined) return location;

  firstSource[0] = currentSource[0] = bestSource[0] = 0;
  bool matched = false;
  int32_t bestLine = 0;
  uint64_t bestAt = 0;
  uint32_t sectionsRead = 0, pairsRead = 0;
  bool more = true;
  int section = 0;
  for (; more && section < kSectionLimit; ++section) {
    // "numbers for SOURCE segment .text"
    if (!reader.Skip(2) || !reader.Word()) break;
    ++sectionsRead;
    CopyCut(currentSource, sizeof currentSource, word);
    if (section == 0) CopyCut(firstSource, sizeof firstSource, word);
    if (!reader.Skip(2)) break;
    uint64_t lastPlace = 0;
    for (uint32_t inSection = 0;; ++inSection) {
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
      ++pairsRead;
      uint32_t segment, offset;
      SegmentOffset(word, segment, offset);
      // A section's pairs come by place: one below the one before has been moved.
      const uint64_t place = uint64_t{segment} << 32 | offset;
      if (inSection > 0 && place < lastPlace) return Refuse(mapPath, kLinesOrder);
      lastPlace = place;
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
  if (lined) {
    // Read to its end: the sections the reader takes, and nothing after them.
    if (more && section == kSectionLimit && reader.Word()) return Refuse(mapPath, kUnreadable);
    if (publicsRead != first.publics || sectionsRead != first.sections || pairsRead != first.pairs)
      return Refuse(mapPath, kCounts);
    if (reader.checksum != first.checksum) return Refuse(mapPath, kChecksum);
  }
  if (!named) return location;

  const char* source = matched ? bestSource : firstSource;
  const char* name = function->name;
  std::snprintf(location, sizeof location, "At: %s\nIn Function:  %s,  Line: %d", source, name,
                matched ? bestLine : 0);
  return location;
}

// ---- the running program's own build id, and where it lies

char ownId[kBuildIdTextSize];
uint64_t ownStart = 0, ownEnd = 0;  // its loaded segments, from the lowest to past the highest
std::atomic<bool> ownRead{false};

int FindOwnImage(dl_phdr_info* info, size_t, void*) {
  const uint64_t here = reinterpret_cast<uintptr_t>(&FindOwnImage);
  uint64_t low = ~uint64_t{0}, high = 0;
  bool holds = false;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uint64_t start = info->dlpi_addr + ph.p_vaddr, end = start + ph.p_memsz;
    if (start < low) low = start;
    if (end > high) high = end;
    if (here >= start && here < end) holds = true;
  }
  if (!holds) return 0;
  ownStart = low;
  ownEnd = high;
  for (int i = 0; i < info->dlpi_phnum && !ownId[0]; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type == PT_NOTE)
      BuildIdOfNotes(reinterpret_cast<const uint8_t*>(uintptr_t(info->dlpi_addr + ph.p_vaddr)),
                     size_t(ph.p_memsz), size_t(ph.p_align), ownId);
  }
  return 1;
}

}  // namespace

bool BuildIdOfNotes(const uint8_t* notes, size_t size, size_t alignment, char (&text)[kBuildIdTextSize]) {
  text[0] = 0;
  // Each note: name size, description size, type (4 bytes each), then the name and the
  // description, each ending on the notes' alignment from the note's start (4 bytes, or 8
  // in some segments).
  const uint64_t pad = alignment == 8 ? 7 : 3;
  const auto field = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, notes + at, 4);
    return v;
  };
  const auto padded = [pad](uint64_t n) { return (n + pad) & ~pad; };
  for (size_t at = 0; notes && size - at >= 12;) {
    const uint32_t nameSize = field(at), descSize = field(at + 4), type = field(at + 8);
    const uint64_t name = at + 12, desc = at + padded(12 + uint64_t{nameSize});
    const uint64_t next = at + padded(desc - at + descSize);
    if (next > size) return false;
    if (type == NT_GNU_BUILD_ID && nameSize == 4 && std::memcmp(notes + name, "GNU", 4) == 0) {
      if (descSize == 0 || 2 * uint64_t{descSize} >= kBuildIdTextSize) return false;
      constexpr char kDigits[] = "0123456789abcdef";
      for (uint32_t i = 0; i < descSize; ++i) {
        text[2 * i] = kDigits[notes[desc + i] >> 4];
        text[2 * i + 1] = kDigits[notes[desc + i] & 15];
      }
      text[2 * descSize] = 0;
      return true;
    }
    at = size_t(next);
  }
  return false;
}

void PrepareSymbolizer() {
  if (ownRead.load(std::memory_order_acquire)) return;
  static std::once_flag once;
  std::call_once(once, [] {
    dl_iterate_phdr(&FindOwnImage, nullptr);
    ownRead.store(true, std::memory_order_release);
  });
}

const char* ProgramBuildId() {
  PrepareSymbolizer();
  return ownId;
}

const char* MapRefusal() { return refusal; }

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

const char* SymbolizeAddressIn(const char* mapPath, uint64_t address, uint64_t runtimeAppWin,
                               const char* programId) {
  return Symbolize(mapPath, address, runtimeAppWin, programId);
}

const char* SymbolizeAddress(uint64_t address) {
  PrepareSymbolizer();  // done at start-up by the crash handler's installation
  const char* text = Symbolize("vmap.map", address, reinterpret_cast<uintptr_t>(&AppState.AppWin), ownId);
  // No map is needed for code outside the program (a library's): the report names its
  // file instead of the map's refusal.
  if (*refusal && ownEnd > ownStart && (address < ownStart || address >= ownEnd)) {
    location[0] = 0;
    refusal = "";
  }
  return text;
}
