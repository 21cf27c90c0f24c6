// The screen-object renderer. Only the rectangles that change are recomposed; the work
// buffers are fixed, and every rectangle handed to a primitive is first cut to the buffer
// it writes and the picture it reads, because the primitives trust their callers.
#include "graphics/sprites.h"
#include "shell/bytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"

static_assert(std::endian::native == std::endian::little,
              "picture pixels are read in place as little-endian words");

ScreenObjectListData ScreenObjectList;

namespace {

ScreenObjectListData& L = ScreenObjectList;

// Widening makes an area at most 3 pixels wider than the back buffer.
static_assert(uint32_t(kBackBufferWidth + 3) * uint32_t(kBackBufferHeight) <= kWorkBufferPixels,
              "the work buffer holds any area inside the back buffer");

constexpr double kMinKeptScale = 0.05;
constexpr double kMaxKeptScale = 1.0;
constexpr int32_t kNoObject = -1;

using Lock = std::lock_guard<std::remove_reference_t<decltype(DisplayMutex())>>;

// ---- pictures

struct Size {
  int32_t w = 0, h = 0;
};
inline Size PictureSize(const void* picture) {
  if (picture == nullptr) return {};
  return {Le16(picture), Le16(static_cast<const uint8_t*>(picture) + 2)};
}
// A Picture16's pixels as words; null for a null or odd-addressed block, which is then
// treated as empty rather than read unaligned.
inline const uint16_t* Pixels16(const void* picture) {
  if (picture == nullptr || (reinterpret_cast<uintptr_t>(picture) & 1u) != 0) return nullptr;
  return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(picture) +
                                           kPicture16HeaderBytes);
}
inline uint16_t* Pixels16(void* picture) {
  return const_cast<uint16_t*>(Pixels16(static_cast<const void*>(picture)));
}

inline int16_t ToInt16(double v) {
  if (!(v > -32768.0)) return v != v ? int16_t(0) : int16_t(-32768);
  if (v > 32767.0) return 32767;
  return int16_t(v);  // truncates toward zero
}
inline int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(std::clamp(v, lo, hi)); }

// ---- rectangles

struct Area {
  int32_t x0, y0, x1, y1;
};

// Where and how an object is drawn: from its record, or from a move state for the object
// being composed.
struct Placement {
  int32_t x, y, w, h;
  uint16_t stepFrac;
  int16_t stepInt;
  const void* image;
  uint16_t kind;
  uint16_t pitch;
};
Placement PlacementOf(const ScreenObject& o) {
  return {o.X, o.Y, o.Width, o.Height, o.StepFrac, o.StepInt, o.Image, o.Kind, o.Pitch};
}
Placement PlacementOf(const ScreenObject& o, const SpriteMoveState& m) {
  return {m.X, m.Y, m.Width, m.Height, m.StepFrac, m.StepInt, m.Image, o.Kind, o.Pitch};
}

// The object's rectangle and clip rectangle both reach into the area.
bool Meets(const ScreenObject& o, const Placement& p, const Area& a) {
  return std::max<int32_t>(p.x, o.ClipX0) < a.x1 && std::min<int32_t>(p.x + p.w, o.ClipX1) > a.x0 &&
         std::max<int32_t>(p.y, o.ClipY0) < a.y1 && std::min<int32_t>(p.y + p.h, o.ClipY1) > a.y0;
}

// Draws the part of the object inside the area and its clip rectangle into dst, the
// area's corner being (dstX, dstY) there. Returns the OR of the covered pixels when hit.
uint16_t DrawPart(const ScreenObject& o, const Placement& p, const Area& a, uint16_t* dst,
                  int32_t dstPitch, int32_t dstX, int32_t dstY, bool hit) {
  if (p.image == nullptr || dst == nullptr) return 0;
  const int32_t sx = std::max({a.x0, int32_t(o.ClipX0), p.x});
  const int32_t ex = std::min({a.x1, int32_t(o.ClipX1), p.x + p.w});
  const int32_t sy = std::max({a.y0, int32_t(o.ClipY0), p.y});
  const int32_t ey = std::min({a.y1, int32_t(o.ClipY1), p.y + p.h});
  if (ex <= sx || ey <= sy) return 0;
  const auto toX = int16_t(dstX + sx - a.x0), toY = int16_t(dstY + sy - a.y0);
  const auto pitch = uint16_t(dstPitch);
  int32_t w = ex - sx, h = ey - sy;
  int32_t srcX = sx - p.x;
  const int32_t srcY = sy - p.y;

  if (p.kind == kKindPicture8) {
    // The scaler never reads outside its picture; srcX of a mirrored object counts from
    // its right edge.
    if (p.stepInt < 0) srcX = (p.x + p.w) - ex;
    if (hit)
      return ScaleSprite8KeyHit(int16_t(w), int16_t(h), p.stepFrac, p.stepInt, int16_t(srcX),
                                int16_t(srcY), p.image, pitch, toX, toY, dst);
    ScaleSprite8Key(int16_t(w), int16_t(h), p.stepFrac, p.stepInt, int16_t(srcX), int16_t(srcY),
                    p.image, pitch, toX, toY, dst);
    return 0;
  }

  const uint16_t* src;
  int32_t srcPitch;
  if (p.kind == kKindPicture16) {
    const Size s = PictureSize(p.image);
    src = Pixels16(p.image);
    srcPitch = s.w;
    w = std::min(w, s.w - srcX);
    h = std::min(h, s.h - srcY);
  } else {
    src = static_cast<const uint16_t*>(p.image);
    srcPitch = p.pitch;
    w = std::min(w, srcPitch - srcX);
  }
  if (src == nullptr || w <= 0 || h <= 0) return 0;
  if (hit)
    return BlitRectKeyHit(int16_t(srcX), int16_t(srcY), int16_t(w), int16_t(h), uint16_t(srcPitch),
                          src, toX, toY, pitch, dst);
  BlitRectKey(int16_t(srcX), int16_t(srcY), int16_t(w), int16_t(h), uint16_t(srcPitch), src, toX,
              toY, pitch, dst);
  return 0;
}

// The area of a Picture16 into dst at (dstX, dstY); what lies outside the picture is 0.
void CopyPictureArea(const void* picture, const Area& a, uint16_t* dst, int32_t dstPitch,
                     int32_t dstX, int32_t dstY) {
  const int32_t w = a.x1 - a.x0, h = a.y1 - a.y0;
  const Size s = PictureSize(picture);
  const uint16_t* px = Pixels16(picture);
  const int32_t cx0 = std::max(a.x0, 0), cy0 = std::max(a.y0, 0);
  const int32_t cx1 = std::min(a.x1, s.w), cy1 = std::min(a.y1, s.h);
  const bool covered = px != nullptr && cx0 == a.x0 && cy0 == a.y0 && cx1 == a.x1 && cy1 == a.y1;
  if (!covered) ClearRect(int16_t(dstX), int16_t(dstY), int16_t(w), int16_t(h), uint16_t(dstPitch), dst);
  if (px == nullptr || cx1 <= cx0 || cy1 <= cy0) return;
  BlitRect(int16_t(cx0), int16_t(cy0), int16_t(cx1 - cx0), int16_t(cy1 - cy0), uint16_t(s.w), px,
           int16_t(dstX + cx0 - a.x0), int16_t(dstY + cy0 - a.y0), uint16_t(dstPitch), dst);
}

// The composed area into a Picture16 at its own place, cut to the picture.
void CopyIntoPicture(void* picture, const Area& a, const uint16_t* src, int32_t srcPitch) {
  const Size s = PictureSize(picture);
  uint16_t* px = Pixels16(picture);
  const int32_t cx0 = std::max(a.x0, 0), cy0 = std::max(a.y0, 0);
  const int32_t cx1 = std::min(a.x1, s.w), cy1 = std::min(a.y1, s.h);
  if (px == nullptr || cx1 <= cx0 || cy1 <= cy0) return;
  BlitRect(int16_t(cx0 - a.x0), int16_t(cy0 - a.y0), int16_t(cx1 - cx0), int16_t(cy1 - cy0),
           uint16_t(srcPitch), src, int16_t(cx0), int16_t(cy0), uint16_t(s.w), px);
}

// ---- list

bool ValidIndex(int32_t i) { return i >= 0 && i < L.Count; }

int32_t Find(uint16_t id) {
  for (int32_t i = 0; i < L.Count; ++i)
    if (L.Objects[size_t(i)].Id == id) return i;
  return kNoObject;
}

ScreenObject* CurrentObject() {
  return ValidIndex(L.Current) ? &L.Objects[size_t(L.Current)] : nullptr;
}

// The clip rectangle is held inside the back buffer, so that no composed area leaves it.
void SetClip(ScreenObject& o, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  o.ClipX0 = Clamp16(x0, 0, kBackBufferWidth);
  o.ClipY0 = Clamp16(y0, 0, kBackBufferHeight);
  o.ClipX1 = Clamp16(x1, 0, kBackBufferWidth);
  o.ClipY1 = Clamp16(y1, 0, kBackBufferHeight);
}

uint16_t Insert(const ScreenObject& record) {
  const auto id = uint16_t(++L.NextId);
  if (L.Count >= kMaxScreenObjects) {
    std::fprintf(stderr, "screen objects: the list is full (%d), object %u not added\n",
                 int(kMaxScreenObjects), unsigned(id));
    return id;
  }
  int32_t pos = 0;
  while (pos < L.Count && L.Objects[size_t(pos)].Depth < record.Depth) ++pos;
  for (int32_t i = L.Count; i > pos; --i) L.Objects[size_t(i)] = L.Objects[size_t(i - 1)];
  L.Objects[size_t(pos)] = record;
  L.Objects[size_t(pos)].Id = id;
  ++L.Count;
  return id;
}

void Erase(int32_t index) {
  for (int32_t i = index; i + 1 < L.Count; ++i) L.Objects[size_t(i)] = L.Objects[size_t(i + 1)];
  --L.Count;
  L.Objects[size_t(L.Count)] = ScreenObject{};
}

template <size_t N>
void AppendId(uint16_t& count, std::array<uint16_t, N>& ids, uint16_t id) {
  if (count < N) ids[count++] = id;
}

// ---- edges of the current object

int32_t EdgeX0(SpriteMoveState& m, const ScreenObject& o, int32_t a, int32_t b) {
  const int32_t v = std::min(a, b);
  if (v >= o.ClipX0) return v;
  m.Clipped = true;
  return o.ClipX0;
}
int32_t EdgeY0(SpriteMoveState& m, const ScreenObject& o, int32_t a, int32_t b) {
  const int32_t v = std::min(a, b);
  if (v >= o.ClipY0) return v;
  m.Clipped = true;
  return o.ClipY0;
}
int32_t EdgeX1(SpriteMoveState& m, const ScreenObject& o, int32_t a, int32_t b) {
  const int32_t v = std::max(a, b);
  if (v <= o.ClipX1) return v;
  m.Clipped = true;
  return o.ClipX1;
}
int32_t EdgeY1(SpriteMoveState& m, const ScreenObject& o, int32_t a, int32_t b) {
  const int32_t v = std::max(a, b);
  if (v <= o.ClipY1) return v;
  m.Clipped = true;
  return o.ClipY1;
}

// An object rectangle cut to the object's clip rectangle.
Area ClippedRect(SpriteMoveState& m, const ScreenObject& o, int32_t x, int32_t y, int32_t w,
                 int32_t h) {
  return {EdgeX0(m, o, x, kSceneWidth), EdgeY0(m, o, y, kBackBufferHeight), EdgeX1(m, o, x + w, 0),
          EdgeY1(m, o, y + h, 0)};
}

// Areas stay inside the back buffer; odd widths grow by one and every width to at least 4,
// so that the copies move whole pixel pairs.
bool FitArea(Area& a, int32_t maxWidth) {
  a.x0 = std::max(a.x0, 0);
  a.y0 = std::max(a.y0, 0);
  a.x1 = std::min<int32_t>(a.x1, kBackBufferWidth);
  a.y1 = std::min<int32_t>(a.y1, kBackBufferHeight);
  int32_t w = a.x1 - a.x0;
  if (w <= 0 || a.y1 - a.y0 <= 0) return false;
  if (w & 1) ++w;
  w = std::min(std::max(w, 4), maxWidth);
  a.x1 = a.x0 + w;
  return w > 0;
}
int32_t WidenedWidth(int32_t w) { return std::max(w + (w & 1), 4); }

// ---- scale

SpriteStep StepFromScale(uint16_t pw, uint16_t ph, double s, bool mirrored) {
  SpriteStep r;
  if (!(s > 0.0) || !std::isfinite(s)) {
    r.Width = r.Height = 0;
    r.StepFrac = 0;
    r.StepInt = 1;
    return r;
  }
  r.Width = ToInt16(std::trunc(double(pw) * s));
  r.Height = ToInt16(std::trunc(double(ph) * s));
  // 65535 and not 65536: the step is a little longer than 1/s, so the last drawn pixel
  // never reaches past the picture.
  constexpr double kMaxQ = 32767.0 * 65535.0 + 65534.0;
  const auto q = uint64_t(std::min(std::trunc(65535.0 / s), kMaxQ));
  r.StepFrac = uint16_t(q % 65535u);
  const auto whole = int16_t(q / 65535u);
  r.StepInt = mirrored ? int16_t(-whole) : whole;
  return r;
}

// A kind-8 object's size and step for a move. |scale| 16.0 keeps what the object is drawn
// at: the stored step itself, so that repeated keeps never drift; a kept scale outside
// 0.05 to 1.0, or a hidden object, is redrawn at the nearest of those limits or at 1.0.
SpriteStep StepFor(const ScreenObject& o, const void* image, float scale) {
  const Size pic = PictureSize(image);
  const auto pw = uint16_t(pic.w), ph = uint16_t(pic.h);
  const bool mirrored = scale < 0.0f;
  const double s = std::fabs(double(scale));
  if (s != double(kKeepScale)) return StepFromScale(pw, ph, s, mirrored);
  if (!o.Shown) return StepFromScale(pw, ph, 1.0, mirrored);
  const int32_t whole = o.StepInt < 0 ? -int32_t(o.StepInt) : int32_t(o.StepInt);
  const uint64_t q = uint64_t(whole) * 65535u + o.StepFrac;
  // The scale that gave this step (the inverse of q = trunc(65535 / s)).
  const double kept = q > 0 ? 65535.0 / double(q) : HUGE_VAL;
  if (kept < kMinKeptScale || kept > kMaxKeptScale)
    return StepFromScale(pw, ph, std::clamp(kept, kMinKeptScale, kMaxKeptScale), mirrored);
  SpriteStep r;
  r.Width = ToInt16(std::trunc(double(pw) * kept));
  r.Height = ToInt16(std::trunc(double(ph) * kept));
  r.StepFrac = o.StepFrac;
  r.StepInt = int16_t(mirrored ? -whole : whole);
  return r;
}

// ---- the compositors

// The object being composed, drawn from its move state into the area at its true place;
// edges are softened only when nothing of it was cut and it lies whole in the area.
void DrawCurrent(const ScreenObject& o, const SpriteMoveState& m, const Area& a, uint16_t* work,
                 int32_t pitch, bool soften) {
  const Placement p = PlacementOf(o, m);
  DrawPart(o, p, a, work, pitch, 0, 0, false);
  if (!soften || m.Clipped || p.image == nullptr) return;
  if (p.x < a.x0 || p.y < a.y0 || p.x + p.w > a.x1 || p.y + p.h > a.y1) return;
  const auto dx = int16_t(p.x - a.x0), dy = int16_t(p.y - a.y0);
  if (o.Kind == kKindPicture16) {
    const Size s = PictureSize(p.image);
    const uint16_t* px = Pixels16(p.image);
    if (px != nullptr && s.w == p.w && s.h == p.h)
      SoftenEdges(int16_t(p.w), int16_t(p.h), px, dx, dy, uint16_t(pitch), work);
  } else if (o.Kind == kKindPicture8 && p.w > 0 && p.h > 0 &&
             uint64_t(p.w) * uint64_t(p.h) < kEdgeBufferPixels) {
    // The softener needs the object's own pixels, so it is scaled alone first.
    uint16_t* edge = L.EdgeBuffer.data();
    ClearBytes(edge, uint32_t(p.w) * uint32_t(p.h) * 2u);
    ScaleSprite8Key(int16_t(p.w), int16_t(p.h), p.stepFrac, p.stepInt, 0, 0, p.image,
                    uint16_t(p.w), 0, 0, edge);
    SoftenEdges(int16_t(p.w), int16_t(p.h), edge, dx, dy, uint16_t(pitch), work);
  }
}

void Compose(Area a, bool drawCurrent) {
  const void* bg = L.ScreenBackground;
  const int32_t bgWidth = bg != nullptr ? PictureSize(bg).w : kBackBufferWidth;
  if (!FitArea(a, bgWidth)) return;
  const int32_t w = a.x1 - a.x0;
  uint16_t* work = L.WorkBuffer.data();

  int32_t cur = L.Current;
  if (!ValidIndex(cur)) cur = kNoObject, drawCurrent = false;
  const int32_t last = L.Count - 1;

  // A hidden panel is composed like anything else: its transparent pixels show what lies
  // under them, never an old work area.
  CopyPictureArea(bg, a, work, w, 0, 0);

  auto drawListed = [&](int32_t i) {
    const ScreenObject& o = L.Objects[size_t(i)];
    const Placement p = PlacementOf(o);
    if (!o.Shown || !Meets(o, p, a)) return;
    DrawPart(o, p, a, work, w, 0, 0, false);
    if (drawCurrent) AppendId(L.CoveringIds.Count, L.CoveringIds.Ids, o.Id);
  };

  for (int32_t i = 0; i < cur; ++i) drawListed(i);
  if (drawCurrent)
    DrawCurrent(L.Objects[size_t(cur)], L.Move, a, work, w, L.SoftenSpriteEdges.load() != 0);
  // Panels above the current object are drawn too, so that nothing shows through a window.
  for (int32_t i = cur + 1; i < last; ++i) drawListed(i);
  if (cur != last && last >= 0) {
    L.ScreenReady = 0;
    if (L.Objects[size_t(last)].Kind == kKindPicture16) drawListed(last);
  }

  if (L.CaptureSwitch.load() != 0)
    CopyIntoPicture(L.CapturePicture, a, work, w);
  else
    RestoreRect(int16_t(a.x0), int16_t(a.y0), int16_t(w), int16_t(a.y1 - a.y0), uint16_t(w), 0, 0,
                work);
  L.ScreenReady = 1;
}

void ComposeAlt(Area a, bool drawCurrent) {
  if (!FitArea(a, kBackBufferWidth)) return;
  const int32_t w = a.x1 - a.x0;
  // A rectangle too big for the pointer buffer is cut at the bottom; moves never ask for one.
  a.y1 = std::min<int32_t>(a.y1, a.y0 + int32_t(kPointerBufferPixels) / w);
  const int32_t h = a.y1 - a.y0;
  if (h <= 0) return;
  L.PointerBuffer[0] = uint16_t(w);
  L.PointerBuffer[1] = uint16_t(h);
  uint16_t* buf = L.PointerBuffer.data() + 2;

  int32_t cur = L.Current;
  if (!ValidIndex(cur)) cur = kNoObject, drawCurrent = false;
  const int32_t last = L.Count - 1;

  if (L.PointerOverCapture.load() != 0) {
    CopyPictureArea(L.CapturePicture, a, buf, w, 0, 0);
  } else {
    CopyPictureArea(L.ScreenBackground, a, buf, w, 0, 0);
    for (int32_t i = 0; i < last; ++i) {
      if (i == cur) continue;
      const ScreenObject& o = L.Objects[size_t(i)];
      const Placement p = PlacementOf(o);
      if (!o.Shown || !Meets(o, p, a)) continue;
      const uint16_t hit = DrawPart(o, p, a, buf, w, 0, 0, true);
      PointerHitListData& hits = L.PointerHitList;
      if (drawCurrent && hits.Count < kMaxScreenObjects) {
        hits.Ids[hits.Count] = o.Id;
        hits.Hits[hits.Count] = hit;
        ++hits.Count;
      }
    }
  }
  if (drawCurrent && L.Objects[size_t(cur)].Kind == kKindPicture16)
    DrawPart(L.Objects[size_t(cur)], PlacementOf(L.Objects[size_t(cur)], L.MoveAlt), a, buf, w, 0,
             0, false);
  DrawPicture16(int16_t(a.x0), int16_t(a.y0), L.PointerBuffer.data());
}

// ---- moves

struct OldRect {
  int32_t x, y, w, h;
};

// Composes a move from the old rectangle to the one in the move state: the union when the
// two overlap or touch, else the new rectangle with the object and the old one without.
// `clipApart` cuts the two separate rectangles to the clip rectangle; `maxUnionPixels`
// limits the widened union (0: no limit).
template <class ComposeFn>
void ComposeMove(SpriteMoveState& m, const ScreenObject& o, const OldRect& old, bool clipApart,
                 uint32_t maxUnionPixels, ComposeFn compose) {
  m.Clipped = false;
  m.Dx = int16_t(m.X - old.x);
  m.Dy = int16_t(m.Y - old.y);
  const int32_t dx = m.X - old.x, dy = m.Y - old.y;
  const Area u{EdgeX0(m, o, old.x, m.X), EdgeY0(m, o, old.y, m.Y),
               EdgeX1(m, o, old.x + old.w, m.X + m.Width), EdgeY1(m, o, old.y + old.h, m.Y + m.Height)};
  const int32_t reachX = dx < 0 ? m.Width : old.w, reachY = dy < 0 ? m.Height : old.h;
  bool together = std::abs(dx) <= reachX && std::abs(dy) <= reachY;
  if (together && maxUnionPixels != 0) {
    const int64_t uw = WidenedWidth(u.x1 - u.x0), uh = u.y1 - u.y0;
    together = uw * uh <= int64_t(maxUnionPixels);
  }
  if (together) {
    compose(u, true);
    return;
  }
  m.Dx = m.Dy = 0;
  if (clipApart) {
    const Area now = ClippedRect(m, o, m.X, m.Y, m.Width, m.Height);
    const Area before = ClippedRect(m, o, old.x, old.y, old.w, old.h);
    compose(now, true);
    compose(before, false);
  } else {
    compose(Area{m.X, m.Y, m.X + m.Width, m.Y + m.Height}, true);
    compose(Area{old.x, old.y, old.x + old.w, old.y + old.h}, false);
  }
}

OldRect OldRectOf(const ScreenObject& o, int32_t x, int32_t y) {
  if (!o.Shown) return {x, y, 0, 0};
  return {o.X, o.Y, o.Width, o.Height};
}

void MoveSpriteAt(int32_t index, int16_t x, int16_t y, const void* image, float scale) {
  ScreenObject& o = L.Objects[size_t(index)];
  L.Current = int16_t(index);
  L.CoveringIds.Count = 0;
  SpriteMoveState& m = L.Move;
  m = SpriteMoveState{};
  m.X = x;
  m.Y = y;
  m.Image = image;
  if (o.Kind == kKindPicture8) {
    const SpriteStep s = StepFor(o, image, scale);
    m.Width = s.Width, m.Height = s.Height, m.StepFrac = s.StepFrac, m.StepInt = s.StepInt;
  } else {
    const Size s = o.Kind == kKindPicture16 ? PictureSize(image) : Size{o.Width, o.Height};
    m.Width = int16_t(s.w), m.Height = int16_t(s.h), m.StepFrac = 0, m.StepInt = 1;
  }
  const OldRect old = OldRectOf(o, x, y);
  o.Shown = 1;
  if (L.RedrawOnMove.load() != 0)
    ComposeMove(m, o, old, true, 0, [](const Area& a, bool draw) { Compose(a, draw); });
  o.X = x, o.Y = y, o.Width = m.Width, o.Height = m.Height;
  o.StepFrac = m.StepFrac, o.StepInt = m.StepInt;
  o.Image = image;
  o.Scale = scale;
}

void MovePanelAt(int32_t index, int16_t x, int16_t y) {
  ScreenObject& o = L.Objects[size_t(index)];
  L.Current = int16_t(index);
  L.CoveringIds.Count = 0;
  SpriteMoveState& m = L.Move;
  m = SpriteMoveState{};
  m.X = x, m.Y = y, m.Width = o.Width, m.Height = o.Height;
  m.StepFrac = o.StepFrac, m.StepInt = o.StepInt;
  m.Image = o.Image;
  // The panel counts as shown only once it has been drawn.
  ComposeMove(m, o, OldRectOf(o, x, y), false, 0, [](const Area& a, bool draw) { Compose(a, draw); });
  o.X = x, o.Y = y;
  o.Shown = 1;
}

// The move state of an object that stays where it is.
void LoadMoveState(const ScreenObject& o) {
  SpriteMoveState& m = L.Move;
  m = SpriteMoveState{};
  m.X = o.X, m.Y = o.Y, m.Width = o.Width, m.Height = o.Height;
  m.StepFrac = o.StepFrac, m.StepInt = o.StepInt;
  m.Image = o.Image;
}

void HideAt(int32_t index) {
  ScreenObject& o = L.Objects[size_t(index)];
  L.Current = int16_t(index);
  LoadMoveState(o);
  Compose(ClippedRect(L.Move, o, o.X, o.Y, o.Width, o.Height), false);
  o.Shown = 0;
}

bool IsSceneSprite(const ScreenObject& o) {
  return o.Shown && o.Image != nullptr && o.Kind != kKindPanel && o.Depth < kPointerDepth;
}

void RedrawAreaImpl(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit, int16_t dstX,
                    int16_t dstY, uint16_t dstPitch, uint16_t* dstBuf, uint16_t excludeId,
                    bool unflagged) {
  if (w <= 0 || h <= 0 || dstBuf == nullptr) return;
  const int32_t tx = std::max<int32_t>(dstX, 0), ty = std::max<int32_t>(dstY, 0);
  const Area a{x, y, int32_t(x) + w, int32_t(y) + h};
  CopyPictureArea(L.CompositionBackground, a, dstBuf, dstPitch, tx, ty);
  for (int32_t i = 0; i < L.Count; ++i) {
    const ScreenObject& o = L.Objects[size_t(i)];
    if (!o.Shown || o.Depth > depthLimit || o.Id == excludeId) continue;
    if (unflagged && o.SkipFlag != 0) continue;
    const Placement p = PlacementOf(o);
    if (Meets(o, p, a)) DrawPart(o, p, a, dstBuf, dstPitch, tx, ty, false);
  }
}

// The public edge helpers work on whichever object is current; with none there is no clip.
using EdgeFn = int32_t (*)(SpriteMoveState&, const ScreenObject&, int32_t, int32_t);
int16_t PublicEdge(EdgeFn edge, SpriteMoveState& m, int16_t a, int16_t b, bool low) {
  Lock lock(DisplayMutex());
  const ScreenObject* o = CurrentObject();
  if (o == nullptr) return low ? SpriteMin(a, b) : SpriteMax(a, b);
  return int16_t(edge(m, *o, a, b));
}

}  // namespace

// ---------------------------------------------------------------- entry points

int16_t FindSprite(uint16_t id) {
  Lock lock(DisplayMutex());
  return int16_t(Find(id));
}

uint16_t AddSprite(const void* image, int16_t depth, float scale, int16_t clipX0, int16_t clipY0,
                   int16_t clipX1, int16_t clipY1, int8_t skipFlag) {
  Lock lock(DisplayMutex());
  ScreenObject o;
  o.Image = image;
  o.Depth = depth;
  o.Kind = scale == kKeepScale ? kKindPicture16 : kKindPicture8;
  o.Scale = scale;
  o.StepInt = 1;
  o.StepFrac = 0;
  o.SkipFlag = uint16_t(int16_t(skipFlag));
  SetClip(o, clipX0, clipY0, clipX1, clipY1);
  return Insert(o);
}

uint16_t AddPanel(const uint16_t* pixels, int16_t depth, int16_t width, int16_t height,
                  uint16_t pitch) {
  Lock lock(DisplayMutex());
  ScreenObject o;
  o.Image = pixels;
  o.Depth = depth;
  o.Kind = kKindPanel;
  o.Width = width;
  o.Height = height;
  o.Pitch = pitch;
  o.Scale = 1.0f;
  SetClip(o, 0, 0, kSceneWidth, kBackBufferHeight);
  return Insert(o);
}

void DeleteSprite(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i >= 0) Erase(i);
}

void SetSpriteClip(uint16_t id, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i >= 0) SetClip(L.Objects[size_t(i)], x0, y0, x1, y1);
}

void SpriteBackward(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i <= 0) return;
  ScreenObject& a = L.Objects[size_t(i - 1)];
  ScreenObject& b = L.Objects[size_t(i)];
  std::swap(a, b);
  std::swap(a.Depth, b.Depth);
}

void SpriteForward(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i < 0 || i >= L.Count - 2) return;
  ScreenObject& a = L.Objects[size_t(i)];
  ScreenObject& b = L.Objects[size_t(i + 1)];
  std::swap(a, b);
  std::swap(a.Depth, b.Depth);
}

void MoveSprite(uint16_t id, int16_t x, int16_t y, const void* image, float scale) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i >= 0) MoveSpriteAt(i, x, y, image, scale);
}

void MovePanel(uint16_t id, int16_t x, int16_t y) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i >= 0) MovePanelAt(i, x, y);
}

void ShowSprite(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i < 0) return;
  ScreenObject& o = L.Objects[size_t(i)];
  L.Current = int16_t(i);
  L.CoveringIds.Count = 0;
  LoadMoveState(o);
  o.Shown = 1;
  Compose(ClippedRect(L.Move, o, o.X, o.Y, o.Width, o.Height), true);
}

void HideSprite(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i >= 0) HideAt(i);
}

void RemoveSprite(uint16_t id) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i < 0) return;
  if (L.Objects[size_t(i)].Shown) HideAt(i);
  Erase(i);
}

void RedrawSprite(int16_t index) {
  Lock lock(DisplayMutex());
  if (!ValidIndex(index) || L.RedrawOnMove.load() == 0) return;
  const ScreenObject& o = L.Objects[size_t(index)];
  MoveSpriteAt(index, o.X, o.Y, o.Image, o.Scale);
}

void RedrawPanel(int16_t index) {
  Lock lock(DisplayMutex());
  if (!ValidIndex(index)) return;
  const ScreenObject& o = L.Objects[size_t(index)];
  MovePanelAt(index, o.X, o.Y);
}

void RedrawAllSprites(int32_t depthLimit) {
  Lock lock(DisplayMutex());
  DrawPicture16(0, 0, L.ScreenBackground);
  for (int32_t i = 0; i < L.Count; ++i) {
    const ScreenObject& o = L.Objects[size_t(i)];
    if (o.Image == nullptr || !o.Shown || int32_t(o.Depth) >= depthLimit + kPointerDepth) continue;
    if (o.Kind == kKindPanel)
      MovePanelAt(i, o.X, o.Y);
    else if (L.RedrawOnMove.load() != 0)
      MoveSpriteAt(i, o.X, o.Y, o.Image, o.Scale);
  }
}

void HideSceneSprites() {
  Lock lock(DisplayMutex());
  for (auto& s : L.SavedY) s = SavedSpriteY{};
  for (int32_t i = 0; i < L.Count; ++i) {
    ScreenObject& o = L.Objects[size_t(i)];
    if (!IsSceneSprite(o)) continue;
    L.SavedY[size_t(i)] = {o.Id, true, o.Y};
    o.Y = kHiddenSceneY;
  }
}

void RestoreSceneSprites() {
  Lock lock(DisplayMutex());
  for (int32_t i = 0; i < L.Count; ++i) {
    ScreenObject& o = L.Objects[size_t(i)];
    if (!IsSceneSprite(o)) continue;
    for (const SavedSpriteY& s : L.SavedY)
      if (s.Used && s.Id == o.Id) {
        o.Y = int16_t(s.Y);
        break;
      }
  }
}

void RedrawArea(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit, int16_t dstX,
                int16_t dstY, uint16_t dstPitch, uint16_t* dstBuf, uint16_t excludeId) {
  Lock lock(DisplayMutex());
  RedrawAreaImpl(x, y, w, h, depthLimit, dstX, dstY, dstPitch, dstBuf, excludeId, false);
}

void RedrawAreaUnflagged(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit,
                         int16_t dstX, int16_t dstY, uint16_t dstPitch, uint16_t* dstBuf,
                         uint16_t excludeId) {
  Lock lock(DisplayMutex());
  RedrawAreaImpl(x, y, w, h, depthLimit, dstX, dstY, dstPitch, dstBuf, excludeId, true);
}

void MoveSpriteAlt(uint16_t id, int16_t x, int16_t y, const void* image, float scale) {
  Lock lock(DisplayMutex());
  const int32_t i = Find(id);
  if (i < 0) return;
  ScreenObject& o = L.Objects[size_t(i)];
  L.Current = int16_t(i);
  L.PointerHitList.Count = 0;
  SpriteMoveState& m = L.MoveAlt;
  m = SpriteMoveState{};
  m.X = x, m.Y = y, m.Image = image;
  if (o.Kind == kKindPicture8) {
    // The pointer takes its scale as given: never kept, never mirrored.
    const Size pic = PictureSize(image);
    const SpriteStep s = StepFromScale(uint16_t(pic.w), uint16_t(pic.h), std::fabs(double(scale)), false);
    m.Width = s.Width, m.Height = s.Height, m.StepFrac = s.StepFrac, m.StepInt = s.StepInt;
  } else {
    const Size s = o.Kind == kKindPicture16 ? PictureSize(image) : Size{o.Width, o.Height};
    m.Width = int16_t(s.w), m.Height = int16_t(s.h), m.StepFrac = 0, m.StepInt = 1;
  }
  const OldRect old = OldRectOf(o, x, y);
  o.Shown = 1;
  // A union too big for the pointer buffer is composed as its two rectangles.
  ComposeMove(m, o, old, true, kPointerBufferPixels,
              [](const Area& a, bool draw) { ComposeAlt(a, draw); });
  o.X = x, o.Y = y, o.Width = m.Width, o.Height = m.Height;
  o.StepFrac = m.StepFrac, o.StepInt = m.StepInt;
  o.Image = image;
}

void ComposeArea(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t drawCurrent) {
  Lock lock(DisplayMutex());
  Compose(Area{x0, y0, x1, y1}, drawCurrent != 0);
}

void ComposeAreaAlt(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t drawCurrent) {
  Lock lock(DisplayMutex());
  ComposeAlt(Area{x0, y0, x1, y1}, drawCurrent != 0);
}

int16_t ClipEdgeX0(int16_t a, int16_t b) { return PublicEdge(EdgeX0, L.Move, a, b, true); }
int16_t ClipEdgeY0(int16_t a, int16_t b) { return PublicEdge(EdgeY0, L.Move, a, b, true); }
int16_t ClipEdgeX1(int16_t a, int16_t b) { return PublicEdge(EdgeX1, L.Move, a, b, false); }
int16_t ClipEdgeY1(int16_t a, int16_t b) { return PublicEdge(EdgeY1, L.Move, a, b, false); }
int16_t ClipEdgeAltX0(int16_t a, int16_t b) { return PublicEdge(EdgeX0, L.MoveAlt, a, b, true); }
int16_t ClipEdgeAltY0(int16_t a, int16_t b) { return PublicEdge(EdgeY0, L.MoveAlt, a, b, true); }
int16_t ClipEdgeAltX1(int16_t a, int16_t b) { return PublicEdge(EdgeX1, L.MoveAlt, a, b, false); }
int16_t ClipEdgeAltY1(int16_t a, int16_t b) { return PublicEdge(EdgeY1, L.MoveAlt, a, b, false); }

SpriteStep ScaleToStep(uint16_t pictureWidth, uint16_t pictureHeight, float scale) {
  return StepFromScale(pictureWidth, pictureHeight, std::fabs(double(scale)), scale < 0.0f);
}
