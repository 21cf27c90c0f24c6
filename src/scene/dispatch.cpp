// Verb-object dispatch: the area and sprite hit tests of a click and of the hover, the
// macro names they build, the hero's default reply, and the look-ups by name.
#include "scene/dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/effects.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "scene/walk.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/macros.h"
#include "shell/names.h"

uint8_t DefaultReplyBusy = 0;
uint8_t PointerOverTarget = 0;

namespace {

constexpr int16_t kFirstSpecialVerb = 10;
constexpr int16_t kLastSpecialVerb = 19;
constexpr int16_t kPointerShadowDepth = kPointerDepth - 1;  // the pointer's own second object
constexpr const char* kFallbackPrefix = "PIERDOLA";
constexpr const char* kWalkArea = "WALKAREA";
constexpr const char* kNoExitArea = "            ";  // 12 blanks
constexpr int16_t kReplySubtitleTop = 140;
constexpr int16_t kReplyVolume = 164;  // volume 64, the scene archive or else the global one
constexpr float kReplyMouthStep = 0.013f;
// Long enough for any prefix, "-" and target the tables can hold; a longer name could not
// match a macro anyway.
constexpr size_t kEventNameSize = 128;

template <size_t N>
bool SameName(const char (&field)[N], const char* name) {
  return std::strncmp(field, name, N) == 0 && std::strlen(name) < N;
}

int16_t Bounded(int32_t count, int32_t size) { return int16_t(std::clamp(count, 0, size)); }

int16_t AreaCount() { return Bounded(int32_t(SceneAreas.highest) + 1, kMaxAreas); }
int16_t PersonCount() { return Bounded(Persons.count, kMaxPersons); }
int16_t ElementCount() { return Bounded(SceneElements.count, kMaxSceneElements); }

// The held item's name, else the verb's; exit and scroll cursors have no name of their
// own: they point.
const char* Prefix() {
  if (VerbState.held) return VerbState.heldName;
  const int16_t verb = VerbState.verb;
  const bool scroll = verb == kVerbScrollLeft || verb == kVerbScrollRight;
  if (IsSpecialVerb(verb) || scroll || !VerbState.verbName) return PointingVerbName;
  return VerbState.verbName;
}

void EventName(char (&out)[kEventNameSize], const char* prefix, const char* target) {
  CopyText(out, prefix);
  AppendText(out, "-");
  AppendText(out, target);
}

// The macro just started by StartMacro may run at once.
bool StartEnabled(const char* name) {
  if (!StartMacro(name)) return false;
  const int16_t current = MacroRunState.currentMacro;
  if (current >= 0 && current < kMaxMacros) MacroRunState.slot[size_t(current)].enabled = 1;
  return true;
}

// The click was taken: no more from this press, and every other out-macro ends. The kept
// macro is taken before the destructors start, since they become current in turn.
void ClickTaken() {
  ClickArmed = 0;
  StopOtherMacros(MacroRunState.currentMacro);
}

// The highest area under (x, y) that answers the verb, or -1. The hover leaves out the
// areas a script took out of it, except for verbs other than pointing.
int16_t AreaAt(int16_t x, int16_t y, bool hover) {
  const bool special = IsSpecialVerb(VerbState.verb);
  for (int16_t i = int16_t(AreaCount() - 1); i >= 0; --i) {
    if (!PointInArea(i, x, y)) continue;
    if (special && !IsSpecialArea(i)) continue;
    if (hover && SceneAreas.a[size_t(i)].hoverIgnored && VerbState.verb == kVerbPointing) continue;
    return i;
  }
  return -1;
}

// ---------------------------------------------------------------- screen objects as targets

// The name an object answers to: the hero, else the last person, else the first element
// whose object it is; null for any other object (text, portraits, panels, shadows).
const char* TargetName(uint16_t id) {
  if (id == 0) return nullptr;
  if (id == HeroMotion.heroObject) return "VOSK";
  const char* name = nullptr;
  for (int16_t i = 0; i < PersonCount(); ++i)
    if (Persons.p[size_t(i)].objectId == id) name = Persons.p[size_t(i)].name;
  if (name) return name;
  for (int16_t i = 0; i < ElementCount(); ++i)
    if (SceneElements.e[size_t(i)].objectId == id) return SceneElements.e[size_t(i)].name;
  return nullptr;
}

uint16_t Le16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}

// The pixel the object shows at (dx, dy) from its top-left corner, as it is drawn.
uint16_t DrawnPixel(const ScreenObject& o, int32_t dx, int32_t dy) {
  if (o.Image == nullptr) return 0;
  if (o.Kind == kKindPicture16) {
    const uint16_t w = Le16(o.Image), h = Le16(static_cast<const uint8_t*>(o.Image) + 2);
    if (dx >= w || dy >= h) return 0;
    const auto* pixels = static_cast<const uint8_t*>(o.Image) + 4;
    return Le16(pixels + (size_t(dy) * w + size_t(dx)) * 2);
  }
  if (o.Kind == kKindPicture8) {
    // One pixel through the scaler, with the object's own step; a mirrored object's
    // columns count from its right edge.
    const int32_t srcX = o.StepInt < 0 ? o.Width - 1 - dx : dx;
    uint16_t pixel = 0;
    ScaleSprite8(1, 1, o.StepFrac, o.StepInt, int16_t(srcX), int16_t(dy), o.Image, 1, 0, 0,
                 &pixel);
    return pixel;
  }
  return 0;  // panels are never targets
}

// Pass 1: an opaque pixel of the object lies under the game's mouse point. The top row and
// the left column never count.
bool PixelHit(const ScreenObject& o) {
  const int32_t dx = int32_t(GameMousePoint.x) - o.X, dy = int32_t(GameMousePoint.y) - o.Y;
  if (!(0 < dx && dx < o.Width && 0 < dy && dy < o.Height)) return false;
  return DrawnPixel(o, dx, dy) != 0;
}

// One object of the hit list as a target: its list entry, or null when it is none.
const ScreenObject* TargetObject(int32_t entry, const char** name) {
  const PointerHitListData& hits = ScreenObjectList.PointerHitList;
  const int16_t index = FindSprite(hits.Ids[size_t(entry)]);
  if (index < 0) return nullptr;
  const ScreenObject& o = ScreenObjectList.Objects[size_t(index)];
  if (o.Depth == kPointerShadowDepth) return nullptr;
  *name = TargetName(o.Id);
  return *name ? &o : nullptr;
}

int32_t HitCount() {
  return std::clamp<int32_t>(ScreenObjectList.PointerHitList.Count, 0, kMaxScreenObjects);
}

bool ObjectHit(const ScreenObject& o, int32_t entry, int pass) {
  return pass == 0 ? PixelHit(o) : ScreenObjectList.PointerHitList.Hits[size_t(entry)] != 0;
}

}  // namespace

// ---------------------------------------------------------------- hit tests

bool IsSpecialVerb(int16_t verb) { return verb >= kFirstSpecialVerb && verb <= kLastSpecialVerb; }

bool IsSpecialArea(int16_t area) {
  if (area < 0 || area >= AreaCount() || !SceneAreas.a[size_t(area)].pointable) return false;
  const int16_t n = Bounded(SceneAreas.exitCount, kMaxAreas);
  for (int16_t i = 0; i < n; ++i)
    if (SceneAreas.exits[size_t(i)] == area) return true;
  return false;
}

bool PointInArea(int16_t area, int16_t x, int16_t y) {
  if (area < 0 || area >= AreaCount()) return false;
  const SceneArea& a = SceneAreas.a[size_t(area)];
  if (!a.enabled || (!a.pointable && VerbState.verb == kVerbPointing)) return false;
  const int16_t n = Bounded(a.triangleCount, kMaxAreaTriangles);
  for (int16_t i = 0; i < n; ++i) {
    const AreaTriangle& t = a.t[size_t(i)];
    // Which side of AC the corner B lies on tells which sides of the three edges are in.
    const int16_t s = SideOfLine(t.x1, t.y1, t.x0, t.y0, t.x2, t.y2);
    const int16_t ac = SideOfLine(x, y, t.x0, t.y0, t.x2, t.y2);
    const int16_t ab = SideOfLine(x, y, t.x0, t.y0, t.x1, t.y1);
    const int16_t bc = SideOfLine(x, y, t.x1, t.y1, t.x2, t.y2);
    if (s == 0 && ac == 0 && ab == 1 && bc == 1) return true;
    if (s == 1 && ac == 1 && ab == 0 && bc == 0) return true;
  }
  return false;
}

bool MouseInRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  const int16_t x = GameMousePoint.x, y = GameMousePoint.y;
  return x0 < x && x < x1 && y0 < y && y < y1;
}

// ---------------------------------------------------------------- clicks

bool ClickArea(int16_t x, int16_t y) {
  WalkAreaClicked = 0;
  HeldItemUsed = 0;
  const int16_t area = AreaAt(x, y, false);
  if (area < 0) return false;
  const char* target = SceneAreas.a[size_t(area)].name;

  char name[kEventNameSize];
  EventName(name, Prefix(), target);
  bool started = StartEnabled(name);
  HeldItemUsed = uint8_t(VerbState.held && started);

  if (std::strcmp(target, kWalkArea) == 0) {
    WalkAreaClicked = 1;
    // One press starts the walk area's macro once; the other out-macros go on.
    if (started) ClickArmed = 0;
    return false;
  }
  if (VerbState.held && !started) {
    EventName(name, kFallbackPrefix, target);
    started = StartEnabled(name);
    if (started) HeldItemUsed = 1;
  }
  if (started)
    ClickTaken();
  else if (VerbState.held)
    DefaultReplyWanted = 1;
  return started;
}

bool ClickSprite() {
  const int passes = VerbState.verb == kVerbPointing || VerbState.verb == kVerbLook ? 1 : 2;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t entry = HitCount() - 1; entry >= 0; --entry) {
      const char* target = nullptr;
      const ScreenObject* o = TargetObject(entry, &target);
      if (!o || !ObjectHit(*o, entry, pass)) continue;

      char name[kEventNameSize];
      EventName(name, Prefix(), target);
      bool started = StartEnabled(name);
      HeldItemUsed = uint8_t(VerbState.held && started);
      if (!VerbState.held && VoskIsMenu && o->Id == HeroMotion.heroObject)
        PlayState.pauseMenuRequest = 1;
      if (VerbState.held && !started) {
        EventName(name, kFallbackPrefix, target);
        started = StartEnabled(name);
        if (started)
          HeldItemUsed = 1;
        else
          DefaultReplyWanted = 1;
      }
      if (started) ClickTaken();
      return true;
    }
  }
  return false;
}

const char* AreaNameUnderMouse() {
  const int16_t x = GameMousePoint.x, y = GameMousePoint.y;
  for (int16_t i = int16_t(AreaCount() - 1); i >= 0; --i)
    if (IsSpecialArea(i) && PointInArea(i, x, y)) return SceneAreas.a[size_t(i)].name;
  return kNoExitArea;
}

// ---------------------------------------------------------------- hover

bool HoverArea(int16_t x, int16_t y) {
  const int16_t area = AreaAt(x, y, true);
  if (area < 0) return false;
  PointerOverTarget = 1;
  char name[kEventNameSize];
  EventName(name, Prefix(), SceneAreas.a[size_t(area)].name);
  return MacroExists(name);
}

// Unlike a click, the hover counts blocked macros and looks on below a hit object without
// a handler.
bool HoverSprite() {
  const int passes = VerbState.verb == kVerbLook ? 1 : 2;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t entry = HitCount() - 1; entry >= 0; --entry) {
      const char* target = nullptr;
      const ScreenObject* o = TargetObject(entry, &target);
      if (!o) continue;
      const bool hit = ObjectHit(*o, entry, pass);
      if (hit) PointerOverTarget = 1;
      if (!hit) continue;
      char name[kEventNameSize];
      EventName(name, Prefix(), target);
      if (MacroExists(name)) return true;
      if (VerbState.held) {
        EventName(name, kFallbackPrefix, target);
        if (MacroExists(name)) return true;
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------- the default reply

void SayDefaultReply() {
  if (!ClickArmed || DefaultReplyBusy) return;
  ClickArmed = 0;

  // The head shows on the side away from the click.
  const int32_t view = View();
  const bool left = GameMousePoint.x > view + 320;
  const char side = left ? 'L' : 'R';
  const int16_t channel = left ? 1 : 2;
  TalkingHeadStateData& t = TalkingHeadState;
  // The hero's face is up on that side, so the end of the reply closes that portrait.
  t.heroFaceLeft = left ? 1 : 0;
  t.heroFaceRight = left ? 0 : 1;
  StartTalkingHead(kHeroFaceIndex[HeroCostume.costume == 1 ? 1 : 0], side, 0);
  if (SubtitleState.textShown) ClearTextSprites();

  DefaultRepliesData& replies = DefaultReplies;
  const int16_t n = int16_t(replies.r.size());
  replies.index = int16_t((((replies.index % n) + n) % n + 1) % n);
  const DefaultReply& reply = replies.r[size_t(replies.index)];
  CopyText(SubtitleState.speechText, reply.text);
  const char* text = SubtitleState.speechText;
  GameClock.textTimeout = int16_t(3 * std::strlen(text) + 200);

  SpeakLineVoice(channel, text, reply.voice, kReplyVolume, kReplyMouthStep);

  const int32_t x = left ? view : view + 640;
  ShowSubtitle(int16_t(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX)), kReplySubtitleTop,
               reply.width, text);
  SetTalkingSide(side);
  SubtitleState.textShown = 1;

  DefaultReplyBusy = 1;
  HeldItemUsed = 1;
  DefaultReplyWanted = 0;
}

// ---------------------------------------------------------------- look-ups

int16_t FindPerson(const char* name) {
  if (!name) return -1;
  if (std::strcmp(name, "VOSK") == 0) return kHeroPerson;
  for (int16_t i = 0; i < PersonCount(); ++i)
    if (SameName(Persons.p[size_t(i)].name, name)) return i;
  return -1;
}

int16_t FindSceneElement(const char* name) {
  if (!name) return -1;
  for (int16_t i = 0; i < ElementCount(); ++i)
    if (SameName(SceneElements.e[size_t(i)].name, name)) return i;
  return -1;
}

int16_t FindAnima(const char* name) {
  if (!name) return -1;
  const int16_t n = Bounded(Animas.count, kMaxAnimas);
  for (int16_t i = 0; i < n; ++i)
    if (SameName(Animas.a[size_t(i)].name, name)) return i;
  return -1;
}

int16_t FindShadowRecord(const char* name) {
  if (!name) return -1;
  // The shadow records stand right after the animations.
  const int16_t first = Bounded(Animas.count, kMaxAnimas);
  const int16_t end = Bounded(int32_t(first) + Animas.shadowCount, kMaxAnimas);
  for (int16_t i = first; i < end; ++i)
    if (SameName(Animas.a[size_t(i)].name, name)) return i;
  return -1;
}

int16_t FindElementByDisplayId(uint16_t id) {
  if (id == 0) return -1;  // no object
  for (int16_t i = 0; i < ElementCount(); ++i)
    if (SceneElements.e[size_t(i)].objectId == id) return i;
  return -1;
}

void GetElementPicture(const char* name, const void** picture, int16_t* x, int16_t* y) {
  const int16_t e = FindSceneElement(name);
  if (e < 0) return;
  const SceneElement& element = SceneElements.e[size_t(e)];
  const int16_t index = element.objectId != 0 ? FindSprite(element.objectId) : int16_t(-1);
  if (picture) *picture = index >= 0 ? ScreenObjectList.Objects[size_t(index)].Image : nullptr;
  if (x) *x = element.x;
  if (y) *y = element.y;
}

void SetClipWindowByName(const char* name, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (!name) return;
  const bool shadows = ShadowSettings.on != 0;
  if (std::strcmp(name, "VOSK") == 0) {
    SetSpriteClip(HeroMotion.heroObject, x0, y0, x1, y1);
    if (shadows) {
      SetSpriteClip(HeroMotion.shadowObject, x0, y0, x1, y1);
      SetSpriteClip(HeroMotion.insertionShadowObject, x0, y0, x1, y1);
    }
    return;
  }
  const int16_t e = FindSceneElement(name);
  if (e >= 0) {
    SetSpriteClip(SceneElements.e[size_t(e)].objectId, x0, y0, x1, y1);
    return;
  }
  const int16_t p = FindPerson(name);
  if (p < 0 || p >= PersonCount()) return;
  SetSpriteClip(Persons.p[size_t(p)].objectId, x0, y0, x1, y1);
  if (shadows) SetSpriteClip(PersonShadows.p[size_t(p)].objectId, x0, y0, x1, y1);
}
