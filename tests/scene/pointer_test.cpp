// The game's mouse point: the mouse plus the hot spot of the verb's cursor, handed to the
// scripts through MOUSEX and MOUSEY.
#include <gtest/gtest.h>

#include "scene/verbs.h"
#include "script/variables.h"
#include "shell/input.h"

TEST(GameMousePointTest, TheMouseMovesByTheVerbsHotSpot) {
  WellKnownVariables.mouseX = 10;
  WellKnownVariables.mouseY = 11;
  struct Row {
    int16_t verb, dx, dy;
  };
  const Row rows[] = {{kVerbPointing, -9, -12}, {kVerbLook, -4, -4}, {kVerbHit, -7, -10},
                      {kVerbShoot, 0, 0},       {kVerbTake, -10, 8}, {kVerbHeld, 0, 0},
                      {9, 0, 0},                {10, -9, -12},       {19, -9, -12},
                      {20, 0, 0}};
  InputState.mouseX = 700;  // back-buffer coordinates: the view may be scrolled
  InputState.mouseY = 300;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.verb);
    VerbState.verb = r.verb;
    DrawCursor();  // no zoom runs: the point follows at once
    EXPECT_EQ(GameMousePoint.x, 700 + r.dx);
    EXPECT_EQ(GameMousePoint.y, 300 + r.dy);
    EXPECT_EQ(ReadVariable(10), 700 + r.dx) << "MOUSEX";
    EXPECT_EQ(ReadVariable(11), 300 + r.dy) << "MOUSEY";
  }
  VerbState.verb = 0;
  InputState.mouseX = 0;
  InputState.mouseY = 0;
  WriteVariable(10, 0);
  WriteVariable(11, 0);
  WellKnownVariables = {};
}
