// The commands that pose, turn, hide and order the hero and the persons, run from compiled
// one-command scripts over a small scene with real screen objects: HIDE and its
// script-placed shadows, SHOWFRAME, the depth moves PUNDERP, PUNDERE and POVERE with their
// bounds, WALKTODIR, MOVEAR's and SETFRAME's tables, STAY, LOOKTO and ROTATETO before and
// after the hero was shown, the read-outs GETPERSONX, GETPERSONY and PINAREA, and the walk
// switches.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/floor_fixture.h"
#include "scene/herowalk.h"
#include "scene/route.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"
#include "script/framesteps.h"
#include "script/gameclock.h"

using namespace macro_fixture;

namespace {

// Persons Ann 0, Bob 1 (VOSK 102); elements Table 0, Door 1; area ROOM 1 (index 0);
// variables SCRATCH 0, X 1, Y 2, VOSKX 3, VOSKY 4, OUT 5.
constexpr int16_t kX = 1, kY = 2, kOut = 5;

// Fixture whose state is the engine's own globals: the tests set fields directly, run one command,
// then read the fields back. Tables with many rows mostly call ResetScene in the loop, so a row
// can rely on renewed values such as pose {0, 1} without setting them.
class PersonCommandTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetScene();
    for (TurnRow& r : HeroCostume.turns) r.frameCount = 4;
  }
  // The scene is cleared here as well as in SetUp, because the globals outlive the fixture object
  // and would carry object ids and half-finished walks into whatever test runs next.
  void TearDown() override {
    ResetScene();
    MacroTest::TearDown();
  }
  // Brings the scene to one known start. It wipes everything a test has put into these globals, so
  // row-specific values have to be set after the call, and a test that prepares something once for
  // all its rows must not call it inside the loop.
  void ResetScene() {
    Renew(HeroState);
    Renew(HeroMotion);
    Renew(HeroWalk);
    Renew(HeroCostume);
    Renew(HeroShadows);
    Renew(ShadowSettings);
    Renew(WalkTriangles);
    Renew(WalkPath);
    Renew(Detour);
    Renew(SceneElements);
    Renew(ScenePerspective);
    Renew(WalkDepth);
    Renew(PersonShadows);
    Renew(Persons);
    Renew(SceneAreas);
    // PlayState is not renewed as a whole, so the one switch these tests change is put back by
    // hand; otherwise the LOCKWALK row would leave walking forbidden for later rows.
    PlayState.walkingAllowed = 1;
    LastDetourElement = -1;
    // With the list emptied, the first object made afterwards takes place 0, which the tests that
    // compare list places depend on.
    ScreenObjectList.Count = 0;
    // The order of the names fixes their indices: Ann is Persons.p[0], Table is
    // SceneElements.e[0], and X, Y and OUT must stay at places 1, 2 and 5 to match kX, kY and
    // kOut.
    compile_scene::FillScene({
        .persons = {"Ann", "Bob"},
        .elements = {"Table", "Door"},
        .animas = {},
        .shadows = {},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {},
        .areas = {{"ROOM", 1}},
        .insertion = "",
        .variables = {"SCRATCH", "X", "Y", "VOSKX", "VOSKY", "OUT"},
    });
    // Has to come after Renew(HeroCostume), which replaces the turn rows and with them any frame
    // counts set earlier.
    for (TurnRow& r : HeroCostume.turns) r.frameCount = 4;
  }


  // A shown screen object; objects made in order of rising depth lie in that list order.
  static uint16_t Object(int16_t depth) {
    // No picture is passed, since the tests look only at an object's id, its shown flag and its
    // place in the list.
    const uint16_t id = AddSprite(nullptr, depth, kKeepScale, 0, 0, 640, 480, 0);
    ShowSprite(id);
    return id;
  }
  // An id that is no longer in the list also counts as not shown, and the test for a negative
  // index has to come before the conversion to size_t.
  static bool Shown(uint16_t id) {
    const int16_t i = FindSprite(id);
    return i >= 0 && ScreenObjectList.Objects[size_t(i)].Shown != 0;
  }
  // The ids in list order.
  static std::vector<uint16_t> Order() {
    std::vector<uint16_t> out;
    for (int16_t i = 0; i < ScreenObjectList.Count; ++i)
      out.push_back(ScreenObjectList.Objects[size_t(i)].Id);
    return out;
  }
};

// ---------------------------------------------------------------- HIDE

TEST_F(PersonCommandTest, HideHidesTheFigureAndItsShadowUnlessTheScriptPlacedIt) {
  // The four last fields are what must be hidden afterwards. The row "HIDE VOSK" with placed set
  // expects only the hero to vanish: his shadow stays because the script owns it, and Ann and her
  // shadow stay because they were not named.
  struct Row {
    const char* line;
    bool placed;
    bool heroHidden, heroShadowHidden, annHidden, annShadowHidden;
  } rows[] = {
      {"HIDE VOSK", false, true, true, false, false},
      {"HIDE VOSK", true, true, false, false, false},
      {"HIDE Ann", false, false, false, true, true},
      {"HIDE Ann", true, false, false, true, false},
      {"HIDE Nobody", false, false, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.line << (r.placed ? " placed" : ""));
    ResetScene();
    HeroMotion.heroObject = Object(10);
    HeroMotion.shadowObject = Object(20);
    Persons.p[0].objectId = Object(30);
    PersonShadows.p[0].objectId = Object(40);
    // Both shadows get the same flag, so a command that consulted the wrong figure's flag would
    // not show up here; what the rows do separate is whose objects are hidden.
    HeroShadows.scriptPlaced = r.placed;
    PersonShadows.p[0].scriptPlaced = r.placed;
    RunOne(r.line);
    EXPECT_EQ(Shown(HeroMotion.heroObject), !r.heroHidden);
    EXPECT_EQ(Shown(HeroMotion.shadowObject), !r.heroShadowHidden);
    EXPECT_EQ(Shown(Persons.p[0].objectId), !r.annHidden);
    EXPECT_EQ(Shown(PersonShadows.p[0].objectId), !r.annShadowHidden);
    EXPECT_EQ(Run(0).enabled, 1);
  }
}

// ---------------------------------------------------------------- SHOWFRAME

TEST_F(PersonCommandTest, ShowFrameDrawsOneFrameOfThePersonsOwn) {
  // With six frames per direction the valid numbers are 0 to 5, so 6 is the first one refused.
  // Frame 2 with forced 0 is the starting state, and a row that expects it says the command
  // changed nothing.
  struct Row {
    const char* line;
    int16_t frame;
    uint8_t forced;
  } rows[] = {
      {"SHOWFRAME Ann 5", 5, 1},
      {"SHOWFRAME Ann 0", 0, 1},
      {"SHOWFRAME Ann 6", 2, 0},    // past its frames
      {"SHOWFRAME Ann -1", 2, 0},
      {"SHOWFRAME VOSK 5", 2, 0},   // not the hero
      {"SHOWFRAME Nobody 5", 2, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // These three fields are all that a row can change on Ann, so they are set back here instead
    // of renewing the whole scene.
    Persons.p[0].framesPerDirection = 6;
    Persons.p[0].frame = 2;
    Persons.p[0].forcedUpdate = 0;
    RunOne(r.line);
    EXPECT_EQ(Persons.p[0].frame, r.frame);
    EXPECT_EQ(Persons.p[0].forcedUpdate, r.forced);
    EXPECT_EQ(HeroMotion.walkFrame, 3);
  }
}

// ---------------------------------------------------------------- PUNDERP, PUNDERE, POVERE

TEST_F(PersonCommandTest, DepthMovesEndNextToTheTargetAndStopAtTheListsBounds) {
  // Objects by list place: h the hero, a Ann, b Bob, t Table, d Door, plus fillers x.
  struct Row {
    // Strings read from list place 0 upwards. In "txa" to "atx", Ann leaves place 2, takes the
    // table's place 0 and pushes the others up by one. A figure already on the right side is not
    // pulled closer, as "axxb" shows. Going over the last object ends just below it: "axxd"
    // becomes "xxad", not "xxda".
    const char* what;
    const char* line;
    std::string before, after;  // one letter per list place
  } rows[] = {
      {"under a person, from above", "PUNDERP Ann Bob", "bxxa", "abxx"},
      {"under a person, already below", "PUNDERP Ann Bob", "axxb", "axxb"},
      {"the hero under a person", "PUNDERP VOSK Bob", "xbxh", "xhbx"},
      {"under an element", "PUNDERE Ann Table", "txa", "atx"},
      {"under an element at the front", "PUNDERE Ann Table", "xxta", "xxat"},
      {"under an element, already below", "PUNDERE Ann Table", "atx", "atx"},
      {"over an element, from below", "POVERE Ann Door", "axdx", "xdax"},
      {"over an element, already above", "POVERE Ann Door", "dxa", "dxa"},
      {"over the last object: the last place stays its own", "POVERE Ann Door", "axxd", "xxad"},
      {"the hero over an element", "POVERE VOSK Table", "htxx", "thxx"},
      {"an element the scene lacks", "POVERE Ann Nothing", "axd", "axd"},
      {"a person the scene lacks", "PUNDERP Ann Nobody", "bxa", "bxa"},
      {"itself", "PUNDERP Ann Ann", "xa", "xa"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetScene();
    std::vector<uint16_t> ids;
    // Ties a letter to the field through which the command will look for that figure, and hands
    // the id back unchanged. An x is stored nowhere, so it only takes up a place.
    auto idOf = [&](char c, uint16_t id) -> uint16_t {
      switch (c) {
        case 'h': HeroMotion.heroObject = id; break;
        case 'a': Persons.p[0].objectId = id; break;
        case 'b': Persons.p[1].objectId = id; break;
        case 't': SceneElements.e[0].objectId = id; break;
        case 'd': SceneElements.e[1].objectId = id; break;
        default: break;
      }
      return id;
    };
    std::string letters;
    for (size_t i = 0; i < r.before.size(); ++i) {
      // Depths rise by ten with each letter, so the list order equals the string: in "bxxa" Bob
      // gets depth 10 and Ann 40.
      const uint16_t id = idOf(r.before[i], Object(int16_t(10 * (i + 1))));
      ids.push_back(id);
    }
    // Turns an id back into its letter by the order of creation. All fillers read as x, so two
    // that changed places with each other would go unnoticed; an unknown id gives a question mark
    // and fails the comparison.
    auto letterOf = [&](uint16_t id) {
      for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return r.before[i];
      return '?';
    };
    RunOne(r.line);
    std::string after;
    for (uint16_t id : Order()) after += letterOf(id);
    EXPECT_EQ(after, r.after);
    EXPECT_EQ(Run(0).enabled, 1);
  }
}

// The same command runs under two macro names while the restore flag is set. Bob starts at place 0
// and the hero at place 1: under INIT Bob keeps place 0, under OTHER the hero moves down into it.
TEST_F(PersonCommandTest, InitAfterALoadLeavesTheHerosDepthAlone) {
  for (const char* name : {"INIT", "OTHER"}) {
    SCOPED_TRACE(name);
    ResetScene();
    Persons.p[1].objectId = Object(10);
    HeroMotion.heroObject = Object(20);
    Compile("PUNDERP VOSK Bob", name);
    // The flag is raised only for the one frame that runs the command, and lowered by hand because
    // ResetScene does not touch it.
    MacroRunState.restoreFlag = 1;
    Frame();
    MacroRunState.restoreFlag = 0;
    const bool init = std::string(name) == "INIT";
    EXPECT_EQ(Order()[0], init ? Persons.p[1].objectId : HeroMotion.heroObject);
  }
}

// ---------------------------------------------------------------- WALKTODIR

TEST_F(PersonCommandTest, WalkToDirEndsFacingTheGivenDirection) {
  // The codes -3, 2 and 4 give the pose set by their size and the facing by their sign, so -3
  // becomes {3, -1}. Code 7 falls back to the pose of the heading, {1, -1} for a walk to the
  // right. The closing mark decides whether the macro is held: "-" leaves enabled at 0, "x" leaves
  // it at 1.
  struct Row {
    const char* line;
    float heroX;
    HeroPose pose;  // the pose the walk takes
    bool walks;
    uint8_t enabled;
  } rows[] = {
      {"WALKTODIR VOSK 500 400 -3 -", 100, {3, -1}, true, 0},  // walking right, diagonal
      {"WALKTODIR VOSK 500 400 2 x", 100, {2, 1}, true, 1},
      {"WALKTODIR VOSK *X *Y 4 -", 100, {4, 1}, true, 0},
      {"WALKTODIR VOSK 500 400 7 -", 100, {1, -1}, true, 0},   // any other code
      {"WALKTODIR VOSK 500 400 2 -", 498, {0, 1}, false, 1},   // already there
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    ResetScene();
    SetWideFloor();
    HeroMotion.shownInScene = 1;
    HeroState = {r.heroX, 400.0f};
    // Filled in so that the later check for a count of 0 proves that the command drops an old
    // route, and does not merely find the renewed value.
    WalkPath.count = 5;  // a route left from an earlier walk
    WalkPath.current = 1;
    Var(kX) = 500;
    Var(kY) = 400;
    RunOne(r.line);
    EXPECT_EQ(HeroMotion.walking, r.walks ? 1 : 0);
    EXPECT_EQ(Run(0).enabled, r.enabled);
    // Pending is 1 for the "x" row too, although that macro runs on. From 498 to 500 no walk
    // starts, so nothing may be left to wait for, even with "-".
    EXPECT_EQ(Run(0).pending, r.walks ? 1 : 0) << "only a walk that started is waited for";
    // What follows describes a walk under way, and the row that starts none has no target, owner
    // or new pose to compare.
    if (!r.walks) continue;
    EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), r.pose);
    EXPECT_EQ(HeroWalk.targetX, 500);
    EXPECT_EQ(WalkPath.count, 0) << "no route: the walk ends at its point";
    EXPECT_EQ(HeroWalk.owner.macro, 0);
    EXPECT_EQ(HeroWalk.ownerWaits, 1);
  }

  // A walk order after it heads by the heading again.
  ResetScene();
  SetWideFloor();
  HeroMotion.shownInScene = 1;
  HeroState = {100.0f, 400.0f};
  // Both orders end in "x", so the first does not hold the macro and the second can replace it
  // while the hero is still walking. The target is the same; only the forced direction has to go.
  Compile("WALKTODIR VOSK 500 400 -3 x WALKTO VOSK 500 400 x");
  Frames(2);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{1, -1}));
  EXPECT_EQ(HeroWalk.forcedDirection, 0);
}

TEST_F(PersonCommandTest, AWalkToDirWalksToItsPointEndsInItsDirectionAndLetsTheMacroGoOn) {
  HeroMotion.shownInScene = 1;
  HeroState = {100.0f, 400.0f};
  RunOne("WALKTODIR VOSK 200 400 -3 -");
  ASSERT_EQ(Run(0).enabled, 0);
  int passes = 0;
  // The limit keeps a walk that never arrives from hanging the test; the assertion after the loop
  // then reports it.
  for (; passes < 2000 && !Run(0).enabled; ++passes) {
    // Zeroing the countdown makes the hero's next frame due in each pass, so the walk advances
    // without waiting for the clock.
    GameClock.heroFrameCountdown = 0;
    StepHeroAndPersons();
  }
  ASSERT_EQ(Run(0).enabled, 1) << "the walk's end releases the macro";
  // Compared exactly, so the last step must land on the point itself and not merely near it.
  EXPECT_EQ(HeroState.x, 200.0f);
  EXPECT_EQ(HeroState.y, 400.0f);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{3, -1}));
}

TEST_F(PersonCommandTest, APlayersWalkAndANewSceneForgetTheForcedDirection) {
  SetWideFloor();
  HeroMotion.shownInScene = 1;
  HeroState = {100.0f, 400.0f};
  RunOne("WALKTODIR VOSK 500 400 -3 x");
  ASSERT_EQ(HeroWalk.forcedDirection, 1);
  WalkHeroTo(500, 400);
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{1, -1}));
  // Set again by hand so that ResetHeroWalk has something to clear, whatever the player's walk has
  // left.
  HeroWalk.forcedDirection = 1;
  ResetHeroWalk();
  EXPECT_EQ(HeroWalk.forcedDirection, 0);
}

TEST_F(PersonCommandTest, WalkToDirOfAPersonTakesTheDirectionAndWaits) {
  Person& bob = Persons.p[1];
  bob.x = 100.0f;
  bob.y = 300.0f;
  bob.speed = 8;
  bob.framesPerDirection = 1;
  for (auto& dir : bob.frames) dir[0].picture = reinterpret_cast<uint8_t*>(&bob);  // any frame
  RunOne("WALKTODIR Bob 300 300 4 -");
  EXPECT_EQ(bob.walking, 1);
  // Bob goes from 100 to 300 at an unchanged height, so his heading alone would not give direction
  // 4; it can only come from the command.
  EXPECT_EQ(bob.direction, 4) << "up, though the walk goes right";
  EXPECT_EQ(bob.owner.macro, 0);
  EXPECT_EQ(Run(0).enabled, 0);
  EXPECT_EQ(Run(0).pending, 1);
  // The pointers lead to the person himself, not to picture data, so they are taken out as soon as
  // the walk order has been checked.
  for (auto& dir : bob.frames) dir[0].picture = nullptr;

  RunOne("WALKTO Bob 100 300 x");
  EXPECT_EQ(bob.forcedDirection, 0) << "a plain walk heads by its heading again";

  // The command asks to wait, but with no such person no walk begins, and a held macro would have
  // nobody to release it.
  RunOne("WALKTODIR Nobody 300 300 4 -");
  EXPECT_EQ(Run(0).enabled, 1);
  EXPECT_EQ(Run(0).pending, 0);
}

// ---------------------------------------------------------------- MOVEAR

TEST_F(PersonCommandTest, MoveArTable) {
  // D picks the sign of the x move: 0 is right and 1 is left, 2 follows the facing and 4 the
  // previous facing. D 3 goes right only when both are 1, and -3 is its exact opposite. With any
  // other D neither x, y nor the scale changes.
  struct Row {
    int16_t d, facing, previous;
    float sign;  // of the x move; 0: nothing moves
  } rows[] = {
      {0, 1, 1, 1},   {0, 1, -1, 1},   {0, -1, 1, 1},   {0, -1, -1, 1},
      {1, 1, 1, -1},  {1, 1, -1, -1},  {1, -1, 1, -1},  {1, -1, -1, -1},
      {2, 1, 1, 1},   {2, 1, -1, 1},   {2, -1, 1, -1},  {2, -1, -1, -1},
      {3, 1, 1, 1},   {3, 1, -1, -1},  {3, -1, 1, -1},  {3, -1, -1, -1},
      {4, 1, 1, 1},   {4, 1, -1, -1},  {4, -1, 1, 1},   {4, -1, -1, -1},
      {-3, 1, 1, -1}, {-3, 1, -1, 1},  {-3, -1, 1, 1},  {-3, -1, -1, 1},
      {5, 1, 1, 0},   {-1, 1, 1, 0},   {-4, -1, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "D " << r.d << " facing " << r.facing << " previous "
                                    << r.previous);
    ResetScene();
    HeroState = {300.0f, 400.0f};
    // Both distances are multiplied by this old scale before the new one is worked out: 20 gives
    // 10 pixels across, so x ends at 310 or 290, and 40 gives 20 down, so y ends at 420.
    HeroMotion.scale = 0.5f;
    HeroMotion.facing = r.facing;
    HeroMotion.previousFacing = r.previous;
    RunOne("MOVEAR VOSK 20 40 " + std::to_string(r.d));
    EXPECT_FLOAT_EQ(HeroState.x, 300.0f + 10.0f * r.sign);
    EXPECT_FLOAT_EQ(HeroState.y, r.sign == 0 ? 400.0f : 420.0f);
    // (420 - 240) / (480 - 240), the scale of the new place.
    EXPECT_FLOAT_EQ(HeroMotion.scale, r.sign == 0 ? 0.5f : 0.75f);
    EXPECT_EQ(Run(0).enabled, 1);
  }
}

TEST_F(PersonCommandTest, MoveArHoldsTheScaleInBoundsLeavesAFrozenOneAndMovesNoPerson) {
  // The move uses scale 0.5, so the first row ends at y 250, where (250 - 240) / 240 is about 0.04
  // and is raised to 0.1. The second ends at 670, about 1.79, and is cut to 1. The third moves to
  // 350, which would give about 0.46, but the fixed scale stays 0.5.
  struct Row {
    const char* what;
    float y;
    int16_t dy;
    uint8_t fixed;
    float scale;
  } rows[] = {
      {"above the horizon", 300, -100, 0, 0.1f},
      {"far below the base", 470, 400, 0, 1.0f},
      {"frozen", 300, 100, 1, 0.5f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetScene();
    HeroState = {300.0f, r.y};
    HeroMotion.scale = 0.5f;
    HeroMotion.fixedScale = r.fixed;
    RunOne("MOVEAR VOSK 0 " + std::to_string(r.dy) + " 0");
    EXPECT_FLOAT_EQ(HeroState.y, r.y + float(r.dy) * 0.5f);
    EXPECT_FLOAT_EQ(HeroMotion.scale, r.scale);
  }
  ResetScene();
  Persons.p[0].x = 50.0f;
  Persons.p[0].y = 300.0f;
  // A person's name is accepted but moves nobody, and the hero, at his renewed x of 320, must not
  // move in her stead.
  RunOne("MOVEAR Ann 20 40 0");
  EXPECT_EQ(Persons.p[0].x, 50.0f);
  EXPECT_EQ(Persons.p[0].y, 300.0f);
  EXPECT_EQ(HeroState.x, 320.0f);
}

// ---------------------------------------------------------------- SETFRAME

TEST_F(PersonCommandTest, SetFrameTable) {
  // The first number A is a frame of a twelve-frame cycle, the second, B, says when to shift it by
  // half a cycle. B 0 takes A as it is; B 2 shifts when facing is -1, so 9 becomes (9 + 6) mod 12
  // = 3. B 4 first lowers the previous facing by one and shifts only if that gives 0, so 1 shifts
  // while -1 and 2 do not. A refused A or B leaves both fields alone.
  struct Row {
    const char* line;
    int16_t facing, previous;  // the hero's, or Ann's mirror and mirror before the walk
    int32_t frame;             // afterwards; the start is 7
    int16_t previousAfter;
  } hero[] = {
      {"SETFRAME VOSK 2 0", -1, 1, 2, 1},
      {"SETFRAME VOSK 2 2", 1, 1, 2, 1},
      {"SETFRAME VOSK 2 2", -1, 1, 8, 1},
      {"SETFRAME VOSK 9 2", -1, 1, 3, 1},
      {"SETFRAME VOSK 2 4", 1, 1, 8, 0},    // previous facing lowered to 0
      {"SETFRAME VOSK 2 4", 1, -1, 2, -2},
      {"SETFRAME VOSK 2 4", 1, 2, 2, 1},
      {"SETFRAME VOSK 2 1", 1, 1, 7, 1},    // no such B
      {"SETFRAME VOSK 2 3", -1, 1, 7, 1},
      {"SETFRAME VOSK 12 0", 1, 1, 7, 1},   // outside the cycle
      {"SETFRAME VOSK -1 4", 1, 1, 7, 1},   // nor is the facing lowered
  };
  for (const Row& r : hero) {
    SCOPED_TRACE(r.line);
    ResetScene();
    HeroMotion.walkFrame = 7;
    HeroMotion.facing = r.facing;
    HeroMotion.previousFacing = r.previous;
    RunOne(r.line);
    EXPECT_EQ(HeroMotion.walkFrame, r.frame);
    EXPECT_EQ(HeroMotion.previousFacing, r.previousAfter);
    EXPECT_EQ(Persons.p[0].frame, 0);
  }

  // For a person B 4 reads the mirror from before the walk without lowering anything, and shifts
  // when it is -1: 11 becomes 17 mod 12 = 5. B 2 does the same with the present mirror. The hero's
  // fields must stay as they were.
  Row person[] = {
      {"SETFRAME Ann 4 0", -1, -1, 4, 0},
      {"SETFRAME Ann 4 2", 1, -1, 4, 0},
      {"SETFRAME Ann 4 2", -1, 1, 10, 0},
      {"SETFRAME Ann 4 4", -1, 1, 4, 0},
      {"SETFRAME Ann 4 4", 1, -1, 10, 0},
      {"SETFRAME Ann 11 4", 1, -1, 5, 0},
      {"SETFRAME Ann 4 7", 1, 1, 7, 0},
      {"SETFRAME Ann 12 0", 1, 1, 7, 0},
      {"SETFRAME Nobody 4 0", 1, 1, 7, 0},
  };
  for (const Row& r : person) {
    SCOPED_TRACE(r.line);
    ResetScene();
    Person& ann = Persons.p[0];
    ann.frame = 7;
    ann.mirror = r.facing;
    ann.mirrorBeforeWalk = r.previous;
    RunOne(r.line);
    EXPECT_EQ(ann.frame, r.frame);
    EXPECT_EQ(HeroMotion.walkFrame, 3);
    EXPECT_EQ(HeroMotion.previousFacing, 1);
  }
}

// ---------------------------------------------------------------- STAY, LOOKTO, ROTATETO

TEST_F(PersonCommandTest, StayTurnsByNameAndWaitsForAQueuedTurn) {
  // A turn is queued only if the hero is shown, the name has no star and the pose really changes.
  // In the other rows the pose is set at once and the macro is never held. D and XX both mean {0,
  // 1}, the pose a renewed hero already has, so neither turns.
  struct Row {
    const char* line;
    uint8_t shown, walking;
    HeroPose pose;
    bool turns;
  } rows[] = {
      {"STAY L", 1, 0, {1, 1}, true},
      {"STAY RU", 1, 0, {4, 1}, true},
      {"STAY D", 1, 0, {0, 1}, false},     // faces that way already
      {"STAY L*", 1, 0, {1, 1}, false},   // set, not drawn
      {"STAY LU*", 1, 1, {4, -1}, false},
      {"STAY L", 0, 0, {1, 1}, false},    // not yet shown: drawn at once
      {"STAY XX", 1, 0, {0, 1}, false},    // any other name: the front
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    ResetScene();
    HeroMotion.shownInScene = r.shown;
    HeroMotion.walking = r.walking;
    RunOne(r.line);
    EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), r.pose);
    EXPECT_EQ(HeroMotion.turning, r.turns ? 1 : 0);
    // The turn holds the macro whatever the mode.
    EXPECT_EQ(Run(0).enabled, r.turns ? 0 : 1);
    EXPECT_EQ(Run(0).pending, r.turns ? 1 : 0);
    if (r.turns) {
      EXPECT_EQ(HeroMotion.turnOwner.macro, 0);
      // Plays the end of the turn by hand, to show that the stored owner is enough to set the
      // macro going again.
      ReleaseOwner(HeroMotion.turnOwner);
      EXPECT_EQ(Run(0).enabled, 1);
    }
  }
}

TEST_F(PersonCommandTest, LookToAndRotateToBeforeAndAfterTheHeroWasShown) {
  // The two commands differ in waiting and in what they do before the hero is shown: LOOKTO queues
  // its turn in both cases and lets the macro run on, while ROTATETO holds the macro for the turn
  // and does nothing at all for a hero not yet shown.
  struct Row {
    const char* line;
    uint8_t shown, walking;
    HeroPose pose;       // afterwards
    bool turns;          // a turn queued
    uint8_t enabled;
    int16_t pending;
    bool standing;       // the standing pose drawn
  } rows[] = {
      // The point (100, 400) lies to the left of a hero at (300, 400) who faces the front.
      {"LOOKTO 100 400", 1, 0, {1, 1}, true, 1, 0, false},
      {"LOOKTO 100 400", 0, 0, {1, 1}, true, 1, 0, false},
      {"LOOKTO *X *Y", 1, 0, {1, 1}, true, 1, 0, false},
      {"LOOKTO 300 600", 1, 0, {0, 1}, false, 1, 0, false},   // standing, unchanged
      {"LOOKTO 300 600", 1, 1, {0, 1}, false, 1, 0, true},    // walking, unchanged: stands
      {"LOOKTO 100 400", 1, 1, {1, 1}, true, 1, 0, false},   // walking, changed: turns
      {"ROTATETO 100 400", 1, 0, {1, 1}, true, 0, 1, false},
      {"ROTATETO *X *Y", 1, 0, {1, 1}, true, 0, 1, false},
      {"ROTATETO 100 400", 0, 0, {0, 1}, false, 1, 0, false}, // not yet shown: nothing
      {"ROTATETO 300 600", 1, 0, {0, 1}, false, 1, 0, false},
      {"ROTATETO 300 600", 1, 1, {0, 1}, false, 1, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.line << " shown " << int(r.shown) << " walking "
                                    << int(r.walking));
    ResetScene();
    HeroState = {300.0f, 400.0f};
    HeroMotion.shownInScene = r.shown;
    HeroMotion.walking = r.walking;
    // A mark that drawing the standing pose overwrites with 0, so the rows can tell a hero who was
    // made to stand from one left alone.
    HeroMotion.standingPose = -1;
    Var(kX) = 100;
    Var(kY) = 400;
    RunOne(r.line);
    EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), r.pose);
    EXPECT_EQ(HeroMotion.turning, r.turns ? 1 : 0);
    EXPECT_EQ(HeroMotion.walking, 0);
    EXPECT_EQ(Run(0).enabled, r.enabled);
    EXPECT_EQ(Run(0).pending, r.pending);
    EXPECT_EQ(HeroMotion.standingPose, r.standing ? 0 : -1);
    if (r.pending) {
      ReleaseOwner(HeroMotion.turnOwner);
      EXPECT_EQ(Run(0).enabled, 1) << "the end of the turn lets it go on";
    }
  }
  // "INIT" after a load leaves ROTATETO out, not LOOKTO.
  for (const char* line : {"ROTATETO 100 400", "LOOKTO 100 400"}) {
    SCOPED_TRACE(line);
    ResetScene();
    HeroState = {300.0f, 400.0f};
    HeroMotion.shownInScene = 1;
    Compile(line, "INIT");
    MacroRunState.restoreFlag = 1;
    Frame();
    MacroRunState.restoreFlag = 0;
    // The hero starts in pose set 0. A skipped ROTATETO leaves it there, while LOOKTO towards the
    // left still sets 1.
    EXPECT_EQ(HeroMotion.poseSet, std::string(line).starts_with("ROTATETO") ? 0 : 1);
  }
}

// ---------------------------------------------------------------- GETPERSONX/Y, PINAREA

TEST_F(PersonCommandTest, ReadOutsOfPlacesAndAreas) {
  // ROOM: the triangle (-1, 0), (-1, 200), (200, 0); its edges are outside it.
  SceneAreas.a[0].triangleCount = 1;
  SceneAreas.a[0].t[0] = {-1, 0, -1, 200, 200, 0};
  // Checks the area itself before any command uses it. That (0, 20) is inside and (-1, 20) outside
  // matters below: -0.9 cut toward zero gives 0 and lies inside, whereas rounding down would give
  // -1 and lie outside.
  ASSERT_TRUE(PointInArea(0, 20, 20));
  ASSERT_FALSE(PointInArea(0, 180, 180));
  ASSERT_TRUE(PointInArea(0, 0, 20));
  ASSERT_FALSE(PointInArea(0, -1, 20));
  // The start value -7 is no result any row could produce, so it shows that OUT was not written. A
  // missing person leaves it, but a missing area number writes 0. Two of the hero's rows put Ann
  // on the opposite side of the edge, so asking about the wrong figure would turn the answer
  // round.
  struct Row {
    const char* line;
    float annX, annY, heroX, heroY;
    int16_t out;  // OUT afterwards; it starts at -7
  } rows[] = {
      {"GETPERSONX Ann OUT", 123.9f, 45.5f, 0, 0, 123},
      {"GETPERSONY Ann OUT", 123.9f, 45.5f, 0, 0, 45},
      {"GETPERSONX Ann OUT", -3.7f, 0, 0, 0, -3},
      {"GETPERSONX VOSK OUT", 1, 1, 300, 400, -7},   // the hero's is in VOSKX
      {"GETPERSONY Nobody OUT", 1, 1, 0, 0, -7},
      {"GETPERSONX Ann NOVAR", 1, 1, 0, 0, -7},
      {"PINAREA Ann ROOM 1 OUT", 20.9f, 20.9f, 0, 0, 1},
      {"PINAREA Ann ROOM 1 OUT", 180, 180, 0, 0, 0},
      {"PINAREA Ann ROOM 1 OUT", -0.9f, 20, 0, 0, 1},   // whole pixels toward zero: (0, 20)
      {"PINAREA VOSK ROOM 1 OUT", 0, 0, -0.9f, 20, 1},
      {"PINAREA VOSK ROOM 1 OUT", 180, 180, 20, 20, 1},
      {"PINAREA VOSK ROOM 1 OUT", 20, 20, 180, 180, 0},
      {"PINAREA Nobody ROOM 1 OUT", 20, 20, 20, 20, -7},
      {"PINAREA Ann ROOM 5 OUT", 20, 20, 20, 20, 0},   // no area of that number
  };
  // The scene is not renewed between rows, since that would wipe the triangle; each row sets both
  // figures and OUT itself.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Persons.p[0].x = r.annX;
    Persons.p[0].y = r.annY;
    HeroState = {r.heroX, r.heroY};
    Var(kOut) = -7;
    RunOne(r.line);
    EXPECT_EQ(Var(kOut), r.out);
  }
}

// ---------------------------------------------------------------- the switches

TEST_F(PersonCommandTest, SwitchesOfTheHeroAndThePersons) {
  // Each row prepares the globals with one function and judges them with another. Many of the
  // checks also look at the other figure, so a command that reached both the hero and a person
  // would fail. MOVEP adds its numbers unscaled, unlike MOVEAR: at scale 0.4 the hero still goes
  // from 320 to 300 and from 240 to 255.
  struct Row {
    const char* line;
    std::function<void()> before;
    std::function<bool()> after;
  } rows[] = {
      {"SETCHKPRIOR VOSK 0", [] {}, [] { return HeroMotion.depthSorting == 0; }},
      {"SETCHKPRIOR VOSK 5", [] { HeroMotion.depthSorting = 0; },
       [] { return HeroMotion.depthSorting == 1; }},
      {"SETCHKPRIOR Bob 0", [] {},
       [] { return Persons.p[1].depthSorting == 0 && HeroMotion.depthSorting == 1; }},
      {"SETCHKPRIOR Nobody 0", [] {},
       [] { return Persons.p[0].depthSorting == 1 && HeroMotion.depthSorting == 1; }},
      {"SETPERSPY VOSK 300", [] {},
       [] { return WalkDepth.horizon == 300 && HeroMotion.scale == 1.0f; }},
      {"SETPERSPY Ann 150", [] {},
       [] { return Persons.p[0].horizon == 150 && WalkDepth.horizon == 240; }},
      {"MOVEP VOSK -20 15", [] { HeroMotion.scale = 0.4f; },
       [] { return HeroState.x == 300.0f && HeroState.y == 255.0f && HeroMotion.scale == 0.4f; }},
      {"MOVEP Ann 5 -5", [] { Persons.p[0].x = 10.0f, Persons.p[0].y = 20.0f; },
       [] { return Persons.p[0].x == 15.0f && Persons.p[0].y == 15.0f; }},
      {"SHOWFRAMEDIR Ann 3 4", [] {},
       [] { return Persons.p[0].frame == 0 && Persons.p[0].forcedUpdate == 0; }},
      {"SETDIRWALK Bob -1", [] {}, [] { return Persons.p[1].walkDirectionFlag == -1; }},
      {"SETDIRWALK VOSK -1", [] {}, [] { return Persons.p[0].walkDirectionFlag == 0; }},
      {"POINTROTATE 1", [] {},
       [] { return HeroMotion.turnAtWaypoints == 1 && HeroMotion.turnAtWaypointsSaved == 1; }},
      {"POINTROTATE 0",
       [] { HeroMotion.turnAtWaypoints = HeroMotion.turnAtWaypointsSaved = 1; },
       [] { return HeroMotion.turnAtWaypoints == 0 && HeroMotion.turnAtWaypointsSaved == 0; }},
      {"VOSKTEMPO FIXED", [] {}, [] { return HeroMotion.tempoFixed == 1; }},
      {"VOSKTEMPO FREE", [] { HeroMotion.tempoFixed = 1; },
       [] { return HeroMotion.tempoFixed == 0; }},
      {"RELATIVEMULP Ann 0.5", [] {},
       [] { return Persons.p[0].ownScale == 0.5f && ShadowSettings.heroScale == 1.0f; }},
      {"RELATIVEMULP VOSK 0.25", [] {},
       [] { return ShadowSettings.heroScale == 0.25f && Persons.p[0].ownScale == 1.0f; }},
      {"LOCKWALK", [] {}, [] { return PlayState.walkingAllowed == 0; }},
      // Names the scene lacks change nothing.
      {"SETPERSPY Nobody 150", [] {},
       [] { return Persons.p[0].horizon == 240 && WalkDepth.horizon == 240; }},
      {"MOVEP Nobody 5 5", [] {},
       [] { return Persons.p[0].x == 0.0f && HeroState.x == 320.0f; }},
      {"SETDIRWALK Nobody -1", [] {}, [] { return Persons.p[0].walkDirectionFlag == 0; }},
      {"RELATIVEMULP Nobody 0.5", [] {},
       [] { return Persons.p[0].ownScale == 1.0f && ShadowSettings.heroScale == 1.0f; }},
      {"UNLOCKWALK", [] { PlayState.walkingAllowed = 0; },
       [] { return PlayState.walkingAllowed == 1; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    ResetScene();
    HeroState = {320.0f, 240.0f};
    // Runs after the renewal and the hero's placing, so a row may override either; rows whose
    // expected value equals the renewed one need it to start from the opposite.
    r.before();
    RunOne(r.line);
    EXPECT_TRUE(r.after());
    // None of these commands starts anything to wait for, so the macro must stay free even when
    // the name is unknown.
    EXPECT_EQ(Run(0).enabled, 1);
    EXPECT_EQ(Run(0).pending, 0);
  }
}

}  // namespace
