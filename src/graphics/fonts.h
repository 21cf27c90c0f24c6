// The two built-in bitmap fonts, the text formatter and the text drawing into 16-bit buffers.
//
// A font is a block of 256 directory entries (u16 offset of the glyph from the start of the
// font, u8 width, u8 height; one per character code) followed by the glyph bytes, w x h per
// glyph, row after row from the top: 0 nothing, 1 the letter's outline, 2 its body. Every
// glyph hangs from the pen's top line; its height includes the blank rows above the letter,
// so letters share a base line and only descenders make a glyph taller. Font 0 is BigFont,
// every other number SmallFont.
//
// Texts are zero-terminated byte strings. "/" and a digit d set the spacing after each
// glyph to d pixels for the rest of the text (it starts at 1); "/" and any other byte are
// passed over without a change, and a "/" at the very end ends the text.
//
// Buffers are RGB565, given as a pointer to their first pixel, a pitch (pixels per row) and a
// number of rows; drawing is clipped to pitch x rows, so a text may start or run outside the
// buffer. For the shadow forms both buffers share pitch and rows.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr size_t kFontDirectoryBytes = 256 * 4;
inline constexpr size_t kBigFontBytes = 39224;
inline constexpr size_t kSmallFontBytes = 21023;

extern const uint8_t BigFont[kBigFontBytes];
extern const uint8_t SmallFont[kSmallFontBytes];

// A font block and its length; glyphs whose bytes would lie outside it draw nothing.
struct FontView {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
};
FontView FontByNumber(int16_t font);

struct GlyphInfo {
  uint8_t Width = 0, Height = 0;
  const uint8_t* Bytes = nullptr;  // null when the entry points outside the font
};
GlyphInfo FontGlyph(const FontView& font, uint8_t code);

// ---------------------------------------------------------------- formatter
// %c (a character, or the first character a pointer points at), %d and %u (signed decimal),
// %x (hexadecimal of the 32-bit pattern, upper case), %s (a string), %f (up to ten decimals,
// trailing zeros and a bare point dropped) and %%; upper-case letters work alike. Any other
// character after % is copied without the %, and a % at the end is dropped. There are no
// widths, precisions or flags. Each conversion takes the next argument; a missing one, or
// one of a kind the conversion cannot use, prints as 0 or "". A zero character ends the text.

inline constexpr size_t kFormatMaxChars = 119;
using FormattedText = char[kFormatMaxChars + 1];

class FormatArg {
 public:
  enum class Kind : uint8_t { None, Integer, Real, Text };
  constexpr FormatArg() = default;
  // Any integer is taken as its low 32 bits.
  template <std::integral T>
  constexpr FormatArg(T v) : kind_(Kind::Integer), integer_(int32_t(uint32_t(v))) {}
  constexpr FormatArg(double v) : kind_(Kind::Real), real_(v) {}
  constexpr FormatArg(const char* s) : kind_(Kind::Text), text_(s) {}
  constexpr FormatArg(std::nullptr_t) : kind_(Kind::Text) {}

  constexpr Kind kind() const { return kind_; }
  constexpr int32_t integer() const { return integer_; }
  constexpr double real() const { return real_; }
  constexpr const char* text() const { return text_; }

 private:
  Kind kind_ = Kind::None;
  int32_t integer_ = 0;
  double real_ = 0.0;
  const char* text_ = nullptr;
};
using FormatArgList = std::span<const FormatArg>;

// Formats into out (at most kFormatMaxChars characters and the terminator); returns the length.
size_t FormatText(FormattedText& out, const char* format, FormatArgList args);

// ---------------------------------------------------------------- glyph renderers

// Glyph byte 1 writes colour1, byte 2 colour2, byte 0 leaves the pixel.
void DrawFontText(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                  int16_t font, const char* text, uint16_t* buf, uint16_t rows);
void DrawFontText(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                  const FontView& font, const char* text, uint16_t* buf, uint16_t rows);

// The sum over the glyphs of each glyph's width plus the spacing in force after it.
uint16_t FontTextWidth(int16_t font, const char* text);
uint16_t FontTextWidth(const FontView& font, const char* text);

// Darkens the buffer under each glyph pixel through the shade tables, in place: at level1
// under byte 1, at level2 under byte 2.
void DrawFontTextShaded(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        int16_t font, const char* text, uint16_t* buf, uint16_t rows);
void DrawFontTextShaded(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        const FontView& font, const char* text, uint16_t* buf, uint16_t rows);
void ShadeGlyphPixel(uint16_t& pixel, uint8_t glyphByte, int16_t level1, int16_t level2);

// As DrawFontTextShaded, reading each pixel from srcBuf and writing it darkened to the same
// place of dstBuf; srcBuf is not changed, and dstBuf only under glyph pixels.
void DrawFontTextShadow(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        int16_t font, const char* text, const uint16_t* srcBuf, uint16_t* dstBuf,
                        uint16_t rows);
void DrawFontTextShadow(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                        const FontView& font, const char* text, const uint16_t* srcBuf,
                        uint16_t* dstBuf, uint16_t rows);
void ShadeGlyphPixelCopy(uint16_t src, uint16_t& dst, uint8_t glyphByte, int16_t level1,
                         int16_t level2);

// The shadow of a figure: darkens the contiguous w x h buffer dst (pitch w) at every place
// where the Picture8, scaled by the 16.16 step, has a pixel byte other than 0. Destination
// column k takes source column (k x step) >> 16, or, mirrored (stepInt < 0), the column
// ((width - 1) x 65536 - k x step) >> 16; row j takes row (j x step) >> 16. Places outside
// the picture are left.
void ShadeScaledSprite(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t level,
                       const void* picture, uint16_t* dst);
void ShadeSpritePixel(uint16_t& pixel, int16_t level);

// ---------------------------------------------------------------- formatted text
// args is a ready argument list, or null for the arguments that follow the format. Each
// returns the width of the formatted text.

uint16_t PrintFontTextV(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                        int16_t font, uint16_t* buf, uint16_t rows, const char* format,
                        FormatArgList args);
uint16_t PrintFontTextShadedV(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                              int16_t font, uint16_t* buf, uint16_t rows, const char* format,
                              FormatArgList args);
uint16_t PrintFontTextShadowV(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                              int16_t font, const uint16_t* srcBuf, uint16_t* dstBuf, uint16_t rows,
                              const char* format, FormatArgList args);
uint16_t PrintFontTextWidthV(int16_t font, const char* format, FormatArgList args);
// Draws the text in BigFont (outline 0x00F7, body 0xFFFF) into a cleared scratch buffer of
// 640-pixel rows and copies a box of the text's width and 23 rows from it onto the screen at
// (x, y), so the box is black where no glyph pixel lies. Main thread only.
uint16_t ScreenPrintfV(int16_t x, int16_t y, const char* format, FormatArgList args);

namespace fonts_detail {
template <class... Rest>
struct Args {
  const FormatArg list[sizeof...(Rest) + 1];
  explicit Args(const Rest&... rest) : list{FormatArg(rest)..., FormatArg()} {}
  FormatArgList Pick(const FormatArgList* given) const {
    return given != nullptr ? *given : FormatArgList(list, sizeof...(Rest));
  }
};
}  // namespace fonts_detail

template <class... Rest>
uint16_t PrintFontText(int16_t x, int16_t y, uint16_t colour1, uint16_t colour2, uint16_t pitch,
                       int16_t font, uint16_t* buf, uint16_t rows, const FormatArgList* args,
                       const char* format, const Rest&... rest) {
  const fonts_detail::Args<Rest...> own(rest...);
  return PrintFontTextV(x, y, colour1, colour2, pitch, font, buf, rows, format, own.Pick(args));
}

template <class... Rest>
uint16_t PrintFontTextShaded(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                             int16_t font, uint16_t* buf, uint16_t rows, const FormatArgList* args,
                             const char* format, const Rest&... rest) {
  const fonts_detail::Args<Rest...> own(rest...);
  return PrintFontTextShadedV(x, y, level1, level2, pitch, font, buf, rows, format, own.Pick(args));
}

template <class... Rest>
uint16_t PrintFontTextShadow(int16_t x, int16_t y, int16_t level1, int16_t level2, uint16_t pitch,
                             int16_t font, const uint16_t* srcBuf, uint16_t* dstBuf, uint16_t rows,
                             const FormatArgList* args, const char* format, const Rest&... rest) {
  const fonts_detail::Args<Rest...> own(rest...);
  return PrintFontTextShadowV(x, y, level1, level2, pitch, font, srcBuf, dstBuf, rows, format,
                              own.Pick(args));
}

template <class... Rest>
uint16_t PrintFontTextWidth(int16_t font, const FormatArgList* args, const char* format,
                            const Rest&... rest) {
  const fonts_detail::Args<Rest...> own(rest...);
  return PrintFontTextWidthV(font, format, own.Pick(args));
}

template <class... Rest>
uint16_t ScreenPrintf(int16_t x, int16_t y, const char* format, const Rest&... rest) {
  const fonts_detail::Args<Rest...> own(rest...);
  return ScreenPrintfV(x, y, format, own.Pick(nullptr));
}
