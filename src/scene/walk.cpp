#include "scene/walk.h"

#include <algorithm>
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

PathPoint IntersectLines(PathPoint a, PathPoint b, PathPoint c, PathPoint d) {
  const PathPoint none{-1, -1};
  // A zero dx becomes 1/256 in the slope and the intercept alike. The line then misses its
  // own points (x = c + y / (256 dy)), so a vertical segment written top to bottom crosses
  // almost nothing; routes rely on that being stable, so it stays.
  auto line = [](PathPoint p, PathPoint q, float& m, float& k) {
    float dx = static_cast<float>(int32_t{p.x} - q.x);
    float dy = static_cast<float>(int32_t{p.y} - q.y);
    if (dx == 0.0f) dx = 1.0f / 256.0f;
    m = dy / dx;
    k = static_cast<float>(int32_t{p.x} * q.y - int32_t{p.y} * q.x) / dx;
  };
  float m1, k1, m2, k2;
  line(a, b, m1, k1);
  line(c, d, m2, k2);
  if (m1 == m2) return none;
  PathPoint r{TruncToI16((k1 - k2) / (m2 - m1)), TruncToI16((m2 * k1 - m1 * k2) / (m2 - m1))};
  if (PointInBox(r, a, b) && PointInBox(r, c, d)) return r;
  return none;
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

int16_t Distance(PathPoint a, PathPoint b) { return DistanceTruncated(a.x, a.y, b.x, b.y); }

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

void PrepareCrossingPoints(std::array<PathPoint, kMaxContactPoints>& list, PathPoint p,
                           int16_t& n) {
  if (n < 0) n = 0;
  if (n > kMaxContactPoints) n = kMaxContactPoints;
  int32_t sx = 0, sy = 0;
  for (int16_t i = 0; i < n; ++i) {
    sx += list[static_cast<size_t>(i)].x;
    sy += list[static_cast<size_t>(i)].y;
  }
  std::array<PathPoint, kMaxContactPoints> out{};
  int16_t m = 0;
  for (int16_t i = 0; i < n; ++i) {
    const PathPoint& q = list[static_cast<size_t>(i)];
    PathPoint r{Saturate16((sx + 20 * int32_t{q.x}) / (n + 20)),
                Saturate16((sy + 20 * int32_t{q.y}) / (n + 20))};
    bool near = false;
    for (int16_t j = 0; j < m && !near; ++j) near = Distance(out[static_cast<size_t>(j)], r) < 3;
    if (!near) out[static_cast<size_t>(m++)] = r;
  }
  // Nearest p first; a stable bubble sort keeps equal distances in list order.
  for (int16_t pass = 0; pass + 1 < m; ++pass)
    for (int16_t j = 0; j + 1 < m - pass; ++j)
      if (Distance(out[static_cast<size_t>(j)], p) > Distance(out[static_cast<size_t>(j + 1)], p))
        SwapPathPoints(out[static_cast<size_t>(j)], out[static_cast<size_t>(j + 1)]);
  list = out;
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

void PushTrial(PathPoint p) {
  int16_t n = RouteSearch.trialCount;
  RouteSearch.trial[static_cast<size_t>(n)] = p;
  RouteSearch.segment[static_cast<size_t>(n)] =
      n > 0 ? Distance(RouteSearch.trial[static_cast<size_t>(n - 1)], p) : int16_t{0};
  RouteSearch.trialCount = static_cast<int16_t>(n + 1);
}

}  // namespace

void FindPathStep(PathPoint p) {
  if (OutOfTime()) return;
  if (RouteSearch.trialCount >= kMaxPathPoints) return;
  PushTrial(p);
  const PathPoint target = RouteSearch.target;
  if (int32_t{PathLength()} + Distance(p, target) >= RouteSearch.bestLength) {
    --RouteSearch.trialCount;
    return;
  }
  const int16_t count = TriangleCount();
  for (int16_t i = 0; i < count; ++i) {
    if (RouteSearch.visited[static_cast<size_t>(i)] || !PointInWalkTriangle(i, p.x, p.y)) continue;
    RouteSearch.visited[static_cast<size_t>(i)] = 1;
    const WalkTriangle& ti = WalkTriangles.t[static_cast<size_t>(i)];

    if (PointInWalkTriangle(i, target.x, target.y)) {
      PushTrial(target);  // the trial array has the place past 100 for this
      StoreBestRoute();
      --RouteSearch.trialCount;
      RouteSearch.visited[static_cast<size_t>(i)] = 0;
      --RouteSearch.trialCount;
      return;
    }

    // Straight moves. Repeating the step once per triangle that holds the crossing could
    // never store a shorter route than the first call did, so it runs once.
    for (int e = 0; e < 3; ++e) {
      PathPoint c = IntersectLines(p, target, Vertex(ti, e), Vertex(ti, e + 1));
      if (c.x < 0) continue;
      for (int16_t k = 0; k < count; ++k) {
        if (!RouteSearch.visited[static_cast<size_t>(k)] && PointInWalkTriangle(k, c.x, c.y)) {
          FindPathStep(c);
          break;
        }
      }
    }

    // Contact moves into every unflagged triangle that touches this one.
    for (int16_t m = 0; m < count; ++m) {
      if (RouteSearch.visited[static_cast<size_t>(m)]) continue;
      const WalkTriangle& tm = WalkTriangles.t[static_cast<size_t>(m)];
      std::array<PathPoint, kMaxContactPoints> list{};
      int16_t n = 0;
      for (int v = 0; v < 3; ++v) {
        PathPoint q = Vertex(tm, v);
        if (PointInWalkTriangle(i, q.x, q.y)) list[static_cast<size_t>(n++)] = q;
      }
      for (int e = 0; e < 3; ++e) {
        PathPoint a = Vertex(ti, e), b = Vertex(ti, e + 1);
        if (PointInWalkTriangle(m, a.x, a.y)) list[static_cast<size_t>(n++)] = a;
        for (int f = 0; f < 3; ++f) {
          PathPoint c = IntersectLines(a, b, Vertex(tm, f), Vertex(tm, f + 1));
          if (c.x >= 0) list[static_cast<size_t>(n++)] = c;
        }
      }
      if (n == 0) continue;
      PrepareCrossingPoints(list, p, n);
      for (int16_t j = 0; j < n; ++j) FindPathStep(list[static_cast<size_t>(j)]);
    }
    RouteSearch.visited[static_cast<size_t>(i)] = 0;
  }
  --RouteSearch.trialCount;
}

bool FindPath(PathPoint start, PathPoint target) {
  UpdateWalkTriangleRanges();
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
    FindPathStep(start);
    RouteSearch.target = start;
    if (FindWalkTriangle(start.x, start.y, 0) != 0) {
      int16_t forward = RouteSearch.bestLength;
      FindPathStep(target);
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
