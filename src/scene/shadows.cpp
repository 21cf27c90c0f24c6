// The shadows of the hero and the persons, the shadows the script places, and the blending
// of a picture into the scene behind it.
//
// A shadow is a picture of the scene under it, darkened where the scaled shadow picture is
// opaque, shown as a fixed-size object of its own. The shadow objects carry the skip flag,
// so composing the scene under a shadow never picks up a shadow.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "shell/bytes.h"

HeroShadowSetsData HeroShadowSets;
ShadowSettingsData ShadowSettings;
HeroShadowsData HeroShadows;
ExtraShadowData ExtraShadow;
PersonShadowTable PersonShadows;

namespace {

alignas(4) std::array<uint8_t, kShadowSourceBytes> shadowSource;
alignas(4) std::array<uint8_t, kSceneBackgroundSize> pictureCopy;

// ---------------------------------------------------------------- sources

// The single shadow picture, or null when the slot holds no whole Picture8.
const uint8_t* SingleShadow() {
  Picture8 view;
  if (HeroShadowSets.single == nullptr ||
      !ReadPicture8(HeroShadowSets.single, HeroShadowSets.singleBytes, view))
    return nullptr;
  return HeroShadowSets.single;
}

// A packed (or already unpacked) picture unpacked into the shadow scratch, or null.
const uint8_t* Unpacked(const uint8_t* picture, uint32_t bytes) {
  if (picture == nullptr || bytes == 0) return nullptr;
  if (!UnpackPicture(picture, bytes, shadowSource.data(), shadowSource.size())) return nullptr;
  return shadowSource.data();
}
const uint8_t* Unpacked(const ShadowPicture& s) { return Unpacked(s.picture, s.bytes); }

// The walk shadow of a pose set and frame; outside the table, pose set 0 frame 3, told on
// the screen when asked to.
const ShadowPicture& WalkShadow(int16_t poseSet, int32_t frame, bool tell) {
  if (poseSet < 0 || poseSet >= kHeroPoseSets || frame < 0 || frame >= kHeroWalkFrames) {
    if (tell) ScreenPrintf(int16_t(SceneView.scrollPosition.load()), 330, "!!!!!");
    poseSet = 0;
    frame = 3;
  }
  return HeroShadowSets.walk[size_t(poseSet)][size_t(frame)];
}

const uint8_t* RotationShadow(int16_t row, int16_t frame) {
  const bool inTable = row >= kFirstRotationRow && row < kFirstRotationRow + kRotationRows &&
                       frame >= 0 && frame < kRotationFrames;
  const int8_t n = inTable ? HeroShadowSets.rotation[size_t(row - kFirstRotationRow)][size_t(frame)]
                           : HeroShadowSets.rotation[0][0];
  if (n < 0 || n >= kRotationPictures) return nullptr;
  return Unpacked(HeroShadowSets.rotationPictures[size_t(n)]);
}

// ---------------------------------------------------------------- drawing

// Where a shadow is drawn: a Picture16 block of `capacity` bytes and its object.
struct ShadowTarget {
  uint16_t* picture;
  uint32_t capacity;
  uint16_t objectId;
};

// w x h cut until its Picture16 fits the capacity: rows first, then columns. False when not
// even one pixel fits.
bool FitShadowSize(int16_t& w, int16_t& h, uint32_t capacity) {
  if (w <= 0 || h <= 0 || capacity < kPicture16HeaderBytes + 2) return false;
  const uint32_t pixels = std::min<uint32_t>((capacity - kPicture16HeaderBytes) / 2, 32767);
  if (uint32_t(w) > pixels) w = int16_t(pixels);
  if (uint32_t(w) * uint32_t(h) > pixels) h = int16_t(pixels / uint32_t(w));
  return h > 0;
}

// The object of the element every shadow is to stay above, or 0.
uint16_t ClipWindowObject() {
  const int16_t e = ShadowSettings.clipWindowElement;
  if (e < 0 || e >= SceneElements.count || e >= kMaxSceneElements) return 0;
  return SceneElements.e[size_t(e)].objectId;
}

// The depth up to which the scene under a shadow is composed: what lies under the shadow
// objects, and with a clip window the element the shadows are drawn over.
int16_t ComposeDepthLimit() {
  const uint16_t id = ClipWindowObject();
  if (id == 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  const int16_t i = FindSprite(id);
  return i < 0 ? int16_t(0) : std::max<int16_t>(ScreenObjectList.Objects[size_t(i)].Depth, 0);
}

void KeepAboveClipWindow(uint16_t id) {
  const uint16_t window = ClipWindowObject();
  if (id == 0 || window == 0) return;
  for (int16_t pass = 0; pass < kMaxScreenObjects; ++pass) {
    const int16_t at = FindSprite(id), under = FindSprite(window);
    if (at < 0 || under < 0 || at > under) return;
    SpriteForward(id);
    if (FindSprite(id) == at) return;  // the list lets it go no further
  }
}

// The scene under the rectangle (x, y, w, h), shadows and `exclude` left out, into w x h
// pixels; what lies left of or above the scene's origin stays clear, so the picture stays
// in line with its place.
void ComposeUnder(int16_t x, int16_t y, int16_t w, int16_t h, int16_t depthLimit,
                  uint16_t* pixels, uint16_t exclude, bool unflagged) {
  std::fill(pixels, pixels + size_t(w) * size_t(h), uint16_t(0));
  const int16_t sx = x < 0 ? int16_t(std::min<int32_t>(-int32_t(x), w)) : int16_t(0);
  const int16_t sy = y < 0 ? int16_t(std::min<int32_t>(-int32_t(y), h)) : int16_t(0);
  const auto cw = int16_t(w - sx), ch = int16_t(h - sy);
  if (cw <= 0 || ch <= 0) return;
  if (unflagged)
    RedrawAreaUnflagged(int16_t(x + sx), int16_t(y + sy), cw, ch, depthLimit, sx, sy, uint16_t(w),
                        pixels, exclude);
  else
    RedrawArea(int16_t(x + sx), int16_t(y + sy), cw, ch, depthLimit, sx, sy, uint16_t(w), pixels,
               exclude);
}

// Composes the scene under the shadow's place into the target and darkens it where the
// Picture8 `source`, scaled by q (mirrored for facing -1), is opaque. The drawn size, or
// false when nothing could be drawn (no source, q not positive, a size that is empty or
// that not one pixel of the target holds).
bool ShadeShadow(const uint8_t* source, float q, int16_t facing, int16_t x, int16_t y,
                 int16_t level, const ShadowTarget& t, int16_t* w, int16_t* h) {
  if (source == nullptr || t.picture == nullptr || !(q > 0.0f)) return false;
  const SpriteStep step = HeroStep(Le16(source), Le16(source + 2), q, facing);
  int16_t dw = step.Width, dh = step.Height;
  if (!FitShadowSize(dw, dh, t.capacity)) return false;
  t.picture[0] = uint16_t(dw);
  t.picture[1] = uint16_t(dh);
  uint16_t* pixels = t.picture + 2;
  ComposeUnder(x, y, dw, dh, ComposeDepthLimit(), pixels, t.objectId, true);
  ShadeScaledSprite(dw, dh, step.StepFrac, step.StepInt, level, source, pixels);
  *w = dw;
  *h = dh;
  return true;
}

float CapFactor(float q) { return std::min(q, kMaxShadowFactor); }

int16_t Place(int16_t at, int16_t offset, float q) { return TruncToI16(float(at) - float(offset) * q); }

void DrawHeroSlot(const uint8_t* source, float q, int16_t facing, ShadowOffset offset, int16_t x,
                  int16_t y, int16_t level, HeroShadowSlot& s, uint16_t object) {
  const int16_t px = Place(x, offset.x, q), py = Place(y, offset.y, q);
  int16_t w = 0, h = 0;
  if (!ShadeShadow(source, q, facing, px, py, level, {s.picture.data(), uint32_t(sizeof s.picture), object},
                   &w, &h))
    return;
  KeepAboveClipWindow(HeroMotion.shadowObject);
  KeepAboveClipWindow(HeroMotion.insertionShadowObject);
  MoveSprite(object, px, py, s.picture.data(), kKeepScale);
}

// The person's own shadow picture when it has one, else the single shadow picture.
const uint8_t* PersonShadowSource(const PersonShadowData& s) {
  if (s.ownPicture && s.picture != nullptr) return Unpacked(s.picture, s.pictureBytes);
  return SingleShadow();
}

bool PersonInTable(int16_t i) { return i >= 0 && i < Persons.count && i < kMaxPersons; }

ShadowTarget PersonTarget(int16_t i) {
  const Person& p = Persons.p[size_t(i)];
  // The buffer is a heap block, so its start is aligned for 16-bit pixels.
  return {reinterpret_cast<uint16_t*>(p.shadowBuffer), p.shadowBuffer ? p.shadowBufferBytes : 0,
          PersonShadows.p[size_t(i)].objectId};
}

}  // namespace

// ---------------------------------------------------------------- the hero's shadow

void DrawHeroShadow(int16_t p, int16_t f, int16_t x, int16_t y, uint8_t slot, int16_t wf,
                    int16_t row, int16_t tf) {
  HeroShadowSlot& s = HeroShadows.slot[slot == 0 ? 0 : 1];
  const uint16_t object = slot == 0 ? HeroMotion.shadowObject : HeroMotion.insertionShadowObject;
  const int16_t code = p == kSingleShadowDirection ? kSingleShadowDirection : DirectionCode(p, f);
  const bool singleCode = code == kSingleShadowDirection;
  s.lastX = x;
  s.lastY = y;
  const float scale = HeroMotion.scale * ShadowSettings.heroScale;
  const float level = float(ShadowSettings.shadeLevel);
  const ShadowOffset walking = singleCode ? kSingleShadowOffset : kWalkingShadowOffsets[size_t(code)];

  if (s.enabled && !s.fadingIn) {
    const uint8_t* source = nullptr;
    bool single = false, walk = false;
    if (row != -1) {
      source = RotationShadow(row, tf);
    } else if (singleCode) {
      source = SingleShadow();
      single = true;
    } else if (wf == -1) {
      source = Unpacked(WalkShadow(HeroMotion.poseSet, HeroMotion.walkFrame, true));
      walk = true;
    } else if (HeroMotion.standingPoseMark && !ShadowSettings.insertionMode) {
      source = Unpacked(WalkShadow(HeroMotion.poseSet, wf, false));
      walk = true;
    } else {
      source = SingleShadow();
      single = true;
    }

    float q = scale;
    int16_t shade = ShadowSettings.shadeLevel;
    if (s.fadingOut) {
      const float fade = float(s.countdown) * s.fadeFactor;
      q = scale * fade;
      shade = TruncToI16(level * fade * ShadowSettings.heroScale);
    } else if (single && !ShadowSettings.insertionMode) {
      q *= kSingleShadowReduction;
    }
    q = CapFactor(q);

    ShadowOffset offset = kSingleShadowOffset;
    if (wf == -1)
      offset = walking;
    else if (walk && !singleCode)
      offset = kStandingShadowOffsets[size_t(code)];
    DrawHeroSlot(source, q, f, offset, x, y, shade, s, object);

    if (s.fadingOut && --s.countdown <= 0) {
      s.countdown = 0;
      s.fadingOut = 0;
      s.enabled = 0;
    }
  } else if (s.fadingIn) {
    const uint8_t* source =
        singleCode ? SingleShadow()
                   : Unpacked(WalkShadow(HeroMotion.poseSet, wf == -1 ? HeroMotion.walkFrame : wf, wf == -1));
    const float fade = float(s.counter) * s.fadeFactor;
    const float q = CapFactor(scale * fade);
    const int16_t shade = TruncToI16(level * fade * ShadowSettings.heroScale);
    DrawHeroSlot(source, q, f, walking, x, y, shade, s, object);
    if (++s.counter >= s.limit) {
      s.enabled = 1;
      s.fadingIn = 0;
    }
  }
}

// ---------------------------------------------------------------- a person's shadow

void DrawPersonShadow(int16_t i, int16_t x, int16_t y) {
  if (!ShadowSettings.on || !PersonInTable(i)) return;
  Person& person = Persons.p[size_t(i)];
  PersonShadowData& s = PersonShadows.p[size_t(i)];
  // A shadow the script or an animation placed stays where it was put.
  if (s.scriptPlaced) return;
  if (!person.shadow && !s.fadingIn) return;

  float q = s.perspectiveScale * person.ownScale;
  int16_t shade = s.shadeLevel;
  if (s.fadingOut) {
    const float fade = float(s.countdown) * s.fadeOutFactor;
    q *= fade;
    shade = TruncToI16(float(s.shadeLevel) * fade);
  } else if (s.fadingIn) {
    const float fade = float(s.counter) * s.fadeInFactor;
    q *= fade;
    shade = TruncToI16(float(s.shadeLevel) * fade);
  }
  q = CapFactor(q);

  const int16_t px = Place(x, kSingleShadowOffset.x, q), py = Place(y, kSingleShadowOffset.y, q);
  const ShadowTarget t = PersonTarget(i);
  int16_t w = 0, h = 0;
  if (ShadeShadow(PersonShadowSource(s), q, 1, px, py, shade, t, &w, &h)) {
    KeepAboveClipWindow(t.objectId);
    MoveSprite(t.objectId, px, py, t.picture, kKeepScale);
    s.lastX = px;
    s.lastY = py;
  }

  if (s.fadingOut) {
    if (--s.countdown <= 0) {
      s.countdown = 0;
      s.fadingOut = 0;
      person.shadow = 0;
    }
  } else if (s.fadingIn) {
    if (++s.counter >= s.limit) {
      s.fadingIn = 0;
      person.shadow = 1;
    }
  }
}

// ---------------------------------------------------------------- shadows of the script

void PutHeroShadow(int16_t x, int16_t y, float s) {
  HeroShadowSlot& main = HeroShadows.slot[0];
  const int16_t px = Place(x, kSingleShadowOffset.x, s), py = Place(y, kSingleShadowOffset.y, s);
  int16_t w = 0, h = 0;
  const ShadowTarget t{main.picture.data(), uint32_t(sizeof main.picture), HeroMotion.shadowObject};
  if (!ShadeShadow(SingleShadow(), s, 1, px, py, ShadowSettings.shadeLevel, t, &w, &h)) return;

  // Painted into the background, cut to it: the shadow stays until the scene loads again.
  uint8_t* background = SceneRegions.background;
  if (background == nullptr) return;
  const int32_t bw = Le16(background), bh = Le16(background + 2);
  if (Picture16Bytes(uint16_t(bw), uint16_t(bh)) > SceneRegions.backgroundCapacity) return;
  const int32_t x0 = std::max<int32_t>(px, 0), y0 = std::max<int32_t>(py, 0);
  const int32_t x1 = std::min<int32_t>(int32_t(px) + w, bw), y1 = std::min<int32_t>(int32_t(py) + h, bh);
  if (x1 <= x0 || y1 <= y0) return;
  BlitRect(int16_t(x0 - px), int16_t(y0 - py), int16_t(x1 - x0), int16_t(y1 - y0), uint16_t(w),
           t.picture + 2, int16_t(x0), int16_t(y0), uint16_t(bw),
           reinterpret_cast<uint16_t*>(background + kPicture16HeaderBytes));
}

void ShowPersonShadow(int16_t i, int16_t x, int16_t y, float s) {
  if (!PersonInTable(i)) return;
  const PersonShadowData& shadow = PersonShadows.p[size_t(i)];
  const int16_t px = Place(x, kScriptShadowOffset.x, s), py = Place(y, kScriptShadowOffset.y, s);
  const ShadowTarget t = PersonTarget(i);
  int16_t w = 0, h = 0;
  if (!ShadeShadow(PersonShadowSource(shadow), s, 1, px, py, shadow.shadeLevel, t, &w, &h)) return;
  KeepAboveClipWindow(t.objectId);
  MoveSprite(t.objectId, px, py, t.picture, kKeepScale);
}

void ShowExtraShadow(int16_t slot, int16_t x, int16_t y, float s) {
  const int16_t px = Place(x, kScriptShadowOffset.x, s), py = Place(y, kScriptShadowOffset.y, s);
  const ShadowTarget t{ExtraShadow.picture.data(), uint32_t(sizeof ExtraShadow.picture),
                       ExtraShadow.objectId};
  int16_t w = 0, h = 0;
  if (!ShadeShadow(SingleShadow(), s, 1, px, py, ShadowSettings.shadeLevel, t, &w, &h)) return;
  MoveSprite(t.objectId, px, py, t.picture, kKeepScale);
}

// ---------------------------------------------------------------- a picture blended in

void DrawPictureObject(int16_t level, void* picture, int16_t x, int16_t y) {
  if (picture == nullptr) return;
  auto* block = static_cast<uint8_t*>(picture);
  const uint16_t w = Le16(block), h = Le16(block + 2);
  const uint64_t bytes = Picture16Bytes(w, h);
  if (w == 0 || h == 0 || bytes > pictureCopy.size() || w > 32767 || h > 32767) return;
  std::memcpy(pictureCopy.data(), block, size_t(bytes));
  ComposeUnder(x, y, int16_t(w), int16_t(h), 0,
               reinterpret_cast<uint16_t*>(block + kPicture16HeaderBytes), 0, false);
  BlendPicture16(level, pictureCopy.data(), reinterpret_cast<uint16_t*>(block + kPicture16HeaderBytes));
}
