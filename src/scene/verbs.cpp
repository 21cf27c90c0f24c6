// The verb state, the verb menu, the verb icons and the pointer's animation.
#include "scene/verbs.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/inventory.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/input.h"
#include "shell/names.h"
#include "ui/gui.h"

// Keeps the current verb, its name and its icon set, and picks the picture the pointer shows.
// AnimateCursor is the periodic step: when its countdown has run out it chooses by dialogue, busy
// state and verb, advances the indices in PointerState and puts a picture into PointerSprite.
// ShowVerbMenu, ResetVerb and RefreshPointerCursor change VerbState, which the next step reads.
// The icon loaders also write the gun variable that decides whether the menu offers shooting.
PointerStateData PointerState;
CursorSetData CursorSet;

namespace {

constexpr const char* kPointingName = "POKAZANIE";

// index += step; past a bound the index stops there and the step turns.
void PingPong(int16_t& index, int16_t& step, int16_t low, int16_t high) {
  // The end frame is held for two calls: with high 8, index 8 and step 1 give 9, which is set back
  // to 8 with step -1, and the next call gives 7.
  index = int16_t(index + step);
  if (index > high) {
    index = high;
    step = -1;
  } else if (index < low) {
    index = low;
    step = 1;
  }
}

// The verbs share PointerState.frame but not its range: an exit cursor may leave it at 14 while
// the shoot cursor has pictures 0 to 3. A pass that does not advance the frame would otherwise
// index past the array.
int16_t Clamped(int16_t index, int16_t high) { return std::clamp<int16_t>(index, 0, high); }

// Only the address is stored, so the picture must outlive its time on the pointer.
void ShowPicture(const void* picture) { PointerSprite.picture = picture; }

void ShowPointerFrame() {
  ShowPicture(InterfacePictures.pointerFrames[size_t(Clamped(PointerState.pointerFrame, 8))]);
}

// The frames of the exit and scroll cursors; null for any other verb.
template <size_t N, size_t B>
const uint8_t* Frame(const PictureSlots<N, B>& set, int16_t index) {
  // The remainder of a negative index is negative in C++, so N is added: with N = 8, -1 becomes 7.
  // Wrapping lets one frame range serve sets of different lengths.
  int16_t i = int16_t(index % int16_t(N));
  if (i < 0) i = int16_t(i + int16_t(N));
  return set[size_t(i)];
}

const uint8_t* ExitFrame(int16_t verb, int16_t index) {
  const InterfacePicturesData& p = InterfacePictures;
  switch (verb) {
    case 10: return Frame(p.exitLeft, index);
    case 11: return Frame(p.exitRight, index);
    case 13: return Frame(p.exitDown, index);
    case 14: return Frame(p.exitIn, index);
    case 15: return Frame(p.exitUp, index);
    case 17: return Frame(p.exitOut, index);
    case kVerbScrollLeft: return Frame(p.scrollLeft, index);
    case kVerbScrollRight: return Frame(p.scrollRight, index);
    default: return nullptr;
  }
}

// Hit, shoot and take: they run while on a target and come to rest at `rest` off it,
// advancing only on the step counts `every` does not divide.
void StepVerbFrames(bool onTarget, int16_t high, int16_t rest, int32_t every) {
  PointerStateData& s = PointerState;
  // At rest the step is set upward, so the next run starts forwards. A frame away from rest keeps
  // running off the target until it reaches it. With every = 4, counts 1, 2 and 3 advance and 4
  // holds.
  if (!onTarget && s.frame == rest) {
    s.step = 1;
    return;
  }
  s.stepCounter += 1;
  if (s.stepCounter % every != 0) PingPong(s.frame, s.step, 0, high);
}

// The aim wheel and its highlights keep the set's pictures after they are parked, and a
// redraw or the next park draws them again: they take the new block, never the freed one.
void RepointScreenObjects(const void* old, const void* now) {
  // A null old address would match objects that have no image and give them this icon.
  if (!old) return;
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  for (int16_t i = 0; i < ScreenObjectList.Count; ++i) {
    ScreenObject& o = ScreenObjectList.Objects[size_t(i)];
    if (o.Image == old) o.Image = now;
  }
}

void LoadVerbIcons(const char* const (&names)[5], int16_t gun) {
  // Without the interface archive (a run that never opened it) there is nothing to show.
  if (GameArchives.interface >= 0)
    for (size_t i = 0; i < 5; ++i) {
      // Saved before the load overwrites the slot. Afterwards the old address is only compared,
      // not read through.
      const void* old = CursorSet.icon[i];
      CursorSet.bytes[i] = LoadInterfaceFileAlloc(names[i], &CursorSet.icon[i]);
      RepointScreenObjects(old, CursorSet.icon[i]);
    }
  // Written even when no icons were loaded, because ShowVerbMenu offers the shoot verb only while
  // this variable is 1.
  WriteVariable(WellKnownVariables.gun, gun);
}

}  // namespace

void TiltPointer() {
  // Moves one frame per call: towards 8 while the mouse goes right, towards 0 while it goes left,
  // and back to the rest frame when x has not changed since the last call.
  PointerStateData& s = PointerState;
  const int32_t x = InputState.mouseX;
  if (x > s.lastMouseX) {
    if (s.pointerFrame < 8) ++s.pointerFrame;
  } else if (x < s.lastMouseX) {
    if (s.pointerFrame > 0) --s.pointerFrame;
  } else if (s.pointerFrame < kPointerRestFrame) {
    ++s.pointerFrame;
  } else if (s.pointerFrame > kPointerRestFrame) {
    --s.pointerFrame;
  }
  s.lastMouseX = x;
  ShowPointerFrame();
}

void SetVerbName(int16_t verb) {
  switch (verb) {
    case kVerbLook: VerbState.verbName = "PATRZENIE"; break;
    case kVerbHit: VerbState.verbName = "UDERZENIE"; break;
    case kVerbShoot: VerbState.verbName = "STRZELANIE"; break;
    case kVerbTake: VerbState.verbName = "BRANIE"; break;
    // Exits and a held item also get the pointing name. The four verbs above leave exitName as it
    // was.
    default:
      VerbState.verbName = kPointingName;
      VerbState.exitName[0] = 0;
      break;
  }
}

void ResetVerb() {
  VerbState.held = 0;
  VerbState.heldName[0] = 0;
  VerbState.verb = kVerbPointing;
  VerbState.chosenVerb = kVerbPointing;
  SetVerbName(kVerbPointing);
}

void RefreshPointerCursor() {
  if (VerbState.verb == kVerbPointing) {
    VerbState.verb = kVerbPointing;
    VerbState.chosenVerb = kVerbPointing;
    ShowPicture(InterfacePictures.pointerFrames[size_t(kPointerRestFrame)]);
    SetVerbName(kVerbPointing);
    // Zero counts as being on a target in AnimateCursor.
    PointerIdle = 0;
  }
  VerbState.pointerEnabled = 1;
}

void LoadVerbIconsNormal() {
  // The position in this list is the icon's slot in CursorSet, so the gun list below must keep the
  // same order.
  static const char* const kNames[5] = {"POCISK.BM", "STRZA_1.BM", "REKA_1.BM", "PIESC_1.BM",
                                        "LUPA_1.BM"};
  LoadVerbIcons(kNames, 0);
}

void LoadVerbIconsGun() {
  static const char* const kNames[5] = {"POCISK2.BM", "STRZA_2.BM", "REKA_2.BM", "PIESC_2.BM",
                                        "LUPA_2.BM"};
  LoadVerbIcons(kNames, 1);
}

void ShowVerbMenu(int16_t x, int16_t y) {
  // The view must not scroll under the menu.
  const uint8_t scrolled = GameClock.scrolled.exchange(0);
  // The exchange reads and clears in one step; the value is put back when the menu closes.
  const int16_t scrollRequest = PlayState.scrollRequest.exchange(0);
  PointerState.verbMenuOpen = 1;

  const GameTextsData& t = GameTexts;
  // The answer comes back as caption text and is matched against these same strings, so each
  // caption must be distinct.
  std::string list = std::string(t.pointingVerb) + "|" + t.takeVerb + "|" + t.hitVerb + "|" +
                     t.lookVerb;
  if (ReadVariable(WellKnownVariables.gun) == 1) list += std::string("|") + t.shootVerb;
  const uint16_t window = OpenChoiceWindowPlain(x, y, list.c_str(), 0, t.verbMenuTitle);
  char chosen[kGameTextSize] = {};
  // Copied out before the window closes, so the comparison does not rely on the window's storage.
  // A null result leaves chosen empty and the verb unchanged.
  if (const char* r = ChoiceResult(window)) CopyText(chosen, r);
  CloseGuiWindow(window);

  if (chosen[0] != 0) {
    const struct {
      const char* caption;
      int16_t verb;
    } kCaptions[] = {{t.pointingVerb, kVerbPointing},
                     {t.takeVerb, kVerbTake},
                     {t.hitVerb, kVerbHit},
                     {t.lookVerb, kVerbLook},
                     {t.shootVerb, kVerbShoot}};
    for (const auto& c : kCaptions)
      if (std::strcmp(chosen, c.caption) == 0) {
        VerbState.verb = c.verb;
        break;
      }
  }
  VerbState.chosenVerb = VerbState.verb;
  SetVerbName(VerbState.verb);

  // Replaces whatever was set while the menu was open.
  GameClock.scrolled = scrolled;
  PlayState.scrollRequest = scrollRequest;
  PointerState.verbMenuOpen = 0;
}

void AnimateCursor() {
  if (GameClock.cursorCountdown.load() >= 1) return;
  GameClock.cursorCountdown = kCursorFrameDelay;
  PointerStateData& s = PointerState;

  // Tested before the verb: during a choice or a subtitle the plain pointer is shown, and the
  // verb's own frames stand still.
  if (DialogChoice.pending || SubtitleState.textShown) {
    TiltPointer();
    return;
  }
  if (ScreenObjectList.PointerOverCapture) {
    int16_t frame = int16_t((GameClock.busyPointerFrame.load() + 1) % kBusyPointerShown);
    if (frame < 0) frame = int16_t(frame + kBusyPointerShown);
    GameClock.busyPointerFrame = frame;
    ShowPicture(BusyPointerFrames[size_t(frame)].data());
    return;
  }
  const bool onTarget = PointerIdle == 0;
  const int16_t verb = VerbState.verb;
  switch (verb) {
    case kVerbPointing:
      if (onTarget && !PlayState.pauseMenuOpen && !PlayScreen.aimWheelOpen) {
        // The index is the pointer's own, but the step is shared with the hit, shoot, take and
        // exit cursors, so the direction carries over from them.
        PingPong(s.pointerFrame, s.step, 0, 8);
        ShowPointerFrame();
      } else {
        TiltPointer();
      }
      break;
    case kVerbLook:
      if (onTarget) {
        s.stepCounter += 1;
        // Only odd counts advance, so the index moves on every second pass, between 9 and 13.
        if (s.stepCounter % 2 != 0) PingPong(s.lookIndex, s.lookStep, 9, 13);
      } else {
        TiltPointer();
      }
      // Replaces the pointer frame that TiltPointer has just put up when off the target.
      ShowPicture(s.lookPicture.data());
      break;
    case kVerbHit:
      StepVerbFrames(onTarget, 9, 4, 4);
      ShowPicture(InterfacePictures.hitFrames[size_t(Clamped(s.frame, 9))]);
      break;
    case kVerbShoot:
      StepVerbFrames(onTarget, 3, 0, 10);
      ShowPicture(InterfacePictures.shootFrames[size_t(Clamped(s.frame, 3))]);
      break;
    case kVerbTake:
      // An item's name in the caption box keeps the hand moving; the quick-save message,
      // which names no slot, does not.
      StepVerbFrames(onTarget || (CaptionState.state != 0 && CaptionState.slot >= 0), 9, 0, 4);
      ShowPicture(InterfacePictures.takeFrames[size_t(Clamped(s.frame, 9))]);
      break;
    case kVerbHeld: ShowPicture(VerbState.heldIcon); break;
    default:
      // Picture 0 serves as a probe: null means there is nothing to show, and the pointer keeps
      // its last picture. Exit and scroll cursors run whether or not they are on a target.
      if (ExitFrame(verb, 0) != nullptr) {
        PingPong(s.frame, s.step, 0, 14);
        ShowPicture(ExitFrame(verb, s.frame));
      }
      break;
  }
}
