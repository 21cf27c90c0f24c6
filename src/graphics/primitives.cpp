// The 16-bit drawing primitives. Single passes over the pixels, no allocation; the screen
// forms are one template per pixel format so that the RGB565 and RGB555 forms cannot drift.
// The keyed copies are selects over whole rows (eight pixels a step with SSE2, which every
// x86-64 has), so that a sprite's ragged edges cost no mispredicted branches.
#include "graphics/primitives.h"
#include "shell/bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/tables.h"
#include "shell/timers.h"

namespace {

// The back buffer; the screen routines never reach past it.
constexpr int32_t kScreenWidth = 1024;
constexpr int32_t kScreenHeight = 480;
// PutPixel keeps to the 640x480 view size.
constexpr uint16_t kPixelWidth = 640;
constexpr uint16_t kPixelHeight = 480;


// Places that are not positive become 0: the rectangle moves, its size stays.
inline int32_t Pos(int32_t v) { return v > 0 ? v : 0; }

struct Picture16View {
  int32_t w, h;
  const uint8_t* pixels;
  uint16_t At(size_t i) const { return Le16(pixels + 2 * i); }
};
inline Picture16View View16(const void* picture) {
  const auto* b = static_cast<const uint8_t*>(picture);
  return {Le16(b), Le16(b + 2), b + kPicture16HeaderBytes};
}

struct Picture8View {
  int32_t w = 0, h = 0;
  uint16_t palette[kPicture8PaletteColours] = {};
  const uint8_t* bytes = nullptr;
  // A pixel byte is an even byte offset into the palette.
  uint16_t Colour(uint8_t b) const { return palette[b >> 1]; }
};
inline void View8(const void* picture, Picture8View& v) {
  const auto* b = static_cast<const uint8_t*>(picture);
  v.w = Le16(b);
  v.h = Le16(b + 2);
  for (size_t k = 0; k < kPicture8PaletteColours; ++k)
    v.palette[k] = Le16(b + kPicture8PaletteOffset + 2 * k);
  v.bytes = b + kPicture8HeaderBytes;
}

// The step as one unsigned 16.16 number; mirrored when the whole part is negative.
inline uint64_t StepOf(uint16_t stepFrac, int16_t stepInt) {
  const int32_t whole = stepInt < 0 ? -int32_t(stepInt) : int32_t(stepInt);
  return uint64_t(whole) * 65536u + stepFrac;
}

// ---- pixel formats of the screen

struct Rgb565 {
  static constexpr bool kIdentity = true;
  static uint16_t ToScreen(uint16_t c) { return c; }
  static uint16_t FromScreen(uint16_t c) { return c; }
#if defined(__SSE2__)
  static __m128i ToScreen(__m128i c) { return c; }
#endif
};
struct Rgb555 {
  static constexpr bool kIdentity = false;
  // Red and green move down one bit; the lowest green bit is lost.
  static uint16_t ToScreen(uint16_t c) { return uint16_t(((c >> 1) & 0x7FE0) | (c & 0x001F)); }
  static uint16_t FromScreen(uint16_t c) { return uint16_t(((c << 1) & 0xFFC0) | (c & 0x001F)); }
#if defined(__SSE2__)
  static __m128i ToScreen(__m128i c) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 1), _mm_set1_epi16(0x7FE0)),
                        _mm_and_si128(c, _mm_set1_epi16(0x001F)));
  }
#endif
};

// ---- row kernels

// Whether n pixels at s and at d share no memory.
inline bool Disjoint(const uint16_t* s, const uint16_t* d, size_t n) {
  const auto a = reinterpret_cast<uintptr_t>(s), b = reinterpret_cast<uintptr_t>(d);
  return a + 2 * n <= b || b + 2 * n <= a;
}

// Row copy with conversion. Overlapping rows go pixel by pixel, left to right, as before.
template <class Px>
void CopyRow(const uint16_t* s, uint16_t* d, size_t n) {
  if (Px::kIdentity && Disjoint(s, d, n)) {
    std::memcpy(d, s, 2 * n);
    return;
  }
  for (size_t k = 0; k < n; ++k) d[k] = Px::ToScreen(s[k]);
}

// d[k] := s[k] in the screen's form wherever s[k] is not 0; with Hit, returns the OR of the
// pixels so replaced. Vectors only where the rows are the same or apart: where they overlap
// otherwise, later pixels read what earlier ones wrote, which only the pixel loop keeps.
template <class Px, bool Hit>
uint16_t KeyRow(const uint16_t* s, uint16_t* d, size_t n) {
  uint16_t hit = 0;
  size_t k = 0;
#if defined(__SSE2__)
  if (s == d || Disjoint(s, d, n)) {
    const __m128i zero = _mm_setzero_si128();
    __m128i hits = zero;
    for (; k + 8 <= n; k += 8) {
      const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
      const __m128i keep = _mm_cmpeq_epi16(sv, zero);
      if constexpr (Hit) hits = _mm_or_si128(hits, _mm_andnot_si128(keep, dv));
      const __m128i out =
          _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, Px::ToScreen(sv)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), out);
    }
    if constexpr (Hit) {
      hits = _mm_or_si128(hits, _mm_srli_si128(hits, 8));
      hits = _mm_or_si128(hits, _mm_srli_si128(hits, 4));
      hits = _mm_or_si128(hits, _mm_srli_si128(hits, 2));
      hit = uint16_t(_mm_cvtsi128_si32(hits));
    }
  }
#endif
  for (; k < n; ++k) {
    const uint16_t v = s[k];
    if (v == 0) continue;
    if constexpr (Hit) hit = uint16_t(hit | d[k]);
    d[k] = Px::ToScreen(v);
  }
  return hit;
}

struct Screen {
  uint16_t* pixels;
  size_t pitch;
  int32_t w, h;
  uint16_t* At(int32_t x, int32_t y) const { return pixels + size_t(y) * pitch + size_t(x); }
};
// The locked back buffer, or false when there is none.
bool LockedScreen(Screen& s) {
  s.pixels = DisplayState.ScreenPixels;
  const int32_t pitch = DisplayState.ScreenPitch;
  if (s.pixels == nullptr || pitch <= 0) return false;
  s.pitch = size_t(pitch);
  s.w = std::min(pitch, kScreenWidth);
  s.h = kScreenHeight;
  return true;
}

// ---- scaled Picture8

enum class Keying { Opaque, Key, KeyHit };

// Columns of a scaled picture drawn at a time: their source columns are found once for
// every row, and the keyed forms build each row's part in a line before the keyed copy.
constexpr size_t kScaleChunk = 512;

// m columns of one destination row from the source row src: at whole-pixel steps a
// contiguous run from first (backwards when mirrored), else the columns in `at`.
template <Keying K, class Px>
uint16_t ScaleRow(const uint8_t* src, const uint16_t* colours, bool contiguous, size_t first,
                  bool mirrored, const uint16_t* at, size_t m, uint16_t* d) {
  uint16_t line[kScaleChunk];
  uint16_t* out = K == Keying::Opaque ? d : line;
  if (contiguous) {
    const uint8_t* p = src + first;
    if (mirrored)
      for (size_t i = 0; i < m; ++i) out[i] = colours[*(p - i)];
    else
      for (size_t i = 0; i < m; ++i) out[i] = colours[p[i]];
  } else {
    for (size_t i = 0; i < m; ++i) out[i] = colours[src[at[i]]];
  }
  if constexpr (K == Keying::Opaque) return 0;
  else return KeyRow<Px, K == Keying::KeyHit>(line, d, m);
}

// Draws the w x h scaled picture at (dstX, dstY) (both already not negative), writing at
// most maxCols columns and maxRows rows, so that a clipped rectangle keeps the stepping of
// the whole one (the mirrored start depends on w).
template <Keying K, class Px>
uint16_t ScaleCore(int32_t w, int32_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                   int16_t srcY, const void* picture, size_t dstPitch, int32_t dstX, int32_t dstY,
                   uint16_t* dst, int32_t maxCols, int32_t maxRows) {
  if (w <= 0 || h <= 0 || picture == nullptr) return 0;
  const int32_t cols = std::min(w, maxCols), rows = std::min(h, maxRows);
  if (cols <= 0 || rows <= 0) return 0;
  const auto* b = static_cast<const uint8_t*>(picture);
  const uint64_t pw = Le16(b), ph = Le16(b + 2);
  const uint8_t* bytes = b + kPicture8HeaderBytes;
  // The colour of every pixel byte (a byte is an even offset into the palette; an odd one
  // reads its even neighbour's entry). The keyed forms test the picture's colour for the key
  // and convert afterwards; the opaque form converts here.
  uint16_t colours[256];
  for (size_t i = 0; i < 256; ++i) {
    const uint16_t c = Le16(b + kPicture8PaletteOffset + 2 * (i >> 1));
    colours[i] = K == Keying::Opaque ? Px::ToScreen(c) : c;
  }
  const uint64_t step = StepOf(stepFrac, stepInt);
  const bool mirrored = stepInt < 0;
  const int32_t sx0 = Pos(srcX), sy0 = Pos(srcY);
  const uint64_t start = uint64_t(mirrored ? sx0 + w - 1 : sx0) * step;
  // The columns whose source lies inside the picture are one run [k0, k1): forward ones
  // leave it at the right; mirrored ones may begin past it and leave it below column 0.
  const uint64_t limit = pw << 16;
  uint64_t k0 = 0, k1 = 0;
  if (!mirrored) {
    if (start < limit)
      k1 = step == 0 ? uint64_t(cols)
                     : std::min<uint64_t>(uint64_t(cols), (limit - start + step - 1) / step);
  } else {  // the step is at least 1.0
    k0 = start < limit ? 0 : (start - limit) / step + 1;
    k1 = std::min<uint64_t>(uint64_t(cols), start / step + 1);
  }
  if (k0 >= k1) return 0;
  const size_t n = size_t(k1 - k0);
  // Rows only go down: those inside the picture come first.
  const uint64_t row0 = uint64_t(sy0) * step, rowLimit = ph << 16;
  int32_t inside = 0;
  if (row0 < rowLimit)
    inside = step == 0 ? rows
                       : int32_t(std::min<uint64_t>(uint64_t(rows),
                                                    (rowLimit - row0 + step - 1) / step));
  const bool contiguous = step == 65536;
  uint16_t hit = 0;
  uint16_t at[kScaleChunk];  // the chunk's source columns
  for (size_t c = 0; c < n; c += kScaleChunk) {
    const size_t m = std::min(kScaleChunk, n - c);
    const uint64_t k = k0 + c;
    uint64_t pos = mirrored ? start - k * step : start + k * step;
    const size_t first = size_t(pos >> 16);
    if (!contiguous)
      for (size_t i = 0; i < m; ++i, pos = mirrored ? pos - step : pos + step)
        at[i] = uint16_t(pos >> 16);  // below the picture's width, so below 65536
    uint64_t rowPos = row0;
    for (int32_t j = 0; j < inside; ++j, rowPos += step) {
      uint16_t* d = dst + size_t(dstY + j) * dstPitch + size_t(dstX) + size_t(k);
      hit |= ScaleRow<K, Px>(bytes + (rowPos >> 16) * pw, colours, contiguous, first, mirrored,
                             at, m, d);
    }
  }
  return hit;
}

template <Keying K>
uint16_t ScaleIntoBuffer(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                         int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX,
                         int16_t dstY, uint16_t* dstBuf) {
  if (dstBuf == nullptr) return 0;
  return ScaleCore<K, Rgb565>(w, h, stepFrac, stepInt, srcX, srcY, picture, dstPitch, Pos(dstX),
                              Pos(dstY), dstBuf, w, h);
}

// ---- screen forms

template <class Px>
void PutPixelForm(int16_t x, int16_t y, uint16_t colour) {
  Screen s;
  if (x < 0 || y < 0 || !LockedScreen(s) || x >= s.w || y >= s.h) return;
  *s.At(x, y) = Px::ToScreen(colour);
  MarkScreenRows(y, y + 1);
}

template <class Px>
void DrawPicture16Form(int16_t x, int16_t y, const void* picture) {
  Screen s;
  if (picture == nullptr || x < 0 || y < 0 || !LockedScreen(s)) return;
  const Picture16View pic = View16(picture);
  const int32_t cols = std::min(pic.w, s.w - x), rows = std::min(pic.h, s.h - y);
  for (int32_t j = 0; j < rows; ++j) {
    uint16_t* d = s.At(x, y + j);
    const size_t row = size_t(j) * size_t(pic.w);
    for (int32_t k = 0; k < cols; ++k) d[k] = Px::ToScreen(pic.At(row + size_t(k)));
  }
  if (cols > 0) MarkScreenRows(y, y + rows);
}

template <class Px>
void DrawPicture8Form(int16_t x, int16_t y, const void* picture) {
  Screen s;
  if (picture == nullptr || x < 0 || y < 0 || !LockedScreen(s)) return;
  Picture8View pic;
  View8(picture, pic);
  const int32_t cols = std::min(pic.w, s.w - x), rows = std::min(pic.h, s.h - y);
  for (int32_t j = 0; j < rows; ++j) {
    uint16_t* d = s.At(x, y + j);
    const uint8_t* src = pic.bytes + size_t(j) * size_t(pic.w);
    for (int32_t k = 0; k < cols; ++k) d[k] = Px::ToScreen(pic.Colour(src[k]));
  }
  if (cols > 0) MarkScreenRows(y, y + rows);
}

// A rectangle between the screen and a buffer after the rectangle rule, cut to the screen.
struct ScreenRect {
  int32_t x, y, w, h, bufX, bufY;
};
bool FitScreenRect(const Screen& s, int16_t x, int16_t y, int16_t w, int16_t h, int16_t bufX,
                   int16_t bufY, ScreenRect& r) {
  if (w <= 0 || h <= 0) return false;
  r.x = Pos(x);
  r.y = Pos(y);
  r.bufX = Pos(bufX);
  r.bufY = Pos(bufY);
  r.w = std::min<int32_t>(w, s.w - r.x);
  r.h = std::min<int32_t>(h, s.h - r.y);
  return r.w > 0 && r.h > 0;
}

template <class Px>
void SaveRectForm(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                  int16_t bufY, uint16_t* buf) {
  Screen s;
  ScreenRect r;
  if (buf == nullptr || !LockedScreen(s) || !FitScreenRect(s, x, y, w, h, bufX, bufY, r)) return;
  for (int32_t j = 0; j < r.h; ++j) {
    const uint16_t* src = s.At(r.x, r.y + j);
    uint16_t* d = buf + size_t(r.bufY + j) * bufPitch + size_t(r.bufX);
    if (Px::kIdentity && Disjoint(src, d, size_t(r.w)))
      std::memcpy(d, src, 2 * size_t(r.w));
    else
      for (int32_t k = 0; k < r.w; ++k) d[k] = Px::FromScreen(src[k]);
  }
}

template <class Px, bool Keyed>
void RestoreRectForm(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                     int16_t bufY, const uint16_t* buf) {
  Screen s;
  ScreenRect r;
  if (buf == nullptr || !LockedScreen(s) || !FitScreenRect(s, x, y, w, h, bufX, bufY, r)) return;
  for (int32_t j = 0; j < r.h; ++j) {
    const uint16_t* src = buf + size_t(r.bufY + j) * bufPitch + size_t(r.bufX);
    uint16_t* d = s.At(r.x, r.y + j);
    if constexpr (Keyed)
      KeyRow<Px, false>(src, d, size_t(r.w));
    else
      CopyRow<Px>(src, d, size_t(r.w));
  }
  MarkScreenRows(r.y, r.y + r.h);
}

template <class Px>
void DrawScaledPicture8Form(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                            int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture) {
  Screen s;
  if (!LockedScreen(s)) return;
  const int32_t px = Pos(x), py = Pos(y);
  ScaleCore<Keying::Key, Px>(w, h, stepFrac, stepInt, srcX, srcY, picture, s.pitch, px, py,
                             s.pixels, s.w - px, s.h - py);
  MarkScreenRows(py, std::min<int32_t>(py + std::max<int32_t>(h, 0), s.h));
}

// ---- rectangles between buffers

// Runs op(source row, destination row, width) over the rectangle after the rectangle rule,
// rows top to bottom; each op keeps its row's pixels in order, left to right.
template <class RowOp>
void ForEachRectRow(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                    const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                    uint16_t* dstBuf, RowOp op) {
  if (w <= 0 || h <= 0 || srcBuf == nullptr || dstBuf == nullptr) return;
  const int32_t sx = Pos(srcX), sy = Pos(srcY), dx = Pos(dstX), dy = Pos(dstY);
  for (int32_t j = 0; j < h; ++j)
    op(srcBuf + size_t(sy + j) * srcPitch + size_t(sx),
       dstBuf + size_t(dy + j) * dstPitch + size_t(dx), size_t(w));
}

// ---- shrinking

// Cell bounds of destination index i: [floor(i x step), floor((i + 1) x step)), cut to
// the picture's size.
inline void CellOf(int32_t i, uint64_t step, uint64_t size, uint64_t& from, uint64_t& to) {
  from = std::min((uint64_t(i) * step) >> 16, size);
  to = std::min((uint64_t(i + 1) * step) >> 16, size);
}

template <class ColourAt>
void DownscaleCore(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int32_t pw,
                   int32_t ph, ColourAt colourAt, uint16_t* dst) {
  if (w <= 0 || h <= 0 || dst == nullptr) return;
  const uint64_t step = StepOf(stepFrac, stepInt);
  const bool mirrored = stepInt < 0;
  for (int32_t j = 0; j < h; ++j) {
    uint64_t r0, r1;
    CellOf(j, step, uint64_t(ph), r0, r1);
    uint16_t* row = dst + size_t(j) * size_t(w);
    for (int32_t k = 0; k < w; ++k) {
      uint64_t c0, c1;
      CellOf(k, step, uint64_t(pw), c0, c1);
      uint64_t red = 0, green = 0, blue = 0, n = 0;
      for (uint64_t y = r0; y < r1; ++y)
        for (uint64_t x = c0; x < c1; ++x) {
          const uint16_t c = colourAt(size_t(y * uint64_t(pw) + x));
          red += c >> 11;
          green += (c >> 5) & 0x3F;
          blue += c & 0x1F;
          n += c != 0;
        }
      const uint16_t out =
          n == 0 ? 0 : uint16_t(((red / n) << 11) | ((green / n) << 5) | (blue / n));
      row[mirrored ? w - 1 - k : k] = out;
    }
  }
}

// ---- shading

template <bool Keyed>
void ShadeRectForm(int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
                   uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
                   uint16_t dstPitch, uint16_t* dstBuf) {
  // Pixel by pixel, left to right: the two rectangles may be one. The look-ups cost more
  // than a test, so the keyed form tests rather than selects.
  ForEachRectRow(srcX, srcY, w, h, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf,
                 [level](const uint16_t* s, uint16_t* d, size_t n) {
                   for (size_t k = 0; k < n; ++k) {
                     if (Keyed && s[k] == 0) continue;
                     d[k] = ShadeColour(s[k], level);
                   }
                 });
}

// ---- wipes

void PaintScreenRowBlack(int32_t row) {
  Screen s;
  if (!LockedScreen(s)) return;  // looked up per row: a present may move the back buffer
  std::fill_n(s.At(0, row), size_t(s.w), uint16_t(0));
  MarkScreenRows(row, row + 1);
}

void Wipe(bool pause) {
  // Whole back-buffer rows: in a scene scrolled to the right the view lies beyond
  // column 639, and it must close too. Black is 0 in both pixel formats.
  for (int32_t step = 0; step < kScreenHeight / 2; ++step) {
    PaintScreenRowBlack(2 * step);
    PaintScreenRowBlack(kScreenHeight - 1 - 2 * step);
    if (pause && step % 5 == 0) Delay(5);  // the wait's yield lets the pump present
  }
  if (pause) Delay(50);
}

}  // namespace

// ---------------------------------------------------------------- screen dispatchers

void PutPixel(int16_t x, int16_t y, uint16_t colour) {
  if (uint16_t(x) >= kPixelWidth || uint16_t(y) >= kPixelHeight) return;
  DisplayState.Is555 ? PutPixelRgb555(x, y, colour) : PutPixelRgb565(x, y, colour);
}
void PutPixelRgb565(int16_t x, int16_t y, uint16_t colour) { PutPixelForm<Rgb565>(x, y, colour); }
void PutPixelRgb555(int16_t x, int16_t y, uint16_t colour) { PutPixelForm<Rgb555>(x, y, colour); }

void DrawPicture16(int16_t x, int16_t y, const void* picture) {
  DisplayState.Is555 ? DrawPicture16Rgb555(x, y, picture) : DrawPicture16Rgb565(x, y, picture);
}
void DrawPicture16Rgb565(int16_t x, int16_t y, const void* picture) {
  DrawPicture16Form<Rgb565>(x, y, picture);
}
void DrawPicture16Rgb555(int16_t x, int16_t y, const void* picture) {
  DrawPicture16Form<Rgb555>(x, y, picture);
}

void DrawPicture8(int16_t x, int16_t y, const void* picture) {
  DisplayState.Is555 ? DrawPicture8Rgb555(x, y, picture) : DrawPicture8Rgb565(x, y, picture);
}
void DrawPicture8Rgb565(int16_t x, int16_t y, const void* picture) {
  DrawPicture8Form<Rgb565>(x, y, picture);
}
void DrawPicture8Rgb555(int16_t x, int16_t y, const void* picture) {
  DrawPicture8Form<Rgb555>(x, y, picture);
}

void SaveRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
              int16_t bufY, uint16_t* buf) {
  DisplayState.Is555 ? SaveRectRgb555(x, y, w, h, bufPitch, bufX, bufY, buf)
                     : SaveRectRgb565(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void SaveRectRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, uint16_t* buf) {
  SaveRectForm<Rgb565>(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void SaveRectRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, uint16_t* buf) {
  SaveRectForm<Rgb555>(x, y, w, h, bufPitch, bufX, bufY, buf);
}

void RestoreRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                 int16_t bufY, const uint16_t* buf) {
  DisplayState.Is555 ? RestoreRectRgb555(x, y, w, h, bufPitch, bufX, bufY, buf)
                     : RestoreRectRgb565(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void RestoreRectRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                       int16_t bufX, int16_t bufY, const uint16_t* buf) {
  RestoreRectForm<Rgb565, false>(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void RestoreRectRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                       int16_t bufX, int16_t bufY, const uint16_t* buf) {
  RestoreRectForm<Rgb555, false>(x, y, w, h, bufPitch, bufX, bufY, buf);
}

void RestoreRectKey(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch, int16_t bufX,
                    int16_t bufY, const uint16_t* buf) {
  DisplayState.Is555 ? RestoreRectKeyRgb555(x, y, w, h, bufPitch, bufX, bufY, buf)
                     : RestoreRectKeyRgb565(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void RestoreRectKeyRgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                          int16_t bufX, int16_t bufY, const uint16_t* buf) {
  RestoreRectForm<Rgb565, true>(x, y, w, h, bufPitch, bufX, bufY, buf);
}
void RestoreRectKeyRgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                          int16_t bufX, int16_t bufY, const uint16_t* buf) {
  RestoreRectForm<Rgb555, true>(x, y, w, h, bufPitch, bufX, bufY, buf);
}

void DrawScaledPicture8(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                        int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture) {
  DisplayState.Is555
      ? DrawScaledPicture8Rgb555(x, y, w, h, stepFrac, stepInt, srcX, srcY, picture)
      : DrawScaledPicture8Rgb565(x, y, w, h, stepFrac, stepInt, srcX, srcY, picture);
}
void DrawScaledPicture8Rgb565(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                              int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture) {
  DrawScaledPicture8Form<Rgb565>(x, y, w, h, stepFrac, stepInt, srcX, srcY, picture);
}
void DrawScaledPicture8Rgb555(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t stepFrac,
                              int16_t stepInt, int16_t srcX, int16_t srcY, const void* picture) {
  DrawScaledPicture8Form<Rgb555>(x, y, w, h, stepFrac, stepInt, srcX, srcY, picture);
}

// ---------------------------------------------------------------- buffer rectangles

void BlitRect(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
              const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
              uint16_t* dstBuf) {
  ForEachRectRow(srcX, srcY, w, h, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf,
                 [](const uint16_t* s, uint16_t* d, size_t n) { CopyRow<Rgb565>(s, d, n); });
}

void BlitRectKey(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                 const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                 uint16_t* dstBuf) {
  ForEachRectRow(srcX, srcY, w, h, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf,
                 [](const uint16_t* s, uint16_t* d, size_t n) { KeyRow<Rgb565, false>(s, d, n); });
}

uint16_t BlitRectKeyHit(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                        const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                        uint16_t* dstBuf) {
  uint16_t hit = 0;
  ForEachRectRow(srcX, srcY, w, h, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf,
                 [&hit](const uint16_t* s, uint16_t* d, size_t n) {
                   hit = uint16_t(hit | KeyRow<Rgb565, true>(s, d, n));
                 });
  return hit;
}

void ClearRect(int16_t x, int16_t y, int16_t w, int16_t h, uint16_t pitch, uint16_t* buf) {
  if (w <= 0 || h <= 0 || buf == nullptr) return;
  const int32_t px = Pos(x), py = Pos(y);
  for (int32_t j = 0; j < h; ++j)
    std::fill_n(buf + size_t(py + j) * pitch + size_t(px), size_t(w), uint16_t(0));
}

void ClearBytes(void* buf, uint32_t count) {
  if (buf != nullptr && count != 0) std::memset(buf, 0, count);
}

// ---------------------------------------------------------------- scaled pictures

void ScaleSprite8(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                  int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX, int16_t dstY,
                  uint16_t* dstBuf) {
  ScaleIntoBuffer<Keying::Opaque>(w, h, stepFrac, stepInt, srcX, srcY, picture, dstPitch, dstX,
                                  dstY, dstBuf);
}

void ScaleSprite8Key(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                     int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX,
                     int16_t dstY, uint16_t* dstBuf) {
  ScaleIntoBuffer<Keying::Key>(w, h, stepFrac, stepInt, srcX, srcY, picture, dstPitch, dstX,
                               dstY, dstBuf);
}

uint16_t ScaleSprite8KeyHit(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt,
                            int16_t srcX, int16_t srcY, const void* picture, uint16_t dstPitch,
                            int16_t dstX, int16_t dstY, uint16_t* dstBuf) {
  return ScaleIntoBuffer<Keying::KeyHit>(w, h, stepFrac, stepInt, srcX, srcY, picture, dstPitch,
                                         dstX, dstY, dstBuf);
}

// ---------------------------------------------------------------- shrinking

void Downscale16(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, const void* picture,
                 uint16_t* dst) {
  if (picture == nullptr) return;
  const Picture16View pic = View16(picture);
  DownscaleCore(w, h, stepFrac, stepInt, pic.w, pic.h, [&pic](size_t i) { return pic.At(i); },
                dst);
}

void Downscale8(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, const void* picture,
                uint16_t* dst) {
  if (picture == nullptr) return;
  Picture8View pic;
  View8(picture, pic);
  DownscaleCore(w, h, stepFrac, stepInt, pic.w, pic.h,
                [&pic](size_t i) { return pic.Colour(pic.bytes[i]); }, dst);
}

// ---------------------------------------------------------------- shading

void ShadePixel(int16_t srcX, int16_t srcY, int16_t level, uint16_t srcPitch,
                const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                uint16_t* dstBuf) {
  ShadeRectForm<false>(srcX, srcY, 1, 1, level, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf);
}

void ShadeRect(int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
               uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
               uint16_t dstPitch, uint16_t* dstBuf) {
  ShadeRectForm<false>(srcX, srcY, w, h, level, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf);
}

void ShadeRectKey(int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
                  uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
                  uint16_t dstPitch, uint16_t* dstBuf) {
  ShadeRectForm<true>(srcX, srcY, w, h, level, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf);
}

void ShadowPicture8(const void* picture, int16_t level, int16_t x, int16_t y, uint16_t pitch,
                    uint16_t* buf) {
  if (picture == nullptr || buf == nullptr) return;
  Picture8View pic;
  View8(picture, pic);
  const int32_t px = Pos(x), py = Pos(y);
  for (int32_t j = 0; j < pic.h; ++j) {
    const uint8_t* src = pic.bytes + size_t(j) * size_t(pic.w);
    uint16_t* d = buf + size_t(py + j) * pitch + size_t(px);
    for (int32_t k = 0; k < pic.w; ++k)
      if (src[k] != 0) d[k] = ShadeColour(d[k], level);
  }
}

// ---------------------------------------------------------------- blending

void BlendPicture16(int16_t level, const void* picture, uint16_t* dst) {
  if (picture == nullptr || dst == nullptr) return;
  const Picture16View pic = View16(picture);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t s = pic.At(i);
    if (s != 0) dst[i] = BlendColour(s, dst[i], level);
  }
}

void BlendPicture8(int16_t level, const void* picture, uint16_t* dst) {
  if (picture == nullptr || dst == nullptr) return;
  Picture8View pic;
  View8(picture, pic);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t s = pic.Colour(pic.bytes[i]);
    if (s != 0) dst[i] = BlendColour(s, dst[i], level);
  }
}

void BlendMaskColour(uint16_t colour, const void* picture, uint16_t* dst) {
  if (picture == nullptr || dst == nullptr) return;
  Picture8View pic;
  View8(picture, pic);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    const int32_t level = pic.Colour(pic.bytes[i]) & 0x1F;
    if (level != 0) dst[i] = BlendColour(colour, dst[i], level);
  }
}

void TintRect(uint16_t colour, int16_t level, int16_t w, int16_t h, uint16_t pitch,
              uint16_t* first) {
  if (w <= 0 || h <= 0 || first == nullptr) return;
  for (int32_t j = 0; j < h; ++j) {
    uint16_t* d = first + size_t(j) * pitch;
    for (int32_t k = 0; k < w; ++k)
      if (d[k] != 0) d[k] = BlendColour(colour, d[k], level);
  }
}

// ---------------------------------------------------------------- fade, soften, wipes

void FadeStep(const void* target, void* picture) {
  if (target == nullptr || picture == nullptr) return;
  const Picture16View t = View16(target);
  auto* p = static_cast<uint8_t*>(picture);
  const Picture16View pv = View16(picture);
  // Pictures of different sizes would be walked past the smaller one.
  const size_t n = std::min(size_t(t.w) * size_t(t.h), size_t(pv.w) * size_t(pv.h));
  uint8_t* pixels = p + kPicture16HeaderBytes;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t want = t.At(i);
    uint32_t c = Le16(pixels + 2 * i);
    if (c == want) continue;
    const uint32_t wantRed = want & 0xF800, wantGreen = want & 0x07E0, wantBlue = want & 0x001F;
    if ((c & 0xF800) < wantRed) c += 0x0800;
    else if ((c & 0xF800) > wantRed) c -= 0x0800;
    // Green has twice the levels, so it moves up to two units to arrive with the others.
    if ((c & 0x07E0) < wantGreen) {
      c += 0x0020;
      if ((c & 0x07E0) < wantGreen) c += 0x0020;
    } else if ((c & 0x07E0) > wantGreen) {
      c -= 0x0020;
      if ((c & 0x07E0) > wantGreen) c -= 0x0020;
    }
    if ((c & 0x001F) < wantBlue) c += 1;
    else if ((c & 0x001F) > wantBlue) c -= 1;
    StoreLe16(pixels + 2 * i, uint16_t(c));
  }
}

void AverageEdgePixel(uint16_t* buf, uint16_t pitch, int32_t x, int32_t y) {
  uint16_t* p = buf + size_t(y) * pitch + size_t(x);
  const uint16_t a = *(p - pitch - 1), b = *(p - pitch + 1), c = *(p + pitch - 1),
                 d = *(p + pitch + 1);
  const uint32_t red = (uint32_t(a >> 11) + (b >> 11) + (c >> 11) + (d >> 11) + 4u * (*p >> 11)) / 8;
  const uint32_t green = (uint32_t((a >> 5) & 0x3F) + ((b >> 5) & 0x3F) + ((c >> 5) & 0x3F) +
                          ((d >> 5) & 0x3F) + 4u * ((*p >> 5) & 0x3F)) / 8;
  const uint32_t blue =
      (uint32_t(a & 0x1F) + (b & 0x1F) + (c & 0x1F) + (d & 0x1F) + 4u * (*p & 0x1F)) / 8;
  *p = uint16_t((red << 11) | (green << 5) | blue);
}

void SoftenEdges(int16_t w, int16_t h, const uint16_t* sprite, int16_t dstX, int16_t dstY,
                 uint16_t dstPitch, uint16_t* dstBuf) {
  if (w <= 4 || h <= 4 || sprite == nullptr || dstBuf == nullptr) return;
  const int32_t ox = Pos(dstX), oy = Pos(dstY);
  const size_t sw = size_t(w);
  // Only pixels two inside the sprite's edge are examined, so every average and its
  // diagonal neighbours stay inside the sprite's rectangle.
  for (int32_t row = 2; row <= h - 3; ++row)
    for (int32_t col = 2; col <= w - 3; ++col) {
      const uint16_t* s = sprite + size_t(row) * sw + size_t(col);
      if (*s == 0) continue;
      const bool left = s[-1] == 0, right = s[1] == 0;
      const bool above = *(s - sw) == 0, below = *(s + sw) == 0;
      const int32_t x = ox + col, y = oy + row;
      if (left || right) AverageEdgePixel(dstBuf, dstPitch, x, y);
      if (left) AverageEdgePixel(dstBuf, dstPitch, x - 1, y);
      if (right) AverageEdgePixel(dstBuf, dstPitch, x + 1, y);
      if (above || below) AverageEdgePixel(dstBuf, dstPitch, x, y);
      if (above) AverageEdgePixel(dstBuf, dstPitch, x, y - 1);
      if (below) AverageEdgePixel(dstBuf, dstPitch, x, y + 1);
    }
}

void WipeScreenClosed() { Wipe(true); }
void WipeScreenClosedFast() { Wipe(false); }
