// The fast blits against the plain per-pixel loops they replaced, kept here as the reference:
// seeded random pictures, buffers, steps, levels and places (partly and wholly off every
// edge, odd widths, key colours present and absent), every pixel and every hit value
// compared. A difference names the case and the first pixel that differs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/tables.h"

namespace {

// ---------------------------------------------------------------- the reference loops

namespace ref {

// A negative start is moved to 0, not cut: with x = -5 and w = 10 the loops below still draw ten
// columns, 0 to 9, and the source start does not shift to make up for it.
inline int32_t Pos(int32_t v) { return v > 0 ? v : 0; }
// Built from single bytes, low byte first, so a picture block needs no alignment and reads the
// same on any host.
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The palette is copied into the view but `bytes` only points into the picture block, so the block
// has to outlive the view.
struct Picture8View {
  int32_t w = 0, h = 0;
  uint16_t palette[128] = {};
  const uint8_t* bytes = nullptr;
  // A pixel byte is twice its palette index, and the shift drops the low bit: bytes 6 and 7 both
  // read entry 3.
  uint16_t Colour(uint8_t b) const { return palette[b >> 1]; }
};
// The block is width, height, 128 two-byte colours from offset 4, then one byte per pixel from 4 +
// 256 = 260. No block size is passed, so the caller must supply all w * h bytes.
void View8(const void* picture, Picture8View& v) {
  const auto* b = static_cast<const uint8_t*>(picture);
  v.w = Le16(b);
  v.h = Le16(b + 2);
  for (size_t k = 0; k < 128; ++k) v.palette[k] = Le16(b + 4 + 2 * k);
  v.bytes = b + 260;
}
// Borrows the pixel bytes as Picture8View does. Here the colours follow the four-byte header
// directly, with no palette between.
struct Picture16View {
  int32_t w, h;
  const uint8_t* pixels;
  uint16_t At(size_t i) const { return Le16(pixels + 2 * i); }
};
Picture16View View16(const void* picture) {
  const auto* b = static_cast<const uint8_t*>(picture);
  return {Le16(b), Le16(b + 2), b + 4};
}

// The step is a 16.16 fixed-point number, source pixels per drawn pixel. The sign of stepInt is
// left to the caller as the mirror flag, and the fraction is added to the magnitude: stepInt -1
// with stepFrac 0x8000 gives 98304, a step of 1.5, not 0.5. Widening before the negation keeps
// -32768 in range.
inline uint64_t StepOf(uint16_t stepFrac, int16_t stepInt) {
  const int32_t whole = stepInt < 0 ? -int32_t(stepInt) : int32_t(stepInt);
  return uint64_t(whole) * 65536u + stepFrac;
}

struct Rgb565 {
  static uint16_t ToScreen(uint16_t c) { return c; }
};
// Red and green move down one bit and green loses its lowest bit, while blue stays: 0x07E0 becomes
// 0x03E0. A non-zero colour such as 0x0020 can turn into 0, which is why the loops test the key
// before they convert.
struct Rgb555 {
  static uint16_t ToScreen(uint16_t c) { return uint16_t(((c >> 1) & 0x7FE0) | (c & 0x001F)); }
};

// Opaque writes key pixels too, Key skips them, and KeyHit also gathers what the drawn pixels
// cover.
enum class Keying { Opaque, Key, KeyHit };

// Each drawn column and row is turned back into a source position by fixed-point stepping, and the
// whole part picks the pixel. srcX and srcY count drawn pixels, not picture pixels, since they are
// multiplied by the step: srcX = 3 at step 0x8000 starts at 1.5 and reads source columns 1, 2, 2,
// 3. maxCols and maxRows limit the output without changing that mapping.
template <Keying K, class Px>
uint16_t ScaleCore(int32_t w, int32_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                   int16_t srcY, const void* picture, size_t dstPitch, int32_t dstX, int32_t dstY,
                   uint16_t* dst, int32_t maxCols, int32_t maxRows) {
  if (w <= 0 || h <= 0 || picture == nullptr) return 0;
  const int32_t cols = std::min(w, maxCols), rows = std::min(h, maxRows);
  if (cols <= 0 || rows <= 0) return 0;
  Picture8View pic;
  View8(picture, pic);
  const uint64_t step = StepOf(stepFrac, stepInt);
  const bool mirrored = stepInt < 0;
  const int32_t sx0 = Pos(srcX), sy0 = Pos(srcY);
  // A mirrored row starts at the source of its last column and walks back. It uses the full w, not
  // cols, so a cut at the right edge loses the right columns: at step 1 with w = 4 and two columns
  // allowed, it reads 3 and 2, not 1 and 0.
  const uint64_t start = uint64_t(mirrored ? sx0 + w - 1 : sx0) * step;
  const uint64_t pw = uint64_t(pic.w), ph = uint64_t(pic.h);
  uint16_t hit = 0;
  // Rows run forward even when the picture is mirrored; only columns are reversed.
  uint64_t rowPos = uint64_t(sy0) * step;
  for (int32_t j = 0; j < rows; ++j, rowPos += step) {
    const uint64_t sy = rowPos >> 16;
    // rowPos never decreases, so once a row falls below the picture the later ones do too.
    if (sy >= ph) break;
    const uint8_t* src = pic.bytes + sy * pw;
    uint16_t* d = dst + size_t(dstY + j) * dstPitch + size_t(dstX);
    uint64_t pos = start;
    for (int32_t k = 0; k < cols; ++k) {
      const uint64_t sx = pos >> 16;
      // The position moves on before any test, so a skipped pixel still uses up its step. Going
      // backwards, the unsigned value can pass below 0 only after column w - 1, and it is not read
      // again.
      pos = mirrored ? pos - step : pos + step;
      // Going forward, a position past the right edge stays past it, so the row is finished. Going
      // backwards, a row may start beyond the edge and come into the picture later, so only this
      // pixel is skipped.
      if (sx >= pw) {
        if (!mirrored) break;
        continue;
      }
      const uint16_t c = pic.Colour(src[sx]);
      if constexpr (K != Keying::Opaque) {
        // The key is the looked-up colour, not the byte, so every palette entry holding 0 is
        // transparent.
        if (c == 0) continue;
      }
      // The old destination value has to be collected before the next line overwrites it. The
      // result is the OR of all covered pixels, so 0 means that only zeros were drawn over, or
      // nothing was drawn.
      if constexpr (K == Keying::KeyHit) hit = uint16_t(hit | d[k]);
      d[k] = Px::ToScreen(c);
    }
  }
  return hit;
}

// Passing w and h as the limits means nothing is cut at the buffer's edges, so the buffer must
// hold the whole rectangle from the clamped start. The return value is 0 unless K is KeyHit.
template <Keying K>
uint16_t ScaleIntoBuffer(int16_t w, int16_t h, uint16_t stepFrac, int16_t stepInt, int16_t srcX,
                         int16_t srcY, const void* picture, uint16_t dstPitch, int16_t dstX,
                         int16_t dstY, uint16_t* dstBuf) {
  if (dstBuf == nullptr) return 0;
  return ScaleCore<K, Rgb565>(w, h, stepFrac, stepInt, srcX, srcY, picture, dstPitch, Pos(dstX),
                              Pos(dstY), dstBuf, w, h);
}

// Visits pixels left to right and top to bottom, one finished before the next is read. With
// overlapping rectangles this order shows in the result: blitting the row 1 2 3 one column to the
// right within its own buffer spreads the 1. Nothing is clipped, so both buffers must cover their
// rectangles.
template <class Op>
void ForEachRectPixel(int16_t srcX, int16_t srcY, int16_t w, int16_t h, uint16_t srcPitch,
                      const uint16_t* srcBuf, int16_t dstX, int16_t dstY, uint16_t dstPitch,
                      uint16_t* dstBuf, Op op) {
  if (w <= 0 || h <= 0 || srcBuf == nullptr || dstBuf == nullptr) return;
  const int32_t sx = Pos(srcX), sy = Pos(srcY), dx = Pos(dstX), dy = Pos(dstY);
  for (int32_t j = 0; j < h; ++j) {
    const uint16_t* s = srcBuf + size_t(sy + j) * srcPitch + size_t(sx);
    uint16_t* d = dstBuf + size_t(dy + j) * dstPitch + size_t(dx);
    for (int32_t k = 0; k < w; ++k) op(s[k], d[k]);
  }
}

// The rectangle routines share one argument list; `level` is used by the shading ones.
enum class RectOp { Blit, Key, KeyHit, Shade, ShadeKey };
uint16_t Rect(RectOp op, int16_t srcX, int16_t srcY, int16_t w, int16_t h, int16_t level,
              uint16_t srcPitch, const uint16_t* srcBuf, int16_t dstX, int16_t dstY,
              uint16_t dstPitch, uint16_t* dstBuf) {
  // Only the KeyHit case changes this, so the other operations return 0.
  uint16_t hit = 0;
  auto run = [&](auto f) {
    ForEachRectPixel(srcX, srcY, w, h, srcPitch, srcBuf, dstX, dstY, dstPitch, dstBuf, f);
  };
  switch (op) {
    case RectOp::Blit: run([](uint16_t s, uint16_t& d) { d = s; }); break;
    case RectOp::Key:
      run([](uint16_t s, uint16_t& d) {
        if (s != 0) d = s;
      });
      break;
    case RectOp::KeyHit:
      run([&hit](uint16_t s, uint16_t& d) {
        if (s == 0) return;
        hit = uint16_t(hit | d);
        d = s;
      });
      break;
    // The colour arithmetic is taken from ShadeColour rather than written out again, so this loop
    // settles which pixels change and in what order, not the shading formula.
    case RectOp::Shade: run([level](uint16_t s, uint16_t& d) { d = ShadeColour(s, level); }); break;
    case RectOp::ShadeKey:
      run([level](uint16_t s, uint16_t& d) {
        // The key is tested on the unshaded source, so a non-zero pixel is written whatever its
        // shaded value is.
        if (s == 0) return;
        d = ShadeColour(s, level);
      });
      break;
  }
  return hit;
}

// There is no position or pitch: `dst` is the first pixel to change, and its rows lie exactly the
// picture's width apart. A source pixel of 0 leaves the destination as it was.
void BlendPicture16(int16_t level, const void* picture, uint16_t* dst) {
  const Picture16View pic = View16(picture);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t s = pic.At(i);
    if (s != 0) dst[i] = BlendColour(s, dst[i], level);
  }
}
// The same walk as BlendPicture16, with the key tested on the palette colour, so any entry holding
// 0 is skipped.
void BlendPicture8(int16_t level, const void* picture, uint16_t* dst) {
  Picture8View pic;
  View8(picture, pic);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    const uint16_t s = pic.Colour(pic.bytes[i]);
    if (s != 0) dst[i] = BlendColour(s, dst[i], level);
  }
}
void BlendMaskColour(uint16_t colour, const void* picture, uint16_t* dst) {
  Picture8View pic;
  View8(picture, pic);
  const size_t n = size_t(pic.w) * size_t(pic.h);
  for (size_t i = 0; i < n; ++i) {
    // The mask's strength is the low five bits of its palette colour, 0 to 31: 0x0834 gives level
    // 20. A non-zero colour such as 0x07E0 gives level 0 and leaves the pixel alone.
    const int32_t level = pic.Colour(pic.bytes[i]) & 0x1F;
    if (level != 0) dst[i] = BlendColour(colour, dst[i], level);
  }
}
// Here the key is tested on the destination: pixels that are 0 stay 0, and the others are blended
// with the one colour. `first` is already the rectangle's top left pixel.
void TintRect(uint16_t colour, int16_t level, int16_t w, int16_t h, uint16_t pitch,
              uint16_t* first) {
  if (w <= 0 || h <= 0) return;
  for (int32_t j = 0; j < h; ++j) {
    uint16_t* d = first + size_t(j) * pitch;
    for (int32_t k = 0; k < w; ++k)
      if (d[k] != 0) d[k] = BlendColour(colour, d[k], level);
  }
}

// ---- the screen forms, over a back buffer of `pitch` x 480

struct Screen {
  uint16_t* pixels;
  size_t pitch;
  // The drawable size, kept apart from the pitch because a row in memory may be longer than what
  // may be drawn on.
  int32_t w, h;
  uint16_t* At(int32_t x, int32_t y) const { return pixels + size_t(y) * pitch + size_t(x); }
};
// Drawing stops at 1024 columns even if the rows are longer: a pitch of 1030 leaves the last six
// columns untouched, while a pitch of 640 gives a width of 640.
Screen ScreenOf(uint16_t* pixels, int32_t pitch) {
  return {pixels, size_t(pitch), std::min(pitch, 1024), 480};
}

template <class Px, bool Keyed>
void RestoreRectForm(const Screen& s, int16_t x, int16_t y, int16_t w, int16_t h, uint16_t bufPitch,
                     int16_t bufX, int16_t bufY, const uint16_t* buf) {
  if (w <= 0 || h <= 0) return;
  const int32_t rx = Pos(x), ry = Pos(y), bx = Pos(bufX), by = Pos(bufY);
  // Only the right and bottom can be cut, as Pos has already moved the left and top inside, so the
  // source start needs no adjustment. At width 1024, x = 1000 and w = 60 leave 24 columns; x =
  // 1024 leaves none.
  const int32_t rw = std::min<int32_t>(w, s.w - rx), rh = std::min<int32_t>(h, s.h - ry);
  if (rw <= 0 || rh <= 0) return;
  for (int32_t j = 0; j < rh; ++j) {
    const uint16_t* src = buf + size_t(by + j) * bufPitch + size_t(bx);
    uint16_t* d = s.At(rx, ry + j);
    for (int32_t k = 0; k < rw; ++k) {
      // The raw buffer value is compared, before ToScreen can turn a dark colour into 0.
      if (Keyed && src[k] == 0) continue;
      d[k] = Px::ToScreen(src[k]);
    }
  }
}

template <class Px>
void DrawScaledPicture8Form(const Screen& s, int16_t x, int16_t y, int16_t w, int16_t h,
                            uint16_t stepFrac, int16_t stepInt, int16_t srcX, int16_t srcY,
                            const void* picture) {
  const int32_t px = Pos(x), py = Pos(y);
  // The uncut w goes in with the remaining room as a separate limit, so a mirrored picture cut by
  // the screen edge keeps its mapping. If the start is past the edge the room is 0 or less, and
  // ScaleCore draws nothing.
  ScaleCore<Keying::Key, Px>(w, h, stepFrac, stepInt, srcX, srcY, picture, s.pitch, px, py,
                             s.pixels, s.w - px, s.h - py);
}

}  // namespace ref

// ---------------------------------------------------------------- random data

using Rng = std::mt19937;

// Both ends are included, and lo must not exceed hi. The engine's sequence is fixed by the
// standard but the distribution's is not, so a case number names the same data only with the same
// standard library.
int Uniform(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool Chance(Rng& rng, int percent) { return Uniform(rng, 0, 99) < percent; }

// How often the colour key appears in a picture: never, always, scattered or in runs as
// sprites have them.
enum class KeyMix { None, All, Scattered, Runs };
// The cast relies on KeyMix having exactly the values 0 to 3; a new mix needs a wider range here.
KeyMix AnyMix(Rng& rng) { return KeyMix(Uniform(rng, 0, 3)); }

// n 16-bit pixels; non-zero ones are random, zeros placed by the mix.
std::vector<uint16_t> Pixels(Rng& rng, size_t n, KeyMix mix) {
  std::vector<uint16_t> v(n);
  bool inRun = false;
  for (size_t i = 0; i < n; ++i) {
    // A 12 percent chance to switch at each pixel gives runs of about eight pixels on average,
    // both of key and of colour.
    if (mix == KeyMix::Runs && Chance(rng, 12)) inRun = !inRun;
    const bool key = mix == KeyMix::All || (mix == KeyMix::Scattered && Chance(rng, 40)) ||
                     (mix == KeyMix::Runs && inRun);
    v[i] = key ? 0 : uint16_t(Uniform(rng, 1, 0xFFFF));
  }
  return v;
}

// A Picture8 of w x h: palette colour 0 at some entries (none, or the first and a few), the
// bytes mixed as the key mix says; now and then an odd byte, which reads its even neighbour's
// entry (the writer refuses them, so they are set in the finished block).
std::vector<uint8_t> Picture8(Rng& rng, uint16_t w, uint16_t h, KeyMix mix) {
  datakit::Palette128 palette{};
  const bool keyEntries = mix != KeyMix::None;
  // Every entry starts non-zero, so a picture with KeyMix::None has no key colour at all.
  for (size_t k = 0; k < palette.size(); ++k) palette[k] = uint16_t(Uniform(rng, 1, 0xFFFF));
  if (keyEntries) {
    // Entry 0 is always a key entry here, because the byte loop below writes 0 for a key pixel.
    // The extra entries may coincide, and ordinary random bytes can land on them too.
    palette[0] = 0;
    for (int n = Uniform(rng, 0, 4); n > 0; --n) palette[size_t(Uniform(rng, 1, 127))] = 0;
  }
  std::vector<uint8_t> bytes(size_t(w) * h);
  bool inRun = false;
  for (uint8_t& b : bytes) {
    if (mix == KeyMix::Runs && Chance(rng, 12)) inRun = !inRun;
    const bool key =
        keyEntries && (mix == KeyMix::All || (mix == KeyMix::Scattered && Chance(rng, 40)) ||
                       (mix == KeyMix::Runs && inRun));
    b = key ? 0 : uint8_t(2 * Uniform(rng, 0, 127));
  }
  std::vector<uint8_t> block = datakit::WritePicture8(w, h, palette, bytes);
  // A quarter of the pictures get odd bytes, about one in ten of them. The loop starts at 260 to
  // leave header and palette alone, and setting the low bit does not change the entry that is
  // read: 12 and 13 both mean entry 6.
  if (Chance(rng, 25))
    for (size_t i = 260; i < block.size(); ++i)
      if (Chance(rng, 10)) block[i] |= 1;
  return block;
}

std::vector<uint8_t> Picture16(Rng& rng, uint16_t w, uint16_t h, KeyMix mix) {
  return datakit::WritePicture16(w, h, Pixels(rng, size_t(w) * h, mix));
}

// A coordinate before, at or past an edge: negative, 0, inside, or up to `far` out.
int16_t Place(Rng& rng, int inside, int far) {
  // One in five is negative, one in five is exactly 0, and the rest are spread from 0 to inside +
  // far.
  switch (Uniform(rng, 0, 4)) {
    case 0: return int16_t(-Uniform(rng, 1, 40));
    case 1: return 0;
    default: return int16_t(Uniform(rng, 0, std::max(inside + far, 0)));
  }
}

// Steps of the scalers: exact wholes, halves and thirds, the steps the renderer makes from a
// scale, and any fraction; mirrored or not.
void AnyStep(Rng& rng, uint16_t& frac, int16_t& whole) {
  static const uint16_t kFracs[] = {0, 0x8000, 0x5555, 0xAAAA, 0xFFFF, 0x0001, 0xC000, 0x4000};
  frac = Chance(rng, 50) ? kFracs[Uniform(rng, 0, 7)] : uint16_t(Uniform(rng, 0, 0xFFFF));
  whole = int16_t(Uniform(rng, 0, 3));
  // A step of 0 reads the same source pixel for the whole rectangle. One in five of those drawn is
  // kept.
  if (whole == 0 && frac == 0 && Chance(rng, 80)) frac = 0x8000;  // step 0 now and then
  // Mirroring is carried by the sign of the whole part, and 0 has none, so a whole part of 0
  // becomes -1: 0 with 0x8000 turns into a mirrored step of 1.5.
  if (Chance(rng, 40)) whole = int16_t(-std::max<int>(whole, 1));
}

// "" when the buffers agree, else the first differing element as "(x, y) got G want W".
std::string FirstDifference(const std::vector<uint16_t>& got, const std::vector<uint16_t>& want,
                            size_t pitch) {
  // Sizes are compared first, since the loop indexes both buffers by the length of `got`. The
  // pitch turns the flat index into a place: index 23 at pitch 10 is (3, 2).
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      char text[96];
      std::snprintf(text, sizeof text, "(%zu, %zu) got %04X want %04X", i % pitch, i / pitch,
                    unsigned(got[i]), unsigned(want[i]));
      return text;
    }
  return "";
}

std::string Describe(const char* what, std::initializer_list<int> values) {
  std::string s = what;
  for (int v : values) s += " " + std::to_string(v);
  return s;
}

// ---------------------------------------------------------------- rectangles between buffers

TEST(BlitReference, RectangleRoutinesMatchThePlainLoops) {
  // The fixed seed repeats the same cases on each run, so a reported case number can be stepped to
  // again.
  Rng rng(20201);
  using ref::RectOp;
  const RectOp ops[] = {RectOp::Blit, RectOp::Key, RectOp::KeyHit, RectOp::Shade, RectOp::ShadeKey};
  for (int n = 0; n < 3000; ++n) {
    const RectOp op = ops[n % 5];
    // About one in twenty sizes is 0 to -3, for which both sides must leave the buffers alone.
    const int16_t w = int16_t(Chance(rng, 5) ? -Uniform(rng, 0, 3) : Uniform(rng, 1, 70));
    const int16_t h = int16_t(Chance(rng, 5) ? -Uniform(rng, 0, 3) : Uniform(rng, 1, 12));
    const int16_t level = int16_t(Uniform(rng, -3, 35));
    const int16_t sx = Place(rng, 8, 0), sy = Place(rng, 3, 0);
    const int16_t dx = Place(rng, 8, 0), dy = Place(rng, 3, 0);
    // Buffer sizes need at least 1 here, so that they are not empty when w or h is 0 or negative.
    const int cw = std::max<int>(w, 1), ch = std::max<int>(h, 1);
    // One buffer for both now and then, the rectangles overlapping or the same: the copies
    // run left to right, top to bottom, and later pixels read what earlier ones wrote.
    const bool same = Chance(rng, 20);
    // The row has to fit the rectangle at either start, because one buffer may serve as both: sx =
    // -7, dx = 5 and w = 10 need max(0, 5) + 10 = 15 columns, plus some spare.
    const uint16_t srcPitch =
        uint16_t(std::max(ref::Pos(sx), ref::Pos(dx)) + cw + Uniform(rng, 0, 9));
    const uint16_t dstPitch = same ? srcPitch : uint16_t(ref::Pos(dx) + cw + Uniform(rng, 0, 9));
    const size_t srcRows = size_t(std::max(ref::Pos(sy), same ? ref::Pos(dy) : 0) + ch);
    const size_t dstRows = size_t(ref::Pos(dy) + ch);
    const KeyMix mix = AnyMix(rng);
    std::vector<uint16_t> src = Pixels(rng, srcPitch * srcRows, mix);
    std::vector<uint16_t> dst = same ? src : Pixels(rng, dstPitch * dstRows, AnyMix(rng));
    // The expected buffers are copied before any routine runs, so both sides start from equal
    // pixels.
    std::vector<uint16_t> want = dst, wantSrc = src;

    uint16_t gotHit = 0, wantHit = 0;
    // The reference also gets one buffer as source and destination, so its later reads see its own
    // earlier writes. Copying it to `want` lets one comparison below serve both arrangements.
    if (same) {
      wantHit = ref::Rect(op, sx, sy, w, h, level, srcPitch, wantSrc.data(), dx, dy, srcPitch,
                          wantSrc.data());
      want = wantSrc;
    } else {
      wantHit =
          ref::Rect(op, sx, sy, w, h, level, srcPitch, src.data(), dx, dy, dstPitch, want.data());
    }
    // In the shared case the output is the source buffer itself, and `dst` stays an unused copy.
    uint16_t* out = same ? src.data() : dst.data();
    switch (op) {
      case RectOp::Blit: BlitRect(sx, sy, w, h, srcPitch, src.data(), dx, dy, dstPitch, out); break;
      case RectOp::Key:
        BlitRectKey(sx, sy, w, h, srcPitch, src.data(), dx, dy, dstPitch, out);
        break;
      case RectOp::KeyHit:
        gotHit = BlitRectKeyHit(sx, sy, w, h, srcPitch, src.data(), dx, dy, dstPitch, out);
        break;
      case RectOp::Shade:
        ShadeRect(sx, sy, w, h, level, srcPitch, src.data(), dx, dy, dstPitch, out);
        break;
      case RectOp::ShadeKey:
        ShadeRectKey(sx, sy, w, h, level, srcPitch, src.data(), dx, dy, dstPitch, out);
        break;
    }
    const std::string what =
        Describe("op sx sy w h level dx dy same:", {int(op), sx, sy, w, h, level, dx, dy, same});
    // The whole buffer is compared, spare columns included, so a write outside the rectangle shows
    // up as well.
    ASSERT_EQ(FirstDifference(same ? src : dst, want, dstPitch), "")
        << "case " << n << ": " << what;
    ASSERT_EQ(gotHit, wantHit) << "case " << n << ": " << what;
  }
}

// ShadePixel takes no size, so it is held against the shading rectangle of 1 x 1. The 16 pixels
// form a 4 x 4 buffer, read in row 1 and written in row 2, with columns from -2 to exercise the
// move to 0.
TEST(BlitReference, ShadePixelMatchesThePlainLoop) {
  Rng rng(20202);
  for (int n = 0; n < 200; ++n) {
    std::vector<uint16_t> buf = Pixels(rng, 16, KeyMix::Scattered), want = buf;
    const int16_t level = int16_t(Uniform(rng, -3, 35));
    const int16_t sx = int16_t(Uniform(rng, -2, 3)), dx = int16_t(Uniform(rng, -2, 3));
    ref::Rect(ref::RectOp::Shade, sx, 1, 1, 1, level, 4, want.data(), dx, 2, 4, want.data());
    ShadePixel(sx, 1, level, 4, buf.data(), dx, 2, 4, buf.data());
    ASSERT_EQ(FirstDifference(buf, want, 4), "") << "case " << n;
  }
}

// ---------------------------------------------------------------- scaled pictures

TEST(BlitReference, ScaledPicturesMatchThePlainLoops) {
  Rng rng(20203);
  for (int n = 0; n < 2400; ++n) {
    const uint16_t pw = uint16_t(Uniform(rng, 1, 40)), ph = uint16_t(Uniform(rng, 1, 12));
    const std::vector<uint8_t> pic = Picture8(rng, pw, ph, AnyMix(rng));
    uint16_t frac;
    int16_t whole;
    AnyStep(rng, frac, whole);
    // The drawn size: about the scaled picture, cut or wider than it; srcX and srcY cut from
    // nothing to past the whole scaled picture.
    const int16_t w = int16_t(Chance(rng, 4) ? -Uniform(rng, 0, 2) : Uniform(rng, 1, 2 * pw + 8));
    const int16_t h = int16_t(Chance(rng, 4) ? -Uniform(rng, 0, 2) : Uniform(rng, 1, 2 * ph + 3));
    const int16_t srcX = Place(rng, 2 * pw, 10), srcY = Place(rng, 2 * ph, 4);
    const int16_t dstX = Place(rng, 6, 0), dstY = Place(rng, 2, 0);
    // The buffer forms do not clip, so pitch and rows are made to hold the full drawn size from
    // the clamped start.
    const uint16_t pitch = uint16_t(ref::Pos(dstX) + std::max<int>(w, 1) + Uniform(rng, 0, 5));
    const size_t rows = size_t(ref::Pos(dstY) + std::max<int>(h, 1));
    const std::vector<uint16_t> start = Pixels(rng, pitch * rows, AnyMix(rng));
    const std::string what = Describe("pw ph frac whole w h srcX srcY dstX dstY:",
                                      {pw, ph, frac, whole, w, h, srcX, srcY, dstX, dstY});

    // All three forms draw over the same starting pixels, so both buffers are reset before each;
    // otherwise one form's output would feed the next.
    std::vector<uint16_t> got = start, want = start;
    ScaleSprite8(w, h, frac, whole, srcX, srcY, pic.data(), pitch, dstX, dstY, got.data());
    ref::ScaleIntoBuffer<ref::Keying::Opaque>(w, h, frac, whole, srcX, srcY, pic.data(), pitch,
                                              dstX, dstY, want.data());
    ASSERT_EQ(FirstDifference(got, want, pitch), "") << "opaque, case " << n << ": " << what;

    got = start, want = start;
    ScaleSprite8Key(w, h, frac, whole, srcX, srcY, pic.data(), pitch, dstX, dstY, got.data());
    ref::ScaleIntoBuffer<ref::Keying::Key>(w, h, frac, whole, srcX, srcY, pic.data(), pitch, dstX,
                                           dstY, want.data());
    ASSERT_EQ(FirstDifference(got, want, pitch), "") << "keyed, case " << n << ": " << what;

    got = start, want = start;
    // Pixels and hit value are checked separately: the hit comes from what was underneath, which
    // can no longer be seen in the finished buffer.
    const uint16_t gotHit = ScaleSprite8KeyHit(w, h, frac, whole, srcX, srcY, pic.data(), pitch,
                                               dstX, dstY, got.data());
    const uint16_t wantHit = ref::ScaleIntoBuffer<ref::Keying::KeyHit>(
        w, h, frac, whole, srcX, srcY, pic.data(), pitch, dstX, dstY, want.data());
    ASSERT_EQ(FirstDifference(got, want, pitch), "") << "hit, case " << n << ": " << what;
    ASSERT_EQ(gotHit, wantHit) << "hit, case " << n << ": " << what;
  }
}

// Sprites as wide as the scene take the long rows of the scaler, past any chunk of columns
// it works in.
TEST(BlitReference, WideScaledPicturesMatchThePlainLoops) {
  Rng rng(20204);
  for (int n = 0; n < 24; ++n) {
    // The drawn height of 4 is one more than the picture's, so at a step of 1 or more the last row
    // falls below the picture and must stay untouched.
    const uint16_t pw = uint16_t(Uniform(rng, 500, 1100)), ph = 3;
    const std::vector<uint8_t> pic = Picture8(rng, pw, ph, AnyMix(rng));
    uint16_t frac;
    int16_t whole;
    AnyStep(rng, frac, whole);
    const int16_t w = int16_t(Uniform(rng, 400, 2300)), h = 4;
    const int16_t srcX = Place(rng, 300, 0);
    // Drawing starts at column 1 in rows of w + 3, which leaves one column on the left and two on
    // the right where a stray write would be noticed.
    const uint16_t pitch = uint16_t(w + 3);
    const std::vector<uint16_t> start = Pixels(rng, size_t(pitch) * h, KeyMix::Runs);
    std::vector<uint16_t> got = start, want = start;
    const uint16_t gotHit =
        ScaleSprite8KeyHit(w, h, frac, whole, srcX, 0, pic.data(), pitch, 1, 0, got.data());
    const uint16_t wantHit = ref::ScaleIntoBuffer<ref::Keying::KeyHit>(
        w, h, frac, whole, srcX, 0, pic.data(), pitch, 1, 0, want.data());
    const std::string what = Describe("pw frac whole w srcX:", {pw, frac, whole, w, srcX});
    ASSERT_EQ(FirstDifference(got, want, pitch), "") << "case " << n << ": " << what;
    ASSERT_EQ(gotHit, wantHit) << "case " << n << ": " << what;
  }
}

// ---------------------------------------------------------------- blending

TEST(BlitReference, BlendsMatchThePlainLoops) {
  Rng rng(20205);
  for (int n = 0; n < 1600; ++n) {
    const uint16_t w = uint16_t(Uniform(rng, 1, 45)), h = uint16_t(Uniform(rng, 1, 6));
    const int16_t level = int16_t(Uniform(rng, -3, 35));
    const std::vector<uint16_t> start = Pixels(rng, size_t(w) * h, AnyMix(rng));
    const std::string what = Describe("w h level:", {w, h, level});
    std::vector<uint16_t> got = start, want = start;
    // The four kinds take turns, 400 cases each, and the remainder is the kind named in a failure
    // message.
    switch (n % 4) {
      case 0: {
        // The picture has the buffer's own size, as the blend calls are given no pitch and so
        // cover the buffer from its first pixel to its last.
        const std::vector<uint8_t> pic = Picture16(rng, w, h, AnyMix(rng));
        BlendPicture16(level, pic.data(), got.data());
        ref::BlendPicture16(level, pic.data(), want.data());
        break;
      }
      case 1: {
        const std::vector<uint8_t> pic = Picture8(rng, w, h, AnyMix(rng));
        BlendPicture8(level, pic.data(), got.data());
        ref::BlendPicture8(level, pic.data(), want.data());
        break;
      }
      case 2: {
        const std::vector<uint8_t> pic = Picture8(rng, w, h, AnyMix(rng));
        const auto colour = uint16_t(Uniform(rng, 0, 0xFFFF));
        BlendMaskColour(colour, pic.data(), got.data());
        ref::BlendMaskColour(colour, pic.data(), want.data());
        break;
      }
      default: {
        const auto colour = uint16_t(Uniform(rng, 0, 0xFFFF));
        // A rectangle inside the buffer, rows its full width apart.
        const int16_t tw = int16_t(Uniform(rng, 0, w)), th = int16_t(Uniform(rng, 0, h));
        // The start is chosen from the room left over: with w = 20 and tw = 6 it lies in 0 to 14,
        // so the rectangle ends inside the row.
        const int fx = Uniform(rng, 0, w - std::max<int>(tw, 0)),
                  fy = Uniform(rng, 0, h - std::max<int>(th, 0));
        TintRect(colour, level, tw, th, w, got.data() + size_t(fy) * w + size_t(fx));
        ref::TintRect(colour, level, tw, th, w, want.data() + size_t(fy) * w + size_t(fx));
        break;
      }
    }
    ASSERT_EQ(FirstDifference(got, want, w), "")
        << "kind " << n % 4 << ", case " << n << ": " << what;
  }
}

// ---------------------------------------------------------------- the screen forms

class BlitReferenceScreen : public ::testing::Test {
 protected:
  // DisplayState outlives the test while the back buffer is a local vector of the test body, so
  // the pointer is cleared before another test could find it dangling.
  void TearDown() override {
    DisplayState.ScreenPixels = nullptr;
    DisplayState.ScreenPitch = 0;
    DisplayState.Is555 = 0;
  }
  // A back buffer of pitch x 480 pixels in `screen`, the game's pointer on it.
  void Lock(std::vector<uint16_t>& screen, int32_t pitch, bool is555) {
    // Only the raw pointer is kept, so the vector must not be reallocated while it is in use. The
    // tests therefore fill `got` first and call Lock afterwards, in each case anew.
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = pitch;
    DisplayState.Is555 = is555 ? 1 : 0;
  }
  // A back buffer of distinct non-zero pixels, made without the random source: it is big.
  static std::vector<uint16_t> Filled(int32_t pitch) {
    std::vector<uint16_t> v(size_t(pitch) * 480);
    // The value depends on the index alone, and the multiplier makes neighbouring pixels differ,
    // so a copy shifted by one column is visible. Setting the low bit keeps 0 out.
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint16_t(((i * 2654435761u) >> 13) | 1);
    return v;
  }
};

// Places near every edge of the back buffer: the left and top ones move the rectangle, the
// right and bottom ones cut it, and past them nothing is drawn.
TEST_F(BlitReferenceScreen, RestoredRectanglesMatchThePlainLoops) {
  Rng rng(20206);
  // One row exactly as wide as the drawing limit, one narrower, and one six columns longer, whose
  // tail must stay unchanged.
  const int32_t pitches[] = {1024, 640, 1030};
  std::vector<uint16_t> start, got, want;
  for (int n = 0; n < 240; ++n) {
    const int32_t pitch = pitches[n % 3];
    // The divisors 3 and 6 make pitch, pixel format and keying run through all twelve
    // combinations, 20 times each in 240 cases.
    const bool is555 = (n / 3) % 2 == 1, keyed = (n / 6) % 2 == 1;
    start = Filled(pitch);
    const int16_t w = int16_t(Uniform(rng, -1, 60)), h = int16_t(Uniform(rng, -1, 20));
    const int16_t x =
        Chance(rng, 50) ? Place(rng, 30, 0) : int16_t(std::min(pitch, 1024) - Uniform(rng, -5, 60));
    // The second choice gives 455 to 485, so rectangles sit just inside the bottom edge, cross it,
    // or start below it.
    const int16_t y = Chance(rng, 50) ? Place(rng, 10, 0) : int16_t(480 - Uniform(rng, -5, 25));
    const int16_t bx = Place(rng, 5, 0), by = Place(rng, 3, 0);
    const uint16_t bufPitch = uint16_t(ref::Pos(bx) + std::max<int>(w, 1) + Uniform(rng, 0, 4));
    const std::vector<uint16_t> buf =
        Pixels(rng, size_t(bufPitch) * size_t(ref::Pos(by) + std::max<int>(h, 1)), AnyMix(rng));
    // Assigning `got` may move its storage, so this has to come before Lock takes the pointer.
    got = start, want = start;
    Lock(got, pitch, is555);
    keyed ? RestoreRectKey(x, y, w, h, bufPitch, bx, by, buf.data())
          : RestoreRect(x, y, w, h, bufPitch, bx, by, buf.data());
    const ref::Screen s = ref::ScreenOf(want.data(), pitch);
    if (keyed)
      is555 ? ref::RestoreRectForm<ref::Rgb555, true>(s, x, y, w, h, bufPitch, bx, by, buf.data())
            : ref::RestoreRectForm<ref::Rgb565, true>(s, x, y, w, h, bufPitch, bx, by, buf.data());
    else
      is555 ? ref::RestoreRectForm<ref::Rgb555, false>(s, x, y, w, h, bufPitch, bx, by, buf.data())
            : ref::RestoreRectForm<ref::Rgb565, false>(s, x, y, w, h, bufPitch, bx, by, buf.data());
    // The comparison covers full rows at the real pitch, so columns beyond the drawable width are
    // checked too.
    ASSERT_EQ(FirstDifference(got, want, size_t(pitch)), "")
        << "case " << n << ": "
        << Describe("pitch 555 keyed x y w h bx by:", {pitch, is555, keyed, x, y, w, h, bx, by});
  }
}

// Compares scaling combined with screen clipping and pixel format, mirrored steps included. No hit
// value is compared, as the drawing call is used without a result.
TEST_F(BlitReferenceScreen, ScaledDrawingMatchesThePlainLoops) {
  Rng rng(20207);
  std::vector<uint16_t> start, got, want;
  for (int n = 0; n < 160; ++n) {
    // The narrower screen comes up for n = 3, 7, 11 and so on, which are all odd, so it is paired
    // with the 555 format only.
    const int32_t pitch = n % 4 == 3 ? 800 : 1024;
    const bool is555 = n % 2 == 1;
    start = Filled(pitch);
    const uint16_t pw = uint16_t(Uniform(rng, 1, 50)), ph = uint16_t(Uniform(rng, 1, 20));
    const std::vector<uint8_t> pic = Picture8(rng, pw, ph, AnyMix(rng));
    uint16_t frac;
    int16_t whole;
    AnyStep(rng, frac, whole);
    const int16_t w = int16_t(Uniform(rng, 1, 2 * pw + 8)),
                  h = int16_t(Uniform(rng, 1, 2 * ph + 3));
    const int16_t x =
        Chance(rng, 50) ? Place(rng, 30, 0) : int16_t(std::min(pitch, 1024) - Uniform(rng, -5, 60));
    const int16_t y = Chance(rng, 50) ? Place(rng, 10, 0) : int16_t(480 - Uniform(rng, -5, 25));
    const int16_t srcX = Place(rng, 2 * pw, 6), srcY = Place(rng, 2 * ph, 3);
    got = start, want = start;
    Lock(got, pitch, is555);
    DrawScaledPicture8(x, y, w, h, frac, whole, srcX, srcY, pic.data());
    const ref::Screen s = ref::ScreenOf(want.data(), pitch);
    is555 ? ref::DrawScaledPicture8Form<ref::Rgb555>(s, x, y, w, h, frac, whole, srcX, srcY,
                                                     pic.data())
          : ref::DrawScaledPicture8Form<ref::Rgb565>(s, x, y, w, h, frac, whole, srcX, srcY,
                                                     pic.data());
    ASSERT_EQ(FirstDifference(got, want, size_t(pitch)), "")
        << "case " << n << ": "
        << Describe("pitch 555 pw ph frac whole x y w h srcX srcY:",
                    {pitch, is555, pw, ph, frac, whole, x, y, w, h, srcX, srcY});
  }
}

}  // namespace
