// Walk geometry over small floors: which triangle owns a border point, the crossing rules,
// outlines, distances, the route search (forward and backward wins, the deadline) and the
// nearest walkable point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "scene/scene.h"
#include "scene/walk.h"
#include "script/gameclock.h"
#include "shell/timers.h"

namespace {

using Tri = std::array<int16_t, 6>;

void SetFloor(const std::vector<Tri>& tris) {
  WalkTriangles.count = static_cast<int16_t>(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    const Tri& t = tris[i];
    WalkTriangles.t[i] = {t[0], t[1], t[2], t[3], t[4], t[5], 0, 0};
  }
  UpdateWalkTriangleRanges();
}

// Two triangles sharing the diagonal of the box (100,300)-(500,400).
const std::vector<Tri> kTwoTriangles = {{100, 300, 100, 400, 500, 400},
                                        {100, 300, 500, 300, 500, 400}};
// An L: a wide strip above, a narrow leg down on the right.
const std::vector<Tri> kLShape = {{100, 300, 100, 360, 500, 360},
                                  {100, 300, 500, 300, 500, 360},
                                  {440, 360, 440, 460, 500, 460},
                                  {440, 360, 500, 360, 500, 460}};
const std::vector<Tri> kWideFloor = {{0, 300, 0, 460, 640, 460}, {0, 300, 640, 300, 640, 460}};

// 10 x 5 cells of 60 x 30 cut along their diagonals: 100 triangles. With `island`, the
// last cell moves far to the right, out of reach.
std::vector<Tri> Grid(bool island) {
  std::vector<Tri> g;
  for (int16_t cy = 0; cy < 5; ++cy)
    for (int16_t cx = 0; cx < 10; ++cx) {
      int16_t x = static_cast<int16_t>(10 + 60 * cx), y = static_cast<int16_t>(300 + 30 * cy);
      if (island && cx == 9 && cy == 4) x = 900;
      int16_t x2 = static_cast<int16_t>(x + 60), y2 = static_cast<int16_t>(y + 30);
      g.push_back({x, y, x, y2, x2, y2});
      g.push_back({x, y, x2, y, x2, y2});
    }
  return g;
}

uint32_t JumpAfterFirstRoute() { return RouteSearch.storedRoutes > 0 ? 100000u : 0u; }
uint32_t countingTick = 0;
uint32_t CountingTick() { return countingTick++; }

class WalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WalkTriangles = {};
    WalkPath = {};
    SceneElements = {};
    WalkDepth = {};
    ScenePerspective = {};
    SetPathTickSource(nullptr);
    GameClock.pathFinderTicks.store(0);
    countingTick = 0;
  }
  void TearDown() override { SetPathTickSource(nullptr); }

  std::vector<std::pair<int, int>> Route() const {
    std::vector<std::pair<int, int>> r;
    for (int16_t i = 0; i < WalkPath.count; ++i) r.push_back({WalkPath.p[i].x, WalkPath.p[i].y});
    return r;
  }
};

TEST_F(WalkTest, BorderPointsBelongToOneTriangleOrNone) {
  SetFloor(kTwoTriangles);
  struct Case {
    int16_t x, y;
    int16_t owner;  // FindWalkTriangle's answer: index + 1, 0 for none
  } cases[] = {
      {200, 380, 1}, {400, 320, 2},  // interiors
      {300, 350, 1}, {140, 310, 1},  // the diagonal belongs to the lower triangle
      {300, 300, 2}, {499, 300, 2},  // top edge, but not its left end
      {500, 300, 2}, {500, 350, 2},  // the right edge, its top corner included
      {100, 300, 0}, {100, 400, 0}, {500, 400, 0},  // the other corners
      {100, 350, 0}, {300, 400, 0},                  // left and bottom edges
      {300, 299, 0}, {501, 350, 0}, {99, 350, 0},    // just outside
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindWalkTriangle(c.x, c.y, 0), c.owner) << c.x << "," << c.y;
}

TEST_F(WalkTest, FindWalkTriangleEnumeratesFromTheStartIndex) {
  std::vector<Tri> f = kTwoTriangles;
  f.push_back(kTwoTriangles[0]);  // a copy of the lower triangle overlaps it
  SetFloor(f);
  EXPECT_EQ(FindWalkTriangle(200, 380, 0), 1);
  EXPECT_EQ(FindWalkTriangle(200, 380, 1), 3);
  EXPECT_EQ(FindWalkTriangle(200, 380, 3), 0);
  EXPECT_EQ(FindWalkTriangle(200, 380, 100), 0) << "a start past the table";
  EXPECT_EQ(FindWalkTriangle(200, 380, -5), 1);
  WalkTriangles.count = 1000;  // a bad count is bounded by the table
  EXPECT_EQ(FindWalkTriangle(200, 380, 3), 0);
}

TEST_F(WalkTest, SideOfATallVerticalLineInBothDirections) {
  // 300 px tall: a slope of dy x 10,000,000 taken in 32-bit integers would wrap and flip.
  struct Case {
    int16_t px, y1, y2;
    int16_t side;
  } cases[] = {{150, 100, 400, 0}, {150, 400, 100, 1}, {50, 100, 400, 1}, {50, 400, 100, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(SideOfLine(c.px, 250, 100, c.y1, 100, c.y2), c.side) << c.px << " " << c.y1;
  EXPECT_EQ(SideOfLine(5, 5, 0, 0, 10, 10), 1) << "on the line counts as below";
  EXPECT_EQ(SideOfLine(5, 4, 0, 0, 10, 10), 0);
  EXPECT_TRUE(IsLeftOf(0, 0, 10, 0, 10, 10));
  EXPECT_FALSE(IsLeftOf(0, 0, 10, 0, 10, -10));
  EXPECT_FALSE(IsLeftOf(0, 0, 10, 0, 20, 0));
  EXPECT_TRUE(IsLeftOf(-32768, -32768, 32767, -32768, 32767, 32767)) << "products past 32 bits";
}

TEST_F(WalkTest, SegmentCrossings) {
  struct Case {
    PathPoint a, b, c, d;
    int16_t x, y;
    const char* what;
  } cases[] = {
      {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 5, 5, "an X"},
      {{0, 0}, {10, 10}, {0, 5}, {10, 15}, -1, -1, "parallel"},
      {{0, 0}, {10, 10}, {20, 0}, {30, -10}, -1, -1, "the crossing lies outside a box"},
      {{0, 0}, {10, 0}, {10, 0}, {10, 10}, 10, 0, "a crossing at a segment end counts"},
      // Vertical segments: dx becomes 1/256, so the line misses its own points. Written
      // top to bottom the raw X is 99.98 and truncates out of the box.
      {{100, 300}, {100, 400}, {50, 350}, {150, 350}, -1, -1, "vertical, top to bottom"},
      {{100, 400}, {100, 300}, {50, 350}, {150, 350}, 100, 350, "vertical, bottom to top"},
      {{-32768, -32768}, {32767, 32767}, {-32768, 32767}, {32767, -32768}, 0, 0,
       "the diagonals of the whole 16-bit plane"},
  };
  for (const Case& c : cases) {
    PathPoint r = IntersectLines(c.a, c.b, c.c, c.d);
    EXPECT_EQ(r.x, c.x) << c.what;
    EXPECT_EQ(r.y, c.y) << c.what;
  }
  EXPECT_EQ(PointInBox({5, 0}, {0, 0}, {10, 0}), 1) << "borders included";
  EXPECT_EQ(PointInBox({11, 0}, {10, 0}, {0, 0}), 0);
  EXPECT_EQ(PointInBox({32767, 0}, {-32768, 0}, {-32768, 0}), 0) << "products past 32 bits";

  int16_t x = 7, y = 7;
  LineIntersection(0, 0, 10, 10, 0, 10, 10, 0, &x, &y);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(y, 5);
  LineIntersection(0, 0, 10, 10, 0, 5, 10, 15, &x, &y);
  EXPECT_EQ(x, 0) << "parallel lines give (0, 0)";
  EXPECT_EQ(y, 0);
  LineIntersection(0, 0, 0, 0, 5, 5, 5, 5, &x, &y);  // degenerate: still no NaN reaches ints
  SUCCEED();
}

TEST_F(WalkTest, FloatToIntegerConversion) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float f;
    int16_t v;
  } cases[] = {{1.9f, 1}, {-1.9f, -1}, {std::nanf(""), 0}, {inf, -1}, {-inf, 0},
               {70000.0f, 4464}, {-32768.0f, -32768}, {3e9f, -1}};
  for (const Case& c : cases) EXPECT_EQ(TruncToI16(c.f), c.v) << c.f;
}

TEST_F(WalkTest, DistancesDirectionsAndDepth) {
  EXPECT_EQ(Distance({0, 0}, {3, 4}), 5);
  EXPECT_EQ(DistanceTruncated(0, 0, 1, 1), 1) << "1.41 truncates";
  EXPECT_EQ(DistanceTruncated(-32768, 0, 32767, 0), -1) << "wraps like a 16-bit store, no UB";
  EXPECT_EQ(DistanceWeighted(0, 0, 4, 1), 5) << "the vertical difference counts three times";
  // sin 45 degrees x 7: the distance from a is truncated before the product.
  EXPECT_EQ(PointLineDistance({5, 5}, {0, 0}, {10, 0}), 4);
  EXPECT_EQ(PointLineDistance({5, -5}, {0, 0}, {10, 0}), 4) << "the side does not matter";
  EXPECT_EQ(PointLineDistance({0, 0}, {0, 0}, {10, 0}), 0) << "p on a: no NaN";
  EXPECT_FLOAT_EQ(SegmentDirection(0, 0, 10, 10), std::atan(1.0f));

  struct Case {
    int16_t horizon, baseY, y;
    float factor, scale;
  } cases[] = {{240, 480, 200, 1.0f, 0.1f / 3},  {240, 480, 240, 1.0f, 0.1f / 3},
               {240, 480, 360, 1.0f, 1.0f / 6}, {240, 480, 480, 1.0f, 1.0f / 3},
               {240, 480, 600, 1.0f, 1.0f / 3}, {240, 480, 360, 0.5f, 0.25f / 3}};
  for (const Case& c : cases) {
    WalkDepth.horizon = c.horizon;
    ScenePerspective.baseY = c.baseY;
    ScenePerspective.factor = c.factor;
    EXPECT_FLOAT_EQ(DepthScale(0, c.y), c.scale) << c.y;
  }
  WalkDepth.horizon = 300;
  ScenePerspective.baseY = 300;
  ScenePerspective.factor = 1.0f;
  EXPECT_TRUE(std::isfinite(DepthScale(0, 300))) << "base y = horizon";

  // pose set x facing -> code
  const int16_t products[][3] = {{3, 1, 1}, {1, 1, 2}, {-4, 1, 3}, {2, 1, 4}, {2, 2, 5},
                                 {-1, 1, 6}, {-3, 1, 7}, {0, 5, 0}, {-2, 1, 0}, {3, 3, 0}};
  for (const auto& p : products) EXPECT_EQ(DirectionCode(p[0], p[1]), p[2]) << p[0] * p[1];
}

TEST_F(WalkTest, FloorOutlines) {
  // A 20 x 20 square around (200, 200), corners clockwise from the top left.
  SceneElement sq;
  sq.x = 200;
  sq.y = 200;
  sq.corner = {{{-10, -10}, {10, -10}, {10, 10}, {-10, 10}}};
  struct Case {
    int16_t x, y;
    bool in;
  } cases[] = {{200, 200, true}, {200, 190, true},  {210, 200, true}, {200, 210, false},
               {190, 200, false}, {250, 200, false}, {200, 189, false}};
  for (const Case& c : cases) EXPECT_EQ(PointInOutline(c.x, c.y, sq), c.in) << c.x << "," << c.y;

  EXPECT_TRUE(IsAboveOutline(190, sq));
  EXPECT_FALSE(IsAboveOutline(191, sq));
  EXPECT_TRUE(IsBelowOutline(210, sq));
  EXPECT_FALSE(IsBelowOutline(209, sq));
  EXPECT_TRUE(TestOutlineTopEdges(200, 189, sq));
  EXPECT_FALSE(TestOutlineTopEdges(200, 190, sq));
  EXPECT_TRUE(TestOutlineBottomEdges(200, 210, sq));
  EXPECT_FALSE(TestOutlineBottomEdges(200, 209, sq));

  SceneElements.count = 2;
  SceneElements.e[0] = sq;  // not an obstacle
  SceneElements.e[1] = sq;
  SceneElements.e[1].obstacle = 1;
  int16_t idx = -1;
  EXPECT_TRUE(FindObstacleAt(200, 200, &idx));
  EXPECT_EQ(idx, 1) << "only obstacles count";
  EXPECT_FALSE(FindObstacleAt(300, 300, &idx));
  SceneElements.count = 1000;  // a bad count is bounded by the table
  EXPECT_TRUE(FindObstacleAt(200, 200, &idx));
  SceneElements.count = 2;

  // A vertical path through the top edge; the right edge (vertical, leaned by a pixel) is
  // not met inside its x range.
  WalkPath.count = 2;
  WalkPath.p[0] = {200, 150};
  WalkPath.p[1] = {200, 250};
  int16_t x = 0, y = 0;
  EXPECT_TRUE(IntersectPathWithEdge(0, sq, 0, &x, &y));
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 190);
  EXPECT_FALSE(IntersectPathWithEdge(0, sq, 1, &x, &y));
  EXPECT_FALSE(IntersectPathWithEdge(1, sq, 0, &x, &y)) << "no segment 1 in a 2-point path";
}

TEST_F(WalkTest, RoutesOffTheFloorOrInsideOneTriangle) {
  SetFloor(kTwoTriangles);
  EXPECT_FALSE(FindPath({200, 380}, {50, 50})) << "target off the floor";
  EXPECT_EQ(WalkPath.count, 0);
  EXPECT_FALSE(FindPath({50, 50}, {200, 380})) << "start off the floor";
  EXPECT_EQ(WalkPath.count, 0);
  ASSERT_TRUE(FindPath({200, 380}, {150, 390}));
  EXPECT_EQ(Route(), (std::vector<std::pair<int, int>>{{200, 380}, {150, 390}}));

  std::vector<Tri> island = kTwoTriangles;
  island.push_back({600, 300, 600, 400, 700, 400});
  SetFloor(island);
  EXPECT_FALSE(FindPath({200, 380}, {620, 390})) << "a separate floor cannot be reached";
}

TEST_F(WalkTest, TheBackwardSearchWinsAndTheRouteIsReversed) {
  // Forward, the straight crossing (280,370) lies on the diagonal, which only the start's
  // own (flagged) triangle owns, so the first route detours by a corner; backward the
  // straight crossing is taken.
  SetFloor(kWideFloor);
  ASSERT_TRUE(FindPath({100, 370}, {500, 370}));
  EXPECT_EQ(Route(), (std::vector<std::pair<int, int>>{{100, 370}, {280, 370}, {500, 370}}));
  EXPECT_EQ(RouteSearch.bestLength, 400);
}

TEST_F(WalkTest, TheForwardRouteStaysWhenBackwardIsNoShorter) {
  // Start in the upper triangle: its straight crossing of the diagonal belongs to the
  // lower one, unflagged, so the forward search already finds the straight route.
  SetFloor(kWideFloor);
  ASSERT_TRUE(FindPath({500, 320}, {100, 440}));
  auto r = Route();
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r.front(), (std::pair<int, int>{500, 320}));
  EXPECT_EQ(r.back(), (std::pair<int, int>{100, 440}));
  EXPECT_LE(RouteSearch.bestLength, Distance({500, 320}, {100, 440}) + 2);
}

TEST_F(WalkTest, RoundTheBendOfAnL) {
  SetFloor(kLShape);
  ASSERT_TRUE(FindPath({150, 330}, {470, 440}));
  auto r = Route();
  ASSERT_GE(r.size(), 3u) << "the straight line leaves the floor";
  EXPECT_EQ(r.front(), (std::pair<int, int>{150, 330}));
  EXPECT_EQ(r.back(), (std::pair<int, int>{470, 440}));
  for (auto [x, y] : r) {  // every waypoint on the floor, give or take truncation
    bool near = false;
    for (int dx = -2; dx <= 2 && !near; ++dx)
      for (int dy = -2; dy <= 2 && !near; ++dy)
        near = FindWalkTriangle(static_cast<int16_t>(x + dx), static_cast<int16_t>(y + dy), 0);
    EXPECT_TRUE(near) << x << "," << y;
  }
  // No shorter than the bend through the inner corner (440,360).
  EXPECT_GE(RouteSearch.bestLength, Distance({150, 330}, {440, 360}) +
                                        Distance({440, 360}, {470, 440}) - 2);
}

TEST_F(WalkTest, TheDeadlineKeepsTheFirstRoute) {
  SetFloor(Grid(false));
  SetPathTickSource(&JumpAfterFirstRoute);
  ASSERT_TRUE(FindPath({15, 445}, {605, 305}));
  EXPECT_EQ(RouteSearch.storedRoutes, 1u);
  EXPECT_FALSE(RouteSearch.gaveUp);
}

TEST_F(WalkTest, TheSearchGivesUpWithoutARoute) {
  // The target's cell is an island: without a bound the search would enumerate the grid's
  // paths for a very long time. Each reading of the clock moves it one tick.
  SetFloor(Grid(true));
  SetPathTickSource(&CountingTick);
  EXPECT_FALSE(FindPath({15, 305}, {930, 440}));
  EXPECT_TRUE(RouteSearch.gaveUp);
  EXPECT_EQ(WalkPath.count, 0);
  EXPECT_LE(countingTick, kGiveUpTicks + 2) << "nothing runs on once the bound is reached";
}

TEST_F(WalkTest, TheDefaultClockIsThePathFinderTick) {
  SetFloor(kTwoTriangles);
  GameClock.pathFinderTicks.store(12345);
  ASSERT_TRUE(FindPath({200, 380}, {150, 390}));
  EXPECT_EQ(RouteSearch.startTick, 12345u);
  EXPECT_EQ(RouteSearch.deadline, 12345u + kRouteDeadlineTicks);
}

TEST_F(WalkTest, PreparedContactPointsAreMergedAndOrdered) {
  std::array<PathPoint, kMaxContactPoints> list{};
  list[0] = {100, 0};
  list[1] = {0, 0};
  list[2] = {1, 1};  // merges with (0,0) once both are pulled toward the centroid
  int16_t n = 3;
  PrepareCrossingPoints(list, {0, 0}, n);
  // sums (101, 1); each point is (sum + 20 q) / 23
  ASSERT_EQ(n, 2);
  EXPECT_EQ(list[0].x, 4);
  EXPECT_EQ(list[0].y, 0);
  EXPECT_EQ(list[1].x, 91);
  EXPECT_EQ(list[1].y, 0);
}

TEST_F(WalkTest, NearestWalkablePoint) {
  SetFloor(kTwoTriangles);
  struct Case {
    int16_t x, y, nx, ny;
    const char* what;
  } cases[] = {
      {200, 380, 200, 380, "a walkable point answers itself"},
      {300, 290, 300, 300, "ray 0 points down the screen"},
      {50, 350, 101, 369, "the earlier of two equal rays wins"},
      {2000, 2000, 2000, 2000, "nothing in reach: the point itself"},
  };
  for (const Case& c : cases) {
    int16_t x = 0, y = 0;
    NearestWalkablePoint(c.x, c.y, &x, &y);
    EXPECT_EQ(x, c.nx) << c.what;
    EXPECT_EQ(y, c.ny) << c.what;
  }
}

}  // namespace
