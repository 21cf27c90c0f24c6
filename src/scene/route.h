// Route planning around the scene elements: the steps of RouteAroundObjects (scene/herowalk.h)
// over WalkPath and the detour buffer (scene/walk.h). Every index is checked against its
// table, so a route or an outline from bad data never reads or writes outside them.
#pragma once
#include <cstdint>

#include "scene/walk.h"

// The element of the last detour; the crossing search skips it. -1 for none.
extern int16_t LastDetourElement;

// How far entry and exit points and outline corners are pushed, times DepthScale.
constexpr float kRoutePush = 50.0f;
// Distances from the line through the neighbours below this drop a waypoint.
constexpr int16_t kDropDistance = 6;
// A detour point off the floor costs this much more.
constexpr int32_t kOffFloorCost = 2000;

void DropClosePathPoints();
void DeletePathPoint(int16_t index);
void DeletePathRange(int16_t first, int16_t last);

bool FindNearestCrossing(int16_t segment, int16_t* element, int16_t* edge, int16_t* x,
                         int16_t* y);
bool FindExitCrossing(int16_t segment, int16_t element, int16_t entryEdge, int16_t* exitSegment,
                      int16_t* exitEdge, int16_t* x, int16_t* y);
void NearestOutlineEdgePoint(int16_t index, int16_t element, int16_t* x, int16_t* y);

int32_t DetourRoundOutlineA(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                            PathPoint exit);
int32_t DetourRoundOutlineB(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                            PathPoint exit);
// Leaves the cheaper detour in the buffer (B on a tie); the two costs out when asked.
void PickShorterDetour(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                       PathPoint exit, int32_t* costA = nullptr, int32_t* costB = nullptr);

bool IsSegmentWalkable(PathPoint p1, PathPoint p2);
