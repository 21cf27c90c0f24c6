// The route search against the yardstick it replaced (findpath_reference.h), on seeded
// random floors and queries: grids with shared and collinear edges and holes, loose and
// overlapping triangles, needles and degenerate ones, vertices in any order; starts and
// targets on vertices, on edges, inside, off the floor and out of reach. Both must store
// the same routes in the same order, so the route, its length, the count of stored routes
// and the count of steps agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "findpath_reference.h"
#include "scene/walk.h"

namespace {

// The search reads the clock once as it starts and once in every step, so the reads count
// its steps. The clock stands still, so both searches run to their end, unless a cut is
// asked for: then it jumps far past the deadline and the give-up bound at the step after
// `cutAfter`, where the yardstick's step bound stops it too.
uint64_t clockReads = 0;
uint64_t cutAfter = 0;
uint32_t TestClock() {
  ++clockReads;
  return cutAfter && clockReads > cutAfter + 1 ? 1000u : 0u;
}

// splitmix64: the same sequence on every platform and library.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1));
  }
  bool Chance(int percent) { return Int(0, 99) < percent; }
};

using Tri = std::array<int16_t, 6>;

int16_t I16(int v) { return static_cast<int16_t>(v); }

// Leftmost vertex first, rightmost third, as the floor files write them; now and then
// another order, which no file should hold but a damaged one may.
Tri Ordered(Random& r, PathPoint a, PathPoint b, PathPoint c) {
  std::array<PathPoint, 3> v{a, b, c};
  if (!r.Chance(8))
    std::stable_sort(v.begin(), v.end(), [](PathPoint p, PathPoint q) { return p.x < q.x; });
  else if (r.Chance(50))
    std::swap(v[0], v[2]);
  return {v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y};
}

// A grid of cells of uneven sizes, each cut along one diagonal or the other, with shared
// corners moved a little and some cells missing (which may cut the floor in parts).
std::vector<Tri> GridFloor(Random& r, int maxTriangles) {
  int cols = maxTriangles >= 60 ? r.Int(6, 10) : r.Int(1, 6);
  int rows = maxTriangles >= 60 ? r.Int(4, 5) : r.Int(1, 4);
  while (cols * rows * 2 > maxTriangles) (cols > rows ? cols : rows)--;
  std::vector<int> xs{r.Int(0, 60)}, ys{r.Int(250, 320)};
  for (int c = 0; c < cols; ++c) xs.push_back(xs.back() + r.Int(12, 90));
  for (int k = 0; k < rows; ++k) ys.push_back(ys.back() + r.Int(8, 50));
  bool jitter = r.Chance(40);
  auto node = [&](int c, int k) {
    int dx = 0, dy = 0;
    if (jitter && c > 0 && c < cols && k > 0 && k < rows) {
      dx = static_cast<int>((static_cast<unsigned>(c * 7 + k * 13)) % 9) - 4;
      dy = static_cast<int>((static_cast<unsigned>(c * 5 + k * 11)) % 5) - 2;
    }
    return PathPoint{I16(xs[size_t(c)] + dx), I16(ys[size_t(k)] + dy)};
  };
  int holes = r.Chance(35) ? r.Int(1, 3) : 0;
  std::vector<Tri> out;
  for (int k = 0; k < rows; ++k)
    for (int c = 0; c < cols; ++c) {
      if (holes > 0 && cols * rows > 1 && r.Chance(20)) {
        --holes;
        continue;
      }
      PathPoint tl = node(c, k), tr = node(c + 1, k), bl = node(c, k + 1), br = node(c + 1, k + 1);
      if (r.Chance(50)) {
        out.push_back(Ordered(r, tl, bl, br));
        out.push_back(Ordered(r, tl, tr, br));
      } else {
        out.push_back(Ordered(r, bl, tl, tr));
        out.push_back(Ordered(r, bl, br, tr));
      }
    }
  return out;
}

// Loose triangles over one area, overlapping at random: needles, slivers, triangles with a
// repeated or collinear vertex, vertical and horizontal edges, and vertices of one lying
// on the edges of another.
std::vector<Tri> LooseFloor(Random& r, int count) {
  std::vector<Tri> out;
  std::vector<PathPoint> seen;
  auto point = [&]() -> PathPoint {
    if (!seen.empty() && r.Chance(30)) return seen[size_t(r.Int(0, int(seen.size()) - 1))];
    if (out.size() > 0 && r.Chance(15)) {  // on an edge of an earlier triangle
      const Tri& t = out[size_t(r.Int(0, int(out.size()) - 1))];
      int e = r.Int(0, 2), f = (e + 1) % 3, num = r.Int(0, 4);
      return {I16(t[size_t(2 * e)] + (t[size_t(2 * f)] - t[size_t(2 * e)]) * num / 4),
              I16(t[size_t(2 * e + 1)] + (t[size_t(2 * f + 1)] - t[size_t(2 * e + 1)]) * num / 4)};
    }
    return {I16(r.Int(-20, 660)), I16(r.Int(200, 480))};
  };
  for (int i = 0; i < count; ++i) {
    PathPoint a = point(), b = point(), c = point();
    switch (r.Int(0, 9)) {
      case 0: c = {I16((a.x + b.x) / 2), I16((a.y + b.y) / 2)}; break;        // collinear
      case 1: b = a; break;                                                   // repeated vertex
      case 2: c = {I16(b.x + r.Int(-2, 2)), I16(b.y + r.Int(-2, 2))}; break;  // needle
      case 3: b.x = a.x; break;                                               // vertical edge
      case 4: c.y = b.y; break;                                               // horizontal edge
      default: break;
    }
    seen.push_back(a);
    seen.push_back(b);
    seen.push_back(c);
    out.push_back(Ordered(r, a, b, c));
  }
  return out;
}

// A strip along one line: triangles whose long edges lie on it (collinear, shared in part),
// with apexes above and below.
std::vector<Tri> StripFloor(Random& r, int count) {
  std::vector<Tri> out;
  int y = r.Int(280, 400), x = r.Int(0, 80);
  for (int i = 0; i < count; ++i) {
    int w = r.Int(10, 80), overlap = r.Chance(30) ? r.Int(0, w / 2) : 0;
    int x0 = x - overlap, x2 = x0 + w;
    int apex = y + (r.Chance(50) ? -1 : 1) * r.Int(1, 60);
    PathPoint a{I16(x0), I16(y)}, b{I16(r.Int(x0, x2)), I16(apex)}, c{I16(x2), I16(y)};
    out.push_back(Ordered(r, a, b, c));
    x = x2;
  }
  return out;
}

void SetFloor(const std::vector<Tri>& tris) {
  WalkTriangles = {};
  WalkTriangles.count = static_cast<int16_t>(tris.size());
  for (size_t i = 0; i < tris.size(); ++i) {
    const Tri& t = tris[i];
    WalkTriangles.t[i] = {t[0], t[1], t[2], t[3], t[4], t[5], 0, 0};
  }
}

// A start or a target: a vertex, a point on an edge, a point inside a triangle, anywhere
// over the floor's area, or far off it.
PathPoint Query(Random& r, const std::vector<Tri>& tris) {
  const Tri& t = tris[size_t(r.Int(0, int(tris.size()) - 1))];
  int e = r.Int(0, 2), f = (e + 1) % 3;
  PathPoint a{t[size_t(2 * e)], t[size_t(2 * e + 1)]}, b{t[size_t(2 * f)], t[size_t(2 * f + 1)]};
  switch (r.Int(0, 11)) {
    case 0:
    case 1: return a;
    case 2:
    case 3: {
      int num = r.Int(1, 7);
      return {I16(a.x + (b.x - a.x) * num / 8), I16(a.y + (b.y - a.y) * num / 8)};
    }
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: {
      int w0 = r.Int(1, 6), w1 = r.Int(1, 6), w2 = r.Int(1, 6), s = w0 + w1 + w2;
      return {I16((t[0] * w0 + t[2] * w1 + t[4] * w2) / s),
              I16((t[1] * w0 + t[3] * w1 + t[5] * w2) / s)};
    }
    case 9: return {I16(r.Int(700, 900)), I16(r.Int(0, 100))};
    default: return {I16(r.Int(-20, 660)), I16(r.Int(200, 480))};
  }
}

std::string Describe(const std::vector<Tri>& tris, PathPoint s, PathPoint t) {
  std::ostringstream o;
  o << "from (" << s.x << "," << s.y << ") to (" << t.x << "," << t.y << ") over {";
  for (const Tri& q : tris)
    o << "{" << q[0] << "," << q[1] << "," << q[2] << "," << q[3] << "," << q[4] << "," << q[5]
      << "},";
  o << "}";
  return o.str();
}

struct Tally {
  int compared = 0, found = 0, unreachable = 0, cut = 0, large = 0;
  uint64_t routes = 0, steps = 0;
};

// Runs both searches on the floor and query, both cut after `cut` steps when it is not
// 0; false (with a failure) when they differ.
bool Compare(const std::vector<Tri>& tris, PathPoint s, PathPoint t, Tally& tally,
             uint64_t cut = 0) {
  static reference_search::Search ref;
  SetFloor(tris);
  ref.stepLimit = cut ? cut : 80000;
  bool refFound = ref.Run(s, t);
  if (ref.cut && !cut) {  // too long for a test under the sanitizers: not compared
    ++tally.cut;
    return true;
  }
  cutAfter = cut;
  SetFloor(tris);
  clockReads = 0;
  bool found = FindPath(s, t);
  ++tally.compared;
  tally.steps += ref.steps;
  tally.routes += ref.storedRoutes;
  if (refFound) ++tally.found;
  if (!refFound && FindWalkTriangle(t.x, t.y, 0) && FindWalkTriangle(s.x, s.y, 0))
    ++tally.unreachable;
  if (tris.size() >= 60) ++tally.large;

  bool same = found == refFound && WalkPath.count == ref.routeCount &&
              RouteSearch.storedRoutes == ref.storedRoutes &&
              RouteSearch.bestLength == ref.bestLength && RouteSearch.trialCount == 0 &&
              RouteSearch.gaveUp == (ref.cut && ref.storedRoutes == 0) &&
              (cut || clockReads == ref.steps + 1);
  for (int16_t i = 0; same && i < WalkPath.count; ++i)
    same = WalkPath.p[size_t(i)].x == ref.route[size_t(i)].x &&
           WalkPath.p[size_t(i)].y == ref.route[size_t(i)].y;
  if (!same) {
    std::ostringstream o;
    o << "reference: found " << refFound << ", " << ref.routeCount << " points, "
      << ref.storedRoutes << " stored, length " << ref.bestLength << ":";
    for (int16_t i = 0; i < ref.routeCount; ++i)
      o << " (" << ref.route[size_t(i)].x << "," << ref.route[size_t(i)].y << ")";
    o << "\nsearch: found " << found << ", " << WalkPath.count << " points, "
      << RouteSearch.storedRoutes << " stored, length " << RouteSearch.bestLength << ", "
      << clockReads - 1 << " steps (reference " << ref.steps << "):";
    for (int16_t i = 0; i < WalkPath.count; ++i)
      o << " (" << WalkPath.p[size_t(i)].x << "," << WalkPath.p[size_t(i)].y << ")";
    ADD_FAILURE() << Describe(tris, s, t) << "\n" << o.str();
  }
  return same;
}

class FindPathReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cutAfter = 0;
    SetPathTickSource(&TestClock);
  }
  void TearDown() override {
    SetPathTickSource(nullptr);
    WalkTriangles = {};
    WalkPath = {};
  }
};

// The n-th seeded floor: mostly small (the yardstick is slow under the sanitizers), some
// of middling size and every 50th of 60 to 100 triangles.
std::vector<Tri> RandomFloor(Random& r, int n) {
  int size;
  int kind = r.Int(0, 9);
  if (n % 50 == 49)
    size = r.Int(60, 100);
  else if (n % 10 == 9)
    size = r.Int(20, 50);
  else
    size = r.Int(1, 14);
  std::vector<Tri> tris;
  if (kind < 5)
    tris = GridFloor(r, std::max(2, size));
  else if (kind < 8)
    tris = LooseFloor(r, size);
  else
    tris = StripFloor(r, size);
  if (tris.empty()) tris = LooseFloor(r, 1);
  return tris;
}

// A run stops at the first difference.
TEST_F(FindPathReferenceTest, RandomFloorsGiveTheSameRoutes) {
  Random r{20260001};
  Tally tally;
  constexpr int kFloors = 700, kQueriesPerFloor = 3;
  for (int floor = 0; floor < kFloors; ++floor) {
    const std::vector<Tri> tris = RandomFloor(r, floor);
    for (int q = 0; q < kQueriesPerFloor; ++q) {
      PathPoint s = Query(r, tris), t = Query(r, tris);
      ASSERT_TRUE(Compare(tris, s, t, tally)) << "floor " << floor << " query " << q;
    }
  }
  EXPECT_GE(tally.compared, 2000);
  // The mix must reach what it is meant to: routes found, several stored in one search,
  // targets out of reach, and large floors.
  EXPECT_GE(tally.found, tally.compared / 4);
  EXPECT_GT(tally.routes, uint64_t(tally.found));
  EXPECT_GE(tally.unreachable, 20);
  EXPECT_GE(tally.large, 5);
  std::printf(
      "compared %d (routes found %d, out of reach %d, on large floors %d), not compared %d, "
      "reference steps %llu, routes stored %llu\n",
      tally.compared, tally.found, tally.unreachable, tally.large, tally.cut,
      static_cast<unsigned long long>(tally.steps), static_cast<unsigned long long>(tally.routes));
}

// The deadline rule: a search cut at any step keeps what the yardstick cut at that step
// holds, the best route so far or none, and gives up when it had none.
TEST_F(FindPathReferenceTest, SearchesCutAtAnyStepKeepTheSameRoutes) {
  Random r{20260002};
  Tally full, cut;
  for (int floor = 0; floor < 2000 && cut.compared < 300; ++floor) {
    const std::vector<Tri> tris = RandomFloor(r, floor % 50 == 49 ? 0 : floor);
    PathPoint s = Query(r, tris), t = Query(r, tris);
    int before = full.compared;
    ASSERT_TRUE(Compare(tris, s, t, full));
    if (full.compared == before || !WalkPath.count) continue;  // nothing found: nothing to cut
    uint64_t steps = clockReads - 1;
    if (steps < 2) continue;
    uint64_t at = 1 + r.Next() % (steps - 1);
    ASSERT_TRUE(Compare(tris, s, t, cut, at))
        << "floor " << floor << ", cut after " << at << " of " << steps;
    cutAfter = 0;
  }
  EXPECT_GE(cut.compared, 300);
  EXPECT_GT(cut.found, 0);
  EXPECT_LT(cut.found, cut.compared) << "some cuts come before the first route";
}

// A chain of 99 triangles, each overlapping the next: the route from one end to the other
// crosses every one and holds 100 points, as many as a route may.
TEST_F(FindPathReferenceTest, AChainAsLongAsARouteMayBe) {
  std::vector<Tri> chain;
  for (int k = 0; k < 99; ++k) {
    int x = 10 + 6 * k;
    chain.push_back({I16(x), 300, I16(x + 5), I16(k % 2 ? 340 : 335), I16(x + 10), 300});
  }
  Tally tally;
  EXPECT_TRUE(Compare(chain, {14, 305}, {603, 305}, tally)) << "end to end";
  EXPECT_EQ(WalkPath.count, kMaxPathPoints);
  EXPECT_TRUE(Compare(chain, {603, 305}, {14, 305}, tally)) << "back";
  EXPECT_TRUE(Compare(chain, {14, 305}, {308, 310}, tally)) << "to the middle";
  EXPECT_TRUE(Compare(chain, {300, 302}, {590, 310}, tally)) << "from the middle";
  EXPECT_EQ(tally.cut, 0);
}

// The benchmark's floor: the 100-triangle grid with the far corner, where a search stores
// a dozen routes over a million steps.
TEST_F(FindPathReferenceTest, TheFullGridGivesTheSameRoute) {
  std::vector<Tri> grid;
  for (int16_t cy = 0; cy < 5; ++cy)
    for (int16_t cx = 0; cx < 10; ++cx) {
      int16_t x = I16(10 + 60 * cx), y = I16(300 + 30 * cy), x2 = I16(x + 60), y2 = I16(y + 30);
      grid.push_back({x, y, x, y2, x2, y2});
      grid.push_back({x, y, x2, y, x2, y2});
    }
  Tally tally;
  // A middle target keeps the yardstick's run short; the far corner is the benchmark's.
  EXPECT_TRUE(Compare(grid, {15, 445}, {255, 365}, tally));
  EXPECT_TRUE(Compare(grid, {600, 310}, {200, 440}, tally));
  EXPECT_EQ(tally.cut, 0);
  EXPECT_GT(tally.routes, 2u);
}

}  // namespace
