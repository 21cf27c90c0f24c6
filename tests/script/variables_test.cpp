// The game variables: loading "VARIABLE.ALL" (refill without clearing, the engine's own
// indexes, the limits), the look-ups by name and by index, and the auto-increment variable
// that the tick thread advances.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "datakit/pak_writer.h"
#include "datakit/variables_writer.h"
#include "scene/scene_fixture.h"
#include "script/variables.h"

namespace {

using namespace std::string_literals;

class VariablesTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ResetVariables();
  }
  void TearDown() override {
    ResetVariables();
    SceneTest::TearDown();
  }
  static void ResetVariables() {
    Renew(GameVariableTable);
    Renew(WellKnownVariables);
    Renew(AutoIncrement);
  }

  // Stores the text as the interface archive's VARIABLE.ALL and loads it; what the load
  // wrote on standard error is kept in err_. A fatal end is passed on.
  void Load(const std::string& text) {
    datakit::PakLayout pak;
    pak.entries.push_back(datakit::PakEntry("VARIABLE.ALL", std::string_view(text)));
    LoadArchive(pak);
  }
  void Load(const std::vector<datakit::VariablePair>& pairs) {
    datakit::PakLayout pak;
    datakit::AddVariableList(pak, pairs);
    LoadArchive(pak);
  }
  void LoadArchive(const datakit::PakLayout& pak) {
    if (GameArchives.interface >= 0) ClosePak(GameArchives.interface);  // the file is rewritten
    OpenArchive(pak, "RESOURCE.PAK", &GameArchives.interface);
    testing::internal::CaptureStderr();
    try {
      LoadGameVariables();
    } catch (...) {
      err_ = testing::internal::GetCapturedStderr();
      throw;
    }
    err_ = testing::internal::GetCapturedStderr();
  }

  // All eleven names the engine knows, so a load reports nothing.
  static std::string EngineNames(int16_t firstValue = 0) {
    std::string text;
    for (const char* n : {"GUN", "LAST", "RAND", "MOUSEX", "MOUSEY", "VOSKX", "VOSKY", "MENU",
                          "SHOOT", "SLAP", "SHIFTX"})
      text += std::string(n) + " " + std::to_string(firstValue++) + "\n";
    return text;
  }

  static std::string Name(int16_t i) { return GameVariableTable.names[i].data(); }
  static int16_t Value(int16_t i) { return GameVariableTable.values[i]; }

  std::string err_;
};

// ---------------------------------------------------------------- one load

struct LoadCase {
  const char* what;
  std::string text;
  int16_t count;
  std::vector<std::pair<int16_t, int16_t>> slots;          // index, value after the load
  std::vector<std::pair<const char*, int16_t>> gets;       // GetGameVariable
  std::vector<std::pair<const char*, int16_t>> finds;      // FindGameVariable
  std::optional<std::pair<const char*, int16_t>> set;      // SetGameVariable, then...
  std::vector<std::pair<int16_t, int16_t>> slotsAfterSet;  // ...these slots
  std::vector<std::pair<int16_t WellKnownVariablesData::*, int16_t>> indexes;
};

using W = WellKnownVariablesData;

const std::vector<LoadCase>& LoadCases() {
  static const std::vector<LoadCase> cases = {
      {"duplicates: Set and Find take the first, Get and the engine index the last",
       "GUN 0\nLAST 5\nGUN 1\n", 3, {{0, 0}, {1, 5}, {2, 1}}, {{"GUN", 1}, {"LAST", 5}},
       {{"GUN", 0}, {"LAST", 1}}, std::pair<const char*, int16_t>{"GUN", 7},
       {{0, 7}, {1, 5}, {2, 1}}, {{&W::gun, 2}, {&W::last, 1}}},
      {"names match exactly, case included", "GUN 1\n", 1, {{0, 1}},
       {{"GUN", 1}, {"gun", 0}, {"GUN ", 0}, {"GU", 0}, {"", 0}}, {{"gun", -1}, {"GUN", 0}},
       std::pair<const char*, int16_t>{"gun", 9}, {{0, 1}}, {{&W::gun, 0}}},
      {"a missing MOUSEX points at the last slot", "MOUSEY 3 VOSKX 4\n", 2, {{0, 3}, {1, 4}},
       {}, {}, std::nullopt, {},
       {{&W::mouseX, 499}, {&W::mouseY, 0}, {&W::voskX, 1}, {&W::voskY, 499}}},
      {"the later of two engine names wins", "MOUSEX 1 MENU 2 MOUSEX 3 MENU 4", 4, {}, {},
       {{"MOUSEX", 0}}, std::nullopt, {}, {{&W::mouseX, 2}, {&W::menu, 3}}},
      {"numbers are read like atoi and cut to 16 bits",
       "A 70000 B 12abc C -70000 D +5 E x F 65535 G -32769 H 99999999999", 8,
       {{0, 4464}, {1, 12}, {2, -4464}, {3, 5}, {4, 0}, {5, -1}, {6, 32767}, {7, -1}},
       {{"A", 4464}, {"F", -1}}, {}, std::nullopt, {}, {}},
      {"a last name without a value keeps the slot (0 in a fresh table)", "A 1 B", 2,
       {{0, 1}, {1, 0}}, {{"B", 0}}, {{"B", 1}}, std::nullopt, {}, {}},
      {"an empty file", "", 0, {}, {{"GUN", 0}}, {{"GUN", -1}}, std::nullopt, {},
       {{&W::gun, -1}, {&W::mouseX, 499}, {&W::rand, 0}}},
      {"a file of blanks only holds no entry", "  \r\n\t \n", 0, {}, {}, {}, std::nullopt, {},
       {}},
      // Written by hand: tabs, CR LF, a zero byte and a control byte as separators, bytes
      // above 127 inside a name, a 29-character name, blanks before the first word.
      {"hand-written bytes",
       "\n GUN\t1\r\nZ\xB3OTO -2\0ABCDEFGHIJKLMNOPQRSTUVWXYZ012 \x01"
       "77\r\n"s,
       3, {{0, 1}, {1, -2}, {2, 77}},
       {{"Z\xB3OTO", -2}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012", 77}}, {{"GUN", 0}}, std::nullopt,
       {}, {{&W::gun, 0}}},
  };
  return cases;
}

TEST_F(VariablesTest, LoadTable) {
  for (const LoadCase& c : LoadCases()) {
    SCOPED_TRACE(c.what);
    ResetVariables();
    Load(c.text);
    EXPECT_EQ(GameVariableTable.count, c.count);
    for (auto [i, v] : c.slots) EXPECT_EQ(Value(i), v) << "slot " << i;
    for (auto [n, v] : c.gets) EXPECT_EQ(GetGameVariable(n), v) << "Get " << n;
    for (auto [n, v] : c.finds) EXPECT_EQ(FindGameVariable(n), v) << "Find " << n;
    for (auto [field, v] : c.indexes) EXPECT_EQ(WellKnownVariables.*field, v);
    if (c.set) {
      SetGameVariable(c.set->first, c.set->second);
      for (auto [i, v] : c.slotsAfterSet) EXPECT_EQ(Value(i), v) << "after Set, slot " << i;
    }
    EXPECT_EQ(fake::Stdout(), "") << "a load prints nothing on the game's output";
  }
}

TEST_F(VariablesTest, WriterRoundTrip) {
  Load({{"FIRST", 1}, {"SECOND", -5}, {"WIDE", 70000}});
  EXPECT_EQ(GameVariableTable.count, 3);
  EXPECT_EQ(GetGameVariable("SECOND"), -5);
  EXPECT_EQ(GetGameVariable("WIDE"), 4464);
  EXPECT_EQ(datakit::WriteVariableList({{"A", 1}, {"B", -2}}), "A 1\nB -2\n");
  EXPECT_THROW(datakit::WriteVariableList({{"TWO WORDS", 1}}), std::invalid_argument);
  EXPECT_THROW(datakit::WriteVariableList({{"", 1}}), std::invalid_argument);
}

// ---------------------------------------------------------------- loads one after another

TEST_F(VariablesTest, ShorterSecondLoadKeepsOldEntriesOutOfSight) {
  Load("A 1 B 2 C 3");
  Load("X 9");
  EXPECT_EQ(GameVariableTable.count, 1);
  EXPECT_EQ(Name(1), "B") << "the table is refilled, not cleared";
  EXPECT_EQ(Value(2), 3);
  EXPECT_EQ(GetGameVariable("B"), 0) << "entries past the count are invisible";
  EXPECT_EQ(FindGameVariable("C"), -1);
  SetGameVariable("B", 5);
  EXPECT_EQ(Value(1), 2) << "Set never reaches past the count";
}

TEST_F(VariablesTest, TrailingNameKeepsTheValueOfAnEarlierLoad) {
  Load("A 1 B 2 C 3");
  Load("X 9 Y");
  EXPECT_EQ(GameVariableTable.count, 2);
  EXPECT_EQ(Name(1), "Y");
  EXPECT_EQ(GetGameVariable("Y"), 2);
}

TEST_F(VariablesTest, EngineIndexesAcrossLoads) {
  Load("X 0 GUN 1 RAND 2 MOUSEX 3 VOSKY 4 SHIFTX 5");
  EXPECT_EQ(WellKnownVariables.gun, 1);
  EXPECT_EQ(WellKnownVariables.rand, 2);
  EXPECT_EQ(WellKnownVariables.mouseX, 3);
  EXPECT_EQ(WellKnownVariables.shiftX, 5);
  Load("Y 0");
  EXPECT_EQ(WellKnownVariables.mouseX, 499) << "reset at every load";
  EXPECT_EQ(WellKnownVariables.voskY, 499);
  EXPECT_EQ(WellKnownVariables.rand, 2) << "kept from the earlier load";
  // An index left from another file would point at an entry nobody can see.
  EXPECT_EQ(WellKnownVariables.gun, -1);
  EXPECT_EQ(WellKnownVariables.last, -1);
  EXPECT_EQ(WellKnownVariables.shiftX, -1);
}

// ---------------------------------------------------------------- access by index

TEST_F(VariablesTest, AbsentEngineVariableIsNeitherReadNorWritten) {
  Load("X 3 Y 4");
  ASSERT_EQ(WellKnownVariables.gun, -1);
  auto before = GameVariableTable.values;
  WriteVariable(WellKnownVariables.gun, 1);  // what the gun cursor set does
  WriteVariable(WellKnownVariables.last, 71);
  WriteVariable(kMaxGameVariables, 5);
  WriteVariable(-32768, 5);
  EXPECT_EQ(GameVariableTable.values, before) << "a write through -1 or past the table is dropped";
  EXPECT_EQ(ReadVariable(WellKnownVariables.gun), 0);
  EXPECT_EQ(ReadVariable(kMaxGameVariables), 0);
  // Slot 499 stands in for a missing MOUSEX: it is a real slot.
  WriteVariable(WellKnownVariables.mouseX, 321);
  EXPECT_EQ(ReadVariable(kLastVariableSlot), 321);
}

// ---------------------------------------------------------------- bad files

struct BadFile {
  const char* what;
  std::string text;
  std::string message;
};

TEST_F(VariablesTest, BadFilesEndWithADataErrorNamingTheFile) {
  std::string pairs500, pairs501;
  for (int i = 0; i < 501; ++i) (i < 500 ? pairs500 : pairs501) += "V" + std::to_string(i) + " 1\n";
  pairs501 = pairs500 + pairs501;
  std::string name29(29, 'N'), name30(30, 'N'), name40(40, 'L');
  const std::vector<BadFile> cases = {
      {"501 pairs", pairs501, "Too many variables in VARIABLE.ALL\n"},
      {"500 pairs and a lone name", pairs500 + "LONE", "Too many variables in VARIABLE.ALL\n"},
      {"a 40-character name", "A 1 " + name40 + " 2",
       "Name too long in VARIABLE.ALL: " + name40 + "\n"},
      {"a 30-character name", name30 + " 2", "Name too long in VARIABLE.ALL: " + name30 + "\n"},
      {"larger than the text buffer", std::string(kTextBufferSize + 1, 'A'),
       "File too large: VARIABLE.ALL\n"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.what);
    ResetVariables();
    fake::Stdout().clear();
    EXPECT_EQ(ExitCodeOf([&] { Load(c.text); }), 1);
    EXPECT_EQ(fake::Stdout(), c.message);
    EXPECT_LE(GameVariableTable.count, kMaxGameVariables);
  }
  // The limits themselves are allowed.
  ResetVariables();
  Load(pairs500);
  EXPECT_EQ(GameVariableTable.count, 500);
  EXPECT_EQ(GetGameVariable("V499"), 1);
  Load(name29 + " 8");
  EXPECT_EQ(GetGameVariable(name29.c_str()), 8);
}

TEST_F(VariablesTest, MissingFileIsTheArchiveLayersError) {
  datakit::PakLayout pak;
  pak.entries.push_back(datakit::PakEntry("OTHER.TXT", std::string_view("A 1")));
  Load("A 1 B 2");
  LoadArchive(pak);
  EXPECT_EQ(GameVariableTable.count, 0);
  ASSERT_FALSE(sceneHookCalls.empty());
  EXPECT_EQ(sceneHookCalls.back().name, "VARIABLE.ALL");
  EXPECT_EQ(err_, "") << "the hook has told about it already";
}

// ---------------------------------------------------------------- warnings

TEST_F(VariablesTest, WarnsOnStandardErrorAboutMissingAndDuplicateNames) {
  testing::internal::CaptureStdout();
  Load(EngineNames());
  EXPECT_EQ(err_, "") << "a complete file is loaded silently";
  Load("GUN 0 X 1 GUN 2 X 3 X 4 RAND 5 MOUSEY 6 VOSKX 7 VOSKY 8 MENU 9 SHOOT 10 SLAP 11");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fake::Stdout(), "");
  EXPECT_EQ(err_,
            "warning: VARIABLE.ALL does not define LAST; the engine leaves it alone\n"
            "warning: VARIABLE.ALL does not define MOUSEX; the engine uses slot 499\n"
            "warning: VARIABLE.ALL does not define SHIFTX; the engine leaves it alone\n"
            "warning: VARIABLE.ALL defines GUN 2 times; scripts use entry 0, the engine entry 2\n"
            "warning: VARIABLE.ALL defines X 3 times; scripts use entry 1, the engine entry 4\n");
}

// ---------------------------------------------------------------- auto-increment

TEST_F(VariablesTest, AutoIncrementRunsThroughItsRangeEvery64Steps) {
  Load("SCRATCH 0 COUNTER 0 OTHER 5");
  WriteVariable(1, 1);  // AUTOINCRANGE sets the variable to the minimum first
  ASSERT_TRUE(ArmAutoIncrement(1, 1, 3));
  std::vector<int16_t> moves;
  int16_t last = ReadVariable(1);
  for (int step = 1; step <= 64 * 5; ++step) {
    StepAutoIncrement();
    int16_t now = ReadVariable(1);
    if (now != last) {
      EXPECT_EQ(step % 64, 0) << "moved at step " << step;
      moves.push_back(now);
      last = now;
    }
  }
  EXPECT_EQ(moves, (std::vector<int16_t>{2, 3, 1, 2, 3}));
  EXPECT_EQ(ReadVariable(0), 0);
  EXPECT_EQ(ReadVariable(2), 5);
}

TEST_F(VariablesTest, AutoIncrementTakesOnlyLoadedIndexes) {
  Load("SCRATCH 0 COUNTER 0");
  struct Arm {
    int16_t index;
    bool accepted;
    int16_t result;
  };
  for (Arm a : {Arm{1, true, 1}, Arm{-1, true, -1}, Arm{2, false, -1}, Arm{499, false, -1},
                Arm{-2, false, -1}, Arm{9999, false, -1}, Arm{0, true, 0}}) {
    SCOPED_TRACE(a.index);
    EXPECT_EQ(ArmAutoIncrement(a.index, 0, 60), a.accepted);
    EXPECT_EQ(AutoIncrement.index.load(), a.result);
    ArmAutoIncrement(1, 0, 60);  // a refusal must also drop the earlier variable
    EXPECT_EQ(SetAutoIncrementFromSave(0, 60, a.index), a.accepted);
    EXPECT_EQ(AutoIncrement.index.load(), a.result);
  }
  EXPECT_EQ(AutoIncrement.minimum.load(), 0);
  EXPECT_EQ(AutoIncrement.maximum.load(), 60);

  // A scene that wants "OCHR" when the file has none gets no auto-increment at all, so the
  // scratch variable does not start counting.
  ArmAutoIncrement(1, 0, 60);
  ArmAutoIncrement(FindGameVariable("OCHR"), 0, 60);
  EXPECT_EQ(AutoIncrement.index.load(), -1);
  for (int step = 0; step < 64 * 3; ++step) StepAutoIncrement();
  EXPECT_EQ(ReadVariable(0), 0);
  EXPECT_EQ(ReadVariable(1), 0);

  // A damaged save cannot aim the tick past the table.
  EXPECT_FALSE(SetAutoIncrementFromSave(0, 60, 32767));
  for (int step = 0; step < 64; ++step) StepAutoIncrement();
  EXPECT_EQ(AutoIncrement.index.load(), -1);
}

// The tick thread advances the variable while the main thread keeps writing its neighbour
// and reading it: the value stays in range and no write of either side is lost.
TEST_F(VariablesTest, AutoIncrementFromAnotherThread) {
  Load("SCRATCH 0 COUNTER 0 NEIGHBOUR 0");
  constexpr int16_t kTop = 99;
  ASSERT_TRUE(ArmAutoIncrement(1, 0, kTop));
  constexpr int kSteps = 64 * 1000;
  std::atomic<bool> done{false};
  std::thread tick([&] {
    for (int i = 0; i < kSteps; ++i) StepAutoIncrement();
    done.store(true, std::memory_order_release);
  });
  int16_t written = 0;
  bool inRange = true;
  while (!done.load(std::memory_order_acquire)) {
    written = static_cast<int16_t>(written + 1);
    WriteVariable(2, written);
    SetGameVariable("SCRATCH", written);
    int16_t v = ReadVariable(1);
    inRange = inRange && v >= 0 && v <= kTop;
    inRange = inRange && GetGameVariable("COUNTER") <= kTop;
  }
  tick.join();
  EXPECT_TRUE(inRange);
  EXPECT_EQ(ReadVariable(2), written);
  EXPECT_EQ(ReadVariable(0), written);
  EXPECT_EQ(ReadVariable(1), (kSteps / 64) % (kTop + 1)) << "no step of the tick was lost";
}

}  // namespace
