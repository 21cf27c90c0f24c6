#include "scene/pointer.h"

#include "graphics/sprites.h"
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

void PlacePointerAtMouse() {
  ScreenObjectListData& list = ScreenObjectList;
  if (!InputState.PointerInside) {
    if (list.ScreenReady) HideSprite(PointerSprite.objectId);
    return;
  }
  const bool busy = list.PointerOverCapture && BusyPointerVisible;
  const bool free = VerbState.pointerEnabled && list.ScreenReady && !PlayState.pointerHold &&
                    !PlayState.pointerParked;
  if (!busy && !free) return;
  const auto* picture = static_cast<const uint8_t*>(PointerSprite.picture.load());
  if (!picture) return;
  const uint16_t w = Le16(picture), h = Le16(picture + 2);
  if (w == 0) return;
  MoveSpriteAlt(PointerSprite.objectId, int16_t(InputState.mouseX - w / 2),
                int16_t(InputState.mouseY - h / 2), picture, kKeepScale);
  PointerOverTarget = 0;
  const bool hover = HoverSprite() || HoverArea(GameMousePoint.x, GameMousePoint.y);
  const int16_t verb = VerbState.verb;
  const bool onTarget = (verb == kVerbHeld && PointerOverTarget) ||
                        (verb >= kVerbPointing && verb <= kVerbTake && hover);
  PointerIdle = onTarget ? 0 : 1;
}
