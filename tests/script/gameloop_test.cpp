// The game loop on the test backend: the scene pass, the order of a frame's steps, leaving
// a scene, the periodic and delayed macros, the input lock, clicks and the click walk,
// idle gestures, the restored hero, dialogue choices and the end of a game.
//
// The services of later steps answer through the placeholders and log their calls, so the
// call log shows the order of the steps; the test script's own command logs into the same
// log, so the macros' commands show in it too.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "common/memory_screen.h"
#include "common/scene_archive.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/sound_writer.h"
#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "platform/fake/fake.h"
#include "datakit/picture_writer.h"
#include "datakit/save_writer.h"
#include "datakit/text_writer.h"
#include "graphics/sprites.h"
#include "platform/window.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/loop_fixture.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/shadowcommands.h"
#include "ui/savegame.h"

using namespace macro_fixture;
using Strings = std::vector<std::string>;

namespace {

// Numbers no keyword uses, for the test script's own commands.
constexpr uint16_t kLog = 53;    // logs "<macro name> <A>" with the redraw switch when A < 0
constexpr uint16_t kLeave = 78;  // leaves the scene; A = 1 also ends the game
constexpr uint16_t kNoFullSave = 79;  // what SAVEABLE 0 does

Cmd Log(int16_t a) { return {kLog, "", a}; }
Cmd Leave(int16_t endGame) { return {kLeave, "", endGame}; }

void LogHandler(int16_t macro, MacroCommand& cmd) {
  std::string entry = std::string(Macros.m[size_t(macro)].name) + " " + std::to_string(cmd.A);
  if (cmd.A < 0) entry += " redraw " + std::to_string(int(ScreenObjectList.RedrawOnMove.load()));
  platform::Trace(entry);
}
void NoFullSaveHandler(int16_t, MacroCommand&) { PlayState.fullSaveAllowed = 0; }
void LeaveHandler(int16_t, MacroCommand& cmd) {
  SceneChangeRequest.leaveScene = 1;
  if (cmd.A) SceneChangeRequest.endOfGame = 1;
}

// The services whose calls the order tests follow, and the macros' own entries.
bool IsStep(const std::string& e) {
  static const Strings kSteps = {"DrawCursor", "AnimateCursor", "ServeHotKeys",
                                 "StepHeroAndPersons",
                                 "ServePauseMenu", "RefreshScene",
                                 "TearDownScene", "ChangeScene", "PlayFilmBetweenScenes",
                                 "RestoreFromSave"};
  for (const std::string& s : kSteps)
    if (e == s) return true;
  return e.rfind("WriteSaveGame", 0) == 0 || e.rfind("CopyTempSave", 0) == 0 ||
         e.rfind("PRE ", 0) == 0 || e.rfind("INIT ", 0) == 0 || e.rfind("NEXT ", 0) == 0 ||
         e.rfind("CO", 0) == 0 || e.rfind("LATER ", 0) == 0;
}
Strings Steps() {
  Strings out;
  for (const std::string& e : platform::TraceLog())
    if (IsStep(e)) out.push_back(e);
  return out;
}
size_t Count(const std::string& entry) {
  size_t n = 0;
  for (const std::string& e : platform::TraceLog()) n += e == entry;
  return n;
}
bool Logged(const std::string& entry) { return Count(entry) > 0; }

class GameLoopTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetLoopGlobals();
    MacroHandlers[kLog] = LogHandler;
    MacroHandlers[kLeave] = LeaveHandler;
    MacroHandlers[kNoFullSave] = NoFullSaveHandler;
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(InitTimers(nullptr), 0);  // each wait sleeps, so the fake time line moves
    SetLoopVariables();
    CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
    platform::TraceLog().clear();
  }
  void TearDown() override {
    ResetLoopGlobals();
    MacroTest::TearDown();
  }
  static int16_t Variable(const char* name) { return GetGameVariable(name); }

  // A scene started the way the game loop starts one, with its first frame run so that
  // the pointer is enabled, and the log cleared.
  static void StartScene() {
    StartGameLoop();
    RunScenePass();
    EXPECT_EQ(RunFrame(), FrameEnd::Continue);
    platform::TraceLog().clear();
  }
  // The mouse where the current verb's cursor points at (x, y): each frame makes the game's
  // mouse point from the mouse and the verb's hot spot.
  static void PointAt(int16_t x, int16_t y) {
    InputState.mouseX = x;
    InputState.mouseY = y;
    UpdateGameMousePoint();
    InputState.mouseX = 2 * x - GameMousePoint.x;
    InputState.mouseY = 2 * y - GameMousePoint.y;
    UpdateGameMousePoint();
  }
  // One frame with the left button down, the game's mouse point at (x, y).
  static FrameEnd ClickAt(int16_t x, int16_t y) {
    PointAt(x, y);
    InputState.buttons = 1;
    const FrameEnd end = RunFrame();
    InputState.buttons = 0;
    return end;
  }
  // One walk triangle over most of the screen: (50, 100) (300, 400) (600, 100).
  static void OneFloorTriangle() {
    WalkTriangles.t[0] = {50, 100, 300, 400, 600, 100, 0, 0};
    WalkTriangles.count = 1;
    UpdateWalkTriangleRanges();
  }
  // Area i named `name` over the whole screen, or round (x, y); an exit when the name is one.
  static void AreaOver(int16_t i, const char* name, int16_t x = -1, int16_t y = -1) {
    SceneArea& a = SceneAreas.a[size_t(i)];
    CopyText(a.name, name);
    a.triangleCount = 1;
    a.t[0] = x < 0 ? AreaTriangle{-5000, -100, 500, 20000, 6000, -100}
                   : AreaTriangle{int16_t(x - 20), int16_t(y - 20), x, int16_t(y + 20),
                                  int16_t(x + 20), int16_t(y - 20)};
    if (SceneAreas.highest < i) SceneAreas.highest = i;
    if (IsExitAreaName(name)) SceneAreas.exits[size_t(SceneAreas.exitCount++)] = i;
  }
  // Element 0, named `name`, an opaque 8 x 8 picture round (x, y) under the pointer. The
  // guard takes the element away again.
  struct ElementGuard {
    ~ElementGuard() { Renew(SceneElements); }
  };
  static void ElementUnderPointer(const char* name, int16_t x, int16_t y) {
    static const std::vector<uint16_t> picture = [] {
      std::vector<uint16_t> p(2 + 64, 0xFFFF);
      p[0] = p[1] = 8;
      return p;
    }();
    SceneElement& e = SceneElements.e[0];
    CopyText(e.name, name);
    SceneElements.count = 1;
    e.objectId = AddSprite(picture.data(), 100, kKeepScale, 0, 0, 1016, 480, 0);
    MoveSprite(e.objectId, int16_t(x - 4), int16_t(y - 4), picture.data(), kKeepScale);
    PointerHitListData& hits = ScreenObjectList.PointerHitList;
    hits.Count = 1;
    hits.Ids[0] = e.objectId;
    hits.Hits[0] = 1;
  }
};

// ---------------------------------------------------------------- the scene pass

TEST_F(GameLoopTest, TheScenePassSavesRunsPreToTheEndDrawsAndThenStartsInit) {
  AddMacro("PRE", {Log(-1), Log(-2)});
  const int16_t init = AddMacro("INIT", {Log(1)});
  StartGameLoop();
  RunScenePass();
  EXPECT_EQ(Steps(), (Strings{"WriteSaveGame .\\SAVEGAME\\tempvs 1", "PRE -1 redraw 0",
                              "PRE -2 redraw 0", "RefreshScene"}))
      << "the scene-start save comes first, PRE runs whole before the scene is drawn, with "
         "its moves recorded but not drawn";
  EXPECT_EQ(ScreenObjectList.RedrawOnMove, 1);
  EXPECT_TRUE(Active(init)) << "INIT is started; it runs in the frames";
  EXPECT_EQ(Macros.m[size_t(init)].pc, Macros.m[size_t(init)].first);

  platform::TraceLog().clear();
  RunFrame();
  EXPECT_TRUE(Logged("INIT 1")) << "INIT's first command runs in the first frame";
}

TEST_F(GameLoopTest, TheScenePassResetsTheSceneStateToItsStartValues) {
  PlayState.walkingAllowed = 0;
  PlayState.scrollLeftMargin = 10;
  PlayState.scrollRightMargin = 20;
  PlayState.automaticSaveDone = 1;
  PlayState.heroShown = 1;
  PlayState.macrosPaused = 1;
  PlayState.fullSaveAllowed = 0;
  GameClock.periodicMacroCountdown = 5;
  GameClock.textTimeout = 40;
  SceneChangeRequest.leaveScene = 1;
  SceneChangeRequest.filmRequested = 1;
  DialogChoice.pending = 1;
  SubtitleState.textShown = 1;
  HeroState = {10.0f, 20.0f};
  SceneAreas.a[29].pointable = 0;
  SceneAreas.a[3].enabled = 0;
  DelayedMacro.armed = 1;
  MusicState.volumeScale = 0.5f;
  ShadowSettings.heroScale = 0.5f;  // RELATIVEMULP VOSK
  StartGameLoop();
  RunScenePass();
  EXPECT_EQ(ShadowSettings.heroScale, 1.0f);
  EXPECT_EQ(PlayState.walkingAllowed, 1);
  EXPECT_EQ(PlayState.scrollLeftMargin, 120);
  EXPECT_EQ(PlayState.scrollRightMargin, 120);
  EXPECT_EQ(PlayState.automaticSaveDone, 0);
  EXPECT_EQ(PlayState.heroShown, 0);
  EXPECT_EQ(PlayState.macrosPaused, 0);
  EXPECT_EQ(PlayState.pointerHold, 0) << "released once the scene is drawn";
  EXPECT_EQ(PlayState.fullSaveAllowed, 1);
  EXPECT_EQ(GameClock.periodicMacroCountdown, 2999);
  EXPECT_EQ(GameClock.textTimeout, 0);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  EXPECT_EQ(SceneChangeRequest.filmRequested, 0);
  EXPECT_EQ(DialogChoice.pending, 0);
  EXPECT_EQ(SubtitleState.textShown, 0);
  EXPECT_EQ(HeroState.x, 320.0f);
  EXPECT_EQ(HeroState.y, 240.0f);
  EXPECT_EQ(SceneAreas.a[29].pointable, 1);
  EXPECT_EQ(SceneAreas.a[3].enabled, 1);
  EXPECT_EQ(DelayedMacro.armed, 0);
  EXPECT_EQ(MusicState.volumeScale.load(), 1.0f);
  EXPECT_EQ(Variable("MENU"), 1);
  EXPECT_EQ(Variable("LAST"), 33) << "set once per game";
  EXPECT_EQ(Variable("ISSOUND"), 0);
  EXPECT_EQ(VerbState.pointerEnabled, 0) << "the first frame enables it";
}

TEST_F(GameLoopTest, AMacroThatPreStartsRunsBeforeTheDrawAndPreGoesOnInTheFrames) {
  AddMacro("PRE", {Log(1), {opcode::ACTIVEMACRO, "NEXT"}, Log(2)});
  AddMacro("NEXT", {Log(10), Log(11)});
  StartGameLoop();
  RunScenePass();
  EXPECT_EQ(Steps(), (Strings{"WriteSaveGame .\\SAVEGAME\\tempvs 1", "PRE 1", "NEXT 10",
                              "NEXT 11", "RefreshScene"}))
      << "the run follows the macro started last; PRE's rest waits for the frames";
  platform::TraceLog().clear();
  RunFrame();
  EXPECT_TRUE(Logged("PRE 2"));
}

TEST_F(GameLoopTest, APreThatWaitsForeverIsLeftToTheFramesAfterItsBound) {
  // WAITWHILE on a variable nothing changes while the scene pass runs.
  const int16_t pre = AddMacro("PRE", {{opcode::WAITWHILE, "V", 0, 9}, Log(1)});
  StartGameLoop();
  testing::internal::CaptureStderr();
  RunScenePass();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("PRE of SC001.CCG still waits"), std::string::npos) << err;
  EXPECT_EQ(GameLoopState.preYields, kPreWaitLimit);
  EXPECT_TRUE(Logged("RefreshScene")) << "the scene is drawn all the same";
  EXPECT_TRUE(Active(pre));
  Var(9) = 1;
  RunFrame();
  RunFrame();
  EXPECT_TRUE(Logged("PRE 1"));
}

TEST_F(GameLoopTest, MusicCategoryThreeScenesAdvanceOchr) {
  MusicState.sceneCategory = 3;
  StartGameLoop();
  RunScenePass();
  EXPECT_EQ(AutoIncrement.index, 9);
  EXPECT_EQ(AutoIncrement.minimum, 0);
  EXPECT_EQ(AutoIncrement.maximum, 60);

  MusicState.sceneCategory = 1;
  ArmAutoIncrement(-1, 0, 0);
  RunScenePass();
  EXPECT_EQ(AutoIncrement.index, -1) << "other scenes leave it alone";
}

TEST_F(GameLoopTest, SceneNameRules) {
  struct Row {
    const char* scene;
    int16_t last;
    bool noSave, fullSave;
  };
  const Row rows[] = {
      {"SC000D.CCG", 33, true, true},  {"SC008B.CCG", 33, true, true},
      {"SC000C.CCG", 33, false, false}, {"SC002.CCG", 33, false, false},
      {"sc002.ccg", 33, false, false},  {"SC005B.CCG", 0, false, false},
      {"SC005B.CCG", 1, false, true},   {"SC001.CCG", 0, false, true},
      {"SC0020.CCG", 33, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.scene);
    EXPECT_EQ(IsNoSaveScene(r.scene), r.noSave);
    EXPECT_EQ(FullSaveAllowedIn(r.scene, r.last), r.fullSave);
  }
}

TEST_F(GameLoopTest, TheQuitSceneForcesThePointingVerbAndFollowsThePointerAtTheEdges) {
  CopyText(SceneChangeRequest.sceneName, "SC008B.CCG");
  VerbState.chosenVerb = 2;
  VerbState.verb = 2;
  StartGameLoop();
  VerbState.chosenVerb = 2;  // as a verb menu would have left it
  VerbState.verb = 2;
  VerbState.verbName = "UDERZENIE";
  RunScenePass();
  EXPECT_EQ(PlayState.noSaveScene, 1);
  EXPECT_EQ(VerbState.verb, 0);
  EXPECT_EQ(VerbState.chosenVerb, 0);
  EXPECT_STREQ(VerbState.verbName, "POKAZANIE");
  AreaOver(0, "LEWO");
  RunFrame();
  EXPECT_EQ(VerbState.verb, 0) << "no exit cursors here";

  // A wide scene seen from offset 100; the mouse as the window procedure reports it.
  SceneView.wide = 1;
  RunScenePass();
  SceneView.minScroll = 0;
  SceneView.maxScroll = 376;
  SetView(100);
  struct Row {
    int32_t windowX;  // the pointer's place in the window, in turn
    int16_t request;
  };
  // Touching an edge band sets the direction; back inside the view the request stays.
  const Row rows[] = {{19, -1}, {20, -1}, {320, -1}, {620, -1}, {621, 1},
                      {620, 1}, {320, 1},  {0, -1},   {639, 1}};
  for (const Row r : rows) {
    platform::PostMessage({platform::MsgKind::MouseMove, 0, r.windowX, 240});
    RunFrame();  // its pump takes the move
    RunFrame();
    EXPECT_EQ(PlayState.scrollRequest, r.request) << r.windowX;
  }
  // With the pointer back in the middle, the 14 ms tick scrolls on to the limit.
  platform::PostMessage({platform::MsgKind::MouseMove, 0, 320, 240});
  RunFrame();
  for (int i = 0; i < 200 && View() < 376; ++i) {
    ScrollAndFadeTick();
    RunFrame();
  }
  EXPECT_EQ(View(), 376);
  EXPECT_EQ(InputState.mouseX - View(), 320) << "the pointer kept its place on the screen";
  EXPECT_EQ(PlayState.scrollRequest, 1);
}

TEST_F(GameLoopTest, FullSavesFollowTheSceneRuleAfterPre) {
  const int16_t pre = AddMacro("PRE", {{kNoFullSave}});
  StartGameLoop();
  RunScenePass();
  EXPECT_EQ(PlayState.fullSaveAllowed, 0) << "what the scene's PRE said stands";
  CopyText(Macros.m[size_t(pre)].name, "NONE");
  RunScenePass();
  EXPECT_EQ(PlayState.fullSaveAllowed, 1) << "set again at each scene start";
  CopyText(SceneChangeRequest.sceneName, "SC002.CCG");
  RunScenePass();
  EXPECT_EQ(PlayState.fullSaveAllowed, 0);
}

// ---------------------------------------------------------------- the frame

TEST_F(GameLoopTest, AFrameRunsItsStepsInOrderAndTheAutomaticSaveOnlyInTheFirst) {
  AddMacro("INIT", {Log(1), Log(2)});
  StartGameLoop();
  RunScenePass();
  platform::TraceLog().clear();
  // A looping animation with no element, which the frame's animation step moves on.
  Animas.a[0].running = 1;
  Animas.a[0].runKind = 2;
  Animas.a[0].frameCount = 3;
  Animas.a[0].lastDrawn = 0;
  Animas.a[0].element = -1;
  Animas.count = 1;
  GameClock.animaCountdowns[0] = 0;
  RunFrame();
  EXPECT_EQ(Animas.a[0].frame, 1) << "the animation step ran";
  Animas.count = 0;
  Animas.a[0] = Anima{};
  const Strings order = {"ServeHotKeys",
                         "INIT 1",
                         "ServePauseMenu",
                         "CopyTempSave .\\SAVEGAME\\AUTOSAVE.sav"};
  EXPECT_EQ(Steps(), order);
  EXPECT_EQ(PlayState.automaticSaveDone, 1);

  platform::TraceLog().clear();
  RunFrame();
  Strings second = order;
  second[1] = "INIT 2";
  second.pop_back();
  EXPECT_EQ(Steps(), second) << "the automatic save is written once per scene";
}

TEST_F(GameLoopTest, TheEasyVersionWritesItsAutomaticSaveWithItsOwnExtension) {
  AppState.easyVersion = 1;
  StartGameLoop();
  EXPECT_EQ(Variable("GUN"), 1);
  RunScenePass();
  EXPECT_EQ(Variable("LIGHTVER"), 1);
  RunFrame();
  EXPECT_TRUE(Logged("CopyTempSave .\\SAVEGAME\\AUTOSAVE.svl"));
}

TEST_F(GameLoopTest, AFrameLastsAtLeastTwoTicks) {
  StartGameLoop();
  RunScenePass();
  for (int i = 0; i < 5; ++i) {
    RunFrame();
    EXPECT_GE(CurrentTick() - TimerService.frameMark, 2u) << "frame " << i;
  }
}

TEST_F(GameLoopTest, TheMacroPassStepsActiveEnabledMacrosInSlotOrderUnlessPaused) {
  const int16_t a = AddMacro("A", {{opcode::ACTIVEMACRO, "C"}, Log(1)});
  const int16_t b = AddMacro("B", {Log(2), Log(3)});
  AddMacro("C", {Log(4)});
  StartEventMacro("A");
  StartEventMacro("B");
  Run(b).enabled = 0;
  RunMacroPass();
  EXPECT_EQ(platform::TraceLog(), Strings{"C 4"})
      << "B waits; C, started by a lower slot, runs in the same pass";
  PlayState.macrosPaused = 1;
  RunMacroPass();
  EXPECT_EQ(Macros.m[size_t(a)].pc, Macros.m[size_t(a)].first + 1) << "nothing runs paused";
}

TEST_F(GameLoopTest, TheHerosFrameStepFollowsTheMacroPassInTheSameFrame) {
  constexpr uint16_t kStartWalk = 107;  // no keyword: sets the hero walking to the right
  MacroHandlers[kStartWalk] = [](int16_t, MacroCommand&) {
    HeroMotion.walking = 1;
    HeroWalk.targetX = 900;
    HeroWalk.targetY = 240;
    HeroWalk.vx = 12.0f;
    HeroWalk.vy = 0.0f;
    HeroWalk.previousDistanceX = HeroWalk.previousDistanceY = 10000;
    GameClock.heroFrameCountdown = 0;
  };
  AddMacro("INIT", {{kStartWalk}});
  HeroMotion.fixedScale = 1;
  StartGameLoop();
  RunScenePass();
  RunFrame();
  EXPECT_FLOAT_EQ(HeroState.x, 332.0f) << "the walk the macro started took its first step";
  HeroMotion.fixedScale = 0;
}

TEST_F(GameLoopTest, TheInsertionsSecondShadowIsThePlayScreensExtraShadow) {
  static const std::vector<uint8_t> single = datakit::WritePicture8(
      100, 10, datakit::Palette128{0, 0x001F}, std::vector<uint8_t>(1000, 2));
  HeroShadowSets.single = single.data();
  HeroShadowSets.singleBytes = uint32_t(single.size());
  HeroShadows.slot[1].enabled = 1;
  StartGameLoop();
  RunScenePass();
  const uint16_t extra = HeroMotion.insertionShadowObject;
  ASSERT_NE(extra, 0) << "made with the play screen";
  Insertions.i[0] = {"TWO", 0, 1};
  Insertions.count = 1;
  Insertions.line[0] = {};
  Insertions.line[0].shadow1X = 1000;
  Insertions.line[0].shadow2X = 30;
  ASSERT_TRUE(SelectInsertion(0, "TWO", true));
  StartSceneInsertionOnHero(1, {});
  RunFrame();
  const int16_t i = FindSprite(extra);
  ASSERT_GE(i, 0);
  EXPECT_TRUE(ScreenObjectList.Objects[size_t(i)].Shown);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(i)].Image, HeroShadows.slot[1].picture.data());
  HeroShadowSets.single = nullptr;
  HeroShadowSets.singleBytes = 0;
  Renew(HeroShadows);
  Renew(Insertions);
}

TEST_F(GameLoopTest, AMacroThatLeavesTheSceneEndsTheFrameAfterTheMacroPass) {
  AddMacro("INIT", {Log(1), Leave(0), Log(2)});
  AddMacro("LATE", {Log(3)});
  StartGameLoop();
  RunScenePass();
  StartEventMacro("LATE");
  EXPECT_EQ(RunFrame(), FrameEnd::Continue);
  platform::TraceLog().clear();
  // A running looping animation with no element: the animation step would move it on.
  Animas.a[0].running = 1;
  Animas.a[0].runKind = 2;
  Animas.a[0].frameCount = 3;
  Animas.a[0].frame = 0;
  Animas.a[0].lastDrawn = 0;
  Animas.a[0].element = -1;
  Animas.count = 1;
  GameClock.animaCountdowns[0] = 0;
  EXPECT_EQ(RunFrame(), FrameEnd::LeaveScene);
  EXPECT_FALSE(Logged("INIT 2"));
  EXPECT_EQ(Animas.a[0].frame, 0) << "no animation step after the macro pass";
  Animas.count = 0;
  Animas.a[0] = Anima{};
  EXPECT_FALSE(Logged("ServePauseMenu"));
}

// The scene changes between the passes, with real scenes: tests/script/scenechange_test.cpp.

TEST_F(GameLoopTest, AProgramToEndLeavesAfterThePumpAndBringsTheViewBack) {
  SceneView.wide = 1;
  StartGameLoop();
  RunScenePass();
  DisplayState.ViewX = 200;  // no tick runs here to scroll it back
  AppState.quit = 1;
  EXPECT_EQ(RunFrame(), FrameEnd::ProgramEnding);
  EXPECT_EQ(PlayState.automaticSaveDone, 1) << "the whole frame ran";
  const size_t objects = size_t(ScreenObjectList.Count);
  EXPECT_EQ(objects, 16u) << "the play screen, the hero and his shadow";
  VerbState.pointerEnabled = 0;
  EndGameLoop(true);
  EXPECT_EQ(DisplayState.ViewX, 0) << "a view nothing scrolls back is put at 0";
  EXPECT_EQ(PlayState.scrollRequest, -1);
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  EXPECT_EQ(ScreenObjectList.Count, 2) << "the scene's own objects go with its tear-down";
}

// ---------------------------------------------------------------- periodic and delayed macros

TEST_F(GameLoopTest, PeriodicMacrosByTheCountdownSeenInTheFrame) {
  const int16_t co60 = AddMacro("CO60", {Log(60)});
  const int16_t co30 = AddMacro("CO30", {Log(30)});
  const int16_t co10 = AddMacro("CO10", {Log(10)});
  struct Row {
    int16_t countdown;
    bool c60, c30, c10;
    int16_t after;
  };
  const Row rows[] = {
      {-1, true, true, true, 3000}, {3000, false, true, true, 3000},
      {2999, false, false, false, 2999}, {2700, false, false, true, 2700},
      {2000, false, true, false, 2000}, {1500, false, false, true, 1500},
      {0, false, true, true, 0}, {-200, true, true, true, 3000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.countdown);
    ResetMacroRunState();
    GameClock.periodicMacroCountdown = r.countdown;
    StartPeriodicMacros();
    EXPECT_EQ(Active(co60), r.c60);
    EXPECT_EQ(Active(co30), r.c30);
    EXPECT_EQ(Active(co10), r.c10);
    EXPECT_EQ(GameClock.periodicMacroCountdown, r.after);
  }
}

TEST_F(GameLoopTest, PeriodicMacrosLookAtTheCountdownOncePerFrame) {
  AddMacro("CO10", {Log(10)});
  StartScene();
  GameClock.periodicMacroCountdown = 2700;  // no game tick runs: it stays
  RunFrame();
  RunFrame();
  EXPECT_EQ(Count("CO10 10"), 2u) << "a value still there in the next frame starts it again";
  platform::TraceLog().clear();
  GameClock.periodicMacroCountdown = 2701;
  RunFrame();
  GameClock.periodicMacroCountdown = 2699;
  RunFrame();
  EXPECT_EQ(Count("CO10 10"), 0u) << "a multiple passed between two frames starts nothing";
}

TEST_F(GameLoopTest, ADelayedStartRunsItsFirstCommandInTheFrameItStarts) {
  AddMacro("LATER", {Log(1)});
  StartScene();
  DelayedMacro.armed = 1;
  CopyText(DelayedMacro.name, "LATER");
  DelayedMacro.count = 2;
  DelayedMacro.frames = 0;
  RunFrame();
  EXPECT_FALSE(Logged("LATER 1"));
  RunFrame();
  EXPECT_EQ(Steps()[Steps().size() - 2], "LATER 1") << "before the frame steps";
  EXPECT_EQ(DelayedMacro.armed, 0);
}

// ---------------------------------------------------------------- input lock and pointer

TEST_F(GameLoopTest, ALockedMacroHidesThePointerAndItsEndBringsItBack) {
  AddMacro("CUT", {{opcode::DONOTHING, "", 1}, Log(1)});
  StartScene();
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  PlayScreen.aimWheelOpen = 1;
  StartEventMacro("CUT");
  RunFrame();
  EXPECT_EQ(PlayState.inputLocked, 1) << "a freshly compiled macro is locked";
  EXPECT_EQ(VerbState.pointerEnabled, 0);
  EXPECT_EQ(PointerIdle, 1);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0);
  platform::TraceLog().clear();
  for (int i = 0; i < 6; ++i) RunFrame();
  EXPECT_EQ(PlayState.inputLocked, 0);
  EXPECT_EQ(PointerIdle, 0) << "the plain pointer is back";
  EXPECT_EQ(VerbState.pointerEnabled, 1);
}

TEST_F(GameLoopTest, AKeptPointerStaysWhileInputIsLocked) {
  AddMacro("CUT", {{opcode::DONOTHING, "", 5}});
  StartScene();
  StartEventMacro("CUT");
  VerbState.keepPointer = 1;
  RunFrame();
  EXPECT_EQ(PlayState.inputLocked, 1);
  EXPECT_EQ(VerbState.pointerEnabled, 1);
}

// ---------------------------------------------------------------- clicks

TEST_F(GameLoopTest, AnAreaThatTakesTheClickSkipsTheSpriteTest) {
  AddMacro("POKAZANIE-STOL", {Log(1)});
  const int16_t element = AddMacro("POKAZANIE-LAMPA", {Log(2)});
  StartScene();
  ElementGuard guard;
  AreaOver(0, "STOL");
  ElementUnderPointer("LAMPA", 200, 300);
  ClickAt(200, 300);
  EXPECT_TRUE(Logged("POKAZANIE-STOL 1"));
  EXPECT_FALSE(Logged("POKAZANIE-LAMPA 2")) << "no sprite test after the area's macro";
  EXPECT_FALSE(Active(element));
}

TEST_F(GameLoopTest, AWalkAreaClickSuppressesTheSpriteTestAndTheWalk) {
  const int16_t element = AddMacro("POKAZANIE-LAMPA", {Log(2)});
  OneFloorTriangle();
  StartScene();
  ElementGuard guard;
  AreaOver(0, "WALKAREA");
  ElementUnderPointer("LAMPA", 300, 200);
  WalkPath.count = 0;
  ClickAt(300, 200);
  EXPECT_EQ(WalkAreaClicked, 1);
  EXPECT_FALSE(Active(element)) << "no sprite test";
  EXPECT_EQ(WalkPath.count, 0) << "and no walk";
  EXPECT_EQ(ClickArmed, 1);
}

TEST_F(GameLoopTest, AWalkAreaMacroStartsOnceWhileTheButtonIsHeld) {
  // Short enough to end while the button is still held, so input is free again.
  AddMacro("POKAZANIE-WALKAREA", {Log(1)});
  StartScene();
  AreaOver(0, "WALKAREA");
  PointAt(300, 200);
  InputState.buttons = 1;
  for (int i = 0; i < 5; ++i) RunFrame();
  InputState.buttons = 0;
  EXPECT_EQ(Count("POKAZANIE-WALKAREA 1"), 1u) << "one press, one start";
  RunFrame();
  ClickAt(300, 200);
  EXPECT_EQ(Count("POKAZANIE-WALKAREA 1"), 2u) << "the next press starts it again";
}

TEST_F(GameLoopTest, AFloorClickPlansAWalkFromTheHerosRoundedPosition) {
  OneFloorTriangle();
  StartScene();
  HeroState = {299.6f, 150.4f};
  ClickAt(310, 160);
  ASSERT_EQ(WalkPath.count, 2);
  EXPECT_EQ(WalkPath.p[0].x, 300);
  EXPECT_EQ(WalkPath.p[0].y, 150);
  EXPECT_EQ(WalkPath.current, 1);
  EXPECT_EQ(HeroWalk.targetX, 310) << "heading for the click";
  EXPECT_EQ(HeroWalk.targetY, 160);
  EXPECT_EQ(ClickArmed, 0) << "held down, the press does not walk again";
}

TEST_F(GameLoopTest, AFloorClickAfterAWalkToDirWalksByItsOwnHeading) {
  OneFloorTriangle();
  StartScene();
  HeroMotion.shownInScene = 1;
  HeroState = {150.0f, 150.0f};
  RunOne("WALKTODIR VOSK 160 150 -3 x");  // walks right facing up-left, its own way
  ASSERT_EQ(HeroWalk.forcedDirection, 1);
  for (int i = 0; i < 500 && (HeroMotion.walking || Active(0)); ++i) RunFrame();
  ASSERT_EQ(HeroMotion.walking, 0) << "the script's walk has ended";
  ASSERT_FALSE(Active(0)) << "and its macro with it";
  ClickAt(500, 150);  // straight to the right
  EXPECT_EQ(HeroWalk.forcedDirection, 0) << "a floor click walks as the player points";
  EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), (HeroPose{1, -1}))
      << "the pose of the heading to the right, as any walk the player starts";
}

TEST_F(GameLoopTest, AHeroOffTheFloorWalksOntoItFirst) {
  OneFloorTriangle();
  StartScene();
  HeroState = {320.0f, 60.0f};  // above the floor's top edge
  ClickAt(300, 200);
  ASSERT_GE(WalkPath.count, 3);
  EXPECT_EQ(WalkPath.p[0].x, 320) << "the hero's own point in front";
  EXPECT_EQ(WalkPath.p[0].y, 60);
  EXPECT_GE(WalkPath.p[1].y, 100) << "then the route on the floor";
}

TEST_F(GameLoopTest, NoRouteAtAllWalksStraightAtThePoint) {
  OneFloorTriangle();
  StartScene();
  WalkTriangles.t[1] = {700, 100, 800, 300, 900, 100, 0, 0};  // a floor of its own
  WalkTriangles.count = 2;
  UpdateWalkTriangleRanges();
  HeroState = {310.0f, 150.0f};
  SceneView.sceneWidth = 1024;
  SetView(400);  // the point in view, away from the scroll edges
  ClickAt(800, 150);
  EXPECT_EQ(HeroWalk.targetX, 800) << "straight at the point";
  EXPECT_EQ(HeroWalk.targetY, 150);
  EXPECT_FALSE(Logged("RouteAroundObjects 1"));
}

TEST_F(GameLoopTest, AReachedFirstWaypointGoesOnAtOnceToTheSecond) {
  OneFloorTriangle();
  // Beside it, one edge shared, and bent up past its corner (600,100), so that no straight
  // line joins the two.
  WalkTriangles.t[1] = {300, 400, 600, 100, 700, 50, 0, 0};
  WalkTriangles.count = 2;
  UpdateWalkTriangleRanges();
  StartScene();
  HeroState = {150.0f, 120.0f};
  // A scale so large that every waypoint counts as reached at once.
  HeroMotion.scale = 100.0f;
  SceneView.sceneWidth = 1024;
  SetView(400);  // the point in view, away from the scroll edges
  ClickAt(670, 70);
  ASSERT_GE(WalkPath.count, 3);
  EXPECT_EQ(WalkPath.current, 2);
  EXPECT_EQ(HeroState.x, WalkPath.p[2].x) << "placed on the second waypoint";
  EXPECT_EQ(HeroState.y, WalkPath.p[2].y);
  if (WalkPath.count == 3) {
    EXPECT_EQ(HeroWalk.advance, 0);
  }
}

TEST_F(GameLoopTest, NoWalkWithAPersonNextToTheHeroOrAnotherVerbOrWalkingLocked) {
  OneFloorTriangle();
  StartScene();
  HeroState = {300.0f, 150.0f};
  // A person whose nearness check is on stands beside the hero.
  Persons.count = 1;
  Persons.p[0].nearnessCheck = 1;
  Persons.p[0].x = 305.0f, Persons.p[0].y = 150.0f;
  WalkPath.count = 0;
  ClickAt(310, 160);
  EXPECT_EQ(WalkPath.count, 0) << "no route planned";
  EXPECT_EQ(ClickArmed, 0) << "the click is used up all the same";

  Persons.p[0].nearnessCheck = 0;
  RunFrame();  // the button is up: armed again
  PlayState.walkingAllowed = 0;
  ClickAt(310, 160);
  EXPECT_EQ(WalkPath.count, 0);

  PlayState.walkingAllowed = 1;
  VerbState.chosenVerb = 2;  // as the verb menu leaves it
  VerbState.verb = 2;
  ClickAt(310, 160);
  EXPECT_EQ(WalkPath.count, 0);
}

TEST_F(GameLoopTest, HeldItemsGetADefaultReplyOrGoBack) {
  const int16_t safe = AddMacro("KLUCZ-SEJF", {Log(1)});
  StartScene();
  AreaOver(0, "DRZWI", 100, 100);  // nothing for the key there
  AreaOver(1, "SEJF", 300, 300);
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  CopyText(VerbState.heldName, "KLUCZ");
  ClickAt(100, 100);
  EXPECT_EQ(DefaultReplyBusy, 1) << "the hero says a default reply";
  EXPECT_EQ(HeldItemUsed, 1);
  EXPECT_FALSE(Logged("ReturnHeldToolToInventory"));

  platform::TraceLog().clear();
  RunFrame();
  ClickAt(500, 100);  // on no area
  EXPECT_TRUE(HasInventoryItem("KLUCZ")) << "the item goes back into the inventory";
  EXPECT_EQ(ClickArmed, 0);
  for (InventorySlot& slot : InventorySlots) slot.occupied = 0;
  VerbState.held = 1;  // taken again
  VerbState.verb = kVerbHeld;
  CopyText(VerbState.heldName, "KLUCZ");

  platform::TraceLog().clear();
  RunFrame();
  DefaultReplyBusy = 0;
  DefaultReplyWanted = 1;
  const int16_t reply = DefaultReplies.index;
  ClickAt(300, 300);
  EXPECT_TRUE(Active(safe));
  EXPECT_EQ(DefaultReplies.index, reply) << "the item's macro took the click";
  EXPECT_FALSE(HasInventoryItem("KLUCZ"));
  EXPECT_EQ(DefaultReplyWanted, 0);
}

TEST_F(GameLoopTest, LockedInputTakesNoClicks) {
  AddMacro("CUT", {{opcode::DONOTHING, "", 50}});
  StartScene();
  const int16_t door = AddMacro("POKAZANIE-DRZWI", {});
  StartEventMacro("CUT");
  AreaOver(0, "DRZWI");
  VerbState.keepPointer = 1;  // the pointer stays, the clicks still do nothing
  ClickAt(100, 100);
  EXPECT_FALSE(Active(door));
}

TEST_F(GameLoopTest, AClickWhileTheAimWheelWasOpenInTheFrameIsNotAClick) {
  const int16_t door = AddMacro("POKAZANIE-DRZWI", {});
  StartScene();
  AreaOver(0, "DRZWI");
  PlayScreen.aimWheelOpen = 1;
  ClickAt(100, 100);
  EXPECT_FALSE(Active(door));
}

// ---------------------------------------------------------------- cursors

TEST_F(GameLoopTest, ExitAreasTurnThePointerIntoExitCursors) {
  StartScene();
  struct Row {
    const char* area;  // the exit area under the pointer; "" none
    int16_t verb;
  };
  const Row rows[] = {{"LEWO", 10}, {"PRAWO", 11}, {"DOL", 13}, {"TO_IN", 14},
                      {"UP", 15},   {"TO_OUT", 17}, {"", 0}};
  for (const Row& r : rows) {
    Renew(SceneAreas);
    if (r.area[0]) AreaOver(0, r.area);
    RunFrame();
    EXPECT_EQ(VerbState.verb, r.verb) << r.area;
  }
  AreaOver(0, "LEWO");
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbHeld) << "not while an item is held";
  EXPECT_STREQ(VerbState.exitName, "LEWO");

  // A dialogue choice waits: the pointer stays the pointing one over the exit.
  VerbState.held = 0;
  CopyText(VerbState.heldName, "");
  VerbState.verb = VerbState.chosenVerb = kVerbPointing;
  DialogChoice.pending = 1;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbPointing) << "not while a dialogue choice waits";
  DialogChoice.pending = 0;
  RunFrame();
  EXPECT_EQ(VerbState.verb, 10) << "the exit cursor once the choice is made";
}

// A narrow scene, whose background the screen shows whole, has no scroll arrows: the pointer
// at its edges keeps its verb.
TEST_F(GameLoopTest, ANarrowSceneShowsNoScrollCursors) {
  SceneView.wide = 0;
  SceneView.minScroll = 0;
  SceneView.maxScroll = 376;  // as a narrow scene's description leaves it
  StartScene();
  for (int32_t x : {0, 29, 611, 639}) {
    InputState.mouseX = x;
    RunFrame();
    EXPECT_EQ(VerbState.verb, 0) << "at x " << x;
  }
}

TEST_F(GameLoopTest, ScrollCursorsAtTheViewsEdges) {
  SceneView.wide = 1;
  SceneView.minScroll = 0;
  SceneView.maxScroll = 376;
  StartScene();
  DisplayState.ViewX = 0;  // at the left limit the zone shows no arrow: nothing lies beyond
  InputState.mouseX = 10;
  RunFrame();
  EXPECT_EQ(VerbState.verb, 0) << "no scroll-left arrow at the view's left limit";
  DisplayState.ViewX = 100;
  InputState.mouseX = 110;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbScrollLeft);
  InputState.buttons = 1;
  RunFrame();
  InputState.buttons = 0;
  EXPECT_EQ(PlayState.scrollRequest, -1) << "the scroll walk asks to scroll left";
  InputState.mouseX = 400;
  RunFrame();
  EXPECT_EQ(VerbState.verb, 0) << "back to the verb it replaced";
  InputState.mouseX = 711;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbScrollRight);
  DisplayState.ViewX = 376;  // at the limit the zone still shows the cursor...
  InputState.mouseX = 376 + 611;
  GameClock.scrolled = 1;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbScrollRight);
  GameClock.scrolled = 0;  // ...until the view has stopped
  RunFrame();
  EXPECT_EQ(VerbState.verb, 0);
}

// The frame picture round a held item's target: its top-left corner 24 pixels left of and
// 20 rows above the mouse, on the screen the player sees; nowhere while the item is over
// nothing, a verb of its own is on, or a text or a dialogue choice waits.
TEST_F(GameLoopTest, TheFramePictureSurroundsAHeldItemsTarget) {
  constexpr uint16_t kScene = 0x2104, kFrame = 0x0F0F, kIcon = 0x5555;
  constexpr int16_t kFrameW = 48, kFrameH = 40;
  StartScene();
  MemoryScreen memory;
  memory.Attach(kScene);
  const std::vector<uint8_t> frame =
      datakit::WritePicture16(kFrameW, kFrameH,
                              std::vector<uint16_t>(size_t(kFrameW) * kFrameH, kFrame));
  std::copy(frame.begin(), frame.end(), InterfacePictures.frame[0]);
  InterfacePictures.frameObject =
      AddSprite(InterfacePictures.frame[0], 1999, kKeepScale, 0, 0, 1016, 480, 0);
  const std::vector<uint8_t> icon = datakit::WritePicture16(8, 8, std::vector<uint16_t>(64, kIcon));
  std::copy(icon.begin(), icon.end(), VerbState.heldPicture.begin());
  VerbState.heldIcon = VerbState.heldPicture.data();
  // The tilting pointer's frames, shown while a text or a choice waits.
  for (auto& p : InterfacePictures.pointerFrames.slot)
    std::copy(icon.begin(), icon.end(), p.begin());
  AddMacro("KLUCZ-SEJF", {});
  InputState.PointerInside = 1;  // the system pointer over the window: the hover runs

  struct Row {
    const char* what;
    const char* area;  // under the pointer, "" none
    bool held, text, choice;
    bool shown;
  } rows[] = {
      {"a held item over its target", "SEJF", true, false, false, true},
      {"a held item over nothing", "", true, false, false, false},
      {"the pointing verb over the target", "SEJF", false, false, false, false},
      {"a text on the screen", "SEJF", true, true, false, false},
      {"a dialogue choice waiting", "SEJF", true, false, true, false},
      {"over the target again", "SEJF", true, false, false, true},
  };
  const int16_t mx = 300, my = 200;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Area 0 of the scene, pointable since the scene pass, over the whole screen or gone.
    AreaOver(0, r.area);
    SceneAreas.a[0].triangleCount = r.area[0] ? 1 : 0;
    VerbState.held = r.held;
    VerbState.verb = r.held ? kVerbHeld : kVerbPointing;
    VerbState.chosenVerb = VerbState.verb;
    CopyText(VerbState.heldName, r.held ? "KLUCZ" : "");
    SubtitleState.textShown = r.text;
    GameClock.textTimeout = r.text ? 1000 : 0;
    DialogChoice.pending = r.choice;
    InputState.mouseX = mx;
    InputState.mouseY = my;
    GameClock.cursorCountdown = 0;  // the cursor's frame is due: the held item's icon shows
    RunFrame();
    // The presents after the frame: a verb change zooms the pointer first, then the hover.
    GameScreenHook();
    for (int i = 0; i < 100 && PointerState.zoomRunning; ++i) GameScreenHook();
    GameScreenHook();
    GameClock.cursorCountdown = 0;
    RunFrame();
    std::vector<std::pair<int, int>> framePixels;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (memory.screen[size_t(y) * kBackBufferWidth + size_t(x)] == kFrame)
          framePixels.push_back({x, y});
    if (!r.shown) {
      EXPECT_TRUE(framePixels.empty()) << framePixels.size() << " frame pixels from "
                                       << framePixels[0].first << "," << framePixels[0].second;
      continue;
    }
    ASSERT_FALSE(framePixels.empty());
    int left = 640, top = 480, right = -1, bottom = -1;
    for (const auto& [x, y] : framePixels) {
      left = std::min(left, x), top = std::min(top, y);
      right = std::max(right, x), bottom = std::max(bottom, y);
    }
    EXPECT_EQ(left, mx - 24);
    EXPECT_EQ(top, my - 20);
    EXPECT_EQ(right, mx - 24 + kFrameW - 1);
    EXPECT_EQ(bottom, my - 20 + kFrameH - 1);
  }
  SubtitleState.textShown = 0;
  DialogChoice.pending = 0;
  DisplayState.ScreenPixels = nullptr;
  ScreenObjectList.ScreenBackground = ScreenObjectList.CompositionBackground = nullptr;
}

// A macro's CURSORAS gives the shooting verb while the aim wheel is open; the pointer then
// goes into a scroll zone and out again: the wheel is still open, so it points.
TEST_F(GameLoopTest, LeavingAScrollZoneWithTheAimWheelOpenPoints) {
  constexpr uint16_t kCursorAs = 83;
  SceneView.wide = 1;
  SceneView.minScroll = 0;
  SceneView.maxScroll = 376;
  Options.BulletOnOff = 1;
  AddMacro("CELUJ", {{opcode::UNLOCK}, {kCursorAs, "X"}});  // a macro that leaves the pointer free
  StartScene();
  DisplayState.ViewX = 100;
  InputState.mouseX = 400;
  RunFrame();
  InputState.buttons = 2;  // the right button opens the wheel
  RunFrame();
  InputState.buttons = 0;
  ASSERT_EQ(PlayScreen.aimWheelOpen, 1);
  ASSERT_EQ(VerbState.verb, kVerbPointing);
  ASSERT_TRUE(StartEventMacro("CELUJ"));
  RunFrame();  // UNLOCK
  RunFrame();  // CURSORAS
  ASSERT_EQ(VerbState.verb, kVerbShoot);
  ASSERT_EQ(PlayScreen.aimWheelOpen, 1);
  InputState.mouseX = 110;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbScrollLeft);
  InputState.mouseX = 400;
  RunFrame();
  EXPECT_EQ(PlayScreen.aimWheelOpen, 1);
  EXPECT_EQ(VerbState.verb, kVerbPointing) << "the wheel is open: not the verb it replaced";

  // With the wheel closed the zone gives back the verb it replaced.
  HideAimOverlays();
  VerbState.verb = VerbState.chosenVerb = kVerbShoot;  // as the wheel's chamber gives it
  InputState.mouseX = 110;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbScrollLeft);
  InputState.mouseX = 400;
  RunFrame();
  EXPECT_EQ(VerbState.verb, kVerbShoot);
  Options.BulletOnOff = 0;
}

// ---------------------------------------------------------------- idle gestures

TEST_F(GameLoopTest, StandingStillLongPlaysAnIdleGestureAndTheNextComes801FramesLater) {
  StartScene();
  PlayState.idleFrames = 1499;
  RunFrame();
  EXPECT_FALSE(Logged("StartHeroInsertion KLFR 1 970"));
  RunFrame();
  EXPECT_TRUE(Logged("StartHeroInsertion KLFR 1 970")) << "past 1500 still frames";
  EXPECT_EQ(InsertionPlayback.idleGesture, 1);
  EXPECT_EQ(PlayState.idleFrames, 700);
  int frames = 0;
  do {
    platform::TraceLog().clear();
    RunFrame();
    ++frames;
  } while (!Logged("StartHeroInsertion KLFR 1 970") && frames < 2000);
  EXPECT_EQ(frames, 801) << "the count starts again at 700";
}

TEST_F(GameLoopTest, IdleGesturesByPoseSetAndCostume) {
  StartScene();
  struct Row {
    int16_t costume, pose, facing, gun, randomBit;
    const char* entry;
    int32_t idleAfter;
  };
  const Row rows[] = {
      {0, 0, 1, 0, 0, "StartHeroInsertion KLFR 1 970", 700},
      {0, 0, -1, 1, 0, "StartHeroInsertion KOLT 1 985", 700},
      {0, 0, 1, 1, 1, "StartHeroInsertion KLFR 1 970", 700},
      {0, 1, -1, 0, 0, "StartHeroInsertion KLPRO -1 1000", 700},
      {0, 2, -1, 0, 0, "StartHeroInsertion KLTYL 1 975", 700},
      {0, 3, -1, 0, 0, "StartHeroInsertion MONETA -1 980", 700},
      {0, 3, 1, 0, 1, "StartHeroInsertion 34PKL 1 980", 700},
      {0, 4, -1, 0, 0, "StartHeroInsertion 34TKL -1 1000", 700},
      {1, 0, 1, 0, 0, "FaceHeroByName LD 1", 1501},
      {1, 2, 1, 0, 0, "FaceHeroByName LD 1", 1501},
      {1, 4, -1, 0, 0, "FaceHeroByName LD 1", 1501},
      {1, 1, -1, 0, 0, "FaceHeroByName RD 1", 1501},
      {1, 4, 1, 0, 0, "FaceHeroByName RD 1", 1501},
      {1, 3, -1, 0, 0, "StartHeroInsertion MOW34 -1 1000", 700},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.entry);
    SetGameVariable("VOSKISWOJ", r.costume);
    SetGameVariable("GUN", r.gun);
    HeroMotion.poseSet = r.pose;
    HeroMotion.facing = r.facing;
    HeroMotion.turning = 0;
    MacroRandomSource = r.randomBit ? +[] { return 1; } : +[] { return 0; };
    PlayState.idleFrames = 1500;
    platform::TraceLog().clear();
    RunFrame();
    const std::string entry = r.entry;
    if (entry.rfind("FaceHeroByName ", 0) == 0) {
      // The hero turns to the named diagonal and is drawn standing.
      const HeroPose pose = PoseFromName(entry.substr(15, entry.size() - 17).c_str());
      EXPECT_EQ(HeroMotion.poseSet, pose.poseSet);
      EXPECT_EQ(HeroMotion.facing, pose.facing);
    } else {
      EXPECT_TRUE(Logged(r.entry));
    }
    EXPECT_EQ(PlayState.idleFrames, r.idleAfter);
  }
  // The second costume's profile: a gesture mark but no insertion.
  SetGameVariable("VOSKISWOJ", 1);
  HeroMotion.poseSet = 2;
  HeroMotion.facing = -1;
  PlayState.idleFrames = 1500;
  InsertionPlayback.idleGesture = 0;
  platform::TraceLog().clear();
  RunFrame();
  EXPECT_EQ(InsertionPlayback.idleGesture, 1);
  EXPECT_EQ(PlayState.idleFrames, 700);
}

TEST_F(GameLoopTest, InputMovesAndPausesKeepTheHeroFromIdling) {
  StartScene();
  PlayState.idleFrames = 1500;
  InputState.mouseX = InputState.mouseX + 1;
  RunFrame();
  EXPECT_EQ(PlayState.idleFrames, 0) << "the mouse moved";
  PlayState.idleFrames = 1500;
  PlayState.macrosPaused = 1;
  RunFrame();
  PlayState.macrosPaused = 0;
  EXPECT_EQ(PlayState.idleFrames, 1500) << "a paused game does not count";
  HeroMotion.turning = 1;
  RunFrame();
  EXPECT_EQ(PlayState.idleFrames, 1501) << "no gesture while the hero turns";
  HeroMotion.turning = 0;
  PlayState.noSaveScene = 1;
  RunFrame();
  EXPECT_EQ(PlayState.idleFrames, 1502) << "none in a scene without saves";
}

// ---------------------------------------------------------------- the restored hero

// A wide scene read by the scene loader from an archive whose background is `width` pixels
// wide and one colour, with the view where the scene starts.
constexpr uint16_t kStreetColour = 0x3A6C;
constexpr uint16_t kStreetHeight = 480;
void LoadWideScene(uint16_t width) {
  datakit::PakLayout pak;
  pak.entries.push_back(datakit::ScrambledTextEntry("SC001.CCG", "[grafiki] TLO.BM+ 0"));
  pak.entries.push_back(datakit::PakEntry(
      "TLO.BM", datakit::WritePicture16(width, kStreetHeight,
                                        std::vector<uint16_t>(size_t{width} * kStreetHeight,
                                                              kStreetColour))));
  CloseAllPaks();
  ASSERT_TRUE(datakit::WritePak("SCENE.PHK", pak));
  GameArchives.scene = OpenPak("SCENE.PHK", nullptr);
  ASSERT_GE(GameArchives.scene, 0);
  EnsureSceneRegions();
  ParseSceneDescription("SC001.CCG");
  // What the whole scene load does next: the renderer draws from the picture just read.
  ScreenObjectList.ScreenBackground = SceneRegions.background;
  ScreenObjectList.CompositionBackground = SceneRegions.background;
}

TEST_F(GameLoopTest, ARestoredHeroTakesHisPlaceAndTheViewFollowsHim) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_loop_restore"));
  struct Row {
    float x;
    uint16_t backgroundWidth;  // of the wide scene's picture, as the loader reads it
    int32_t viewBefore, viewAfter;
  };
  const Row rows[] = {
      {700.0f, 1000, 0, 360}, {600.0f, 1000, 200, 0}, {700.0f, 1016, 0, 376},
      {700.0f, 1003, 0, 360}, {700.0f, 640, 0, 0},    {650.0f, 1000, 0, 0},
      {700.0f, 1000, 100, 100}, {900.0f, 1000, 0, 360}, {900.0f, 1016, 0, 376},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    SCOPED_TRACE(r.backgroundWidth);
    LoadWideScene(r.backgroundWidth);
    SceneView.startScroll = uint16_t(r.viewBefore);  // the redraw shows the scene there
    DisplayState.ViewX = r.viewBefore;
    SceneView.scrollPosition = uint16_t(r.viewBefore);
    PlayState.positionRestored = 1;
    HeroRestore = {r.x, 300.0f, 0.8f, 3, -1};
    HeroMotion.standingPose = -1;
    platform::TraceLog().clear();
    RunScenePass();
    EXPECT_EQ(HeroState.x, r.x);
    EXPECT_EQ(HeroState.y, 300.0f);
    EXPECT_EQ(HeroMotion.scale, 0.8f);
    EXPECT_EQ(HeroMotion.poseSet, 3);
    EXPECT_EQ(HeroMotion.facing, -1);
    EXPECT_EQ(HeroMotion.standingPose, 3) << "drawn standing, sorted";
    EXPECT_EQ(HeroMotion.standingFacing, -1);
    EXPECT_EQ(DisplayState.ViewX, r.viewAfter);
    EXPECT_EQ(SceneView.scrollPosition, r.viewAfter);
  }
}

// A save taken in the middle of the running scene, with the game's variables and the hero at
// (x, 310), as SAVEGAME/LOAD.sav of the current folder; the scene's archive beside it.
void WriteMidSceneSave(float x) {
  datakit::SaveFile save;
  save.variableCount = GameVariableTable.count;
  for (int16_t i = 0; i < GameVariableTable.count; ++i)
    save.values[size_t(i)] = uint16_t(ReadVariable(i));
  save.midScene = 1;
  save.x = x;
  save.y = 310.0f;
  save.scale = 0.8f;
  save.poseSet = 3;
  save.facing = -1;
  PutSceneArchive(save.scene);
  const std::vector<uint8_t> bytes = datakit::WriteSaveFile(save);
  std::ofstream("SAVEGAME/LOAD.sav", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A save loaded with the hero at the right of a wide street whose picture is 1000 pixels
// wide: the window's right columns show the street, not what lies past its end.
TEST_F(GameLoopTest, ASaveAtTheRightOfANarrowerWideSceneShowsOnlyItsPicture) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_loop_street"));
  std::filesystem::create_directory("SAVEGAME");
  StartScene();
  WriteMidSceneSave(900.0f);
  ASSERT_TRUE(ReadSaveGame(".\\SAVEGAME\\LOAD.sav"));
  std::vector<uint16_t> backBuffer(size_t(kBackBufferWidth) * kBackBufferHeight, 0);
  DisplayState.ScreenPixels = backBuffer.data();
  DisplayState.ScreenPitch = kBackBufferWidth;
  LoadWideScene(1000);
  ASSERT_EQ(SceneView.wide, 1);
  RunScenePass();
  EXPECT_EQ(HeroState.x, 900.0f);
  RunFrame();
  // The window shows 640 columns of the back buffer from the view offset.
  const uint16_t* screen = DisplayState.ScreenPixels;
  ASSERT_NE(screen, nullptr);
  const int32_t view = DisplayState.ViewX;
  ASSERT_LE(view + 640, kBackBufferWidth);
  int black = 0, street = 0;
  for (int32_t y = 0; y < 480; y += 8)
    for (int32_t x = 624; x < 640; ++x) {
      const uint16_t pixel = screen[size_t(y) * DisplayState.ScreenPitch + size_t(view + x)];
      black += pixel == 0;
      street += pixel == kStreetColour;
    }
  EXPECT_EQ(black, 0) << "view at " << DisplayState.ViewX;
  EXPECT_GT(street, 0);
  EXPECT_LE(DisplayState.ViewX + 640, 1000);
  DisplayState.ScreenPixels = nullptr;
}

TEST_F(GameLoopTest, ARestoredHeroIsDrawnAtTheSavedScale) {
  // Where he stands the perspective gives about 0.25; the save says 0.8.
  ScenePerspective.horizon = 240;
  WalkDepth.horizon = 240;
  ScenePerspective.baseY = 480;
  ScenePerspective.factor = 1.0f;
  const std::vector<uint8_t> pose = datakit::WritePackedPicture8(
      100, 50, datakit::Palette128{0, 0xFFFF}, std::vector<uint8_t>(5000, 2));
  StandingPose& standing = HeroCostume.standing[3];
  std::copy(pose.begin(), pose.end(), standing.picture.begin());
  standing.bytes = uint32_t(pose.size());
  PlayState.positionRestored = 1;
  HeroRestore = {400.0f, 300.0f, 0.8f, 3, 1};
  RunScenePass();
  const int16_t hero = FindSprite(HeroMotion.heroObject);
  ASSERT_GE(hero, 0);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(hero)].Width, 80) << "100 x 0.8, not 100 x 0.25";
  EXPECT_EQ(ScreenObjectList.Objects[size_t(hero)].Height, 40);
  EXPECT_EQ(HeroMotion.scale, 0.8f);
  EXPECT_EQ(HeroMotion.fixedScale, 0) << "the scale is only held for the redraw";
  standing.bytes = 0;
  Renew(ScenePerspective);
  Renew(WalkDepth);
}

TEST_F(GameLoopTest, ARestoredPositionOutsideTheSceneIsKeptInside) {
  HeroRestore = {std::numeric_limits<float>::quiet_NaN(), 9999.0f, 40.0f, 7, 3};
  PlayState.positionRestored = 1;
  RunScenePass();
  EXPECT_EQ(HeroState.x, 320.0f);
  EXPECT_EQ(HeroState.y, 480.0f);
  EXPECT_EQ(HeroMotion.scale, 1.0f);
  EXPECT_EQ(HeroMotion.poseSet, 0);
  EXPECT_EQ(HeroMotion.facing, 1);
}

TEST_F(GameLoopTest, NoRestoredPlaceInASceneWithoutSaves) {
  CopyText(SceneChangeRequest.sceneName, "SC000D.CCG");
  PlayState.positionRestored = 1;
  HeroRestore = {700.0f, 300.0f, 0.8f, 3, -1};
  HeroMotion.standingPose = -1;
  RunScenePass();
  EXPECT_EQ(HeroState.x, 320.0f);
  EXPECT_EQ(HeroMotion.standingPose, -1) << "not drawn standing";
}

// A save loaded during a frame, then another frame before the scene is left: that frame's
// snapshot of the hero must not move the place the scene pass restores.
TEST_F(GameLoopTest, ALoadedPlaceOutlivesTheNextFramesSnapshot) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_loop_load"));
  std::filesystem::create_directory("SAVEGAME");
  StartScene();
  WriteMidSceneSave(500.0f);
  HeroState.x = 150.0f;
  HeroState.y = 350.0f;

  ASSERT_TRUE(ReadSaveGame(".\\SAVEGAME\\LOAD.sav"));
  RunFrame();
  EXPECT_EQ(SaveSnapshot.x, 150.0f) << "the frame took the hero where he stands";
  RunScenePass();
  EXPECT_EQ(HeroState.x, 500.0f);
  EXPECT_EQ(HeroState.y, 310.0f);
  EXPECT_EQ(HeroMotion.scale, 0.8f);
  EXPECT_EQ(HeroMotion.poseSet, 3);
  EXPECT_EQ(HeroMotion.facing, -1);
}

// ---------------------------------------------------------------- dialogue choices

class DialogueChoiceTest : public GameLoopTest {
 protected:
  void SetUp() override {
    GameLoopTest::SetUp();
    AnswerGroups.count = 2;
    AnswerGroups.g[1].firstIndex = 2;
    AnswerGroups.g[1].count = 2;
    DialogLines.count = 4;
    CopyText(DialogLines.l[3].text, "Hello there");
    CopyText(DialogLines.l[3].voice, "D003.SND");
    DialogLines.l[3].width = 200;
    StartScene();
    DisplayState.ViewX = 40;
    DialogChoice.pending = 1;
    DialogChoice.group = 1;
    Options.DialogOnOff = 1;
  }
  // The player lets go of the button over the pressed choice of the line at `offset`.
  static void ReleaseOverChoice(int16_t offset) {
    DialogChoiceListData& d = DialogChoiceList;
    d.count = 1;
    d.c[0] = TextChoice{};
    d.c[0].object = 999;
    d.c[0].offset = offset;
    d.pressed = 0;
    ScreenObjectList.PointerHitList.Count = 1;
    ScreenObjectList.PointerHitList.Ids[0] = 999;
    InputState.mouseX = 300;
    InputState.mouseY = 300;
    InputState.buttons = 0;
  }
  static const ScreenObject* Subtitle() {
    const int16_t i = SubtitleState.picture ? FindSprite(SubtitleState.objectId) : int16_t(-1);
    return i >= 0 ? &ScreenObjectList.Objects[size_t(i)] : nullptr;
  }
};

TEST_F(DialogueChoiceTest, TheChosenLineIsSpokenOnTheSideTheDialogueNamed) {
  CopyText(DialogChoice.side, "LEFT");
  ReleaseOverChoice(1);
  RunFrame();
  EXPECT_EQ(GroupAnswers[1], 1);
  EXPECT_EQ(DialogChoice.pending, 0);
  EXPECT_STREQ(SubtitleState.speechText, "Hello there");
  EXPECT_EQ(SubtitleState.textShown, 1);
  EXPECT_EQ(GameClock.textTimeout, 11 * 3 + 200);
  EXPECT_EQ(TalkingHeadState.mouthLength, 11) << "no sound: the simple sequence";
  EXPECT_FLOAT_EQ(TalkingHeadState.duration, 1.1f);
  const ScreenObject* s = Subtitle();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->X, 41) << "centred on the view's left edge, held one pixel inside";
  EXPECT_EQ(s->Y, 140);
  EXPECT_EQ(s->Width, 200);
  EXPECT_EQ(TalkingHeadState.speakingSide, 'L');
  EXPECT_EQ(TalkingHeadState.left.speaking, 1);
}

uint8_t GiveUpOnErrors(int8_t, const char*) { return 0; }

// The chosen line's voice from the scene archive, one second long: it is spoken at volume 64
// (the talk volume 32 makes that half of full on the channel) on the dialogue's side, and the
// mouth moves at the pace of that second over the letters' sequence, 13 ms a step.
TEST_F(DialogueChoiceTest, TheChosenLinesVoiceIsSpokenAtVolume64AndPacesTheMouth) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_loop_voice"));
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  AppState.soundAvailable = 1;
  Options.TalkVol = 32;
  datakit::PakLayout pak;
  pak.entries.push_back(
      datakit::PakEntry("D003.S22", datakit::PackedSampleFile(std::vector<int16_t>(22050, 300))));
  ASSERT_TRUE(datakit::WritePak("VOICES.PHK", pak));
  const auto savedArchives = GameArchives;
  GameArchives.scene = OpenPak("VOICES.PHK", &GiveUpOnErrors);
  ASSERT_GE(GameArchives.scene, 0);

  CopyText(DialogChoice.side, "LEFT");
  ReleaseOverChoice(1);
  RunFrame();
  EXPECT_EQ(GroupAnswers[1], 1);
  EXPECT_EQ(EffectChannelState[1].sampleId, -2) << "a spoken line on the left channel";
  EXPECT_EQ(EffectChannelState[1].volume, 64);
  const platform::AudioBufferId id = SoundChannels[1].buffer.load();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * 32)) << "64 x 32 / 64";
  EXPECT_EQ(IsChannelPlaying(1), 1);
  EXPECT_FLOAT_EQ(LineDuration, 1.0f) << "44,100 bytes";
  EXPECT_EQ(TalkingHeadState.mouthLength, 28) << "the letters' sequence of \"Hello there\"";
  EXPECT_FLOAT_EQ(TalkingHeadState.mouthInterval, 1.0f / (28 * 0.013f));
  EXPECT_FLOAT_EQ(TalkingHeadState.nextMouthTime, 1.0f / (28 * 0.013f));

  StopChannel(1);
  CloseAllPaks();
  GameArchives = savedArchives;
  ShutdownSound();
  AppState.soundAvailable = 0;
}

TEST_F(DialogueChoiceTest, AnyOtherSideIsTheRight) {
  CopyText(DialogChoice.side, "RIGHT");
  ReleaseOverChoice(0);
  RunFrame();
  EXPECT_EQ(GroupAnswers[1], 0);
  EXPECT_EQ(Subtitle(), nullptr) << "line 2 has no text and no width";
  EXPECT_EQ(TalkingHeadState.speakingSide, 'R');
  EXPECT_EQ(TalkingHeadState.lipSync, 0) << "no text and no portrait: it ends in its frame";
}

TEST_F(DialogueChoiceTest, NoPickYetKeepsTheChoiceWaiting) {
  RunFrame();
  EXPECT_EQ(GroupAnswers[1], -1);
  EXPECT_EQ(DialogChoice.pending, 1);
  ClickArmed = 0;
  ReleaseOverChoice(1);
  RunFrame();  // the button is up, so the frame arms it again before the choice
  EXPECT_EQ(GroupAnswers[1], 1);
  EXPECT_EQ(DialogChoice.pending, 0);
}

TEST_F(DialogueChoiceTest, AChoiceOutsideItsGroupsLinesSpeaksNothing) {
  ReleaseOverChoice(7);
  RunFrame();
  EXPECT_EQ(GroupAnswers[1], 7);
  EXPECT_EQ(SubtitleState.textShown, 0);
}

// ---------------------------------------------------------------- talking heads

TEST_F(GameLoopTest, IdleHeadsBlinkOnTheirOwnBeat) {
  StartScene();
  // Face 2's three eyes are one pixel each, told apart by colour, drawn at (10, 42) of the
  // heads' pictures.
  const uint16_t colours[3] = {0x0E00, 0x0E01, 0x0E02};
  std::vector<std::vector<uint8_t>> eyes;
  Faces.count = 3;
  for (size_t i = 0; i < 3; ++i) {
    datakit::Palette128 palette{};
    palette[1] = colours[i];
    eyes.push_back(datakit::WritePackedPicture8(1, 1, palette, {2}));
  }
  for (size_t i = 0; i < 3; ++i) {
    Faces.f[2].eyes[i] = eyes[i].data();
    Faces.f[2].eyeBytes[i] = uint32_t(eyes[i].size());
  }
  Faces.f[2].eyeY = 40;
  std::vector<uint8_t> right(4 + 132 * 132 * 2), left(4 + 132 * 132 * 2);
  GameArena.rightHead = right.data();
  GameArena.leftHead = left.data();
  auto eye = [](const std::vector<uint8_t>& head) {
    const uint8_t* p = head.data() + 4 + (42 * 132 + 10) * 2;
    return uint16_t(p[0] | p[1] << 8);
  };
  TalkingHeadState.right.face = 2;
  TalkingHeadState.right.eyeX = 10;
  GameLoopState.rightBlinkCounter = 159;
  std::vector<uint16_t> seen;
  for (int i = 0; i < 31; ++i) {
    RunFrame();
    if (i == 0) {
      EXPECT_EQ(TalkingHeadState.right.blinking, 1);
    }
    seen.push_back(eye(right));
  }
  std::vector<uint16_t> want;
  for (int k : {0, 1, 2, 1, 0}) want.insert(want.end(), 5, colours[k]);
  want.insert(want.end(), 6, colours[0]);  // drawn no more
  EXPECT_EQ(seen, want);
  EXPECT_EQ(TalkingHeadState.right.blinking, 0);

  TalkingHeadState.left.face = 2;
  TalkingHeadState.left.eyeX = 10;
  TalkingHeadState.left.speaking = 1;
  GameLoopState.leftBlinkCounter = 149;
  RunFrame();
  EXPECT_EQ(eye(left), 0) << "a speaking side does not blink";
  Faces.f[2] = Face{};
  GameArena.rightHead = GameArena.leftHead = nullptr;
}

TEST_F(GameLoopTest, LipSyncStepsByTheSpeechClock) {
  StartScene();
  TalkingHeadState.lipSync = 1;
  TalkingHeadState.textOnly = 1;  // steps counted, nothing drawn
  TalkingHeadState.mouthLength = 100;
  TalkingHeadState.mouthInterval = 2.5f;
  TalkingHeadState.nextMouthTime = 2.5f;
  GameClock.speechClock = 6;
  RunFrame();
  EXPECT_EQ(TalkingHeadState.mouthPosition, 2) << "steps at 2.5 and 5.0";
  EXPECT_EQ(TalkingHeadState.nextMouthTime, 7.5f);
  TalkingHeadState.mouthInterval = 0.0f;
  RunFrame();
  EXPECT_EQ(TalkingHeadState.mouthPosition, 3) << "an empty sequence steps once a frame";
}

TEST_F(GameLoopTest, TheSceneStartDropsThePreviousScenesScriptShadows) {
  PersonShadows.p[0] = {};
  PersonShadows.p[0].scriptPlaced = 1;
  HeroShadows.scriptPlaced = 1;
  AnimaShadowTies[0].on = 1;
  ShadowSettings.clipWindowElement = 0;
  StartScene();
  EXPECT_EQ(PersonShadows.p[0].scriptPlaced, 0);
  EXPECT_EQ(HeroShadows.scriptPlaced, 0);
  EXPECT_EQ(AnimaShadowTies[0].on, 0);
  EXPECT_EQ(ShadowSettings.clipWindowElement, -1);
}

}  // namespace
