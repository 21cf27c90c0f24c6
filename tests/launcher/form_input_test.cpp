// Starting the game, and the form's answers to keys and the mouse, through its loop.
#include <gtest/gtest.h>

#include "launcher_fixture.h"
#include "platform/trace.h"

namespace {

using namespace launcher_test;
using platform::MsgKind;

// ---------------------------------------------------------------- the start

struct StartCase {
  const char* name;
  // Removal takes effect after the form has opened, so the button is still enabled and the click
  // itself has to notice the missing program.
  bool removeBeforeClick;  // the program goes missing after the last tick
  std::vector<bool> answers;  // of the coming starts
  std::string path;           // "" for the game program in the game folder
  // True when the start request must carry a working folder, which is then compared with the game
  // folder.
  bool inFolder;
  bool box;
  bool closes;
};
// GoogleTest picks this up by argument lookup and prints the case name in failures instead of the
// struct's raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// LauncherFixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Starts : public LauncherFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(Starts, ByTheStartButton) {
  const StartCase& c = GetParam();
  MakeKey(Dir::WithProgram, 1u, 0u);
  // A "Setup" in the current folder must never be the one that runs.
  std::ofstream(scratch_.Path() + "/Setup") << "#!/bin/sh\n";
  // Differs from the scratch folder, so the requested path shows which of the two "Setup"
  // locations was chosen.
  fake::SetOwnProgramFolder("/media/disc");
  // Answers must be queued before the pump that handles Enter, because the start happens inside
  // that pump.
  for (bool a : c.answers) fake::QueueSpawnAnswer(a);
  Open();
  ASSERT_TRUE(FMain.Button1.enabled);
  // Must stay between Open and the key events. Removed earlier, the program would leave Button1
  // disabled and Enter would do nothing; and since no time is advanced here, no tick disables the
  // button first.
  if (c.removeBeforeClick) RemoveProgram();
  fake::QueueKeyEvents({Down(kEnter), Up(kEnter)});
  const bool open = LauncherPump();
  EXPECT_EQ(open, !c.closes);
  // An ASSERT, since the next line indexes the list. It also holds for failed starts: a game that
  // fails to start is neither retried nor replaced by Setup.
  ASSERT_EQ(fake::SpawnRequests().size(), 1u) << "one start, never a second";
  const fake::SpawnRequest& s = fake::SpawnRequests()[0];
  // The scratch folder is known only at run time, so the table leaves the path empty for the game
  // and it is built here; the Setup rows give theirs in full.
  EXPECT_EQ(s.path, c.path.empty() ? gameDir_ + "/VoskQuorvan" : c.path);
  EXPECT_EQ(s.hasFolder, c.inFolder);
  if (c.inFolder) {
    EXPECT_EQ(s.folder, gameDir_);
  }
  if (c.box) {
    ASSERT_EQ(fake::BoxTexts().size(), 1u);
    EXPECT_EQ(fake::BoxTexts()[0], "Vosk Quorvan Demo Episode I: Error while opening file!");
    EXPECT_EQ(fake::BoxIcons()[0], platform::BoxIcon::Error);
  } else {
    EXPECT_TRUE(fake::BoxTexts().empty());
  }
  EXPECT_EQ(FMain.closed, c.closes);
  // The form that stays goes on ticking.
  if (!c.closes) {
    // 600 ms is longer than the 500 ms between ticks, so at least one tick runs with the program
    // missing and must not close the form.
    EXPECT_TRUE(PumpFor(600));
  }
  LauncherClose();
}

// The rows cover all four combinations of two independent rules: closes depends on whether the
// game program was there, box on whether the start failed. SetupFails, for example, shows the box
// but keeps the form open.
const StartCase kStarts[] = {
    {"Installed", false, {true}, "", true, false, true},
    // A failed start still ends the launcher, after the box.
    {"StartFails", false, {false}, "", true, true, true},
    {"MissingStartsSetupBesideTheLauncher", true, {true}, "/media/disc/Setup", false, false,
     false},
    {"SetupFails", true, {false}, "/media/disc/Setup", false, true, false},
};
// The last argument turns each row's name into the test's name, so names must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(Launcher, Starts, ::testing::ValuesIn(kStarts),
                         [](const auto& p) { return std::string(p.param.name); });

using LauncherProgram = LauncherFixture;

// The whole program: Escape ends it with exit code 0.
TEST_F(LauncherProgram, EndsWithExitCodeZero) {
  MakeKey(Dir::WithProgram, 0u, 0u);
  // Switched on before LauncherMain so that the window and screen creation calls checked below are
  // recorded.
  platform::SetTracing(true);
  // Queued in advance because LauncherMain runs the loop itself and returns only once the form has
  // closed.
  fake::QueueKeyEvents({Down(kEsc), Up(kEsc)});
  EXPECT_EQ(LauncherMain(), 0);
  EXPECT_TRUE(fake::SpawnRequests().empty());
  EXPECT_FALSE(fake::WindowCreated()) << "the window is gone";
  const auto& log = platform::TraceLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "CreateMainWindow Vosk Quorvan Demo Episode I 385x200"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "CreateDisplayScreen 385 200"), log.end());
  // TearDown only resets the fake, so the test turns tracing off itself. The checks above are
  // EXPECTs, so a failing one still reaches this line.
  platform::SetTracing(false);
}

// ---------------------------------------------------------------- the input table

struct Input {
  std::vector<platform::KeyEvent> keys;
  // Keys and messages are queued through separate calls, so a row cannot state an order between
  // them; each row fills just one list.
  std::vector<platform::Message> messages;
};

struct InputCase {
  const char* name;
  // False still stores the folder in the settings key, but without the program in it, which
  // disables the start button and both boxes.
  bool installed;
  // At 32 bits the window option is disabled while the start button stays usable.
  int32_t depth;
  Input input;
  bool starts;
  bool closes;
  bool box1Checked;  // after; the box starts unticked
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

// Points are in form pixels. Button1 spans x 232 to 376 and y 8 to 32, so (300, 20) hits it; (300,
// 60) lies in Button2, which spans y 40 to 64. PressDraggedOff therefore also shows that releasing
// over another button does not click that one.
platform::Message Press(int32_t x, int32_t y) { return Mouse(MsgKind::LButtonDown, x, y); }
platform::Message Move(int32_t x, int32_t y) { return Mouse(MsgKind::MouseMove, x, y); }
platform::Message Release(int32_t x, int32_t y) { return Mouse(MsgKind::LButtonUp, x, y); }

// Button1 at (232,8) 145x25, Button2 at (232,40), CheckBox1 at (248,88) 129x17, the hidden
// CheckBox2 at (16,104) 137x17.
// clang-format off
const InputCase kInputs[] = {
  {"EnterStarts",               true,  16, {{Down(kEnter), Up(kEnter)}, {}},                       true,  true,  false},
  {"PadEnterStarts",            true,  16, {{Down(kPadEnter), Up(kPadEnter)}, {}},                 true,  true,  false},
  {"EnterDisabledDoesNothing",  false, 16, {{Down(kEnter), Up(kEnter)}, {}},                       false, false, false},
  {"AltSStarts",                true,  16, {{Down(kLeftAlt), Down(kS), Up(kS), Up(kLeftAlt)}, {}}, true,  true,  false},
  {"RightAltSStarts",           true,  16, {{Down(kRightAlt), Down(kS), Up(kS)}, {}},              true,  true,  false},
  {"AltSDisabledDoesNothing",   false, 16, {{Down(kLeftAlt), Down(kS), Up(kS)}, {}},               false, false, false},
  {"SWithoutAltDoesNothing",    true,  16, {{Down(kS), Up(kS)}, {}},                               false, false, false},
  {"AltReleasedThenS",          true,  16, {{Down(kLeftAlt), Up(kLeftAlt), Down(kS)}, {}},         false, false, false},
  {"EscCloses",                 true,  16, {{Down(kEsc), Up(kEsc)}, {}},                           false, true,  false},
  {"EscClosesNotInstalled",     false, 16, {{Down(kEsc)}, {}},                                     false, true,  false},
  {"AltWTicks",                 true,  16, {{Down(kLeftAlt), Down(kW), Up(kW)}, {}},               false, false, true},
  {"AltWTwiceUnticks",          true,  16, {{Down(kLeftAlt), Down(kW), Up(kW), Down(kW)}, {}},     false, false, false},
  {"AltWOnA32BitDesktop",       true,  32, {{Down(kLeftAlt), Down(kW), Up(kW)}, {}},               false, false, false},
  {"AltWNotInstalled",          false, 16, {{Down(kLeftAlt), Down(kW), Up(kW)}, {}},               false, false, false},
  {"AltEHiddenBox",             true,  16, {{Down(kLeftAlt), Down(kE), Up(kE)}, {}},               false, false, false},
  {"ClickStarts",               true,  16, {{}, {Press(300, 20), Release(300, 20)}},                true,  true,  false},
  {"PressDraggedOff",           true,  16, {{}, {Press(300, 20), Move(300, 60), Release(300, 60)}},  false, false, false},
  {"PressDraggedOffAndBack",    true,  16, {{}, {Press(300, 20), Move(100, 100), Move(240, 30), Release(240, 30)}}, true, true, false},
  {"PressOnOneReleaseOnOther",  true,  16, {{}, {Press(300, 50), Release(300, 20)}},                false, false, false},
  {"ClickOnDisabledButton",     false, 16, {{}, {Press(300, 20), Release(300, 20)}},                false, false, false},
  {"ClickCancel",               true,  16, {{}, {Press(300, 50), Release(300, 50)}},                false, true,  false},
  {"ClickTheBox",               true,  16, {{}, {Press(253, 96), Release(253, 96)}},                false, false, true},
  {"ClickTheBoxCaption",        true,  16, {{}, {Press(350, 94), Release(350, 94)}},                false, false, true},
  {"ClickTheBoxDisabled",       true,  32, {{}, {Press(253, 96), Release(253, 96)}},                false, false, false},
  {"ClickTheHiddenBox",         true,  16, {{}, {Press(20, 110), Release(20, 110)}},                false, false, false},
  {"CloseTheWindow",            true,  16, {{}, {platform::Message{MsgKind::Close}}},              false, true,  false},
};
// clang-format on

class Inputs : public LauncherFixture, public ::testing::WithParamInterface<InputCase> {};

TEST_P(Inputs, ReachTheirControls) {
  const InputCase& c = GetParam();
  // Both options start at 0, so a 1 found afterwards can only come from the row's input. Key and
  // desktop are set before Open because the form takes its first state from them.
  MakeKey(c.installed ? Dir::WithProgram : Dir::WithoutProgram, 0u, 0u);
  fake::SetDesktop({1280, 1024, c.depth});
  Open();
  const bool easyBefore = FMain.CheckBox2.checked;
  if (!c.input.keys.empty()) fake::QueueKeyEvents(c.input.keys);
  for (const platform::Message& m : c.input.messages) fake::PushMessage(m);
  // The whole input is already queued, and 10 ms stays well short of the 500 ms tick, so the
  // results come from the input alone.
  const bool open = PumpFor(10);
  EXPECT_EQ(!open, c.closes);
  EXPECT_EQ(FMain.closed, c.closes);
  EXPECT_EQ(fake::SpawnRequests().size(), c.starts ? 1u : 0u);
  EXPECT_EQ(FMain.CheckBox1.checked, c.box1Checked);
  // The tick, the global option and the stored value must agree, as the game later reads the
  // stored one. AltWTwiceUnticks goes from 0 to 1 and back, ending with 0 in the settings.
  EXPECT_EQ(RunInWindow, c.box1Checked);
  EXPECT_EQ(Stored("InWindow"), c.box1Checked ? 1u : 0u);
  EXPECT_EQ(FMain.CheckBox2.checked, easyBefore) << "the hidden box never reacts";
  // A click on CheckBox1 writes both options, so this also checks that the easy value is written
  // back unchanged.
  EXPECT_EQ(Stored("EasyVer"), 0u);
  EXPECT_EQ(FMain.pressed, Pressed::None) << "a release ends every press";
  LauncherClose();
}

INSTANTIATE_TEST_SUITE_P(Launcher, Inputs, ::testing::ValuesIn(kInputs),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
