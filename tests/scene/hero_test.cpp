// The hero's walking, facing, turns and standing: the mappings from headings, names and
// forced codes at every limit; the turn table row by row in both variants; the arrival
// window and the velocity of a walk toward a waypoint; the walk order's fallbacks on a
// small floor; standing poses drawn and re-sorted on the memory screen; stepping aside
// from a person; the scroll walks; and the start of a person's walk.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "costume_fixture.h"
#include "floor_fixture.h"
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/route.h"
#include "scene/talk.h"
#include "script/executor.h"
#include "script/gameloop.h"

namespace {

std::string Show(const HeroTurnSequence& s) {
  std::string out;
  for (int16_t k = 0; k < s.count; ++k)
    out += "(" + std::to_string(s.e[size_t(k)].row) + "," + std::to_string(s.e[size_t(k)].facing) + ")";
  return out;
}
std::string Show(std::initializer_list<std::pair<int, int>> entries) {
  std::string out;
  for (auto [row, facing] : entries) out += "(" + std::to_string(row) + "," + std::to_string(facing) + ")";
  return out;
}
std::string QueuedTurn() {
  std::string out;
  if (!HeroMotion.turning) return out;
  for (uint8_t k = 0; k < HeroMotion.turnCount; ++k)
    out += "(" + std::to_string(HeroMotion.turnQueue[k].row) + "," +
           std::to_string(HeroMotion.turnQueue[k].facing) + ")";
  return out;
}

// ---------------------------------------------------------------- the pure mappings

TEST(HeroMappings, HeadingLimitsGivePoseSetAndFacing) {
  struct Case {
    int16_t heading;
    HeroPose pose;
  } cases[] = {
      {0, {1, -1}},   {21, {1, -1}},  {22, {3, -1}},  {67, {3, -1}},  {68, {0, 1}},
      {111, {0, 1}},  {112, {3, 1}},  {157, {3, 1}},  {158, {1, 1}},  {202, {1, 1}},
      {203, {4, -1}}, {248, {4, -1}}, {249, {2, 1}},  {292, {2, 1}},  {293, {4, 1}},
      {338, {4, 1}},  {339, {1, -1}}, {360, {1, -1}},
  };
  for (const Case& c : cases) {
    const HeroPose p = PoseFromHeading(c.heading);
    EXPECT_EQ(p.poseSet, c.pose.poseSet) << "heading " << c.heading;
    EXPECT_EQ(p.facing, c.pose.facing) << "heading " << c.heading;
  }
}

TEST(HeroMappings, HeadingsFromTargetPointsCountHeightAtOneThirdAndTurnLeftByHalfACircle) {
  struct Case {
    float dx, dy;
    int16_t heading;  // -1: only the range is checked
    HeroPose pose;
    int16_t personDirection;
  } cases[] = {
      {100, 30, 45, {3, -1}, 7},   // 30 / 0.3 = 100: the diagonal
      {100, 0, 0, {1, -1}, 6},     {-100, 0, 180, {1, 1}, 2},  {0, 100, 90, {0, 1}, 0},
      {0, -100, 270, {2, 1}, 4},   {-100, 30, 135, {3, 1}, 1}, {100, -30, 315, {4, 1}, 5},
      {-100, -30, 225, {4, -1}, 3},
      // The reference point itself: heading 0, the profile facing -1, a person's right.
      {0, 0, 0, {1, -1}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.dx << "," << c.dy << ")");
    float a = 99.0f;
    const int16_t h = HeadingToPoint(320.0f, 240.0f, 320.0f + c.dx, 240.0f + c.dy, &a);
    EXPECT_NEAR(h, c.heading, 1);
    EXPECT_EQ(PoseFromHeading(h), c.pose);
    EXPECT_EQ(PersonDirectionFromHeading(h), c.personDirection);
    EXPECT_TRUE(std::isfinite(a));
  }
  float a = 5.0f;
  EXPECT_EQ(HeadingToPoint(10.0f, 10.0f, 10.0f, 10.0f, &a), 0);
  EXPECT_EQ(a, 0.0f) << "no angle at the point itself";
}

TEST(HeroMappings, ForcedCodesAndDirectionNames) {
  struct Code {
    int16_t code;
    HeroPose pose;
  } codes[] = {{-3, {3, -1}}, {0, {0, 1}},  {3, {3, 1}},   {1, {1, 1}},   {-4, {4, -1}},
               {2, {2, 1}},   {4, {4, 1}},  {-1, {1, -1}}, {-2, {1, -1}}, {7, {1, -1}}};
  for (const Code& c : codes) EXPECT_EQ(PoseFromForcedCode(c.code), c.pose) << c.code;

  struct Name {
    const char* name;
    HeroPose pose;
  } names[] = {{"L", {1, 1}},   {"R", {1, -1}}, {"U", {2, 1}},  {"D", {0, 1}},
               {"LU", {4, -1}}, {"RU", {4, 1}}, {"LD", {3, 1}}, {"RD", {3, -1}},
               {"UP", {0, 1}},  {"", {0, 1}},   {"l", {0, 1}}};
  for (const Name& n : names) EXPECT_EQ(PoseFromName(n.name), n.pose) << '"' << n.name << '"';
}

TEST(HeroMappings, PersonDirectionsAtTheLimits) {
  struct Case {
    int16_t heading, direction;
  } cases[] = {{0, 6},   {21, 6},  {22, 7},  {67, 7},  {68, 0},  {112, 0}, {113, 1},
               {157, 1}, {158, 2}, {202, 2}, {203, 3}, {248, 3}, {249, 4}, {292, 4},
               {293, 5}, {338, 5}, {339, 6}, {360, 6}};
  for (const Case& c : cases)
    EXPECT_EQ(PersonDirectionFromHeading(c.heading), c.direction) << "heading " << c.heading;
}

TEST(HeroMappings, PersonSubstituteDirections) {
  static uint8_t frame = 1;
  struct Case {
    std::vector<int> has;  // the directions with frames
    int16_t wanted;
    PersonDirectionChoice choice;
  } cases[] = {
      {{2}, 2, {2, 1}},          {{6}, 2, {6, -1}},       {{1, 6}, 2, {6, -1}},
      {{1, 3}, 2, {1, 1}},       {{3}, 2, {3, 1}},        {{5}, 2, {5, -1}},
      {{7}, 2, {7, -1}},         {{7}, 0, {7, 1}},        {{0}, 1, {0, 1}},
      {{6}, 1, {6, -1}},         {{5}, 4, {5, 1}},        {{2}, 5, {2, -1}},
      {{3}, 6, {3, -1}},         {{2}, 7, {2, -1}},       {{4}, 3, {4, 1}},
      {{}, 2, {2, 1}},           {{0, 1, 2}, 6, {2, -1}},
  };
  for (const Case& c : cases) {
    Person p;
    for (int d : c.has) p.frames[size_t(d)][3].picture = &frame;
    SCOPED_TRACE(testing::Message() << "wanted " << c.wanted << ", frames for " << c.has.size());
    EXPECT_EQ(ChoosePersonDirection(p, c.wanted), c.choice);
  }
}

TEST(HeroMappings, PerspectiveScaleWithBaseAtTheHorizonIsOne) {
  EXPECT_FLOAT_EQ(PerspectiveScale(360.0f, 240, 480, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(PerspectiveScale(100.0f, 240, 480, 1.0f), -140.0f / 240.0f) << "not held";
  EXPECT_EQ(PerspectiveScale(300.0f, 300, 300, 1.0f), 1.0f);
  EXPECT_EQ(PerspectiveScale(500.0f, 300, 300, 0.0f), 1.0f);
}

// ---------------------------------------------------------------- the turn table

TEST(HeroTurns, EveryRowOfTheTableInBothVariants) {
  struct Case {
    int16_t oldPose, g, newPose, f;
    std::string first, second;  // second "" means the same as the first
  };
  const std::vector<Case> cases = {
      {0, 1, 1, -1, Show({{2, 1}, {3, 1}}), Show({{17, -1}, {18, -1}})},
      {2, 1, 1, -1, Show({{6, -1}, {7, -1}}), Show({{13, -1}, {14, -1}})},
      {1, -1, 2, 1, Show({{4, 1}, {5, 1}}), Show({{19, -1}, {20, -1}})},
      {1, -1, 0, 1, Show({{0, -1}, {1, -1}}), Show({{15, -1}, {16, -1}})},
      {4, 1, 4, -1, Show({{5, 1}, {6, 1}}), Show({{20, -1}, {13, 1}})},
      {3, 1, 4, -1, Show({{3, -1}, {4, -1}}), Show({{18, 1}, {19, 1}})},
      {4, 1, 3, -1, Show({{7, -1}, {0, -1}}), Show({{14, -1}, {15, -1}})},
      {3, 1, 3, -1, Show({{1, 1}, {2, 1}}), Show({{16, 1}, {17, -1}})},
      {1, -1, 3, -1, Show({{0, -1}}), Show({{15, -1}})},
      {1, 1, 3, -1, Show({{15, 1}, {16, 1}, {17, -1}}), ""},
      {3, -1, 0, 1, Show({{1, -1}}), Show({{16, -1}})},
      {0, 1, 3, -1, Show({{2, 1}}), Show({{17, -1}})},
      {3, -1, 1, -1, Show({{3, 1}}), Show({{18, -1}})},
      {3, 1, 1, -1, Show({{16, 1}, {17, -1}, {18, -1}}), ""},
      {1, 1, 4, -1, Show({{4, -1}}), Show({{19, 1}})},
      {1, -1, 4, -1, Show({{19, -1}, {20, -1}, {13, 1}}), ""},
      {4, -1, 2, 1, Show({{5, -1}}), Show({{20, 1}})},
      {2, 1, 4, -1, Show({{6, 1}}), Show({{13, 1}})},
      {4, 1, 1, -1, Show({{7, -1}}), Show({{14, -1}})},
      {4, -1, 1, -1, Show({{20, 1}, {13, -1}, {14, -1}}), ""},
      {1, 1, 1, -1, Show({{8, -1}}), Show({{15, 1}, {16, 1}, {17, -1}, {18, -1}})},
      {1, -1, 1, 1, Show({{8, 1}}), Show({{19, -1}, {20, -1}, {13, 1}, {14, 1}})},
      {0, -1, 2, -1, Show({{10, 1}}), Show({{17, 1}, {18, 1}, {19, 1}, {20, 1}})},
      {2, -1, 0, -1, Show({{9, 1}}), Show({{13, 1}, {14, 1}, {15, 1}, {16, 1}})},
      {4, -1, 3, -1, Show({{13, -1}, {14, -1}, {15, -1}}), ""},
      {3, -1, 4, -1, Show({{16, -1}, {17, 1}, {18, 1}, {19, 1}}), ""},
      {0, 1, 4, -1, Show({{17, 1}, {18, 1}, {19, 1}}), ""},
      {2, 1, 3, -1, Show({{13, -1}, {14, -1}, {15, -1}}), ""},
      {3, -1, 2, 1, Show({{18, -1}, {19, -1}, {20, -1}}), ""},
      {4, -1, 0, 1, Show({{14, 1}, {15, 1}, {16, 1}}), ""},
      // Changes the table leaves alone.
      {0, 1, 0, -1, "", ""}, {2, 1, 2, -1, "", ""}, {1, -1, 1, -1, "", ""},
      {3, 1, 3, 1, "", ""},  {4, -1, 4, -1, "", ""}, {1, 1, 3, 7, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.oldPose << "," << c.g << " -> " << c.newPose << "," << c.f);
    EXPECT_EQ(Show(TurnSequence(c.newPose, c.f, c.oldPose, c.g, 1, false)), c.first) << "first";
    EXPECT_EQ(Show(TurnSequence(c.newPose, c.f, c.oldPose, c.g, 0, false)),
              c.second.empty() ? c.first : c.second) << "second";
  }
  // 4 -> 3 with an unchanged facing: a walk plays one row more than a turn.
  for (uint8_t variant : {0, 1}) {
    EXPECT_EQ(Show(TurnSequence(3, -1, 4, -1, variant, true)),
              Show({{20, 1}, {13, -1}, {14, -1}, {15, -1}}));
    EXPECT_EQ(Show(TurnSequence(3, -1, 4, -1, variant, false)), Show({{13, -1}, {14, -1}, {15, -1}}));
  }
}

TEST(HeroTurns, PropertiesOverEveryCombination) {
  for (int16_t op = 0; op < 5; ++op)
    for (int16_t g : {-1, 1})
      for (int16_t np = 0; np < 5; ++np)
        for (int16_t f : {-1, 1})
          for (bool walk : {false, true}) {
            SCOPED_TRACE(testing::Message() << op << "," << g << " -> " << np << "," << f);
            const HeroTurnSequence first = TurnSequence(np, f, op, g, 1, walk);
            const HeroTurnSequence second = TurnSequence(np, f, op, g, 0, walk);
            EXPECT_LE(first.count, 4);
            EXPECT_LE(second.count, 4);
            for (int16_t k = 0; k < second.count; ++k) {
              EXPECT_GE(second.e[size_t(k)].row, 13);
              EXPECT_LE(second.e[size_t(k)].row, 20);
            }
            for (int16_t k = 0; k < first.count; ++k) EXPECT_EQ(first.e[size_t(k)].frame, 0);
            if (op == np && f == g) {
              EXPECT_EQ(first.count + second.count, 0);
            }
            // Every real change of pose set has its turn.
            if (op != np) {
              EXPECT_GT(first.count, 0);
            }
          }
}

class HeroTurnTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    Renew(HeroMotion);
    Renew(HeroWalk);
    Renew(HeroCostume);
    Renew(WalkPath);
    Renew(HeroState);
    Renew(WalkDepth);
    Renew(ScenePerspective);
  }
  static void AllRowsHaveFrames() {
    for (TurnRow& r : HeroCostume.turns) r.frameCount = 4;
  }
};

TEST_F(HeroTurnTest, TurnHeroQueuesTheRowsAndEndsTheWalk) {
  AllRowsHaveFrames();
  HeroMotion.walking = 1;
  HeroMotion.turnOwner = {3, 1};
  TurnHero(2, 1, 0, 1, 0);
  EXPECT_EQ(QueuedTurn(), Show({{17, 1}, {18, 1}, {19, 1}, {20, 1}})) << "0 -> 2, second variant";
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(HeroMotion.turnOwner.macro, -1);
  EXPECT_EQ(HeroMotion.turnIndex, 0);
  EXPECT_EQ(HeroMotion.turnRow, 17) << "the first entry plays";
  EXPECT_EQ(HeroMotion.turnFrame, 0);
  EXPECT_EQ(HeroMotion.turnFacing, 1);
  EXPECT_EQ(HeroMotion.footstepAtTurn, 1);

  Renew(HeroMotion);
  HeroMotion.walking = 1;
  TurnHero(3, -1, 3, -1, 1);
  EXPECT_EQ(HeroMotion.turning, 0) << "an unchanged pose queues nothing";
  EXPECT_EQ(HeroMotion.walking, 0) << "and still ends the walk";

  const HeroTurnEntry five[5] = {{13, 0, 1}, {14, 1, -1}, {15, 2, 1}, {16, 3, -1}, {17, 0, 1}};
  QueueHeroTurn(5, five);
  EXPECT_EQ(HeroMotion.turnCount, 4) << "four entries at most";
  EXPECT_EQ(HeroMotion.turnQueue[3].row, 16);
  Renew(HeroMotion);
  QueueHeroTurn(0, five);
  EXPECT_EQ(HeroMotion.turning, 0);
}

TEST_F(HeroTurnTest, RowsWithoutFramesAreSkippedAndTheSecondCostumeTurnsInTheSecondVariant) {
  // The second costume has no rows 0 to 10.
  AllRowsHaveFrames();
  for (int16_t r = 0; r <= 10; ++r) HeroCostume.turns[size_t(r)].frameCount = 0;
  HeroCostume.costume = 1;
  TurnHero(1, 1, 1, -1, 1);
  EXPECT_EQ(QueuedTurn(), "") << "row 8 has no frames: nothing to play";
  TurnHero(1, 1, 2, 1, 1);
  EXPECT_EQ(QueuedTurn(), "");
  HeroMotion.walking = 1;
  HeroWalk.hasMoved = 1;
  EXPECT_EQ(HeroTurnVariantFirst(), 0) << "the second costume always takes the second";
  HeroCostume.costume = 0;
  EXPECT_EQ(HeroTurnVariantFirst(), 1);
  HeroMotion.turnAtWaypoints = 1;
  EXPECT_EQ(HeroTurnVariantFirst(), 0);
  HeroMotion.turnAtWaypoints = 0;
  HeroMotion.walking = 0;
  EXPECT_EQ(HeroTurnVariantFirst(), 1) << "a hero who has moved";
  HeroWalk.hasMoved = 0;
  EXPECT_EQ(HeroTurnVariantFirst(), 0);

  // Rows 13 to 20 exist: the one row lacking frames is left out of the middle.
  HeroCostume.turns[18].frameCount = 0;
  TurnHero(2, 1, 0, 1, 0);
  EXPECT_EQ(QueuedTurn(), Show({{17, 1}, {19, 1}, {20, 1}}));
}

// ---------------------------------------------------------------- heading for a waypoint

TEST_F(HeroTurnTest, TheArrivalWindowAtScaleOneAndAHalf) {
  struct Case {
    float scale;
    int16_t dx, dy;
    bool arrives;
  } cases[] = {
      {1.0f, 14, 5, true},   {1.0f, -14, -5, true}, {1.0f, 15, 0, false}, {1.0f, 0, 6, false},
      {1.0f, -15, 0, false}, {1.0f, 0, -6, false},  {0.5f, 7, 2, true},   {0.5f, 8, 0, false},
      {0.5f, 0, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.dx << "," << c.dy << ") at " << c.scale);
    Reset();
    AllRowsHaveFrames();
    HeroState = {300.0f, 400.0f};
    HeroMotion.scale = c.scale;
    HeroMotion.poseSet = 2;
    HeroMotion.facing = 1;
    WalkPath.count = 3;
    WalkPath.current = 1;
    const int16_t x = int16_t(300 + c.dx), y = int16_t(400 + c.dy);
    WalkHeroTowardPoint(x, y);
    EXPECT_EQ(HeroWalk.targetX, x);
    EXPECT_EQ(HeroWalk.targetY, y);
    if (c.arrives) {
      EXPECT_EQ(HeroState.x, float(x)) << "placed exactly";
      EXPECT_EQ(HeroState.y, float(y));
      EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{2, 1})) << "no turn";
      EXPECT_EQ(HeroMotion.walking, 0);
      EXPECT_EQ(HeroMotion.turning, 0);
      EXPECT_EQ(HeroWalk.previousDistanceX, 0);
      EXPECT_EQ(HeroWalk.previousDistanceY, 0);
      EXPECT_EQ(HeroWalk.advance, 1) << "waypoint 1 of 3";
    } else {
      EXPECT_EQ(HeroState.x, 300.0f) << "not moved";
      EXPECT_EQ(HeroMotion.walking, 1);
      EXPECT_EQ(HeroWalk.hasMoved, 1);
      EXPECT_EQ(HeroWalk.toWaypoint, 1);
      EXPECT_EQ(HeroWalk.previousDistanceX, 10000);
      EXPECT_EQ(HeroWalk.advance, 0);
    }
  }
  // The last waypoint reached: no advance.
  Reset();
  HeroState = {300.0f, 400.0f};
  WalkPath.count = 3;
  WalkPath.current = 2;
  WalkHeroTowardPoint(305, 402);
  EXPECT_EQ(HeroWalk.advance, 0);
}

TEST_F(HeroTurnTest, VelocityHeadsExactlyAtTheTarget) {
  struct Case {
    int16_t dx, dy;
    float vx, vy;
  } cases[] = {{100, 0, 12.0f, 0.0f}, {0, 100, 0.0f, 3.6f}, {-100, 0, -12.0f, 0.0f},
               {0, -100, 0.0f, -3.6f}};
  for (const Case& c : cases) {
    Reset();
    HeroState = {300.0f, 300.0f};
    WalkHeroTowardPoint(int16_t(300 + c.dx), int16_t(300 + c.dy));
    EXPECT_NEAR(HeroWalk.vx, c.vx, 1e-4) << c.dx << "," << c.dy;
    EXPECT_NEAR(HeroWalk.vy, c.vy, 1e-4) << c.dx << "," << c.dy;
  }
  // 31 down over 100 across is 45.9 degrees: the step follows the line, not 45 degrees.
  for (auto [dx, dy] : {std::pair{100, 31}, {-100, 31}, {37, -200}, {-250, -3}}) {
    Reset();
    HeroState = {300.0f, 300.0f};
    HeroWalk.stepLength = 20;
    WalkHeroTowardPoint(int16_t(300 + dx), int16_t(300 + dy));
    EXPECT_NEAR(HeroWalk.vy * float(dx), HeroWalk.vx * float(dy), 1e-3 * std::abs(dx))
        << dx << "," << dy;
    EXPECT_GT(HeroWalk.vx * float(dx), 0.0f);
  }
}

TEST_F(HeroTurnTest, AWalkTurnsFromTheOldPoseAndAForcedDirectionOverridesTheHeading) {
  AllRowsHaveFrames();
  HeroState = {300.0f, 300.0f};
  HeroMotion.poseSet = 4;
  HeroMotion.facing = -1;
  WalkHeroTowardPoint(400, 330);  // the diagonal front, facing -1
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{3, -1}));
  EXPECT_EQ(HeroMotion.previousFacing, -1);
  EXPECT_EQ(QueuedTurn(), Show({{20, 1}, {13, -1}, {14, -1}, {15, -1}})) << "the walk's four rows";
  EXPECT_EQ(HeroMotion.turnOwner.macro, -1);

  Reset();
  HeroState = {300.0f, 300.0f};
  HeroWalk.forcedDirection = 1;
  HeroWalk.forcedCode = -4;
  WalkHeroTowardPoint(400, 300);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{4, -1}));
  EXPECT_NEAR(HeroWalk.vx, 12.0f, 1e-4) << "the velocity still follows the heading";
}

TEST_F(HeroTurnTest, FacingAPointFromTheHeadOrTheFeet) {
  HeroState = {300.0f, 400.0f};
  HeroMotion.scale = 1.0f;
  FaceHeroToPoint(300, 300, 1);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{2, 1})) << "above the feet";
  FaceHeroToPoint(300, 300, 0);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{0, 1}))
      << "below the head, 150 up";
  EXPECT_EQ(HeroMotion.walking, 0);
}

TEST_F(HeroTurnTest, TheSceneStartValuesAndTheRouteCheckThatChangesNothing) {
  HeroMotion.walkFrame = 9;
  HeroWalk.stepLength = 30;
  HeroMotion.brightness = 0.2f;
  HeroMotion.turnFacing = -1;
  HeroWalk.headingLimits.fill(0);
  HeroWalk.steppingAside = 1;
  ResetHeroWalk();
  EXPECT_EQ(HeroMotion.walkFrame, 3);
  EXPECT_EQ(HeroWalk.stepLength, 12);
  EXPECT_EQ(HeroMotion.brightness, 1.0f);
  EXPECT_EQ(HeroMotion.turnFacing, 1);
  EXPECT_EQ(HeroWalk.headingLimits, kHeadingLimits);
  EXPECT_EQ(HeroWalk.steppingAside, 0);

  // The click walk checks its route after planning it; the check keeps every point.
  WalkPath.count = 4;
  const PathPoint points[] = {{10, 300}, {10, 300}, {-5, 9000}, {600, 301}};
  for (int16_t i = 0; i < 4; ++i) WalkPath.p[size_t(i)] = points[i];
  CheckPathPoints();
  ASSERT_EQ(WalkPath.count, 4);
  for (int16_t i = 0; i < 4; ++i) {
    EXPECT_EQ(WalkPath.p[size_t(i)].x, points[i].x);
    EXPECT_EQ(WalkPath.p[size_t(i)].y, points[i].y);
  }
}

// ---------------------------------------------------------------- on the memory screen

class HeroTest : public CostumeFixture {
 protected:
  void SetUp() override {
    CostumeFixture::SetUp();
    Renew(HeroWalk);
    Renew(WalkPath);
    Renew(Detour);
    Renew(StepAsideCandidates);
    Renew(PlayScreen);
    Renew(SubtitleState);
    Renew(DialogChoice);
    PlayState.heroShown = 0;
    PlayState.scrollRequest = 0;
    ClickArmed = 1;
    LastDetourElement = -1;
  }
  void TearDown() override {
    Renew(HeroWalk);
    Renew(WalkPath);
    CostumeFixture::TearDown();
  }

  // A w x h standing picture for pose p: the left quarter white, the rest red, one green
  // pixel per row walking right, so a mirrored drawing reads differently.
  void SetStanding(int16_t p, uint16_t w, uint16_t h, int16_t ax, int16_t ay) {
    datakit::Palette128 palette{};
    palette[1] = 0xFFFF;
    palette[2] = 0xF800;
    palette[3] = 0x07E0;
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = uint8_t(2 * (x == y % w ? 3 : x < w / 4 ? 1 : 2));
    const std::vector<uint8_t> bytes = datakit::WritePackedPicture8(w, h, palette, pixels);
    StandingPose& s = HeroCostume.standing[size_t(p)];
    ASSERT_LE(bytes.size(), s.picture.size());
    std::copy(bytes.begin(), bytes.end(), s.picture.begin());
    s.bytes = uint32_t(bytes.size());
    s.xAnchor = ax;
    s.xAnchorMirrored = int16_t(w - ax);
    s.yAnchor = ay;
  }
  static const ScreenObject& Hero() { return Object(HeroMotion.heroObject); }
  static std::vector<uint16_t> Reversed(std::vector<uint16_t> v) {
    std::reverse(v.begin(), v.end());
    return v;
  }
  static int16_t Pos(uint16_t id) { return FindSprite(id); }
};

TEST_F(HeroTest, StandingPosesAreScaledPlacedAndHeldWithinTheirBounds) {
  struct Case {
    const char* what;
    int16_t pose, facing;
    float y;
    int16_t horizon, baseY;
    uint8_t fixed, one;
    float stored;
    int width, height, x, top;
  } cases[] = {
      {"pose 4 at the base: 1.015 held at 1.0", 4, 1, 480, 240, 480, 0, 0, 0.7f, 80, 20, 270, 460},
      {"pose 0 half way: 0.489", 0, 1, 360, 240, 480, 0, 0, 0.7f, 39, 9, 286, 350},
      {"mirrored: the other anchor", 0, -1, 360, 240, 480, 0, 0, 0.7f, 39, 9, 276, 350},
      {"base at the horizon: scale 1.0", 1, 1, 300, 480, 480, 0, 0, 0.7f, 80, 20, 270, 280},
      {"a frozen scale of 5 is drawn at 1.0", 2, 1, 300, 240, 480, 1, 0, 5.0f, 80, 20, 270, 280},
      {"a frozen scale below 0 is drawn at 0.1", 2, 1, 300, 240, 480, 1, 0, -3.0f, 8, 2, 297, 298},
      {"full size", 3, -1, 250, 240, 480, 0, 1, 0.7f, 80, 20, 250, 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStanding(c.pose, 80, 20, 30, 20);
    HeroState = {300.7f, c.y};
    WalkDepth.horizon = c.horizon;
    ScenePerspective.baseY = c.baseY;
    ScenePerspective.factor = 1.0f;
    HeroMotion.fixedScale = c.fixed;
    HeroMotion.scaleOne = c.one;
    HeroMotion.scale = c.stored;
    HeroMotion.poseSet = c.pose;
    HeroMotion.facing = c.facing;
    HeroMotion.walking = 1;
    HeroMotion.walkFrame = 7;
    HeroWalk.hasMoved = 1;
    PlayState.heroShown = 0;
    HeroMotion.shownInScene = 0;
    ShowHeroStanding(c.pose);
    const ScreenObject& o = Hero();
    EXPECT_EQ(o.Width, c.width);
    EXPECT_EQ(o.Height, c.height);
    EXPECT_EQ(o.X, c.x);
    EXPECT_EQ(o.Y, c.top);
    EXPECT_EQ(HeroMotion.scale, c.stored) << "the stored scale is restored";
    EXPECT_EQ(HeroMotion.walking, 0);
    EXPECT_EQ(HeroWalk.hasMoved, 0);
    EXPECT_EQ(HeroMotion.walkFrame, 3);
    EXPECT_EQ(HeroMotion.standingPose, c.pose);
    EXPECT_EQ(HeroMotion.standingFacing, c.facing);
    EXPECT_EQ(HeroMotion.standingAnchorX, c.facing == 1 ? 30 : 50);
    EXPECT_EQ(HeroMotion.standingAnchorY, 20);
    EXPECT_EQ(PlayState.heroShown, 1);
    EXPECT_EQ(HeroMotion.shownInScene, 1);
    EXPECT_EQ(ScreenObjectList.ScreenReady, 1);
  }
}

TEST_F(HeroTest, FacingMinusOneMirrorsTheStandingPicture) {
  SetStanding(1, 24, 6, 12, 6);
  HeroState = {300.0f, 400.0f};
  HeroMotion.scaleOne = 1;
  HeroMotion.facing = 1;
  ShowHeroStanding(1);
  std::vector<std::vector<uint16_t>> drawn;
  for (int y = 0; y < HeroHeight(); ++y) drawn.push_back(HeroRow(y));
  ASSERT_EQ(HeroWidth(), 24);
  HeroMotion.facing = -1;
  ShowHeroStanding(1);
  ASSERT_EQ(HeroWidth(), 24);
  for (int y = 0; y < HeroHeight(); ++y) {
    EXPECT_NE(HeroRow(y), drawn[size_t(y)]) << "row " << y;
    EXPECT_EQ(HeroRow(y), Reversed(drawn[size_t(y)])) << "row " << y;
  }
}

TEST_F(HeroTest, TheStandingShadowIsTheWalkShadowOfFrameThree) {
  auto shadow = [](uint16_t w) {
    datakit::Palette128 palette{};
    palette[1] = 0xF800;
    return datakit::WritePackedPicture8(w, 8, palette, std::vector<uint8_t>(size_t(w) * 8, 2));
  };
  std::vector<std::vector<uint8_t>> blocks;
  for (int f = 0; f < 12; ++f) {
    blocks.push_back(shadow(f == 3 ? 100 : 50));
    HeroShadowSets.walk[2][size_t(f)] = {blocks.back().data(), uint32_t(blocks.back().size())};
  }
  HeroShadows.slot[0].enabled = 1;
  SetStanding(2, 20, 20, 10, 20);
  HeroState = {300.6f, 400.2f};
  HeroMotion.scaleOne = 1;
  HeroMotion.poseSet = 2;
  HeroMotion.walkFrame = 7;
  ShowHeroStanding(2);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Width, 99) << "frame 3's 100 pixels at 0.99";
  EXPECT_EQ(HeroShadows.slot[0].lastX, 300);
  EXPECT_EQ(HeroShadows.slot[0].lastY, 400);
  EXPECT_EQ(HeroMotion.standingPoseMark, 0) << "set only while the shadow is drawn";
  for (auto& row : HeroShadowSets.walk) row = {};
}

TEST_F(HeroTest, FaceHeroByNameDrawsWithoutTouchingTheStandingFields) {
  SetStanding(3, 20, 20, 5, 20);
  HeroState = {300.0f, 400.0f};
  HeroMotion.scaleOne = 1;
  HeroMotion.scale = 0.4f;
  HeroMotion.standingPose = 0;
  HeroMotion.walking = 1;
  HeroMotion.walkFrame = 6;
  FaceHeroByName("LD", 1);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{3, 1}));
  EXPECT_EQ(Hero().Width, 20);
  EXPECT_EQ(Hero().X, 295);
  EXPECT_EQ(HeroMotion.standingPose, 0);
  EXPECT_EQ(HeroMotion.walkFrame, 6);
  EXPECT_EQ(HeroMotion.scale, 0.4f);
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(PlayState.heroShown, 1);

  HeroMotion.walking = 1;
  PlayState.heroShown = 0;
  const int16_t x = Hero().X;
  HeroState.x = 350.0f;
  FaceHeroByName("nowhere", 0);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{0, 1}));
  EXPECT_EQ(Hero().X, x) << "not drawn";
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(PlayState.heroShown, 1) << "shown all the same";
}

TEST_F(HeroTest, SortedStandingMovesTheHeroBehindOrInFrontOfAnObstacle) {
  // A parallelogram whose top and bottom edges slope down to the right, at (300, 330): its
  // corners lie between y 330 and 390.
  const int16_t e = AddOutline(300, 330, {{{0, 0}, {100, 40}, {100, 60}, {0, 20}}}, true);
  std::vector<uint16_t> block(2 + 140 * 200, 0x1234);
  block[0] = 140;
  block[1] = 200;
  const uint16_t last = AddSprite(nullptr, 1500, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(last, 0, 0, block.data(), kKeepScale);  // the list's last object stays last
  SetStanding(1, 10, 8, 5, 8);
  HeroMotion.scaleOne = 1;
  HeroMotion.poseSet = 1;
  struct Case {
    const char* what;
    float x, y;
    int16_t elementDepth;
    bool heroBehind;
  } cases[] = {
      {"above the outline, drawn over it: moved behind", 350, 320, 500, true},
      {"above the outline, already behind", 350, 320, 950, true},
      {"below the outline, drawn under it: moved in front", 350, 400, 950, false},
      {"below the outline, already in front", 350, 400, 500, false},
      {"beside it, above the slanted top edge: behind", 390, 345, 500, true},
      {"inside its rows, below the bottom edge: in front", 310, 375, 950, false},
      {"inside the outline: left as it is", 350, 360, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t id = AddSprite(nullptr, c.elementDepth, kKeepScale, 0, 0, 1016, 480, 0);
    SceneElements.e[size_t(e)].objectId = id;
    MoveSprite(id, 280, 220, block.data(), kKeepScale);
    HeroState = {c.x, c.y};
    ShowHeroStandingSorted(1);
    EXPECT_EQ(Pos(HeroMotion.heroObject) < Pos(id), c.heroBehind)
        << "hero at " << Pos(HeroMotion.heroObject) << ", element at " << Pos(id);
    DeleteSprite(id);
  }
  // Not an obstacle: never re-sorted.
  SceneElements.e[size_t(e)].obstacle = 0;
  const uint16_t id = AddSprite(nullptr, 500, kKeepScale, 0, 0, 1016, 480, 0);
  SceneElements.e[size_t(e)].objectId = id;
  MoveSprite(id, 280, 220, block.data(), kKeepScale);
  HeroState = {350.0f, 320.0f};
  ShowHeroStandingSorted(1);
  EXPECT_GT(Pos(HeroMotion.heroObject), Pos(id));
}

// ---------------------------------------------------------------- the walk order

TEST_F(HeroTest, WalkHeroToFallsBackToAStraightWalkOrAStartOnTheFloor) {
  SetWideFloor();
  // A target off the floor: no route from anywhere, the hero heads straight for it.
  HeroState = {320.0f, 400.0f};
  WalkHeroTo(300, 100);
  EXPECT_EQ(ClickArmed, 0) << "the click is used up";
  EXPECT_EQ(HeroWalk.targetX, 300);
  EXPECT_EQ(HeroWalk.targetY, 100);
  EXPECT_EQ(HeroMotion.walking, 1);
  EXPECT_EQ(HeroMotion.turnAtWaypoints, 0);

  // A hero off the floor: the route starts at him, then at the floor point nearest to him.
  Renew(HeroWalk);
  Renew(HeroMotion);
  HeroMotion.turnAtWaypoints = 5;  // a walk before set it; stopping the macros restores it
  HeroMotion.turnAtWaypointsSaved = 0;
  ClickArmed = 1;
  HeroState = {300.0f, 290.0f};
  WalkHeroTo(400, 400);
  ASSERT_EQ(WalkPath.count, 3);
  EXPECT_EQ(WalkPath.p[0].x, 300);
  EXPECT_EQ(WalkPath.p[0].y, 290);
  EXPECT_EQ(WalkPath.p[1].x, 300);
  EXPECT_EQ(WalkPath.p[1].y, 300);
  EXPECT_EQ(WalkPath.p[2].x, 400);
  EXPECT_EQ(WalkPath.p[2].y, 400);
  EXPECT_EQ(HeroWalk.startMoved, 1);
  EXPECT_EQ(WalkPath.current, 1);
  EXPECT_EQ(HeroWalk.targetX, 300) << "heading for the floor first";
  EXPECT_EQ(HeroWalk.targetY, 300);
  EXPECT_EQ(HeroMotion.turnAtWaypointsSaved, 0) << "more than two points: saved...";
  EXPECT_EQ(HeroMotion.turnAtWaypoints, 1) << "...and set for the walk";
  EXPECT_EQ(ClickArmed, 0);

  // Two points: the option is the saved one that stopping the macros put back.
  Renew(HeroMotion);
  HeroMotion.turnAtWaypoints = 5;
  HeroMotion.turnAtWaypointsSaved = 0;
  HeroState = {100.0f, 400.0f};
  WalkHeroTo(500, 380);
  ASSERT_EQ(WalkPath.count, 2);
  EXPECT_EQ(HeroMotion.turnAtWaypoints, 0);
  EXPECT_EQ(HeroMotion.turnAtWaypointsSaved, 0);
  EXPECT_EQ(HeroWalk.targetX, 500);

  // An end inside an obstacle refuses the walk.
  Renew(HeroMotion);
  AddSquare(300, 350);
  HeroState = {100.0f, 370.0f};
  WalkHeroTo(330, 370);
  EXPECT_EQ(WalkPath.count, 0);
  EXPECT_EQ(HeroMotion.walking, 0);
}

TEST_F(HeroTest, WalkHeroToGoesOnAtOnceWhenTheFirstWaypointIsReached) {
  SetWideFloor();
  HeroState = {300.0f, 296.0f};  // off the floor, within reach of its nearest point
  WalkHeroTo(400, 400);
  ASSERT_EQ(WalkPath.count, 3);
  EXPECT_EQ(WalkPath.current, 2);
  EXPECT_EQ(HeroState.y, float(WalkPath.p[1].y)) << "placed on the first waypoint";
  EXPECT_EQ(HeroWalk.targetX, 400);
  EXPECT_EQ(HeroWalk.advance, 0);
  EXPECT_EQ(HeroMotion.walking, 1);
}

// ---------------------------------------------------------------- stepping aside

TEST_F(HeroTest, SteppingAsideTakesTheFreeCandidateWithTheLargestKey) {
  SetWideFloor();
  // The hero at (320, 400); a person 100 to his right walks toward him. The candidates:
  // (70, 400) and (570, 400) with key 250, then (359, 334) and (359, 465) with key 89.
  struct Case {
    const char* what;
    std::vector<std::pair<int16_t, int16_t>> blocked;  // obstacles 20 x 20 round these points
    int targetX, targetY;  // -1: no walk
  } cases[] = {
      {"the first of the two largest keys", {}, 70, 400},
      {"the left one blocked: the right one", {{70, 400}}, 570, 400},
      {"both sides blocked: the one ahead of the person", {{70, 400}, {570, 400}}, 359, 334},
      {"all blocked: nothing", {{70, 400}, {570, 400}, {359, 334}, {359, 455}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneElements.count = 0;
    for (auto [x, y] : c.blocked) AddSquare(int16_t(x - 10), int16_t(y - 10), 20, 20);
    Renew(HeroWalk);
    Renew(WalkPath);
    HeroMotion.walking = 0;
    HeroState = {320.0f, 400.0f};
    HeroMotion.scale = 1.0f;
    Persons.count = 1;
    Person& p = Persons.p[0];
    p.vx = -5.0f;
    p.vy = 0.0f;
    PersonShadows.p[0].perspectiveScale = 1.0f;
    StepAsideFromPerson(420, 400, 0);
    if (c.targetX < 0) {
      EXPECT_EQ(HeroWalk.steppingAside, 0);
      EXPECT_EQ(HeroMotion.walking, 0);
      EXPECT_EQ(WalkPath.count, 0);
      continue;
    }
    EXPECT_EQ(HeroWalk.steppingAside, 1);
    ASSERT_GT(WalkPath.count, 0);
    EXPECT_EQ(WalkPath.p[size_t(WalkPath.count - 1)].x, c.targetX);
    EXPECT_EQ(WalkPath.p[size_t(WalkPath.count - 1)].y, c.targetY);
  }
  const auto& k = StepAsideCandidates.c;
  EXPECT_EQ(k[0].key, 250);
  EXPECT_EQ(k[1].key, 250);
  EXPECT_EQ(k[2].key, 89);
  EXPECT_EQ(k[3].key, 89);
}

TEST_F(HeroTest, APersonMovingAwayOrFarOffOrAHeroAlreadyAsideLeavesNoNewWalk) {
  SetWideFloor();
  SetStanding(2, 10, 8, 5, 8);
  Persons.count = 1;
  PersonShadows.p[0].perspectiveScale = 1.0f;
  HeroState = {320.0f, 400.0f};
  HeroMotion.poseSet = 2;

  // Moving away: the hero is drawn standing and stops, every frame it stays near.
  Persons.p[0].vx = 5.0f;
  HeroMotion.walking = 1;
  HeroMotion.standingPose = -1;
  StepAsideFromPerson(420, 400, 0);
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(HeroMotion.standingPose, 2);
  EXPECT_EQ(HeroWalk.steppingAside, 0);
  EXPECT_EQ(WalkPath.count, 0);

  // Coming closer but out of reach (200 x the scale, height counting three times).
  Persons.p[0].vx = -5.0f;
  HeroMotion.scale = 0.5f;
  HeroMotion.standingPose = -1;
  StepAsideFromPerson(420, 400, 0);
  EXPECT_EQ(WalkPath.count, 0);
  EXPECT_EQ(HeroMotion.standingPose, -1);
  HeroMotion.scale = 1.0f;
  StepAsideFromPerson(320, 470, 0);
  EXPECT_EQ(WalkPath.count, 0) << "70 below counts as 210";
  // The shadow offsets bring it near; it comes up toward him.
  Persons.p[0].shadowOffsetY = -60;
  Persons.p[0].vy = -5.0f;
  HeroWalk.steppingAside = 1;
  StepAsideFromPerson(320, 470, 0);
  EXPECT_EQ(WalkPath.count, 0) << "already stepping aside";
  HeroWalk.steppingAside = 0;
  StepAsideFromPerson(320, 470, 0);
  EXPECT_GT(WalkPath.count, 0);
  EXPECT_EQ(HeroWalk.steppingAside, 1);

  // A step that keeps the distance, a tie, is no moving away: he steps aside.
  HeroWalk.steppingAside = 0;
  Renew(WalkPath);
  HeroMotion.walking = 0;
  HeroMotion.standingPose = -1;
  Persons.p[0].shadowOffsetY = 0;
  Persons.p[0].vx = 0.0f;
  Persons.p[0].vy = 0.4f;  // 400.4 truncates to 400: the same distance after the step
  StepAsideFromPerson(420, 400, 0);
  EXPECT_EQ(HeroWalk.steppingAside, 1) << "a tie is not moving away";
  EXPECT_GT(WalkPath.count, 0);
  EXPECT_EQ(HeroMotion.standingPose, -1);
}

TEST_F(HeroTest, NearnessCountsOnlyPersonsWhoseCheckIsOn) {
  HeroState = {320.4f, 400.8f};
  HeroMotion.scale = 0.5f;
  Persons.count = 2;
  PersonShadows.p[1].perspectiveScale = 0.5f;
  Persons.p[0].x = 330.0f, Persons.p[0].y = 400.0f;  // near, check off
  EXPECT_FALSE(IsPersonNearHero());
  Persons.p[1].nearnessCheck = 1;
  Persons.p[1].x = 420.0f, Persons.p[1].y = 400.0f;  // 100 off, reach 100
  EXPECT_FALSE(IsPersonNearHero());
  Persons.p[1].x = 419.0f;
  EXPECT_TRUE(IsPersonNearHero());
  Persons.p[1].shadowOffsetX = 4;  // times its scale 0.5: 2 further off
  EXPECT_FALSE(IsPersonNearHero());
}

TEST_F(HeroTest, CandidatesSortLargestFirstAndEqualKeysKeepTheirOrder) {
  StepAsideCandidates.c = {{{1, 0, 5}, {2, 0, 9}, {3, 0, 5}, {4, 0, 9}}};
  SortCandidatePoints();
  std::vector<int> order;
  for (const StepAsideCandidate& c : StepAsideCandidates.c) order.push_back(c.x);
  EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
}

// ---------------------------------------------------------------- the scroll walks

TEST_F(HeroTest, ScrollWalks) {
  SetWideFloor();
  struct Case {
    const char* what;
    bool left;
    int16_t point1x, point2x;  // the left and right scroll points, both at y 400
    uint8_t textShown, choices, turning;
    int walkTo;       // -1: no walk
    int16_t request;  // the scroll direction afterwards (0: untouched)
  } cases[] = {
      {"left: point 2 left of the hero walks to point 1", true, 50, 200, 0, 0, 0, 50, -1},
      {"left: point 2 right of the hero, point 1 left: no walk", true, 50, 400, 0, 0, 0, -1, -1},
      {"left: an unset point gives no walk", true, -1000, 200, 0, 0, 0, -1, -1},
      {"left: a turn stops only the walk", true, 50, 200, 0, 0, 1, -1, -1},
      {"left: a text shown stops everything", true, 50, 200, 1, 0, 0, -1, 0},
      {"left: dialogue choices stop everything", true, 50, 200, 0, 1, 0, -1, 0},
      {"right: point 1 right of the hero walks to point 2", false, 350, 600, 0, 0, 0, 600, 1},
      {"right: point 1 left of the hero: no walk", false, 250, 600, 0, 0, 0, -1, 1},
      {"right: an unset point gives no walk", false, 350, -1001, 0, 0, 0, -1, 1},
      {"right: a turn stops only the walk", false, 350, 600, 0, 0, 1, -1, 1},
      {"right: a text shown stops everything", false, 350, 600, 1, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Renew(HeroWalk);
    Renew(WalkPath);
    HeroMotion.walking = 0;
    HeroMotion.turning = c.turning;
    HeroState = {300.0f, 400.0f};
    SceneView.scrollPointLeft = {c.point1x, 400};
    SceneView.scrollPointRight = {c.point2x, 400};
    SubtitleState.textShown = c.textShown;
    DialogChoice.pending = c.choices;
    PlayScreen.aimWheelOpen = 1;
    PlayState.scrollRequest = 0;
    c.left ? ScrollLeftWalk() : ScrollRightWalk();
    EXPECT_EQ(PlayScreen.aimWheelOpen, 0) << "the aiming overlays go first";
    EXPECT_EQ(PlayState.scrollRequest, c.request);
    if (c.walkTo < 0) {
      EXPECT_EQ(WalkPath.count, 0);
      EXPECT_EQ(HeroMotion.walking, 0);
    } else {
      ASSERT_GT(WalkPath.count, 0);
      EXPECT_EQ(WalkPath.p[size_t(WalkPath.count - 1)].x, c.walkTo);
      EXPECT_EQ(HeroMotion.walking, 1);
    }
  }
}

// ---------------------------------------------------------------- persons

TEST_F(HeroTest, APersonsWalkStartsTowardItsTargetWithASubstituteDirection) {
  auto frame = [] { return static_cast<uint8_t*>(std::malloc(4)); };  // FreePersons frees them
  Persons.count = 2;
  Person& p = Persons.p[0];
  p.frames[6][0].picture = frame();
  p.frames[7][0].picture = frame();
  p.x = 100.0f, p.y = 300.0f;
  p.speed = 10;
  p.mirror = -1;
  StartPersonWalk(0, 200, 331);
  EXPECT_EQ(p.walking, 1);
  EXPECT_EQ(p.targetX, 200);
  EXPECT_EQ(p.targetY, 331);
  EXPECT_EQ(p.mirrorBeforeWalk, -1);
  EXPECT_EQ(p.direction, 7);
  EXPECT_EQ(p.mirror, 1);
  EXPECT_EQ(p.previousDistanceX, 10000);
  EXPECT_EQ(p.previousDistanceY, 10000);
  EXPECT_NEAR(p.vy * 100.0f, p.vx * 31.0f, 1e-3) << "the step follows the line to the target";
  EXPECT_NEAR(std::hypot(p.vx, p.vy / 0.3f), 10.0f, 1e-3);

  StartPersonWalk(0, 0, 300);  // left: no frames for 2, so 6 mirrored
  EXPECT_EQ(p.direction, 6);
  EXPECT_EQ(p.mirror, -1);
  EXPECT_NEAR(p.vx, -10.0f, 1e-4);
  StartPersonWalk(0, 100, 300);  // its own point: to the right, no number undefined
  EXPECT_EQ(p.direction, 6);
  EXPECT_EQ(p.mirror, 1);
  EXPECT_NEAR(p.vx, 10.0f, 1e-4);
  p.forcedDirection = 1;
  p.forcedCode = 7;
  StartPersonWalk(0, 0, 300);
  EXPECT_EQ(p.direction, 7) << "a forced direction beats the heading";

  // A person with no frames at all keeps the direction its heading gives.
  Person& q = Persons.p[1];
  q.x = 300.0f, q.y = 300.0f;
  StartPersonWalk(1, 300, 100);
  EXPECT_EQ(q.direction, 4);
  EXPECT_EQ(q.mirror, 1);
  StartPersonWalk(5, 0, 0);  // not a person of the scene: nothing
  StartPersonWalk(-1, 0, 0);
  EXPECT_EQ(Persons.p[5].walking, 0);
}

}  // namespace
