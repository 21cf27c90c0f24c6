#include "files/textreader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "files/pak.h"
#include "files/scramble.h"

TextReaderData TextReader;

namespace {

// Compared unsigned: letters of 128 and above belong to words.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 32; }

void SkipSeparators(const char* text) {
  while (TextReader.cursor < TextReader.length && IsSeparator(text[TextReader.cursor]))
    ++TextReader.cursor;
}

// Finds the next word and moves the cursor past it and the separators after it; false at the
// end of the text, which leaves the caller's destination alone.
bool TakeWord(const char* text, const char** word, size_t* size) {
  if (!text) return false;
  if (TextReader.cursor < 0) TextReader.cursor = 0;
  SkipSeparators(text);
  if (TextReader.cursor >= TextReader.length) return false;
  int32_t start = TextReader.cursor;
  while (TextReader.cursor < TextReader.length && !IsSeparator(text[TextReader.cursor]))
    ++TextReader.cursor;
  *word = text + start;
  *size = static_cast<size_t>(TextReader.cursor - start);
  SkipSeparators(text);
  return true;
}

bool IsDigit(char c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// atoi's reading of a word, defined where atoi is not: beyond 32 bits it saturates.
int32_t WordToInt32(const char* p, const char* end) {
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return 0;  // from_chars would take the second sign
  }
  int64_t v = 0;
  auto [ptr, ec] = std::from_chars(p, end, v);
  if (ec == std::errc::result_out_of_range)
    v = *p == '-' ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  else if (ec != std::errc())
    v = 0;
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// For a number that from_chars found out of range: whether it is too large (else too
// small). The place of its first significant digit, moved by the exponent, tells.
bool TooLarge(const char* p, const char* end, bool hex) {
  int64_t magnitude = 0;
  bool point = false;
  bool significant = false;
  for (; p < end; ++p) {
    if (*p == '.' && !point) {
      point = true;
      continue;
    }
    if (!IsDigit(*p, hex)) break;
    if (!significant && *p == '0') {
      if (point) --magnitude;
      continue;
    }
    if (!significant && point) --magnitude;  // the first digit itself lies below the point
    significant = true;
    if (!point) ++magnitude;
  }
  if (hex) magnitude *= 4;
  int64_t exponent = 0;
  if (p < end && (*p == (hex ? 'p' : 'e') || *p == (hex ? 'P' : 'E'))) {
    ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
      exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  return significant && magnitude + exponent > 0;
}

// strtod's reading of a word, without its locale: sign, then a decimal or "0x" number,
// "inf" or "nan".
double WordToDouble(const char* p, const char* end) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
    if (p < end && (*p == '+' || *p == '-')) return 0.0;
  }
  std::chars_format format = std::chars_format::general;
  bool hex = false;
  // "0x" makes a hex number only when a hex digit follows (else the word reads as 0).
  if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      (IsDigit(p[2], true) || (p[2] == '.' && end - p >= 4 && IsDigit(p[3], true)))) {
    p += 2;
    format = std::chars_format::hex;
    hex = true;
  }
  double d = 0.0;
  auto [ptr, ec] = std::from_chars(p, end, d, format);
  if (ec == std::errc::result_out_of_range)
    d = TooLarge(p, end, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  else if (ec != std::errc())
    d = 0.0;
  return negative ? -d : d;
}

// Rounded to single precision; beyond the largest float plus half its step the nearest
// value is infinity.
float ToSingle(double d) {
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  if (std::fabs(d) >= kRoundsToInfinity) return d > 0 ? kInfinity : -kInfinity;
  return static_cast<float>(d);
}

}  // namespace

void DescrambleText(void* buffer, int32_t length) {
  if (!buffer) return;
  auto* bytes = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < length; ++i) bytes[i] = ScrambleByte(bytes[i]);
}

void NextToken(const char* text, char* dest, size_t destSize) {
  const char* word;
  size_t size;
  if (!TakeWord(text, &word, &size) || !dest || destSize == 0) return;
  // The word is not zero-terminated in the buffer and may end at its very last byte, so it
  // is copied by count; the rest of a word too long for the field is skipped.
  size_t n = std::min(size, destSize - 1);
  std::memcpy(dest, word, n);
  dest[n] = 0;
}

void NextTokenInt(const char* text, int16_t* dest) {
  const char* word;
  size_t size;
  if (!TakeWord(text, &word, &size) || !dest) return;
  // atoi's 32-bit value, cut to its low 16 bits.
  *dest = static_cast<int16_t>(static_cast<uint16_t>(
      static_cast<uint32_t>(WordToInt32(word, word + size)) & 0xFFFFu));
}

void NextTokenFloat(const char* text, float* dest) {
  const char* word;
  size_t size;
  if (!TakeWord(text, &word, &size) || !dest) return;
  *dest = ToSingle(WordToDouble(word, word + size));
}

int32_t LoadDataText(int32_t archive, const char* name, bool scrambled) {
  TextReader.length = 0;
  TextReader.cursor = 0;
  int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return static_cast<int32_t>(size);
  // A larger file would run on into the next region of the arena.
  if (size > TextReader.capacity || (size > 0 && !TextReader.buffer)) return kTextTooLarge;
  if (size > 0) {
    // The capacity as the bound, so the region is safe whatever the directory says.
    int32_t result =
        LoadPakFile(archive, name, TextReader.buffer, static_cast<uint32_t>(TextReader.capacity));
    if (result < 0) return result;
  }
  TextReader.length = static_cast<int32_t>(size);
  if (scrambled) DescrambleText(TextReader.buffer, TextReader.length);
  return TextReader.length;
}
