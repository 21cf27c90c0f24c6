// Small walk floors and element outlines for the route and walking tests, set up as the
// scene loader leaves them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "scene/scene.h"
#include "scene/walk.h"

// The floor (0,300)-(640,460) in two triangles.
inline void SetWideFloor() {
  WalkTriangles.count = 2;
  WalkTriangles.t[0] = {0, 300, 0, 460, 640, 460, 0, 0};
  WalkTriangles.t[1] = {0, 300, 640, 300, 640, 460, 0, 0};
  UpdateWalkTriangleRanges();
}

// An element with a w x h outline at (x, y), set up as the scene loader does: the centre is
// the crossing of the diagonals, and an obstacle (corners clockwise on the screen) gets no
// two consecutive corners on one row or column.
inline int16_t AddOutline(int16_t x, int16_t y, std::array<PathPoint, 4> c, bool obstacle) {
  int16_t i = SceneElements.count++;
  SceneElement& e = SceneElements.e[static_cast<size_t>(i)];
  e = {};
  e.x = x;
  e.y = y;
  e.corner = c;
  LineIntersection(c[0].x, c[0].y, c[2].x, c[2].y, c[1].x, c[1].y, c[3].x, c[3].y, &e.centreX,
                   &e.centreY);
  e.obstacle = obstacle ? 1 : 0;
  if (obstacle) {
    auto& k = e.corner;
    for (size_t j = 0; j < 4; ++j)
      if (k[j].x == k[(j + 1) & 3].x) k[(j + 1) & 3].x = static_cast<int16_t>(k[(j + 1) & 3].x + 1);
    for (size_t j = 0; j < 4; ++j)
      if (k[j].y == k[(j + 1) & 3].y) k[(j + 1) & 3].y = static_cast<int16_t>(k[(j + 1) & 3].y + 1);
  }
  return i;
}
// Clockwise on the screen (y down): an obstacle.
inline int16_t AddSquare(int16_t x, int16_t y, int16_t w = 60, int16_t h = 40) {
  return AddOutline(x, y, {{{0, 0}, {w, 0}, {w, h}, {0, h}}}, true);
}
