// The route search as it was before it was made fast, kept whole as the yardstick: it
// recomputes every test at every step and has no clock. The equivalence test and the path
// benchmark run it beside FindPath on the same floor. It reads WalkTriangles (and, like
// FindPath, refreshes their y ranges) and leaves its route in its own state only.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "scene/walk.h"

namespace reference_search {

// Clamps to the 32-bit range, then keeps only the low 16 bits, so 40000.0 becomes -25536. NaN
// gives 0. The range tests must precede the cast, which is undefined for values that do not fit.
inline int16_t Trunc(float f) {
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

inline int16_t Saturate(int32_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

// Returns 1 when the point is on the line or has a larger y than the line at px. A vertical line
// gets a huge slope instead of a division by zero.
inline int16_t Side(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  float s;
  if (x2 == x1)
    s = static_cast<float>(y2 - y1) * 10000000.0f;
  else
    s = static_cast<float>(y2 - y1) / static_cast<float>(x2 - x1);
  return static_cast<float>(py - y1) >= static_cast<float>(px - x1) * s ? 1 : 0;
}

inline int16_t Count() {
  int16_t n = WalkTriangles.count;
  if (n < 0) return 0;
  return n > kMaxWalkTriangles ? kMaxWalkTriangles : n;
}

// The modulo lets callers ask for vertex e + 1 of edge 2 and get the first vertex back, closing
// the triangle.
inline PathPoint Vertex(const WalkTriangle& t, int e) {
  switch (e % 3) {
    case 0: return {t.x0, t.y0};
    case 1: return {t.x1, t.y1};
    default: return {t.x2, t.y2};
  }
}

inline void UpdateRanges() {
  for (int16_t i = 0; i < Count(); ++i) {
    WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(i)];
    t.yMin = std::min(t.y0, std::min(t.y1, t.y2));
    t.yMax = std::max(t.y0, std::max(t.y1, t.y2));
  }
}

// Needs current yMin and yMax, and takes x0 as leftmost and x2 as rightmost. v tells on which side
// of the long edge the middle vertex lies. Since Side counts ties as 1, borders are half open: in
// (0,0), (5,10), (10,0) the point (5,0) is inside, but the vertex (5,10) is not.
inline bool InTriangle(int16_t index, int16_t x, int16_t y) {
  if (index < 0 || index >= Count()) return false;
  const WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(index)];
  if (x < t.x0 || x > t.x2 || y < t.yMin || y > t.yMax) return false;
  int16_t v = Side(t.x1, t.y1, t.x0, t.y0, t.x2, t.y2);
  int16_t s02 = Side(x, y, t.x0, t.y0, t.x2, t.y2);
  int16_t s01 = Side(x, y, t.x0, t.y0, t.x1, t.y1);
  int16_t s12 = Side(x, y, t.x1, t.y1, t.x2, t.y2);
  if (v == 1) return s02 == 1 && s01 == 0 && s12 == 0;
  return s02 == 0 && s01 == 1 && s12 == 1;
}

// Returns the index plus one, so 0 can mean that no triangle holds the point.
inline int16_t FindTriangle(int16_t x, int16_t y) {
  for (int16_t i = 0; i < Count(); ++i)
    if (InTriangle(i, x, y)) return static_cast<int16_t>(i + 1);
  return 0;
}

// Each product is non-negative exactly when p lies between a and b on that axis, whichever end
// comes first. The 64-bit factors keep the products from overflowing.
inline int16_t Box(PathPoint p, PathPoint a, PathPoint b) {
  int64_t hx = (int64_t{p.x} - a.x) * (int64_t{b.x} - p.x);
  int64_t hy = (int64_t{p.y} - a.y) * (int64_t{b.y} - p.y);
  return hx >= 0 && hy >= 0 ? 1 : 0;
}

// Solves y = m x + k for both lines and accepts the point only if it lies within both segments'
// boxes. (0,0)-(10,10) and (0,10)-(10,0) give m 1 and -1, k 0 and 10, hence (5,5). Parallel lines
// give (-1,-1); callers test only x < 0, so crossings at negative x are dropped too.
inline PathPoint Cross(PathPoint a, PathPoint b, PathPoint c, PathPoint d) {
  const PathPoint none{-1, -1};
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
  PathPoint r{Trunc((k1 - k2) / (m2 - m1)), Trunc((m2 * k1 - m1 * k2) / (m2 - m1))};
  if (Box(r, a, b) && Box(r, c, d)) return r;
  return none;
}

inline int16_t Dist(PathPoint a, PathPoint b) {
  int64_t dx = int64_t{b.x} - a.x, dy = int64_t{b.y} - a.y;
  return Trunc(std::sqrt(static_cast<float>(dx * dx + dy * dy)));
}

struct Search {
  // The stack of points on the current branch. The extra slot holds the target when it is pushed
  // onto an already full trail; Store then refuses that route.
  std::array<PathPoint, kMaxPathPoints + 1> trial{};
  std::array<int16_t, kMaxPathPoints + 1> segment{};
  int16_t trialCount = 0;
  PathPoint target{};
  int16_t bestLength = kNoRouteLength;
  uint32_t storedRoutes = 0;
  // Marks the triangles entered on the current branch only; Step clears each mark as it backs out.
  std::array<uint32_t, kMaxWalkTriangles> visited{};
  std::array<PathPoint, kMaxPathPoints + 1> route{};
  int16_t routeCount = 0;
  uint64_t steps = 0;  // calls of the step, for the benchmark's counters
  // A bound on the steps for the tests under the sanitizers (0: none); a search that
  // reaches it is marked cut and is no yardstick.
  uint64_t stepLimit = 0;
  bool cut = false;

  int16_t Length() const {
    int32_t sum = 0;
    int16_t n = std::clamp<int16_t>(trialCount, 0, kMaxPathPoints + 1);
    for (int16_t i = 1; i < n; ++i) sum += segment[static_cast<size_t>(i)];
    return Saturate(sum);
  }

  // Does no length comparison itself: Step has already checked that the trail plus the last leg is
  // shorter than bestLength.
  void Store() {
    int16_t n = trialCount;
    if (n < 0 || n > kMaxPathPoints) return;
    for (int16_t i = 0; i < n; ++i) route[static_cast<size_t>(i)] = trial[static_cast<size_t>(i)];
    routeCount = n;
    bestLength = Length();
    ++storedRoutes;
  }

  // Pulls each point slightly towards the mean of the list, drops those closer than 3 to one
  // already kept, and sorts the rest nearest to p first. With x values 0 and 110, the sum is 110
  // and the results are 110 / 22 = 5 and 2310 / 22 = 105.
  static void Prepare(std::array<PathPoint, kMaxContactPoints>& list, PathPoint p, int16_t& n) {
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
      PathPoint r{Saturate((sx + 20 * int32_t{q.x}) / (n + 20)),
                  Saturate((sy + 20 * int32_t{q.y}) / (n + 20))};
      bool near = false;
      for (int16_t j = 0; j < m && !near; ++j) near = Dist(out[static_cast<size_t>(j)], r) < 3;
      if (!near) out[static_cast<size_t>(m++)] = r;
    }
    for (int16_t pass = 0; pass + 1 < m; ++pass)
      for (int16_t j = 0; j + 1 < m - pass; ++j)
        if (Dist(out[static_cast<size_t>(j)], p) > Dist(out[static_cast<size_t>(j + 1)], p))
          std::swap(out[static_cast<size_t>(j)], out[static_cast<size_t>(j + 1)]);
    list = out;
    n = m;
  }

  void Push(PathPoint p) {
    int16_t n = trialCount;
    trial[static_cast<size_t>(n)] = p;
    segment[static_cast<size_t>(n)] =
        n > 0 ? Dist(trial[static_cast<size_t>(n - 1)], p) : int16_t{0};
    trialCount = static_cast<int16_t>(n + 1);
  }

  // Depth-first search from p. Each return after the push must leave trialCount and visited as
  // they were on entry, because the caller goes on with its own trail.
  void Step(PathPoint p) {
    if (cut || (stepLimit && steps >= stepLimit)) {
      cut = true;
      return;
    }
    ++steps;
    if (trialCount >= kMaxPathPoints) return;
    Push(p);
    const PathPoint t = target;
    // The straight line to the target is the least that can still be added, so a branch that
    // cannot beat the best route ends here.
    if (int32_t{Length()} + Dist(p, t) >= bestLength) {
      --trialCount;
      return;
    }
    const int16_t count = Count();
    for (int16_t i = 0; i < count; ++i) {
      if (visited[static_cast<size_t>(i)] || !InTriangle(i, p.x, p.y)) continue;
      visited[static_cast<size_t>(i)] = 1;
      const WalkTriangle& ti = WalkTriangles.t[static_cast<size_t>(i)];
      // The target shares this triangle, so the last leg is direct. Both points are popped and the
      // mark cleared here, as the return skips the clean-up below.
      if (InTriangle(i, t.x, t.y)) {
        Push(t);
        Store();
        --trialCount;
        visited[static_cast<size_t>(i)] = 0;
        --trialCount;
        return;
      }
      for (int e = 0; e < 3; ++e) {
        // First tries the direct line to the target, leaving through an edge wherever an unvisited
        // triangle holds the crossing. The break keeps it to one step per crossing, however many
        // triangles overlap there.
        PathPoint c = Cross(p, t, Vertex(ti, e), Vertex(ti, e + 1));
        if (c.x < 0) continue;
        for (int16_t k = 0; k < count; ++k) {
          if (!visited[static_cast<size_t>(k)] && InTriangle(k, c.x, c.y)) {
            Step(c);
            break;
          }
        }
      }
      for (int16_t m = 0; m < count; ++m) {
        if (visited[static_cast<size_t>(m)]) continue;
        const WalkTriangle& tm = WalkTriangles.t[static_cast<size_t>(m)];
        // Collects where the two triangles touch: vertices of either inside the other, and edge
        // crossings. That is at most 3 + 3 + 9 = 15 points, which the array must be able to hold.
        std::array<PathPoint, kMaxContactPoints> list{};
        int16_t n = 0;
        for (int v = 0; v < 3; ++v) {
          PathPoint q = Vertex(tm, v);
          if (InTriangle(i, q.x, q.y)) list[static_cast<size_t>(n++)] = q;
        }
        for (int e = 0; e < 3; ++e) {
          PathPoint a = Vertex(ti, e), b = Vertex(ti, e + 1);
          if (InTriangle(m, a.x, a.y)) list[static_cast<size_t>(n++)] = a;
          for (int f = 0; f < 3; ++f) {
            PathPoint c = Cross(a, b, Vertex(tm, f), Vertex(tm, f + 1));
            if (c.x >= 0) list[static_cast<size_t>(n++)] = c;
          }
        }
        if (n == 0) continue;
        Prepare(list, p, n);
        // The order decides which routes are found first, and so how many get stored and how much
        // is pruned.
        for (int16_t j = 0; j < n; ++j) Step(list[static_cast<size_t>(j)]);
      }
      visited[static_cast<size_t>(i)] = 0;
    }
    --trialCount;
  }

  // The whole search, forward then backward; true when a route was found.
  bool Run(PathPoint start, PathPoint to) {
    UpdateRanges();
    // The reset below would wipe the limit along with the old results.
    uint64_t limit = stepLimit;
    *this = Search{};
    stepLimit = limit;
    target = to;
    if (FindTriangle(to.x, to.y) != 0) {
      Step(start);
      target = start;
      if (FindTriangle(start.x, start.y) != 0) {
        int16_t forward = bestLength;
        // bestLength carries over from the forward pass, so the backward pass stores only a
        // strictly shorter route. If the forward pass was cut, this returns at once.
        Step(to);
        if (bestLength < forward) {
          // The backward route runs from the target to the start, so it is reversed in place.
          for (int16_t i = 0; i < routeCount / 2; ++i)
            std::swap(route[static_cast<size_t>(i)],
                      route[static_cast<size_t>(routeCount - 1 - i)]);
        }
      }
    }
    return routeCount > 0;
  }
};

}  // namespace reference_search
