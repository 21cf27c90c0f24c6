// Text drawing with the built-in fonts, the text formatter and the shaded figure shadow.
#include "graphics/fonts.h"
#include "shell/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/tables.h"

namespace {

// The pen's walk over a text: calls glyph(info, x) for every glyph with its left edge, and
// returns the text's width. Stops early once the pen has passed stopAt, since nothing later
// can be visible.
template <class GlyphFn>
uint32_t WalkText(const FontView& font, const char* text, int64_t x, int64_t stopAt,
                  GlyphFn glyph) {
  // A null text has width 0 and no glyphs, so the callers further down need no check of their own.
  if (text == nullptr) return 0;
  uint32_t width = 0;
  uint32_t spacing = 1;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // A slash pair draws nothing and takes no width; it sets the gap for the glyphs after it. In
    // "A/3B" the A is followed by 1 pixel and the B by 3.
    if (*p == '/') {
      const unsigned char d = p[1];
      // Must leave the loop here: stepping past the pair would carry p over the terminator and on
      // into whatever follows the string.
      if (d == 0) break;
      if (d >= '0' && d <= '9') spacing = uint32_t(d - '0');
      ++p;
      continue;
    }
    // A glyph whose bytes lie outside the font still has its width, so the pen moves on and later
    // letters keep their places.
    const GlyphInfo g = FontGlyph(font, *p);
    glyph(g, x);
    const uint32_t advance = g.Width + spacing;
    width += advance;
    x += advance;
    // After an early stop the returned width covers the glyphs walked so far, so a caller that
    // wants the full width must pass a stopAt the pen cannot reach.
    if (x >= stopAt) break;
  }
  return width;
}

// Calls op(glyph byte, buffer index) for every non-zero glyph byte that falls inside the
// pitch x rows buffer.
template <class PixelFn>
void ForGlyphPixels(const GlyphInfo& g, int64_t x, int64_t y, uint16_t pitch, uint16_t rows,
                    PixelFn op) {
  if (g.Bytes == nullptr) return;
  // Clips once per glyph instead of once per pixel. With pitch 640, a glyph 10 wide at x = -3
  // keeps columns 3 to 9, and at x = 635 columns 0 to 4. A glyph wholly outside gets an end at or
  // below its start, so the loops do not run.
  const int64_t c0 = std::max<int64_t>(0, -x), c1 = std::min<int64_t>(g.Width, int64_t(pitch) - x);
  const int64_t r0 = std::max<int64_t>(0, -y), r1 = std::min<int64_t>(g.Height, int64_t(rows) - y);
  for (int64_t r = r0; r < r1; ++r) {
    const uint8_t* src = g.Bytes + r * g.Width;
    // The cast is sound because r starts at -y or above, which keeps y + r from being negative.
    const size_t row = size_t(y + r) * pitch;
    for (int64_t c = c0; c < c1; ++c)
      if (src[c] != 0) op(src[c], row + size_t(x + c));
  }
}

// Joins the walk to the clipper: op receives a non-zero glyph byte and an index already inside
// pitch x rows, so the pixel operations below index their buffers without a check.
template <class PixelFn>
void DrawText(int16_t x, int16_t y, uint16_t pitch, uint16_t rows, const FontView& font,
              const char* text, PixelFn op) {
  if (pitch == 0 || rows == 0) return;
  WalkText(font, text, x, pitch,
           [&](const GlyphInfo& g, int64_t gx) { ForGlyphPixels(g, gx, y, pitch, rows, op); });
}

// Characters past the limit are dropped silently, which leaves the last element of out free for
// the terminator that FormatText writes.
void AppendChar(FormattedText& out, size_t& n, char c) {
  if (n < kFormatMaxChars) out[n++] = c;
}
void AppendText(FormattedText& out, size_t& n, const char* s) {
  if (s == nullptr) return;
  while (*s != 0 && n < kFormatMaxChars) out[n++] = *s++;
}

// Ten decimals, rounded by the C library, then the trailing zeros and a bare point dropped.
void AppendReal(FormattedText& out, size_t& n, double v) {
  // The largest double has 309 digits before the point; with the point, ten decimals and the
  // terminator that makes 321 bytes.
  char digits[400];  // the longest double in fixed notation with ten decimals
  const bool negative = v < 0.0;
  std::snprintf(digits, sizeof digits, "%.10f", negative ? -v : v);
  size_t len = std::strlen(digits);
  // An infinity or NaN prints without a point and is left whole. Otherwise the zeros stop at the
  // point, so "100.0000000000" becomes "100." and then "100", keeping the zeros of the whole part.
  if (std::strchr(digits, '.') != nullptr) {
    while (len > 0 && digits[len - 1] == '0') --len;
    if (len > 0 && digits[len - 1] == '.') --len;
  }
  digits[len] = 0;
  if (negative) AppendChar(out, n, '-');
  AppendText(out, n, digits);
}

// Lets the integer conversions accept a real, cut towards zero: -2.7 gives -2. A text or a missing
// argument gives 0.
int32_t AsInteger(const FormatArg& a) {
  switch (a.kind()) {
    case FormatArg::Kind::Integer:
      return a.integer();
    case FormatArg::Kind::Real: {
      const double t = std::trunc(a.real());
      // NaN is the one value unequal to itself. It is caught here because converting it to an
      // integer is undefined.
      if (!(t == t)) return 0;
      // Clamped before the cast, since converting a double outside the int32_t range is undefined
      // as well; 3e9 becomes 2147483647.
      return int32_t(std::clamp(t, -2147483648.0, 2147483647.0));
    }
    default:
      return 0;
  }
}

// One static buffer shared by all ScreenPrintfV calls, so two of them must not overlap in time.
alignas(16) uint16_t ScreenPrintScratch[40000 / sizeof(uint16_t)];
constexpr uint16_t kScratchPitch = 640;
// 20000 pixels / 640 gives 31 whole rows; the last 160 pixels are not drawn on. kScreenPrintRows
// must not exceed this.
constexpr uint16_t kScratchRows = uint16_t(std::size(ScreenPrintScratch) / kScratchPitch);
constexpr int16_t kScreenPrintRows = 23;

}  // namespace

// ---------------------------------------------------------------- fonts

FontView FontByNumber(int16_t font) {
  return font == 0 ? FontView{BigFont, sizeof BigFont} : FontView{SmallFont, sizeof SmallFont};
}

// The directory is indexed straight by character code: 'A' (65) has its entry at byte 260. A font
// too short to hold the entry yields a glyph of zero size, which draws nothing and advances the
// pen by the spacing alone.
GlyphInfo FontGlyph(const FontView& font, uint8_t code) {
  GlyphInfo g;
  const size_t entry = size_t(code) * 4;
  if (font.Data == nullptr || font.Size < entry + 4) return g;
  const uint8_t* e = font.Data + entry;
  g.Width = e[2];
  g.Height = e[3];
  const size_t offset = Le16(e);
  // The offset is compared first so that the subtraction cannot wrap. Width and Height stay set
  // even when the check fails, and Bytes stays null.
  if (offset <= font.Size && size_t(g.Width) * g.Height <= font.Size - offset)
    g.Bytes = font.Data + offset;
  return g;
}

// ---------------------------------------------------------------- formatter

size_t FormatText(FormattedText& out, const char* format, FormatArgList args) {
  size_t n = 0;
  size_t next = 0;
  // Running out of arguments yields one of kind None, which each conversion below handles like an
  // argument of the wrong kind.
  auto arg = [&]() { return next < args.size() ? args[next++] : FormatArg(); };
  if (format != nullptr) {
    for (const char* p = format; *p != 0 && n < kFormatMaxChars; ++p) {
      if (*p != '%') {
        out[n++] = *p;
        continue;
      }
      const char c = *++p;
      // Going on would let the loop's own step move p beyond the terminator.
      if (c == 0) break;  // a % at the end
      switch (c) {
        case '%':
          AppendChar(out, n, '%');
          break;
        case 'c':
        case 'C': {
          const FormatArg a = arg();
          char ch = 0;
          if (a.kind() == FormatArg::Kind::Text && a.text() != nullptr)
            ch = *a.text();
          else if (a.kind() == FormatArg::Kind::Integer)
            ch = char(a.integer());
          // A real, a missing argument, a null pointer and an empty string all leave ch at zero,
          // so each of them cuts the text off here, whatever the format still holds.
          if (ch == 0) {
            out[n] = 0;
            return n;
          }
          AppendChar(out, n, ch);
          break;
        }
        // Unsigned values go through int32_t too, so 4294967295 prints as -1. The longest result,
        // -2147483648, takes 12 bytes with its terminator.
        case 'd':
        case 'D':
        case 'u':
        case 'U': {
          char digits[16];
          std::snprintf(digits, sizeof digits, "%d", int(AsInteger(arg())));
          AppendText(out, n, digits);
          break;
        }
        case 'x':
        case 'X': {
          char digits[16];
          std::snprintf(digits, sizeof digits, "%X", unsigned(uint32_t(AsInteger(arg()))));
          AppendText(out, n, digits);
          break;
        }
        // An argument that is not a text prints nothing but is still used up, so the conversions
        // after it stay in step with their arguments.
        case 's':
        case 'S': {
          const FormatArg a = arg();
          if (a.kind() == FormatArg::Kind::Text) AppendText(out, n, a.text());
          break;
        }
        // An integer is widened to a double and then loses its decimals again, so 5 prints as 5.
        case 'f':
        case 'F': {
          const FormatArg a = arg();
          AppendReal(out, n, a.kind() == FormatArg::Kind::Real ? a.real() : double(AsInteger(a)));
          break;
        }
        default:
          AppendChar(out, n, c);
          break;
      }
    }
  }
  // n is at most kFormatMaxChars here, the index of the last element.
  out[n] = 0;
  return n;
}

// ---------------------------------------------------------------- glyph renderers

void DrawFontText(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                  const FontView& font, const char* text, uint16_t* buf, uint16_t rows) {
  if (buf == nullptr) return;
  // Glyph bytes above 2 match neither branch and leave the pixel as it is.
  DrawText(x, y, pitch, rows, font, text, [&](uint8_t b, size_t i) {
    if (b == 1)
      buf[i] = colour1;
    else if (b == 2)
      buf[i] = colour2;
  });
}

void DrawFontText(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                  int16_t font, const char* text, uint16_t* buf, uint16_t rows) {
  DrawFontText(x, y, colour1, colour2, pitch, FontByNumber(font), text, buf, rows);
}

// Walks with a stop the pen cannot reach, so the whole text is measured, including parts a buffer
// would clip. The sum is cut to 16 bits; a text from FormatText stays well below that, at most 119
// x (255 + 9) = 31416.
uint16_t FontTextWidth(const FontView& font, const char* text) {
  return uint16_t(WalkText(font, text, 0, INT64_MAX, [](const GlyphInfo&, int64_t) {}));
}

uint16_t FontTextWidth(int16_t font, const char* text) {
  return FontTextWidth(FontByNumber(font), text);
}

void ShadeGlyphPixel(uint16_t& pixel, uint8_t glyphByte, int16_t level1, int16_t level2) {
  if (glyphByte == 1)
    pixel = ShadeColour(pixel, level1);
  else if (glyphByte == 2)
    pixel = ShadeColour(pixel, level2);
}

void ShadeGlyphPixelCopy(uint16_t src, uint16_t& dst, uint8_t glyphByte, int16_t level1,
                         int16_t level2) {
  if (glyphByte == 1)
    dst = ShadeColour(src, level1);
  else if (glyphByte == 2)
    dst = ShadeColour(src, level2);
}

void DrawFontTextShaded(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        const FontView& font, const char* text, uint16_t* buf, uint16_t rows) {
  if (buf == nullptr) return;
  // The pen advances by at least a glyph's width, so glyph boxes do not overlap and a pixel is
  // darkened at most once per text, even at spacing 0.
  DrawText(x, y, pitch, rows, font, text,
           [&](uint8_t b, size_t i) { ShadeGlyphPixel(buf[i], b, level1, level2); });
}

void DrawFontTextShaded(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        int16_t font, const char* text, uint16_t* buf, uint16_t rows) {
  DrawFontTextShaded(x, y, level1, level2, pitch, FontByNumber(font), text, buf, rows);
}

void DrawFontTextShadow(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        const FontView& font, const char* text, const uint16_t* srcBuf,
                        uint16_t* dstBuf, uint16_t rows) {
  if (srcBuf == nullptr || dstBuf == nullptr) return;
  // One index serves both buffers. A glyph pixel replaces what dstBuf held with the shaded source
  // pixel, so drawing the same text again gives the same result, unlike the in-place form.
  DrawText(x, y, pitch, rows, font, text, [&](uint8_t b, size_t i) {
    ShadeGlyphPixelCopy(srcBuf[i], dstBuf[i], b, level1, level2);
  });
}

void DrawFontTextShadow(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        int16_t font, const char* text, const uint16_t* srcBuf, uint16_t* dstBuf,
                        uint16_t rows) {
  DrawFontTextShadow(x, y, level1, level2, pitch, FontByNumber(font), text, srcBuf, dstBuf, rows);
}

void ShadeSpritePixel(uint16_t& pixel, int16_t level) { pixel = ShadeColour(pixel, level); }

// Neither the picture's nor dst's length is passed in, so the caller must supply a complete
// Picture8 block and room for w x h pixels.
void ShadeScaledSprite(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t level,
                       const void* picture, uint16_t* dst) {
  if (w <= 0 || h <= 0 || picture == nullptr || dst == nullptr) return;
  const auto* block = static_cast<const uint8_t*>(picture);
  const uint64_t pw = Le16(block), ph = Le16(block + 2);
  if (pw == 0 || ph == 0) return;
  const uint8_t* bytes = block + kPicture8HeaderBytes;
  const bool mirrored = stepInt < 0;
  // The sign of stepInt gives just the direction; the fraction adds to its magnitude. stepInt -2
  // with stepFrac 0x8000 is 2.5 source columns per pixel, walked leftwards. Rows use the same
  // magnitude and run downwards in both cases.
  const uint64_t step =
      uint64_t(mirrored ? -int32_t(stepInt) : int32_t(stepInt)) * 65536u + stepFrac;
  const int64_t start = mirrored ? int64_t(pw - 1) * 65536 : 0;
  for (int32_t j = 0; j < h; ++j) {
    const uint64_t sy = (uint64_t(j) * step) >> 16;
    if (sy >= ph) break;  // rows only go down
    const uint8_t* src = bytes + sy * pw;
    uint16_t* d = dst + size_t(j) * size_t(w);
    for (int32_t k = 0; k < w; ++k) {
      // Signed, so that a mirrored walk can be seen leaving the picture. With pw 10 and a step of
      // 1.5, k = 1 reads column 7, k = 6 column 0, and k = 7 goes negative and ends the row.
      const int64_t pos =
          mirrored ? start - int64_t(k) * int64_t(step) : int64_t(k) * int64_t(step);
      if (pos < 0) break;  // mirrored, past the first column
      const uint64_t sx = uint64_t(pos) >> 16;
      if (sx >= pw) break;  // past the last column
      if (src[sx] != 0) ShadeSpritePixel(d[k], level);
    }
  }
}

// ---------------------------------------------------------------- formatted text

uint16_t PrintFontTextV(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                        int16_t font, uint16_t* buf, uint16_t rows, const char* format,
                        FormatArgList args) {
  FormattedText text;
  FormatText(text, format, args);
  DrawFontText(x, y, colour1, colour2, pitch, font, text, buf, rows);
  // Measured separately because drawing stops at the right edge of the buffer; the caller gets the
  // full width even of a clipped text.
  return FontTextWidth(font, text);
}

uint16_t PrintFontTextShadedV(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                              int16_t font, uint16_t* buf, uint16_t rows, const char* format,
                              FormatArgList args) {
  FormattedText text;
  FormatText(text, format, args);
  DrawFontTextShaded(x, y, level1, level2, pitch, font, text, buf, rows);
  return FontTextWidth(font, text);
}

uint16_t PrintFontTextShadowV(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                              int16_t font, const uint16_t* srcBuf, uint16_t* dstBuf, uint16_t rows,
                              const char* format, FormatArgList args) {
  FormattedText text;
  FormatText(text, format, args);
  DrawFontTextShadow(x, y, level1, level2, pitch, font, text, srcBuf, dstBuf, rows);
  return FontTextWidth(font, text);
}

uint16_t PrintFontTextWidthV(int16_t font, const char* format, FormatArgList args) {
  FormattedText text;
  FormatText(text, format, args);
  return FontTextWidth(font, text);
}

uint16_t ScreenPrintfV(int16_t x, int16_t y, const char* format, FormatArgList args) {
  FormattedText text;
  FormatText(text, format, args);
  // Glyph drawing leaves the pixels around the letters alone, so without this the previous call's
  // text would show through.
  std::fill(std::begin(ScreenPrintScratch), std::end(ScreenPrintScratch), uint16_t(0));
  DrawFontText(0, 0, 0x00F7, 0xFFFF, kScratchPitch, 0, text, ScreenPrintScratch, kScratchRows);
  const uint16_t width = FontTextWidth(0, text);
  // The box is limited to one scratch row: a text 700 wide copies 640 columns, while the return
  // value is still 700.
  RestoreRect(x, y, int16_t(std::min<uint16_t>(width, kScratchPitch)), kScreenPrintRows,
              kScratchPitch, 0, 0, ScreenPrintScratch);
  return width;
}
