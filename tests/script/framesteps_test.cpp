// The frame step of the hero and the persons: countdowns, turn rows and their shifts, the
// walk's waypoints and its end, scroll requests, the persons' walks, frames and footsteps,
// re-sorting against figures and outlines, the standing shadows, the figures' objects at a
// scene start, and the command RUNINSERTION.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scene/figures_fixture.h"
#include "script/scenechange.h"

namespace {

class FrameStepTest : public FiguresFixture {
 protected:
  void SetUp() override {
    FiguresFixture::SetUp();
    HeroMotion.ambient = 1.0f;
    for (TurnRow& row : HeroCostume.turns) row.frameCount = 8;  // rows play, drawing nothing
  }

  // The hero on a straight walk towards (tx, ty) with velocity (vx, vy).
  static void Walk(float x, float y, int16_t tx, int16_t ty, float vx, float vy) {
    HeroState.x = x;
    HeroState.y = y;
    HeroMotion.walking = 1;
    HeroWalk.targetX = tx;
    HeroWalk.targetY = ty;
    HeroWalk.vx = vx;
    HeroWalk.vy = vy;
    HeroWalk.previousDistanceX = HeroWalk.previousDistanceY = 10000;
  }
  // One queued turn entry, playing.
  static void Turn(int16_t row, int16_t frame, int16_t facing) {
    HeroMotion.turnQueue[0] = {row, frame, facing};
    HeroMotion.turnCount = 1;
    HeroMotion.turnIndex = 0;
    HeroMotion.turnRow = row;
    HeroMotion.turnFrame = frame;
    HeroMotion.turnFacing = facing;
    HeroMotion.turning = 1;
  }
  // The persons go with their objects, whose pictures are the persons' buffers.
  static void RemovePersons() {
    for (int16_t i = 0; i < Persons.count; ++i) {
      DeleteSprite(Persons.p[size_t(i)].objectId);
      DeleteSprite(PersonShadows.p[size_t(i)].objectId);
    }
    FreePersons();
    Renew(Persons);
  }
  static void PersonPass(int16_t i = 0) {
    GameClock.personCountdowns[size_t(i)] = 0;
    StepHeroAndPersons();
  }
  static int16_t ListIndex(uint16_t id) { return FindSprite(id); }
  // Moves id just before (or after) other in the list.
  static void Order(uint16_t id, uint16_t other, bool before) {
    for (int k = 0; k < kMaxScreenObjects && before && ListIndex(id) > ListIndex(other); ++k)
      SpriteBackward(id);
    for (int k = 0; k < kMaxScreenObjects && !before && ListIndex(id) < ListIndex(other); ++k)
      SpriteForward(id);
  }
  // An unpacked 8 x 16 picture to place a person's scalable object by hand.
  const uint8_t* PersonPicture() {
    datakit::Palette128 palette{};
    palette[1] = 0x07E0;
    return Keep(datakit::WritePicture8(8, 16, palette, std::vector<uint8_t>(8 * 16, 2))).data();
  }
  // An object that stays above everything, as the pointer does.
  static uint16_t TopObject() {
    static const std::vector<uint16_t> picture = {2, 2, 1, 1, 1, 1};
    const uint16_t id = AddSprite(picture.data(), 2000, kKeepScale, 0, 0, 1016, 480, 0);
    MoveSprite(id, 0, 0, picture.data(), kKeepScale);
    return id;
  }
};

// ---------------------------------------------------------------- countdowns

TEST_F(FrameStepTest, CountdownTable) {
  struct Row {
    int32_t delay;
    uint16_t walkSpeed;
    uint8_t tempoFixed, steppingAside;
    int32_t walk, turn;
  } rows[] = {
      {4, 1, 0, 0, 3, 4},  // a walk frame every 3 game steps, a turn frame every 4
      {4, 6, 0, 0, 1, 1},  // never below 1
      {4, 0, 1, 0, 4, 5},  {4, 6, 1, 0, 4, 5},  // a fixed tempo ignores "WalkSpeed"
      {5, 0, 0, 0, 5, 6},  {4, 1, 0, 1, 2, 4},  {4, 1, 1, 1, 2, 5},  // stepping aside: 2
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.delay << " " << r.walkSpeed << " " << int(r.tempoFixed)
                                    << " " << int(r.steppingAside));
    HeroMotion.frameDelay = r.delay;
    Options.WalkSpeed = r.walkSpeed;
    HeroMotion.tempoFixed = r.tempoFixed;
    HeroWalk.steppingAside = r.steppingAside;
    HeroMotion.turning = 0;
    Walk(100.0f, 200.0f, 600, 200, 12.0f, 0.0f);
    PlayState.idleFrames = 50;
    HeroPass();
    EXPECT_EQ(GameClock.heroFrameCountdown, r.walk);
    EXPECT_EQ(PlayState.idleFrames, 0) << "a walking hero is not idle";
    HeroMotion.walking = 0;
    Turn(13, 0, 1);
    HeroPass();
    EXPECT_EQ(GameClock.heroFrameCountdown, r.turn);
  }
}

// ---------------------------------------------------------------- turns

TEST_F(FrameStepTest, TheEndOfATurnRowShiftsTheHero) {
  struct Row {
    int16_t row;
    int16_t dx, dy;            // in units of the scale (dx also of the facing)
    int16_t framePlus, frameMinus;  // the walk frame after, for facing +1 and -1; -1 kept
  } rows[] = {
      {0, -40, 2, 3, 3},   {1, -38, 14, 9, 3}, {2, 12, 25, 9, 9},   {3, 45, 10, 9, 9},
      {4, 43, -6, 3, 3},   {5, 28, -23, 9, 3}, {6, -26, -18, 9, 9}, {7, -37, -13, 3, 3},
      {8, 85, 0, 6, 6},    {9, -50, -10, 0, 0}, {10, 50, 5, 0, 0},  {11, 0, 0, -1, -1},
      {13, 0, 0, -1, -1},  {16, 0, 0, -1, -1}, {20, 0, 0, -1, -1},
  };
  const int16_t lastFrame[21] = {3, 3, 3, 3, 3, 3, 3, 3, 7, 7, 7, 7, 7, 3, 3, 3, 3, 3, 3, 3, 3};
  for (const Row& r : rows)
    for (int16_t f : {1, -1}) {
      SCOPED_TRACE(testing::Message() << "row " << r.row << " facing " << f);
      HeroState.x = 300.0f, HeroState.y = 200.0f;
      HeroMotion.scale = 0.5f;
      HeroMotion.walkFrame = 5;
      Turn(r.row, lastFrame[r.row], f);
      HeroPass();
      EXPECT_EQ(HeroMotion.turning, 0);
      EXPECT_FLOAT_EQ(HeroState.x, 300.0f + float(r.dx) * 0.5f * float(f));
      EXPECT_FLOAT_EQ(HeroState.y, 200.0f + float(r.dy) * 0.5f);
      const int16_t frame = f == 1 ? r.framePlus : r.frameMinus;
      EXPECT_EQ(HeroMotion.walkFrame, frame < 0 ? 5 : frame);
    }
}

TEST_F(FrameStepTest, RowsFifteenAndSixteenEndEarlierWhileWalking) {
  struct Row {
    int16_t row;
    uint8_t walking;
    int passes;
  } rows[] = {{15, 1, 2}, {16, 1, 3}, {15, 0, 4}, {16, 0, 4}, {14, 1, 4}, {8, 0, 8}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.row << " walking " << int(r.walking));
    HeroState.x = 300.0f, HeroState.y = 200.0f;
    HeroWalk.targetX = 300, HeroWalk.targetY = 200;  // heading again finds him there
    HeroMotion.walking = r.walking;
    Turn(r.row, 0, 1);
    int passes = 0;
    while (HeroMotion.turning && passes < 20) {
      HeroPass();
      ++passes;
    }
    EXPECT_EQ(passes, r.passes);
  }
}

TEST_F(FrameStepTest, ATurnPlaysItsEntriesInOrderThenReleasesItsMacro) {
  const int16_t m = RunningMacro("STAY");
  Run(m).pending = 1;
  Run(m).enabled = 0;
  HeroMotion.turnOwner = {m, Run(m).run};
  HeroMotion.scale = 0.5f;
  HeroMotion.turnQueue = {{{0, 0, 1}, {11, 0, 1}, {8, 6, -1}}};  // row 11 has no frames here
  HeroCostume.turns[11].frameCount = 0;
  HeroMotion.turnCount = 3;
  HeroMotion.turnIndex = 0;
  HeroMotion.turnRow = 0, HeroMotion.turnFrame = 0, HeroMotion.turnFacing = 1;
  HeroMotion.turning = 1;
  HeroMotion.footstepAtTurn = 1;
  SceneSamples.count = 2;
  SceneSamples.step1 = 0;
  SceneSamples.step2 = 1;
  int passes = 0;
  while (HeroMotion.turning && passes < 20) {
    HeroPass();
    ++passes;
    if (passes == 3) {
      EXPECT_EQ(HeroMotion.footstepAtTurn, 0) << "one footstep at the turn's frame 2";
      EXPECT_TRUE(EffectChannelState[1].sampleId == 1 || EffectChannelState[2].sampleId == 1);
    }
    if (passes == 4) {
      EXPECT_EQ(HeroMotion.turnRow, 8) << "the row without frames is passed over";
      EXPECT_EQ(HeroMotion.turnFacing, -1);
    }
  }
  EXPECT_EQ(passes, 4 + 2) << "row 0 whole, row 8 from its frame 6";
  EXPECT_FLOAT_EQ(HeroState.x, 300.0f - 40.0f * 0.5f - 85.0f * 0.5f);
  EXPECT_FLOAT_EQ(HeroState.y, 200.0f + 2.0f * 0.5f);
  EXPECT_EQ(Run(m).pending, 0);
  EXPECT_EQ(Run(m).enabled, 1);
}

TEST_F(FrameStepTest, TheEndOfATurnTakesTheScaleFromThePlace) {
  struct Row {
    int16_t horizon, baseY;
    float y, scale;
  } rows[] = {{240, 480, 360.0f, 0.5f}, {240, 480, 250.0f, 0.1f}, {300, 300, 250.0f, 1.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scale);
    HeroMotion.fixedScale = 0;
    WalkDepth.horizon = r.horizon;
    ScenePerspective.baseY = r.baseY;
    ScenePerspective.factor = 1.0f;
    HeroState.y = r.y;
    Turn(13, 3, 1);
    HeroPass();
    EXPECT_FLOAT_EQ(HeroMotion.scale, r.scale) << "a base at the horizon gives 1.0";
  }
  Renew(WalkDepth);
  Renew(ScenePerspective);
}

// ---------------------------------------------------------------- the walk

TEST_F(FrameStepTest, AStepThatWouldPassTheWaypointStopsOnIt) {
  Walk(100.0f, 200.0f, 130, 203, 12.0f, 0.9f);
  float furthest = 0.0f;
  int passes = 0;
  while (HeroMotion.walking && passes < 10) {
    HeroPass();
    furthest = std::max(furthest, HeroState.x);
    ++passes;
  }
  EXPECT_EQ(HeroMotion.walking, 0);
  EXPECT_EQ(passes, 3) << "two steps, then the look-ahead is farther than the step before";
  EXPECT_EQ(HeroState.x, 130.0f) << "exactly on the target";
  EXPECT_EQ(HeroState.y, 203.0f);
  EXPECT_LE(furthest, 130.0f) << "never past it";
  EXPECT_EQ(HeroWalk.previousDistanceX, 10000);
}

TEST_F(FrameStepTest, AtAWaypointWithMoreToComeTheHeroHeadsOnWithoutMoving) {
  WalkPath.p[0] = {100, 200};
  WalkPath.p[1] = {130, 200};
  WalkPath.p[2] = {130, 400};
  WalkPath.count = 3;
  WalkPath.current = 1;
  Walk(124.0f, 200.0f, 130, 200, 12.0f, 0.0f);
  HeroWalk.previousDistanceX = 6, HeroWalk.previousDistanceY = 0;
  HeroPass();
  EXPECT_EQ(WalkPath.current, 2);
  EXPECT_EQ(HeroWalk.targetX, 130);
  EXPECT_EQ(HeroWalk.targetY, 400);
  EXPECT_EQ(HeroState.x, 124.0f) << "nothing more of the hero that frame";
  EXPECT_EQ(GameClock.heroFrameCountdown, 0);
  EXPECT_EQ(HeroMotion.walking, 1);
}

TEST_F(FrameStepTest, TheLastWaypointPlacesTheHeroDrawsHimStandingAndReleasesTheMacro) {
  struct Row {
    const char* what;
    bool commandWalk;
    uint8_t inputLocked;
    bool standing;
  } rows[] = {
      {"a click walk ends standing", false, 0, true},
      {"WALKTO's macro goes on; it is still running, so it shows him itself", true, 0, false},
      // Another macro holding the input (the street's neon sign counts its rounds so) does
      // not wait for this walk: it would leave the hero frozen mid-stride.
      {"a click walk ending while another macro holds the input ends standing", false, 1, true},
      {"WALKTO's macro, still running, with the input held", true, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Renew(Macros);
    Renew(MacroRunState);
    const int16_t m = RunningMacro("WALKER");
    HeroWalk.owner = {};
    HeroWalk.ownerWaits = 0;
    if (r.commandWalk) {
      HeroWalk.owner = AddPendingAction(m, '-');
      HeroWalk.ownerWaits = 1;
    }
    PlayState.inputLocked = r.inputLocked;
    HeroMotion.standingPose = -1;
    HeroMotion.standingShadowMark = 0;
    HeroMotion.poseSet = 2;
    HeroMotion.turnAtWaypoints = 1;
    HeroMotion.turnAtWaypointsSaved = 0;
    Walk(124.3f, 199.6f, 130, 200, 12.0f, 0.0f);
    HeroWalk.previousDistanceX = 6, HeroWalk.previousDistanceY = 0;
    HeroWalk.steppingAside = 1;
    HeroPass();
    EXPECT_EQ(HeroState.x, 130.0f);
    EXPECT_EQ(HeroState.y, 200.0f);
    EXPECT_EQ(HeroMotion.walking, 0);
    EXPECT_EQ(HeroWalk.steppingAside, 0);
    EXPECT_EQ(HeroMotion.turnAtWaypoints, 0) << "the saved option back";
    EXPECT_EQ(HeroMotion.standingPose, r.standing ? 2 : -1);
    EXPECT_EQ(HeroMotion.standingShadowMark, r.standing ? 1 : 0);
    EXPECT_EQ(Run(m).pending, 0);
    EXPECT_EQ(Run(m).enabled, 1);
  }
}

TEST_F(FrameStepTest, TheWalkMovesByTheScaleWritesVoskXYAndDrawsItsFrames) {
  GiveWalkFrames();
  HeroMotion.scale = 0.5f;
  HeroMotion.walkFrame = 11;
  Walk(100.0f, 200.0f, 600, 300, 12.0f, 2.0f);
  HeroPass();
  EXPECT_FLOAT_EQ(HeroState.x, 106.0f);
  EXPECT_FLOAT_EQ(HeroState.y, 201.0f);
  EXPECT_EQ(ReadVariable(WellKnownVariables.voskX), 106);
  EXPECT_EQ(ReadVariable(WellKnownVariables.voskY), 201);
  EXPECT_EQ(HeroWidth(), 10) << "walk frame 11 drawn at 0.5, (10 + 11) x 0.5";
  EXPECT_EQ(HeroMotion.walkFrame, 0) << "back to 0 after 11";
  EXPECT_EQ(Object(HeroMotion.shadowObject).Width, WalkShadowWidth(0, 0) / 2)
      << "the walk shadow of the frame after";
}

TEST_F(FrameStepTest, TheWalkingHeroIsDrawnAtHisScaleHeldWithinItsBounds) {
  GiveWalkFrames();
  struct Row {
    float stored;
    int width;
  } rows[] = {{3.0f, 10}, {0.01f, 1}, {-1.0f, 1}, {0.5f, 5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stored);
    HeroMotion.scale = r.stored;  // a frozen scale a script stored
    HeroMotion.walkFrame = 0;
    Walk(300.0f, 200.0f, 600, 200, 0.0f, 0.0f);
    HeroPass();
    EXPECT_EQ(HeroWidth(), r.width) << "frame 0 is 10 wide";
    EXPECT_EQ(HeroMotion.scale, r.stored) << "the stored value stays";
  }
}

TEST_F(FrameStepTest, TheWalkPlaysFootstepsAtFramesZeroAndSixWhenTheSceneHasThem) {
  SceneSamples.count = 3;
  struct Row {
    int32_t walkFrame;
    int16_t step1, step2;
    bool played;
  } rows[] = {{0, 1, 2, true}, {0, -1, 2, false}, {6, 1, -1, false},
              {6, 1, 2, true},  {3, 1, 2, false}, {11, 1, 2, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.walkFrame << " " << r.step1 << " " << r.step2);
    for (int16_t c = 1; c <= 4; ++c) StopChannel(c);
    EffectChannelState = {};
    SceneSamples.step1 = r.step1;
    SceneSamples.step2 = r.step2;
    HeroMotion.walkFrame = r.walkFrame;
    Walk(320.0f, 200.0f, 600, 200, 0.0f, 0.0f);
    HeroPass();
    EXPECT_EQ(EffectChannelState[1].sampleId != 0 || EffectChannelState[2].sampleId != 0, r.played);
  }
}

TEST_F(FrameStepTest, AnUnknownPoseSetOrWalkFrameReadsNoTable) {
  GiveWalkFrames();
  HeroMotion.poseSet = 9;
  HeroMotion.walkFrame = 40;
  Walk(100.0f, 200.0f, 600, 200, 12.0f, 0.0f);
  HeroPass();
  EXPECT_FALSE(Shown(HeroMotion.heroObject));
  EXPECT_EQ(HeroMotion.walkFrame, 1) << "taken as frame 0";
  HeroMotion.poseSet = 1;
  HeroPass();
  EXPECT_TRUE(Shown(HeroMotion.heroObject));
}

TEST_F(FrameStepTest, ScrollRequestMargins) {
  struct Row {
    int32_t view;
    float x;
    int16_t target;
    int16_t request;
  } rows[] = {
      {0, 100.0f, 50, -1},   {0, 100.0f, 200, 0},   {0, 119.5f, 119, -1}, {0, 120.0f, 50, 0},
      {100, 210.0f, 150, -1}, {0, 530.0f, 600, 1},  {0, 520.0f, 600, 0},  {0, 600.0f, 400, 0},
      {300, 830.0f, 900, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.view << " " << r.x << " " << r.target);
    DisplayState.ViewX = r.view;
    PlayState.scrollRequest = 0;
    Walk(r.x, 200.0f, r.target, 400, 0.0f, 0.0f);
    HeroPass();
    EXPECT_EQ(PlayState.scrollRequest, r.request);
  }
}

// ---------------------------------------------------------------- re-sorting

TEST_F(FrameStepTest, AMovedHeroIsSortedAgainstAPersonByTheirFeet) {
  GiveWalkFrames();
  TopObject();  // no figure is ever the last in the list
  Person& p = AddPerson();
  const uint8_t* picture = PersonPicture();
  struct Row {
    float heroY, personY;
    bool heroFirst;  // in the list before the step
    bool heroBehind;
  } rows[] = {{200.0f, 210.0f, false, true},
              {215.0f, 210.0f, false, false},
              {215.0f, 210.0f, true, false},
              {200.0f, 210.0f, true, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.heroY << " first " << r.heroFirst);
    p.x = 300.0f, p.y = r.personY;
    MoveSprite(p.objectId, 296, int16_t(r.personY - 16), picture, 1.0f);
    Order(HeroMotion.heroObject, p.objectId, r.heroFirst);
    Walk(300.0f, r.heroY, 300, 479, 0.0f, 0.0f);
    HeroPass();
    EXPECT_EQ(ListIndex(HeroMotion.heroObject) < ListIndex(p.objectId), r.heroBehind);
  }
  HeroMotion.depthSorting = 0;
  Walk(300.0f, 215.0f, 300, 479, 0.0f, 0.0f);
  HeroPass();
  EXPECT_LT(ListIndex(HeroMotion.heroObject), ListIndex(p.objectId)) << "sorting off: left alone";
}

TEST_F(FrameStepTest, FiguresAreSortedAgainstTheFloorOutlinesOfElements) {
  GiveWalkFrames();
  TopObject();
  static const std::vector<uint16_t> picture = [] {
    std::vector<uint16_t> v(2 + 60 * 60, 0x1234);
    v[0] = v[1] = 60;
    return v;
  }();
  SceneElement& e = SceneElements.e[0];
  SceneElements.count = 1;
  e.x = 270, e.y = 180;
  e.corner = {{{0, 0}, {60, 0}, {60, 10}, {0, 10}}};  // the floor from y 180 to 190
  e.objectId = AddSprite(picture.data(), 100, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(e.objectId, 270, 140, picture.data(), kKeepScale);
  Person& p = AddPerson();
  p.walking = 1;
  p.targetX = p.targetY = 10000;
  struct Row {
    const char* what;
    bool hero;
    uint8_t obstacle;
    float y;
    bool figureFirst, behind;
  } rows[] = {
      {"hero above an obstacle: behind it", true, 1, 170.0f, false, true},
      {"hero below it: in front", true, 1, 200.0f, true, false},
      {"hero and an outline that is no obstacle: left alone", true, 0, 170.0f, false, false},
      {"person above the first corner: behind", false, 0, 175.0f, false, true},
      {"person below the third corner: in front", false, 0, 195.0f, true, false},
      {"person between them: left alone", false, 0, 185.0f, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    e.obstacle = r.obstacle;
    const uint16_t id = r.hero ? HeroMotion.heroObject : p.objectId;
    Order(id, e.objectId, r.figureFirst);
    if (r.hero) {
      Walk(300.0f, r.y, 300, 479, 0.0f, 0.0f);
      HeroPass();
      HeroMotion.walking = 0;
    } else {
      HideSprite(HeroMotion.heroObject);  // the element alone covers the person
      p.x = 300.0f, p.y = r.y;
      PersonPass();
    }
    EXPECT_EQ(ListIndex(id) < ListIndex(e.objectId), r.behind);
  }
}

TEST_F(FrameStepTest, TheScreenIsReadyAgainAfterEveryFigureIsDrawn) {
  // While moves are only recorded (as in a scene's "PRE"), nothing composes, so nothing but
  // the step itself marks the screen ready again after the frame it half drew.
  GiveWalkFrames();
  Person& p = AddPerson(4, false);
  Person& soft = AddPerson(4, true);
  p.x = 200.0f, p.y = 300.0f, soft.x = 400.0f, soft.y = 300.0f;
  p.targetX = p.targetY = soft.targetX = soft.targetY = 10000;
  HeroCostume.turns[0].frames[0].own = OwnFrame(Opaque(12, 20));
  HeroCostume.turns[0].frameCount = 4;
  ScreenObjectList.RedrawOnMove = 0;
  struct Case {
    const char* what;
    void (*start)();
  } cases[] = {
      {"hero walking", [] { Walk(100.0f, 200.0f, 600, 200, 12.0f, 0.0f); }},
      {"hero turning", [] { Turn(0, 0, 1); }},
      {"person walking", [] { Persons.p[0].walking = 1; }},
      {"software-scaled person walking", [] { Persons.p[1].walking = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.start();
    ScreenObjectList.ScreenReady = 0;
    GameClock.personCountdowns[0] = 0;
    GameClock.personCountdowns[1] = 0;
    HeroPass();
    EXPECT_EQ(ScreenObjectList.ScreenReady, 1);
    HeroMotion.walking = HeroMotion.turning = 0;
    Persons.p[0].walking = Persons.p[1].walking = 0;
  }
  ScreenObjectList.RedrawOnMove = 1;
  EXPECT_EQ(Object(soft.objectId).Width, 8) << "shrunk into its frame buffer at its scale";
}

// ---------------------------------------------------------------- persons

TEST_F(FrameStepTest, APersonNearItsTargetStopsWithoutItsLastStep) {
  struct Row {
    int16_t tx, ty;
    bool arrives;
  } rows[] = {{108, 103, true}, {91, 96, true}, {110, 100, false}, {100, 105, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.tx << " " << r.ty);
    Renew(Macros);
    Renew(MacroRunState);
    RemovePersons();
    Person& p = AddPerson();
    const int16_t m = RunningMacro("M");
    p.owner = AddPendingAction(m, '-');
    p.x = 100.0f, p.y = 100.0f;
    p.vx = 8.0f, p.vy = 0.0f;
    p.walking = 1;
    p.targetX = r.tx, p.targetY = r.ty;
    PersonPass();
    EXPECT_EQ(p.walking, r.arrives ? 0 : 1);
    EXPECT_EQ(p.x, r.arrives ? 100.0f : 108.0f);
    EXPECT_EQ(Shown(p.objectId), !r.arrives) << "the arriving step draws nothing";
    EXPECT_EQ(Run(m).enabled, r.arrives ? 1 : 0);
    if (r.arrives) {
      EXPECT_EQ(p.targetX, 10000);
    }
  }
}

TEST_F(FrameStepTest, AForcedUpdateDrawsTheFrameWithoutMoving) {
  Person& p = AddPerson();
  p.x = 100.0f, p.y = 100.0f, p.vx = 8.0f;
  p.targetX = p.targetY = 100;  // forced: no arrival either
  p.forcedUpdate = 1;
  StepHeroAndPersons();
  EXPECT_EQ(p.x, 100.0f);
  EXPECT_TRUE(Shown(p.objectId));
  EXPECT_EQ(p.forcedUpdate, 0);
  EXPECT_EQ(p.frame, 1);
}

TEST_F(FrameStepTest, APersonsFrameIndexStepsByItsWalkDirectionFlag) {
  Person& p = AddPerson(4);
  p.targetX = p.targetY = 10000;
  struct Row {
    int16_t flag, before, after;
  } rows[] = {{-1, 0, 3}, {-1, 2, 1}, {0, 3, 0}, {1, 1, 2}, {0, 0, 1}, {-2, 3, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.flag << " " << r.before);
    p.walking = 1;
    p.walkDirectionFlag = r.flag;
    p.frame = r.before;
    PersonPass();
    EXPECT_EQ(p.frame, r.after);
    EXPECT_EQ(Object(p.objectId).Width, 8 + r.before) << "frame " << r.before << " was drawn";
  }
}

TEST_F(FrameStepTest, AFrameThePersonLacksIsNotDrawnAndTheWalkGoesOn) {
  Person& p = AddPerson(4);
  std::free(p.frames[0][1].picture);
  p.frames[0][1] = PersonFrame{};
  p.x = 100.0f, p.y = 100.0f, p.vx = 4.0f;
  p.targetX = p.targetY = 10000;
  p.walking = 1;
  p.frame = 1;
  PersonPass();
  EXPECT_FALSE(Shown(p.objectId));
  EXPECT_EQ(p.x, 104.0f);
  EXPECT_EQ(p.frame, 2);
  EXPECT_TRUE(Shown(PersonShadows.p[0].objectId)) << "its shadow still follows";
  p.direction = 12;  // a direction no table has
  PersonPass();
  EXPECT_EQ(p.x, 108.0f);
}

TEST_F(FrameStepTest, APersonIsDrawnAtItsScaleHeldWithinItsBounds) {
  Person& p = AddPerson(4);
  p.x = 300.0f, p.y = 360.0f;
  p.targetX = p.targetY = 10000;
  p.horizon = 240, p.baseY = 480, p.factor = 1.0f;
  struct Row {
    uint8_t fixedScale, scaleOne;
    int16_t baseY;
    float stored, drawn, after;
  } rows[] = {
      {1, 0, 480, 5.0f, 1.0f, 5.0f},     {1, 0, 480, -2.0f, 0.01f, -2.0f},
      {0, 0, 480, 0.3f, 0.5f, 0.5f},     {0, 0, 240, 0.3f, 1.0f, 1.0f},  // base at the horizon
      {0, 1, 480, 0.3f, 1.0f, 1.0f},     {1, 0, 480, 0.4f, 0.4f, 0.4f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.stored << " base " << r.baseY);
    p.fixedScale = r.fixedScale;
    p.scaleOne = r.scaleOne;
    p.baseY = r.baseY;
    PersonShadows.p[0].perspectiveScale = r.stored;
    p.walking = 1;
    p.frame = 0;
    PersonPass();
    EXPECT_FLOAT_EQ(Object(p.objectId).Scale, r.drawn);
    EXPECT_FLOAT_EQ(PersonShadows.p[0].perspectiveScale, r.after) << "a held scale stays stored";
  }
}

TEST_F(FrameStepTest, APersonsWalkEffectPlaysAtItsFrame) {
  Person& p = AddPerson(4);
  p.x = 320.0f, p.y = 300.0f;
  p.targetX = p.targetY = 10000;
  SceneSamples.count = 3;
  PersonFootsteps.p[0][2] = {2, 40};
  PersonShadows.p[0].perspectiveScale = 0.5f;
  auto played = [] {
    return EffectChannelState[1].sampleId == 2 || EffectChannelState[2].sampleId == 2;
  };
  p.walking = 1;
  p.frame = 1;
  PersonPass();
  EXPECT_FALSE(played());
  PersonPass();
  EXPECT_EQ(EffectChannelState[1].sampleId, 2);
  EXPECT_EQ(EffectChannelState[2].sampleId, 2);
  EXPECT_EQ(EffectChannelState[2].volume, 20) << "40 x 0.5 halved to the right at x 320, doubled";
}

// A person's footstep of volume 40 at perspective scale 0.5 is louder on the side where the
// person stands: the right channel gets trunc(20 x x / (s + 640)), the left one
// trunc(20 x (640 - x + s) / (s + 640)), each doubled as every effect is; channel 1 sounds on
// the left speaker, channel 2 on the right.
TEST_F(FrameStepTest, APersonsFootstepIsPannedByWhereThePersonStands) {
  const struct {
    float x;
    int16_t scroll;
    uint16_t right, left;  // the channels' volumes, doubled
  } rows[] = {
      {320.0f, 0, 20, 20},
      {160.0f, 0, 10, 30},    // trunc(5), trunc(15)
      {600.0f, 0, 36, 2},     // trunc(18.75), trunc(1.25)
      {800.0f, 320, 32, 6},   // trunc(16.67), trunc(3.33)
      {400.0f, 320, 16, 22},  // trunc(8.33), trunc(11.67)
  };
  Person& p = AddPerson(4);
  SceneSamples.count = 3;
  PersonFootsteps.p[0][2] = {2, 40};
  PersonShadows.p[0].perspectiveScale = 0.5f;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.x);
    for (int16_t c = 1; c <= 4; ++c) StopChannel(c);
    EffectChannelState = {};
    SceneView.scrollPosition = r.scroll;
    p.x = r.x, p.y = 300.0f;
    p.targetX = p.targetY = 10000;
    p.walking = 1;
    p.frame = 2;
    PersonPass();
    EXPECT_EQ(EffectChannelState[2].volume, r.right);
    EXPECT_EQ(EffectChannelState[1].volume, r.left);
    for (int16_t c : {1, 2}) {
      const platform::AudioBufferId id = SoundChannels[size_t(c)].buffer.load();
      ASSERT_NE(id, 0u) << c;
      const fake::AudioBufferState heard = fake::AudioBuffer(id);
      EXPECT_EQ(heard.volume, VolumeToHundredths(2 * (c == 2 ? r.right : r.left))) << c;
      EXPECT_EQ(heard.pan, PanToHundredths(c == 2 ? 255 : 0)) << c;
    }
  }
  SceneView.scrollPosition = 0;
}

TEST_F(FrameStepTest, APersonsShadowFollowsItsOffsetAndStaysWhileItStands) {
  Person& p = AddPerson(4);
  p.x = 300.0f, p.y = 300.0f;
  p.targetX = p.targetY = 10000;
  p.shadowOffsetX = 20, p.shadowOffsetY = -10;
  PersonShadows.p[0].perspectiveScale = 0.5f;
  p.walking = 1;
  PersonPass();
  EXPECT_EQ(p.shadowPointX, 310);
  EXPECT_EQ(p.shadowPointY, 295);
  p.walking = 0;
  PersonShadowData& s = PersonShadows.p[0];
  s.fadingOut = 1;
  s.countdown = 3;
  s.fadeOutFactor = 0.3f;
  StepHeroAndPersons();
  EXPECT_EQ(s.countdown, 2) << "redrawn where it stands, so its fade goes on";
  p.shadowMark = 0;
  StepHeroAndPersons();
  EXPECT_EQ(s.countdown, 2);
}

TEST_F(FrameStepTest, AStandingHerosShadowsAreRedrawnWhereTheyWere) {
  HeroShadowSlot& main = HeroShadows.slot[0];
  main.lastX = 250, main.lastY = 190;
  main.fadingOut = 1;
  main.countdown = 3;
  main.fadeFactor = 0.3f;
  HeroMotion.standingShadowMark = 1;
  ShowSprite(HeroMotion.heroObject);  // he stands drawn
  GameClock.heroFrameCountdown = 5;
  StepHeroAndPersons();
  EXPECT_EQ(main.countdown, 2) << "every frame, whatever the countdown";
  EXPECT_EQ(main.lastX, 250);
  InsertionPlayback.active = 1;
  StepHeroAndPersons();
  EXPECT_EQ(main.countdown, 2) << "not while an insertion plays";
  InsertionPlayback.active = 0;
  HeroMotion.standingShadowMark = 0;
  StepHeroAndPersons();
  EXPECT_EQ(main.countdown, 2);
}

// ---------------------------------------------------------------- scene start

TEST_F(FrameStepTest, EachSceneMakesTheFiguresObjectsAndItsTearDownRemovesThem) {
  for (uint8_t shadows : {1, 0}) {
    SCOPED_TRACE(int(shadows));
    Renew(ScreenObjectList);
    RemovePersons();
    AddPerson(2, false);
    AddPerson(2, true);
    Renew(ScreenObjectList);
    ShadowSettings.on = shadows;
    CreateHeroAndPersonObjects();
    EXPECT_EQ(ScreenObjectList.Count, shadows ? 6 : 3);
    const ScreenObject& hero = Object(HeroMotion.heroObject);
    EXPECT_EQ(hero.Depth, 900);
    EXPECT_EQ(hero.Kind, kKindPicture16);
    EXPECT_EQ(Object(Persons.p[0].objectId).Kind, kKindPicture8) << "scaled by the renderer";
    EXPECT_EQ(Object(Persons.p[1].objectId).Kind, kKindPicture16) << "shrunk in software";
    EXPECT_EQ(Object(Persons.p[0].objectId).Depth, 2);
    if (shadows) {
      EXPECT_EQ(Object(HeroMotion.shadowObject).SkipFlag, 1);
      EXPECT_EQ(Object(PersonShadows.p[1].objectId).Depth, 0);
    } else {
      EXPECT_EQ(HeroMotion.shadowObject, 0);
    }
    TearDownScene();
    EXPECT_EQ(ScreenObjectList.Count, 0) << "the scene's tear-down takes every one of them";
  }
}

TEST_F(FrameStepTest, APersonsRunTimeFieldsStartAfreshWithEachScene) {
  Person& p = AddPerson(2);
  p.x = 10.0f, p.y = 20.0f;
  p.targetX = 5, p.previousDistanceX = 7;
  p.walking = 1, p.nearnessCheck = 1, p.walkDirectionFlag = -1, p.insertionActive = 1;
  p.shadowOffsetX = 4, p.shadowMark = 1, p.depthSorting = 0;
  p.frameDelay = 6;
  PersonShadows.p[0].shadeLevel = 3;
  PersonFootsteps.p[0][1] = {1, 30};
  ResetPersonsForScene();
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(p.targetX, 10000);
  EXPECT_EQ(p.previousDistanceX, 0);
  EXPECT_EQ(p.walking, 0);
  EXPECT_EQ(p.nearnessCheck, 0);
  EXPECT_EQ(p.walkDirectionFlag, 0);
  EXPECT_EQ(p.insertionActive, 0);
  EXPECT_EQ(p.shadowOffsetX, 0);
  EXPECT_EQ(p.shadowMark, 0);
  EXPECT_EQ(p.depthSorting, 1);
  EXPECT_EQ(GameClock.personCountdowns[0], 6);
  EXPECT_EQ(PersonShadows.p[0].shadeLevel, 8);
  EXPECT_EQ(PersonFootsteps.p[0][1].sample, -1) << "no footsteps of the last scene";
}

// ---------------------------------------------------------------- RUNINSERTION

TEST_F(FrameStepTest, RunInsertionRow) {
  Insertions.i[0] = {"KNOCK", 0, 2};
  Insertions.count = 1;
  Insertions.lineTotal = 2;
  struct Row {
    const char* what;
    int16_t who;  // 102 the hero
    const char* name;
    int16_t code, facing, previous, mirror;
    char mode;
    bool initRestore;
    bool started;
    int16_t startedFacing;
    uint8_t enabled;
  } rows[] = {
      {"0: as drawn", 102, "KNOCK", 0, -1, -1, 1, 0, false, true, 1, 1},
      {"1: mirrored, '-' waits", 102, "KNOCK", 1, 1, 1, 1, '-', false, true, -1, 0},
      {"2: the hero's facing", 102, "KNOCK", 2, -1, 1, 1, 0, false, true, -1, 1},
      {"2 facing +1", 102, "KNOCK", 2, 1, -1, 1, 0, false, true, 1, 1},
      {"3: both +1", 102, "KNOCK", 3, 1, 1, 1, 0, false, true, 1, 1},
      {"3: previous -1", 102, "KNOCK", 3, 1, -1, 1, 0, false, true, -1, 1},
      {"4: previous +1", 102, "KNOCK", 4, -1, 1, 1, 0, false, true, 1, 1},
      {"4: previous -1", 102, "KNOCK", 4, 1, -1, 1, 0, false, true, -1, 1},
      {"-3: facing -1", 102, "KNOCK", -3, -1, 1, 1, 0, false, true, 1, 1},
      {"-3: both +1", 102, "KNOCK", -3, 1, 1, 1, 0, false, true, -1, 1},
      {"no such insertion: nothing, no wait", 102, "NOPE", 0, 1, 1, 1, '-', false, false, 1, 1},
      {"INIT after a load leaves the hero's out", 102, "KNOCK", 0, 1, 1, 1, '-', true, false, 1, 1},
      {"person, 2: its own facing", 0, "KNOCK", 2, 1, 1, -1, '-', false, true, -1, 0},
      {"person, 1", 0, "KNOCK", 1, 1, 1, 1, 0, false, true, -1, 1},
      {"person, 0", 0, "KNOCK", 0, 1, 1, -1, 0, false, true, 1, 1},
      {"a person in INIT after a load still plays", 0, "KNOCK", 0, 1, 1, 1, 0, true, true, 1, 1},
      {"no such person", 5, "KNOCK", 0, 1, 1, 1, '-', false, false, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    Renew(InsertionPlayback);
    RemovePersons();
    Person& p = AddPerson(2);
    p.mirror = r.mirror;
    HeroMotion.facing = r.facing;
    HeroMotion.previousFacing = r.previous;
    MacroRunState.restoreFlag = r.initRestore;
    const int16_t m = RunningMacro(r.initRestore ? "INIT" : "M");
    Macros.m[size_t(m)].count = 1;
    MacroCommand& c = MacroCommands.c[0];
    MacroCommands.count = 1;
    c.opcode = opcode::RUNINSERTION;
    CopyText(c.s1, r.who == 102 ? "VOSK" : "P0");
    CopyText(c.s2, r.name);
    c.B = r.who;
    c.A = r.code;
    c.R = 2.5f;
    c.mode = r.mode;
    GameClock.heroFrameCountdown = 9;
    ExecMacroCommand(m);
    const bool hero = r.who == 102;
    const bool playing = hero ? InsertionPlayback.active != 0 : p.insertionActive != 0;
    EXPECT_EQ(playing, r.started);
    EXPECT_EQ(Run(m).pending, r.started ? 1 : 0);
    EXPECT_EQ(Run(m).enabled, r.enabled);
    if (!r.started) continue;
    if (hero) {
      EXPECT_EQ(InsertionPlayback.facing, r.startedFacing);
      EXPECT_EQ(InsertionPlayback.source, kSceneInsertion);
      EXPECT_EQ(InsertionPlayback.currentLine, 0);
      EXPECT_EQ(InsertionPlayback.endLine, 2);
      EXPECT_EQ(InsertionPlayback.owner.macro, m);
      EXPECT_EQ(GameClock.heroFrameCountdown, 0) << "from its first line at once";
    } else {
      EXPECT_EQ(p.insertionFacing, r.startedFacing);
      EXPECT_EQ(p.insertionEnd, 2);
      EXPECT_EQ(p.owner.macro, m);
    }
  }
  MacroRunState.restoreFlag = 0;
}

}  // namespace
