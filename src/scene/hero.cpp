// The hero's facing, turns and standing poses: the pure mappings from headings, names and
// forced codes, the turn transition table, and the drawing of a standing pose.
#include "scene/hero.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/herowalk.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "script/gameloop.h"

// ---------------------------------------------------------------- pure mappings

int16_t HeadingToPoint(float rx, float ry, float tx, float ty, float* radians) {
  // The heading is 0 for a target to the right and grows through about 90 straight down, 180 left
  // and 270 straight up, as screen y grows downward. A target on the reference point itself keeps
  // a at 0.
  const float dx = tx - rx;
  // The vertical distance is rescaled before the angle is taken, so the limits that headings are
  // compared with belong to this rescaled plane and not to plain screen angles.
  const float dy = (ty - ry) / kHeadingYFactor;
  float a = 0.0f;
  if (dx != 0.0f) {
    a = std::atan(dy / dx);
  } else if (dy != 0.0f) {
    // Straight up or down: the limit the division would give, without dividing by zero.
    a = dy > 0.0f ? std::atan(INFINITY) : std::atan(-INFINITY);
  }
  // The arctangent covers just the right half, -90 to 90 degrees; a target on the left needs half
  // a turn more. Up and to the left with dy / dx = 1 gives 45, then 225.
  if (tx < rx) a += kHeadingPi;
  if (!std::isfinite(a)) a = 0.0f;  // a reference point that was never a number
  int16_t h = TruncToI16(a * 180.0f / kHeadingPi);
  if (h > 360) h = int16_t(h - 360);
  // Targets up and to the right come out negative: -30 becomes 330.
  if (h < 0) h = int16_t(h + 360);
  // The radians are handed out without the wrap, so a heading of 330 comes with about -0.52 and
  // not with 5.76.
  if (radians) *radians = a;
  return h;
}

// The limits must ascend, since the tests run in order and the first match wins. A heading on a
// shared limit goes to the earlier line: l[3] gives {3, 1}, not {1, 1}. Whatever lies below l[0]
// or above l[7] falls through to {1, -1}, so that one sector spans the wrap from 360 to 0.
HeroPose PoseFromHeading(int16_t h, const std::array<int16_t, 8>& l) {
  if (l[0] <= h && h <= l[1]) return {3, -1};
  if (l[1] < h && h < l[2]) return {0, 1};
  if (l[2] <= h && h <= l[3]) return {3, 1};
  if (l[3] <= h && h <= l[4]) return {1, 1};
  if (l[4] <= h && h <= l[5]) return {4, -1};
  if (l[5] <= h && h <= l[6]) return {2, 1};
  if (l[6] <= h && h <= l[7]) return {4, 1};
  return {1, -1};
}

// The code is the pose set times the facing: -3 is set 3 facing -1, and 2 is set 2 facing 1. Codes
// without a case, -1 among them, give {1, -1}.
HeroPose PoseFromForcedCode(int16_t code) {
  switch (code) {
    case -3: return {3, -1};
    case 0: return {0, 1};
    case 3: return {3, 1};
    case 1: return {1, 1};
    case -4: return {4, -1};
    case 2: return {2, 1};
    case 4: return {4, 1};
    default: return {1, -1};
  }
}

// The comparison is exact, case included. A null or unknown name gives the same pose as "D".
HeroPose PoseFromName(const char* name) {
  struct Named {
    const char* name;
    HeroPose pose;
  };
  // Facing 1 does not mean left throughout: "LD" is {3, 1} but "LU" is {4, -1}. The sign has a
  // meaning only together with its pose set.
  static constexpr Named kNames[] = {
      {"L", {1, 1}},   {"R", {1, -1}},  {"U", {2, 1}},   {"D", {0, 1}},
      {"LU", {4, -1}}, {"RU", {4, 1}},  {"LD", {3, 1}},  {"RD", {3, -1}},
  };
  if (name != nullptr)
    for (const Named& n : kNames)
      if (std::strcmp(name, n.name) == 0) return n.pose;
  return {0, 1};
}

// Linear in y: 0 at the horizon and factor at baseY. With horizon 100, baseY 500 and factor 1, y =
// 300 gives 0.5. Between those lines nothing is clamped and a y above the horizon turns negative,
// so callers must bound the result.
float PerspectiveScale(float y, int16_t horizon, int16_t baseY, float factor) {
  const int32_t span = int32_t{baseY} - horizon;
  if (span == 0) return 1.0f;
  const float s = (y - float(horizon)) * factor / float(span);
  return std::isnan(s) ? 1.0f : s;
}

float HeroPerspectiveScale(float y) {
  const float s = PerspectiveScale(y, WalkDepth.horizon, ScenePerspective.baseY,
                                   ScenePerspective.factor);
  return std::clamp(s, 0.1f, 1.0f);
}

// DrawStandingPose multiplies this into the perspective scale before clamping.
// HeroPerspectiveScale leaves it out.
float PoseScaleCorrection(int16_t p) {
  if (HeroCostume.costume == 0) {
    switch (p) {
      case 0: return 0.978f;
      case 2:
      case 3: return 0.988f;
      case 4: return 1.015f;
      default: return 1.0f;
    }
  }
  switch (p) {
    case 0: return 0.978f;
    case 4: return 1.014f;
    default: return 1.0f;
  }
}

// ---------------------------------------------------------------- the turn table

namespace {

// Which facing an entry plays: the new facing f, the old g, their opposites, or a fixed one.
enum class Fa : uint8_t { F, NF, G, NG, P1, M1 };
// When a row applies.
enum class When : uint8_t { Any, Opposite, Same, LeftToRight, RightToLeft };

// The row indexes HeroCostume.turns; the facing is resolved by FacingOf when the sequence is
// built.
struct TurnStep {
  int8_t row;
  Fa facing;
};
struct TurnSteps {
  uint8_t count;
  TurnStep s[4];
};
// from is the old pose set and to the new one. A nonzero firstVariant picks first, otherwise
// second is taken.
struct TurnRule {
  int8_t from, to;
  When when;
  TurnSteps first, second;  // second.count 0: the same as the first
};

constexpr TurnSteps kSame{0, {}};
using enum Fa;

// With facings of 1 and -1, each change of pose set has a row, and so does a reversal within sets
// 1, 3 and 4. Sets 0 and 2 have none for a reversal, which therefore yields an empty sequence. For
// 0 to 1 with new facing 1, the first variant plays rows 2 and 3 at facing -1, the second rows 17
// and 18 at facing 1.
constexpr TurnRule kTurnRules[] = {
    {0, 1, When::Any, {2, {{2, NF}, {3, NF}}}, {2, {{17, F}, {18, F}}}},
    {2, 1, When::Any, {2, {{6, F}, {7, F}}}, {2, {{13, F}, {14, F}}}},
    {1, 2, When::Any, {2, {{4, NG}, {5, NG}}}, {2, {{19, G}, {20, G}}}},
    {1, 0, When::Any, {2, {{0, G}, {1, G}}}, {2, {{15, G}, {16, G}}}},
    {4, 4, When::Opposite, {2, {{5, G}, {6, G}}}, {2, {{20, F}, {13, G}}}},
    {3, 4, When::Opposite, {2, {{3, F}, {4, F}}}, {2, {{18, NF}, {19, NF}}}},
    {4, 3, When::Opposite, {2, {{7, F}, {0, F}}}, {2, {{14, F}, {15, F}}}},
    {3, 3, When::Opposite, {2, {{1, G}, {2, G}}}, {2, {{16, G}, {17, F}}}},
    {1, 3, When::Same, {1, {{0, F}}}, {1, {{15, F}}}},
    {1, 3, When::Opposite, {3, {{15, G}, {16, G}, {17, F}}}, kSame},
    {3, 0, When::Any, {1, {{1, G}}}, {1, {{16, G}}}},
    {0, 3, When::Any, {1, {{2, NF}}}, {1, {{17, F}}}},
    {3, 1, When::Same, {1, {{3, NF}}}, {1, {{18, F}}}},
    {3, 1, When::Opposite, {3, {{16, NF}, {17, F}, {18, F}}}, kSame},
    {1, 4, When::Opposite, {1, {{4, F}}}, {1, {{19, NF}}}},
    {1, 4, When::Same, {3, {{19, F}, {20, F}, {13, NF}}}, kSame},
    {4, 2, When::Any, {1, {{5, G}}}, {1, {{20, NG}}}},
    {2, 4, When::Any, {1, {{6, NF}}}, {1, {{13, NF}}}},
    {4, 1, When::Opposite, {1, {{7, F}}}, {1, {{14, F}}}},
    {4, 1, When::Same, {3, {{20, NF}, {13, F}, {14, F}}}, kSame},
    {1, 1, When::RightToLeft, {1, {{8, M1}}}, {4, {{15, P1}, {16, P1}, {17, M1}, {18, M1}}}},
    {1, 1, When::LeftToRight, {1, {{8, P1}}}, {4, {{19, M1}, {20, M1}, {13, P1}, {14, P1}}}},
    {0, 2, When::Any, {1, {{10, P1}}}, {4, {{17, P1}, {18, P1}, {19, P1}, {20, P1}}}},
    {2, 0, When::Any, {1, {{9, P1}}}, {4, {{13, P1}, {14, P1}, {15, P1}, {16, P1}}}},
    // 4 -> 3 with an unchanged facing: the walk plays a fourth row first (below).
    {4, 3, When::Same, {3, {{13, F}, {14, F}, {15, F}}}, kSame},
    {3, 4, When::Same, {4, {{16, F}, {17, NF}, {18, NF}, {19, NF}}}, kSame},
    {0, 4, When::Any, {3, {{17, NF}, {18, NF}, {19, NF}}}, kSame},
    {2, 3, When::Any, {3, {{13, F}, {14, F}, {15, F}}}, kSame},
    {3, 2, When::Any, {3, {{18, G}, {19, G}, {20, G}}}, kSame},
    {4, 0, When::Any, {3, {{14, NG}, {15, NG}, {16, NG}}}, kSame},
};
static_assert(std::size(kTurnRules) == 30);
constexpr TurnSteps kWalkFourToThree{4, {{20, NF}, {13, F}, {14, F}, {15, F}}};

// f is the new facing and g the old one, so LeftToRight means from -1 to 1.
bool Applies(When w, int16_t f, int16_t g) {
  switch (w) {
    case When::Any: return true;
    case When::Opposite: return f == -g;
    case When::Same: return f == g;
    case When::RightToLeft: return f == -1 && g == 1;
    case When::LeftToRight: return f == 1 && g == -1;
  }
  return false;
}

// Relative facings let one table row serve a turn and its mirror image.
int16_t FacingOf(Fa a, int16_t f, int16_t g) {
  switch (a) {
    case F: return f;
    case NF: return int16_t(-f);
    case G: return g;
    case NG: return int16_t(-g);
    case P1: return 1;
    case M1: return -1;
  }
  return 1;
}

}  // namespace

// Going from set 1 facing 1 to set 3 facing -1 matches the Opposite row. Its second variant is
// empty, so either variant gives row 15 at 1, row 16 at 1, then row 17 at -1. Without a matching
// row the count stays as HeroTurnSequence initialises it.
HeroTurnSequence TurnSequence(int16_t newPoseSet, int16_t f, int16_t oldPoseSet, int16_t g,
                              uint8_t firstVariant, bool fromWalk) {
  HeroTurnSequence out;
  for (const TurnRule& r : kTurnRules) {
    if (r.from != oldPoseSet || r.to != newPoseSet || !Applies(r.when, f, g)) continue;
    const TurnSteps* steps = firstVariant || r.second.count == 0 ? &r.first : &r.second;
    // This replaces the chosen steps whatever the variant, and adds row 20 with the negated facing
    // in front of 13, 14 and 15.
    if (fromWalk && r.from == 4 && r.to == 3 && r.when == When::Same) steps = &kWalkFourToThree;
    for (uint8_t k = 0; k < steps->count; ++k)
      out.e[k] = {steps->s[k].row, 0, FacingOf(steps->s[k].facing, f, g)};
    out.count = steps->count;
    break;
  }
  return out;
}

uint8_t HeroTurnVariantFirst() {
  return (HeroMotion.walking || HeroWalk.hasMoved) && !HeroMotion.turnAtWaypoints &&
         HeroCostume.costume == 0;
}

// An empty request returns before touching anything, so a turn already queued goes on. Otherwise
// the old queue is overwritten from its start, and entries beyond kMaxTurnEntries are dropped.
// Rows are not checked here; QueueTurnFromTable does that first.
void QueueHeroTurn(int16_t count, const HeroTurnEntry* entries) {
  if (count <= 0 || entries == nullptr) return;
  const int16_t n = std::min(count, kMaxTurnEntries);
  HeroMotion.turning = 1;
  HeroMotion.footstepAtTurn = 1;
  for (int16_t k = 0; k < n; ++k) HeroMotion.turnQueue[size_t(k)] = entries[k];
  HeroMotion.turnCount = uint8_t(n);
  HeroMotion.turnIndex = 0;
  // The current row, frame and facing must match entry 0 at once, because turnIndex already points
  // there.
  HeroMotion.turnRow = entries[0].row;
  HeroMotion.turnFrame = entries[0].frame;
  HeroMotion.turnFacing = entries[0].facing;
}

void QueueTurnFromTable(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet,
                        int16_t oldFacing, uint8_t firstVariant, bool fromWalk) {
  const HeroTurnSequence all =
      TurnSequence(newPoseSet, newFacing, oldPoseSet, oldFacing, firstVariant, fromWalk);
  std::array<HeroTurnEntry, kMaxTurnEntries> kept{};
  int16_t n = 0;
  for (int16_t k = 0; k < all.count; ++k) {
    const HeroTurnEntry& e = all.e[size_t(k)];
    // Rows for which the costume has no frames are left out and the gap is closed: 15, 16, 17
    // without frames in 16 becomes 15, 17. If none remain, no turn is queued.
    if (e.row >= 0 && e.row < kHeroTurnRows && HeroCostume.turns[size_t(e.row)].frameCount > 0)
      kept[size_t(n++)] = e;
  }
  QueueHeroTurn(n, kept.data());
}

void TurnHero(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet, int16_t oldFacing,
              uint8_t firstVariant) {
  // The owner and the walk are cleared even when the pose does not change. HeroTurnVariantFirst
  // reads walking, so its answer must be taken before this call. The new pose set and facing are
  // not stored here.
  HeroMotion.turnOwner = {};
  HeroMotion.walking = 0;
  if (newPoseSet == oldPoseSet && newFacing == oldFacing) return;
  QueueTurnFromTable(newPoseSet, newFacing, oldPoseSet, oldFacing, firstVariant, false);
}

// ---------------------------------------------------------------- facing

void FaceHeroToPoint(int16_t x, int16_t y, uint8_t feet) {
  // Without feet the heading is measured from a point 150 scaled pixels higher: y = 400 at scale
  // 0.5 gives 325.
  const float ry = feet ? HeroState.y : HeroState.y - 150.0f * HeroMotion.scale;
  const HeroPose pose =
      PoseFromHeading(HeadingToPoint(HeroState.x, ry, float(x), float(y)), HeroWalk.headingLimits);
  HeroMotion.poseSet = pose.poseSet;
  HeroMotion.facing = pose.facing;
}

namespace {

void MarkHeroShown() {
  PlayState.heroShown = 1;
  HeroMotion.shownInScene = 1;
}

// Draws standing pose p (light, scale, picture, shadow) and leaves HeroMotion.scale at the
// scale it was drawn at; the caller restores the stored one. With sorted, the hero's object
// is re-sorted against the obstacles before the shadow is drawn.
void DrawStandingPose(int16_t p, bool sorted, bool setFields);

}  // namespace

void FaceHeroByName(const char* name, uint8_t redraw) {
  const HeroPose pose = PoseFromName(name);
  HeroMotion.poseSet = pose.poseSet;
  HeroMotion.facing = pose.facing;
  MarkHeroShown();
  // DrawStandingPose overwrites the scale with the drawn one, so it is saved here and put back
  // below.
  const float stored = HeroMotion.scale;
  if (redraw) DrawStandingPose(HeroMotion.poseSet, false, false);
  HeroMotion.scale = stored;
  // Drawing leaves ScreenReady at 0; it may be raised only once the pose is finished.
  ScreenObjectList.ScreenReady = 1;
  HeroMotion.walking = 0;
  HeroWalk.hasMoved = 0;
}

// ---------------------------------------------------------------- standing

namespace {

// The hero's object moves back (forward) in the list until it stands n places lower (higher).
void MoveHeroObject(int16_t places) {
  for (int16_t k = 0; k < places; ++k) SpriteBackward(HeroMotion.heroObject);
  for (int16_t k = 0; k > places; --k) SpriteForward(HeroMotion.heroObject);
}

bool IsShadowObject(uint16_t id) {
  // Id 0 means no object and would otherwise match a shadow field that holds none.
  if (id == 0) return false;
  if (id == HeroMotion.shadowObject || id == HeroMotion.insertionShadowObject) return true;
  const int16_t persons = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < persons; ++i)
    if (PersonShadows.p[size_t(i)].objectId == id) return true;
  return false;
}

// The obstacle element whose object is id, or -1.
int16_t ObstacleOfObject(uint16_t id) {
  const int16_t count = std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
  for (int16_t e = 0; e < count; ++e) {
    const SceneElement& el = SceneElements.e[size_t(e)];
    // The first element with this id decides, even if it is no obstacle.
    if (el.objectId == id && id != 0) return el.obstacle ? e : -1;
  }
  return -1;
}

void SortHeroAgainstObstacles() {
  // A copy: the moves below do not compose, but the list of ids must not change under us.
  const CoveringIdList covering = ScreenObjectList.CoveringIds;
  // The list is read up to its capacity at most, whatever the stored count says.
  const uint16_t n = std::min<uint16_t>(covering.Count, uint16_t(kMaxScreenObjects));
  const int16_t hx = TruncToI16(HeroState.x), hy = TruncToI16(HeroState.y);
  for (uint16_t k = 0; k < n; ++k) {
    const uint16_t id = covering.Ids[k];
    if (ShadowSettings.on && IsShadowObject(id)) continue;
    const int16_t e = ObstacleOfObject(id);
    if (e < 0) continue;
    const SceneElement& el = SceneElements.e[size_t(e)];
    // Both places are looked up anew for each obstacle, since an earlier move shifts objects in
    // the list.
    const int16_t ph = FindSprite(HeroMotion.heroObject), pc = FindSprite(id);
    if (ph < 0 || pc < 0) continue;
    // A lower index lies further back. With the hero at 7 and the obstacle at 4, he moves back 3
    // places and ends up behind it; the opposite case passes a negative count and moves him
    // forward.
    if (IsAboveOutline(hy, el) && pc < ph) {
      MoveHeroObject(int16_t(ph - pc));
    } else if (IsBelowOutline(hy, el) && pc > ph) {
      MoveHeroObject(int16_t(ph - pc));
    } else {
      // When the tests above cause no move, the edges decide. Top and bottom both true, or both
      // false, leave the order alone.
      const bool top = TestOutlineTopEdges(hx, hy, el), bottom = TestOutlineBottomEdges(hx, hy, el);
      if (top && !bottom) {
        if (pc < ph) MoveHeroObject(int16_t(ph - pc));
      } else if (bottom && !top) {
        if (pc > ph) MoveHeroObject(int16_t(ph - pc));
      }
    }
  }
}

void DrawStandingPose(int16_t p, bool sorted, bool setFields) {
  const bool known = p >= 0 && p < kHeroPoseSets;
  // For an unknown pose no figure is drawn and the anchors are 0, but the scale, the sorting and
  // the shadow steps still run.
  const StandingPose* pose = known ? &HeroCostume.standing[size_t(p)] : nullptr;
  const int16_t ax = pose ? (HeroMotion.facing == -1 ? pose->xAnchorMirrored : pose->xAnchor) : 0;
  const int16_t ay = pose ? pose->yAnchor : 0;
  if (setFields) {
    HeroMotion.standingAnchorX = ax;
    HeroMotion.standingAnchorY = ay;
  }
  LightHeroStanding();
  ScreenObjectList.ScreenReady = 0;
  HeroWalk.hasMoved = 0;
  // A fixed scale skips the perspective, while scaleOne below overrides both. In costume 0, pose 0
  // at perspective 0.5 gives 0.489; pose 4 at 1.0 gives 1.015, which is clamped to 1.
  if (!HeroMotion.fixedScale) {
    const float s = PerspectiveScale(HeroState.y, WalkDepth.horizon, ScenePerspective.baseY,
                                     ScenePerspective.factor);
    HeroMotion.scale = std::clamp(PoseScaleCorrection(p) * s, 0.1f, 1.0f);
  }
  if (HeroMotion.scaleOne) HeroMotion.scale = 1.0f;
  // A scale a script stored is drawn within the figure's bounds, so no picture outgrows
  // its buffer and no size turns negative; the stored value is put back by the caller.
  float drawn = HeroMotion.scale;
  // Written as a negation so that a scale that is not a number also becomes 0.1.
  if (!(drawn >= 0.1f)) drawn = 0.1f;
  if (drawn > 1.0f) drawn = 1.0f;
  HeroMotion.scale = drawn;
  if (pose && pose->bytes > 0)
    DrawHeroFrame(pose->picture.data(), pose->bytes, ax, ay, drawn, HeroMotion.facing);
  ScreenObjectList.ScreenReady = 0;
  if (sorted) SortHeroAgainstObstacles();
  // The mark is up just for the shadow call and must be lowered right after it.
  HeroMotion.standingPoseMark = 1;
  // The shadow follows HeroMotion.poseSet, not p, so the two must agree for the shadow to fit the
  // figure.
  DrawHeroShadow(HeroMotion.poseSet, HeroMotion.facing, TruncToI16(HeroState.x),
                 TruncToI16(HeroState.y), 0, 3, -1, 0);
  HeroMotion.standingPoseMark = 0;
}

// Unlike FaceHeroByName, this also records the pose, facing and anchors as the standing ones. The
// stored scale survives, as there.
void ShowStanding(int16_t p, bool sorted) {
  const float stored = HeroMotion.scale;
  MarkHeroShown();
  HeroMotion.standingPose = p;
  HeroMotion.standingFacing = HeroMotion.facing;
  DrawStandingPose(p, sorted, true);
  ScreenObjectList.ScreenReady = 1;
  HeroMotion.walkFrame = 3;
  HeroMotion.walking = 0;
  HeroMotion.scale = stored;
}

}  // namespace

// The hero's object keeps its place in the list here; the sorted form may move it past obstacles
// that cover it.
void ShowHeroStanding(int16_t p) { ShowStanding(p, false); }
void ShowHeroStandingSorted(int16_t p) { ShowStanding(p, true); }
