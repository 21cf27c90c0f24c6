// The commands of the scene's elements and areas: clip windows, showing, hiding, placing
// and re-ordering the elements' screen objects, a blended copy of an element's picture,
// the areas' switches and the floor and obstacle questions.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/effects.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/walk.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/validate.h"
#include "script/variables.h"

namespace {

namespace op {
inline constexpr uint16_t CHWINDOW = 1;
inline constexpr uint16_t HIDEE = 41;
inline constexpr uint16_t SHOWE = 42;
inline constexpr uint16_t SETPOSITIONE = 44;
inline constexpr uint16_t EOVERE = 62;
inline constexpr uint16_t MOVEE = 64;
inline constexpr uint16_t MOVEEP = 76;
inline constexpr uint16_t SETAREA = 85;
inline constexpr uint16_t SETPOSITIONEV = 112;
inline constexpr uint16_t SETSPECAREA = 118;
inline constexpr uint16_t POINTINSECAREA = 135;
inline constexpr uint16_t POINTINWALKAREA = 152;
inline constexpr uint16_t IGNOREAREA = 160;
inline constexpr uint16_t SETPOSITIONEMIX = 164;
}  // namespace op

static_assert(FindMacroCommandShape("CHWINDOW")->number == op::CHWINDOW);
static_assert(FindMacroCommandShape("HIDEE")->number == op::HIDEE);
static_assert(FindMacroCommandShape("SHOWE")->number == op::SHOWE);
static_assert(FindMacroCommandShape("SETPOSITIONE")->number == op::SETPOSITIONE);
static_assert(FindMacroCommandShape("EOVERE")->number == op::EOVERE);
static_assert(FindMacroCommandShape("MOVEE")->number == op::MOVEE);
static_assert(FindMacroCommandShape("MOVEEP")->number == op::MOVEEP);
static_assert(FindMacroCommandShape("SETAREA")->number == op::SETAREA);
static_assert(FindMacroCommandShape("SETPOSITIONEV")->number == op::SETPOSITIONEV);
static_assert(FindMacroCommandShape("SETSPECAREA")->number == op::SETSPECAREA);
static_assert(FindMacroCommandShape("POINTINSECAREA")->number == op::POINTINSECAREA);
static_assert(FindMacroCommandShape("POINTINWALKAREA")->number == op::POINTINWALKAREA);
static_assert(FindMacroCommandShape("IGNOREAREA")->number == op::IGNOREAREA);
static_assert(FindMacroCommandShape("SETPOSITIONEMIX")->number == op::SETPOSITIONEMIX);

// A film element stays where its film draws it, except when sent to this point.
constexpr int16_t kFilmMoveX = 0, kFilmMoveY = 500;
// The one place and scene where a shown text is taken away before the element moves.
constexpr int16_t kTextClearX = 160, kTextClearY = 120;
constexpr int16_t kTextClearScene = 38;
// Blend levels: 0 shows only the scene, 32 only the picture.
constexpr int16_t kFullBlend = 32;

int16_t NumberOrVariable(int16_t value, int16_t flag) { return flag ? ReadVariable(value) : value; }

SceneElement& Element(int16_t i) { return SceneElements.e[size_t(i)]; }

// The element's screen object, or null when it is not in the list.
const ScreenObject* ObjectOf(const SceneElement& e) {
  const int16_t index = FindSprite(e.objectId);
  return index >= 0 ? &ScreenObjectList.Objects[size_t(index)] : nullptr;
}

// The element's object to its stored place, showing what it shows now.
void RedrawElementAtPlace(const SceneElement& e) {
  const ScreenObject* o = ObjectOf(e);
  if (o) MoveSprite(e.objectId, e.x, e.y, o->Image, o->Scale);
}

void ChangeWindow(int16_t, MacroCommand& cmd) {
  SetClipWindowByName(cmd.s1, cmd.A, cmd.B, cmd.C, cmd.D);
}

void HideElement(int16_t, MacroCommand& cmd) {
  if (ValidElement(cmd.A)) HideSprite(Element(cmd.A).objectId);
}

void ShowElement(int16_t, MacroCommand& cmd) {
  if (ValidElement(cmd.A)) ShowSprite(Element(cmd.A).objectId);
}

void SetElementPosition(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.C)) return;
  SceneElement& e = Element(cmd.C);
  const int16_t x = NumberOrVariable(cmd.A, cmd.D), y = NumberOrVariable(cmd.B, cmd.E);
  if (x == kTextClearX && y == kTextClearY && SceneNumber == kTextClearScene &&
      SubtitleState.textShown)
    ClearTextSprites();
  e.x = x;
  e.y = y;
  if (e.filmElement && !(x == kFilmMoveX && y == kFilmMoveY)) return;
  RedrawElementAtPlace(e);
}

// Moves A's object up until it stands just above B's. Each step passes one object, so the
// list's length bounds the steps; a step the list refuses (B at the top) ends it.
void ElementOverElement(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.A) || !ValidElement(cmd.B)) return;
  const uint16_t a = Element(cmd.A).objectId, b = Element(cmd.B).objectId;
  int16_t ia = FindSprite(a);
  const int16_t ib0 = FindSprite(b);
  if (ia < 0 || ib0 < 0 || a == b) return;
  for (int16_t steps = 0; steps < kMaxScreenObjects && ia < FindSprite(b); ++steps) {
    SpriteForward(a);
    const int16_t now = FindSprite(a);
    if (now <= ia) break;
    ia = now;
  }
}

void MoveElement(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.C)) return;
  SceneElement& e = Element(cmd.C);
  e.x = int16_t(e.x + cmd.A);
  e.y = int16_t(e.y + cmd.B);
  if (!e.filmElement) RedrawElementAtPlace(e);
}

void MoveElementPlace(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.C)) return;
  SceneElement& e = Element(cmd.C);
  e.x = int16_t(e.x + cmd.A);
  e.y = int16_t(e.y + cmd.B);
}

// The place changes with nothing drawn; the next redraw of that region shows it there.
void SetElementPositionQuietly(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.C)) return;
  SceneElement& e = Element(cmd.C);
  e.x = cmd.A;
  e.y = cmd.B;
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  const int16_t index = FindSprite(e.objectId);
  if (index < 0) return;
  ScreenObject& o = ScreenObjectList.Objects[size_t(index)];
  o.X = cmd.A;
  o.Y = cmd.B;
}

// An area that did not resolve keeps the number written after its name, so it acts on the
// area of that number while the table has one.
void SetAreaPointing(int16_t, MacroCommand& cmd) {
  if (ValidArea(cmd.A)) SceneAreas.a[size_t(cmd.A)].pointable = uint8_t(cmd.B != 0);
}

void SetAreaEnabled(int16_t, MacroCommand& cmd) {
  if (ValidArea(cmd.A)) SceneAreas.a[size_t(cmd.A)].enabled = uint8_t(cmd.B != 0);
}

void IgnoreArea(int16_t, MacroCommand& cmd) {
  if (ValidArea(cmd.A)) SceneAreas.a[size_t(cmd.A)].hoverIgnored = 1;
}

void PointInObstacle(int16_t, MacroCommand& cmd) {
  int16_t index = -1;
  if (!FindObstacleAt(ReadVariable(cmd.A), ReadVariable(cmd.B), &index)) index = -1;
  WriteVariable(cmd.C, index);
}

void PointOnFloor(int16_t, MacroCommand& cmd) {
  const bool on = FindWalkTriangle(ReadVariable(cmd.A), ReadVariable(cmd.B), 0) != 0;
  WriteVariable(cmd.C, on ? 1 : 0);
}

// The 16-bit picture an object shows and the bytes it takes, or null: an 8-bit picture
// cannot be blended, and a picture larger than the block it came from is refused.
const uint8_t* BlendablePicture(const SceneElement& e, uint32_t* bytes) {
  const ScreenObject* o = ObjectOf(e);
  if (!o || o->Kind != kKindPicture16 || !o->Image) return nullptr;
  const auto* p = static_cast<const uint8_t*>(o->Image);
  const uint16_t w = uint16_t(p[0] | p[1] << 8), h = uint16_t(p[2] | p[3] << 8);
  const uint64_t size = Picture16Bytes(w, h);
  if (w == 0 || h == 0 || size > UINT32_MAX) return nullptr;
  if (p == e.picture && size > e.pictureBytes) return nullptr;
  if (p == e.blendedPicture && size > e.blendedPictureBytes) return nullptr;
  *bytes = uint32_t(size);
  return p;
}

// G's object shows a copy of C's picture blended over the scene at the new place. The copy
// is G's own block, since G's object is the one that draws it until the next scene.
void SetElementPositionBlended(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.C)) return;
  SceneElement& c = Element(cmd.C);
  const int16_t x = NumberOrVariable(cmd.A, cmd.D), y = NumberOrVariable(cmd.B, cmd.E);
  c.x = x;
  c.y = y;
  if (!ValidElement(cmd.G)) return;
  SceneElement& g = Element(cmd.G);
  const ScreenObject* shown = ObjectOf(g);
  if (!shown || shown->Kind != kKindPicture16) return;
  uint32_t bytes = 0;
  const uint8_t* source = BlendablePicture(c, &bytes);
  if (!source) return;
  // A new block first: the source may be G's own earlier copy.
  auto* copy = static_cast<uint8_t*>(std::malloc(bytes));
  if (!copy) return;
  std::memcpy(copy, source, bytes);
  DrawPictureObject(int16_t(std::clamp<int>(cmd.F, 0, kFullBlend)), copy, x, y);
  uint8_t* old = g.blendedPicture;
  g.blendedPicture = copy;
  g.blendedPictureBytes = bytes;
  MoveSprite(g.objectId, x, y, copy, kKeepScale);
  std::free(old);
}

}  // namespace

void RegisterElementCommands(MacroHandlerTable& t) {
  t[op::CHWINDOW] = ChangeWindow;
  t[op::HIDEE] = HideElement;
  t[op::SHOWE] = ShowElement;
  t[op::SETPOSITIONE] = SetElementPosition;
  t[op::EOVERE] = ElementOverElement;
  t[op::MOVEE] = MoveElement;
  t[op::MOVEEP] = MoveElementPlace;
  t[op::SETAREA] = SetAreaPointing;
  t[op::SETPOSITIONEV] = SetElementPositionQuietly;
  t[op::SETSPECAREA] = SetAreaEnabled;
  t[op::POINTINSECAREA] = PointInObstacle;
  t[op::POINTINWALKAREA] = PointOnFloor;
  t[op::IGNOREAREA] = IgnoreArea;
  t[op::SETPOSITIONEMIX] = SetElementPositionBlended;
}
