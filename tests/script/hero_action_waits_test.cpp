// The waits of the hero's action commands (PICKUP, GIVE, SHOOTF, SLAPF) over a scene loaded
// through the scene loader with its script compiled: a command waits while its insertion
// plays and goes on at its end; when another insertion takes the hero over in between, the
// wait ends with the action's end only where that can still come (another global insertion),
// and otherwise the command goes on at once instead of waiting for ever; a command that finds
// a wait left behind by a macro that is gone plays its own action.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene/figures_fixture.h"
#include "scene/scene.h"
#include "scene/scene_reset.h"
#include "script/variables.h"

namespace {

class HeroActionWaitTest : public FiguresFixture {
 protected:
  void SetUp() override {
    FiguresFixture::SetUp();
    for (const char* name : {"DONE", "OTHER"}) {
      const int16_t i = GameVariableTable.count++;
      std::memset(GameVariableTable.names[size_t(i)].data(), 0, GameVariableTable.names[0].size());
      std::memcpy(GameVariableTable.names[size_t(i)].data(), name, std::strlen(name));
      GameVariableTable.values[size_t(i)] = 0;
    }
  }

  // The fixture scene with this script, and GLOBAL.ICS with the hero's pick-up, gesture and
  // slap insertions of `lines` lines each; loaded as the game loads a scene, with the hero's
  // and the persons' objects made as at a scene start.
  void Load(const std::string& script, int lines) {
    // Whatever an earlier load left goes, as at a scene change.
    CloseAllPaks();
    GameArchives = {};
    ResetSceneTables();
    Renew(InsertionPlayback);
    Renew(HeroAction);
    Renew(MacroRunState);
    ScreenObjectList.Count = 0;
    for (int16_t i = 0; i < GameVariableTable.count; ++i) GameVariableTable.values[size_t(i)] = 0;
    datakit::FixtureSceneSource source = datakit::FixtureSceneSources();
    source.mcc = script;
    for (const char* name : {"PP_D0", "PP_D1", "DAJE_DO_WYC_DP_D", "KOLT", "BOPRO2"}) {
      datakit::InsertionEntry ins;
      ins.name = name;
      for (int k = 0; k < lines; ++k) {
        datakit::InsertionLineEntry line;
        line.frame = "GW1.PBM";
        line.xRight = line.xLeft = 15;
        line.y = 100;
        line.shadow1X = line.shadow2X = 1000;
        ins.lines.push_back(line);
      }
      source.globalIcs.insertions.push_back(ins);
    }
    datakit::FixtureSceneArchives a = datakit::FixtureScene(source);
    // The global insertions' frame, from the global archive as the game reads it.
    for (const datakit::PakLayoutEntry& e : a.second.entries)
      if (e.name == "GW1.PBM") a.global.entries.push_back(e);
    sceneHookCalls.clear();
    OpenArchive(a.scene, datakit::kFixtureSceneArchive);
    OpenArchive(a.second, datakit::kFixtureSecondArchive, &GameArchives.second);
    OpenArchive(a.resource, datakit::kFixtureResourceArchive, &GameArchives.interface);
    OpenArchive(a.global, datakit::kFixtureGlobalArchive, &GameArchives.global);
    char name[] = "SC001.CCG";
    LoadScene(name);
    ASSERT_TRUE(sceneHookCalls.empty()) << sceneHookCalls[0].name;
    ASSERT_GT(Macros.count, 0);
    CreateHeroAndPersonObjects();
    HeroState.x = 300.0f;
    HeroState.y = 300.0f;
    HeroMotion.scale = 1.0f;
    HeroMotion.fixedScale = 1;
    HeroMotion.frameDelay = 4;
    HeroMotion.poseSet = 0;
    HeroMotion.facing = 1;
  }

  static int16_t Var(const char* name) { return GetGameVariable(name); }

  // One frame: the macro pass, then the figures, each frame with the hero's countdown run
  // out (a loaded machine's frames, each a few ticks long).
  static void Frame() {
    const int16_t count = std::min<int16_t>(Macros.count, kMaxMacros);
    for (int16_t i = 0; i < count; ++i)
      if (Macros.m[size_t(i)].active && MacroRunState.slot[size_t(i)].enabled) ExecMacroCommand(i);
    HeroPass();
  }
  static void Frames(int n) {
    for (int k = 0; k < n; ++k) Frame();
  }
  static void Start(const char* macro) { ASSERT_TRUE(StartEventMacro(macro)) << macro; }
};

// A command waits while its own insertion plays and goes on once it has ended.
TEST_F(HeroActionWaitTest, ACommandWaitsForItsInsertionAndGoesOnAtItsEnd) {
  Load("[INIT]\nUNLOCK\n[A]\nPICKUP 0\nLET DONE 1\n", 4);
  Start("A");
  Frames(3);
  EXPECT_EQ(HeroAction.state, kActionRunning);
  EXPECT_TRUE(InsertionPlayback.active);
  EXPECT_EQ(Var("DONE"), 0) << "still picking up";
  Frames(8);
  EXPECT_EQ(Var("DONE"), 1);
  EXPECT_EQ(HeroAction.state, kActionIdle);
}

// What takes the hero over while a command waits for its action, from another macro: the
// wait ends either way, with the action's end where that can still come.
TEST_F(HeroActionWaitTest, AWaitEndsWhenAnotherInsertionTakesTheHeroOver) {
  struct Row {
    const char* name;
    const char* waiting;    // the macro's waiting command
    const char* takesOver;  // the other macro's command, started once the action plays
    int least, most;        // the frames after the take-over until the command goes on
  } rows[] = {
      // A scene insertion: no global insertion plays any more whose end could end the wait.
      {"RUNINSERTION", "PICKUP 0", "RUNINSERTION VOSK PODNIES 1.0 0 -", 1, 3},
      {"INITFIRST", "PICKUP 0", "INITFIRST VOSK PODNIES 0", 1, 3},
      {"GIVE, then RUNINSERTION", "GIVE 0", "RUNINSERTION VOSK PODNIES 1.0 0 -", 1, 3},
      {"a closing slap, then INITFIRST", "SLAPF 2", "INITFIRST VOSK PODNIES 0", 1, 3},
      // Another global insertion (an idle gesture of the script): the command waits for its
      // end, which is the action's, after its twelve lines.
      {"EXTRA 9", "PICKUP 0", "EXTRA 9", 12, 16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Load(std::string("[INIT]\nUNLOCK\n[A]\n") + r.waiting + "\nLET DONE 1\n[B]\n" + r.takesOver +
             "\nLET OTHER 1\n",
         12);
    if (std::strncmp(r.waiting, "SLAPF", 5) == 0) HeroMotion.poseSet = 1;  // a slap from the side
    Start("A");
    Frames(2);
    ASSERT_EQ(HeroAction.state, kActionRunning);
    ASSERT_EQ(Var("DONE"), 0);
    Start("B");
    int frames = 0;
    while (Var("DONE") == 0 && frames < 100) {
      Frame();
      ++frames;
    }
    EXPECT_GE(frames, r.least);
    EXPECT_LE(frames, r.most) << "the waiting command went on (100: it waits for ever)";
    EXPECT_EQ(HeroAction.state, kActionIdle);
    Frames(40);
    EXPECT_EQ(Var("OTHER"), 1) << "what took over played to its end";
  }
}

// The macro that started an action is stopped while its insertion plays, and a scene
// insertion takes the hero over: the next action command, in another macro, plays its own
// action and waits for it, rather than waiting for ever for one that cannot end.
TEST_F(HeroActionWaitTest, AWaitLeftByAStoppedMacroDoesNotHoldTheNextAction) {
  Load("[INIT]\nUNLOCK\n[A]\nPICKUP 0\nLET DONE 1\n[B]\nDEACTIVEMACRO A\n"
       "RUNINSERTION VOSK PODNIES 1.0 0 -\nLET OTHER 1\n[C]\nPICKUP 1\nLET DONE 2\n",
       4);
  Start("A");
  Frames(2);
  Start("B");
  Frames(8);
  ASSERT_EQ(Var("OTHER"), 1) << "the scene insertion has played";
  ASSERT_EQ(Var("DONE"), 0) << "A was stopped";
  platform::SetTracing(true);
  platform::TraceLog().clear();
  Start("C");
  Frames(2);
  EXPECT_EQ(HeroAction.state, kActionRunning) << "C's own pick-up plays";
  std::vector<std::string> started;
  for (const std::string& e : platform::TraceLog())
    if (e.rfind("StartHeroInsertion ", 0) == 0) started.push_back(e);
  EXPECT_EQ(started, std::vector<std::string>{"StartHeroInsertion PP_D1 1 1000"});
  EXPECT_EQ(Var("DONE"), 0) << "and C waits for it";
  Frames(8);
  EXPECT_EQ(Var("DONE"), 2);
}

}  // namespace
