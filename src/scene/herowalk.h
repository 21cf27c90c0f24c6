// The hero's walk orders and standing poses, and route planning around the elements.
#pragma once
#include <array>
#include <cstdint>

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
// turn facing +1, the eight heading limits.
void ResetHeroWalk();
void WalkHeroTowardPoint(int16_t x, int16_t y);
bool IsPersonNearHero();
void ShowHeroStandingSorted(int16_t poseSet);
void ScrollLeftWalk();
void ScrollRightWalk();

// Route planning over WalkPath after FindPath (its steps in scene/route.h). Mode 1 refuses
// an end inside an obstacle by emptying the route; mode 0 ends at the outline, then at the
// true end.
void RouteAroundObjects(int16_t mode);
void CheckPathPoints();
// The detour buffer goes in after point `index` (-1: in front). False, and nothing changes,
// when the index is not on the route or the route would outgrow its table.
bool InsertDetour(int16_t index);
