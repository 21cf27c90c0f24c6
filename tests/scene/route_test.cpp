// Route planning around the scene elements on a small floor with square outlines: the
// route table's bounds, the dropping of waypoints, the walkable-segment test, the moves out
// of an obstacle, the crossings and detours, and whole routes that must miss every outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "floor_fixture.h"
#include "scene/herowalk.h"
#include "scene/route.h"
#include "scene/scene.h"
#include "scene/walk.h"

namespace {

using Route = std::vector<std::pair<int, int>>;

// Anticlockwise: an outline the detours go round but nothing else avoids.
int16_t AddAnticlockwise(int16_t x, int16_t y, int16_t w = 60, int16_t h = 40) {
  // The corners are offsets from (x, y), running down, right and up on a screen whose y grows
  // downwards. The final false marks the outline as no obstacle.
  return AddOutline(x, y, {{{0, 0}, {0, h}, {w, h}, {w, 0}}}, false);
}

// Points after the new count keep their old values. The size is not checked, so the caller must
// pass a route that fits the table.
void SetPath(const Route& r) {
  WalkPath.count = static_cast<int16_t>(r.size());
  for (size_t i = 0; i < r.size(); ++i)
    WalkPath.p[i] = {static_cast<int16_t>(r[i].first), static_cast<int16_t>(r[i].second)};
}
Route GetPath() {
  Route r;
  for (int16_t i = 0; i < WalkPath.count; ++i) r.push_back({WalkPath.p[i].x, WalkPath.p[i].y});
  return r;
}
Route GetDetour() {
  Route r;
  for (int16_t i = 0; i < Detour.count; ++i) r.push_back({Detour.p[i].x, Detour.p[i].y});
  return r;
}
// Used in failure messages, so that a broken route can be read without a debugger.
std::string Show(const Route& r) {
  std::string s;
  for (auto [x, y] : r) s += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
  return s;
}
// The route's first segment into an outline, and out of it again.
struct Crossing {
  bool found = false;
  int16_t element = -1, edge = -1, x = 0, y = 0;
};
// Searches the segment from path point 0 to point 1. Tests that use it put the obstacle on their
// first segment.
Crossing FirstCrossing() {
  Crossing c;
  c.found = FindNearestCrossing(0, &c.element, &c.edge, &c.x, &c.y);
  return c;
}
struct Exit {
  bool found = false;
  int16_t point = -1, edge = -1, x = 0, y = 0;
};
// Takes the element and edge found by FirstCrossing, because the way out is looked for on that
// same outline. `point` receives the path index at which the segment leaving it starts.
Exit ExitOf(const Crossing& in) {
  Exit out;
  out.found = FindExitCrossing(0, in.element, in.edge, &out.point, &out.edge, &out.x, &out.y);
  return out;
}
std::pair<int, int> At(int16_t x, int16_t y) { return {x, y}; }

// The first point of the route, sampled pixel by pixel, that lies inside some element's
// outline (obstacle or not); empty when the route misses them all.
std::string FirstPointInAnOutline(const Route& r, bool obstaclesOnly = false) {
  // Independent of the router's own tests apart from PointInOutline. A route of fewer than two
  // points has no segment and also gives an empty string, so a test must check separately that a
  // route exists.
  for (size_t i = 0; i + 1 < r.size(); ++i) {
    auto [x1, y1] = r[i];
    auto [x2, y2] = r[i + 1];
    // One sample per pixel along the longer axis, both ends included: (100,370) to (500,370) gives
    // 401 samples. Two equal points give 0 steps, which the conditions below turn into one sample
    // instead of a division by zero.
    int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int s = 0; s <= steps; ++s) {
      int x = steps ? x1 + (x2 - x1) * s / steps : x1;
      int y = steps ? y1 + (y2 - y1) * s / steps : y1;
      for (int16_t e = 0; e < SceneElements.count; ++e) {
        const SceneElement& o = SceneElements.e[static_cast<size_t>(e)];
        // Outlines that are no obstacles may be walked over, so a route inside one can still be
        // right.
        if (obstaclesOnly && !o.obstacle) continue;
        if (PointInOutline(static_cast<int16_t>(x), static_cast<int16_t>(y), o))
          return "segment " + std::to_string(i) + " at (" + std::to_string(x) + "," +
                 std::to_string(y) + ") inside element " + std::to_string(e);
      }
    }
  }
  return {};
}

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // The planner works on global tables. They are cleared before a test, so that it does not see
  // another suite's data, and after it, so that it leaves none behind.
  static void Reset() {
    WalkTriangles = {};
    WalkPath = {};
    Detour = {};
    SceneElements = {};
    WalkDepth = {};             // horizon 240
    ScenePerspective = {};      // base y 480, factor 1
    LastDetourElement = -1;
  }
};

// ---------------------------------------------------------------- the route table

TEST_F(RouteTest, InsertAndDeleteStayInsideTheTable) {
  // InsertDetour copies the detour points in behind point `index`, with -1 meaning in front of the
  // route. It refuses an index outside the route and a result beyond 100 points, and then changes
  // nothing. A detour count out of range is brought into range first: 500 inserts 20 points and -7
  // inserts none, yet both calls succeed.
  struct Case {
    const char* what;
    int16_t count;        // points 0, 1, 2, ... at (i, i)
    int16_t detourCount;  // detour points at (100 + k, 0)
    int16_t index;
    bool inserted;
    int16_t countAfter;
  } cases[] = {
      {"in front", 3, 2, -1, true, 5},
      {"after the last point", 3, 1, 2, true, 4},
      {"in the middle", 3, 2, 0, true, 5},
      {"an index past the route", 3, 1, 3, false, 3},
      {"an index before the front", 3, 1, -2, false, 3},
      {"filling the table exactly", 96, 4, 50, true, 100},
      {"one point too many", 97, 4, 50, false, 97},
      {"a detour count past its buffer", 3, 500, 0, true, 23},
      {"a negative detour count", 3, -7, 0, true, 3},
  };
  for (const Case& c : cases) {
    WalkPath.count = c.count;
    for (int16_t i = 0; i < c.count; ++i) WalkPath.p[i] = {i, i};
    Detour.count = c.detourCount;
    // The whole buffer is filled whatever the row's count says, so the row with 500 also copies
    // known points.
    for (int16_t k = 0; k < kMaxDetourPoints; ++k) Detour.p[k] = {static_cast<int16_t>(100 + k), 0};
    EXPECT_EQ(InsertDetour(c.index), c.inserted) << c.what;
    EXPECT_EQ(WalkPath.count, c.countAfter) << c.what;
    // The row with -7 returns true but inserts nothing, so there are no new points to look at.
    if (!c.inserted || c.countAfter == c.count) continue;
    // The number of points inserted. For "in the middle" it is 5 - 3 = 2: points 1 and 2 become
    // (100,0) and (101,0), and the old last point moves from index 2 to 4.
    int16_t d = static_cast<int16_t>(c.countAfter - c.count);
    EXPECT_EQ(WalkPath.p[c.index + 1].x, 100) << c.what << ": the detour follows point index";
    EXPECT_EQ(WalkPath.p[c.index + d].x, 100 + d - 1) << c.what;
    // When the detour goes in after the last point there is no tail to move.
    if (c.index < c.count - 1) {
      EXPECT_EQ(WalkPath.p[c.countAfter - 1].x, c.count - 1) << c.what << ": the last one moved";
    }
  }

  SetPath({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
  DeletePathRange(1, 2);
  EXPECT_EQ(GetPath(), (Route{{0, 0}, {3, 3}, {4, 4}})) << "first to last, both included";
  DeletePathRange(2, 1);
  EXPECT_EQ(WalkPath.count, 3) << "last before first removes nothing";
  DeletePathRange(1, 90);
  EXPECT_EQ(GetPath(), (Route{{0, 0}})) << "a range past the route stops at its end";
  // An index outside the route is ignored, on either side.
  DeletePathPoint(5);
  DeletePathPoint(-1);
  EXPECT_EQ(WalkPath.count, 1);
  DeletePathPoint(0);
  EXPECT_EQ(WalkPath.count, 0);
  // The count is first cut to the table's size and then one point is removed, hence one less than
  // the maximum.
  WalkPath.count = 3000;  // a bad count is bounded by the table
  DeletePathRange(0, 0);
  EXPECT_EQ(WalkPath.count, kMaxPathPoints - 1);
}

// A waypoint goes when its computed distance from the line through its two neighbours is below 6.
// In the fourth row each removal gives the remaining points new neighbours, so the scan has to run
// again until nothing more is dropped.
TEST_F(RouteTest, WaypointsCloserThanSixToTheirNeighboursLineAreDropped) {
  struct Case {
    Route in, out;
    const char* what;
  } cases[] = {
      // The distance truncates twice: sin(atan 0.12) x trunc(50.36) = 5.96 computes as 5.
      {{{0, 0}, {50, 6}, {100, 0}}, {{0, 0}, {100, 0}}, "computed 5: dropped"},
      {{{0, 0}, {0, 6}, {100, 0}}, {{0, 0}, {0, 6}, {100, 0}}, "computed 6: kept"},
      {{{0, 0}, {50, 40}, {100, 0}}, {{0, 0}, {50, 40}, {100, 0}}, "far off: kept"},
      {{{0, 0}, {10, 1}, {20, 0}, {30, 1}, {40, 0}}, {{0, 0}, {40, 0}}, "each pass starts again"},
      {{{0, 0}, {100, 0}}, {{0, 0}, {100, 0}}, "the ends always stay"},
      {{{5, 5}}, {{5, 5}}, "one point"},
  };
  // These two calls pin the distances on either side of the limit, so a failure in the table can
  // be traced to the distance or to the dropping.
  EXPECT_EQ(PointLineDistance({50, 6}, {0, 0}, {100, 0}), 5);
  EXPECT_EQ(PointLineDistance({0, 6}, {0, 0}, {100, 0}), 6);
  for (const Case& c : cases) {
    SetPath(c.in);
    DropClosePathPoints();
    EXPECT_EQ(GetPath(), c.out) << c.what;
  }
}

// A segment is tested by sampling points along it for floor and obstacles. The end point itself is
// left out, so a caller who needs a valid end must test it separately.
TEST_F(RouteTest, WalkableSegments) {
  SetWideFloor();
  // At y 370 the left edge lies at about x 300.5, so the end (301,370) in the fifth row is just
  // inside. In the last row the end lies 19 pixels further in and earlier samples fall inside.
  AddSquare(300, 350);  // left edge from (300,391) to (301,350)
  struct Case {
    PathPoint a, b;
    bool walkable;
    const char* what;
  } cases[] = {
      {{700, 100}, {702, 102}, true, "shorter than 4 px: walkable even off the floor"},
      {{100, 370}, {500, 370}, false, "through the obstacle"},
      {{100, 370}, {100, 440}, true, "on the floor, clear of it"},
      {{100, 200}, {100, 260}, false, "off the floor"},
      {{100, 370}, {301, 370}, true, "the end point, inside the obstacle, is not sampled"},
      {{100, 370}, {100, 462}, true, "nor is the end point off the floor"},
      {{100, 370}, {320, 370}, false, "a sample inside the obstacle"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSegmentWalkable(c.a, c.b), c.walkable) << c.what;
}

// The result lies about 5 pixels beyond the nearest edge and is also moved 5 or 6 pixels along it.
// From (330,355) the top edge is nearest, at about y 350, which gives (335,345).
TEST_F(RouteTest, APointInsideAnObstacleMovesOutOverItsNearestEdge) {
  SetWideFloor();
  int16_t o = AddSquare(300, 350);  // corners (301,350) (360,351) (361,390) (300,391)
  struct Case {
    int16_t x, y;
    int16_t nx, ny;
    const char* what;
  } cases[] = {
      {330, 355, 335, 345, "near the top: up and right"},
      {356, 370, 365, 364, "near the right: right and up"},
      {330, 386, 335, 395, "near the bottom: down and right"},
      {304, 370, 295, 364, "near the left: left and up"},
  };
  for (const Case& c : cases) {
    // The point is passed by its index in the route, so it is set up as a route of one point.
    SetPath({{c.x, c.y}});
    int16_t x = 0, y = 0;
    NearestOutlineEdgePoint(0, o, &x, &y);
    EXPECT_EQ(x, c.nx) << c.what;
    EXPECT_EQ(y, c.ny) << c.what;
    EXPECT_FALSE(PointInOutline(x, y, SceneElements.e[o])) << c.what;
  }
  // The values 7 show whether anything was written. The route still holds the last row's point
  // (304,370), so an unknown element gives back x 304, and the call after it must leave that value
  // alone.
  int16_t x = 7, y = 7;
  NearestOutlineEdgePoint(0, 60, &x, &y);  // no such element: the point stays
  EXPECT_EQ(x, 304);
  NearestOutlineEdgePoint(5, o, &x, &y);   // no such point: nothing is written
  EXPECT_EQ(x, 304);
}

// ---------------------------------------------------------------- whole routes

TEST_F(RouteTest, AStraightRouteThroughASquareGoesRoundItAbove) {
  // FindPath plans over the floor alone and runs straight through the square. Going round is left
  // to RouteAroundObjects, which therefore has to come after it.
  SetWideFloor();
  AddSquare(300, 350);
  ASSERT_TRUE(FindPath({100, 370}, {500, 370}));
  ASSERT_EQ(GetPath(), (Route{{100, 370}, {280, 370}, {500, 370}}));
  DropClosePathPoints();
  ASSERT_EQ(GetPath(), (Route{{100, 370}, {500, 370}})) << "the middle point lies on the line";

  // Edge n runs from corner n to the next one, and the corners go clockwise from the top left:
  // edge 0 is the top, 1 the right, 2 the bottom and 3 the left. At this height the push is about
  // 9 pixels, so the entry is 300 - 9 = 291 and the exit 360 + 9 = 369.
  const Crossing in = FirstCrossing();
  ASSERT_TRUE(in.found);
  EXPECT_EQ(in.edge, 3) << "in over the left edge";
  EXPECT_EQ(At(in.x, in.y), At(291, 370)) << "pulled back 50 x DepthScale toward the start";
  const Exit out = ExitOf(in);
  ASSERT_TRUE(out.found);
  EXPECT_EQ(out.point, 0);
  EXPECT_EQ(out.edge, 1);
  EXPECT_EQ(At(out.x, out.y), At(369, 370));

  // The detour put in is (291,370), (294,345), (366,346), (369,370). Straightening then drops its
  // first and last points, since the pushed corners can be reached directly.
  RouteAroundObjects(1);
  // The corners pushed out from the centre (331,370); the route is straightened after.
  EXPECT_EQ(GetPath(), (Route{{100, 370}, {294, 345}, {366, 346}, {500, 370}}));
  EXPECT_EQ(FirstPointInAnOutline(GetPath()), "") << Show(GetPath());
}

// A way's cost is the sum of its segment lengths. At y 370, way A costs 25 + 72 + 24 = 121. At y
// 385, way B costs 11 + 78 + 10 = 99 against 151 above, so the route goes below.
TEST_F(RouteTest, TheCheaperWayRoundWins) {
  SetWideFloor();
  int16_t o = AddSquare(300, 350);
  struct Case {
    int16_t y;
    int32_t costA, costB;
    Route detour, route;
    const char* what;
  } cases[] = {
      // Lower corners get the larger push, so through the middle the top (A) is shorter.
      {370, 121, 129, {{291, 370}, {294, 345}, {366, 346}, {369, 370}},
       {{100, 370}, {294, 345}, {366, 346}, {500, 370}}, "through the middle: A, above"},
      {385, 151, 99, {{290, 385}, {291, 396}, {369, 395}, {370, 385}},
       {{100, 385}, {369, 395}, {500, 385}}, "low: B, below"},
  };
  for (const Case& c : cases) {
    SetPath({{100, c.y}, {500, c.y}});
    const Crossing in = FirstCrossing();
    const Exit out = ExitOf(in);
    ASSERT_TRUE(in.found && out.found) << c.what;
    ASSERT_EQ(in.element, o);
    int32_t a = 0, b = 0;
    // Leaves the chosen way in Detour and reports both costs. The route itself is not touched, so
    // RouteAroundObjects below starts from the same straight segment.
    PickShorterDetour(in.element, in.edge, out.edge, {in.x, in.y}, {out.x, out.y}, &a, &b);
    EXPECT_EQ(a, c.costA) << c.what;
    EXPECT_EQ(b, c.costB) << c.what;
    EXPECT_EQ(GetDetour(), c.detour) << c.what;
    // In the second row the corner (291,396) is straightened away too: the line from (100,385) to
    // (369,395) passes x 300 at about y 392, just below the outline's lowest corner at 391.
    RouteAroundObjects(1);
    EXPECT_EQ(GetPath(), c.route) << c.what;
    EXPECT_EQ(FirstPointInAnOutline(GetPath()), "") << c.what << ": " << Show(GetPath());
  }
}

// Each detour corner that lands off the floor adds kOffFloorCost to its way. The penalty far
// exceeds the lengths here, so the longer way on the floor wins over a shorter one that leaves it.
TEST_F(RouteTest, CornersOffTheFloorCostMoreSoTheOtherWayIsTaken) {
  SetWideFloor();
  AddSquare(300, 300);  // its top edge on the floor's top edge: A's corners are pushed off
  SetPath({{100, 320}, {500, 320}});
  const Crossing in = FirstCrossing();
  const Exit out = ExitOf(in);
  ASSERT_TRUE(in.found && out.found);
  int32_t a = 0, b = 0;
  PickShorterDetour(in.element, in.edge, out.edge, {in.x, in.y}, {out.x, out.y}, &a, &b);
  // Builds way A in the shared Detour and returns its cost with the penalties included. This
  // overwrites the way chosen before, which is why PickShorterDetour is called again before the
  // detour is read.
  int32_t lengthA = DetourRoundOutlineA(in.element, in.edge, out.edge, {in.x, in.y}, {out.x, out.y});
  EXPECT_EQ(a, lengthA);
  EXPECT_GE(a, 2 * kOffFloorCost) << "two corners off the floor";
  // With the two penalties taken off, plain lengths are compared, which proves that the floor and
  // not the distance decided.
  EXPECT_LT(a - 2 * kOffFloorCost, b) << "A is the shorter way, were it on the floor";
  EXPECT_LT(b, kOffFloorCost);
  PickShorterDetour(in.element, in.edge, out.edge, {in.x, in.y}, {out.x, out.y});
  Route d = GetDetour();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_GT(d[1].second, 320) << "B, below";
  EXPECT_GT(d[2].second, 320) << "B, below";
  RouteAroundObjects(1);
  EXPECT_EQ(FirstPointInAnOutline(GetPath()), "") << Show(GetPath());
  // FindWalkTriangle gives 0 for a point on no triangle, so each point of the final route must
  // stand on the floor.
  for (auto [px, py] : GetPath()) EXPECT_NE(FindWalkTriangle(px, py, 0), 0) << px << "," << py;
}

// Going in over edge 0 and out over edge 1, way A passes corner 1 and way B passes corners 0, 3
// and 2. Both cost 20 + 20 here. A is taken only when it is strictly cheaper, so a tie goes to B.
TEST_F(RouteTest, EqualCostsLeaveTheBackwardWay) {
  // An outline shrunk to one point (a film element's): no corner is pushed, so the way round
  // over one corner and the way over three cost the same.
  SetWideFloor();
  int16_t o = AddOutline(300, 370, {}, false);
  int32_t a = 0, b = 0;
  PickShorterDetour(o, 0, 1, {280, 370}, {320, 370}, &a, &b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GetDetour(), (Route{{280, 370}, {300, 370}, {300, 370}, {300, 370}, {320, 370}}))
      << "B's three corners, not A's one";
}

// The mode decides what happens when the target is inside an obstacle. Mode 1 empties the route;
// mode 0 walks to the point just outside the nearest edge and then steps in to the true end.
TEST_F(RouteTest, AnEndInsideAnObstacle) {
  SetWideFloor();
  AddSquare(300, 350);
  SetPath({{100, 370}, {330, 355}});
  RouteAroundObjects(1);
  EXPECT_EQ(WalkPath.count, 0) << "mode 1 refuses the walk";

  SetPath({{100, 370}, {330, 355}});
  RouteAroundObjects(0);
  Route r = GetPath();
  ASSERT_GE(r.size(), 3u) << Show(r);
  EXPECT_EQ(r.front(), (std::pair<int, int>{100, 370}));
  EXPECT_EQ(r[r.size() - 2], (std::pair<int, int>{335, 345})) << "the outline point, then";
  EXPECT_EQ(r.back(), (std::pair<int, int>{330, 355})) << "the true end";
  // The true end lies inside the square by design, so it is taken off before the rest is checked.
  r.pop_back();
  EXPECT_EQ(FirstPointInAnOutline(r), "") << Show(GetPath());
}

// Mode 1 refuses a target inside an obstacle, not a start inside one: a figure that stands in an
// outline must be able to leave it.
TEST_F(RouteTest, AStartInsideAnObstacle) {
  SetWideFloor();
  AddSquare(300, 350);
  SetPath({{330, 386}, {100, 370}});
  RouteAroundObjects(1);
  Route r = GetPath();
  ASSERT_GE(r.size(), 3u) << Show(r);
  EXPECT_EQ(r[0], (std::pair<int, int>{330, 386})) << "the true start first";
  EXPECT_EQ(r[1], (std::pair<int, int>{335, 395})) << "then the outline point below";
  EXPECT_EQ(r.back(), (std::pair<int, int>{100, 370}));
  // The true start is inside the square, so the check begins at the point after it.
  r.erase(r.begin());
  EXPECT_EQ(FirstPointInAnOutline(r), "") << Show(GetPath());
}

// The far square is added first and has the lower index, so a search that stopped at the first
// element it hit would give the wrong one.
TEST_F(RouteTest, TwoOutlinesOnOneSegmentNearerFirst) {
  SetWideFloor();
  int16_t far = AddSquare(420, 350);
  int16_t near = AddSquare(300, 350);
  SetPath({{100, 370}, {560, 370}});
  const Crossing in = FirstCrossing();
  ASSERT_TRUE(in.found);
  EXPECT_EQ(in.element, near) << "the crossing nearer the segment's start, not the first element";
  EXPECT_NE(in.element, far);
  RouteAroundObjects(1);
  Route r = GetPath();
  EXPECT_EQ(r.front(), (std::pair<int, int>{100, 370}));
  EXPECT_EQ(r.back(), (std::pair<int, int>{560, 370}));
  EXPECT_EQ(FirstPointInAnOutline(r), "") << "the far one is found on a later segment: " << Show(r);
}

// Crossings are looked for on every outline, but straightening asks IsSegmentWalkable, which
// objects to obstacles only. The detour is therefore built and then removed, and Detour still
// holds its four points: entry, two corners and exit.
TEST_F(RouteTest, DetoursGoRoundEveryOutlineButShortcutsAvoidOnlyObstacles) {
  SetWideFloor();
  AddAnticlockwise(300, 350);
  SetPath({{100, 370}, {500, 370}});
  RouteAroundObjects(1);
  EXPECT_EQ(Detour.count, 4) << "a detour was built round the outline";
  EXPECT_EQ(GetPath(), (Route{{100, 370}, {500, 370}})) << "and straightened away again";
}

// ---------------------------------------------------------------- decisions

TEST_F(RouteTest, CheckingThePathPointsLeavesTheRoute) {
  const Route r = {{100, 370}, {294, 345}, {366, 346}, {500, 370}};
  SetPath(r);
  CheckPathPoints();
  EXPECT_EQ(GetPath(), r);
}

// When a route goes into an outline and never comes out, there is no exit to lead a detour to.
// That crossing is passed over, and the search must go on with the later segments instead of
// ending.
TEST_F(RouteTest, NoWayOutOfAnOutlineSkipsItsDetour) {
  // The route ends inside an outline that is no obstacle, so nothing moves the end out.
  SetWideFloor();
  int16_t o = AddAnticlockwise(300, 350);
  SetPath({{100, 370}, {330, 370}});
  const Crossing in = FirstCrossing();
  ASSERT_TRUE(in.found);
  EXPECT_EQ(in.element, o);
  // The values 77 are ones the search would not give here, so they show that a failed search
  // leaves its outputs unwritten.
  int16_t j = 77, exitEdge = 77, ex = 77, ey = 77;
  EXPECT_FALSE(FindExitCrossing(0, in.element, in.edge, &j, &exitEdge, &ex, &ey));
  EXPECT_EQ(j, 77) << "nothing written";
  // Mode 1 does not refuse this walk, because the end lies in an outline that is no obstacle.
  for (int16_t mode : {0, 1}) {
    SetPath({{100, 370}, {330, 370}});
    RouteAroundObjects(mode);
    EXPECT_EQ(GetPath(), (Route{{100, 370}, {330, 370}})) << "mode " << mode;
  }
  // The pass goes on past it: inside a rug, the route's later segment still gets its
  // detour round a crate that stands on the rug.
  Reset();
  // Reset has also cleared the floor triangles, so the floor must be set again.
  SetWideFloor();
  AddAnticlockwise(300, 340, 260, 100);
  AddSquare(420, 360, 40, 40);
  // The first segment enters the rug and ends on it. The second starts there and crosses the
  // crate, which covers about x 420 to 460 at y 380.
  SetPath({{100, 350}, {400, 380}, {520, 380}});
  RouteAroundObjects(1);
  Route r = GetPath();
  // Only obstacles are checked, because the route has to cross the rug.
  EXPECT_EQ(FirstPointInAnOutline(r, true), "") << Show(r);
  EXPECT_EQ(r.back(), (std::pair<int, int>{520, 380}));
}

// A vertical segment has no change in x to scale the pull by, so the same amount is applied to x
// and y. The entry is pulled toward smaller values and the exit toward larger ones.
TEST_F(RouteTest, AVerticalSegmentMovesItsEntryAndExitOnBothAxes) {
  SetWideFloor();
  int16_t o = AddSquare(300, 350);
  SetPath({{330, 310}, {330, 440}});
  const Crossing in = FirstCrossing();
  ASSERT_TRUE(in.found);
  EXPECT_EQ(in.element, o);
  EXPECT_EQ(in.edge, 0) << "in over the top edge, at (330,350)";
  // DepthScale(330, 350) x 50 = 7.64, on each axis.
  EXPECT_EQ(At(in.x, in.y), At(322, 342));
  const Exit out = ExitOf(in);
  ASSERT_TRUE(out.found);
  EXPECT_EQ(out.edge, 2) << "out over the bottom edge, at (330,390)";
  // DepthScale(330, 390) x 50 = 10.42, on each axis.
  EXPECT_EQ(At(out.x, out.y), At(340, 400));
  RouteAroundObjects(1);
  EXPECT_EQ(FirstPointInAnOutline(GetPath()), "") << Show(GetPath());
  EXPECT_EQ(GetPath().front(), (std::pair<int, int>{330, 310}));
  EXPECT_EQ(GetPath().back(), (std::pair<int, int>{330, 440}));
}

// The segment passes y 350 at x 329. Its x is pulled by 7.64 to 321, and its y by 305.6 to 44, so
// the y of an entry point on a steep segment can lie far from the outline.
TEST_F(RouteTest, ASteepSegmentKeepsItsWholeSlope) {
  SetWideFloor();
  AddSquare(300, 350);
  SetPath({{328, 310}, {332, 440}});
  const Crossing in = FirstCrossing();
  ASSERT_TRUE(in.found);
  // Crossing (329,350): dx = -1, dy = -40, so the y pull is 40 times 7.64.
  EXPECT_EQ(At(in.x, in.y), At(321, 44));
}

// 96 or 97 points: a zigzag on the left, then a straight stretch through a square whose
// detour has four points.
void ZigzagThenSquare(int16_t points) {
  // The zigzag moves 3 pixels right per point and swings between y 310 and 450, so its points are
  // far from their neighbours' lines and are not dropped as too close. With 97 points it ends at x
  // 292, left of the straight stretch.
  Route r;
  for (int k = 0; k < points - 2; ++k) r.push_back({10 + 3 * k, k % 2 ? 450 : 310});
  r.push_back({300, 380});
  r.push_back({600, 380});
  SetPath(r);
}

// InsertDetour's refusal must leave the route whole. 96 + 4 = 100 points are accepted; with 97 the
// route keeps its straight line through the square and still reaches its end.
TEST_F(RouteTest, ADetourThatWouldOverfillTheRouteIsLeftOut) {
  SetWideFloor();
  AddSquare(400, 360);
  ZigzagThenSquare(96);
  RouteAroundObjects(1);
  EXPECT_EQ(FirstPointInAnOutline(GetPath()), "") << "96 + 4 points fit: " << Show(GetPath());

  ZigzagThenSquare(97);
  RouteAroundObjects(1);
  EXPECT_LE(WalkPath.count, kMaxPathPoints);
  EXPECT_NE(FirstPointInAnOutline(GetPath()), "") << "97 + 4 do not: no detour";
  EXPECT_EQ(GetPath().back(), (std::pair<int, int>{600, 380}));
}

// Corners are pushed along the line from the centre. A corner at the centre has no such direction
// and a distance of 0, so it must be left where it is rather than divided by that distance.
TEST_F(RouteTest, ACornerAtTheCentreIsNotPushed) {
  SetWideFloor();
  int16_t o = AddSquare(300, 350);
  SceneElement& e = SceneElements.e[o];
  // The centre is moved onto corner 1, (360,351). Corner 0 at (301,350) is then pushed to the
  // left, away from it.
  e.centreX = e.corner[1].x;
  e.centreY = e.corner[1].y;
  DetourRoundOutlineA(o, 3, 1, {291, 370}, {369, 370});
  Route d = GetDetour();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[2], (std::pair<int, int>{360, 351})) << "corner 1 where it stands";
  EXPECT_LT(d[1].first, 301) << "corner 0 pushed away from it";
}

// ---------------------------------------------------------------- bad data

TEST_F(RouteTest, RowsOfObstaclesAndBadDataStayInsideTheTables) {
  SetWideFloor();
  // Twenty small squares, 25 pixels apart, stand across the line y 380, so the route meets one
  // after another and the table comes under pressure from many detours.
  for (int k = 0; k < 20; ++k) AddSquare(static_cast<int16_t>(60 + 25 * k), 372, 10, 10);
  SetPath({{20, 380}, {620, 380}});
  RouteAroundObjects(0);
  EXPECT_LE(WalkPath.count, kMaxPathPoints);
  ASSERT_GE(WalkPath.count, 2);
  EXPECT_EQ(GetPath().front(), (std::pair<int, int>{20, 380}));
  EXPECT_EQ(GetPath().back(), (std::pair<int, int>{620, 380}));

  // Outlines at the ends of the coordinate range, a single-point outline on the route, and
  // bad counts.
  AddOutline(32000, -32000, {{{767, 0}, {767, 767}, {-767, 767}, {-767, -767}}}, true);
  AddOutline(200, 370, {}, false);
  // Corners at the limits of 16-bit coordinates: differences between them no longer fit 16 bits,
  // so the geometry has to be worked out in a wider type.
  AddOutline(-32768, 32767, {{{-32768, 32767}, {32767, 32767}, {32767, -32768}, {0, 0}}}, false);
  for (int16_t count : {int16_t{0}, int16_t{1}, int16_t{100}, int16_t{3000}, int16_t{-4}}) {
    // The points are written again in each round, because the routing of the round before has
    // changed them.
    for (int16_t i = 0; i <= kMaxPathPoints; ++i)
      WalkPath.p[i] = {static_cast<int16_t>(i * 6), static_cast<int16_t>(i % 2 ? 450 : 310)};
    WalkPath.count = count;
    // The element count goes bad together with the path count of 3000, and it stays at 1000 for
    // the round with -4 that follows.
    SceneElements.count = count == 3000 ? int16_t{1000} : SceneElements.count;
    for (int16_t mode : {0, 1}) {
      // The second mode starts from whatever the first left, including an emptied or shortened
      // route.
      RouteAroundObjects(mode);
      EXPECT_GE(WalkPath.count, 0) << count;
      EXPECT_LE(WalkPath.count, kMaxPathPoints) << count;
    }
  }
  // Both ends of the copy are at fault here: the detour count is far too large while the route
  // itself is short and valid.
  Detour.count = 3000;
  WalkPath.count = 2;
  EXPECT_TRUE(InsertDetour(0));
  EXPECT_LE(WalkPath.count, kMaxPathPoints);
  // Element 500 does not exist, and edges 7 and -3 are outside the four an outline has. The old
  // detour must be cleared, or the caller would insert points that belong to another outline.
  PickShorterDetour(500, 7, -3, {0, 0}, {0, 0});
  EXPECT_EQ(Detour.count, 0) << "no such element: no detour";
  int16_t x = 0;
  // A search that finds nothing must not write through its output pointers, so null is accepted
  // for them in these calls.
  EXPECT_FALSE(FindNearestCrossing(-1, nullptr, nullptr, &x, nullptr));
  EXPECT_FALSE(FindNearestCrossing(500, nullptr, nullptr, &x, nullptr));
  EXPECT_FALSE(FindExitCrossing(0, -1, 0, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
