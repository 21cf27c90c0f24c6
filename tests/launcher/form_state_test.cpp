// The form's states from the settings key and the desktop, and what it writes back.
#include <gtest/gtest.h>

#include "launcher_fixture.h"
#include "shell/app.h"

namespace {

using namespace launcher_test;

struct StateCase {
  const char* name;
  bool key;
  Dir dir;
  std::optional<uint32_t> inWindow, easyVer;
  int32_t depth;
  bool writable;
  // After creation and after a tick.
  bool button1, box1Enabled, box2Enabled;
  bool box1Checked, box2Checked;
  size_t writes;
  std::optional<uint32_t> inWindowAfter, easyVerAfter;
};
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

constexpr std::nullopt_t none = std::nullopt;

// clang-format off
const StateCase kStates[] = {
  // name                         key    dir                  InWin     Easy  depth wr     b1     c1     c2     chk1   chk2  writes InWin'  Easy'
  {"NoKey",                       false, Dir::Absent,         none,     none, 16, true,  false, false, false, false, false, 0, none,     none},
  {"NoDirectory",                 true,  Dir::Absent,         1u,       1u,   16, true,  false, false, false, false, false, 0, 1u,       1u},
  {"EmptyDirectory",              true,  Dir::Empty,          1u,       1u,   16, true,  false, false, false, false, false, 0, 1u,       1u},
  // Directory set but the program missing: nothing is loaded, everything disabled.
  {"ProgramMissing",              true,  Dir::WithoutProgram, 1u,       5u,   16, true,  false, false, false, false, false, 0, 1u,       5u},
  {"NoValues",                    true,  Dir::WithProgram,    none,     none, 16, true,  true,  true,  true,  false, false, 0, none,     none},
  {"BothZero",                    true,  Dir::WithProgram,    0u,       0u,   16, true,  true,  true,  true,  false, false, 0, 0u,       0u},
  // The check fires the box's click event, which writes both options back.
  {"InWindowOne",                 true,  Dir::WithProgram,    1u,       0u,   16, true,  true,  true,  true,  true,  false, 2, 1u,       0u},
  // The game keeps the low 16 bits: 65,536 is full screen and must stay as it is.
  {"InWindow65536",               true,  Dir::WithProgram,    65536u,   0u,   16, true,  true,  true,  true,  false, false, 0, 65536u,   0u},
  {"InWindow65537",               true,  Dir::WithProgram,    65537u,   none, 16, true,  true,  true,  true,  true,  false, 1, 1u,       none},
  // Two checks, two click events, each writing both values: 5 comes back as 1.
  {"BothSet",                     true,  Dir::WithProgram,    1u,       5u,   16, true,  true,  true,  true,  true,  true,  4, 1u,       1u},
  {"EasyOnlyNoInWindow",          true,  Dir::WithProgram,    none,     5u,   16, true,  true,  true,  true,  false, true,  1, none,     1u},
  // A desktop that refuses a window: the box is disabled and keeps its state.
  {"Desktop32",                   true,  Dir::WithProgram,    1u,       0u,   32, true,  true,  false, true,  true,  false, 2, 1u,       0u},
  {"Desktop15",                   true,  Dir::WithProgram,    0u,       0u,   15, true,  true,  true,  true,  false, false, 0, 0u,       0u},
  {"Desktop24",                   true,  Dir::WithProgram,    0u,       0u,   24, true,  true,  false, true,  false, false, 0, 0u,       0u},
  // A key that cannot be written: the states load, nothing is written.
  {"ReadOnlyKey",                 true,  Dir::WithProgram,    1u,       5u,   16, false, true,  true,  true,  true,  true,  0, 1u,       5u},
};
// clang-format on

class FormStates : public LauncherFixture, public ::testing::WithParamInterface<StateCase> {};

TEST_P(FormStates, AfterCreationAndAfterATick) {
  const StateCase& c = GetParam();
  if (c.key) MakeKey(c.dir, c.inWindow, c.easyVer, c.writable);
  fake::SetDesktop({1280, 1024, c.depth});
  InitLauncherForm();
  FormCreate();
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(FMain.Button1.enabled, c.button1);
    EXPECT_EQ(FMain.CheckBox1.enabled, c.box1Enabled);
    EXPECT_EQ(FMain.CheckBox2.enabled, c.box2Enabled);
    EXPECT_EQ(FMain.CheckBox1.checked, c.box1Checked);
    EXPECT_EQ(FMain.CheckBox2.checked, c.box2Checked);
    EXPECT_EQ(RunInWindow, c.box1Checked);
    EXPECT_EQ(EasyVersion, c.box2Checked);
    EXPECT_FALSE(FMain.CheckBox2.visible) << "the easy-version box is never shown";
    EXPECT_EQ(FMain.Button1.caption, "&Start game");
    EXPECT_EQ(fake::SettingsWrites(), c.writes) << "a tick writes nothing";
    EXPECT_EQ(Stored("InWindow"), c.inWindowAfter);
    EXPECT_EQ(Stored("EasyVer"), c.easyVerAfter);
  };
  check("after creation");
  EXPECT_TRUE(FMain.Timer1.enabled);
  Timer1Timer();
  check("after a tick");
}

INSTANTIATE_TEST_SUITE_P(Launcher, FormStates, ::testing::ValuesIn(kStates),
                         [](const auto& p) { return std::string(p.param.name); });

using FormCreation = LauncherFixture;

TEST_F(FormCreation, SetsTheTitleAndCaptions) {
  InitLauncherForm();
  Application.title = kLauncherTitle;
  FormCreate();
  EXPECT_EQ(Application.title, "Vosk Quorvan Demo Episode I");
  EXPECT_EQ(FMain.caption, "Vosk Quorvan Demo Episode I");
  EXPECT_EQ(FMain.CheckBox1.caption, "Run In &Window");
  EXPECT_EQ(FMain.CheckBox2.caption, "&Easy Version");
  EXPECT_EQ(FMain.Button2.caption, "Cancel");
  EXPECT_EQ(FMain.Button1.caption, "&Start game");
}

// The program is looked for as "VoskQuorvan" in the folder itself: no other name, no case
// folding, and an absolute folder (which a data name could never be) works.
TEST_F(FormCreation, FindsTheProgramByItsExactNameInTheFolder) {
  MakeKey(Dir::WithoutProgram, 1u, 0u);
  struct Row {
    const char* file;
    bool installed;
  };
  const Row rows[] = {{"VoskQuorvan.exe", false}, {"voskquorvan", false},
                      {"VOSKQUORVAN", false},     {"VoskQuorvan", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    PutProgram(r.file);
    InitLauncherForm();
    EXPECT_EQ(IsGameInstalled(), r.installed);
    EXPECT_EQ(GameDir, r.installed ? gameDir_ : "");
    std::filesystem::remove(gameDir_ + "/" + r.file);
  }
  // A folder of that name is not the program.
  std::filesystem::create_directory(gameDir_ + "/VoskQuorvan");
  EXPECT_FALSE(IsGameInstalled());
}

TEST_F(FormCreation, KeepsGameDirWhenTheProgramGoesMissing) {
  MakeKey(Dir::WithProgram, 0u, 0u);
  InitLauncherForm();
  FormCreate();
  ASSERT_EQ(GameDir, gameDir_);
  RemoveProgram();
  Timer1Timer();
  EXPECT_FALSE(FMain.Button1.enabled);
  EXPECT_EQ(GameDir, gameDir_);
}

// The tick comes from the loop every 500 ms of the time line: the program removed while the
// form is open disables the controls at the next tick, not before.
TEST_F(FormCreation, TheProgramRemovedWhileOpenDisablesAtTheNextTick) {
  MakeKey(Dir::WithProgram, 1u, 0u);
  Open();
  ASSERT_TRUE(FMain.Button1.enabled);
  const uint64_t opened = fake::NowMs();
  const uint32_t reaps = fake::ReapCalls();
  ASSERT_TRUE(PumpFor(100));
  RemoveProgram();
  ASSERT_TRUE(PumpFor(uint32_t(opened + 499 - fake::NowMs())));
  EXPECT_TRUE(FMain.Button1.enabled) << "no tick before 500 ms";
  EXPECT_EQ(fake::ReapCalls(), reaps);
  ASSERT_TRUE(PumpFor(1));
  EXPECT_FALSE(FMain.Button1.enabled);
  EXPECT_FALSE(FMain.CheckBox1.enabled);
  EXPECT_FALSE(FMain.CheckBox2.enabled);
  EXPECT_TRUE(FMain.CheckBox1.checked) << "a disabled box keeps its state";
  EXPECT_EQ(fake::ReapCalls(), reaps + 1) << "finished children are collected on the tick";
  // Put back, enabled again at the tick after.
  PutProgram();
  ASSERT_TRUE(PumpFor(499));
  EXPECT_FALSE(FMain.Button1.enabled);
  ASSERT_TRUE(PumpFor(1));
  EXPECT_TRUE(FMain.Button1.enabled);
  LauncherClose();
}

// What the launcher writes is what the game reads at its start.
TEST_F(FormCreation, TheGameReadsWhatTheLauncherWrote) {
  struct Row {
    const char* name;
    uint32_t stored;
    int toggles;  // Alt+W presses
    uint16_t windowed;
  };
  const Row rows[] = {{"OffTickedOn", 0, 1, 1},
                      {"OnTickedOff", 1, 1, 0},
                      {"OnUntouched", 1, 0, 1},
                      {"FullScreen65536Untouched", 65536, 0, 0},
                      {"FullScreen65536TickedOn", 65536, 1, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    fake::Reset();
    MakeKey(Dir::WithProgram, r.stored, 0u);
    Open();
    std::vector<platform::KeyEvent> keys{Down(kLeftAlt)};
    for (int i = 0; i < r.toggles; ++i) {
      keys.push_back(Down(kW));
      keys.push_back(Up(kW));
    }
    keys.push_back(Up(kLeftAlt));
    fake::QueueKeyEvents(keys);
    ASSERT_TRUE(LauncherPump());
    LauncherClose();
    AppState.windowed = 99;
    ASSERT_EQ(LoadSettings(), 1);
    EXPECT_EQ(AppState.windowed, r.windowed);
  }
}

}  // namespace
