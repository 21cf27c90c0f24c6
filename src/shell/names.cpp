#include "shell/names.h"

#include <charconv>
#include <cstring>

char NumberedName[256];
char NumberBuffer[20];

bool CopyText(char* dest, size_t size, const char* src) {
  if (!dest || size == 0) return false;
  if (!src) src = "";
  size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return src[i] == 0;
}

bool AppendText(char* dest, size_t size, const char* src) {
  if (!dest || size == 0) return false;
  size_t len = strnlen(dest, size);
  if (len == size) {  // not terminated inside its buffer: end it there
    dest[size - 1] = 0;
    return false;
  }
  return CopyText(dest + len, size - len, src);
}

char* MakeNumberedName(const char* prefix, int16_t number, const char* suffix, int8_t width) {
  // The digits go to a private buffer: NumberBuffer may hold a reader's current word.
  char digits[8];
  auto res = std::to_chars(digits, digits + sizeof digits - 1, number);
  *res.ptr = 0;
  // Built aside first, so a prefix or suffix pointing into NumberedName stays readable.
  char name[sizeof NumberedName];
  CopyText(name, prefix);
  if (width == 2 && number < 10) AppendText(name, "0");
  AppendText(name, digits);
  AppendText(name, suffix);
  std::memcpy(NumberedName, name, sizeof name);
  return NumberedName;
}

void StrUpper(char* text) {
  if (!text) return;
  // ASCII only: the texts are in the game's own code pages, whatever the locale says.
  for (; *text; ++text) {
    unsigned char c = static_cast<unsigned char>(*text);
    if (c >= 'a' && c <= 'z') *text = static_cast<char>(c - ('a' - 'A'));
  }
}

void ReplaceExtension(char* name, size_t size, const char* extension) {
  if (!name || size == 0) return;
  size_t len = strnlen(name, size);
  if (len == size) name[--len] = 0;
  char* dot = static_cast<char*>(std::memchr(name, '.', len));
  if (dot) dot[1] = 0;  // dot + 1 <= name + len, inside the buffer
  AppendText(name, size, extension);
}

void ReplaceCharBySpace(char* text, char c) {
  if (!text || c == 0) return;
  for (; *text; ++text)
    if (*text == c) *text = ' ';
}

void GetBetween(char* dest, size_t size, const char* src, char open, char close) {
  if (!dest || size == 0) return;
  dest[0] = 0;
  if (!src || open == 0) return;
  const char* p = std::strchr(src, open);
  if (!p) return;
  ++p;
  size_t i = 0;
  for (; i + 1 < size && p[i] && p[i] != close; ++i) dest[i] = p[i];
  dest[i] = 0;
}

void StripEnds(char* text) {
  if (!text) return;
  size_t len = std::strlen(text);
  if (len < 2) {
    text[0] = 0;
    return;
  }
  std::memmove(text, text + 1, len - 2);
  text[len - 2] = 0;
}

namespace {
// Out-of-range weights come from scripts unchecked; clamping keeps each channel out of
// its neighbours' bits.
uint16_t BlendChannel(uint32_t a, uint32_t b, float t, uint32_t max) {
  float v = (static_cast<float>(a) * (2.0f - t) + static_cast<float>(b) * t) / 2.0f;
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= static_cast<float>(max)) return static_cast<uint16_t>(max);
  return static_cast<uint16_t>(v);  // toward zero
}
}  // namespace

uint16_t BlendRGB565(uint16_t a, uint16_t b, float t) {
  uint16_t r = BlendChannel(a >> 11, b >> 11, t, 31);
  uint16_t g = BlendChannel((a >> 5) & 63, (b >> 5) & 63, t, 63);
  uint16_t bl = BlendChannel(a & 31, b & 31, t, 31);
  return static_cast<uint16_t>((r << 11) | (g << 5) | bl);
}
