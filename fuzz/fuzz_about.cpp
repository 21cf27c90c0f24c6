// The about box's credits (TEKST.COD) over any bytes, as stored: unscrambled, read line by
// line from a block of exactly the text's size (the position only moves forward, a line
// ends inside its field), then drawn as the box draws it: the first eight lines down the
// picture, then line after line into the unseen strip below it as the scroll does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/textreader.h"
#include "fuzz_common.h"
#include "ui/pausemenu.h"

namespace {

using fuzz::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t length = std::min<size_t>(size, kAboutTextBytes);
  std::vector<char> text(data, data + length);
  DescrambleText(text.data(), int32_t(text.size()));

  int32_t position = 0;
  char line[kAboutLineBytes + 1];
  for (int n = 0; n < 4000 && position < int32_t(length); ++n) {
    const int32_t before = position;
    std::memset(line, 0x7F, sizeof line);
    ReadAboutLine(text.data(), int32_t(length), position, line);
    Require(position > before && position <= int32_t(length));
    Require(std::memchr(line, 0, sizeof line) != nullptr);
  }

  AboutBoxData& a = AboutState;
  a.text.fill(0);
  if (length) std::memcpy(a.text.data(), text.data(), length);
  a.textLength = int32_t(length);
  a.readPosition = 0;
  // The line buffer follows the picture in the same record, where the sanitizer sees no
  // border: a line drawn past the picture's last row would show in it.
  a.lineBuffer.fill(0x5A5A);
  std::fill(a.picture.begin(), a.picture.end(), uint16_t(0));
  a.picture[0] = kAboutWidth;
  a.picture[1] = kAboutShownRows;
  int16_t y = 0;
  for (int i = 0; i < 8; ++i) {
    const int16_t step = DrawAboutLine(y);
    Require(step == 9 || step == 13);
    y = int16_t(y + 2 * step);
  }
  for (int i = 0; i < 16; ++i) {
    DrawAboutLine(int16_t(kAboutShownRows));
    Require(a.readPosition >= 0 && a.readPosition <= a.textLength);
  }
  Require(a.picture[0] == kAboutWidth && a.picture[1] == kAboutShownRows);
  for (uint16_t v : a.lineBuffer) Require(v == 0x5A5A);
  return 0;
}
