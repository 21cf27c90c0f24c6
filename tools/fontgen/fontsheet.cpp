// fontsheet OUT.ppm: every glyph of both built-in fonts and a few lines of text, drawn with
// the game's own text drawing, as a picture to look at after regenerating the fonts.
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/fonts.h"

namespace {

constexpr uint16_t kWidth = 640, kHeight = 900;
constexpr uint16_t kOutline = 0x0010, kBody = 0xFFE0;

uint16_t Ground(int x, int y) {
  // A dull gradient, so that shaded text shows.
  const int r = 8 + (x * 8) / kWidth, g = 20 + (y * 12) / kHeight, b = 10;
  return uint16_t((r << 11) | (g << 5) | b);
}

int DrawFont(std::vector<uint16_t>& px, int16_t font, int top) {
  const int cell = font == 0 ? 26 : 18;
  for (int code = 1; code < 256; ++code) {
    if (code == '/') continue;  // the spacing command has no glyph
    const char text[2] = {char(code), 0};
    DrawFontText(int16_t(8 + (code % 16) * (cell + 8)), int16_t(top + (code / 16) * cell), kOutline,
                 kBody, kWidth, font, text, px.data(), kHeight);
  }
  int y = top + 16 * cell + 4;
  const char* lines[] = {
      "Vosk Quorvan: \"Zazolc gesla jazn!\" 0123456789 - OK?",
      "The quick brown fox jumps over the lazy dog; gypsy jig.",
      "Sp\xe9"
      "cialit\xe9 \xc4"
      "rger \xfc"
      "ber Stra\xdf"
      "e, \xa3\xf3"
      "d\x9f, \xaf\xf3\xb3w \xbf?",
      "/3Spaced /0Tight\x04\x07\x10\x11\x18\x19\x1a\x1b",
  };
  for (const char* line : lines) {
    DrawFontText(8, int16_t(y), kOutline, kBody, kWidth, font, line, px.data(), kHeight);
    y += font == 0 ? 24 : 15;
  }
  DrawFontTextShaded(8, int16_t(y), 8, 20, kWidth, font, "Shaded text over the ground", px.data(),
                     kHeight);
  y += font == 0 ? 24 : 15;
  if (font == 0) {
    DrawFontText(8, int16_t(y), kOutline, kBody, kWidth, font, "/0{|}~", px.data(), kHeight);
    y += 30;
  }
  return y + 6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fontsheet OUT.ppm\n");
    return 2;
  }
  std::vector<uint16_t> px(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) px[size_t(y) * kWidth + size_t(x)] = Ground(x, y);
  int y = DrawFont(px, 0, 4);
  DrawFont(px, 1, y);
  FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
  for (uint16_t c : px) {
    const unsigned char rgb[3] = {uint8_t(((c >> 11) & 31) * 255 / 31),
                                  uint8_t(((c >> 5) & 63) * 255 / 63),
                                  uint8_t((c & 31) * 255 / 31)};
    std::fwrite(rgb, 1, 3, f);
  }
  return std::fclose(f) == 0 ? 0 : 1;
}
