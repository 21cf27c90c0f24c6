// The hero's walk orders and standing poses, and route planning around the elements.
#pragma once
#include <array>
#include <cstdint>

#include "scene/hero.h"
#include "scene/people.h"
#include "script/executor.h"

// The walk under way (the route itself is WalkPath with its current waypoint).
struct HeroWalkData {
  uint8_t hasMoved = 0;      // set when a walk starts, cleared by a standing pose
  uint8_t toWaypoint = 0;    // heading for the waypoint in target
  int16_t targetX = 0, targetY = 0;
  float vx = 0.0f, vy = 0.0f;  // per step, before the scale
  int16_t previousDistanceX = 10000, previousDistanceY = 10000;
  uint16_t stepLength = 12;
  uint8_t forcedDirection = 0;  // walks take forcedCode (pose set x facing), not the heading
  int16_t forcedCode = 0;
  uint8_t advance = 0;       // WalkHeroTowardPoint found the waypoint reached with more to come
  uint8_t startMoved = 0;    // the route starts at the floor point nearest to the hero
  uint8_t steppingAside = 0;
  // The macro that waits for the walk (WALKTO), and whether the walk is the one its command
  // started rather than a player's click.
  MacroOwner owner;
  uint8_t ownerWaits = 0;
  std::array<int16_t, 8> headingLimits{22, 67, 112, 157, 202, 248, 292, 338};
};
extern HeroWalkData HeroWalk;

// The scene-start values of the hero's walk: walk frame 3, step length 12, brightness 1.0,
// turn facing +1, the eight heading limits; no stepping aside.
void ResetHeroWalk();
// Plans a route from the hero to (x, y) round the objects and starts him on it; with no
// route at all he heads straight for the point. Uses up the armed click and stops the
// script's out-macros first.
void WalkHeroTo(int16_t x, int16_t y);
// The route search of a walk order: FindPath from the hero, again from the floor point
// nearest to him when that finds nothing, then RouteAroundObjects(mode); a route that
// starts from the moved point gets the hero's own point in front. False when neither
// search found a route (mode 1 may still have emptied the one found).
bool PlanHeroRoute(int16_t x, int16_t y, int16_t mode);
// Heads for route point 1, and at once for point 2 when point 1 is reached already;
// nothing for a route of fewer than two points.
void HeadAlongRoute();
// Heads for the waypoint (x, y): pose, velocity and turn; or, already there, places the
// hero on it (advance set when a further route point exists).
void WalkHeroTowardPoint(int16_t x, int16_t y);
// A person whose nearness check is on stands within 200 x the hero's scale of him.
bool IsPersonNearHero();
// As ShowHeroStanding, then the hero's object is re-sorted against the obstacles it overlaps.
void ShowHeroStandingSorted(int16_t poseSet);
// The scroll-zone clicks: a walk to a scroll point, then the scroll direction.
void ScrollLeftWalk();
void ScrollRightWalk();

// ---------------------------------------------------------------- stepping aside
struct StepAsideCandidate {
  int16_t x = 0, y = 0;
  int16_t key = 0;
};
struct StepAsideCandidateTable {
  std::array<StepAsideCandidate, 4> c{};
};
extern StepAsideCandidateTable StepAsideCandidates;
// When person i at (px, py) comes near, the hero walks to a free point beside its path;
// a person moving away leaves him standing.
void StepAsideFromPerson(int16_t px, int16_t py, int16_t person);
// Orders the four candidates by key, largest first; equal keys keep their order.
void SortCandidatePoints();

// ---------------------------------------------------------------- persons
// A person's direction (0 down, 1 down-left, 2 left, ... 6 right, 7 down-right) for a
// heading: limit k <= h <= limit k + 1 gives (k + 7) mod 8, a heading below the first 6.
int16_t PersonDirectionFromHeading(int16_t heading,
                                   const std::array<int16_t, 8>& limits = kHeadingLimits);
struct PersonDirectionChoice {
  int16_t direction = 0;
  int16_t mirror = 1;
  bool operator==(const PersonDirectionChoice&) const = default;
};
// Whether the person has any frame for the direction.
bool PersonHasFrames(const Person& p, int16_t direction);
// The direction wanted, or the first of its substitutes the person has frames for (some
// mirrored); wanted unmirrored when none has frames.
PersonDirectionChoice ChoosePersonDirection(const Person& p, int16_t wanted);
// Starts person i on a straight walk to (x, y).
void StartPersonWalk(int16_t person, int16_t x, int16_t y);

// Route planning over WalkPath after FindPath (its steps in scene/route.h). Mode 1 refuses
// an end inside an obstacle by emptying the route; mode 0 ends at the outline, then at the
// true end.
void RouteAroundObjects(int16_t mode);
void CheckPathPoints();
// The detour buffer goes in after point `index` (-1: in front). False, and nothing changes,
// when the index is not on the route or the route would outgrow its table.
bool InsertDetour(int16_t index);
