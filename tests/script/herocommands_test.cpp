// The commands that place, walk, pose and watch the hero and the persons, run from compiled
// script text over a small scene: SETPOSITION with numbers and variables and its scales,
// SETPERSONDATA's frozen, full-size and factor values, WALKTO's routes, owners and waits,
// STAYDEF and CHKDISTANCE; and what "INIT" leaves out after a save game was loaded.
#include <cmath>
#include <string>
#include <vector>

#include "files/textreader.h"
#include "scene/costume.h"
#include "scene/floor_fixture.h"
#include "scene/herowalk.h"
#include "scene/route.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"

using namespace macro_fixture;

namespace {

// The scene: persons Ann 0, Bob 1 (VOSK 102); variables SCRATCH 0, X 1, Y 2, VOSKX 3, VOSKY 4.
constexpr int16_t kX = 1, kY = 2, kVoskX = 3, kVoskY = 4;

// Each test compiles a line of script against the names given in SetUp, runs it for a frame or
// more and then reads the globals the commands write. Those globals outlive a test, so
// ResetHeroScene runs before and after each one, and the tables for SETPOSITION, SETPERSONDATA and
// WALKTO call it again for each row.
class HeroCommandTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetHeroScene();
    // A name's place in its list is its number: Ann is Persons.p[0] and X is variable 1. The
    // constants kX to kVoskY must follow the order of .variables, so a name put in front would
    // shift them.
    compile_scene::FillScene({
        .persons = {"Ann", "Bob"},
        .elements = {},
        .animas = {},
        .shadows = {},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {},
        .areas = {},
        .insertion = "",
        .variables = {"SCRATCH", "X", "Y", "VOSKX", "VOSKY"},
    });
    // These hold variable numbers, not coordinates: through them the hero's place reaches Var(3)
    // and Var(4). ResetHeroScene clears the numbers, so a test that resets the scene and then
    // checks those variables has to set them again.
    WellKnownVariables.voskX = kVoskX;
    WellKnownVariables.voskY = kVoskY;
    // ResetHeroScene renews the costume and so drops these frame counts. A test that resets the
    // scene itself and then lets the hero walk fills them in again, as WalkToTable does.
    for (TurnRow& r : HeroCostume.turns) r.frameCount = 4;
  }
  void TearDown() override {
    ResetHeroScene();
    MacroTest::TearDown();
  }
  // Persons and the script variables are not among the globals renewed here. A test that loops
  // over rows has to put back the fields of Ann and Bob that it relies on.
  static void ResetHeroScene() {
    Renew(HeroState);
    Renew(HeroMotion);
    Renew(HeroWalk);
    Renew(HeroCostume);
    Renew(HeroShadows);
    Renew(WalkTriangles);
    Renew(WalkPath);
    Renew(Detour);
    Renew(SceneElements);
    Renew(ScenePerspective);
    Renew(WalkDepth);
    Renew(PersonShadows);
    Renew(WellKnownVariables);
    // Set to -1 rather than 0, since 0 is the index of the first scene element.
    LastDetourElement = -1;
    ScreenObjectList.Count = 0;
  }


};

// ---------------------------------------------------------------- SETPOSITION

TEST_F(HeroCommandTest, SetPositionTable) {
  // The expected scale is (y - horizon) / (baseY - horizon), held within limits. For the hero at y
  // 360 that is (360 - 240) / (480 - 240) = 0.5; at y 900 it is 2.75 and becomes 1.0. Ann at y 204
  // gets 4 / 200 = 0.02, which the hero's lower limit of 0.1 would have raised. With the base at
  // the horizon the divisor would be 0, and the scale is 1.0 instead.
  struct Row {
    const char* line;
    int16_t horizon, baseY;
    uint8_t fixed;
    float x, y, scale;  // the hero's or Ann's afterwards
    bool hero;
  } rows[] = {
      {"SETPOSITION VOSK 300 360", 240, 480, 0, 300, 360, 0.5f, true},
      {"SETPOSITION VOSK *X *Y", 240, 480, 0, 111, 420, 0.75f, true},
      {"SETPOSITION VOSK 300 100", 240, 480, 0, 300, 100, 0.1f, true},   // held at 0.1
      {"SETPOSITION VOSK 300 900", 240, 480, 0, 300, 900, 1.0f, true},   // held at 1.0
      {"SETPOSITION VOSK 300 360", 240, 480, 1, 300, 360, 0.7f, true},   // frozen
      {"SETPOSITION VOSK 300 360", 400, 400, 0, 300, 360, 1.0f, true},   // base at the horizon
      {"SETPOSITION Ann 50 300", 200, 400, 0, 50, 300, 0.5f, false},
      {"SETPOSITION Ann *X *Y", 200, 400, 0, 111, 420, 1.0f, false},
      {"SETPOSITION Ann 50 150", 200, 400, 0, 50, 150, 0.01f, false},    // held at 0.01
      {"SETPOSITION Ann 50 204", 200, 400, 0, 50, 204, 0.02f, false},    // a person may be smaller than the hero
      {"SETPOSITION Ann 50 300", 200, 400, 1, 50, 300, 0.7f, false},     // frozen
      {"SETPOSITION Ann 50 300", 300, 300, 0, 50, 300, 1.0f, false},     // base at the horizon
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    ResetHeroScene();
    WellKnownVariables.voskX = kVoskX;
    WellKnownVariables.voskY = kVoskY;
    // Cleared so that a hero row proves the command wrote them, and a row for Ann proves it did
    // not.
    Var(kVoskX) = Var(kVoskY) = 0;
    Compile(r.line);
    // The variables are read when the command runs, not when it is compiled.
    Var(kX) = 111;
    Var(kY) = 420;
    // No row's formula gives 0.7, so finding it afterwards means that the command left the scale
    // alone. Ann's shadow scale gets the same marker below.
    HeroMotion.scale = 0.7f;
    HeroMotion.fixedScale = r.fixed;
    // The hero takes his horizon from WalkDepth and his base from ScenePerspective, while Ann
    // carries her own pair. Both are filled in for each row, whichever of the two the line moves.
    WalkDepth.horizon = r.horizon;
    ScenePerspective.baseY = r.baseY;
    Person& ann = Persons.p[0];
    ann.horizon = r.horizon;
    ann.baseY = r.baseY;
    ann.factor = 1.0f;
    ann.fixedScale = r.fixed;
    PersonShadows.p[0].perspectiveScale = 0.7f;
    Frame();
    if (r.hero) {
      EXPECT_EQ(HeroState.x, r.x);
      EXPECT_EQ(HeroState.y, r.y);
      EXPECT_FLOAT_EQ(HeroMotion.scale, r.scale);
      EXPECT_EQ(Var(kVoskX), int16_t(r.x));
      EXPECT_EQ(Var(kVoskY), int16_t(r.y));
      // Ann's place is not reset between rows. This holds because the hero's rows stand before
      // hers in the table, so no earlier row has moved her yet.
      EXPECT_EQ(ann.x, 0.0f);
    } else {
      EXPECT_EQ(ann.x, r.x);
      EXPECT_EQ(ann.y, r.y);
      EXPECT_FLOAT_EQ(PersonShadows.p[0].perspectiveScale, r.scale);
      EXPECT_EQ(HeroState.x, 320.0f);
      EXPECT_EQ(Var(kVoskX), 0);
    }
  }
  // A full-size person stands at 1.0; one the compiler did not find changes nothing.
  ResetHeroScene();
  // Ann still has factor 1.0 and fixedScale 0 from the last row. Without scaleOne the line below
  // would give (300 - 200) / (400 - 200) = 0.5, so the 1.0 can only come from the flag.
  Persons.p[0].scaleOne = 1;
  Persons.p[0].horizon = 200;
  Persons.p[0].baseY = 400;
  RunOne("SETPOSITION Ann 50 300");
  EXPECT_EQ(PersonShadows.p[0].perspectiveScale, 1.0f);
  RunOne("SETPOSITION Nobody 50 300");
  EXPECT_EQ(HeroState.x, 320.0f);
}

// ---------------------------------------------------------------- SETPERSONDATA

TEST_F(HeroCommandTest, SetPersonDataTable) {
  // The numbers after the name are frame delay, factor, base and step length. Two factors are
  // really switches: 3.0 sets both flags and 2.0 sets only scaleOne, and then the stored factor
  // and the current scale stay as they were. Another factor is stored, clears both flags and gives
  // a new scale at once: 4.0 yields (340 - 240) x 4 / 160 = 2.5, held at 1.0.
  struct Row {
    const char* line;
    uint8_t fixed, one;
    float factor, scale;
  } hero[] = {
      {"SETPERSONDATA VOSK 6 0.5 400 15", 0, 0, 0.5f, 0.3125f},  // (340-240) x 0.5 / 160
      {"SETPERSONDATA VOSK 6 4.0 400 15", 0, 0, 4.0f, 1.0f},    // held at 1.0
      {"SETPERSONDATA VOSK 6 3.0 400 15", 1, 1, 1.0f, 0.7f},    // frozen: the rest stays
      {"SETPERSONDATA VOSK 6 2.0 400 15", 0, 1, 1.0f, 0.7f},    // full size
  };
  for (const Row& r : hero) {
    SCOPED_TRACE(r.line);
    ResetHeroScene();
    HeroState = {300.0f, 340.0f};
    HeroMotion.scale = 0.7f;
    // Both flags start set, so the rows that expect 0 show that an ordinary factor clears them.
    HeroMotion.fixedScale = 1;
    HeroMotion.scaleOne = 1;
    RunOne(r.line);
    EXPECT_EQ(HeroMotion.frameDelay, 6);
    EXPECT_EQ(ScenePerspective.baseY, 400);
    EXPECT_EQ(HeroWalk.stepLength, 15);
    EXPECT_EQ(HeroMotion.fixedScale, r.fixed);
    EXPECT_EQ(HeroMotion.scaleOne, r.one);
    EXPECT_FLOAT_EQ(ScenePerspective.factor, r.factor);
    EXPECT_FLOAT_EQ(HeroMotion.scale, r.scale);
  }

  // Unlike the hero's, a person's scale is not held within limits here: 1.5 gives 1.125, and -1.0
  // gives (360 - 240) x -1 / 160 = -0.75. SETPOSITION does hold a person's scale, so the two
  // commands can leave Ann with different scales at the same place.
  Row person[] = {
      {"SETPERSONDATA Ann 3 1.5 400 9", 0, 0, 1.5f, 1.125f},   // not held: (360-240) x 1.5 / 160
      {"SETPERSONDATA Ann 3 -1.0 400 9", 0, 0, -1.0f, -0.75f},
      {"SETPERSONDATA Ann 3 3.0 400 9", 1, 1, 1.0f, 0.7f},
      {"SETPERSONDATA Ann 3 2.0 400 9", 0, 1, 1.0f, 0.7f},
      {"SETPERSONDATA Ann 3 0.5 240 9", 0, 0, 0.5f, 1.0f},     // base at the horizon
  };
  for (const Row& r : person) {
    SCOPED_TRACE(r.line);
    ResetHeroScene();
    Person& ann = Persons.p[0];
    ann.y = 360.0f;
    ann.factor = 1.0f;
    ann.horizon = 240;
    ann.fixedScale = 1;
    ann.scaleOne = 1;
    PersonShadows.p[0].perspectiveScale = 0.7f;
    RunOne(r.line);
    EXPECT_EQ(ann.frameDelay, 3);
    EXPECT_EQ(ann.speed, 9);
    EXPECT_EQ(ann.fixedScale, r.fixed);
    EXPECT_EQ(ann.scaleOne, r.one);
    EXPECT_FLOAT_EQ(ann.factor, r.factor);
    EXPECT_FLOAT_EQ(PersonShadows.p[0].perspectiveScale, r.scale);
    EXPECT_EQ(HeroMotion.frameDelay, 4) << "the hero's own stay";
  }

  // Frozen, then placed: the old scale stays.
  ResetHeroScene();
  // With the reset horizon of 240 an unfrozen hero at y 470 would get 230 / 240, about 0.96. The
  // exact comparison with 0.3 below shows that the second command did not compute a scale.
  HeroMotion.scale = 0.3f;
  Compile("SETPERSONDATA VOSK 4 3.0 480 12 SETPOSITION VOSK 300 470");
  Frames(2);
  EXPECT_EQ(HeroState.y, 470.0f);
  EXPECT_EQ(HeroMotion.scale, 0.3f);
}

// ---------------------------------------------------------------- WALKTO

TEST_F(HeroCommandTest, WalkToTable) {
  // The last word of the line decides the wait: with "-" the macro is disabled until the walk
  // ends, with another word it runs on. The walk is counted in pending either way, but only if one
  // really starts. In the last row the target is just 5 and 2 away, so there is no walk, no owner
  // and no wait.
  struct Row {
    const char* what;
    const char* line;
    float heroX, heroY;
    bool floor;
    int walkTo;       // the x the hero heads for; -1: he does not walk
    bool waits;       // the macro stopped at once
    int16_t pending;  // actions counted for the macro
  } rows[] = {
      {"across the floor, waiting", "WALKTO VOSK 500 400 -", 100, 400, true, 500, true, 1},
      {"without '-': counted, goes on", "WALKTO VOSK 500 400 x", 100, 400, true, 500, false, 1},
      {"a variable's point", "WALKTO VOSK *X *Y -", 100, 400, true, 450, true, 1},
      {"from off the floor: onto it first", "WALKTO VOSK 400 400 -", 300, 290, true, 300, true, 1},
      {"no floor at all: straight", "WALKTO VOSK 500 100 -", 100, 400, false, 500, true, 1},
      {"already there: nothing to wait for", "WALKTO VOSK 105 402 -", 100, 400, true, -1, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetHeroScene();
    for (TurnRow& t : HeroCostume.turns) t.frameCount = 4;
    if (r.floor) SetWideFloor();
    HeroMotion.shownInScene = 1;
    HeroState = {r.heroX, r.heroY};
    Var(kX) = 450;
    Var(kY) = 380;
    RunOne(r.line);
    if (r.walkTo < 0) {
      EXPECT_EQ(HeroMotion.walking, 0);
      EXPECT_EQ(HeroWalk.owner.macro, -1);
    } else {
      EXPECT_EQ(HeroMotion.walking, 1);
      // targetX is the point he is heading for now, not the end of the route. From (300, 290) to
      // (400, 400) he first steps onto the floor at x 300, so 300 is expected although the line
      // says 400.
      EXPECT_EQ(HeroWalk.targetX, r.walkTo);
      EXPECT_EQ(HeroWalk.owner.macro, 0) << "the walk's owner is the macro";
      EXPECT_EQ(HeroWalk.ownerWaits, 1);
    }
    EXPECT_EQ(Run(0).enabled, r.waits ? 0 : 1);
    EXPECT_EQ(Run(0).pending, r.pending);
    // Only the row that starts off the floor gets here. Its path holds the hero's own place, the
    // point where he enters the floor and the target, so current is 1: point 0 is where he already
    // stands.
    if (r.heroY < 300 && r.floor) {
      ASSERT_GE(WalkPath.count, 3);
      EXPECT_EQ(WalkPath.p[0].x, 300) << "the hero's own point in front";
      EXPECT_EQ(WalkPath.p[0].y, 290);
      EXPECT_EQ(WalkPath.current, 1);
    }
    if (r.waits && r.walkTo >= 0) {
      // Stands in for the arrival, so that the test need not step the walk to its end. Releasing
      // the owner is what enables the waiting macro again.
      ReleaseOwner(HeroWalk.owner);
      EXPECT_EQ(Run(0).enabled, 1) << "the end of the walk lets it go on";
    }
  }
}

TEST_F(HeroCommandTest, WalkToEndsAtTheOutlineThenAtAPointInsideAnObstacle) {
  SetWideFloor();
  AddSquare(300, 350);
  HeroMotion.shownInScene = 1;
  HeroState = {100.0f, 370.0f};
  RunOne("WALKTO VOSK 330 370 -");
  // An ASSERT, because the lines below index the path from its end, down to count - 2. The target
  // lies inside the square, so the path has to hold a point on its outside just before the last
  // one.
  ASSERT_GE(WalkPath.count, 3) << "not refused, as a player's walk would be";
  EXPECT_EQ(WalkPath.p[size_t(WalkPath.count - 1)].x, 330);
  EXPECT_EQ(WalkPath.p[size_t(WalkPath.count - 1)].y, 370);
  const PathPoint before = WalkPath.p[size_t(WalkPath.count - 2)];
  EXPECT_FALSE(PointInOutline(before.x, before.y, SceneElements.e[0])) << "the outline first";
  EXPECT_EQ(HeroMotion.walking, 1);
  EXPECT_EQ(HeroMotion.turnAtWaypoints, 0) << "a script's walk leaves the option alone";
}

TEST_F(HeroCommandTest, AHeroNotYetShownFacesTheTargetFirst) {
  // Front-facing, he walks left: shown, the walk turns him from the front; not yet shown, he
  // already faces left and no turn plays.
  SetWideFloor();
  for (uint8_t shown : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "shown " << int(shown));
    // The first pass leaves him turned to the left. Renewing the motion makes him front-facing
    // again, so that the second pass differs only in shownInScene.
    Renew(HeroMotion);
    HeroMotion.shownInScene = shown;
    HeroState = {500.0f, 400.0f};
    RunOne("WALKTO VOSK 100 400 x");
    EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{1, 1}));
    EXPECT_EQ(HeroMotion.turning, shown);
  }
}

TEST_F(HeroCommandTest, WalkToForAPersonStartsItsStraightWalk) {
  Person& bob = Persons.p[1];
  // Start and target share y 300, so the whole speed of 8 goes into vx. A person gets a straight
  // line to the target, and no floor is set up here.
  bob.x = 100.0f, bob.y = 300.0f;
  bob.speed = 8;
  RunOne("WALKTO Bob 300 300 -");
  EXPECT_EQ(bob.walking, 1);
  EXPECT_EQ(bob.targetX, 300);
  EXPECT_NEAR(bob.vx, 8.0f, 1e-4);
  EXPECT_EQ(bob.owner.macro, 0);
  EXPECT_EQ(Run(0).enabled, 0);
  EXPECT_EQ(Run(0).pending, 1);
  EXPECT_EQ(HeroMotion.walking, 0);

  // The "-" asks for a wait, but nobody would ever release the macro. It must therefore stay
  // enabled with nothing pending.
  RunOne("WALKTO Nobody 300 300 -");
  EXPECT_EQ(Run(0).enabled, 1) << "an unknown person starts nothing to wait for";
  EXPECT_EQ(Run(0).pending, 0);
}

TEST_F(HeroCommandTest, InitAfterALoadLeavesTheHerosPlaceAndWalkAlone) {
  SetWideFloor();
  HeroMotion.shownInScene = 1;
  HeroState = {100.0f, 400.0f};
  Persons.p[0].speed = 5;
  // The same four commands run under both names with restoreFlag set. "OTHER" shows that the flag
  // alone skips nothing: the macro must also be named "INIT", and even then only the hero's
  // commands are left out.
  for (const char* name : {"INIT", "OTHER"}) {
    SCOPED_TRACE(name);
    HeroState = {100.0f, 400.0f};
    Renew(HeroWalk);
    HeroMotion.walking = 0;
    Persons.p[0].x = 0.0f;
    Persons.p[0].walking = 0;
    Compile("SETPOSITION VOSK 200 420 WALKTO VOSK 500 400 x SETPOSITION Ann 50 320 WALKTO Ann 90 320 x",
            name);
    // Set after compiling and just before the frames, so that it is up when the commands run. Four
    // frames are enough for the four commands.
    MacroRunState.restoreFlag = 1;
    Frames(4);
    const bool init = std::string(name) == "INIT";
    EXPECT_EQ(HeroState.x, init ? 100.0f : 200.0f);
    EXPECT_EQ(HeroMotion.walking, init ? 0 : 1);
    EXPECT_EQ(Persons.p[0].x, 50.0f) << "a person is placed all the same";
    EXPECT_EQ(Persons.p[0].walking, 1);
  }
}

// ---------------------------------------------------------------- STAYDEF, CHKDISTANCE

TEST_F(HeroCommandTest, StayDefShowsTheStandingPoseOfThePoseSet) {
  // Each field starts different from what is expected later, so a STAYDEF that did nothing would
  // fail. The standing pose and facing are copied from the current pose set and facing, and the
  // walk is ended.
  HeroMotion.poseSet = 4;
  HeroMotion.facing = -1;
  HeroMotion.walking = 1;
  HeroMotion.standingPose = 0;
  HeroState = {123.0f, 400.0f};
  RunOne("STAYDEF");
  EXPECT_EQ(HeroMotion.standingPose, 4);
  EXPECT_EQ(HeroMotion.standingFacing, -1);
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(HeroMotion.walkFrame, 3);
  EXPECT_EQ(HeroShadows.slot[0].lastX, 123) << "drawn with its shadow";
  EXPECT_EQ(Run(0).enabled, 1);
}

TEST_F(HeroCommandTest, ChkDistanceTable) {
  // The number is only a switch: -3 stores 1 just as 1 does, and 0 clears the check. The hero's
  // name and an unknown name must change neither person.
  struct Row {
    const char* line;
    uint8_t ann, bob;
  } rows[] = {
      {"CHKDISTANCE Ann 1", 1, 0},   {"CHKDISTANCE Bob -3", 0, 1}, {"CHKDISTANCE Ann 0", 0, 0},
      {"CHKDISTANCE VOSK 1", 0, 0},  {"CHKDISTANCE Nobody 1", 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Persons.p[0].nearnessCheck = 0;
    Persons.p[1].nearnessCheck = 0;
    // Starts with the check on, since otherwise the 0 in this row would prove nothing.
    if (std::string(r.line) == "CHKDISTANCE Ann 0") Persons.p[0].nearnessCheck = 1;
    RunOne(r.line);
    EXPECT_EQ(Persons.p[0].nearnessCheck, r.ann);
    EXPECT_EQ(Persons.p[1].nearnessCheck, r.bob);
  }
}

}  // namespace
