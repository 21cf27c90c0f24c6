#include "scene/walk.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "scene/scene.h"
#include "script/gameclock.h"

WalkTriangleTable WalkTriangles;
WalkPathTable WalkPath;
DetourBuffer Detour;
PathPoint WalkOrderStart{};
PathPoint WalkOrderTarget{};
WalkDepthValues WalkDepth;
RouteSearchState RouteSearch;

namespace {

uint32_t PathFinderTick() { return GameClock.pathFinderTicks.load(std::memory_order_relaxed); }
PathTickFn tickSource = &PathFinderTick;

// Tick comparison that survives the counter wrapping.
bool Reached(uint32_t now, uint32_t mark) { return static_cast<int32_t>(now - mark) >= 0; }

int16_t TriangleCount() {
  int16_t n = WalkTriangles.count;
  if (n < 0) return 0;
  return n > kMaxWalkTriangles ? kMaxWalkTriangles : n;
}

// Sides on 32-bit coordinates, so outline corners (position + corner) never wrap.
int16_t Side(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  float s;
  if (x2 == x1)
    s = static_cast<float>(y2 - y1) * 10000000.0f;  // a vertical line: steep, finite slope
  else
    s = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
  // A NaN comparison is false, which answers 0.
  return static_cast<float>(py - y1) >= static_cast<float>(px - x1) * s ? 1 : 0;
}

struct Corner {
  int32_t x, y;
};
Corner FloorCorner(const SceneElement& o, int k) {
  const PathPoint& c = o.corner[static_cast<size_t>(k & 3)];
  return {int32_t{o.x} + c.x, int32_t{o.y} + c.y};
}

PathPoint Vertex(const WalkTriangle& t, int e) {
  switch (e % 3) {
    case 0: return {t.x0, t.y0};
    case 1: return {t.x1, t.y1};
    default: return {t.x2, t.y2};
  }
}

int16_t Saturate16(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

int16_t TruncToI16(float f) {
  if (std::isnan(f)) return 0;
  int32_t v;
  if (f >= 2147483648.0f)
    v = INT32_MAX;
  else if (f <= -2147483648.0f)
    v = INT32_MIN;
  else
    v = static_cast<int32_t>(f);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

PathPoint MakePathPoint(int16_t x, int16_t y) { return {x, y}; }
void SwapPathPoints(PathPoint& a, PathPoint& b) {
  PathPoint t = a;
  a = b;
  b = t;
}

void SetPathTickSource(PathTickFn fn) { tickSource = fn ? fn : &PathFinderTick; }

int16_t SideOfLine(int16_t px, int16_t py, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return Side(px, py, x1, y1, x2, y2);
}

bool IsLeftOf(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3) {
  // Differences of 16-bit values reach 65535, so their products need 64 bits.
  int64_t a = (int64_t{x2} - x1) * (int64_t{y3} - y2);
  int64_t b = (int64_t{x3} - x2) * (int64_t{y2} - y1);
  return a - b > 0;
}

void UpdateWalkTriangleRanges() {
  for (int16_t i = 0; i < TriangleCount(); ++i) {
    WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(i)];
    t.yMin = std::min(t.y0, std::min(t.y1, t.y2));
    t.yMax = std::max(t.y0, std::max(t.y1, t.y2));
  }
}

bool PointInWalkTriangle(int16_t index, int16_t x, int16_t y) {
  if (index < 0 || index >= TriangleCount()) return false;
  const WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(index)];
  if (x < t.x0 || x > t.x2 || y < t.yMin || y > t.yMax) return false;
  // Where the middle vertex lies against the line from the first to the third.
  int16_t v = SideOfLine(t.x1, t.y1, t.x0, t.y0, t.x2, t.y2);
  int16_t s02 = SideOfLine(x, y, t.x0, t.y0, t.x2, t.y2);
  int16_t s01 = SideOfLine(x, y, t.x0, t.y0, t.x1, t.y1);
  int16_t s12 = SideOfLine(x, y, t.x1, t.y1, t.x2, t.y2);
  if (v == 1) return s02 == 1 && s01 == 0 && s12 == 0;
  return s02 == 0 && s01 == 1 && s12 == 1;
}

int16_t FindWalkTriangle(int16_t x, int16_t y, int16_t start) {
  for (int16_t i = start < 0 ? int16_t{0} : start; i < TriangleCount(); ++i)
    if (PointInWalkTriangle(i, x, y)) return static_cast<int16_t>(i + 1);
  return 0;
}

// ---- outlines ----

bool PointInOutline(int16_t x, int16_t y, const SceneElement& o) {
  for (int k = 0; k < 4; ++k) {
    Corner a = FloorCorner(o, k), b = FloorCorner(o, k + 1);
    if (b.x > a.x) {
      if (Side(x, y, a.x, a.y, b.x, b.y) != 1) return false;
    } else {
      if (Side(x, y, b.x, b.y, a.x, a.y) != 0) return false;
    }
  }
  return true;
}

bool FindObstacleAt(int16_t x, int16_t y, int16_t* index) {
  int16_t n = std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
  for (int16_t i = 0; i < n; ++i) {
    const SceneElement& o = SceneElements.e[static_cast<size_t>(i)];
    if (o.obstacle && PointInOutline(x, y, o)) {
      if (index) *index = i;
      return true;
    }
  }
  return false;
}

bool IsAboveOutline(int16_t y, const SceneElement& o) {
  for (int k = 0; k < 4; ++k)
    if (y > FloorCorner(o, k).y) return false;
  return true;
}

bool IsBelowOutline(int16_t y, const SceneElement& o) {
  for (int k = 0; k < 4; ++k)
    if (y < FloorCorner(o, k).y) return false;
  return true;
}

bool TestOutlineTopEdges(int16_t x, int16_t y, const SceneElement& o) {
  for (int k = 0; k < 4; ++k) {
    Corner a = FloorCorner(o, k), b = FloorCorner(o, k + 1);
    if (b.x > a.x && Side(x, y, a.x, a.y, b.x, b.y) == 0) return true;
  }
  return false;
}

bool TestOutlineBottomEdges(int16_t x, int16_t y, const SceneElement& o) {
  for (int k = 0; k < 4; ++k) {
    Corner a = FloorCorner(o, k), b = FloorCorner(o, k + 1);
    if (b.x < a.x && Side(x, y, b.x, b.y, a.x, a.y) == 1) return true;
  }
  return false;
}

bool IntersectPathWithEdge(int16_t segment, const SceneElement& o, int16_t edge, int16_t* x,
                           int16_t* y) {
  if (segment < 0 || segment + 1 >= WalkPath.count || segment + 1 > kMaxPathPoints) return false;
  Corner e1 = FloorCorner(o, edge), e2 = FloorCorner(o, edge + 1);
  PathPoint q1 = WalkPath.p[static_cast<size_t>(segment)];
  PathPoint q2 = WalkPath.p[static_cast<size_t>(segment + 1)];
  int32_t p1x = q1.x, p1y = q1.y, p2x = q2.x, p2y = q2.y;
  // A vertical edge or segment is leaned by one pixel rather than special-cased.
  if (e2.x == e1.x) e2.x += 1;
  if (p2x == p1x) p2x += 1;
  float a1 = static_cast<float>(e2.y - e1.y) / static_cast<float>(e2.x - e1.x);
  float b1 = static_cast<float>(e2.y) - a1 * static_cast<float>(e2.x);
  float a2 = static_cast<float>(p2y - p1y) / static_cast<float>(p2x - p1x);
  float b2 = static_cast<float>(p2y) - a2 * static_cast<float>(p2x);
  if (a1 == a2) return false;  // parallel: no crossing, and no NaN further down
  float cx = (b2 - b1) / (a1 - a2);
  float cy = a1 * cx + b1;
  auto within = [](float v, int32_t lo, int32_t hi) {
    if (lo > hi) std::swap(lo, hi);
    return v >= static_cast<float>(lo) && v <= static_cast<float>(hi);
  };
  if (!within(cx, e1.x, e2.x) || !within(cx, p1x, p2x)) return false;
  if (x) *x = TruncToI16(cx);
  if (y) *y = TruncToI16(cy);
  return true;
}

// ---- crossings ----

int16_t PointInBox(PathPoint p, PathPoint a, PathPoint b) {
  int64_t hx = (int64_t{p.x} - a.x) * (int64_t{b.x} - p.x);
  int64_t hy = (int64_t{p.y} - a.y) * (int64_t{b.y} - p.y);
  return hx >= 0 && hy >= 0 ? 1 : 0;
}

namespace {

// The line through a segment as IntersectLines uses it, with the segment's ends for the
// box test; the route search keeps one per triangle edge.
struct SegmentLine {
  float m, k;
  PathPoint a, b;
};

// A zero dx becomes 1/256 in the slope and the intercept alike. The line then misses its
// own points (x = c + y / (256 dy)), so a vertical segment written top to bottom crosses
// almost nothing; routes rely on that being stable, so it stays.
SegmentLine MakeSegmentLine(PathPoint p, PathPoint q) {
  float dx = static_cast<float>(int32_t{p.x} - q.x);
  float dy = static_cast<float>(int32_t{p.y} - q.y);
  if (dx == 0.0f) dx = 1.0f / 256.0f;
  return {dy / dx, static_cast<float>(int64_t{p.x} * q.y - int64_t{p.y} * q.x) / dx, p, q};
}

PathPoint CrossSegmentLines(const SegmentLine& s, const SegmentLine& t) {
  const PathPoint none{-1, -1};
  if (s.m == t.m) return none;
  PathPoint r{TruncToI16((s.k - t.k) / (t.m - s.m)),
              TruncToI16((t.m * s.k - s.m * t.k) / (t.m - s.m))};
  if (PointInBox(r, s.a, s.b) && PointInBox(r, t.a, t.b)) return r;
  return none;
}

}  // namespace

PathPoint IntersectLines(PathPoint a, PathPoint b, PathPoint c, PathPoint d) {
  return CrossSegmentLines(MakeSegmentLine(a, b), MakeSegmentLine(c, d));
}

void LineIntersection(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
                      int16_t x4, int16_t y4, int16_t* x, int16_t* y) {
  int32_t X2 = x2, X4 = x4;
  if (X4 == x3) X4 += 1;
  if (X2 == x1) X2 += 1;
  float m2 = static_cast<float>(int32_t{y4} - y3) / static_cast<float>(X4 - x3);
  float b2 = static_cast<float>(y4) - static_cast<float>(X4) * m2;
  float m1 = static_cast<float>(int32_t{y2} - y1) / static_cast<float>(X2 - x1);
  float b1 = static_cast<float>(y2) - static_cast<float>(X2) * m1;
  if (m1 == m2) {  // parallel lines have no crossing; (0, 0) stands for it
    if (x) *x = 0;
    if (y) *y = 0;
    return;
  }
  float cx = (b1 - b2) / (m2 - m1);
  float cy = m2 * cx + b2;
  if (x) *x = TruncToI16(cx);
  if (y) *y = TruncToI16(cy);
}

// ---- distances ----

int16_t DistanceTruncated(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  return TruncToI16(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
}

// DistanceTruncated's value without its conversion's guards: the root of a sum of squares
// is never NaN and stays below 92,682, so the plain 32-bit conversion keeps the same low 16
// bits. The route search takes several of these per step.
int16_t Distance(PathPoint a, PathPoint b) {
  int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  int32_t v = static_cast<int32_t>(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFFu));
}

int16_t DistanceWeighted(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int64_t dx = int64_t{x2} - x1, dy = 3 * (int64_t{y2} - y1);
  return TruncToI16(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
}

float SegmentDirection(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int32_t dx = int32_t{x2} - x1, dy = int32_t{y2} - y1;
  if (dx == 0 && dy == 0) return 0.0f;  // two equal points: no direction, and no NaN
  return std::atan(static_cast<float>(dy) / static_cast<float>(dx));
}

int16_t PointLineDistance(PathPoint p, PathPoint a, PathPoint b) {
  float s = std::sin(SegmentDirection(a.x, a.y, b.x, b.y) - SegmentDirection(a.x, a.y, p.x, p.y));
  int32_t d = TruncToI16(s * static_cast<float>(DistanceTruncated(a.x, a.y, p.x, p.y)));
  return Saturate16(d < 0 ? -d : d);
}

float DepthScale(int16_t x, int16_t y) {
  int32_t span = int32_t{ScenePerspective.baseY} - WalkDepth.horizon;
  float f;
  if (span == 0)  // no depth range: the nearest or the farthest scale, never a NaN
    f = y > WalkDepth.horizon ? 1.0f : 0.1f;
  else
    f = static_cast<float>(int32_t{y} - WalkDepth.horizon) * ScenePerspective.factor /
        static_cast<float>(span);
  if (std::isnan(f)) f = 0.1f;
  if (f > 1.0f) f = 1.0f;
  if (f < 0.1f) f = 0.1f;
  return f / 3.0f;
}

int16_t DirectionCode(int16_t poseSet, int16_t facing) {
  switch (int32_t{poseSet} * facing) {
    case 3: return 1;
    case 1: return 2;
    case -4: return 3;
    case 2: return 4;
    case 4: return 5;
    case -1: return 6;
    case -3: return 7;
    default: return 0;
  }
}

// ---- route search ----

int16_t PathLength() {
  int32_t sum = 0;
  int16_t n = std::clamp<int16_t>(RouteSearch.trialCount, 0, kMaxPathPoints + 1);
  for (int16_t i = 1; i < n; ++i) sum += RouteSearch.segment[static_cast<size_t>(i)];
  return Saturate16(sum);  // a long branch saturates instead of wrapping past the bound
}

void StoreBestRoute() {
  int16_t n = RouteSearch.trialCount;
  if (n < 0 || n > kMaxPathPoints) return;  // one point too many for a route: not kept
  for (int16_t i = 0; i < n; ++i)
    WalkPath.p[static_cast<size_t>(i)] = RouteSearch.trial[static_cast<size_t>(i)];
  WalkPath.count = n;
  RouteSearch.bestLength = PathLength();
  ++RouteSearch.storedRoutes;
}

namespace {

// The merge half of PrepareCrossingPoints: each point pulled toward the centroid, those
// that land within 3 of an earlier one dropped. It does not depend on the search point, so
// the search does it once per pair of triangles.
int16_t MergeContactPoints(const std::array<PathPoint, kMaxContactPoints>& list, int16_t n,
                           std::array<PathPoint, kMaxContactPoints>& out) {
  if (n < 0) n = 0;
  if (n > kMaxContactPoints) n = kMaxContactPoints;
  int32_t sx = 0, sy = 0;
  for (int16_t i = 0; i < n; ++i) {
    sx += list[static_cast<size_t>(i)].x;
    sy += list[static_cast<size_t>(i)].y;
  }
  int16_t m = 0;
  for (int16_t i = 0; i < n; ++i) {
    const PathPoint& q = list[static_cast<size_t>(i)];
    PathPoint r{Saturate16((sx + 20 * int32_t{q.x}) / (n + 20)),
                Saturate16((sy + 20 * int32_t{q.y}) / (n + 20))};
    bool near = false;
    for (int16_t j = 0; j < m && !near; ++j) near = Distance(out[static_cast<size_t>(j)], r) < 3;
    if (!near) out[static_cast<size_t>(m++)] = r;
  }
  return m;
}

// A point to go on to, with its distance from the point it is reached from (its segment)
// and, for contact points, its distance from the search target.
struct NextPoint {
  PathPoint p;
  int16_t segment;
  int16_t toTarget;
  int32_t pool = -1;  // the contact point's place in the search's pool, or -1
};

// Nearest p first, equal distances in list order: the order a bubble sort on the distance
// gives, by insertion on distances worked out once per point.
void SortByDistance(NextPoint* pts, int16_t n, PathPoint p) {
  for (int16_t i = 0; i < n; ++i) pts[i].segment = Distance(p, pts[i].p);
  for (int16_t i = 1; i < n; ++i) {
    NextPoint q = pts[i];
    int16_t j = i;
    for (; j > 0 && pts[j - 1].segment > q.segment; --j) pts[j] = pts[j - 1];
    pts[j] = q;
  }
}

}  // namespace

void PrepareCrossingPoints(std::array<PathPoint, kMaxContactPoints>& list, PathPoint p,
                           int16_t& n) {
  std::array<PathPoint, kMaxContactPoints> merged{};
  int16_t m = MergeContactPoints(list, n, merged);
  NextPoint next[kMaxContactPoints];
  for (int16_t i = 0; i < m; ++i) next[i] = {merged[static_cast<size_t>(i)], 0, 0};
  SortByDistance(next, m, p);
  list = {};
  for (int16_t i = 0; i < m; ++i) list[static_cast<size_t>(i)] = next[i].p;
  n = m;
}

namespace {

bool OutOfTime() {
  if (RouteSearch.gaveUp) return true;
  uint32_t now = tickSource();
  if (RouteSearch.storedRoutes > 0) return Reached(now, RouteSearch.deadline);
  // No route yet: the search stops at the give-up bound all the same, so an unreachable
  // target cannot freeze the game.
  if (Reached(now, RouteSearch.startTick + kGiveUpTicks)) RouteSearch.gaveUp = true;
  return RouteSearch.gaveUp;
}

// The inside test of one triangle with its three slopes and its corner's side worked out
// beforehand; the same float operations as PointInWalkTriangle, so the same answers.
struct FastTriangle {
  int32_t x0, y0, x1, y1, x2;
  int32_t yMin, yMax;
  float s02, s01, s12;
  bool below;  // the middle vertex lies on or below the line from the first to the third
  bool Holds(int32_t x, int32_t y) const {
    if (x < x0 || x > x2 || y < yMin || y > yMax) return false;
    bool a = static_cast<float>(y - y0) >= static_cast<float>(x - x0) * s02;
    bool b = static_cast<float>(y - y0) >= static_cast<float>(x - x0) * s01;
    bool c = static_cast<float>(y - y1) >= static_cast<float>(x - x1) * s12;
    return below ? (a && !b && !c) : (!a && b && c);
  }
};

float SideSlope(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 == x1) return static_cast<float>(y2 - y1) * 10000000.0f;
  return static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
}

// One bit per walk triangle, bit i for triangle i; ascending bits are index order.
struct TriangleSet {
  uint64_t w[2] = {0, 0};
  void Add(int i) { w[i >> 6] |= uint64_t{1} << (i & 63); }
  void Remove(int i) { w[i >> 6] &= ~(uint64_t{1} << (i & 63)); }
};
static_assert(kMaxWalkTriangles <= 128);

// Calls f(i) for each triangle of `s` in index order while f answers true.
template <typename F>
void ForEachTriangle(TriangleSet s, F f) {
  for (int k = 0; k < 2; ++k)
    for (uint64_t bits = s.w[k]; bits; bits &= bits - 1)
      if (!f(k * 64 + std::countr_zero(bits))) return;
}

// A coarse grid over the floor: the triangles whose x range (first to third vertex) meets
// each column and whose y range meets each row. Only those can hold a point there, so the
// inside tests run on a few candidates instead of the whole table.
constexpr int kFloorBuckets = 32;
struct FloorBuckets {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // the area of all x and y ranges
  int shiftX = 0, shiftY = 0;                // a bucket's size: 1 << shift
  std::array<TriangleSet, kFloorBuckets> column{}, row{};
  TriangleSet At(int32_t x, int32_t y) const {
    if (x < x0 || x > x1 || y < y0 || y > y1) return {};
    const TriangleSet& c = column[static_cast<size_t>((x - x0) >> shiftX)];
    const TriangleSet& r = row[static_cast<size_t>((y - y0) >> shiftY)];
    TriangleSet s;
    s.w[0] = c.w[0] & r.w[0];
    s.w[1] = c.w[1] & r.w[1];
    return s;
  }
};

// The contact points of a triangle with another one, merged, in list order.
struct Contact {
  int16_t other;
  int16_t count;
  uint32_t first;  // into the point pool
};

// Everything about the floor that no search point changes, made once per search: a click
// would otherwise repeat these tests in every one of up to a million steps. Sized for the
// worst floor (every pair of 100 triangles in contact), so a search never allocates.
struct FloorCache {
  int16_t count = 0;
  std::array<FastTriangle, kMaxWalkTriangles> tri{};
  FloorBuckets buckets;
  TriangleSet visited;  // mirrors RouteSearch.visited
  std::array<std::array<SegmentLine, 3>, kMaxWalkTriangles> edge{};
  std::array<uint8_t, kMaxWalkTriangles> holdsTarget{};
  std::array<uint16_t, kMaxWalkTriangles + 1> contactsFrom{};  // contacts of i: [from i, from i+1)
  std::array<Contact, kMaxWalkTriangles*(kMaxWalkTriangles - 1)> contacts{};
  std::array<PathPoint, kMaxWalkTriangles*(kMaxWalkTriangles - 1) * kMaxContactPoints> pool{};
  std::array<int16_t, kMaxWalkTriangles*(kMaxWalkTriangles - 1) * kMaxContactPoints> poolToTarget{};
  // The triangles that hold each contact point, worked out when the search first reaches it.
  std::array<TriangleSet, kMaxWalkTriangles*(kMaxWalkTriangles - 1) * kMaxContactPoints>
      poolHolders{};
  std::array<uint8_t, kMaxWalkTriangles*(kMaxWalkTriangles - 1) * kMaxContactPoints>
      poolHoldersKnown{};
  uint32_t poolUsed = 0;
  std::array<int32_t, kMaxPathPoints + 2> lengthTo{};  // sum of the trial's segments 1..i
};
FloorCache Floor;

void BuildFloorCache() {
  FloorCache& f = Floor;
  f.count = TriangleCount();
  struct Box {
    int32_t x0, y0, x1, y1;
  };
  std::array<Box, kMaxWalkTriangles> box{};
  for (int16_t i = 0; i < f.count; ++i) {
    const WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(i)];
    FastTriangle& q = f.tri[static_cast<size_t>(i)];
    q.x0 = t.x0, q.y0 = t.y0, q.x1 = t.x1, q.y1 = t.y1, q.x2 = t.x2;
    q.yMin = t.yMin, q.yMax = t.yMax;
    q.s02 = SideSlope(t.x0, t.y0, t.x2, t.y2);
    q.s01 = SideSlope(t.x0, t.y0, t.x1, t.y1);
    q.s12 = SideSlope(t.x1, t.y1, t.x2, t.y2);
    q.below = Side(t.x1, t.y1, t.x0, t.y0, t.x2, t.y2) == 1;
    for (int e = 0; e < 3; ++e)
      f.edge[static_cast<size_t>(i)][static_cast<size_t>(e)] =
          MakeSegmentLine(Vertex(t, e), Vertex(t, e + 1));
    box[static_cast<size_t>(i)] = {std::min({t.x0, t.x1, t.x2}), std::min({t.y0, t.y1, t.y2}),
                                   std::max({t.x0, t.x1, t.x2}), std::max({t.y0, t.y1, t.y2})};
  }
  // The buckets, over the triangles that can hold a point at all (first x <= third x).
  FloorBuckets& b = f.buckets;
  b = FloorBuckets{};
  bool any = false;
  for (int16_t i = 0; i < f.count; ++i) {
    const FastTriangle& q = f.tri[static_cast<size_t>(i)];
    if (q.x0 > q.x2) continue;
    b.x0 = any ? std::min(b.x0, q.x0) : q.x0;
    b.x1 = any ? std::max(b.x1, q.x2) : q.x2;
    b.y0 = any ? std::min(b.y0, q.yMin) : q.yMin;
    b.y1 = any ? std::max(b.y1, q.yMax) : q.yMax;
    any = true;
  }
  if (any) {
    while (((b.x1 - b.x0) >> b.shiftX) >= kFloorBuckets) ++b.shiftX;
    while (((b.y1 - b.y0) >> b.shiftY) >= kFloorBuckets) ++b.shiftY;
    for (int16_t i = 0; i < f.count; ++i) {
      const FastTriangle& q = f.tri[static_cast<size_t>(i)];
      if (q.x0 > q.x2) continue;
      for (int32_t c = (q.x0 - b.x0) >> b.shiftX; c <= (q.x2 - b.x0) >> b.shiftX; ++c)
        b.column[static_cast<size_t>(c)].Add(i);
      for (int32_t r = (q.yMin - b.y0) >> b.shiftY; r <= (q.yMax - b.y0) >> b.shiftY; ++r)
        b.row[static_cast<size_t>(r)].Add(i);
    }
  }
  f.visited = {};

  // Every contact point lies in both triangles' boxes (a vertex inside the other triangle,
  // or a crossing inside both edges' boxes), so pairs whose boxes are apart have none.
  uint32_t used = 0;
  uint16_t n = 0;
  for (int16_t i = 0; i < f.count; ++i) {
    f.contactsFrom[static_cast<size_t>(i)] = n;
    const WalkTriangle& ti = WalkTriangles.t[static_cast<size_t>(i)];
    const FastTriangle& fi = f.tri[static_cast<size_t>(i)];
    const Box& bi = box[static_cast<size_t>(i)];
    for (int16_t m = 0; m < f.count; ++m) {
      const Box& bm = box[static_cast<size_t>(m)];
      if (m == i || bm.x0 > bi.x1 || bm.x1 < bi.x0 || bm.y0 > bi.y1 || bm.y1 < bi.y0) continue;
      const WalkTriangle& tm = WalkTriangles.t[static_cast<size_t>(m)];
      const FastTriangle& fm = f.tri[static_cast<size_t>(m)];
      std::array<PathPoint, kMaxContactPoints> list{};
      int16_t k = 0;
      for (int v = 0; v < 3; ++v) {
        PathPoint q = Vertex(tm, v);
        if (fi.Holds(q.x, q.y)) list[static_cast<size_t>(k++)] = q;
      }
      for (int e = 0; e < 3; ++e) {
        PathPoint a = Vertex(ti, e);
        if (fm.Holds(a.x, a.y)) list[static_cast<size_t>(k++)] = a;
        for (int g = 0; g < 3; ++g) {
          PathPoint c = CrossSegmentLines(f.edge[static_cast<size_t>(i)][static_cast<size_t>(e)],
                                          f.edge[static_cast<size_t>(m)][static_cast<size_t>(g)]);
          if (c.x >= 0) list[static_cast<size_t>(k++)] = c;
        }
      }
      if (k == 0) continue;
      std::array<PathPoint, kMaxContactPoints> merged{};
      int16_t kept = MergeContactPoints(list, k, merged);
      f.contacts[n++] = {m, kept, used};
      for (int16_t j = 0; j < kept; ++j) f.pool[used++] = merged[static_cast<size_t>(j)];
    }
  }
  f.contactsFrom[static_cast<size_t>(f.count)] = n;
  f.poolUsed = used;
  std::fill_n(f.poolHoldersKnown.begin(), used, uint8_t{0});
}

// Every triangle that holds the point, whatever its flag.
TriangleSet Holders(PathPoint p) {
  TriangleSet s;
  ForEachTriangle(Floor.buckets.At(p.x, p.y), [&](int i) {
    if (Floor.tri[static_cast<size_t>(i)].Holds(p.x, p.y)) s.Add(i);
    return true;
  });
  return s;
}

// Which triangles hold the search target, and how far each contact point lies from it;
// the backward search swaps the target.
void MarkTargetTriangles() {
  const PathPoint target = RouteSearch.target;
  for (int16_t i = 0; i < Floor.count; ++i)
    Floor.holdsTarget[static_cast<size_t>(i)] =
        Floor.tri[static_cast<size_t>(i)].Holds(target.x, target.y);
  for (uint32_t j = 0; j < Floor.poolUsed; ++j)
    Floor.poolToTarget[j] = Distance(Floor.pool[j], target);
}

// `d` is the distance from the trial's last point to p (unused for the first point).
void PushTrial(PathPoint p, int16_t d) {
  int16_t n = RouteSearch.trialCount;
  RouteSearch.trial[static_cast<size_t>(n)] = p;
  if (n == 0) d = 0;
  RouteSearch.segment[static_cast<size_t>(n)] = d;
  Floor.lengthTo[static_cast<size_t>(n)] =
      n > 0 ? Floor.lengthTo[static_cast<size_t>(n - 1)] + d : 0;
  RouteSearch.trialCount = static_cast<int16_t>(n + 1);
}

void ExpandStep(const NextPoint& next);

// One step of the search over the cached floor. Only what depends on p is worked out here,
// and nothing is allocated: the recursion runs up to a million times for one click.
// `next` carries p's distances from the trial's last point and from the target. Most steps
// end at the bound, so that much is done where the step is called.
inline void SearchStep(const NextPoint& next) {
  if (OutOfTime()) return;
  if (RouteSearch.trialCount >= kMaxPathPoints) return;
  PushTrial(next.p, next.segment);
  // The trial's length, as PathLength gives it, with p just added.
  int16_t length = Saturate16(Floor.lengthTo[static_cast<size_t>(RouteSearch.trialCount - 1)]);
  if (int32_t{length} + next.toTarget >= RouteSearch.bestLength) {
    --RouteSearch.trialCount;
    return;
  }
  ExpandStep(next);
  --RouteSearch.trialCount;
}

// The rest of a step that passed the bound, p on the trial path.
void ExpandStep(const NextPoint& next) {
  const PathPoint p = next.p;
  const PathPoint target = RouteSearch.target;
  auto& visited = RouteSearch.visited;
  FloorCache& f = Floor;
  bool haveLine = false;
  SegmentLine toTarget{};
  // The flags of the triangles tried below are back as they were by the time the next
  // one is tried, so the candidates can be taken once.
  TriangleSet holders;
  if (next.pool >= 0) {
    const auto k = static_cast<size_t>(next.pool);
    if (!f.poolHoldersKnown[k]) {
      f.poolHolders[k] = Holders(p);
      f.poolHoldersKnown[k] = 1;
    }
    holders = f.poolHolders[k];
  } else {
    holders = f.buckets.At(p.x, p.y);  // candidates only: each is tested below
  }
  const bool exact = next.pool >= 0;
  holders.w[0] &= ~f.visited.w[0];
  holders.w[1] &= ~f.visited.w[1];
  ForEachTriangle(holders, [&](int i) {
    if (!exact && !f.tri[static_cast<size_t>(i)].Holds(p.x, p.y)) return true;
    visited[static_cast<size_t>(i)] = 1;
    f.visited.Add(i);

    if (f.holdsTarget[static_cast<size_t>(i)]) {
      PushTrial(target, next.toTarget);  // the trial array has the place past 100 for this
      StoreBestRoute();
      --RouteSearch.trialCount;
      visited[static_cast<size_t>(i)] = 0;
      f.visited.Remove(i);
      return false;  // the other triangles that hold p are not tried
    }

    // Straight moves. Repeating the step once per triangle that holds the crossing could
    // never store a shorter route than the first call did, so it runs once.
    if (!haveLine) {
      toTarget = MakeSegmentLine(p, target);
      haveLine = true;
    }
    for (int e = 0; e < 3; ++e) {
      PathPoint c =
          CrossSegmentLines(toTarget, f.edge[static_cast<size_t>(i)][static_cast<size_t>(e)]);
      if (c.x < 0) continue;
      TriangleSet around = f.buckets.At(c.x, c.y);
      around.w[0] &= ~f.visited.w[0];
      around.w[1] &= ~f.visited.w[1];
      bool held = false;
      ForEachTriangle(around, [&](int k) {
        held = f.tri[static_cast<size_t>(k)].Holds(c.x, c.y);
        return !held;
      });
      if (held) SearchStep({c, Distance(p, c), Distance(c, target), -1});
    }

    // Contact moves into every unflagged triangle that touches this one.
    for (uint16_t ci = f.contactsFrom[static_cast<size_t>(i)];
         ci < f.contactsFrom[static_cast<size_t>(i + 1)]; ++ci) {
      const Contact& c = f.contacts[ci];
      if (visited[static_cast<size_t>(c.other)]) continue;  // the same as f.visited
      NextPoint pts[kMaxContactPoints];
      for (int16_t j = 0; j < c.count; ++j) {
        uint32_t k = c.first + static_cast<uint32_t>(j);
        pts[j] = {f.pool[k], 0, f.poolToTarget[k], static_cast<int32_t>(k)};
      }
      SortByDistance(pts, c.count, p);
      for (int16_t j = 0; j < c.count; ++j) SearchStep(pts[j]);
    }
    visited[static_cast<size_t>(i)] = 0;
    f.visited.Remove(i);
    return true;
  });
}

void StartSearchFrom(PathPoint p) {
  MarkTargetTriangles();
  Floor.visited = {};
  for (int16_t i = 0; i < Floor.count; ++i)
    if (RouteSearch.visited[static_cast<size_t>(i)]) Floor.visited.Add(i);
  int16_t last =
      RouteSearch.trialCount > 0
          ? Distance(RouteSearch.trial[static_cast<size_t>(RouteSearch.trialCount - 1)], p)
          : int16_t{0};
  SearchStep({p, last, Distance(p, RouteSearch.target), -1});
}

}  // namespace

void FindPathStep(PathPoint p) {
  // Called on its own it works on the floor as it stands, with its own cache.
  BuildFloorCache();
  StartSearchFrom(p);
}

bool FindPath(PathPoint start, PathPoint target) {
  UpdateWalkTriangleRanges();
  BuildFloorCache();
  RouteSearch.bestLength = kNoRouteLength;
  RouteSearch.storedRoutes = 0;
  RouteSearch.trialCount = 0;
  RouteSearch.gaveUp = false;
  WalkPath.count = 0;
  RouteSearch.target = target;
  RouteSearch.visited.fill(0);
  RouteSearch.startTick = tickSource();
  RouteSearch.deadline = RouteSearch.startTick + kRouteDeadlineTicks;

  if (FindWalkTriangle(target.x, target.y, 0) != 0) {
    StartSearchFrom(start);
    RouteSearch.target = start;
    if (FindWalkTriangle(start.x, start.y, 0) != 0) {
      int16_t forward = RouteSearch.bestLength;
      StartSearchFrom(target);
      if (RouteSearch.bestLength < forward) {  // the backward route is shorter
        for (int16_t i = 0; i < WalkPath.count / 2; ++i)
          SwapPathPoints(WalkPath.p[static_cast<size_t>(i)],
                         WalkPath.p[static_cast<size_t>(WalkPath.count - 1 - i)]);
      }
    }
  }
  return WalkPath.count > 0;
}

void NearestWalkablePoint(int16_t x, int16_t y, int16_t* outX, int16_t* outY) {
  int32_t best = 200;
  int32_t bestAngle = -1;
  for (int32_t a = 0; a < 360; a += 23) {
    float rad = static_cast<float>(a) * 3.141592f / 180.0f;
    float sx = 5.0f * std::sin(rad), sy = 5.0f * std::cos(rad);
    for (int32_t r = 0; r < best; ++r) {
      int16_t px = TruncToI16(static_cast<float>(x) + static_cast<float>(r) * sx);
      int16_t py = TruncToI16(static_cast<float>(y) + static_cast<float>(r) * sy);
      if (FindWalkTriangle(px, py, 0) != 0) {
        best = r;
        bestAngle = a;
        break;
      }
    }
  }
  if (bestAngle < 0) {  // nothing walkable in reach: the point itself, and FindPath fails
    if (outX) *outX = x;
    if (outY) *outY = y;
    return;
  }
  float rad = static_cast<float>(bestAngle) * 3.141592f / 180.0f;
  float sx = 5.0f * std::sin(rad), sy = 5.0f * std::cos(rad);
  if (outX) *outX = TruncToI16(static_cast<float>(x) + static_cast<float>(best) * sx);
  if (outY) *outY = TruncToI16(static_cast<float>(y) + static_cast<float>(best) * sy);
}
