#include "scene/route.h"

#include <algorithm>
#include <cmath>

#include "scene/herowalk.h"
#include "scene/scene.h"

int16_t LastDetourElement = -1;

namespace {

// Indices a route may use: the route's own count, held within the table.
int16_t PathCount() { return std::clamp<int16_t>(WalkPath.count, 0, kMaxPathPoints); }
int16_t ElementCount() { return std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements); }
int16_t DetourCount() { return std::clamp<int16_t>(Detour.count, 0, kMaxDetourPoints); }

PathPoint& Point(int16_t i) { return WalkPath.p[static_cast<size_t>(i)]; }

struct FloorPoint {
  int32_t x, y;
};
FloorPoint Corner(const SceneElement& o, int k) {
  const PathPoint& c = o.corner[static_cast<size_t>(k & 3)];
  return {int32_t{o.x} + c.x, int32_t{o.y} + c.y};
}
FloorPoint Centre(const SceneElement& o) {
  return {int32_t{o.x} + o.centreX, int32_t{o.y} + o.centreY};
}
// Floor points stored as waypoints keep their low 16 bits, as every stored coordinate does.
PathPoint AsPathPoint(FloorPoint p) {
  return {static_cast<int16_t>(p.x), static_cast<int16_t>(p.y)};
}
float Depth(int32_t x, int32_t y) {
  return DepthScale(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

// Truncation to 32 bits for the lengths and costs; NaN gives 0, the rest saturates.
int32_t TruncToI32(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

float Length(float dx, float dy) { return std::sqrt(dx * dx + dy * dy); }

// One detour point: a corner pushed away from the outline's centre. A corner at the centre
// has no direction to be pushed in and stays where it is.
PathPoint PushedCorner(const SceneElement& o, int k) {
  FloorPoint c = Corner(o, k), m = Centre(o);
  int32_t dx = c.x - m.x, dy = c.y - m.y;
  int32_t len = TruncToI32(Length(static_cast<float>(dx), static_cast<float>(dy)) + 0.5f);
  if (len == 0) return AsPathPoint(c);
  float s = Depth(c.x, c.y);
  float fl = static_cast<float>(len);
  return {TruncToI16(static_cast<float>(c.x) + static_cast<float>(dx * 50) * s / fl),
          TruncToI16(static_cast<float>(c.y) + static_cast<float>(dy * 50) * s / fl)};
}

// The detour in the buffer: entry, the corners from `first` stepping by `step` until `last`
// has been visited (at most all four), exit; its cost.
int32_t BuildDetour(int16_t element, int first, int step, int last, PathPoint entry,
                    PathPoint exit) {
  Detour.count = 0;
  if (element < 0 || element >= ElementCount()) return 0;
  const SceneElement& o = SceneElements.e[static_cast<size_t>(element)];
  int16_t n = 0;
  Detour.p[static_cast<size_t>(n++)] = entry;
  int c = first & 3;
  for (int visited = 0; visited < 4; ++visited) {
    Detour.p[static_cast<size_t>(n++)] = PushedCorner(o, c);
    if (c == (last & 3)) break;
    c = (c + step) & 3;
  }
  Detour.p[static_cast<size_t>(n++)] = exit;
  Detour.count = n;

  int32_t cost = 0;
  for (int16_t i = 1; i < n; ++i) {
    PathPoint a = Detour.p[static_cast<size_t>(i - 1)], b = Detour.p[static_cast<size_t>(i)];
    float seg = Length(static_cast<float>(int32_t{b.x} - a.x),
                       static_cast<float>(int32_t{b.y} - a.y));
    cost = TruncToI32(seg + static_cast<float>(cost));
    if (FindWalkTriangle(b.x, b.y, 0) == 0) cost += kOffFloorCost;
  }
  return cost;
}

bool ValidEdge(int16_t edge) { return edge >= 0 && edge <= 3; }

}  // namespace

// ---- the route table ----

void DeletePathPoint(int16_t index) { DeletePathRange(index, index); }

void DeletePathRange(int16_t first, int16_t last) {
  int16_t n = PathCount();
  if (first < 0) first = 0;
  if (last > n - 1) last = static_cast<int16_t>(n - 1);
  if (last < first) return;
  int16_t removed = static_cast<int16_t>(last - first + 1);
  for (int16_t i = static_cast<int16_t>(last + 1); i < n; ++i)
    Point(static_cast<int16_t>(i - removed)) = Point(i);
  WalkPath.count = static_cast<int16_t>(n - removed);
}

bool InsertDetour(int16_t index) {
  int16_t n = PathCount(), d = DetourCount();
  if (index < -1 || index > n - 1) return false;
  if (n + d > kMaxPathPoints) return false;  // a route never outgrows its table
  for (int16_t i = static_cast<int16_t>(n - 1); i > index; --i)
    Point(static_cast<int16_t>(i + d)) = Point(i);
  for (int16_t k = 0; k < d; ++k)
    Point(static_cast<int16_t>(index + 1 + k)) = Detour.p[static_cast<size_t>(k)];
  WalkPath.count = static_cast<int16_t>(n + d);
  return true;
}

void DropClosePathPoints() {
  bool removed = true;
  while (removed) {
    removed = false;
    for (int16_t i = 0; i < PathCount() - 2; ++i) {
      const PathPoint& middle = Point(static_cast<int16_t>(i + 1));
      if (PointLineDistance(middle, Point(i), Point(static_cast<int16_t>(i + 2))) < kDropDistance) {
        DeletePathPoint(static_cast<int16_t>(i + 1));
        removed = true;
        break;
      }
    }
  }
}

// ---- crossings ----

bool FindNearestCrossing(int16_t segment, int16_t* element, int16_t* edge, int16_t* x,
                         int16_t* y) {
  if (segment < 0 || segment >= PathCount() - 1) return false;
  const PathPoint p = Point(segment);
  // Only a crossing nearer than 2000 px becomes the answer, so a true answer always comes
  // with its element, edge and point.
  int32_t best = 2000;
  bool found = false;
  for (int16_t e = 0; e < ElementCount(); ++e) {
    if (e == LastDetourElement) continue;
    const SceneElement& o = SceneElements.e[static_cast<size_t>(e)];
    for (int16_t k = 0; k < 4; ++k) {
      int16_t cx = 0, cy = 0;
      if (!IntersectPathWithEdge(segment, o, k, &cx, &cy)) continue;
      int32_t dx = int32_t{p.x} - cx, dy = int32_t{p.y} - cy;
      float fdx = static_cast<float>(dx), fdy = static_cast<float>(dy);
      int32_t d = TruncToI32(Length(fdx, fdy) + 0.5f);
      if (d >= best) continue;
      // Pulled back toward the segment's start; a segment straight up or down moves as
      // much in y as in x, where its slope has no value.
      float slopeTerm = dx == 0 ? 1.0f : std::fabs(std::trunc(fdy / fdx + 0.5f));
      float s = DepthScale(cx, cy);
      if (element) *element = e;
      if (edge) *edge = k;
      const float pushX = dx > 0 ? -kRoutePush : kRoutePush;
      const float pushY = dy > 0 ? -kRoutePush : kRoutePush;
      if (x) *x = TruncToI16(static_cast<float>(cx) - s * pushX + 0.5f);
      if (y) *y = TruncToI16(static_cast<float>(cy) - s * slopeTerm * pushY + 0.5f);
      best = d;
      found = true;
    }
  }
  return found;
}

bool FindExitCrossing(int16_t segment, int16_t element, int16_t entryEdge, int16_t* exitSegment,
                      int16_t* exitEdge, int16_t* x, int16_t* y) {
  if (segment < 0 || element < 0 || element >= ElementCount()) return false;
  const SceneElement& o = SceneElements.e[static_cast<size_t>(element)];
  for (int16_t s = segment; s < PathCount() - 1; ++s) {
    for (int16_t k = 0; k < 4; ++k) {
      if (s == segment && k == entryEdge) continue;
      int16_t cx = 0, cy = 0;
      if (!IntersectPathWithEdge(s, o, k, &cx, &cy)) continue;
      const PathPoint p = Point(s);
      // The exit takes its differences in 16 bits and rounds neither the slope nor the point.
      int16_t dx = static_cast<int16_t>(p.x - cx), dy = static_cast<int16_t>(p.y - cy);
      float slopeTerm =
          dx == 0 ? 1.0f : std::fabs(std::trunc(static_cast<float>(dy) / static_cast<float>(dx)));
      float sc = DepthScale(cx, cy);
      if (exitSegment) *exitSegment = s;
      if (exitEdge) *exitEdge = k;
      const float pushX = dx > 0 ? -kRoutePush : kRoutePush;
      const float pushY = dy > 0 ? -kRoutePush : kRoutePush;
      if (x) *x = TruncToI16(static_cast<float>(cx) + sc * pushX);
      if (y) *y = TruncToI16(static_cast<float>(cy) + sc * pushY * slopeTerm);
      return true;
    }
  }
  return false;
}

void NearestOutlineEdgePoint(int16_t index, int16_t element, int16_t* x, int16_t* y) {
  if (index < 0 || index >= PathCount()) return;
  const PathPoint p = Point(index);
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (element < 0 || element >= ElementCount()) return;
  const SceneElement& o = SceneElements.e[static_cast<size_t>(element)];
  int best = -1;
  int16_t bestDistance = 1000;
  for (int k = 0; k < 4; ++k) {
    int16_t d = PointLineDistance(p, AsPathPoint(Corner(o, k)), AsPathPoint(Corner(o, k + 1)));
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  if (best < 0) return;  // no edge line within reach: the point stays
  const PathPoint a = AsPathPoint(Corner(o, best)), b = AsPathPoint(Corner(o, best + 1));
  const int32_t ex = int32_t{b.x} - a.x, ey = int32_t{b.y} - a.y;
  int16_t fx = 0, fy = 0;
  // The foot of the line through P square to the edge.
  LineIntersection(p.x, p.y, static_cast<int16_t>(p.x - ey), static_cast<int16_t>(p.y + ex), a.x,
                   a.y, b.x, b.y, &fx, &fy);
  if (x) *x = static_cast<int16_t>(ey > 0 ? fx + 5 : fx - 5);
  if (y) *y = static_cast<int16_t>(ex < 0 ? fy + 5 : fy - 5);
}

// ---- detours ----

int32_t DetourRoundOutlineA(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                            PathPoint exit) {
  return BuildDetour(element, entryEdge + 1, 1, exitEdge, entry, exit);
}

int32_t DetourRoundOutlineB(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                            PathPoint exit) {
  return BuildDetour(element, entryEdge, -1, exitEdge + 1, entry, exit);
}

void PickShorterDetour(int16_t element, int16_t entryEdge, int16_t exitEdge, PathPoint entry,
                       PathPoint exit, int32_t* costA, int32_t* costB) {
  int32_t a = DetourRoundOutlineA(element, entryEdge, exitEdge, entry, exit);
  int32_t b = DetourRoundOutlineB(element, entryEdge, exitEdge, entry, exit);
  if (a < b) DetourRoundOutlineA(element, entryEdge, exitEdge, entry, exit);
  if (costA) *costA = a;
  if (costB) *costB = b;
}

bool IsSegmentWalkable(PathPoint p1, PathPoint p2) {
  const int32_t dx = int32_t{p2.x} - p1.x, dy = int32_t{p2.y} - p1.y;
  const int32_t len = TruncToI32(Length(static_cast<float>(dx), static_cast<float>(dy)));
  if (len < 4) return true;
  const float fl = static_cast<float>(len);
  const float stepX = static_cast<float>(dx * 4) / fl;
  const float stepY = static_cast<float>(dy * 4) / fl;
  for (int32_t s = 0; s < len / 4; ++s) {
    int16_t x = TruncToI16(static_cast<float>(p1.x) + static_cast<float>(s) * stepX);
    int16_t y = TruncToI16(static_cast<float>(p1.y) + static_cast<float>(s) * stepY);
    if (FindObstacleAt(x, y, nullptr) || FindWalkTriangle(x, y, 0) == 0) return false;
  }
  return true;
}

// ---- the whole post-processing ----

void RouteAroundObjects(int16_t mode) {
  WalkPath.count = PathCount();
  DropClosePathPoints();
  if (WalkPath.count <= 0) return;

  PathPoint trueStart{}, trueEnd{};
  bool startMoved = false, endMoved = false;
  int16_t obstacle = -1;
  if (FindObstacleAt(Point(0).x, Point(0).y, &obstacle)) {
    trueStart = Point(0);
    NearestOutlineEdgePoint(0, obstacle, &Point(0).x, &Point(0).y);
    startMoved = true;
  }
  const int16_t last = static_cast<int16_t>(WalkPath.count - 1);
  if (FindObstacleAt(Point(last).x, Point(last).y, &obstacle)) {
    if (mode == 1) {
      WalkPath.count = 0;  // the walk is refused
      return;
    }
    trueEnd = Point(last);
    NearestOutlineEdgePoint(last, obstacle, &Point(last).x, &Point(last).y);
    endMoved = true;
  }

  // Detours.
  LastDetourElement = -1;
  for (int16_t i = 0; i < WalkPath.count - 1; ++i) {
    int16_t e = -1, entryEdge = 0, ex = 0, ey = 0;
    if (!FindNearestCrossing(i, &e, &entryEdge, &ex, &ey)) continue;
    int16_t j = 0, exitEdge = 0, xx = 0, xy = 0;
    // A route that ends inside an outline has no way out of it to go round: left as it is.
    if (!FindExitCrossing(i, e, entryEdge, &j, &exitEdge, &xx, &xy)) continue;
    if (!ValidEdge(entryEdge) || !ValidEdge(exitEdge) || j < i) continue;
    PickShorterDetour(e, entryEdge, exitEdge, {ex, ey}, {xx, xy});
    LastDetourElement = e;
    // Points i + 1 to j go and the detour comes in; one that does not fit ends the pass.
    if (WalkPath.count - (j - i) + DetourCount() > kMaxPathPoints) break;
    DeletePathRange(static_cast<int16_t>(i + 1), j);
    if (!InsertDetour(i)) break;
    i = static_cast<int16_t>(i + DetourCount() - 1);
  }
  LastDetourElement = -1;

  // Shortcuts wherever a straight line is walkable.
  for (int16_t a = 0; a < WalkPath.count - 2; ++a) {
    int16_t b = a;
    while (b < WalkPath.count - 2) {
      if (IsSegmentWalkable(Point(a), Point(static_cast<int16_t>(b + 2)))) {
        DeletePathRange(static_cast<int16_t>(a + 1), static_cast<int16_t>(b + 1));
        b = a;
      } else {
        ++b;
      }
    }
  }

  // From the true start to the outline, and from the outline to the true end.
  if (startMoved) {
    Detour.p[0] = trueStart;
    Detour.count = 1;
    InsertDetour(-1);
  }
  if (endMoved) {
    Detour.p[0] = trueEnd;
    Detour.count = 1;
    InsertDetour(static_cast<int16_t>(WalkPath.count - 1));
  }
}

// The click walk's check of the planned route: the route stands as planned.
void CheckPathPoints() {}
