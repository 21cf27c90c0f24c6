// Walk geometry: the floor triangles, floor outlines of elements, the geometric tests over
// them, the route search that leaves a polyline in WalkPath, and the nearest walkable
// point. Coordinates are back-buffer coordinates, y down; float work is single precision.
#pragma once
#include <array>
#include <cstdint>

// Every float-to-integer conversion of this code goes through here: truncates toward
// zero, NaN gives 0, anything else saturates to 32 bits and keeps the low 16 (what a
// 32-bit conversion followed by a 16-bit store gives).
int16_t TruncToI16(float f);

struct PathPoint {
  int16_t x;
  int16_t y;
};
PathPoint MakePathPoint(int16_t x, int16_t y);
void SwapPathPoints(PathPoint& a, PathPoint& b);

constexpr int16_t kMaxWalkTriangles = 100;
constexpr int16_t kMaxPathPoints = 100;
constexpr int16_t kMaxDetourPoints = 20;
constexpr int16_t kNoRouteLength = 32767;

// Leftmost vertex first, rightmost third: the inside test takes its x range from them.
struct WalkTriangle {
  int16_t x0, y0, x1, y1, x2, y2;
  int16_t yMin, yMax;  // derived; FindPath recomputes them
};
struct WalkTriangleTable {
  std::array<WalkTriangle, kMaxWalkTriangles> t{};
  int16_t count = 0;
};
extern WalkTriangleTable WalkTriangles;

// One place more than a route may hold, so a trial path that reaches the target at its
// hundredth point never writes past the end; such a route is simply not stored.
struct WalkPathTable {
  std::array<PathPoint, kMaxPathPoints + 1> p{};
  int16_t count = 0;
  int16_t current = 0;  // the waypoint the walker heads for; 1 when a walk starts
};
extern WalkPathTable WalkPath;

struct DetourBuffer {
  std::array<PathPoint, kMaxDetourPoints> p{};
  int16_t count = 0;
};
extern DetourBuffer Detour;
extern PathPoint WalkOrderStart;
extern PathPoint WalkOrderTarget;

// The hero's horizon, which DepthScale measures from (the persons reader sets it from the
// scene's horizon); the base y and the factor are the scene's own, in ScenePerspective.
struct WalkDepthValues {
  int16_t horizon = 240;
};
extern WalkDepthValues WalkDepth;

// The floor outlines are those of the scene elements (scene/scene.h): four corners relative
// to the element's position; edge k runs from corner k to corner (k + 1) mod 4.
struct SceneElement;

// The search's time source: the game clock's path-finder ticks, which the 14 ms
// scroll-and-fade tick raises, by default. A route found so far is kept once
// kRouteDeadlineTicks have passed; with none found yet, the search gives up at
// kGiveUpTicks, so a click never blocks the game for longer.
using PathTickFn = uint32_t (*)();
void SetPathTickSource(PathTickFn fn);  // nullptr restores the path-finder ticks
constexpr uint32_t kRouteDeadlineTicks = 100;  // 1.4 s
constexpr uint32_t kGiveUpTicks = 107;         // 1.5 s

struct RouteSearchState {
  std::array<PathPoint, kMaxPathPoints + 1> trial{};
  std::array<int16_t, kMaxPathPoints + 1> segment{};  // segment[i]: trial i-1 to trial i
  int16_t trialCount = 0;
  PathPoint target{};
  int16_t bestLength = kNoRouteLength;
  uint32_t storedRoutes = 0;
  uint32_t startTick = 0;
  uint32_t deadline = 0;  // startTick + kRouteDeadlineTicks
  bool gaveUp = false;    // the give-up bound was reached in the last FindPath
  std::array<uint32_t, kMaxWalkTriangles> visited{};
};
extern RouteSearchState RouteSearch;

int16_t SideOfLine(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
bool IsLeftOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3);
void UpdateWalkTriangleRanges();
bool PointInWalkTriangle(int16_t index, int16_t x, int16_t y);
int16_t FindWalkTriangle(int16_t x, int16_t y, int16_t start);

bool PointInOutline(int16_t x, int16_t y, const SceneElement& o);
bool FindObstacleAt(int16_t x, int16_t y, int16_t* index);
bool IsAboveOutline(int16_t y, const SceneElement& o);
bool IsBelowOutline(int16_t y, const SceneElement& o);
bool TestOutlineTopEdges(int16_t x, int16_t y, const SceneElement& o);
bool TestOutlineBottomEdges(int16_t x, int16_t y, const SceneElement& o);
bool IntersectPathWithEdge(int16_t segment, const SceneElement& o, int16_t edge, int16_t* x,
                           int16_t* y);

PathPoint IntersectLines(PathPoint a, PathPoint b, PathPoint c, PathPoint d);
int16_t PointInBox(PathPoint p, PathPoint a, PathPoint b);
void LineIntersection(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                      int16_t x4, int16_t y4, int16_t* x, int16_t* y);

int16_t Distance(PathPoint a, PathPoint b);
int16_t DistanceTruncated(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t DistanceWeighted(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
float SegmentDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t PointLineDistance(PathPoint p, PathPoint a, PathPoint b);
float DepthScale(int16_t x, int16_t y);
int16_t DirectionCode(int16_t poseSet, int16_t facing);

// The search first works out, once, what no search point changes (the triangles' inside
// tests, the contact points of every pair of triangles, merged); its steps then do only
// what depends on the point and allocate nothing.
bool FindPath(PathPoint start, PathPoint target);
// One step from p toward RouteSearch.target over the floor as it stands (FindPath runs
// these itself).
void FindPathStep(PathPoint p);
int16_t PathLength();
void StoreBestRoute();
// Up to 15 raw points in; the merged points, nearest p first, out.
constexpr int16_t kMaxContactPoints = 15;
void PrepareCrossingPoints(std::array<PathPoint, kMaxContactPoints>& list, PathPoint p,
                           int16_t& n);
void NearestWalkablePoint(int16_t x, int16_t y, int16_t* outX, int16_t* outY);
