// The commands that place, walk, turn, pose and order the hero and the scene's persons.
#include <algorithm>

#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/validate.h"
#include "script/variables.h"

namespace {

namespace op {
inline constexpr uint16_t SETPERSONDATA = 4;
inline constexpr uint16_t STAYDEF = 81;
inline constexpr uint16_t CHKDISTANCE = 151;
}  // namespace op

static_assert(FindMacroCommandShape("SETPOSITION")->number == opcode::SETPOSITION);
static_assert(FindMacroCommandShape("SETPERSONDATA")->number == op::SETPERSONDATA);
static_assert(FindMacroCommandShape("WALKTO")->number == opcode::WALKTO);
static_assert(FindMacroCommandShape("STAYDEF")->number == op::STAYDEF);
static_assert(FindMacroCommandShape("CHKDISTANCE")->number == op::CHKDISTANCE);

// The scale values SETPERSONDATA gives a meaning of their own.
constexpr float kFrozenScale = 3.0f;
constexpr float kFullSize = 2.0f;

// A number, or the value of the variable it names when the flag is set.
int16_t NumberOrVariable(int16_t value, int16_t flag) { return flag ? ReadVariable(value) : value; }

// A person's perspective scale where it stands (its own horizon, base y and factor).
float PersonScaleAt(const Person& p) {
  return PerspectiveScale(p.y, p.horizon, p.baseY, p.factor);
}

void SetPosition(int16_t, MacroCommand& cmd) {
  const int16_t x = NumberOrVariable(cmd.A, cmd.E), y = NumberOrVariable(cmd.B, cmd.D);
  if (cmd.C == kHeroPerson) {
    HeroState.x = float(x);
    HeroState.y = float(y);
    WriteVariable(WellKnownVariables.voskX, x);
    WriteVariable(WellKnownVariables.voskY, y);
    if (!HeroMotion.fixedScale) HeroMotion.scale = HeroPerspectiveScale(HeroState.y);
    return;
  }
  if (!ValidPerson(cmd.C)) return;
  Person& p = Persons.p[size_t(cmd.C)];
  p.x = float(x);
  p.y = float(y);
  if (!p.fixedScale)
    PersonShadows.p[size_t(cmd.C)].perspectiveScale =
        p.scaleOne ? 1.0f : std::clamp(PersonScaleAt(p), 0.01f, 1.0f);
}

void SetPersonData(int16_t, MacroCommand& cmd) {
  if (cmd.D == kHeroPerson) {
    HeroMotion.frameDelay = cmd.A;
    ScenePerspective.baseY = cmd.B;
    HeroWalk.stepLength = uint16_t(cmd.C);
    if (cmd.R == kFrozenScale) {
      HeroMotion.fixedScale = 1;
      return;
    }
    HeroMotion.fixedScale = 0;
    if (cmd.R == kFullSize) {
      HeroMotion.scaleOne = 1;
      return;
    }
    HeroMotion.scaleOne = 0;
    ScenePerspective.factor = cmd.R;
    HeroMotion.scale = HeroPerspectiveScale(HeroState.y);
    return;
  }
  if (!ValidPerson(cmd.D)) return;
  Person& p = Persons.p[size_t(cmd.D)];
  p.frameDelay = cmd.A;
  p.baseY = cmd.B;
  p.speed = uint16_t(cmd.C);
  if (cmd.R == kFrozenScale) {
    p.fixedScale = 1;
    return;
  }
  p.fixedScale = 0;
  if (cmd.R == kFullSize) {
    p.scaleOne = 1;
    return;
  }
  p.scaleOne = 0;
  p.factor = cmd.R;
  // A person's scale from this command is not held within bounds; drawing holds it.
  PersonShadows.p[size_t(cmd.D)].perspectiveScale = PersonScaleAt(p);
}

// The hero's walk of WALKTO: a route over the floor round the objects that ends at the
// outline, then at the point, when the point lies inside an obstacle.
void WalkHeroByScript(int16_t x, int16_t y) {
  if (PlanHeroRoute(x, y, 0) && WalkPath.count >= 2)
    HeadAlongRoute();
  else
    WalkHeroTowardPoint(x, y);
}

void WalkTo(int16_t macro, MacroCommand& cmd) {
  const int16_t x = NumberOrVariable(cmd.A, cmd.E), y = NumberOrVariable(cmd.B, cmd.D);
  if (cmd.C == kHeroPerson) {
    HeroWalk.forcedDirection = 0;  // a WALKTODIR before chose its own end direction
    if (!HeroMotion.shownInScene) FaceHeroToPoint(x, y, 1);
    WalkHeroByScript(x, y);
    // Only a walk that started holds the macro: one already there would never end.
    if (HeroMotion.walking) {
      HeroWalk.owner = AddPendingAction(macro, cmd.mode);
      HeroWalk.ownerWaits = 1;
    }
    return;
  }
  if (!ValidPerson(cmd.C)) return;
  Persons.p[size_t(cmd.C)].forcedDirection = 0;
  StartPersonWalk(cmd.C, x, y);
  Persons.p[size_t(cmd.C)].owner = AddPendingAction(macro, cmd.mode);
}

void StayDef(int16_t, MacroCommand&) { ShowHeroStanding(HeroMotion.poseSet); }

void CheckDistance(int16_t, MacroCommand& cmd) {
  if (ValidPerson(cmd.A)) Persons.p[size_t(cmd.A)].nearnessCheck = cmd.B != 0;
}

}  // namespace

// The poses, turns, depth order and walk switches (script/herocommands2.cpp).
void RegisterHeroPoseCommands(MacroHandlerTable& t);

void RegisterHeroCommands(MacroHandlerTable& t) {
  RegisterHeroPoseCommands(t);
  t[opcode::SETPOSITION] = SetPosition;
  t[op::SETPERSONDATA] = SetPersonData;
  t[opcode::WALKTO] = WalkTo;
  t[op::STAYDEF] = StayDef;
  t[op::CHKDISTANCE] = CheckDistance;
}
