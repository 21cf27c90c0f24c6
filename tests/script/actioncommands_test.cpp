// The commands of the hero's actions, insertions, costume, cursor and inventory, run from
// compiled one-command scripts: the built-in insertion names by command, pose set, costume
// and facing; the action state of PICKUP, GIVE, SHOOTF and SLAPF against the frame step's
// end of an insertion; INITFIRST's facing codes and starts; EXTRA's values; the verb rows;
// NOHAVETOOL held, carried and absent; and ITEMPRESENT.
#include <cstring>
#include <string>
#include <vector>

#include "common/trace_log.h"
#include "audio/effects.h"
#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "datakit/picture_writer.h"
#include "graphics/sprites.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/scenefiles.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"
#include "script/gamerun.h"

using namespace macro_fixture;

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Variables of the scene.
constexpr int16_t kScratch = 0, kHas = 1, kGun = 2, kSlap = 3, kShoot = 4, kMarzeczy = 5;

// The hero insertions started since the log was cleared, as "NAME FACING FACTOR x 1000".
Strings HeroInsertions() {
  Strings out;
  const std::string prefix = "StartHeroInsertion ";
  for (const std::string& e : platform::TraceLog())
    if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
  return out;
}
using trace_log::Logged;

// A w x h Picture16 of one colour.
Bytes Solid16(uint16_t w, uint16_t h, uint16_t colour) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t(w) * h, colour));
}

int fixedRandom = 0;
int FixedRandom() { return fixedRandom; }

class ActionCommandTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetActionScene();
    compile_scene::FillScene({
        .persons = {"Ann"},
        .elements = {"KEY", "LAMP"},
        .animas = {},
        .shadows = {},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {},
        .areas = {},
        .insertion = "WAVE",
        .variables = {"SCRATCH", "HAS", "GUN", "SLAP", "SHOOT", "MARZECZY", "VOSKISWOJ"},
    });
    Insertions.i[0].firstLine = 0;
    Insertions.i[0].lineCount = 3;
    Insertions.lineTotal = 3;
    for (int i = 0; i < 4; ++i) Insertions.line[size_t(i)].effect = -1;
    WellKnownVariables.gun = kGun;
    WellKnownVariables.slap = kSlap;
    WellKnownVariables.shoot = kShoot;
    platform::TraceLog().clear();
  }
  void TearDown() override {
    ResetActionScene();
    MacroTest::TearDown();
  }
  static void ResetActionScene() {
    Renew(HeroAction);
    Renew(InsertionPlayback);
    Renew(HeroCostume);
    Renew(HeroMotion);
    Renew(Insertions);
    Renew(InventorySlots);
    Renew(InventoryStrip);
    Renew(InterfacePictures);
    Renew(VerbState);
    Renew(SceneElements);
    Renew(ScenePerspective);
    Renew(PersonShadows);
    Renew(WellKnownVariables);
    Renew(ShadowSettings);
    CopyText(MusicState.currentMusic, "");
    ScreenObjectList.Count = 0;
  }

  static int16_t Pc() { return Macros.m[0].pc; }
  // The frame step's pass that finds the hero's global insertion over (the insertions of
  // these tests have no lines in GLOBAL.ICS, so each ends at its first pass).
  static void EndHeroInsertion() {
    ASSERT_TRUE(InsertionPlayback.active);
    StepHeroInsertion();
  }
  // The strip drawn from a tile of one colour.
  static void StripOf(uint16_t colour) {
    const Bytes tile = Solid16(792, 48, colour);
    std::copy(tile.begin(), tile.end(), InterfacePictures.stripBackground[0]);
    DrawInventoryStrip();
  }
  static uint16_t Strip(int x, int y) {
    const uint8_t* s = InventoryStrip.picture.data();
    return Rd16(s + 4 + 2 * (size_t(y) * Rd16(s) + size_t(x)));
  }
  static void PaintStrip(uint16_t colour) {
    uint8_t* s = InventoryStrip.picture.data();
    const size_t n = size_t(Rd16(s)) * Rd16(s + 2);
    for (size_t i = 0; i < n; ++i) {
      s[4 + 2 * i] = uint8_t(colour);
      s[5 + 2 * i] = uint8_t(colour >> 8);
    }
  }
  static void PutItem(size_t slot, const char* name, const Bytes& icon) {
    InventorySlot& s = InventorySlots[slot];
    s.occupied = 1;
    CopyText(s.itemName, name);
    s.icon.fill(0);
    std::copy(icon.begin(), icon.end(), s.icon.begin());
  }
  static std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (size_t s = 0; s < kInventorySlotCount; ++s)
      if (InventorySlots[s].occupied)
        out.push_back(std::to_string(s) + " " + InventorySlots[s].itemName);
    return out;
  }
};

// ---------------------------------------------------------------- the built-in insertions

TEST_F(ActionCommandTest, BuiltInInsertionNamesByCommandPoseSetCostumeAndFacing) {
  struct Row {
    const char* line;
    int16_t poseSet;
    uint8_t costume;
    int16_t facing;
    const char* started;  // "NAME FACING FACTOR", or null for none
    int16_t slap = 0, shoot = 0;
  } rows[] = {
      {"SLAP", 0, 0, 1, nullptr},
      {"SLAP", 2, 1, 1, nullptr},
      {"SLAP", 1, 0, 1, "BOPRO 1 1000", 1},
      {"SLAP", 1, 1, -1, "BWPRO -1 1000", 1},
      {"SLAP", 3, 0, -1, "BO34P -1 1000", 1},
      {"SLAP", 3, 1, 1, "BW34P 1 1000", 1},
      {"SLAP", 4, 0, 1, "BO34T 1 1000", 1},
      {"SLAP", 4, 1, 1, "BW34T 1 1000", 1},
      {"SHOOT", 0, 0, 1, nullptr},  // the front has no shot and sets no variable
      {"SHOOT", 2, 0, -1, nullptr},
      {"SHOOT", 1, 0, 1, "SPPRL 1 1000", 0, 1},
      {"SHOOT", 1, 0, -1, "SPPRP 1 1000", 0, 1},
      {"SHOOT", 1, 1, 1, "SWPRL 1 1000", 0, 1},
      {"SHOOT", 1, 1, -1, "SWPRP 1 1000", 0, 1},
      {"SHOOT", 3, 0, 1, "SPSPL 1 1000", 0, 1},
      {"SHOOT", 3, 0, -1, "SPSPP 1 1000", 0, 1},
      {"SHOOT", 3, 1, 1, "SWSPL 1 1000", 0, 1},
      {"SHOOT", 3, 1, -1, "SWSPP 1 1000", 0, 1},
      {"SHOOT", 4, 0, 1, "SPSTP 1 1000", 0, 1},
      {"SHOOT", 4, 0, -1, "SPSTL 1 1000", 0, 1},
      {"SHOOT", 4, 1, 1, "SWSTP 1 1000", 0, 1},
      {"SHOOT", 4, 1, -1, "SWSTL 1 1000", 0, 1},
      {"SLAPF 0", 1, 0, -1, "BOPRO0 -1 1000", 1},
      {"SLAPF 1", 3, 1, 1, "BW34P1 1 1000", 1},
      {"SLAPF 2", 4, 0, -1, "BO34T2 -1 1000", 1},
      {"SLAPF 0", 0, 0, 1, nullptr},
      {"SLAPF 0", 2, 1, 1, nullptr},
      {"SHOOTF 0", 1, 0, -1, "SPPRP0 1 1000"},  // SHOOT is not set
      {"SHOOTF 1", 3, 1, 1, "SWSPL1 1 1000"},
      {"SHOOTF 1", 4, 0, -1, "SPSTL1 1 1000"},
      {"SHOOTF 0", 0, 0, 1, nullptr},
      {"SHOOTF 1", 2, 0, 1, nullptr},
      {"PICKUP 0", 0, 0, 1, "PP_D0 1 1000"},
      {"PICKUP 0", 1, 0, -1, "PP_L0 -1 1000"},
      {"PICKUP 1", 2, 0, 1, "PP_U1 1 1000"},
      {"PICKUP 5", 3, 0, -1, "SC34P1 -1 1000"},
      {"PICKUP -1", 4, 0, 1, "PP_RU1 1 1000"},
      {"PICKUP 0", 0, 1, 1, "PM_D0 1 1000"},
      {"PICKUP 1", 1, 1, 1, "PM_L1 1 1000"},
      {"PICKUP 0", 2, 1, -1, "PM_U0 -1 1000"},
      {"PICKUP 0", 3, 1, 1, "PM_LD0 1 1000"},
      {"PICKUP 2", 4, 1, -1, "PM_RU1 -1 1000"},
      {"GIVE 0", 0, 0, 1, "DAJE_DO_WYC_DP_D 1 1000"},
      {"GIVE 1", 1, 1, -1, "CHOWA_WYC_DM_L -1 1000"},
      {"GIVE 2", 2, 0, 1, "STAY_DO_WYC_DP_U 1 1000"},
      {"GIVE 3", 3, 1, 1, "OPUSZCZA_WYC_DM_LD 1 1000"},
      {"GIVE -7", 4, 0, -1, "OPUSZCZA_WYC_DP_RU -1 1000"},
      {"GIVE 0", 4, 1, 1, "DAJE_DO_WYC_DM_RU 1 1000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line) + " pose " + std::to_string(r.poseSet) + " costume " +
                 std::to_string(r.costume) + " facing " + std::to_string(r.facing));
    Renew(HeroAction);
    Renew(InsertionPlayback);
    HeroMotion.poseSet = r.poseSet;
    HeroMotion.facing = r.facing;
    HeroCostume.costume = r.costume;
    Var(kSlap) = Var(kShoot) = 0;
    platform::TraceLog().clear();
    RunOne(r.line);
    EXPECT_EQ(HeroInsertions(), r.started ? Strings{r.started} : Strings{});
    EXPECT_EQ(Var(kSlap), r.slap);
    EXPECT_EQ(Var(kShoot), r.shoot);
  }
}

TEST_F(ActionCommandTest, IdleInsertionsOfExtra7And9) {
  struct Row {
    const char* line;
    int16_t poseSet;
    uint8_t costume;
    int random;
    int16_t gun;
    const char* started;
  } rows[] = {
      {"EXTRA 7", 0, 0, 4, 1, "KOLT 1 985"},   // an even draw with the gun
      {"EXTRA 7", 0, 0, 3, 1, "KLFR 1 970"},   // odd
      {"EXTRA 7", 0, 0, 4, 0, "KLFR 1 970"},   // no gun
      {"EXTRA 9", 0, 0, 3, 0, "KOLT 1 985"},   // EXTRA 9 draws nothing
      {"EXTRA 7", 1, 0, 4, 0, "KLPRO -1 1000"},
      {"EXTRA 9", 1, 0, 4, 0, "KLPRO -1 1000"},
      {"EXTRA 7", 2, 0, 4, 0, "KLTYL 1 975"},
      {"EXTRA 9", 2, 0, 4, 0, "KLTYL 1 975"},
      {"EXTRA 7", 3, 0, 4, 0, "34PKL -1 980"},
      {"EXTRA 9", 3, 0, 4, 0, "MONETA -1 980"},
      {"EXTRA 7", 4, 0, 4, 0, "34TKL -1 1000"},
      {"EXTRA 9", 4, 0, 4, 0, "34TKL -1 1000"},
      {"EXTRA 7", 3, 1, 4, 0, "MOW34 -1 1000"},
      {"EXTRA 9", 3, 1, 4, 0, "MOW34 -1 1000"},
      {"EXTRA 7", 0, 1, 4, 1, nullptr},  // the second costume idles only in pose set 3
      {"EXTRA 9", 1, 1, 4, 0, nullptr},
      {"EXTRA 7", 4, 1, 4, 0, nullptr},
  };
  MacroRandomSource = FixedRandom;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line) + " pose " + std::to_string(r.poseSet) + " costume " +
                 std::to_string(r.costume));
    Renew(InsertionPlayback);
    HeroMotion.poseSet = r.poseSet;
    HeroMotion.facing = -1;
    HeroCostume.costume = r.costume;
    fixedRandom = r.random;
    Var(kGun) = r.gun;
    platform::TraceLog().clear();
    RunOne(r.line);
    EXPECT_EQ(HeroInsertions(), r.started ? Strings{r.started} : Strings{});
    EXPECT_EQ(HeroAction.state, kActionIdle) << "an idle gesture is no action";
  }
}

// ---------------------------------------------------------------- the action state

TEST_F(ActionCommandTest, ActionStateMachineByState) {
  struct Row {
    const char* line;
    int16_t poseSet;
    int8_t state, after;
    bool repeats, started;
  } rows[] = {
      {"PICKUP 0", 0, kActionIdle, kActionRunning, true, true},
      {"PICKUP 0", 0, kActionRunning, kActionRunning, true, false},
      {"PICKUP 0", 0, kActionEnded, kActionIdle, false, false},
      {"PICKUP 0", 0, kActionLooping, kActionLooping, false, false},  // a looping slap runs
      {"GIVE 2", 3, kActionIdle, kActionRunning, true, true},
      {"GIVE 2", 3, kActionRunning, kActionRunning, true, false},
      {"GIVE 2", 3, kActionEnded, kActionIdle, false, false},
      {"GIVE 2", 3, kActionLooping, kActionLooping, false, false},
      {"SHOOTF 1", 1, kActionIdle, kActionRunning, true, true},
      {"SHOOTF 1", 1, kActionRunning, kActionRunning, true, false},
      {"SHOOTF 1", 1, kActionEnded, kActionIdle, false, false},
      {"SHOOTF 1", 1, kActionLooping, kActionLooping, false, false},
      {"SHOOTF 0", 0, kActionIdle, kActionIdle, false, false},  // no shot from the front
      {"SHOOTF 2", 1, kActionIdle, kActionIdle, false, false},  // no such shot: no wait
      {"SHOOTF -1", 4, kActionIdle, kActionIdle, false, false},
      {"SLAPF 0", 1, kActionIdle, kActionRunning, true, true},
      {"SLAPF 2", 4, kActionIdle, kActionRunning, true, true},
      {"SLAPF 1", 3, kActionIdle, kActionLooping, false, true},
      {"SLAPF 2", 1, kActionLooping, kActionRunning, true, true},
      {"SLAPF 1", 1, kActionLooping, kActionLooping, false, true},
      {"SLAPF 0", 1, kActionRunning, kActionRunning, true, false},
      {"SLAPF 1", 1, kActionRunning, kActionRunning, true, false},
      {"SLAPF 2", 1, kActionEnded, kActionIdle, false, false},
      {"SLAPF 0", 0, kActionIdle, kActionIdle, false, false},
      {"SLAPF 3", 1, kActionIdle, kActionIdle, false, false},  // no such slap: no wait
      {"SLAPF 0", 2, kActionEnded, kActionEnded, false, false},  // no slap at all there
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.line) + " pose " + std::to_string(r.poseSet) + " state " +
                 std::to_string(r.state));
    Renew(InsertionPlayback);
    // In state 1 the action's insertion plays on (what becomes of a wait whose insertion no
    // longer plays is in the tests of the hero's action waits).
    if (r.state == kActionRunning) {
      InsertionPlayback.active = 1;
      InsertionPlayback.source = kGlobalInsertion;
    }
    HeroMotion.poseSet = r.poseSet;
    HeroAction.state = r.state;
    platform::TraceLog().clear();
    Compile(r.line);
    const int16_t pc = Pc();
    Frame();
    EXPECT_EQ(HeroAction.state, r.after);
    EXPECT_EQ(Pc() == pc, r.repeats);
    EXPECT_EQ(HeroInsertions().size(), r.started ? 1u : 0u);
  }
}

// The frame step ends the action's insertion: the command that waited goes on at its next
// pass, and the state is idle again for the next action.
TEST_F(ActionCommandTest, PickUpWaitsUntilItsInsertionEnds) {
  Compile("PICKUP 0 LET SCRATCH 5");
  Frame();
  EXPECT_EQ(HeroInsertions(), Strings{"PP_D0 1 1000"});
  Frames(3);
  EXPECT_EQ(HeroAction.state, kActionRunning);
  EXPECT_EQ(Var(kScratch), 0) << "still waiting";
  EndHeroInsertion();
  EXPECT_EQ(HeroAction.state, kActionEnded);
  Frame();
  EXPECT_EQ(HeroAction.state, kActionIdle);
  Frame();
  EXPECT_EQ(Var(kScratch), 5);
  EXPECT_EQ(HeroInsertions().size(), 1u) << "played once";
}

// An idle gesture that ends in between is no action's end: the next action still plays.
TEST_F(ActionCommandTest, AnIdleGestureEndingDoesNotSkipTheNextAction) {
  Compile("EXTRA 9 PICKUP 1");
  Frame();
  EndHeroInsertion();
  EXPECT_EQ(HeroAction.state, kActionIdle);
  Frame();
  EXPECT_EQ(HeroInsertions(), (Strings{"KOLT 1 985", "PP_D1 1 1000"}));
  EXPECT_EQ(HeroAction.state, kActionRunning);
}

// SLAPF 1 loops the slap without waiting; SLAPF 2 closes it and only that slap is waited for.
TEST_F(ActionCommandTest, LoopingSlapThenClosingSlap) {
  HeroMotion.poseSet = 1;
  Compile("SLAPF 1 SLAPF 2 LET SCRATCH 5");
  Frame();
  EXPECT_EQ(HeroAction.state, kActionLooping);
  EndHeroInsertion();
  EXPECT_EQ(HeroInsertions(), (Strings{"BOPRO1 1 1000", "BOPRO1 1 1000"})) << "it loops";
  EXPECT_EQ(HeroAction.state, kActionLooping);
  Frame();  // SLAPF 2 takes over
  EXPECT_EQ(HeroInsertions().back(), "BOPRO2 1 1000");
  EXPECT_EQ(HeroAction.state, kActionRunning);
  EXPECT_EQ(Var(kSlap), 1);
  Frames(2);
  EXPECT_EQ(Var(kScratch), 0) << "waits for the closing slap";
  EndHeroInsertion();
  EXPECT_EQ(HeroAction.state, kActionEnded);
  EXPECT_EQ(Var(kSlap), 0) << "the end of a hero insertion clears SLAP";
  EXPECT_EQ(HeroInsertions().size(), 3u) << "the closing slap does not loop";
  Frames(2);
  EXPECT_EQ(Var(kScratch), 5);
  EXPECT_EQ(HeroAction.state, kActionIdle);
}

TEST_F(ActionCommandTest, PickUpDuringALoopingSlapGoesOn) {
  HeroMotion.poseSet = 1;
  Compile("SLAPF 1 PICKUP 0 LET SCRATCH 5");
  Frames(3);
  EXPECT_EQ(Var(kScratch), 5);
  EXPECT_EQ(HeroInsertions(), Strings{"BOPRO1 1 1000"});
  EXPECT_EQ(HeroAction.state, kActionLooping);
}

// The macro would wait forever for a shot that has no insertion.
TEST_F(ActionCommandTest, ShootFOutsideZeroAndOneDoesNothingAndGoesOn) {
  HeroMotion.poseSet = 1;
  Compile("SHOOTF 2 LET SCRATCH 5");
  Frames(2);
  EXPECT_EQ(Var(kScratch), 5);
  EXPECT_EQ(HeroAction.state, kActionIdle);
  EXPECT_TRUE(HeroInsertions().empty());
}

// ---------------------------------------------------------------- INITFIRST

TEST_F(ActionCommandTest, InitFirstFacingCodes) {
  struct Row {
    int16_t code, facing, previous, mirror;
    int16_t hero, person;  // the facing started
  } rows[] = {
      {0, -1, -1, -1, 1, 1},  {1, 1, 1, 1, -1, -1},  {2, 1, -1, 1, 1, 1},
      {2, -1, 1, -1, -1, -1}, {2, -1, -1, 1, -1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("code " + std::to_string(r.code) + " facing " + std::to_string(r.facing));
    Renew(InsertionPlayback);
    Persons.p[0].insertionActive = 0;
    HeroMotion.facing = r.facing;
    HeroMotion.previousFacing = r.previous;
    Persons.p[0].mirror = r.mirror;
    RunOne("INITFIRST VOSK WAVE " + std::to_string(r.code));
    EXPECT_EQ(InsertionPlayback.facing, r.hero);
    RunOne("INITFIRST Ann WAVE " + std::to_string(r.code));
    EXPECT_EQ(Persons.p[0].insertionFacing, r.person);
  }
}

// Code 2 is worded as "the hero's facing" for INITFIRST and as "+1 when he faces +1, else
// -1" for RUNINSERTION: the same while the facing is +1 or -1.
TEST_F(ActionCommandTest, FacingCode2OfInitFirstAndRunInsertionAgree) {
  for (int16_t facing : {1, -1})
    for (int16_t previous : {1, -1}) {
      SCOPED_TRACE("facing " + std::to_string(facing) + " previous " + std::to_string(previous));
      HeroMotion.facing = facing;
      HeroMotion.previousFacing = previous;
      Renew(InsertionPlayback);
      RunOne("INITFIRST VOSK WAVE 2");
      const int16_t first = InsertionPlayback.facing;
      Renew(InsertionPlayback);
      RunOne("RUNINSERTION VOSK WAVE 1.0 2 +");
      EXPECT_EQ(InsertionPlayback.facing, first);
      EXPECT_EQ(first, facing);
    }
}

TEST_F(ActionCommandTest, InitFirstStartsAtOnceWithoutWaiting) {
  // The hero: the first line is shown by the command itself, and nothing is pending.
  Compile("INITFIRST VOSK WAVE 0 LET SCRATCH 5");
  Frame();
  EXPECT_TRUE(InsertionPlayback.active);
  EXPECT_EQ(InsertionPlayback.source, kSceneInsertion);
  EXPECT_EQ(InsertionPlayback.currentLine, 1) << "its first line is already shown";
  EXPECT_EQ(InsertionPlayback.endLine, 3);
  EXPECT_EQ(InsertionPlayback.owner.macro, -1);
  EXPECT_EQ(Run(0).pending, 0);
  Frame();
  EXPECT_EQ(Var(kScratch), 5);

  // A person: owned by the macro, not counted, its scale from its perspective.
  struct Row {
    float y;
    uint8_t scaleOne;
    float scale;
  } rows[] = {{300, 0, 0.5f}, {150, 0, 0.1f}, {900, 0, 1.0f}, {300, 1, 1.0f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.y);
    Person& ann = Persons.p[0];
    ann.insertionActive = 0;
    ann.y = r.y;
    ann.horizon = 200;
    ann.baseY = 400;
    ann.factor = 1.0f;
    ann.scaleOne = r.scaleOne;
    PersonShadows.p[0].perspectiveScale = 0.7f;
    RunOne("INITFIRST Ann WAVE 0");
    EXPECT_TRUE(ann.insertionActive);
    EXPECT_EQ(ann.insertionLine, 0);
    EXPECT_EQ(ann.insertionEnd, 3);
    EXPECT_EQ(ann.owner.macro, 0);
    EXPECT_EQ(Run(0).pending, 0);
    EXPECT_TRUE(Run(0).enabled);
    EXPECT_FLOAT_EQ(PersonShadows.p[0].perspectiveScale, r.scale);
  }
}

TEST_F(ActionCommandTest, InitFirstWithoutTheInsertionOrAfterALoad) {
  RunOne("INITFIRST VOSK NOPE 1");
  EXPECT_FALSE(InsertionPlayback.active);
  RunOne("INITFIRST Ann NOPE 1");
  EXPECT_FALSE(Persons.p[0].insertionActive);
  RunOne("INITFIRST Nobody WAVE 1");
  EXPECT_FALSE(Persons.p[0].insertionActive);

  // "INIT" after a save was loaded selects the hero's lines but leaves the start out.
  InsertionPlayback.currentLine = InsertionPlayback.endLine = 40;
  Compile("INITFIRST VOSK WAVE 1", "INIT");
  MacroRunState.restoreFlag = 1;
  Frame();
  EXPECT_FALSE(InsertionPlayback.active);
  EXPECT_EQ(InsertionPlayback.currentLine, 0);
  EXPECT_EQ(InsertionPlayback.endLine, 3);
  RunOne("INITFIRST Ann WAVE 1", "INIT");
  EXPECT_TRUE(Persons.p[0].insertionActive) << "a person still starts";
}

// ---------------------------------------------------------------- EXTRA

TEST_F(ActionCommandTest, ExtraValues) {
  struct Row {
    int16_t value;
    uint8_t costume;
    const char* logged;  // null: nothing of the costume is loaded
  } rows[] = {
      {6, 0, "LoadHeroSpritesW"}, {6, 1, nullptr}, {8, 1, "LoadHeroSprites"}, {8, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE("EXTRA " + std::to_string(r.value) + " costume " + std::to_string(r.costume));
    HeroCostume.costume = r.costume;
    platform::TraceLog().clear();
    // Without an interface archive the costume files are missing, which ends the run.
    Compile("EXTRA " + std::to_string(r.value));
    ExitCodeOf([] { Frame(); });
    EXPECT_EQ(Logged("LoadHeroSpritesW"), r.logged && std::string(r.logged) == "LoadHeroSpritesW");
    EXPECT_EQ(Logged("LoadHeroSprites"), r.logged && std::string(r.logged) == "LoadHeroSprites");
  }
  FreeHeroSprites();

  Var(kGun) = 0;
  RunOne("EXTRA 1");
  EXPECT_EQ(Var(kGun), 1);

  CopyText(MusicState.currentMusic, "TR02-22.PMS");
  RunOne("EXTRA 10");
  EXPECT_STREQ(MusicState.currentMusic, "") << "no music is current";

  // The other values change nothing.
  HeroMotion.poseSet = 1;
  PutItem(70, "X", Solid16(2, 2, 0x1234));
  for (int16_t value : {0, 2, 3, 4, 5, 12, -1}) {
    SCOPED_TRACE(value);
    Var(kGun) = 0;
    platform::TraceLog().clear();
    RunOne("EXTRA " + std::to_string(value));
    EXPECT_TRUE(platform::TraceLog().empty());
    EXPECT_EQ(Var(kGun), 0);
    EXPECT_EQ(Items(), Strings{"70 X"});
  }
}

TEST_F(ActionCommandTest, Extra11MovesTheSecondSectionInSlotOrder) {
  StripOf(0xFFFF);
  PutItem(0, "A", Solid16(2, 2, 0x1111));
  PutItem(2, "B", Solid16(2, 2, 0x2222));
  PutItem(66, "X", Solid16(2, 2, 0x3333));
  PutItem(68, "Y", Solid16(4, 2, 0x4444));
  PutItem(83, "Z", Solid16(2, 2, 0x5555));
  InventorySlots[67].occupied = 0;
  CopyText(InventorySlots[67].itemName, "GONE");
  PaintStrip(0x0001);  // the redraw starts from the tiles
  RunOne("EXTRA 11");
  EXPECT_EQ(Items(), (Strings{"0 A", "1 X", "2 B", "3 Y", "4 Z"}));
  EXPECT_EQ(Rd16(InventorySlots[3].icon.data()), 4) << "the icon moves with its name";
  // Each icon where its slot now lies, its shadow 3 down and right, the tile elsewhere.
  EXPECT_EQ(Strip(44 * 1 + 26 - 1, 23), 0x3333);
  EXPECT_EQ(Strip(44 * 3 + 26 - 2, 23), 0x4444);
  EXPECT_EQ(Strip(44 * 4 + 26, 24), 0x5555);
  EXPECT_EQ(Strip(44 * 0 + 26, 24), 0x1111);
  EXPECT_EQ(Strip(44 * 1 + 26 + 2, 24 + 2), BlendRGB565(0xFFFF, 0, 0.5f)) << "the shadow";
  EXPECT_EQ(Strip(44 * 5 + 26, 24), 0xFFFF);
  EXPECT_EQ(Strip(44 * 66 + 26, 24), 0xFFFF) << "the old places are clear";

  // With the first section full the rest stays where it is.
  for (size_t s = 0; s < kSecondInventorySection; ++s) PutItem(s, "F", Solid16(2, 2, 0x0F0F));
  PutItem(70, "W", Solid16(2, 2, 0x3333));
  RunOne("EXTRA 11");
  EXPECT_TRUE(InventorySlots[70].occupied);
}

// ---------------------------------------------------------------- verbs and items

TEST_F(ActionCommandTest, VerbRows) {
  // NOHAVE: nothing held, pointing.
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  CopyText(VerbState.heldName, "KEY");
  RunOne("NOHAVE");
  EXPECT_EQ(VerbState.held, 0);
  EXPECT_EQ(VerbState.verb, kVerbPointing);
  EXPECT_TRUE(InventorySlots[66].occupied == 0) << "the item is gone, not put back";

  RunOne("HAVEGUN");
  EXPECT_EQ(Var(kGun), 1);

  // CURSORAS: the shoot verb whatever the word.
  RunOne("CURSORAS ANYTHING");
  EXPECT_EQ(VerbState.verb, kVerbShoot);
  EXPECT_STREQ(VerbState.verbName, "STRZELANIE");

  // NOHAVEGUN: the shoot verb goes back to pointing; another verb stays.
  RunOne("NOHAVEGUN");
  EXPECT_EQ(Var(kGun), 0);
  EXPECT_EQ(VerbState.verb, kVerbPointing);
  EXPECT_STREQ(VerbState.verbName, "POKAZANIE");
  VerbState.verb = kVerbLook;
  SetVerbName(kVerbLook);
  Var(kGun) = 1;
  RunOne("NOHAVEGUN");
  EXPECT_EQ(Var(kGun), 0);
  EXPECT_EQ(VerbState.verb, kVerbLook);
  EXPECT_STREQ(VerbState.verbName, "PATRZENIE");
}

TEST_F(ActionCommandTest, MouseToToolAndItemPresent) {
  StripOf(0xFFFF);
  Var(kMarzeczy) = 1;
  const Bytes icon = Solid16(3, 3, 0x7777);
  RunOne("MOUSETOTOOL");
  EXPECT_TRUE(Items().empty()) << "nothing held, nothing put back";
  VerbState.held = 1;
  VerbState.verb = kVerbHeld;
  VerbState.heldIcon = icon.data();
  CopyText(VerbState.heldName, "ROPE");
  RunOne("MOUSETOTOOL");
  EXPECT_EQ(Items(), Strings{"0 ROPE"});
  EXPECT_EQ(VerbState.held, 0);

  Var(kHas) = 9;
  RunOne("ITEMPRESENT ROPE HAS");
  EXPECT_EQ(Var(kHas), 1);
  RunOne("ITEMPRESENT KNIFE HAS");
  EXPECT_EQ(Var(kHas), 0);
  InventorySlots[0].occupied = 0;
  Var(kHas) = 9;
  RunOne("ITEMPRESENT ROPE HAS");
  EXPECT_EQ(Var(kHas), 0) << "a free slot keeps its name but holds nothing";
}

TEST_F(ActionCommandTest, NoHaveToolHeldCarriedAndAbsent) {
  constexpr uint16_t kTile = 0xFFFF, kPaint = 0x0001;
  struct Row {
    const char* what;
    bool held;
    std::vector<size_t> slots;  // slots carrying "KEY"
    const char* line;
    bool stillHeld;
    Strings items;
  } rows[] = {
      {"held: gone from the pointer only", true, {5}, "NOHAVETOOL KEY", false, {"5 KEY", "9 LAMP"}},
      {"carried: the first such slot", false, {5, 7}, "NOHAVETOOL KEY", false, {"7 KEY", "9 LAMP"}},
      {"absent: nothing", true, {5}, "NOHAVETOOL ROPE", true, {"5 KEY", "9 LAMP"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Renew(InventorySlots);
    Renew(VerbState);
    StripOf(kTile);
    for (size_t s : r.slots) PutItem(s, "KEY", Solid16(6, 4, 0x1234));
    PutItem(9, "LAMP", Solid16(6, 4, 0x1234));
    PaintStrip(kPaint);
    if (r.held) {
      VerbState.held = 1;
      VerbState.verb = kVerbHeld;
      CopyText(VerbState.heldName, "KEY");
    }
    RunOne(r.line);
    EXPECT_EQ(VerbState.held, r.stillHeld ? 1 : 0);
    EXPECT_EQ(VerbState.verb, r.stillHeld ? kVerbHeld : kVerbPointing);
    EXPECT_EQ(Items(), r.items);
    // Slot 5's icon (6 x 4 at x 243, y 22) and 2 pixels round it are the tile again when
    // the slot was emptied; the strip is otherwise untouched.
    const bool restored = !r.held;
    for (int x : {241, 243, 250})
      for (int y : {20, 22, 27}) EXPECT_EQ(Strip(x, y), restored ? kTile : kPaint) << x << "," << y;
    EXPECT_EQ(Strip(240, 22), kPaint);
    EXPECT_EQ(Strip(251, 22), kPaint);
    EXPECT_EQ(Strip(245, 19), kPaint);
    EXPECT_EQ(Strip(245, 28), kPaint);
  }
}

TEST_F(ActionCommandTest, HaveToolPutsTheElementInTheSectionMarzeczySelects) {
  MemoryScreen memory;
  memory.Attach(0x2104);
  StripOf(0xFFFF);
  // A Picture8 element, as the scene's elements are; its pixels pick palette colour 3.
  datakit::Palette128 palette{};
  palette[3] = 0x4321;
  const Bytes key = datakit::WritePicture8(5, 5, palette, std::vector<uint8_t>(25, 6));
  SceneElement& e = SceneElements.e[0];
  e.picture = const_cast<uint8_t*>(key.data());
  e.pictureBytes = uint32_t(key.size());
  e.objectId = AddSprite(key.data(), 100, 1.0f, 0, 0, 640, 480, 0);
  for (int16_t marzeczy : {0, 1}) {
    SCOPED_TRACE(marzeczy);
    Renew(InventorySlots);
    Var(kMarzeczy) = marzeczy;
    RunOne("HAVETOOL KEY");
    EXPECT_EQ(Items(), Strings{marzeczy == 0 ? "66 KEY" : "0 KEY"});
    const size_t slot = marzeczy == 0 ? 66 : 0;
    EXPECT_EQ(Rd16(InventorySlots[slot].icon.data() + 4), 0x4321);
  }
  Renew(InventorySlots);
  RunOne("HAVETOOL NOTHING");
  EXPECT_TRUE(Items().empty());
  DisplayState.ScreenPixels = nullptr;
  ScreenObjectList.ScreenBackground = nullptr;
  ScreenObjectList.CompositionBackground = nullptr;
}

}  // namespace
