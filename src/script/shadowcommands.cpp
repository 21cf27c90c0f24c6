// The commands of shadows and light: the shadows of the hero and the persons switched,
// faded, placed and replaced, the shadows kept above an element, an element's shadow on
// the background, the scene's ambient light and the colours of elements and animations.
#include "script/shadowcommands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/validate.h"
#include "shell/bytes.h"
#include "shell/names.h"

std::array<AnimaShadowTie, kMaxAnimas> AnimaShadowTies;

namespace {

namespace op {
inline constexpr uint16_t SHADOWBY = 18;
inline constexpr uint16_t SETSHADOW = 19;
inline constexpr uint16_t BRIGHTNESS = 54;
inline constexpr uint16_t BRIGHTNESSE = 65;
inline constexpr uint16_t SETDARKNESSANIMA = 104;
inline constexpr uint16_t MINSHADOW = 139;
inline constexpr uint16_t MAXSHADOW = 140;
inline constexpr uint16_t PUTSHADOW = 141;
inline constexpr uint16_t ANIMASHADOW = 142;
inline constexpr uint16_t SHIFTSHADOWP = 143;
inline constexpr uint16_t SETSPECSHADOW = 154;
inline constexpr uint16_t SHOWSHADOW = 155;
inline constexpr uint16_t SHADOWSTATUS = 156;
inline constexpr uint16_t HIDESHADOW = 157;
inline constexpr uint16_t SHADOWONE = 158;
}  // namespace op

static_assert(FindMacroCommandShape("SHADOWBY")->number == op::SHADOWBY);
static_assert(FindMacroCommandShape("SETSHADOW")->number == op::SETSHADOW);
static_assert(FindMacroCommandShape("BRIGHTNESS")->number == op::BRIGHTNESS);
static_assert(FindMacroCommandShape("BRIGHTNESSE")->number == op::BRIGHTNESSE);
static_assert(FindMacroCommandShape("SETDARKNESSANIMA")->number == op::SETDARKNESSANIMA);
static_assert(FindMacroCommandShape("MINSHADOW")->number == op::MINSHADOW);
static_assert(FindMacroCommandShape("MAXSHADOW")->number == op::MAXSHADOW);
static_assert(FindMacroCommandShape("PUTSHADOW")->number == op::PUTSHADOW);
static_assert(FindMacroCommandShape("ANIMASHADOW")->number == op::ANIMASHADOW);
static_assert(FindMacroCommandShape("SHIFTSHADOWP")->number == op::SHIFTSHADOWP);
static_assert(FindMacroCommandShape("SETSPECSHADOW")->number == op::SETSPECSHADOW);
static_assert(FindMacroCommandShape("SHOWSHADOW")->number == op::SHOWSHADOW);
static_assert(FindMacroCommandShape("SHADOWSTATUS")->number == op::SHADOWSTATUS);
static_assert(FindMacroCommandShape("HIDESHADOW")->number == op::HIDESHADOW);
static_assert(FindMacroCommandShape("SHADOWONE")->number == op::SHADOWONE);

// Where HIDESHADOW parks a shadow: below the screen, still an object.
constexpr int16_t kParkedX = 0, kParkedY = 500;
constexpr int16_t kMaxShadeLevel = 32;

// The copies SETSPECSHADOW takes, one per person: the element's picture may be freed or
// replaced later, the copy stays until the next scene.
std::array<std::vector<uint8_t>, kMaxPersons> specialShadows;

// ---------------------------------------------------------------- pictures

// A block an element's object shows, with its size as the scene loaded it.
struct ShownBlock {
  uint8_t* data = nullptr;
  uint32_t bytes = 0;
  uint16_t kind = 0;
};

// The block element e's object shows now: its own picture, its blended copy, or one of
// the frames (or the work buffer) of an animation of it. Nothing for an image of no known
// size.
ShownBlock ShownPicture(int16_t e) {
  const SceneElement& element = SceneElements.e[size_t(e)];
  if (element.objectId == 0) return {};
  const int16_t index = FindSprite(element.objectId);
  if (index < 0) return {};
  const ScreenObject& o = ScreenObjectList.Objects[size_t(index)];
  if (o.Image == nullptr) return {};
  if (o.Image == element.picture) return {element.picture, element.pictureBytes, o.Kind};
  if (o.Image == element.blendedPicture)
    return {element.blendedPicture, element.blendedPictureBytes, o.Kind};
  const int16_t animas = std::clamp<int16_t>(Animas.count, 0, kMaxAnimas);
  for (int16_t a = 0; a < animas; ++a) {
    const Anima& anima = Animas.a[size_t(a)];
    if (anima.element != e) continue;
    if (o.Image == anima.workBuffer) return {anima.workBuffer, anima.workBufferBytes, o.Kind};
    const int16_t frames = std::clamp<int16_t>(anima.frameCount, 0, kMaxAnimaFrames);
    for (int16_t f = 0; f < frames; ++f)
      if (o.Image == anima.frames[size_t(f)])
        return {anima.frames[size_t(f)], anima.frameBytes[size_t(f)], o.Kind};
  }
  return {};
}

// The block as an unpacked Picture8. A Picture16's opaque pixels become the opaque pixels
// of a one-colour picture: its silhouette.
bool Picture8Copy(const ShownBlock& b, std::vector<uint8_t>& out) {
  if (b.data == nullptr) return false;
  if (b.kind == kKindPicture16) {
    Picture16 view;
    if (!ReadPicture16(b.data, b.bytes, view)) return false;
    out.assign(size_t(Picture8Bytes(view.Width, view.Height)), 0);
    StoreLe16(out.data(), view.Width);
    StoreLe16(out.data() + 2, view.Height);
    StoreLe16(out.data() + kPicture8PaletteOffset + 2, 0xFFFF);  // pixel byte 2: entry 1
    uint8_t* pixels = out.data() + kPicture8HeaderBytes;
    for (uint32_t y = 0; y < view.Height; ++y)
      for (uint32_t x = 0; x < view.Width; ++x)
        pixels[size_t(y) * view.Width + x] = view.Pixel(x, y) != 0 ? 2 : 0;
    return true;
  }
  if (b.bytes < kPicture16HeaderBytes) return false;
  const uint16_t w = Le16(b.data), h = Le16(b.data + 2);
  out.assign(size_t(Picture8Bytes(w, h)), 0);
  return UnpackPicture(b.data, b.bytes, out.data(), out.size());
}

// One colour field times r, truncated, held within 1 .. its largest value.
int32_t ScaleField(int32_t value, float r, int32_t largest) {
  const float v = float(value) * r;
  if (!(v >= 1.0f)) return 1;
  if (v >= float(largest)) return largest;
  return int32_t(v);
}

uint16_t ScaleColour(uint16_t c, float r) {
  const int32_t red = ScaleField(c >> 11, r, 31), green = ScaleField((c >> 5) & 63, r, 63),
                blue = ScaleField(c & 31, r, 31);
  return uint16_t((red << 11) | (green << 5) | blue);
}

// ---------------------------------------------------------------- the characters' shadows

HeroShadowSlot& HeroSlot(int16_t c) { return HeroShadows.slot[c == 0 ? 0 : 1]; }
uint16_t HeroSlotObject(int16_t c) {
  return c == 0 ? HeroMotion.shadowObject : HeroMotion.insertionShadowObject;
}

void HideObject(uint16_t id) {
  if (id != 0) HideSprite(id);
}

void EndHeroFades(HeroShadowSlot& s) {
  s.fadingOut = 0;
  s.countdown = 0;
  s.fadingIn = 0;
  s.counter = 0;
}
void EndPersonFades(PersonShadowData& s) {
  s.fadingOut = 0;
  s.countdown = 0;
  s.fadingIn = 0;
  s.counter = 0;
}

// The kind value switches the shadow on; one that would read as 0 in a byte still does.
uint8_t OnValue(int16_t a) { return uint8_t(a) != 0 ? uint8_t(a) : uint8_t(1); }

void SetShadow(int16_t, MacroCommand& cmd) {
  if (cmd.B == kHeroPerson) {
    for (int16_t c : {0, 1}) {
      HeroShadowSlot& s = HeroSlot(c);
      EndHeroFades(s);
      s.enabled = cmd.A == 0 ? 0 : OnValue(cmd.A);
      if (cmd.A == 0) HideObject(HeroSlotObject(c));
    }
    return;
  }
  if (!ValidPerson(cmd.B)) return;
  PersonShadowData& s = PersonShadows.p[size_t(cmd.B)];
  EndPersonFades(s);
  Persons.p[size_t(cmd.B)].shadow = cmd.A == 0 ? 0 : OnValue(cmd.A);
  if (cmd.A == 0) HideObject(s.objectId);
}

// A fade over A drawn frames; with no frames to fade over, the switch is at once.
void MinShadow(int16_t, MacroCommand& cmd) {
  const bool now = cmd.A <= 0;
  if (cmd.B == kHeroPerson) {
    HeroShadowSlot& s = HeroSlot(cmd.C);
    EndHeroFades(s);
    if (now) {
      s.enabled = 0;
      HideObject(HeroSlotObject(cmd.C));
      return;
    }
    s.fadingOut = 1;
    s.countdown = cmd.A;
    s.fadeFactor = 1.0f / float(cmd.A);
    return;
  }
  if (!ValidPerson(cmd.B)) return;
  PersonShadowData& s = PersonShadows.p[size_t(cmd.B)];
  EndPersonFades(s);
  if (now) {
    Persons.p[size_t(cmd.B)].shadow = 0;
    HideObject(s.objectId);
    return;
  }
  s.fadingOut = 1;
  s.countdown = cmd.A;
  s.fadeOutFactor = 1.0f / float(cmd.A);
}

void MaxShadow(int16_t, MacroCommand& cmd) {
  const bool now = cmd.A <= 0;
  if (cmd.B == kHeroPerson) {
    HeroShadowSlot& s = HeroSlot(cmd.C);
    EndHeroFades(s);
    if (now) {
      s.enabled = 1;
      return;
    }
    s.fadingIn = 1;
    s.counter = 0;
    s.limit = cmd.A;
    s.fadeFactor = 1.0f / float(cmd.A);
    return;
  }
  if (!ValidPerson(cmd.B)) return;
  PersonShadowData& s = PersonShadows.p[size_t(cmd.B)];
  EndPersonFades(s);
  if (now) {
    Persons.p[size_t(cmd.B)].shadow = 1;
    return;
  }
  s.fadingIn = 1;
  s.counter = 0;
  s.limit = cmd.A;
  s.fadeInFactor = 1.0f / float(cmd.A);
}

void PutShadow(int16_t, MacroCommand& cmd) { PutHeroShadow(cmd.A, cmd.B, cmd.R); }

// The extra shadow is the play screen's second hero shadow object; the word itself says
// it is meant, since a name that did not resolve compiles to the same -1.
bool NamesExtra(const MacroCommand& cmd) {
  if (std::strcmp(cmd.s1, "EXTRA") != 0) return false;
  ExtraShadow.objectId = HeroMotion.insertionShadowObject;
  return true;
}

void ShowShadow(int16_t, MacroCommand& cmd) {
  if (NamesExtra(cmd)) {
    ShowExtraShadow(0, cmd.B, cmd.C, cmd.R);
    return;
  }
  if (!ValidPerson(cmd.A)) return;
  PersonShadows.p[size_t(cmd.A)].scriptPlaced = 1;
  ShowPersonShadow(cmd.A, cmd.B, cmd.C, cmd.R);
}

void HideShadow(int16_t, MacroCommand& cmd) {
  if (NamesExtra(cmd)) {
    if (ExtraShadow.objectId != 0)
      MoveSprite(ExtraShadow.objectId, kParkedX, kParkedY, ExtraShadow.picture.data(), 1.0f);
    return;
  }
  if (!ValidPerson(cmd.A)) return;
  PersonShadowData& s = PersonShadows.p[size_t(cmd.A)];
  s.scriptPlaced = 0;
  if (s.objectId != 0)
    MoveSprite(s.objectId, kParkedX, kParkedY, Persons.p[size_t(cmd.A)].shadowBuffer, 1.0f);
}

void ShadowStatus(int16_t, MacroCommand& cmd) {
  if (!ValidPerson(cmd.A)) return;
  if (cmd.B == 0) PersonShadows.p[size_t(cmd.A)].scriptPlaced = 0;
  if (cmd.B == 1) PersonShadows.p[size_t(cmd.A)].scriptPlaced = 1;
}

void ShiftShadow(int16_t, MacroCommand& cmd) {
  if (!ValidPerson(cmd.A)) return;
  Person& p = Persons.p[size_t(cmd.A)];
  p.shadowOffsetX = cmd.B;
  p.shadowOffsetY = cmd.C;
}

// The person's shadow from the picture the element shows now, copied.
void SetSpecialShadow(int16_t, MacroCommand& cmd) {
  if (!ValidPerson(cmd.A) || !ValidElement(cmd.B)) return;
  std::vector<uint8_t> copy;
  if (!Picture8Copy(ShownPicture(cmd.B), copy)) return;
  std::vector<uint8_t>& own = specialShadows[size_t(cmd.A)];
  own = std::move(copy);
  PersonShadowData& s = PersonShadows.p[size_t(cmd.A)];
  s.ownPicture = 1;
  s.picture = own.data();
  s.pictureBytes = uint32_t(own.size());
}

uint8_t& ScriptPlacedMark(int16_t figure) {
  return figure == kHeroPerson ? HeroShadows.scriptPlaced
                               : PersonShadows.p[size_t(figure)].scriptPlaced;
}

// The word of the shadow record tells NULL (the tie removed) from a name that did not
// resolve, which compiles to the same -1 and does nothing.
void AnimaShadow(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.A) || !ValidPersonOrHero(cmd.B)) return;
  AnimaShadowTie& tie = AnimaShadowTies[size_t(cmd.A)];
  if (std::strcmp(cmd.s1, "NULL") == 0) {
    tie = {};
    ScriptPlacedMark(cmd.B) = 0;
    return;
  }
  if (!ValidShadowRecord(cmd.C)) return;
  tie = {1, cmd.B, cmd.C, uint8_t(cmd.D), 0};
  ScriptPlacedMark(cmd.B) = 1;
}

void ShadowOne(int16_t, MacroCommand& cmd) {
  if (ValidElement(cmd.A)) ShadowSettings.clipWindowElement = cmd.A;
}

// The element's shadow: the background darkened at level C under its opaque pixels.
void ShadowBy(int16_t, MacroCommand& cmd) {
  const void* picture = nullptr;
  int16_t x = 0, y = 0;
  GetElementPicture(cmd.s1, &picture, &x, &y);
  const int16_t e = FindSceneElement(cmd.s1);
  if (picture == nullptr || !ValidElement(e)) return;
  std::vector<uint8_t> shade;
  if (!Picture8Copy(ShownPicture(e), shade)) return;
  BlitClipped(shade.data(), int16_t(cmd.A + x), int16_t(cmd.B + y),
              std::clamp<int16_t>(cmd.C, 0, kMaxShadeLevel));
}

// ---------------------------------------------------------------- light and colours

void Brightness(int16_t, MacroCommand& cmd) { HeroMotion.ambient = cmd.R; }

// The palette of the picture the element shows, each colour but 0 scaled by R; the change
// stays, so a second command scales again.
void BrightnessE(int16_t, MacroCommand& cmd) {
  if (!ValidElement(cmd.A)) return;
  const ShownBlock b = ShownPicture(cmd.A);
  if (b.data == nullptr || b.kind == kKindPicture16 || b.bytes < kPicture8HeaderBytes) return;
  for (size_t k = 0; k < kPicture8PaletteColours; ++k) {
    uint8_t* word = b.data + kPicture8PaletteOffset + 2 * k;
    const uint16_t c = Le16(word);
    if (c != 0) StoreLe16(word, ScaleColour(c, cmd.R));
  }
}

void SetDarknessAnima(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  const float t = cmd.R > 0.0f ? std::min(cmd.R, 2.0f) : 0.0f;
  Animas.a[size_t(cmd.D)].tint = BlendRGB565(0xFFFF, 0, t);
}

}  // namespace

void ResetScriptShadowsForScene() {
  for (size_t i = 0; i < specialShadows.size(); ++i) {
    PersonShadowData& s = PersonShadows.p[i];
    if (s.ownPicture && s.picture == specialShadows[i].data()) {
      s.ownPicture = 0;
      s.picture = nullptr;
      s.pictureBytes = 0;
    }
    s.scriptPlaced = 0;
    specialShadows[i].clear();
    specialShadows[i].shrink_to_fit();
  }
  HeroShadows.scriptPlaced = 0;
  AnimaShadowTies.fill({});
  ShadowSettings.clipWindowElement = -1;
}

void RegisterShadowCommands(MacroHandlerTable& t) {
  t[op::SHADOWBY] = ShadowBy;
  t[op::SETSHADOW] = SetShadow;
  t[op::BRIGHTNESS] = Brightness;
  t[op::BRIGHTNESSE] = BrightnessE;
  t[op::SETDARKNESSANIMA] = SetDarknessAnima;
  t[op::MINSHADOW] = MinShadow;
  t[op::MAXSHADOW] = MaxShadow;
  t[op::PUTSHADOW] = PutShadow;
  t[op::ANIMASHADOW] = AnimaShadow;
  t[op::SHIFTSHADOWP] = ShiftShadow;
  t[op::SETSPECSHADOW] = SetSpecialShadow;
  t[op::SHOWSHADOW] = ShowShadow;
  t[op::SHADOWSTATUS] = ShadowStatus;
  t[op::HIDESHADOW] = HideShadow;
  t[op::SHADOWONE] = ShadowOne;
}
