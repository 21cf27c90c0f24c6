// The commands of control: conditions, arithmetic on the game variables, random numbers,
// the auto-increment variable, waiting, pausing, keys, delayed starts, blocking, stopping
// and restarting macros, and the lock flags.
#include <set>
#include <string>
#include <vector>

#include "script/executor_fixture.h"

using namespace macro_fixture;

namespace {

class FlowTest : public MacroTest {
 protected:
  // A fresh scene whose one macro is these commands, started.
  static int16_t Only(const std::vector<Cmd>& commands) {
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    marks.clear();
    currentFrame = 0;
    const int16_t m = AddMacro("M", commands);
    StartEventMacro("M");
    return m;
  }
  // The game loop's order: the delayed start, then the macro pass.
  static void LoopFrame() {
    StepDelayedMacro();
    Frame();
  }
};

// ---------------------------------------------------------------- conditions

TEST_F(FlowTest, ConditionTable) {
  constexpr int16_t kV = 3;  // the variable the rows test
  AnswerGroups.count = 3;
  GroupAnswers[0] = -1;  // its dialogue waits for the player
  GroupAnswers[1] = 4;   // stored in an earlier scene
  GroupAnswers[2] = 1;
  struct Row {
    const char* what;
    int16_t value;   // of variable kV
    int16_t mouseX;
    Cmd condition;
    bool holds;
  };
  const Row rows[] = {
      {"IF equal", 5, 0, {opcode::IF, "V", 5, 0, kV}, true},
      {"IF not equal", 4, 0, {opcode::IF, "V", 5, 0, kV}, false},
      {"IF at the bottom of the range", -32768, 0, {opcode::IF, "V", -32768, 0, kV}, true},
      {"IF over a variable past the table", 0, 0, {opcode::IF, "V", 0, 0, 20}, false},
      {"IF over an unresolved variable", 0, 0, {opcode::IF, "V", 0, 0, -1}, false},
      {"IFF > above", 6, 0, {opcode::IFF, "V", 5, 0, kV, 0}, true},
      {"IFF > equal (also \">=\")", 5, 0, {opcode::IFF, "V", 5, 0, kV, 0}, false},
      {"IFF = equal", 5, 0, {opcode::IFF, "V", 5, 0, kV, 1}, true},
      {"IFF = below", 4, 0, {opcode::IFF, "V", 5, 0, kV, 1}, false},
      {"IFF < below", 4, 0, {opcode::IFF, "V", 5, 0, kV, 2}, true},
      {"IFF < equal", 5, 0, {opcode::IFF, "V", 5, 0, kV, 2}, false},
      {"IFF < signed", -1, 0, {opcode::IFF, "V", 0, 0, kV, 2}, true},
      {"IFF with an unknown operator", 5, 0, {opcode::IFF, "V", 5, 0, kV, 3}, false},
      {"IFF with an operator left unset", 5, 0, {opcode::IFF, "V", 5, 0, kV, -1}, false},
      {"IFF over a variable past the table", 0, 0, {opcode::IFF, "V", 0, 0, 20, 1}, false},
      {"IFANSWER the stored answer", 0, 0, {opcode::IFANSWER, "", 1, 0, 2}, true},
      {"IFANSWER another answer", 0, 0, {opcode::IFANSWER, "", 0, 0, 2}, false},
      {"IFANSWER while the dialogue waits", 0, 0, {opcode::IFANSWER, "", 0, 0, 0}, false},
      {"IFANSWER -1 while it waits", 0, 0, {opcode::IFANSWER, "", -1, 0, 0}, true},
      {"IFANSWER an earlier scene's answer", 0, 0, {opcode::IFANSWER, "", 4, 0, 1}, true},
      {"IFANSWER a group past the scene's", 0, 0, {opcode::IFANSWER, "", 0, 0, 3}, false},
      {"IFMOUSEXM at A - 1", 0, 99, {opcode::IFMOUSEXM, "", 100}, true},
      {"IFMOUSEXM at A", 0, 100, {opcode::IFMOUSEXM, "", 100}, true},
      {"IFMOUSEXM at A + 1", 0, 101, {opcode::IFMOUSEXM, "", 100}, false},
      {"IFMOUSEXW at A - 1", 0, 99, {opcode::IFMOUSEXW, "", 100}, false},
      {"IFMOUSEXW at A", 0, 100, {opcode::IFMOUSEXW, "", 100}, true},
      {"IFMOUSEXW at A + 1", 0, 101, {opcode::IFMOUSEXW, "", 100}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Var(kV) = row.value;
    GameMousePoint.x = row.mouseX;
    Only({row.condition, Mark(1), {opcode::ENDIF}, Mark(2)});
    Frames(4);
    EXPECT_EQ(MarkValues(), (row.holds ? std::vector<int16_t>{1, 2} : std::vector<int16_t>{2}));
  }
}

// ---------------------------------------------------------------- arithmetic

TEST_F(FlowTest, ArithmeticTable) {
  struct Row {
    const char* what;
    Cmd command;
    int16_t before;  // of variable 4; variable 5 holds 77
    int16_t after;
  };
  const Row rows[] = {
      {"LET a number", {.op = opcode::LET, .A = -12, .B = 4}, 3, -12},
      {"LET a variable", {.op = opcode::LET, .A = 5, .B = 4, .E = 1}, 3, 77},
      {"LET from a variable past the table", {.op = opcode::LET, .A = 20, .B = 4, .E = 1}, 3, 3},
      {"INC", {.op = opcode::INC, .B = 4}, 9, 10},
      {"INC wraps", {.op = opcode::INC, .B = 4}, 32767, -32768},
      {"INCC", {.op = opcode::INCC, .A = 5, .B = 4}, 9, 14},
      {"INCC negative", {.op = opcode::INCC, .A = -15, .B = 4}, 10, -5},
      {"INCC wraps down", {.op = opcode::INCC, .A = -1, .B = 4}, -32768, 32767},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Var(4) = row.before;
    Var(5) = 77;
    Only({row.command});
    Frame();
    EXPECT_EQ(Var(4), row.after);
    EXPECT_EQ(Var(5), 77);
  }
}

TEST_F(FlowTest, ArithmeticOnAVariableThatDidNotResolveWritesNothing) {
  const Cmd commands[] = {
      {.op = opcode::LET, .A = 1, .B = 20},     {.op = opcode::LET, .A = 1, .B = -1},
      {.op = opcode::INC, .B = 20},             {.op = opcode::INCC, .A = 1, .B = 499},
      {.op = opcode::RANDOM, .A = 20, .B = 1, .C = 2},
      {.op = opcode::ANYKEY, .A = -1},
  };
  for (const Cmd& c : commands) {
    SCOPED_TRACE(c.op);
    for (int16_t& v : GameVariableTable.values) v = 11;
    const int16_t m = Only({c, Mark(1)});
    Frames(2);
    for (size_t i = 0; i < GameVariableTable.values.size(); ++i)
      ASSERT_EQ(GameVariableTable.values[i], 11) << i;
    EXPECT_EQ(FramesOf(m, 1), std::vector<int>{2}) << "the macro goes on";
  }
}

// ---------------------------------------------------------------- random numbers

std::vector<int> randomValues;
int Scripted() {
  const int v = randomValues.front();
  randomValues.erase(randomValues.begin());
  return v;
}

TEST_F(FlowTest, RandomDrawsFromBToCWithTheInjectedGenerator) {
  MacroRandomSource = Scripted;
  struct Row {
    int16_t b, c;
    int drawn;
    int16_t want;
  };
  const Row rows[] = {
      {2, 6, 0, 2}, {2, 6, 4, 6}, {2, 6, 5, 2}, {2, 6, 2147483647, 4},
      {5, 5, 12345, 5}, {-32768, 32767, 65535, 32767}, {-3, -1, 7, -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.b) + ".." + std::to_string(row.c) + " drawing " +
                 std::to_string(row.drawn));
    randomValues = {row.drawn};
    Only({{.op = opcode::RANDOM, .A = 6, .B = row.b, .C = row.c}});
    Frame();
    EXPECT_EQ(Var(6), row.want);
  }
}

TEST_F(FlowTest, RandomWithAnEmptyRangeGivesItsLowerBound) {
  MacroRandomSource = Scripted;
  for (int16_t c : {int16_t(6), int16_t(3), int16_t(-32768)}) {
    SCOPED_TRACE(c);
    randomValues = {3};
    Only({{.op = opcode::RANDOM, .A = 6, .B = 7, .C = c}});
    Frame();
    EXPECT_EQ(Var(6), 7);
  }
}

TEST_F(FlowTest, RandomWithTheCLibraryStaysInItsRangeAndReachesBothEnds) {
  std::srand(7);
  std::set<int16_t> seen;
  const int16_t m = Only({{.op = opcode::RANDOM, .A = 6, .B = 2, .C = 6}, {opcode::REACTIVESELF}});
  for (int i = 0; i < 400; ++i) {
    Frames(2);
    ASSERT_GE(Var(6), 2);
    ASSERT_LE(Var(6), 6);
    seen.insert(Var(6));
  }
  EXPECT_EQ(seen, (std::set<int16_t>{2, 3, 4, 5, 6}));
  EXPECT_TRUE(Active(m));
}

// ---------------------------------------------------------------- the auto-increment variable

TEST_F(FlowTest, AutoIncRangeSetsTheVariableAndHandsItToTheTick) {
  Only({{.op = opcode::AUTOINCRANGE, .A = 1, .B = 3, .C = 8}});
  Frame();
  EXPECT_EQ(Var(8), 1);
  EXPECT_EQ(AutoIncrement.index, 8);
  EXPECT_EQ(AutoIncrement.minimum, 1);
  EXPECT_EQ(AutoIncrement.maximum, 3);
}

TEST_F(FlowTest, AutoIncRangeOverAVariableThatDidNotResolveArmsNothing) {
  AutoIncrement.index = 2;
  AutoIncrement.minimum = 0;
  AutoIncrement.maximum = 60;
  for (int16_t c : {int16_t(20), int16_t(-1), int16_t(499), int16_t(12000)}) {
    SCOPED_TRACE(c);
    const int16_t m = Only({{.op = opcode::AUTOINCRANGE, .A = 1, .B = 3, .C = c}, Mark(1)});
    Frames(2);
    EXPECT_EQ(AutoIncrement.index, 2) << "the tick keeps its variable";
    EXPECT_EQ(AutoIncrement.minimum, 0);
    EXPECT_EQ(AutoIncrement.maximum, 60);
    EXPECT_EQ(FramesOf(m, 1), std::vector<int>{2});
  }
}

// ---------------------------------------------------------------- waiting

TEST_F(FlowTest, WaitWhileRepeatsWhileTheVariableHoldsTheValue) {
  Var(2) = 1;
  const int16_t m = Only({{.op = opcode::WAITWHILE, .A = 1, .B = 2}, Mark(1)});
  Frames(3);
  EXPECT_TRUE(marks.empty());
  Var(2) = 0;
  Frames(2);
  EXPECT_EQ(FramesOf(m, 1), std::vector<int>{5});

  Only({{.op = opcode::WAITWHILE, .A = 0, .B = 20}, Mark(1)});
  Frames(2);
  EXPECT_EQ(FramesOf(m, 1), std::vector<int>{2}) << "a variable past the table does not hold it";
}

TEST_F(FlowTest, DoNothingHoldsTheMacroForAPlusOnePasses) {
  struct Row {
    int16_t a;
    int passes;
  };
  for (const Row& row : {Row{0, 1}, Row{3, 4}, Row{-5, 1}, Row{1, 2}}) {
    SCOPED_TRACE(row.a);
    const int16_t m = Only({{.op = opcode::DONOTHING, .A = row.a}, Mark(1)});
    Frames(row.passes + 1);
    EXPECT_EQ(FramesOf(m, 1), std::vector<int>{row.passes + 1});
    EXPECT_EQ(Run(m).countdown, -1);
  }
}

TEST_F(FlowTest, DoNothingOfARestartedMacroCountsAfresh) {
  const int16_t m = Only({{.op = opcode::DONOTHING, .A = 5}, Mark(1)});
  Frames(2);
  ASSERT_TRUE(StartMacro("M"));
  Frames(7);
  EXPECT_EQ(FramesOf(m, 1), std::vector<int>{9}) << "six passes after the restart";
}

TEST_F(FlowTest, PauseStopsEveryOtherMacroAtEachPassUntilEnter) {
  const int16_t other = AddMacro("O", {Mark(2), Mark(3)});
  AddMacro("~O", {Mark(9)});
  const int16_t pause = AddMacro("P", {{opcode::PAUSE}, Mark(1)});
  const int16_t later = AddMacro("Q", {Mark(4), Mark(4)});
  StartEventMacro("O");
  StartEventMacro("P");
  StartEventMacro("Q");
  Frame();
  EXPECT_FALSE(Active(other));
  EXPECT_FALSE(Active(later)) << "every other macro";
  EXPECT_TRUE(FramesOf(later, 4).empty());
  StartEventMacro("O");
  InputState.lastCharacter = 'a';
  Frame();
  EXPECT_FALSE(Active(other)) << "stopped again in the next pass";
  StartEventMacro("O");
  InputState.lastCharacter = 13;
  Frame();
  EXPECT_FALSE(Active(other));
  Frames(2);
  EXPECT_EQ(FramesOf(pause, 1), std::vector<int>{4}) << "Enter ends the pause";
  EXPECT_EQ(FramesOf(other, 2), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(FramesOf(other, 3).empty());
  EXPECT_TRUE(FramesOf(1, 9).empty()) << "no destructor";
}

TEST_F(FlowTest, AnyKeyTable) {
  struct Row {
    const char* what;
    uint8_t character;
    int32_t left, right, middle;
    int16_t want;
  };
  const Row rows[] = {
      {"nothing", 0, 0, 0, 0, 0},          {"a character", 'a', 0, 0, 0, 1},
      {"Enter", 13, 0, 0, 0, 1},           {"the left button", 0, 1, 0, 0, 1},
      {"the right button", 0, 0, 2, 0, 1}, {"the middle button only", 0, 0, 0, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InputState.lastCharacter = row.character;
    InputState.left = row.left;
    InputState.right = row.right;
    InputState.middle = row.middle;
    Var(7) = 5;
    Only({{.op = opcode::ANYKEY, .A = 7}});
    Frame();
    EXPECT_EQ(Var(7), row.want);
  }
}

// ---------------------------------------------------------------- the delayed start

TEST_F(FlowTest, ActiveMacroAtStartsTheMacroInTheAthFrameAfter) {
  AddMacro("S", {{opcode::ACTIVEMACROAT, "T", 3}});
  const int16_t t = AddMacro("T", {Mark(1)});
  StartEventMacro("S");
  for (int i = 0; i < 6; ++i) LoopFrame();
  EXPECT_EQ(FramesOf(t, 1), std::vector<int>{4});
  EXPECT_EQ(DelayedMacro.armed, 0);
}

TEST_F(FlowTest, ASecondActiveMacroAtReplacesTheFirst) {
  AddMacro("S", {{opcode::ACTIVEMACROAT, "T", 3}, {opcode::ACTIVEMACROAT, "U", 2}});
  const int16_t t = AddMacro("T", {Mark(1)});
  const int16_t u = AddMacro("U", {Mark(2)});
  StartEventMacro("S");
  for (int i = 0; i < 8; ++i) LoopFrame();
  EXPECT_EQ(FramesOf(u, 2), std::vector<int>{4});
  EXPECT_TRUE(FramesOf(t, 1).empty());
}

TEST_F(FlowTest, TheSceneStartClearsTheDelayedStart) {
  AddMacro("S", {{opcode::ACTIVEMACROAT, "T", 2}});
  AddMacro("T", {Mark(1)});
  StartEventMacro("S");
  LoopFrame();
  ResetMacroRunState();
  for (int i = 0; i < 5; ++i) LoopFrame();
  EXPECT_TRUE(marks.empty());
}

TEST_F(FlowTest, ActiveMacroAtWithACountOfZeroOrLessNeverStarts) {
  for (int16_t a : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    SCOPED_TRACE(a);
    Only({{opcode::ACTIVEMACROAT, "T", a}});
    AddMacro("T", {Mark(1)});
    for (int i = 0; i < 3; ++i) LoopFrame();
    for (int i = 0; i < 70000; ++i) StepDelayedMacro();  // long past a 16-bit frame count
    LoopFrame();
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(DelayedMacro.armed, 1) << "it stays armed until replaced or cleared";
  }
}

// ---------------------------------------------------------------- starting and stopping

TEST_F(FlowTest, BlockMacroAllBlocksEveryMacroAndUnblockMacroAllFreesThem) {
  const int16_t s = AddMacro("S", {{opcode::BLOCKMACRO, "ALL"}, {opcode::ACTIVEMACRO, "T"},
                                   Mark(1), {opcode::UNBLOCKMACRO, "ALL"},
                                   {opcode::ACTIVEMACRO, "T"}});
  const int16_t t = AddMacro("T", {Mark(2)});
  StartEventMacro("S");
  Frames(2);
  EXPECT_EQ(MacroRunState.currentMacro, -1) << "nothing starts";
  EXPECT_TRUE(Active(s)) << "a blocked macro that runs keeps running";
  Frames(3);
  EXPECT_EQ(MacroRunState.currentMacro, t);
  EXPECT_EQ(FramesOf(t, 2), std::vector<int>{5}) << "started by a lower slot: the same pass";
  EXPECT_TRUE(StartMacro("S")) << "nothing is blocked after UNBLOCKMACRO ALL";
}

TEST_F(FlowTest, BlockMacroBlocksOnlyTheFirstOfItsName) {
  AddMacro("S", {{opcode::BLOCKMACRO, "D"}});
  AddMacro("D", {Mark(1)});
  AddMacro("D", {Mark(2)});
  StartEventMacro("S");
  Frame();
  EXPECT_EQ(Run(1).blocked, 1);
  EXPECT_EQ(Run(2).blocked, 0);
}

TEST_F(FlowTest, DeactiveMacroStopsTheFirstOfItsNameEvenWhenBlocked) {
  AddMacro("S", {{opcode::DEACTIVEMACRO, "D"}});
  const int16_t first = AddMacro("D", {Mark(1), Mark(1)});
  const int16_t second = AddMacro("D", {Mark(2), Mark(2)});
  AddMacro("~D", {Mark(9)});
  Macros.m[size_t(first)].active = Macros.m[size_t(second)].active = 1;
  Run(first).blocked = 1;
  StartEventMacro("S");
  Frame();
  EXPECT_FALSE(Active(first));
  EXPECT_TRUE(Active(second));
  EXPECT_TRUE(FramesOf(3, 9).empty()) << "no destructor";
}

TEST_F(FlowTest, DeactiveSelfStopsTheMacro) {
  const int16_t m = Only({{opcode::DEACTIVESELF}, Mark(1)});
  Frames(3);
  EXPECT_FALSE(Active(m));
  EXPECT_TRUE(marks.empty());
}

TEST_F(FlowTest, ReactiveSelfRunsTheMacroAgainFromTheNextPass) {
  const int16_t m = Only({Mark(1), {opcode::REACTIVESELF}, Mark(2)});
  Frames(3);
  EXPECT_EQ(FramesOf(m, 1), (std::vector<int>{1, 3}));
  EXPECT_TRUE(FramesOf(m, 2).empty());
}

TEST_F(FlowTest, ReactiveSelfClearsThePendingActionsAndDetachesThem) {
  const int16_t m = Only({Action(0, ' '), {opcode::REACTIVESELF}});
  Frames(2);
  EXPECT_EQ(Run(m).pending, 0);
  ReleaseOwner(actionOwners[0]);
  EXPECT_EQ(Run(m).pending, 0) << "the ended action belonged to the earlier run";
}

TEST_F(FlowTest, MacroDestructorNamesTheMacroThatStopOtherMacrosStarts) {
  const int16_t m = Only({{opcode::MACRODESTRUCTOR, "CLEANUP"}, {opcode::OUTMACRO}, Mark(0)});
  const int16_t clean = AddMacro("CLEANUP", {Mark(1)});
  Frames(2);
  EXPECT_STREQ(Run(m).destructorName, "CLEANUP");
  EXPECT_EQ(Run(m).customDestructor, 1);
  StopOtherMacros(-1);
  EXPECT_FALSE(Active(m));
  EXPECT_TRUE(Active(clean));
}

// ---------------------------------------------------------------- the lock flags

TEST_F(FlowTest, LockFlagsTable) {
  struct Row {
    uint16_t op;
    uint8_t outBefore, unlockedBefore;  // the opposite of what the command sets
    uint8_t outAfter, unlockedAfter;
    bool locksInput;
  };
  const Row rows[] = {
      {opcode::OUTMACRO, 0, 0, 1, 1, false},
      {opcode::NORMALMACRO, 1, 1, 0, 0, true},
      {opcode::UNLOCK, 1, 0, 1, 1, false},
      {opcode::LOCK, 1, 1, 1, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.op);
    const int16_t m = Only({{row.op}, Mark(0)});
    Macros.m[size_t(m)].outMacro = row.outBefore;
    Macros.m[size_t(m)].unlocked = row.unlockedBefore;
    Frame();
    EXPECT_EQ(Macros.m[size_t(m)].outMacro, row.outAfter);
    EXPECT_EQ(Macros.m[size_t(m)].unlocked, row.unlockedAfter);
    EXPECT_EQ(MacrosLockInput(), row.locksInput);
    Frames(2);
    EXPECT_FALSE(MacrosLockInput()) << "an ended macro locks nothing";
  }
}

}  // namespace
