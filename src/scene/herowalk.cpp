// The hero's walk orders, stepping aside from the persons, the scroll walks and the start
// of a person's straight walk.
#include "scene/herowalk.h"

#include <algorithm>
#include <cmath>

#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/route.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "scene/walk.h"
#include "script/executor.h"
#include "script/gameloop.h"

StepAsideCandidateTable StepAsideCandidates;

namespace {

constexpr int16_t kNoDistance = 10000;
constexpr float kNearnessReach = 200.0f;   // times the hero's scale
constexpr float kSideStepReach = 250.0f;   // times the hero's scale
constexpr int16_t kUnsetScrollPoint = -1000;

PathPoint HeroPoint() { return {TruncToI16(HeroState.x), TruncToI16(HeroState.y)}; }

// A person's shadow point: its feet moved by the script's shadow offsets at its scale.
PathPoint ShadowPoint(int16_t i, float px, float py) {
  const Person& p = Persons.p[size_t(i)];
  const float s = PersonShadows.p[size_t(i)].perspectiveScale;
  return {TruncToI16(px + float(p.shadowOffsetX) * s), TruncToI16(py + float(p.shadowOffsetY) * s)};
}

}  // namespace

void ResetHeroWalk() {
  HeroMotion.walkFrame = 3;
  HeroWalk.stepLength = 12;
  HeroMotion.brightness = 1.0f;
  HeroMotion.turnFacing = 1;
  HeroWalk.headingLimits = kHeadingLimits;
  HeroWalk.steppingAside = 0;
  HeroWalk.forcedDirection = 0;
}

// ---------------------------------------------------------------- walk orders

void WalkHeroTowardPoint(int16_t x, int16_t y) {
  const int16_t oldPoseSet = HeroMotion.poseSet;
  const uint8_t firstVariant = HeroTurnVariantFirst();

  HeroMotion.previousFacing = HeroMotion.facing;
  HeroWalk.targetX = x;
  HeroWalk.targetY = y;
  HeroMotion.facing = 1;
  float a = 0.0f;
  const int16_t heading = HeadingToPoint(HeroState.x, HeroState.y, float(x), float(y), &a);
  const HeroPose pose = HeroWalk.forcedDirection ? PoseFromForcedCode(HeroWalk.forcedCode)
                                                 : PoseFromHeading(heading, HeroWalk.headingLimits);
  HeroMotion.poseSet = pose.poseSet;
  HeroMotion.facing = pose.facing;

  // The angle as computed, not the whole degrees, so the hero heads exactly at the point.
  const float step = float(HeroWalk.stepLength);
  HeroWalk.vx = step * std::cos(a);
  HeroWalk.vy = step * std::sin(a) * kHeadingYFactor;

  const float s = HeroMotion.scale;
  const int16_t dx = TruncToI16(float(x) - HeroState.x), dy = TruncToI16(float(y) - HeroState.y);
  if (float(std::abs(int32_t{dx})) < 15.0f * s && float(std::abs(int32_t{dy})) < 6.0f * s) {
    HeroWalk.previousDistanceX = 0;
    HeroWalk.previousDistanceY = 0;
    HeroWalk.toWaypoint = 0;
    if (WalkPath.current < WalkPath.count - 1) HeroWalk.advance = 1;
    HeroState.x = float(x);
    HeroState.y = float(y);
    HeroMotion.poseSet = oldPoseSet;
    HeroMotion.facing = HeroMotion.previousFacing;
    return;
  }
  HeroWalk.previousDistanceX = kNoDistance;
  HeroWalk.previousDistanceY = kNoDistance;
  HeroMotion.walking = 1;
  HeroWalk.hasMoved = 1;
  HeroWalk.toWaypoint = 1;
  HeroMotion.turnOwner = {};
  QueueTurnFromTable(HeroMotion.poseSet, HeroMotion.facing, oldPoseSet, HeroMotion.previousFacing,
                     firstVariant, true);
}

bool PlanHeroRoute(int16_t x, int16_t y, int16_t mode) {
  const PathPoint hero = HeroPoint();
  PathPoint start = hero;
  HeroWalk.startMoved = 0;
  bool found = FindPath(start, {x, y});
  if (!found) {
    NearestWalkablePoint(hero.x, hero.y, &start.x, &start.y);
    HeroWalk.startMoved = 1;
    found = FindPath(start, {x, y});
  }
  if (!found) return false;
  RouteAroundObjects(mode);
  if (WalkPath.count > 0 && HeroWalk.startMoved) {
    Detour.p[0] = hero;
    Detour.count = 1;
    InsertDetour(-1);
  }
  return true;
}

void HeadAlongRoute() {
  if (WalkPath.count < 2) return;
  WalkPath.current = 1;
  HeroWalk.advance = 0;
  WalkHeroTowardPoint(WalkPath.p[1].x, WalkPath.p[1].y);
  if (HeroWalk.advance && WalkPath.count > 2) {
    WalkPath.current = 2;
    WalkHeroTowardPoint(WalkPath.p[2].x, WalkPath.p[2].y);
  }
  HeroWalk.advance = 0;
}

void WalkHeroTo(int16_t x, int16_t y) {
  ClickArmed = 0;
  StopOtherMacros(-1);
  HeroWalk.forcedDirection = 0;  // only a script's WALKTODIR ends facing its own way
  if (!PlanHeroRoute(x, y, 1)) {
    WalkHeroTowardPoint(x, y);
    return;
  }
  if (WalkPath.count > 2) {
    HeroMotion.turnAtWaypointsSaved = HeroMotion.turnAtWaypoints;
    HeroMotion.turnAtWaypoints = 1;
  }
  HeadAlongRoute();
  HeroWalk.ownerWaits = 0;
}

// ---------------------------------------------------------------- persons near the hero

bool IsPersonNearHero() {
  const PathPoint h = HeroPoint();
  const float reach = kNearnessReach * HeroMotion.scale;
  const int16_t count = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < count; ++i) {
    const Person& p = Persons.p[size_t(i)];
    if (!p.nearnessCheck) continue;
    const PathPoint f = ShadowPoint(i, p.x, p.y);
    if (float(DistanceWeighted(f.x, f.y, h.x, h.y)) < reach) return true;
  }
  return false;
}

void SortCandidatePoints() {
  auto& c = StepAsideCandidates.c;
  for (int pass = 0; pass < 4; ++pass)
    for (size_t k = 0; k + 1 < c.size(); ++k)
      if (c[k].key < c[k + 1].key) std::swap(c[k], c[k + 1]);
}

void StepAsideFromPerson(int16_t px, int16_t py, int16_t i) {
  if (i < 0 || i >= std::clamp<int16_t>(Persons.count, 0, kMaxPersons)) return;
  const Person& person = Persons.p[size_t(i)];
  const PathPoint f = ShadowPoint(i, float(px), float(py));
  const PathPoint h = HeroPoint();
  const float scale = HeroMotion.scale;
  const float reach = kNearnessReach * scale;
  if (!(float(DistanceWeighted(f.x, f.y, h.x, h.y)) < reach) || HeroWalk.steppingAside) return;

  const PathPoint next{TruncToI16(float(f.x) + person.vx), TruncToI16(float(f.y) + person.vy)};
  if (DistanceTruncated(f.x, f.y, h.x, h.y) < DistanceTruncated(next.x, next.y, h.x, h.y)) {
    ShowHeroStanding(HeroMotion.poseSet);  // moving away: the hero stops where he is
    return;
  }

  auto nonZero = [](int16_t v) { return v == 0 ? int16_t(1) : v; };
  const int16_t a1 = nonZero(TruncToI16(-person.vy)), b1 = nonZero(TruncToI16(person.vx));
  const int16_t a2 = nonZero(TruncToI16(person.vy)), b2 = nonZero(TruncToI16(-person.vx));
  const float len = std::sqrt(float(a1) * float(a1) + float(b1) * float(b1));
  auto beside = [&](int16_t a, int16_t b) {
    return PathPoint{TruncToI16(HeroState.x + float(a) * reach / len),
                     TruncToI16(HeroState.y + float(b) * reach / (len * 3.0f))};
  };
  const PathPoint c1 = beside(a1, b1), c2 = beside(a2, b2);
  const int16_t sideKey = TruncToI16(kSideStepReach * scale);
  auto& c = StepAsideCandidates.c;
  c[0] = {c1.x, c1.y, DistanceTruncated(c1.x, c1.y, f.x, f.y)};
  c[1] = {c2.x, c2.y, DistanceTruncated(c2.x, c2.y, f.x, f.y)};
  c[2] = {TruncToI16(HeroState.x - kSideStepReach * scale), TruncToI16(HeroState.y), sideKey};
  c[3] = {TruncToI16(HeroState.x + kSideStepReach * scale), TruncToI16(HeroState.y), sideKey};
  SortCandidatePoints();

  for (const StepAsideCandidate& k : c) {
    int16_t obstacle = -1;
    if (FindObstacleAt(k.x, k.y, &obstacle) || FindWalkTriangle(k.x, k.y, 0) == 0) continue;
    WalkHeroTo(k.x, k.y);
    HeroWalk.steppingAside = 1;
    return;
  }
}

// ---------------------------------------------------------------- scroll walks

namespace {

bool ScrollWalkHeld() {
  if (PlayScreen.aimWheelOpen) HideAimOverlays();
  return DialogChoice.pending || SubtitleState.textShown;
}
bool Set(const PathPoint& p) { return p.x > kUnsetScrollPoint; }

}  // namespace

void ScrollLeftWalk() {
  if (ScrollWalkHeld()) return;
  const PathPoint& left = SceneView.scrollPointLeft;
  const PathPoint& right = SceneView.scrollPointRight;
  // The right point decides and the left one is walked to: the scenes were laid out so.
  if (!HeroMotion.turning && Set(left) && Set(right) && float(right.x) < HeroState.x)
    WalkHeroTo(left.x, left.y);
  PlayState.scrollRequest = -1;
}

void ScrollRightWalk() {
  if (ScrollWalkHeld()) return;
  const PathPoint& left = SceneView.scrollPointLeft;
  const PathPoint& right = SceneView.scrollPointRight;
  if (!HeroMotion.turning && Set(left) && Set(right) && float(left.x) > HeroState.x)
    WalkHeroTo(right.x, right.y);
  PlayState.scrollRequest = 1;
}

// ---------------------------------------------------------------- persons

int16_t PersonDirectionFromHeading(int16_t h, const std::array<int16_t, 8>& l) {
  for (int16_t k = 0; k < 8; ++k) {
    const int32_t upper = k < 7 ? l[size_t(k + 1)] : INT32_MAX;
    if (l[size_t(k)] <= h && h <= upper) return int16_t((k + 7) % 8);
  }
  return 6;
}

bool PersonHasFrames(const Person& p, int16_t d) {
  if (d < 0 || d >= kPersonDirections) return false;
  for (const PersonFrame& f : p.frames[size_t(d)])
    if (f.picture != nullptr) return true;
  return false;
}

PersonDirectionChoice ChoosePersonDirection(const Person& p, int16_t wanted) {
  static constexpr int8_t kEnd = 100;
  static constexpr int8_t kSubstitutes[8][6] = {
      {1, 7, kEnd},          {-7, 0, 2, -6, kEnd},     {-6, 1, 3, -5, -7, kEnd},
      {-5, 2, 4, -6, kEnd},  {3, 5, kEnd},             {-3, 4, 6, -2, kEnd},
      {-2, 5, 7, -1, -3, kEnd}, {-1, 0, 6, -2, kEnd},
  };
  if (wanted < 0 || wanted >= kPersonDirections || PersonHasFrames(p, wanted)) return {wanted, 1};
  for (int8_t s : kSubstitutes[wanted]) {
    if (s == kEnd) break;
    const int16_t d = int16_t(std::abs(s));
    if (PersonHasFrames(p, d)) return {d, int16_t(s < 0 ? -1 : 1)};
  }
  return {wanted, 1};
}

void StartPersonWalk(int16_t i, int16_t x, int16_t y) {
  if (i < 0 || i >= std::clamp<int16_t>(Persons.count, 0, kMaxPersons)) return;
  Person& p = Persons.p[size_t(i)];
  p.targetX = x;
  p.targetY = y;
  p.walking = 1;
  p.mirrorBeforeWalk = p.mirror;
  p.mirror = 1;
  float a = 0.0f;
  const int16_t heading = HeadingToPoint(p.x, p.y, float(x), float(y), &a);
  int16_t direction = PersonDirectionFromHeading(heading, HeroWalk.headingLimits);
  if (p.forcedDirection && p.forcedCode >= 0 && p.forcedCode < kPersonDirections)
    direction = p.forcedCode;
  const PersonDirectionChoice choice = ChoosePersonDirection(p, direction);
  p.direction = choice.direction;
  p.mirror = choice.mirror;
  const float speed = float(p.speed);
  p.vx = speed * std::cos(a);
  p.vy = speed * std::sin(a) * kHeadingYFactor;
  p.previousDistanceX = kNoDistance;
  p.previousDistanceY = kNoDistance;
}
