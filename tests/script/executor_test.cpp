// The macro executor: one command per pass, the order of a pass, waiting for actions and
// their owners, the skip of a failed conditional, starting and stopping macros and their
// destructors, the restore mode of "INIT", the report of a command without a handler, the
// run of "PRE", the scene-start reset, the hero's turn for STAY and the aim overlays.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/herowalk.h"
#include "script/commands.h"
#include "script/executor_fixture.h"
#include "script/validate.h"

using namespace macro_fixture;

namespace {

// ---------------------------------------------------------------- one step at a time

TEST_F(MacroTest, ThreeCommandsRunInFramesOneToThreeAndTheMacroIsIdleInTheFourth) {
  // Mark(n) leaves a record of frame, macro slot and value, so the list below checks the order of
  // the commands and also that each took one pass of its own.
  const int16_t m = AddMacro("A", {Mark(1), Mark(2), Mark(3)});
  ASSERT_TRUE(StartEventMacro("A"));
  Frames(3);
  EXPECT_EQ(marks, (std::vector<MarkRecord>{{1, m, 1}, {2, m, 2}, {3, m, 3}}));
  EXPECT_TRUE(Active(m)) << "a macro ends in the pass after its last command";
  // The macro stays active after its third command because its end is noticed when the next pass
  // finds no command left. Code that waits for a macro to become idle therefore sees it one frame
  // after its last command.
  Frame();
  EXPECT_FALSE(Active(m));
  EXPECT_EQ(marks.size(), 3u) << "the fourth pass runs nothing";
}

// A pass walks the slots upwards, so the slot order decides the frame. EARLY is slot 0, STARTER 1
// and LATE 2. In frame 1 STARTER starts LATE, which the same pass still reaches. In frame 2 it
// starts EARLY, whose slot has gone by, so EARLY's mark falls in frame 3.
TEST_F(MacroTest, AMacroStartedByALowerSlotRunsInTheSamePassByAHigherSlotInTheNext) {
  const int16_t early = AddMacro("EARLY", {Mark(1)});
  AddMacro("STARTER", {{opcode::ACTIVEMACRO, "LATE"}, {opcode::ACTIVEMACRO, "EARLY"}});
  const int16_t late = AddMacro("LATE", {Mark(2)});
  StartEventMacro("STARTER");
  Frames(3);
  EXPECT_EQ(FramesOf(late, 2), std::vector<int>{1}) << "its slot comes later in the same pass";
  EXPECT_EQ(FramesOf(early, 1), std::vector<int>{3}) << "its slot was passed in frame 2";
}

// The condition holds here, so the first three frames run the mark, IF and ENDIF one by one, and
// the record still names the mark at index 0. The fourth frame runs IFF at index 3, which does
// write the record, unlike IF.
TEST_F(MacroTest, TheLastCommandIsRecordedButNotIfOrEndif) {
  const int16_t m = AddMacro("A", {Mark(1), {opcode::IF, "V", 0, 0, 3}, {opcode::ENDIF},
                                   {opcode::IFF, "V", 0, 0, 3, 1}, {opcode::ENDIF}});
  StartEventMacro("A");
  Frames(3);
  EXPECT_EQ(Run(m).lastOpcode, kMark) << "IF and ENDIF leave the record alone";
  EXPECT_EQ(Run(m).lastCommand, Macros.m[size_t(m)].first);
  Frame();
  EXPECT_EQ(Run(m).lastOpcode, opcode::IFF);
  EXPECT_EQ(Run(m).lastCommand, Macros.m[size_t(m)].first + 3);
}

// The handler is replaced by an empty one, so whatever happens to the pose comes from the executor
// and not from a walk. The first frame runs WALKTO and the second ends the macro. Field C names
// the walker, and the second macro differs in it to show that another person's walk leaves the
// hero's pose alone.
TEST_F(MacroTest, AWalkOfTheHeroAsTheLastCommandLeavesHimStanding) {
  MacroHandlers[opcode::WALKTO] = [](int16_t, MacroCommand&) {};
  HeroMotion.poseSet = 3;
  AddMacro("HERO", {{opcode::WALKTO, "VOSK", 0, 0, kHeroPerson}});
  AddMacro("PERSON", {{opcode::WALKTO, "ANNA", 0, 0, 0}});
  HeroMotion.standingPose = -1;
  StartEventMacro("HERO");
  Frames(2);
  EXPECT_EQ(HeroMotion.standingPose, 3) << "the pass that ends the macro";
  HeroMotion.standingPose = -1;
  StartEventMacro("PERSON");
  Frames(2);
  EXPECT_EQ(HeroMotion.standingPose, -1);
}

// The two marks of a take last for different times. The macro's own flag goes with its next step,
// in frame 1. The global takeActive lasts until the owner ends, which for two commands is the
// third pass.
TEST_F(MacroTest, TheTakeFlagIsClearedAtTheNextStepAndTheTakeEndsWithItsOwner) {
  const int16_t m = AddMacro("T", {Mark(1), Mark(2)});
  StartEventMacro("T");
  // Set after the start, because starting a macro clears its take flag.
  Run(m).takeFlag = 1;
  MacroRunState.takeOwner = m;
  MacroRunState.takeActive = 1;
  EXPECT_TRUE(AnyMacroTakeFlagSet());
  Frame();
  EXPECT_FALSE(AnyMacroTakeFlagSet());
  Frame();
  EXPECT_EQ(MacroRunState.takeActive, 1) << "still running";
  Frame();
  EXPECT_EQ(MacroRunState.takeActive, 0) << "its owner has ended";
}

// ---------------------------------------------------------------- waiting for actions

TEST_F(MacroTest, PendingActionsTable) {
  // Each row describes one run: the actions to start, when each one ends, and the value of enabled
  // expected after every frame. The length of the enabled string also sets how many frames are
  // run.
  struct Row {
    const char* what;
    std::vector<char> modes;                 // one action each, then a mark
    std::vector<std::pair<int, int>> ends;   // (after frame, action) in the order they end
    std::string enabled;                     // after each frame's actions have ended
    int markFrame;
  };
  // Traced for the third row: frame 1 starts action 0 without holding the macro (1), and frame 2
  // starts action 1 with '-' (0). Action 1 ends after frame 3, but action 0 is still pending (0),
  // as it is in frame 4 (0). Action 0 ends after frame 5 (1), and the mark runs in frame 6 (1).
  const Row rows[] = {
      {"an action without '-' does not hold the macro", {' '}, {}, "111", 2},
      {"'-' holds it until the action ends", {'-'}, {{3, 0}}, "0011", 4},
      {"'-' waits for every action still running", {' ', '-'}, {{3, 1}, {5, 0}}, "100011", 6},
      {"in either order", {' ', '-'}, {{3, 0}, {5, 1}}, "100011", 6},
      {"an action ended before the '-' is not waited for", {' ', '-'}, {{1, 0}, {4, 1}}, "10011", 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share global tables, so these are emptied to give every row slot 0, a fresh pending
    // count and frame numbers that start at 1 again.
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    marks.clear();
    currentFrame = 0;
    std::vector<Cmd> commands;
    for (size_t a = 0; a < row.modes.size(); ++a) commands.push_back(Action(int16_t(a), row.modes[a]));
    commands.push_back(Mark(9));
    const int16_t m = AddMacro("W", commands);
    StartEventMacro("W");
    std::string enabled;
    for (size_t f = 1; f <= row.enabled.size(); ++f) {
      Frame();
      // Actions end after the pass and before enabled is read. A macro released here shows 1 for
      // this frame but runs its next command in the following one, which is why markFrame is one
      // more than the frame of the last release.
      for (const auto& [after, action] : row.ends)
        if (size_t(after) == f) ReleaseOwner(actionOwners[size_t(action)]);
      enabled += Run(m).enabled ? '1' : '0';
    }
    EXPECT_EQ(enabled, row.enabled);
    EXPECT_EQ(FramesOf(m, 9), std::vector<int>{row.markFrame});
  }
}

// A macro can be held by something that was not added to its pending count. Passing false to
// ReleaseOwner wakes the macro without lowering the count. If it were lowered, the release would
// use up the place of action 0, and a later '-' would no longer wait for that action.
TEST_F(MacroTest, AnUncountedWaitResumesTheMacroWithoutTouchingTheCount) {
  const int16_t m = AddMacro("TALKER", {Action(0, ' '), Mark(1)});
  StartEventMacro("TALKER");
  Frame();
  Run(m).enabled = 0;  // as a spoken line with '-' does
  const MacroOwner line = OwnerOf(m);
  ReleaseOwner(line, false);
  EXPECT_EQ(Run(m).enabled, 1);
  EXPECT_EQ(Run(m).pending, 1) << "the counted action still runs";
}

// An owner stands for one run of a macro and not just for its slot. Without that, an action left
// from the first run would lower the count of the second run and could wake it while its own
// actions are still going.
TEST_F(MacroTest, ARestartDetachesTheEarlierRunsActions) {
  const int16_t m = AddMacro("M", {Action(0, ' '), Action(1, '-'), Mark(1)});
  StartEventMacro("M");
  Frame();
  // Copied now because the new run starts action 0 again and puts a new owner in the same entry.
  const MacroOwner earlier = actionOwners[0];
  ASSERT_TRUE(StartMacro("M"));
  Frames(2);  // the new run starts action 0 again, then waits with action 1
  ASSERT_EQ(Run(m).pending, 2);
  ASSERT_EQ(Run(m).enabled, 0);

  ReleaseOwner(earlier);
  EXPECT_EQ(Run(m).pending, 2) << "an action of the earlier run no longer counts";
  ReleaseOwner(actionOwners[1]);
  EXPECT_EQ(Run(m).enabled, 0) << "the new run's first action still runs";
  ReleaseOwner(actionOwners[0]);
  EXPECT_EQ(Run(m).enabled, 1);
  Frame();
  EXPECT_EQ(FramesOf(m, 1), std::vector<int>{4});
}

// Owners may name no macro at all, and the release has to ignore them without indexing the slot
// table. Slot 5 lies inside the table but past the scene's single macro, so adding an action there
// must fail too, and it returns an owner whose macro is -1.
TEST_F(MacroTest, AnOwnerOfNoMacroOrBeyondTheTableChangesNothing) {
  AddMacro("M", {Mark(1)});
  ReleaseOwner(MacroOwner{});
  ReleaseOwner(MacroOwner{kMaxMacros, 0});
  ReleaseOwner(MacroOwner{kNoWaitingMacro, 0});
  EXPECT_EQ(AddPendingAction(-1, '-').macro, -1);
  EXPECT_EQ(AddPendingAction(5, '-').macro, -1) << "slot 5 holds no macro of this scene";
  for (const MacroRunEntry& r : MacroRunState.slot) {
    EXPECT_EQ(r.pending, 0);
    EXPECT_EQ(r.enabled, 1);
  }
}

// ---------------------------------------------------------------- skipping

TEST_F(MacroTest, AFailedIfSkipsPastNestedConditionalsToItsOwnEndif) {
  // These values make the nested conditions on the answer and the mouse true, so when the outer IF
  // holds all four marks are reached. When it fails, the nested conditionals matter just for their
  // nesting.
  GroupAnswers[0] = 0;
  AnswerGroups.count = 1;
  GameMousePoint.x = 0;
  const Cmd nested[] = {
      {opcode::IF, "V", 1, 0, 1},        {opcode::IFF, "V", 1, 0, 1, 1},
      {opcode::IFANSWER, "", 0, 0, 0},   {opcode::IFMOUSEXM, "", 100},
      {opcode::IFMOUSEXW, "", 0},
  };
  for (const Cmd& inner : nested) {
    for (int16_t value : {0, 1}) {
      SCOPED_TRACE("nested opcode " + std::to_string(inner.op) + ", V = " + std::to_string(value));
      Renew(Macros);
      Renew(MacroCommands);
      Renew(MacroRunState);
      marks.clear();
      currentFrame = 0;
      Var(1) = value;
      // The commands sit at offsets 0 to 7: the outer IF at 0, the nested conditional at 2, its
      // ENDIF at 4, the outer ENDIF at 6 and the last mark at 7. If a nested opcode were not
      // counted, the skip would stop at the ENDIF at 4 and Mark(3) would run.
      const int16_t m = AddMacro("S", {{opcode::IF, "V", 1, 0, 1}, Mark(1), inner, Mark(2),
                                       {opcode::ENDIF}, Mark(3), {opcode::ENDIF}, Mark(4)});
      StartEventMacro("S");
      Frame();
      if (value == 0) {
        EXPECT_EQ(Macros.m[size_t(m)].pc, Macros.m[size_t(m)].first + 7)
            << "within the same step, onto the command after the outer ENDIF";
        // The failed IF and its whole skip cost one frame, so the last mark comes in frame 2,
        // whereas the run through every command needs eight frames.
        Frames(2);
        EXPECT_EQ(MarkValues(), std::vector<int16_t>{4});
        EXPECT_EQ(FramesOf(m, 4), std::vector<int>{2});
      } else {
        Frames(8);
        EXPECT_EQ(MarkValues(), (std::vector<int16_t>{1, 2, 3, 4}));
      }
    }
  }
}

// The skip is bounded by the scene's command count, not by the size of the table. The ENDIF and
// the mark 99 are planted just past that count, so a search that ran on would stop there and could
// go on to the stale mark. With no ENDIF found, the macro ends in the same pass as the failed IF.
TEST_F(MacroTest, AFailedConditionalWithoutEndifInTheLastMacroEndsAtTheScenesLastCommand) {
  Var(1) = 0;
  const int16_t m = AddMacro("LAST", {{opcode::IF, "V", 1, 0, 1}, Mark(1)});
  // Left over from an earlier scene, past the scene's commands.
  MacroCommands.c[size_t(MacroCommands.count)].opcode = opcode::ENDIF;
  MacroCommands.c[size_t(MacroCommands.count) + 1].opcode = kMark;
  MacroCommands.c[size_t(MacroCommands.count) + 1].A = 99;
  StartEventMacro("LAST");
  Frame();
  EXPECT_FALSE(Active(m)) << "the macro ends with its skip";
  Frames(3);
  EXPECT_TRUE(marks.empty());
}

TEST_F(MacroTest, AFailedConditionalAtTheEndOfAFullCommandTableReadsNothingBeyondIt) {
  Var(1) = 0;
  // Puts the macro's two commands in the last two entries of the table, so the entry after them is
  // already outside the array and the skip has to check the bound before it reads.
  MacroCommands.count = kMaxMacroCommands - 2;
  const int16_t m = AddMacro("LAST", {{opcode::IF, "V", 1, 0, 1}, Mark(1)});
  ASSERT_EQ(MacroCommands.count, kMaxMacroCommands);
  StartEventMacro("LAST");
  Frames(2);
  EXPECT_FALSE(Active(m));
  EXPECT_TRUE(marks.empty());
}

// The search for ENDIF does not stop at the end of the macro. With A at commands 0 and 1 and B at
// 2 to 4, it finds B's ENDIF at 3 and leaves A's pc at 4. A therefore stays active for this pass,
// and the next one ends it because 4 is outside its own range.
TEST_F(MacroTest, AnEndifInTheFollowingMacroEndsTheSkipAndThenTheMacro) {
  Var(1) = 0;
  const int16_t a = AddMacro("A", {{opcode::IF, "V", 1, 0, 1}, Mark(1)});
  AddMacro("B", {Mark(2), {opcode::ENDIF}, Mark(3)});
  StartEventMacro("A");
  Frame();
  EXPECT_TRUE(Active(a));
  Frame();
  EXPECT_FALSE(Active(a)) << "its pc lies past its own commands";
  EXPECT_TRUE(marks.empty()) << "nothing of B runs for A";
}

// ---------------------------------------------------------------- starting and stopping

TEST_F(MacroTest, BlockingTheFirstOfTwoMacrosOfTheSameNameStartsTheSecond) {
  AddMacro("D", {Mark(1)});
  const int16_t second = AddMacro("D", {Mark(2)});
  // Starting by name passes over blocked macros, so the second D is chosen. S is in slot 2 and
  // starts it in frame 2, after slot 1 has gone by, so the mark comes in frame 3.
  AddMacro("S", {{opcode::BLOCKMACRO, "D"}, {opcode::ACTIVEMACRO, "D"}});
  StartEventMacro("S");
  Frames(3);
  EXPECT_EQ(MacroRunState.currentMacro, second);
  EXPECT_EQ(MarkValues(), std::vector<int16_t>{2});
}

// A start that finds no macro it may use sets currentMacro to -1 rather than leaving the previous
// value. MacroExists does not look at the block, so it must not be used to tell whether a start
// would succeed.
TEST_F(MacroTest, BlockingTheOnlyMacroOfANameStartsNothingAndLeavesNoCurrentMacro) {
  const int16_t only = AddMacro("D", {Mark(1)});
  AddMacro("S", {{opcode::BLOCKMACRO, "D"}, {opcode::ACTIVEMACRO, "D"}});
  StartEventMacro("S");
  Frames(3);
  EXPECT_FALSE(Active(only));
  EXPECT_EQ(MacroRunState.currentMacro, -1);
  EXPECT_TRUE(marks.empty());
  EXPECT_TRUE(MacroExists("D")) << "a blocked macro still exists for the hover tests";
  EXPECT_FALSE(MacroExists("d")) << "names are compared exactly";
}

// Every field is first given a value different from its reset value, so both what is cleared and
// what is kept can be seen. Note that StartMacro on a held macro leaves it held at its first
// command, while StartEventMacro also sets enabled.
TEST_F(MacroTest, ARestartResetsPcPendingTakeFlagAndCountdownOnly) {
  const int16_t m = AddMacro("M", {Mark(1), Mark(2), Mark(3)});
  StartEventMacro("M");
  Frames(2);
  Macro& macro = Macros.m[size_t(m)];
  MacroRunEntry& run = Run(m);
  run.enabled = 0;
  run.pending = 3;
  run.takeFlag = 1;
  run.countdown = 4;
  CopyText(run.destructorName, "CLEAN");
  run.customDestructor = 1;
  macro.unlocked = 1;
  macro.outMacro = 1;
  const int16_t lastOpcode = run.lastOpcode;

  ASSERT_TRUE(StartMacro("M"));
  EXPECT_EQ(macro.pc, macro.first);
  EXPECT_EQ(run.pending, 0);
  EXPECT_EQ(run.takeFlag, 0);
  EXPECT_EQ(run.countdown, -1);
  EXPECT_EQ(run.enabled, 0) << "StartMacro leaves enabled";
  EXPECT_STREQ(run.destructorName, "CLEAN");
  EXPECT_EQ(run.customDestructor, 1);
  EXPECT_EQ(macro.unlocked, 1);
  EXPECT_EQ(macro.outMacro, 1);
  EXPECT_EQ(run.lastOpcode, lastOpcode);
  EXPECT_EQ(MacroRunState.currentMacro, m);

  ASSERT_TRUE(StartEventMacro("M"));
  EXPECT_EQ(run.enabled, 1);
  EXPECT_FALSE(StartMacro("NONE"));
  EXPECT_EQ(MacroRunState.currentMacro, -1);
}

// The slots cover each case: OUT1 has a destructor by the \"~\" name, OUT2 a custom one, OUT3
// none, KEEP is the exception passed in, PLAIN is active but no out-macro, and IDLE is an
// out-macro that is not active. The destructors of KEEP and IDLE would leave marks 3 and 4, which
// the last check would show.
TEST_F(MacroTest, StopOtherMacrosEndsTheOutMacrosAndStartsTheirDestructors) {
  const int16_t out1 = AddMacro("OUT1", {Mark(0)});
  const int16_t tilde = AddMacro("~OUT1", {Mark(1)});
  const int16_t out2 = AddMacro("OUT2", {Mark(0)});
  const int16_t clean = AddMacro("CLEAN", {Mark(2)});
  const int16_t out3 = AddMacro("OUT3", {Mark(0)});
  const int16_t keep = AddMacro("KEEP", {Mark(0)});
  const int16_t plain = AddMacro("PLAIN", {Mark(0)});
  const int16_t idle = AddMacro("IDLE", {Mark(0)});
  AddMacro("~KEEP", {Mark(3)});
  AddMacro("~IDLE", {Mark(4)});
  for (int16_t i : {out1, out2, out3, keep, plain}) {
    Macros.m[size_t(i)].active = 1;
    Macros.m[size_t(i)].outMacro = i != plain;
  }
  Macros.m[size_t(idle)].outMacro = 1;
  CopyText(Run(out2).destructorName, "CLEAN");
  Run(out2).customDestructor = 1;
  // Disabled beforehand to prove that starting a destructor also enables it; otherwise it would be
  // active and yet skipped by every pass.
  Run(tilde).enabled = 0;
  HeroMotion.turnAtWaypoints = 1;
  HeroMotion.turnAtWaypointsSaved = 0;

  StopOtherMacros(keep);
  for (int16_t i : {out1, out2, out3}) {
    EXPECT_FALSE(Active(i)) << i;
    EXPECT_EQ(Macros.m[size_t(i)].outMacro, 0) << i;
  }
  EXPECT_TRUE(Active(keep));
  EXPECT_TRUE(Active(plain)) << "not an out-macro";
  EXPECT_TRUE(Active(tilde)) << "\"~\" and the name";
  EXPECT_EQ(Run(tilde).enabled, 1);
  EXPECT_TRUE(Active(clean)) << "the custom destructor";
  EXPECT_FALSE(Active(idle));
  EXPECT_EQ(HeroMotion.frameDelay, 5);
  EXPECT_EQ(HeroMotion.turnAtWaypoints, 0) << "the walk's saved option is back";
  Frame();
  std::vector<int16_t> got = MarkValues();
  // Sorted because the marks come in slot order, 1, 2, 0, 0, and the test is about which macros
  // ran, not about their order.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int16_t>{0, 0, 1, 2})) << "KEEP, PLAIN and the two destructors";
}

// The first call has an out-macro to end and the second has none left. The delay of 4 is set
// between them, so the second call shows that the hero's frame delay is touched just when
// something was ended.
TEST_F(MacroTest, StopOtherMacrosWithoutADestructorStartsNothingAndWithoutOutMacrosKeepsTheDelay) {
  const int16_t out = AddMacro("OUT", {Mark(0)});
  Macros.m[size_t(out)].active = 1;
  Macros.m[size_t(out)].outMacro = 1;
  StopOtherMacros(-1);
  EXPECT_FALSE(Active(out));
  EXPECT_EQ(MacroRunState.currentMacro, -1);
  HeroMotion.frameDelay = 4;
  StopOtherMacros(-1);
  EXPECT_EQ(HeroMotion.frameDelay, 4);
}

// ---------------------------------------------------------------- restore mode

TEST_F(MacroTest, RestoreModeTable) {
  // Commands keep the person they act on in different fields, so each row carries a member pointer
  // to the right one. A null pointer marks a command that acts on the hero without naming him.
  struct Target {
    uint16_t op;
    int16_t Cmd::*field;
  };
  const Target targets[] = {
      {opcode::SETPOSITION, &Cmd::C}, {opcode::INITFIRST, &Cmd::B}, {opcode::WALKTO, &Cmd::C},
      {opcode::WALKTODIR, &Cmd::D},   {opcode::RUNINSERTION, &Cmd::B}, {opcode::PUNDERP, &Cmd::A},
      {opcode::PUNDERE, &Cmd::A},     {opcode::STAY, nullptr},      {opcode::ROTATETO, nullptr},
  };
  struct Seen {
    uint16_t op;
    bool leftOut;
  };
  // Static so that the handlers below can reach it without a capture; a lambda with a capture
  // could not be stored as a plain function pointer.
  static std::vector<Seen> seen;
  for (const Target& t : targets)
    MacroHandlers[t.op] = [](int16_t macro, MacroCommand& cmd) {
      seen.push_back({cmd.opcode, RestoreModeLeavesOut(macro, cmd)});
    };
  Persons.count = 1;
  for (const Target& t : targets)
    for (int16_t person : {kHeroPerson, int16_t(0)})
      for (const char* name : {"INIT", "OTHER"})
        for (uint8_t flag : {0, 1}) {
          // Without a person field both persons would build the same command, so it is tried once,
          // as the hero's.
          if (!t.field && person != kHeroPerson) continue;  // STAY and ROTATETO name no one
          SCOPED_TRACE("opcode " + std::to_string(t.op) + ", person " + std::to_string(person) +
                       ", " + name + ", restore " + std::to_string(flag));
          Renew(Macros);
          Renew(MacroCommands);
          seen.clear();
          Cmd c{t.op, "X"};
          if (t.field) c.*t.field = person;
          AddMacro(name, {c});
          MacroRunState.restoreFlag = flag;
          StartEventMacro(name);
          Frame();
          const bool hero = person == kHeroPerson;
          // A command is left out when three things hold together: the restore flag is set, the
          // macro is named INIT and the command concerns the hero. The loops try every
          // combination, so dropping any one of the conditions fails a row.
          const bool restoring = flag && std::string(name) == "INIT" && hero;
          // INITFIRST is the exception: its handler is still called and has to ask
          // RestoreModeLeavesOut itself. The other commands are left out before their handler is
          // reached.
          if (t.op == opcode::INITFIRST) {
            ASSERT_EQ(seen.size(), 1u) << "INITFIRST still selects its insertion";
            EXPECT_EQ(seen[0].leftOut, restoring) << "but does not start it";
          } else if (restoring) {
            EXPECT_TRUE(seen.empty());
          } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_FALSE(seen[0].leftOut);
          }
          EXPECT_EQ(Macros.m[0].pc, 1) << "the macro goes on either way";
        }
}

// ---------------------------------------------------------------- the report

int keyWaits = 0;
// Stands in for the message pump while a key is awaited. Each call supplies a character, so a wait
// ends after one call and keyWaits equals the number of waits.
int32_t TypeAKey() {
  ++keyWaits;
  InputState.lastCharacter = 'k';
  return 0;
}

// Draws into a buffer owned by the test and compares whole screens, so a stray pixel anywhere
// fails as surely as a wrong text.
class ReportTest : public MacroTest {
 protected:
  static constexpr size_t kW = 1024, kH = 480;
  static constexpr uint16_t kFill = 0x1234;
  std::vector<uint16_t> screen = std::vector<uint16_t>(kW * kH, kFill);
  void SetUp() override {
    MacroTest::SetUp();
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = int32_t(kW);
    InputState.initialised = 1;
    InputState.yield = &TypeAKey;
    keyWaits = 0;
  }
  // The screen as the report of that text draws it on a clean screen.
  std::vector<uint16_t> Expected(const std::string& text) {
    std::vector<uint16_t> want(kW * kH, kFill);
    // ScreenPrintf draws to the global screen, so the pointer is turned to the scratch buffer for
    // the call and must be set back before the executor draws again.
    DisplayState.ScreenPixels = want.data();
    ScreenPrintf(0, 300, "%s", text.c_str());
    DisplayState.ScreenPixels = screen.data();
    return want;
  }
};

TEST_F(ReportTest, IncludeShowsTheReportWithItsNumberAndMacroAndWaitsForOneKey) {
  // Three fillers push the macro to slot 3, so the number at the end of the report can be told
  // from a constant 0. The 96 in the text is the opcode.
  for (int i = 0; i < 3; ++i) AddMacro("FILLER", {Mark(0)});
  const int16_t m = AddMacro("INC", {{opcode::INCLUDE, "OTHER.MCC"}, Mark(1)});
  ASSERT_EQ(m, 3);
  StartEventMacro("INC");
  Frame();
  const std::vector<uint16_t> want = Expected("Nierozpoznana komenda : 96 w 3\n");
  EXPECT_TRUE(screen == want) << "the text at (0, 300)";
  // Guards the comparison above: if the text drew nothing, two untouched screens would match and
  // the test would prove nothing.
  EXPECT_GT(std::count_if(want.begin(), want.end(), [](uint16_t p) { return p != kFill; }), 0);
  EXPECT_EQ(keyWaits, 1) << "exactly one wait for a key";
  Frame();
  EXPECT_EQ(FramesOf(m, 1), std::vector<int>{2}) << "then the macro goes on";
  EXPECT_EQ(keyWaits, 1);
}

TEST_F(ReportTest, EveryCommandWithoutAHandlerIsReported) {
  for (uint16_t op : {uint16_t(0), uint16_t(53), uint16_t(165), uint16_t(200), uint16_t(65535)}) {
    SCOPED_TRACE(op);
    Renew(Macros);
    Renew(MacroCommands);
    // The expected picture is drawn on a clean screen, so the previous opcode's report has to be
    // wiped first.
    std::fill(screen.begin(), screen.end(), kFill);
    keyWaits = 0;
    AddMacro("U", {{op}});
    StartEventMacro("U");
    Frame();
    EXPECT_TRUE(screen == Expected("Nierozpoznana komenda : " + std::to_string(op) + " w 0\n"));
    EXPECT_EQ(keyWaits, 1);
    EXPECT_EQ(Macros.m[0].pc, 1);
  }
}

// ---------------------------------------------------------------- the run of "PRE"

int yields = 0;
std::function<int32_t()> onYield;
// Counts the pumps and lets a test act on them through onYield. A result other than 0 tells
// RunMacroToEnd to stop.
int32_t CountingYield() {
  ++yields;
  return onYield ? onYield() : 0;
}

// WAITWHILE, counted; past 1000 runs it gives up waiting, so that a loop that never
// pumps fails the test instead of hanging it.
int waitRuns = 0;
MacroHandler realWaitWhile = nullptr;
void CountedWaitWhile(int16_t macro, MacroCommand& cmd) {
  // The command waits while variable B equals A, so storing A + 1 breaks the wait. With A = 0 and
  // B = 2, run 1001 stores 1 in variable 2.
  if (++waitRuns > 1000) GameVariableTable.values[size_t(cmd.B)] = int16_t(cmd.A + 1);
  realWaitWhile(macro, cmd);
}

class PreTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    yields = 0;
    waitRuns = 0;
    onYield = nullptr;
    // The real handler has to be read before the wrapper takes its place; if the wrapper were
    // saved here, it would call itself without end.
    realWaitWhile = MacroHandlers[opcode::WAITWHILE];
    MacroHandlers[opcode::WAITWHILE] = CountedWaitWhile;
  }
  void TearDown() override {
    onYield = nullptr;
    MacroTest::TearDown();
  }
};

TEST_F(PreTest, ARepeatingCommandPumpsMessagesBetweenItsRuns) {
  Var(2) = 0;
  const int16_t pre = AddMacro("PRE", {{opcode::WAITWHILE, "V", 0, 2}, Mark(1)});
  // The pump is called between two runs of the same command: run 1, yield 1, run 2, yield 2, run
  // 3, yield 3 sets the variable, and run 4 gets through. That makes four runs and three yields,
  // with no further pump before the mark.
  onYield = [] {
    if (yields == 3) Var(2) = 1;  // the world moves on while the pump runs
    return 0;
  };
  RunMacroToEnd("PRE", &CountingYield);
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(waitRuns, 4);
  EXPECT_EQ(MarkValues(), std::vector<int16_t>{1});
  EXPECT_FALSE(Active(pre));
}

// The second yield asks for the end, so the wait has run twice and is not tried again. The loop
// returns without stopping the macro, which is why PRE is still active and its mark is missing.
TEST_F(PreTest, TheRunEndsWhenTheProgramIsToEnd) {
  const int16_t pre = AddMacro("PRE", {{opcode::WAITWHILE, "V", 0, 2}, Mark(1)});
  onYield = [] { return yields == 2 ? 1 : 0; };
  RunMacroToEnd("PRE", &CountingYield);
  EXPECT_EQ(yields, 2);
  EXPECT_EQ(waitRuns, 2);
  EXPECT_TRUE(marks.empty());
  EXPECT_TRUE(Active(pre)) << "left where it stood";
}

// RunMacroToEnd ignores the hold of the '-' action and goes straight on to ACTIVEMACRO. That makes
// NEXT the current macro, and the loop runs it to its end and returns, so Mark(1) is not reached
// here. No command repeats itself, hence no yields.
TEST_F(PreTest, AMacroThatPreStartsIsRunInTurnAndWaitsDoNotHold) {
  AddMacro("PRE", {Action(0, '-'), {opcode::ACTIVEMACRO, "NEXT"}, Mark(1)});
  const int16_t next = AddMacro("NEXT", {Mark(2), Mark(3)});
  RunMacroToEnd("PRE", &CountingYield);
  EXPECT_EQ(MarkValues(), (std::vector<int16_t>{2, 3}))
      << "the loop follows the current macro; the rest of PRE runs in the frames";
  EXPECT_FALSE(Active(next));
  EXPECT_EQ(yields, 0);
  RunMacroToEnd("NONE", &CountingYield);  // a scene without it
  EXPECT_EQ(marks.size(), 2u);
}

// ---------------------------------------------------------------- the scene-start reset

TEST_F(MacroTest, TheSceneStartResetsEveryRunEntryButTheRecordsAndDestructorNames) {
  const int16_t m = AddMacro("M", {Action(0, '-'), Mark(1)});
  StartEventMacro("M");
  Frame();
  const MacroOwner earlier = actionOwners[0];
  // Fills every slot, not just the one in use, with values unlike the defaults, so a reset that
  // stopped at the scene's macro count would be caught.
  for (MacroRunEntry& r : MacroRunState.slot) {
    r.enabled = 0;
    r.blocked = 1;
    r.pending = 7;
    r.countdown = 3;
    r.customDestructor = 1;
    r.takeFlag = 1;
    r.lastOpcode = 42;
    r.lastCommand = 17;
    CopyText(r.destructorName, "D");
  }
  for (Macro& x : Macros.m) x.active = 1;
  DelayedMacro.armed = 1;

  // The destructor name survives the reset, but customDestructor is cleared, so the flag and not
  // the text tells whether a custom destructor is set.
  ResetMacroRunState();
  for (size_t i = 0; i < MacroRunState.slot.size(); ++i) {
    const MacroRunEntry& r = MacroRunState.slot[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(Macros.m[i].active, 0);
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.blocked, 0);
    EXPECT_EQ(r.pending, 0);
    EXPECT_EQ(r.countdown, -1);
    EXPECT_EQ(r.customDestructor, 0);
    EXPECT_EQ(r.takeFlag, 0);
    EXPECT_EQ(r.lastOpcode, 42);
    EXPECT_EQ(r.lastCommand, 17);
    EXPECT_STREQ(r.destructorName, "D");
  }
  EXPECT_EQ(DelayedMacro.armed, 0);
  StartEventMacro("M");
  Frame();
  // The new run has started the same action in the same slot, so its count is 1. Had the reset
  // made old owners valid again, this release would bring it to 0 and wake the macro too early.
  ReleaseOwner(earlier);
  EXPECT_EQ(Run(m).pending, 1) << "an action of the last scene does not count";
}

// ---------------------------------------------------------------- the input lock

TEST_F(MacroTest, AnyActiveLockedMacroLocksTheInput) {
  const int16_t a = AddMacro("A", {Mark(0)});
  const int16_t b = AddMacro("B", {Mark(0)});
  EXPECT_FALSE(MacrosLockInput());
  Macros.m[size_t(b)].active = 1;
  EXPECT_TRUE(MacrosLockInput()) << "a freshly compiled macro is locked";
  Macros.m[size_t(b)].unlocked = 1;
  EXPECT_FALSE(MacrosLockInput());
  Macros.m[size_t(a)].unlocked = 0;
  EXPECT_FALSE(MacrosLockInput()) << "an idle macro locks nothing";
}

// ---------------------------------------------------------------- the hero's turn

TEST_F(MacroTest, TurnHeroForMacroTable) {
  // The hero starts in profile facing -1 at x 123; a standing pose drawn leaves its shadow's
  // last point there. Every turn row has frames, so the variant shows in the first row.
  struct Row {
    // The flags from shown to costume are the state before the turn, and the fields from pose on
    // are the expected result. The macro is given as 0 because STAYER is the one macro here and so
    // has slot 0.
    const char* what;
    const char* direction;
    int16_t macro;
    uint8_t shown, walking, hasMoved, turnAtWaypoints, costume;
    HeroPose pose;
    int16_t firstRow;  // -1: no turn queued
    bool drawn, waits;
  };
  const Row rows[] = {
      {"'*' only sets the facing", "LU*", 0, 1, 0, 0, 0, 0, {4, -1}, -1, false, false},
      {"not shown yet: at once", "L", 0, 0, 0, 0, 0, 0, {1, 1}, -1, true, false},
      {"a queued turn holds the macro", "L", 0, 1, 0, 0, 0, 0, {1, 1}, 19, false, true},
      {"no turn: a walking hero is drawn standing", "R", 0, 1, 1, 0, 0, 0, {1, -1}, -1, true, false},
      {"no turn, standing: nothing more", "R", 0, 1, 0, 0, 0, 0, {1, -1}, -1, false, false},
      {"no macro waits", "L", kNoWaitingMacro, 1, 0, 0, 0, 0, {1, 1}, 19, false, false},
      // The variant is the one a walk's turn would take.
      {"walking, first costume: the moving variant", "L", 0, 1, 1, 0, 0, 0, {1, 1}, 8, false, true},
      {"just moved: the moving variant", "L", 0, 1, 0, 1, 0, 0, {1, 1}, 8, false, true},
      {"walking, turns at waypoints: the second", "L", 0, 1, 1, 0, 1, 0, {1, 1}, 19, false, true},
      {"walking, second costume: always the second", "L", 0, 1, 1, 0, 0, 1, {1, 1}, 19, false, true},
  };
  const int16_t m = AddMacro("STAYER", {Mark(0)});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Renew(HeroMotion);
    Renew(HeroWalk);
    Renew(HeroShadows);
    Renew(MacroRunState);
    // A turn row needs at least one frame to be used; with a single frame in each, turnRow still
    // names the first row of the chosen variant when it is read below.
    for (TurnRow& r : HeroCostume.turns) r.frameCount = 1;
    HeroCostume.costume = row.costume;
    // Renewing MacroRunState has just dropped the previous run, so the macro is started again to
    // have a fresh owner and no pending action.
    StartEventMacro("STAYER");
    HeroState.x = 123.0f;
    HeroMotion.poseSet = 1;
    HeroMotion.facing = -1;
    HeroMotion.shownInScene = row.shown;
    HeroMotion.walking = row.walking;
    HeroWalk.hasMoved = row.hasMoved;
    HeroMotion.turnAtWaypoints = row.turnAtWaypoints;
    TurnHeroForMacro(row.direction, row.macro);
    EXPECT_EQ((HeroPose{HeroMotion.poseSet, HeroMotion.facing}), row.pose);
    EXPECT_EQ(HeroMotion.turning, row.firstRow >= 0 ? 1 : 0);
    if (row.firstRow >= 0) {
      EXPECT_EQ(HeroMotion.turnRow, row.firstRow);
    }
    EXPECT_EQ(HeroShadows.slot[0].lastX, row.drawn ? 123 : 0) << "whether he was drawn standing";
    EXPECT_EQ(Run(m).enabled, row.waits ? 0 : 1);
    EXPECT_EQ(Run(m).pending, row.waits ? 1 : 0);
    EXPECT_EQ(HeroMotion.turnOwner.macro, row.waits ? m : -1);
    if (row.waits) {
      // The turn holds the macro through the same owner as any other action, so ending it by hand
      // must bring the pending count to 0 and enable the macro.
      ReleaseOwner(HeroMotion.turnOwner);
      EXPECT_EQ(Run(m).enabled, 1) << "the end of the turn lets it go on";
    }
  }
  // The turn frame counts and the costume were changed in global tables and would carry over into
  // later tests.
  Renew(HeroCostume);
  Renew(HeroShadows);
}

// ---------------------------------------------------------------- index checks

TEST_F(MacroTest, EveryKindOfIndexIsCheckedAgainstItsScenesTable) {
  // Every table gets a different count, so a check that looks at the wrong table gives a wrong
  // answer for one of the border values below. Most kinds accept 0 to count - 1. Shadow records
  // come after the animas, so with 5 animas and 2 shadows just 5 and 6 are valid. Areas store the
  // highest index, so 10 itself is valid.
  Persons.count = 3;
  SceneElements.count = 4;
  Animas.count = 5;
  Animas.shadowCount = 2;
  Faces.count = 6;
  SceneSamples.count = 7;
  DialogLines.count = 8;
  AnswerGroups.count = 9;
  GameVariableTable.count = 10;
  SceneAreas.highest = 10;  // 11 areas
  Macros.count = 12;
  struct Row {
    const char* kind;
    bool (*valid)(int16_t);
    std::vector<int16_t> good, bad;
  };
  const Row rows[] = {
      {"person", ValidPerson, {0, 2}, {-1, 3, kHeroPerson, 16, 17}},
      {"person or hero", ValidPersonOrHero, {0, 2, kHeroPerson}, {-1, 3, 101, 103}},
      {"element", ValidElement, {0, 3}, {-1, 4, 60}},
      {"anima", ValidAnima, {0, 4}, {-1, 5, 6}},
      {"shadow record", ValidShadowRecord, {5, 6}, {-1, 0, 4, 7}},
      {"face", ValidFace, {0, 5}, {-1, 6, 16}},
      {"sample", ValidSample, {0, 6}, {-1, 7, 100}},
      {"dialogue line", ValidDialogLine, {0, 7}, {-1, 8, 800}},
      {"answer group", ValidAnswerGroup, {0, 8}, {-1, 9, 250}},
      {"variable", ValidVariable, {0, 9}, {-1, 10, 499, 500}},
      {"area", ValidArea, {0, 10}, {-1, 11, 30}},
      {"macro", ValidMacro, {0, 11}, {-1, 12, 150}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    for (int16_t i : row.good) EXPECT_TRUE(row.valid(i)) << i;
    for (int16_t i : row.bad) EXPECT_FALSE(row.valid(i)) << i;
  }
  // Counts beyond the tables (a corrupt record) never open the slots past them.
  Persons.count = 300;
  // 59 animas and 4 shadows would allow indexes 59 to 62 by the counts alone, yet 60 must be
  // refused because the table has no such slot.
  Animas.count = 59;
  Animas.shadowCount = 4;
  SceneAreas.highest = 40;
  EXPECT_FALSE(ValidPerson(17));
  EXPECT_FALSE(ValidShadowRecord(60));
  EXPECT_FALSE(ValidArea(30));
  Renew(SceneElements);
  Renew(Animas);
  Renew(Faces);
  Renew(SceneSamples);
  Renew(DialogLines);
  Renew(SceneAreas);
}

// ---------------------------------------------------------------- screen objects

class OverlayTest : public MacroTest {
 protected:
  static constexpr int kW = 1024, kH = 480;
  std::vector<uint16_t> screen = std::vector<uint16_t>(size_t(kW) * kH, 0);
  std::vector<uint8_t> background = datakit::WritePicture16(
      kW, kH, std::vector<uint16_t>(size_t(kW) * kH, 0x0101));
  std::vector<uint8_t> picture =
      datakit::WritePicture16(4, 4, std::vector<uint16_t>(16, 0xF00F));
  void SetUp() override {
    MacroTest::SetUp();
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = kW;
    Renew(ScreenObjectList);
    ScreenObjectList.ScreenBackground = background.data();
    ScreenObjectList.CompositionBackground = background.data();
  }
  // The screen objects hold bare pointers into the picture and background vectors, so the list is
  // emptied before the fixture and those vectors are destroyed.
  void TearDown() override {
    Renew(ScreenObjectList);
    MacroTest::TearDown();
  }
  uint16_t Place(int16_t depth, int16_t x, int16_t y) {
    const uint16_t id = AddSprite(picture.data(), depth, kKeepScale, 0, 0, kW, kH, 0);
    MoveSprite(id, x, y, picture.data(), kKeepScale);
    return id;
  }
  static const ScreenObject& Object(uint16_t id) {
    // FindSprite may return a negative index for an unknown id. Raising it to 0 avoids reading
    // before the table, but such an id then yields the object in slot 0, so tests should pass ids
    // that Place returned.
    return ScreenObjectList.Objects[size_t(std::max<int16_t>(FindSprite(id), 0))];
  }
};

TEST_F(OverlayTest, HideAimOverlaysMovesTheWheelAndItsHighlightsAway) {
  PlayScreen.aimWheel = Place(950, 300, 200);
  for (size_t i = 0; i < PlayScreen.aimHighlights.size(); ++i)
    PlayScreen.aimHighlights[i] = Place(int16_t(951 + i), int16_t(310 + i), 210);
  // A sprite outside the overlay group shows that just the wheel and its highlights are moved.
  const uint16_t other = Place(500, 300, 200);
  PlayScreen.aimWheelOpen = 1;
  HideAimOverlays();
  std::vector<uint16_t> ids(PlayScreen.aimHighlights.begin(), PlayScreen.aimHighlights.end());
  ids.push_back(PlayScreen.aimWheel);
  for (uint16_t id : ids) {
    EXPECT_EQ(Object(id).X, 0) << id;
    // The pictures are 4 pixels high, so at Y = -200 they lie wholly above the screen. The objects
    // stay in the list with their image and can be shown again by moving them back.
    EXPECT_EQ(Object(id).Y, -200) << id;
    EXPECT_EQ(Object(id).Image, picture.data()) << "the picture is kept";
  }
  EXPECT_EQ(Object(other).Y, 200);
  EXPECT_EQ(PlayScreen.aimWheelOpen, 0);
}

// The shadow is checked as shown first, so the change can come from the turn alone. No macro
// waits, so the test needs no macro table.
TEST_F(OverlayTest, TheHerosInsertionShadowIsHiddenByTheTurn) {
  HeroMotion.insertionShadowObject = Place(0, 100, 100);
  ASSERT_NE(Object(HeroMotion.insertionShadowObject).Shown, 0);
  TurnHeroForMacro("L", kNoWaitingMacro);
  EXPECT_EQ(Object(HeroMotion.insertionShadowObject).Shown, 0);
}

}  // namespace

namespace {

// Every keyword of the language has its handler but INCLUDE, which has none at run time:
// no other command takes the unhandled-command path.
TEST(MacroHandlerTable, EveryKeywordButIncludeHasItsHandler) {
  // This test uses no fixture, so it installs the handlers itself. Comparing the whole list of
  // missing keywords fails both when a new keyword lacks a handler and when INCLUDE gains one.
  InstallMacroHandlers();
  std::vector<std::string> missing;
  for (const MacroCommandShape& shape : kMacroCommandShapes)
    if (MacroHandlers[shape.number] == nullptr) missing.emplace_back(shape.keyword);
  EXPECT_EQ(missing, std::vector<std::string>{"INCLUDE"});
}

}  // namespace
