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

// Route planning over WalkPath after FindPath.
void RouteAroundObjects(int16_t mode);
void CheckPathPoints();
void InsertDetour(int16_t index);
