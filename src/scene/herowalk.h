// The hero's walk orders and standing poses, and route planning around the elements.
#pragma once
#include <cstdint>

struct HeroWalkData {
  float scale = 1.0f;   // the perspective scale
  uint8_t advance = 0;  // WalkHeroTowardPoint found the waypoint reached with more to come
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
