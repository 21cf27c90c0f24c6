// The commands that pose, turn, hide and order the hero and the persons, and the switches
// of their walks: what the game loop's frame step and the walk orders read afterwards.
#include <algorithm>

#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/validate.h"
#include "script/variables.h"

namespace {

namespace op {
inline constexpr uint16_t HIDE = 10;
inline constexpr uint16_t SHOWFRAME = 16;
inline constexpr uint16_t POVERE = 29;
inline constexpr uint16_t MOVEAR = 38;
inline constexpr uint16_t SETFRAME = 39;
inline constexpr uint16_t SETCHKPRIOR = 52;
inline constexpr uint16_t SETPERSPY = 55;
inline constexpr uint16_t MOVEP = 56;
inline constexpr uint16_t SHOWFRAMEDIR = 80;
inline constexpr uint16_t LOOKTO = 97;
inline constexpr uint16_t GETPERSONX = 98;
inline constexpr uint16_t GETPERSONY = 99;
inline constexpr uint16_t LOCKWALK = 101;
inline constexpr uint16_t UNLOCKWALK = 102;
inline constexpr uint16_t SETDIRWALK = 106;
inline constexpr uint16_t POINTROTATE = 109;
inline constexpr uint16_t PINAREA = 123;
inline constexpr uint16_t VOSKTEMPO = 132;
inline constexpr uint16_t RELATIVEMULP = 138;
}  // namespace op

static_assert(FindMacroCommandShape("HIDE")->number == op::HIDE);
static_assert(FindMacroCommandShape("SHOWFRAME")->number == op::SHOWFRAME);
static_assert(FindMacroCommandShape("PUNDERP")->number == opcode::PUNDERP);
static_assert(FindMacroCommandShape("PUNDERE")->number == opcode::PUNDERE);
static_assert(FindMacroCommandShape("WALKTODIR")->number == opcode::WALKTODIR);
static_assert(FindMacroCommandShape("POVERE")->number == op::POVERE);
static_assert(FindMacroCommandShape("MOVEAR")->number == op::MOVEAR);
static_assert(FindMacroCommandShape("SETFRAME")->number == op::SETFRAME);
static_assert(FindMacroCommandShape("SETCHKPRIOR")->number == op::SETCHKPRIOR);
static_assert(FindMacroCommandShape("SETPERSPY")->number == op::SETPERSPY);
static_assert(FindMacroCommandShape("MOVEP")->number == op::MOVEP);
static_assert(FindMacroCommandShape("SHOWFRAMEDIR")->number == op::SHOWFRAMEDIR);
static_assert(FindMacroCommandShape("STAY")->number == opcode::STAY);
static_assert(FindMacroCommandShape("LOOKTO")->number == op::LOOKTO);
static_assert(FindMacroCommandShape("ROTATETO")->number == opcode::ROTATETO);
static_assert(FindMacroCommandShape("GETPERSONX")->number == op::GETPERSONX);
static_assert(FindMacroCommandShape("GETPERSONY")->number == op::GETPERSONY);
static_assert(FindMacroCommandShape("PINAREA")->number == op::PINAREA);
static_assert(FindMacroCommandShape("LOCKWALK")->number == op::LOCKWALK);
static_assert(FindMacroCommandShape("UNLOCKWALK")->number == op::UNLOCKWALK);
static_assert(FindMacroCommandShape("SETDIRWALK")->number == op::SETDIRWALK);
static_assert(FindMacroCommandShape("POINTROTATE")->number == op::POINTROTATE);
static_assert(FindMacroCommandShape("VOSKTEMPO")->number == op::VOSKTEMPO);
static_assert(FindMacroCommandShape("RELATIVEMULP")->number == op::RELATIVEMULP);

// The walk cycle has twelve frames; the mirrored half starts six frames on.
constexpr int16_t kWalkFrames = 12;
constexpr int16_t kMirroredFrames = 6;

int16_t NumberOrVariable(int16_t value, int16_t flag) { return flag ? ReadVariable(value) : value; }

// The screen object of the hero (102) or of a person of the scene; 0 for anything else.
uint16_t FigureObject(int16_t figure) {
  if (figure == kHeroPerson) return HeroMotion.heroObject;
  return ValidPerson(figure) ? Persons.p[size_t(figure)].objectId : uint16_t{0};
}
uint16_t ElementObject(int16_t element) {
  return ValidElement(element) ? SceneElements.e[size_t(element)].objectId : uint16_t{0};
}

// Moves object a one list place at a time until it lies just below b (below: true) or
// just above it. A move that changes nothing (the renderer keeps the last place for
// itself) ends the loop, and it never runs more moves than the list has places.
void OrderAgainst(uint16_t a, uint16_t b, bool below) {
  if (a == 0 || b == 0 || a == b) return;
  for (int16_t n = 0; n < ScreenObjectList.Count; ++n) {
    const int16_t ia = FindSprite(a), ib = FindSprite(b);
    if (ia < 0 || ib < 0 || (below ? ia < ib : ia > ib)) return;
    if (below)
      SpriteBackward(a);
    else
      SpriteForward(a);
    if (FindSprite(a) == ia) return;
  }
}

void Hide(int16_t, MacroCommand& cmd) {
  if (cmd.A == kHeroPerson) {
    if (HeroMotion.heroObject) HideSprite(HeroMotion.heroObject);
    if (HeroMotion.shadowObject && !HeroShadows.scriptPlaced) HideSprite(HeroMotion.shadowObject);
    return;
  }
  if (!ValidPerson(cmd.A)) return;
  const Person& p = Persons.p[size_t(cmd.A)];
  const PersonShadowData& shadow = PersonShadows.p[size_t(cmd.A)];
  if (p.objectId) HideSprite(p.objectId);
  if (shadow.objectId && !shadow.scriptPlaced) HideSprite(shadow.objectId);
}

// The person's frame A is drawn once by the next frame step, without a step of its walk.
void ShowFrame(int16_t, MacroCommand& cmd) {
  if (!ValidPerson(cmd.B)) return;
  Person& p = Persons.p[size_t(cmd.B)];
  if (cmd.A < 0 || cmd.A >= std::min<int16_t>(p.framesPerDirection, kMaxPersonFrames)) return;
  p.frame = cmd.A;
  p.forcedUpdate = 1;
}

void PersonUnderPerson(int16_t, MacroCommand& cmd) {
  OrderAgainst(FigureObject(cmd.A), FigureObject(cmd.B), true);
}
void PersonUnderElement(int16_t, MacroCommand& cmd) {
  OrderAgainst(FigureObject(cmd.A), ElementObject(cmd.B), true);
}
void PersonOverElement(int16_t, MacroCommand& cmd) {
  OrderAgainst(FigureObject(cmd.A), ElementObject(cmd.B), false);
}

// A straight walk that ends facing the direction given rather than the heading.
void WalkToDirection(int16_t macro, MacroCommand& cmd) {
  const int16_t x = NumberOrVariable(cmd.A, cmd.E), y = NumberOrVariable(cmd.B, cmd.F);
  if (cmd.D == kHeroPerson) {
    if (!HeroMotion.shownInScene) FaceHeroToPoint(x, y, 1);
    // No route: the walk ends at its one point, not at a waypoint left from an earlier walk.
    WalkPath.count = 0;
    WalkPath.current = 0;
    HeroWalk.forcedDirection = 1;
    HeroWalk.forcedCode = cmd.C;
    WalkHeroTowardPoint(x, y);
    // One already there would never end, so only a walk that started holds the macro.
    if (HeroMotion.walking) {
      HeroWalk.owner = AddPendingAction(macro, cmd.mode);
      HeroWalk.ownerWaits = 1;
    }
    return;
  }
  if (!ValidPerson(cmd.D)) return;
  Person& p = Persons.p[size_t(cmd.D)];
  p.forcedDirection = 1;
  p.forcedCode = cmd.C;
  StartPersonWalk(cmd.D, x, y);
  p.owner = AddPendingAction(macro, cmd.mode);
}

// A move of the hero relative to the way he faces; D chooses how the sign follows his
// facing and the facing before it. A D without a meaning moves nothing.
void MoveAround(int16_t, MacroCommand& cmd) {
  if (cmd.C != kHeroPerson) return;
  const bool faces = HeroMotion.facing == 1, faced = HeroMotion.previousFacing == 1;
  int16_t sign = 0;
  switch (cmd.D) {
    case 0: sign = 1; break;
    case 1: sign = -1; break;
    case 2: sign = faces ? 1 : -1; break;
    case 3: sign = faces && faced ? 1 : -1; break;
    case 4: sign = faced ? 1 : -1; break;
    case -3: sign = HeroMotion.facing == -1 || HeroMotion.previousFacing == -1 ? 1 : -1; break;
    default: return;
  }
  const float s = HeroMotion.scale;
  HeroState.x += float(cmd.A) * s * float(sign);
  HeroState.y += float(cmd.B) * s;
  if (!HeroMotion.fixedScale) HeroMotion.scale = HeroPerspectiveScale(HeroState.y);
}

int16_t Mirrored(int16_t frame) { return int16_t((frame + kMirroredFrames) % kWalkFrames); }

// The walk-frame index; a frame outside the cycle, or a B without a meaning, changes nothing.
void SetFrame(int16_t, MacroCommand& cmd) {
  const int16_t a = cmd.A;
  if (a < 0 || a >= kWalkFrames) return;
  if (cmd.C == kHeroPerson) {
    switch (cmd.B) {
      case 0: HeroMotion.walkFrame = a; break;
      case 2: HeroMotion.walkFrame = HeroMotion.facing == 1 ? a : Mirrored(a); break;
      case 4:
        --HeroMotion.previousFacing;
        HeroMotion.walkFrame = HeroMotion.previousFacing == 0 ? Mirrored(a) : a;
        break;
      default: break;
    }
    return;
  }
  if (!ValidPerson(cmd.C)) return;
  Person& p = Persons.p[size_t(cmd.C)];
  switch (cmd.B) {
    case 0: p.frame = a; break;
    case 2: p.frame = p.mirror == 1 ? a : Mirrored(a); break;
    case 4: p.frame = p.mirrorBeforeWalk == 1 ? a : Mirrored(a); break;
    default: break;
  }
}

void SetCheckPriority(int16_t, MacroCommand& cmd) {
  const uint8_t on = cmd.A != 0;
  if (cmd.B == kHeroPerson)
    HeroMotion.depthSorting = on;
  else if (ValidPerson(cmd.B))
    Persons.p[size_t(cmd.B)].depthSorting = on;
}

// The horizon only; the scale follows at the next change of y.
void SetPerspectiveY(int16_t, MacroCommand& cmd) {
  if (cmd.B == kHeroPerson)
    WalkDepth.horizon = cmd.A;
  else if (ValidPerson(cmd.B))
    Persons.p[size_t(cmd.B)].horizon = cmd.A;
}

void MovePerson(int16_t, MacroCommand& cmd) {
  if (cmd.C == kHeroPerson) {
    HeroState.x += float(cmd.A);
    HeroState.y += float(cmd.B);
  } else if (ValidPerson(cmd.C)) {
    Person& p = Persons.p[size_t(cmd.C)];
    p.x += float(cmd.A);
    p.y += float(cmd.B);
  }
}

void Ignore(int16_t, MacroCommand&) {}

void Stay(int16_t macro, MacroCommand& cmd) { TurnHeroForMacro(cmd.s1, macro); }

// The hero faces the point; a standing hero, or one whose pose changes, turns to it and
// stops walking, and a walking hero who already faces that way stands. ROTATETO does it
// only once the hero has been shown, and holds its macro for the turn.
void FacePoint(int16_t macro, MacroCommand& cmd, bool waits) {
  const int16_t x = NumberOrVariable(cmd.A, cmd.C), y = NumberOrVariable(cmd.B, cmd.D);
  if (waits && !HeroMotion.shownInScene) return;
  const int16_t oldPoseSet = HeroMotion.poseSet, oldFacing = HeroMotion.facing;
  const uint8_t wasWalking = HeroMotion.walking;
  const uint8_t firstVariant = HeroTurnVariantFirst();
  FaceHeroToPoint(x, y, 1);
  if (!wasWalking || HeroMotion.poseSet != oldPoseSet || HeroMotion.facing != oldFacing) {
    TurnHero(HeroMotion.poseSet, HeroMotion.facing, oldPoseSet, oldFacing, firstVariant);
    HeroMotion.walking = 0;
    if (waits && HeroMotion.turning) HeroMotion.turnOwner = AddPendingAction(macro, '-');
  } else {
    ShowHeroStanding(HeroMotion.poseSet);
  }
}
void LookTo(int16_t macro, MacroCommand& cmd) { FacePoint(macro, cmd, false); }
void RotateTo(int16_t macro, MacroCommand& cmd) { FacePoint(macro, cmd, true); }

// The hero's place is VOSKX and VOSKY; these read a person's.
void GetPersonX(int16_t, MacroCommand& cmd) {
  if (ValidPerson(cmd.A) && ValidVariable(cmd.B))
    WriteVariable(cmd.B, TruncToI16(Persons.p[size_t(cmd.A)].x));
}
void GetPersonY(int16_t, MacroCommand& cmd) {
  if (ValidPerson(cmd.A) && ValidVariable(cmd.B))
    WriteVariable(cmd.B, TruncToI16(Persons.p[size_t(cmd.A)].y));
}

void PersonInArea(int16_t, MacroCommand& cmd) {
  if (!ValidVariable(cmd.C)) return;
  float x = 0.0f, y = 0.0f;
  if (cmd.A == kHeroPerson) {
    x = HeroState.x;
    y = HeroState.y;
  } else if (ValidPerson(cmd.A)) {
    x = Persons.p[size_t(cmd.A)].x;
    y = Persons.p[size_t(cmd.A)].y;
  } else {
    return;
  }
  WriteVariable(cmd.C, PointInArea(cmd.B, TruncToI16(x), TruncToI16(y)) ? 1 : 0);
}

void LockWalk(int16_t, MacroCommand&) { PlayState.walkingAllowed = 0; }
void UnlockWalk(int16_t, MacroCommand&) { PlayState.walkingAllowed = 1; }

void SetDirectionWalk(int16_t, MacroCommand& cmd) {
  if (ValidPerson(cmd.C)) Persons.p[size_t(cmd.C)].walkDirectionFlag = cmd.A;
}

// Both the option and the value every StopOtherMacros gives it back.
void PointRotate(int16_t, MacroCommand& cmd) {
  HeroMotion.turnAtWaypoints = uint8_t(cmd.A);
  HeroMotion.turnAtWaypointsSaved = uint8_t(cmd.A);
}

// The compiler turned "FREE" into 0 and any other word into 1.
void HeroTempo(int16_t, MacroCommand& cmd) { HeroMotion.tempoFixed = cmd.A != 0; }

// A person's own scale factor; for the hero, his shadow's.
void RelativeScale(int16_t, MacroCommand& cmd) {
  if (cmd.A == kHeroPerson)
    ShadowSettings.heroScale = cmd.R;
  else if (ValidPerson(cmd.A))
    Persons.p[size_t(cmd.A)].ownScale = cmd.R;
}

}  // namespace

// Entered by RegisterHeroCommands.
void RegisterHeroPoseCommands(MacroHandlerTable& t);
void RegisterHeroPoseCommands(MacroHandlerTable& t) {
  t[op::HIDE] = Hide;
  t[op::SHOWFRAME] = ShowFrame;
  t[opcode::PUNDERP] = PersonUnderPerson;
  t[opcode::PUNDERE] = PersonUnderElement;
  t[opcode::WALKTODIR] = WalkToDirection;
  t[op::POVERE] = PersonOverElement;
  t[op::MOVEAR] = MoveAround;
  t[op::SETFRAME] = SetFrame;
  t[op::SETCHKPRIOR] = SetCheckPriority;
  t[op::SETPERSPY] = SetPerspectiveY;
  t[op::MOVEP] = MovePerson;
  t[op::SHOWFRAMEDIR] = Ignore;
  t[opcode::STAY] = Stay;
  t[op::LOOKTO] = LookTo;
  t[opcode::ROTATETO] = RotateTo;
  t[op::GETPERSONX] = GetPersonX;
  t[op::GETPERSONY] = GetPersonY;
  t[op::PINAREA] = PersonInArea;
  t[op::LOCKWALK] = LockWalk;
  t[op::UNLOCKWALK] = UnlockWalk;
  t[op::SETDIRWALK] = SetDirectionWalk;
  t[op::POINTROTATE] = PointRotate;
  t[op::VOSKTEMPO] = HeroTempo;
  t[op::RELATIVEMULP] = RelativeScale;
}
