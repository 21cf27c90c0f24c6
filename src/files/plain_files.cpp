// The plain-file layer: C streams in ten slots, for films, streamed music, the crash report
// and the linker map. The sound thread reads and seeks its own slots while the main thread
// works on others; each slot is used by one thread at a time.
#include <cstdarg>
#include <cstring>
#include <charconv>
#include <limits>
#include <string>

#include "files/io_internal.h"
#include "files/pak.h"
#include "platform/fileio.h"
#include "platform/trace.h"
#include "shell/names.h"

// Opens, reads, writes and closes files through a table of C stream slots, and reads simple
// formatted text. OpenFileSlot fills a slot and returns its number, later calls check that number
// with SlotInUse and work on the slot's stream, and a successful CloseFile resets the slot.
// Failures go to one hook shared by the whole layer, which may have a step repeated. ReadText
// walks a format and hands its conversions, except %ls, to the Scan functions, which take
// characters straight from the stream; those for numbers and words push back the character they
// stopped at.
std::array<FileSlot, kFileSlotCount> FileSlots;
std::atomic<IoErrorHook> FileErrorHook{&IoErrorBox};

using files_internal::AskRetry;
using files_internal::Report;

namespace {

bool SlotInUse(int32_t slot) {
  return slot >= 0 && slot < kFileSlotCount && FileSlots[slot].inUse && FileSlots[slot].stream;
}

IoErrorHook Hook() { return FileErrorHook.load(); }

// ---- the formatted reader's conversions, locale-free ----
// Each answers 1 when it stored a value, 0 when the input held none, EOF when the input
// ended before the conversion began.

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first character after any white space, or EOF.
int SkipSpace(std::FILE* in) {
  int c;
  do c = std::getc(in);
  while (IsSpace(c));
  return c;
}

// Unlike the other Scan functions this does not skip white space first, so %c can deliver a blank
// or a line break.
int ScanChar(std::FILE* in, char* out) {
  const int c = std::getc(in);
  if (c == EOF) return EOF;
  *out = static_cast<char>(c);
  return 1;
}

// "12abc" stores 12 and leaves "abc" in the stream. A sign with no digit after it stores nothing
// and stays consumed: only the character after it goes back, since ungetc guarantees room for just
// one.
int ScanDecimal(std::FILE* in, int32_t* out) {
  int c = SkipSpace(in);
  if (c == EOF) return EOF;
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::getc(in);
  }
  if (!IsDigit(c)) {
    if (c != EOF) std::ungetc(c, in);
    return 0;
  }
  // Saturates instead of wrapping: a number too long for 32 bits is data, not a crash.
  int64_t value = 0;
  // Once value passes 2^32, further digits are read but not added, so it stays far inside 64 bits.
  // "99999999999" stops at 9999999999 and is then cut to 2147483647.
  for (; IsDigit(c); c = std::getc(in))
    if (value <= int64_t(1) << 32) value = value * 10 + (c - '0');
  if (c != EOF) std::ungetc(c, in);
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) value = std::numeric_limits<int32_t>::min();
  *out = static_cast<int32_t>(value);
  return 1;
}

// Accepts an optional sign and 0x prefix: "0x1F" gives 31, and "-1" gives 0xFFFFFFFF by unsigned
// wrap. A bare "0x" reads as 0, since the leading zero already counts as a digit.
int ScanHex(std::FILE* in, uint32_t* out) {
  int c = SkipSpace(in);
  if (c == EOF) return EOF;
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::getc(in);
  }
  bool digits = false;
  uint64_t value = 0;
  if (c == '0') {
    digits = true;
    c = std::getc(in);
    if (c == 'x' || c == 'X') c = std::getc(in);
  }
  for (int v; (v = HexValue(c)) >= 0; c = std::getc(in)) {
    digits = true;
    value = value > 0xFFFFFFFFull ? value : value * 16 + static_cast<uint64_t>(v);
  }
  if (c != EOF) std::ungetc(c, in);
  if (!digits) return 0;
  if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  *out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value))
                  : static_cast<uint32_t>(value);
  return 1;
}

// Collects the characters of the number by hand, then converts them with from_chars, which does
// not depend on the locale. The sign is kept out of the buffer and applied at the end, so the
// range handling deals with magnitudes only.
int ScanFloat(std::FILE* in, float* out) {
  int c = SkipSpace(in);
  if (c == EOF) return EOF;
  // At most 63 characters make up the number, as a field width would.
  char text[64];
  size_t n = 0;
  auto take = [&](int ch) {
    if (n + 1 >= sizeof text) return false;
    text[n++] = static_cast<char>(ch);
    return true;
  };
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::getc(in);
  }
  bool digits = false;
  for (; IsDigit(c) && take(c); c = std::getc(in)) digits = true;
  if (c == '.' && take(c)) {
    for (c = std::getc(in); IsDigit(c) && take(c); c = std::getc(in)) digits = true;
  }
  if (digits && (c == 'e' || c == 'E')) {
    // The text is cut back to this length when no exponent digit follows; the e and its sign stay
    // consumed from the stream.
    const size_t mantissa = n;
    if (take(c)) {
      c = std::getc(in);
      if ((c == '-' || c == '+') && take(c)) c = std::getc(in);
      bool exponent = false;
      for (; IsDigit(c) && take(c); c = std::getc(in)) exponent = true;
      if (!exponent) n = mantissa;  // "1e" reads as 1
    }
  }
  if (c != EOF) std::ungetc(c, in);
  if (!digits) return 0;
  // Parsed as a double so that values beyond the float's range keep their direction.
  double wide = 0.0;
  const auto res = std::from_chars(text, text + n, wide);
  if (res.ec == std::errc::result_out_of_range) {
    // Only a written exponent reaches beyond a double within 63 characters.
    const char* e = static_cast<const char*>(std::memchr(text, 'e', n));
    if (!e) e = static_cast<const char*>(std::memchr(text, 'E', n));
    // "1e-400" has a minus after the e and becomes 0; "1e400" becomes the largest double and is
    // then cut to the largest float.
    wide = e && e[1] == '-' ? 0.0 : std::numeric_limits<double>::max();
  } else if (res.ec != std::errc()) {
    return 0;
  }
  const double top = std::numeric_limits<float>::max();
  const float value = static_cast<float>(wide > top ? top : wide);
  *out = negative ? -value : value;
  return 1;
}

int ScanWord(std::FILE* in, char* out) {
  int c = SkipSpace(in);
  if (c == EOF) return EOF;
  size_t n = 0;
  for (; c != EOF && !IsSpace(c) && n + 1 < kReadTextWordSize; c = std::getc(in))
    out[n++] = static_cast<char>(c);
  if (c != EOF) std::ungetc(c, in);
  out[n] = 0;
  return 1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

}  // namespace

int32_t OpenFileSlot(const char* name, const char* mode) {
  if (!name) name = "";
  int32_t slot = -1;
  for (;;) {
    for (int32_t i = 0; i < kFileSlotCount && slot < 0; ++i)
      if (!FileSlots[i].inUse) slot = i;
    if (slot >= 0) break;
    if (!AskRetry(Hook(), kIoOpenFile, name)) return kIoOpenFile;
  }
  FileSlot& s = FileSlots[slot];
  for (;;) {
    std::FILE* stream = platform::OpenStream(name, mode);
    if (stream) {
      s.stream = stream;
      s.descriptor = fileno(stream);
      CopyText(s.name, name);
      // Set last, so the slot counts as open only once its stream, descriptor and name are in
      // place.
      s.inUse = 1;
      return slot;
    }
    if (AskRetry(Hook(), kIoOpenFile, name)) continue;
    s = FileSlot{};
    return kIoOpenFile;
  }
}

int32_t CloseFile(int32_t slot) {
  if (!SlotInUse(slot)) return Report(Hook(), kIoHandle, "CloseFile");
  FileSlot& s = FileSlots[slot];
  for (;;) {
    const int32_t r = platform::CloseStream(s.stream);
    if (r == 0) break;
    if (r == platform::kCloseFailedGone) {
      // The stream is gone whatever the hook says: the slot must not keep it.
      char name[kPakNameSize];
      // Copied out first, because the reset clears the name in the slot and the hook still needs
      // it.
      CopyText(name, s.name);
      s = FileSlot{};
      return Report(Hook(), kIoClose, name);
    }
    if (!AskRetry(Hook(), kIoClose, s.name)) return kIoClose;
  }
  s = FileSlot{};
  return 0;
}

void CloseAllFiles() {
  platform::Trace("CloseAllFiles");
  for (FileSlot& s : FileSlots) {
    if (s.inUse && s.stream) platform::CloseStream(s.stream);
    s = FileSlot{};
  }
}

int32_t ReadFile(int32_t slot, void* buffer, int32_t count) {
  if (count < 1) return 0;
  if (!SlotInUse(slot) || !buffer) return Report(Hook(), kIoHandle, "ReadFile");
  FileSlot& s = FileSlots[slot];
  for (;;) {
    // If 100 bytes are wanted and 40 arrive, a retry steps back 40 and asks for all 100 again, so
    // the buffer is refilled from its start.
    const size_t got = platform::ReadStream(s.stream, buffer, static_cast<size_t>(count));
    if (got == static_cast<size_t>(count)) return 0;
    if (!AskRetry(Hook(), kIoRead, s.name)) return kIoRead;
    // Back to where this attempt began, so the retry reads the same bytes again.
    if (got > 0 && platform::SeekStream(s.stream, -static_cast<int64_t>(got), 1) != 0)
      return kIoSeek;
    std::clearerr(s.stream);
  }
}

int32_t ReadText(int32_t slot, const char* format, ...) {
  if (!SlotInUse(slot) || !format) return Report(Hook(), kIoHandle, "ReadText");
  FileSlot& s = FileSlots[slot];
  std::FILE* in = s.stream;
  if (std::feof(in)) return Report(Hook(), kIoEof, s.name);
  va_list args;
  va_start(args, format);
  int32_t result = 0;
  for (const char* p = format; *p && result == 0;) {
    if (*p == '\n') {
      char line[kReadTextLineSize];
      if (!std::fgets(line, sizeof line, in)) result = kIoFormat;
      ++p;
      continue;
    }
    if (*p != '%') {
      ++p;
      continue;
    }
    const char* q = p + 1;
    const bool isLong = Lower(*q) == 'l';
    if (isLong) ++q;
    const char conversion = Lower(*q);
    int got = 0;
    if (isLong && conversion == 's') {
      got = std::fgets(va_arg(args, char*), static_cast<int>(kReadTextLineSize), in) ? 1 : 0;
    } else if (conversion == 'd') {
      got = ScanDecimal(in, va_arg(args, int32_t*));
    } else if (conversion == 'x') {
      got = ScanHex(in, va_arg(args, uint32_t*));
    } else if (!isLong && conversion == 'c') {
      got = ScanChar(in, va_arg(args, char*));
    } else if (!isLong && conversion == 'f') {
      got = ScanFloat(in, va_arg(args, float*));
    } else if (!isLong && conversion == 's') {
      got = ScanWord(in, va_arg(args, char*));
    } else {
      // "%lc" or a lone per cent sign at the end lands here. Moving on by one character lets the
      // loop skip the letters after it as plain text, and no argument is used up.
      ++p;  // not a conversion: the per cent sign is skipped like any other character
      continue;
    }
    // EOF is non-zero, so a conversion that met the end of the input leaves result at 0 and its
    // argument unwritten. A result of 0 is therefore no proof that every argument was filled.
    if (got == 0) result = kIoFormat;
    p = q + 1;
  }
  va_end(args);
  if (result == kIoFormat) Report(Hook(), kIoFormat, s.name);
  return result;
}

int32_t WriteText(int32_t slot, const char* format, ...) {
  if (!SlotInUse(slot) || !format) return Report(Hook(), kIoHandle, "WriteText");
  FileSlot& s = FileSlots[slot];
  va_list args;
  va_start(args, format);
  int32_t result = 0;
  for (;;) {
    va_list attempt;
    // Formatting uses up a va_list, so each attempt works on a fresh copy; args itself must stay
    // unread for a retry.
    va_copy(attempt, args);
    const int32_t r = platform::WriteStream(s.stream, format, attempt);
    va_end(attempt);
    if (r >= 0) break;
    std::clearerr(s.stream);
    if (!AskRetry(Hook(), kIoWrite, s.name)) {
      result = kIoWrite;
      break;
    }
  }
  va_end(args);
  return result;
}

int32_t SeekFile(int32_t slot, int64_t offset, int32_t origin) {
  if (!SlotInUse(slot)) return Report(Hook(), kIoHandle, "SeekFile");
  FileSlot& s = FileSlots[slot];
  for (;;) {
    if (platform::SeekStream(s.stream, offset, origin) == 0) return 0;
    if (!AskRetry(Hook(), kIoSeek, s.name)) return kIoSeek;
  }
}

// The mark is set by a read that meets the end, not by the position: after reading exactly up to
// the last byte this still answers 0.
int32_t EndOfFile(int32_t slot) {
  if (!SlotInUse(slot)) return Report(Hook(), kIoHandle, "End Of File");
  return std::feof(FileSlots[slot].stream) ? 1 : 0;
}

int64_t GetFileLength(const char* name) {
  if (!name) name = "";
  int32_t fd;
  for (;;) {
    fd = platform::OpenFileRead(name);
    if (fd >= 0) break;
    if (!AskRetry(Hook(), kIoOpenFile, name)) return kIoOpenFile;
  }
  // Taken before the close but judged after it, so the descriptor is closed even when no length
  // could be had; that case gives -3 without telling the hook.
  const int64_t length = platform::DescriptorLength(fd);
  for (;;) {
    const int32_t r = platform::CloseDescriptor(fd);
    if (r == 0) break;
    if (r == platform::kCloseFailedGone) return Report(Hook(), kIoClose, name);
    if (!AskRetry(Hook(), kIoClose, name)) return kIoClose;
  }
  return length < 0 ? kIoOpenFile : length;
}

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
int32_t FileExists(const char* name) {
  platform::Trace(std::string("FileExists ") + (name ? name : ""));
  const int32_t fd = platform::OpenFileRead(name ? name : "");
  if (fd < 0) return 0;
  platform::CloseDescriptor(fd);
  return 1;
}

// The result is the length of the whole file, not the number of bytes loaded: with max 10 and a
// file of 100000 bytes, 10 are read and 100000 is returned. A failure inside ReadFile comes back
// as -1 whatever its own code was.
int64_t LoadFile(const char* name, void* buffer, uint64_t max) {
  const int32_t slot = OpenFileSlot(name, "rb");
  if (slot < 0) return kIoOpenFile;
  const int64_t length = platform::DescriptorLength(FileSlots[slot].descriptor);
  if (length < 0) {
    CloseFile(slot);
    return kIoRead;
  }
  const uint64_t size = static_cast<uint64_t>(length);
  uint64_t left = max > 0 && max <= size ? max : size;
  auto* out = static_cast<uint8_t*>(buffer);
  while (left > 0) {
    // Reading in pieces keeps each count well inside the int32_t that ReadFile takes, however long
    // the file is.
    const uint32_t piece = left < kPakPieceSize ? static_cast<uint32_t>(left) : kPakPieceSize;
    if (ReadFile(slot, out, static_cast<int32_t>(piece)) != 0) {
      CloseFile(slot);
      return kIoRead;
    }
    out += piece;
    left -= piece;
  }
  const int64_t lengthAfter = platform::DescriptorLength(FileSlots[slot].descriptor);
  CloseFile(slot);
  return lengthAfter < 0 ? length : lengthAfter;
}

void SetFileErrorHandler(IoErrorHook hook) { FileErrorHook.store(hook ? hook : &IoErrorBox); }
