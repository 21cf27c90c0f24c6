#include "scene/pointer.h"

#include <algorithm>

#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "script/gamerun.h"
#include "scene/dispatch.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/bytes.h"
#include "shell/input.h"

std::array<BusyPointerFrame, kBusyPointerFrameSlots> BusyPointerFrames{};

namespace {

struct HotSpot {
  int16_t dx, dy;
};

// Where each verb's cursor picture points, from the mouse position.
HotSpot VerbHotSpot(int16_t verb) {
  switch (verb) {
    case kVerbPointing: return {-9, -12};
    case kVerbLook: return {-4, -4};
    case kVerbHit: return {-7, -10};
    case kVerbShoot: return {0, 0};
    case kVerbTake: return {-10, 8};
    default: return verb >= 10 && verb <= 19 ? HotSpot{-9, -12} : HotSpot{0, 0};
  }
}

}  // namespace

void UpdateGameMousePoint() {
  const HotSpot h = VerbHotSpot(VerbState.verb);
  const int16_t x = int16_t(InputState.mouseX + h.dx);
  const int16_t y = int16_t(InputState.mouseY + h.dy);
  GameMousePoint.x = x;
  GameMousePoint.y = y;
  WriteVariable(WellKnownVariables.mouseX, x);
  WriteVariable(WellKnownVariables.mouseY, y);
}

namespace {

bool PictureFits(const uint8_t* picture, size_t capacity) {
  const size_t w = Le16(picture), h = Le16(picture + 2);
  return 4 + w * h * 2 <= capacity;
}

// The look cursor: the scene under the lens, tinted by it, inside magnifier frame k.
void ComposeLookPicture() {
  PointerStateData& s = PointerState;
  const bool onTarget = PointerIdle == 0;
  const int16_t k = std::clamp<int16_t>(onTarget ? s.lookIndex : s.pointerFrame, 0, 13);
  const uint8_t* lens = InterfacePictures.lookLenses[size_t(k)];
  const uint8_t* area = InterfacePictures.lookLenses[onTarget ? size_t(k) : 0];
  const uint8_t* frame = InterfacePictures.lookFrames[size_t(k)];
  const int16_t aw = int16_t(Le16(area)), ah = int16_t(Le16(area + 2));
  const int16_t fw = int16_t(Le16(frame)), fh = int16_t(Le16(frame + 2));
  std::fill(s.lookPicture.begin(), s.lookPicture.end(), uint8_t{0});
  if (!PictureFits(frame, kLookPictureBytes)) return;  // an empty look picture
  s.lookPicture[0] = uint8_t(fw);
  s.lookPicture[1] = uint8_t(fw >> 8);
  s.lookPicture[2] = uint8_t(fh);
  s.lookPicture[3] = uint8_t(fh >> 8);
  auto* look = reinterpret_cast<uint16_t*>(s.lookPicture.data() + 4);
  if (aw > 0 && ah > 0 && size_t(aw) * size_t(ah) <= kLensPixels) {
    uint16_t* work = s.lensWork.data();
    RedrawArea(int16_t(InputState.mouseX - 12), int16_t(InputState.mouseY - 12), aw, ah,
               kPointerDepth - 1, 0, 0, uint16_t(aw), work, PointerSprite.objectId);
    // The lens tints only a work area of its own size.
    if (Le16(lens) == uint16_t(aw) && Le16(lens + 2) == uint16_t(ah)) BlendPicture8(9, lens, work);
    const int16_t cw = std::min<int16_t>(aw, int16_t(fw - 3));
    const int16_t ch = std::min<int16_t>(ah, int16_t(fh - 3));
    if (cw > 0 && ch > 0) BlitRect(0, 0, cw, ch, uint16_t(aw), work, 3, 3, uint16_t(fw), look);
  }
  BlitRectKey(0, 0, fw, fh, uint16_t(fw), reinterpret_cast<const uint16_t*>(frame + 4), 0, 0,
              uint16_t(fw), look);
}

// The pointer object centred on the mouse, showing `picture` as it is.
void CentreOnMouse(const void* picture) {
  const auto* p = static_cast<const uint8_t*>(picture);
  MoveSpriteAlt(PointerSprite.objectId, int16_t(InputState.mouseX - Le16(p) / 2),
                int16_t(InputState.mouseY - Le16(p + 2) / 2), picture, kKeepScale);
}

// The hover tests and PointerIdle from them.
void PlacePointerAtMouse() {
  const auto* picture = static_cast<const uint8_t*>(PointerSprite.picture.load());
  if (!picture || Le16(picture) == 0) return;
  CentreOnMouse(picture);
  PointerOverTarget = 0;
  const bool hover = HoverSprite() || HoverArea(GameMousePoint.x, GameMousePoint.y);
  const int16_t verb = VerbState.verb;
  const bool onTarget = (verb == kVerbHeld && PointerOverTarget) ||
                        (verb >= kVerbPointing && verb <= kVerbTake && hover);
  PointerIdle = onTarget ? 0 : 1;
}

// The picture shrunk by the factor into the zoom's own buffer, shown centred; a source
// too large for it or a size of 0 shows nothing new.
void ShowShrunk(const uint8_t* src, float factor) {
  if (!src || !PictureFits(src, kZoomPictureBytes)) return;
  factor = std::max(factor, 0.01f);
  const int16_t w = int16_t(float(Le16(src)) * factor);
  const int16_t h = int16_t(float(Le16(src + 2)) * factor);
  if (w <= 0 || h <= 0) return;
  const uint32_t step = uint32_t(65536.0f / factor);
  uint8_t* out = PointerState.zoomPicture.data();
  out[0] = uint8_t(w);
  out[1] = uint8_t(w >> 8);
  out[2] = uint8_t(h);
  out[3] = uint8_t(h >> 8);
  Downscale16(w, h, uint16_t(step & 0xFFFF), int16_t(step >> 16), src,
              reinterpret_cast<uint16_t*>(out + 4));
  CentreOnMouse(out);
}

// One present of the verb-change zoom: the old pointer shrinks to a quarter, then the new
// one grows back.
void StepZoom() {
  PointerStateData& s = PointerState;
  PointerIdle = 1;
  s.zoomFactor += s.zoomStep;
  if (s.zoomFactor <= kZoomTurn) s.zoomStep = kZoomStep;
  if (s.zoomStep > 0) s.zoomSource = PointerSprite.picture.load();
  if (s.zoomFactor >= 1.0f) {
    s.zoomRunning = 0;
    return;
  }
  ShowShrunk(static_cast<const uint8_t*>(s.zoomSource), s.zoomFactor);
}

// One present of a taken item's growth; at full size the pointer shows it as it is.
void StepGrowth() {
  PointerStateData& s = PointerState;
  PointerIdle = 1;
  if (s.growTenths >= 10) {
    s.growRunning = 0;
    PlacePointerAtMouse();
    return;
  }
  ShowShrunk(static_cast<const uint8_t*>(VerbState.heldIcon), float(s.growTenths) / 10.0f);
  ++s.growTenths;
}

}  // namespace

void StartPointerGrowth() {
  PointerStateData& s = PointerState;
  s.zoomRunning = 0;  // the growth is this change's zoom
  s.growRunning = 1;
  s.growTenths = 2;
}

void DrawCursor() {
  // The point the game acts at follows the mouse also while the pointer's picture changes
  // (a zoom lasts some twenty presents): a click then acts where the pointer is, not where
  // the change began, and the exit cursors are chosen from there.
  UpdateGameMousePoint();
  if (PointerState.zoomRunning || PointerState.growRunning) return;
  if (VerbState.verb == kVerbLook) ComposeLookPicture();
}

void GameScreenHook() {
  ScreenObjectListData& list = ScreenObjectList;
  PointerStateData& s = PointerState;
  if (!InputState.PointerInside || DisplayState.FileDialogWindow.load() != 0) {
    if (list.ScreenReady) HideSprite(PointerSprite.objectId);
    return;
  }
  ++s.hookCalls;
  if (VerbState.verb == kVerbPointing && s.hookCalls % 3 == 0 &&
      (PlayState.pauseMenuOpen || s.verbMenuOpen))
    TiltPointer();
  const bool busy = list.PointerOverCapture && BusyPointerVisible;
  const bool free = VerbState.pointerEnabled && list.ScreenReady && !PlayState.pointerHold &&
                    !PlayState.pointerParked;
  if (!busy && !free) return;
  if (s.growRunning) {
    StepGrowth();
    s.lastPicture = PointerSprite.picture.load();
    s.lastVerb = VerbState.verb;
    return;
  }
  if (VerbState.verb != s.lastVerb) {
    s.zoomRunning = 1;
    s.zoomFactor = 1.0f;
    s.zoomStep = -kZoomStep;
    s.zoomSource = s.lastPicture;
  }
  if (s.zoomRunning)
    StepZoom();
  else
    PlacePointerAtMouse();
  s.lastPicture = PointerSprite.picture.load();
  s.lastVerb = VerbState.verb;
}
