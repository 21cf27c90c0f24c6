// The commands that scroll the view, change the scene and control the game, each run from
// a compiled script text: the view offset and its copies, the scroll limits with the
// 14 ms tick, the scroll points and margins, the scene change and its name, the game-over
// menu's answers, the saving flag, the redraw request and the two ways out of the program.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/gui_input.h"
#include "common/process_exit.h"
#include "files/textreader.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "script/commands.h"
#include "script/loop_fixture.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "ui/gui.h"
#include "ui/savegame.h"

using namespace macro_fixture;

namespace {

// Shared fixture: a test compiles a short script text, starts its macro "M", runs macro passes and
// then reads the program-wide state the command changed. That state outlives a test, so SetUp and
// TearDown both renew most of it, which keeps a failed or half-run test from leaking into the next
// one. Compile clears the macro run state, so a test that needs a flag there must set it after
// Compile and before StartEventMacro.
class SceneControlTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    Renew(PlayState);
    Renew(SceneChangeRequest);
    Renew(SceneView);
    Renew(SceneElements);
    Renew(PointerSprite);
    Renew(WellKnownVariables);
    Renew(GameClock);
    ScreenObjectList.Count = 0;
    // The fill is non-zero on purpose: a test that expects the screen to be closed to black can
    // then tell cleared pixels from ones nobody wrote.
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0x1234);
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    // Compile points the shared TextReader at its own text, so the reader's earlier state is kept
    // here and put back after a compile and again in TearDown.
    savedReader_ = TextReader;
    CopyText(SceneChangeRequest.sceneName, "SC007.CCG");
  }
  void TearDown() override {
    TextReader = savedReader_;
    InitGuiWindows(nullptr);
    GuiInputScript::Get().pointer = 0;
    GuiInputScript::Start({});
    // The pixels belong to screen_, which dies with the fixture; the display must not keep the
    // pointer.
    DisplayState.ScreenPixels = nullptr;
    Renew(PlayState);
    Renew(SceneChangeRequest);
    Renew(SceneView);
    Renew(SceneElements);
    Renew(PointerSprite);
    Renew(WellKnownVariables);
    ScreenObjectList.Count = 0;
    MacroTest::TearDown();
  }

  // The script text compiled as the scene loader would, and its macro "M" started.
  void Compile(const std::string& text) {
    // The old tables go first, so "M" in the new text is the sole macro of that name and the
    // counts checked in Run start from zero.
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    // The text is copied into a member because the reader gets a bare pointer into it; a temporary
    // string passed by the caller would be gone once the calling statement ends.
    script_ = text;
    TextReader.buffer = script_.data();
    TextReader.length = int32_t(script_.size());
    TextReader.cursor = 0;
    CompileMacroText();
    TextReader = savedReader_;
  }
  // One command line run as the only command of "M", for one macro pass.
  void Run(const std::string& line) {
    // The two counts prove that the whole line was taken as one command: a word the compiler reads
    // as a second command, or an unknown keyword that is dropped, fails here and not later as a
    // puzzling value. The ASSERT macros leave just this helper, so the calling test goes on after
    // such a failure.
    Compile("[M] " + line);
    ASSERT_EQ(Macros.count, 1) << line;
    ASSERT_EQ(MacroCommands.count, 1) << line;
    ASSERT_TRUE(StartEventMacro("M"));
    Frame();
  }
  int RunExit(const std::string& line) {
    // For commands that end the program: the exit happens inside the lambda and comes back as its
    // code, so the test can go on to check what was printed and changed.
    return ExitCodeOf([&] { Run(line); });
  }

  // Once the game-over menu is open, a click on its control of that caption or name; for
  // "" no input, so the window is stopped at its first wait.
  static void ChooseInGameOverMenu(const char* choice) {
    // Static because the input script is handed its address and is used after this function has
    // returned.
    static const uint16_t kPointerPicture[] = {1, 1, 0xFFFF};
    InitGuiWindows(GuiInputScript::Yield);
    GuiInputScript::Start({}, {5, 5});
    GuiInputScript::Get().pointer = AddSprite(kPointerPicture, kPointerDepth, kKeepScale, 0, 0,
                                              kSceneWidth, kBackBufferHeight, 0);
    GuiInputScript::Get().pointerPicture = kPointerPicture;
    // Runs later, when the menu waits for input, so the control's position is read from the open
    // window and no coordinates are fixed here. The lambda holds the bare choice pointer, which
    // must stay valid until then; the string literals in the tests do.
    GuiInputScript::Get().onYield = [choice] {
      GuiInputScript& s = GuiInputScript::Get();
      // The click is set up at the first wait alone. Later waits just play the frames already
      // given, and without this check they would start the click over again.
      if (s.calls != 1 || *choice == 0 || GuiState.windowCount == 0) return;
      // The window opened last is the one that is waiting, so its controls are searched.
      const GuiWindow& win = GuiWindows[GuiState.windowCount - 1u];
      for (uint16_t i = 0; i < win.controlCount; ++i) {
        const GuiControl& c = win.controls[i];
        if (std::strcmp(c.caption, choice) != 0 && std::strcmp(c.name, choice) != 0) continue;
        // Control positions are relative to the window, so both are added; the 5 pixels move the
        // click from the corner to the inside. Resetting next makes the new frames play from their
        // beginning.
        s.frames = ClickAt(win.x + c.x + 5, win.y + c.y + 5);
        s.next = 0;
        return;
      }
      ADD_FAILURE() << "the menu has no " << choice;
    };
  }

  // The pointer object shown, and three element objects, as a running scene holds them.
  static void SceneObjects() {
    // Call this before the macro pass under test: PointerShown and ElementObjectsLeft look up the
    // ids stored here.
    PointerSprite.objectId = AddSprite(nullptr, kPointerDepth, kKeepScale, 0, 0, 1016, 480, 0);
    ShowSprite(PointerSprite.objectId);
    for (size_t i = 0; i < 3; ++i)
      SceneElements.e[i].objectId = AddSprite(nullptr, 16, kKeepScale, 0, 0, 1016, 480, 0);
    SceneElements.count = 3;
  }
  static bool PointerShown() {
    // Gives false both for a hidden pointer and for a deleted one; a test that must tell them
    // apart also asks FindSprite for the id.
    const int16_t i = FindSprite(PointerSprite.objectId);
    return i >= 0 && ScreenObjectList.Objects[size_t(i)].Shown != 0;
  }
  static int ElementObjectsLeft() {
    int n = 0;
    // Counts the objects themselves by their ids and does not look at SceneElements.count, so
    // clearing the count alone would not pass for deleting the objects.
    for (size_t i = 0; i < 3; ++i) n += FindSprite(SceneElements.e[i].objectId) >= 0;
    return n;
  }
  static int32_t View() { return DisplayState.ViewX; }
  // The pointer code's copy: where a mouse move at window x lands in the scene.
  static int32_t MouseAt(int32_t windowX) {
    // Goes through the real window procedure, so the result includes whatever offset the pointer
    // code holds: with a view at 376, window x 50 gives 426.
    MainWndProc({platform::MsgKind::MouseMove, 0, windowX, 10});
    return InputState.mouseX;
  }

  std::string script_;
  TextReaderData savedReader_;
  std::vector<uint16_t> screen_;
};

// ---------------------------------------------------------------- the group's handlers

TEST_F(SceneControlTest, EveryCommandOfTheGroupHasAHandler) {
  // A command without one stops the game on an error line until a key is pressed.
  for (const char* keyword : {"SETSHIFTX", "SCROLLLEFT", "SCROLLRIGHT", "SETSCROLLX1",
                              "SETSCROLLX2", "SCROLLMARGINL", "SCROLLMARGINR", "SETPOSSCROLL",
                              "SETSCROLL", "GOTOSCENE", "GAMEOVER", "REFRESHSCREEN",
                              "CLEARMENUBAR", "SAVEABLE", "EXITGAME", "EXITTODOS"}) {
    // The path is keyword, shape, number, handler. The shape is asserted, not just expected,
    // because its number is used as the index on the next check.
    const MacroCommandShape* shape = FindMacroCommandShape(keyword);
    ASSERT_NE(shape, nullptr) << keyword;
    EXPECT_NE(MacroHandlers[shape->number], nullptr) << keyword;
  }
}

// ---------------------------------------------------------------- the view and its limits

TEST_F(SceneControlTest, ShiftXSetsEveryCopyOfTheViewOffset) {
  struct Row {
    int16_t a;
    int32_t view;
  };
  // The offset is cut down to a multiple of 4 and kept within 0 to 376: 375 becomes 372, 7 becomes
  // 4, and 500 stops at 376. The extremes of int16_t check that neither step wraps.
  const Row rows[] = {{10, 8},   {500, 376}, {-3, 0},    {0, 0},     {4, 4},       {7, 4},
                      {375, 372}, {376, 376}, {377, 376}, {-32768, 0}, {32767, 376}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.a);
    // No row ends at 100, so a copy that the command failed to write still holds 100 and shows up
    // as wrong.
    DisplayState.ViewX = 100;
    SceneView.scrollPosition = 100;
    Run("SETSHIFTX " + std::to_string(r.a));
    EXPECT_EQ(View(), r.view);
    EXPECT_EQ(SceneView.scrollPosition.load(), r.view) << "the scene's copy";
    EXPECT_EQ(MouseAt(50), 50 + r.view) << "the pointer code's copy";
  }
}

TEST_F(SceneControlTest, ScrollLimitTables) {
  struct Row {
    const char* line;
    int16_t minScroll, maxScroll;
  };
  // The left limit has no upper cap; the right one is cut toward zero, as C divides, and
  // so may stay negative.
  const Row rows[] = {
      {"SETSCROLLX1 10", 8, 376},      {"SETSCROLLX1 7", 4, 376},
      {"SETSCROLLX1 -3", 0, 376},      {"SETSCROLLX1 -32768", 0, 376},
      {"SETSCROLLX1 1000", 1000, 376}, {"SETSCROLLX2 10", 0, 8},
      {"SETSCROLLX2 376", 0, 376},     {"SETSCROLLX2 379", 0, 376},
      {"SETSCROLLX2 500", 0, 376},     {"SETSCROLLX2 3", 0, 0},
      {"SETSCROLLX2 -3", 0, 0},        {"SETSCROLLX2 -5", 0, -4},
      {"SETSCROLLX2 -32768", 0, -32768},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // Brings the limits back to 0 and 376, so the limit a row does not set must come out at its
    // default; this is how a command that writes the wrong side is caught.
    Renew(SceneView);
    Run(r.line);
    EXPECT_EQ(SceneView.minScroll.load(), r.minScroll);
    EXPECT_EQ(SceneView.maxScroll.load(), r.maxScroll);
  }
}

TEST_F(SceneControlTest, TheTickScrollsAsTheCommandsAskWithinTheLimits) {
  struct Row {
    const char* why;
    std::string script;  // run to its end before the tick
    int32_t viewAfter;
  };
  // One tick moves the view by 4 pixels, 100 to 104 or 96, unless it already stands at the limit
  // or scrolling is not allowed. The last two rows put the right limit below the left one: the
  // view must stay at 0 and not follow the limit to -40.
  const Row rows[] = {
      {"right, inside", "SETSCROLLX2 200 SETSHIFTX 100 SCROLLRIGHT", 104},
      {"right, at the right limit", "SETSCROLLX2 200 SETSHIFTX 200 SCROLLRIGHT", 200},
      {"left, inside", "SETSCROLLX1 40 SETSHIFTX 100 SCROLLLEFT", 96},
      {"left, at the left limit", "SETSCROLLX1 40 SETSHIFTX 40 SCROLLLEFT", 40},
      {"not allowed", "SETSCROLL 0 SETSHIFTX 100 SCROLLRIGHT", 100},
      {"allowed again", "SETSCROLL 0 SETSCROLL 1 SETSHIFTX 100 SCROLLLEFT", 96},
      {"a negative right limit keeps the view at 0", "SETSCROLLX2 -40 SETSHIFTX 0 SCROLLRIGHT", 0},
      {"and so does the left", "SETSCROLLX2 -40 SETSHIFTX 0 SCROLLLEFT", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(SceneView);
    // Has to follow Renew, which would clear it. The two PlayState values are set by hand because
    // that struct is not renewed between rows, and the "not allowed" row leaves scrolling switched
    // off.
    SceneView.wide = 1;
    PlayState.scrollAllowed = 1;
    PlayState.scrollRequest = 0;
    Compile("[M] " + r.script);
    ASSERT_TRUE(StartEventMacro("M"));
    // The longest script has four commands, so six passes bring it to its end. The scroll request
    // it leaves is acted on by the explicit tick below.
    Frames(6);
    // Set after the script has run, as SETSHIFTX moves the pointer's copy too. The check below
    // then sees the tick's share alone: 300 becomes 304 when the view goes from 100 to 104, and
    // stays 300 at a limit.
    InputState.mouseX = 300;
    const int32_t before = View();
    ScrollAndFadeTick();
    EXPECT_EQ(View(), r.viewAfter);
    EXPECT_EQ(SceneView.scrollPosition.load(), r.viewAfter);
    EXPECT_EQ(InputState.mouseX.load(), 300 + r.viewAfter - before) << "the pointer goes along";
  }
}

// The value both scroll points have after SceneView is renewed.
constexpr PathPoint kUnset{-1000, -1000};
// Compares both points, so a command that writes the right values to the wrong side, or to both
// sides, fails.
bool ScrollPoints(PathPoint left, PathPoint right) {
  const PathPoint& l = SceneView.scrollPointLeft;
  const PathPoint& r = SceneView.scrollPointRight;
  return l.x == left.x && l.y == left.y && r.x == right.x && r.y == right.y;
}

TEST_F(SceneControlTest, CommandsThatSetOneValue) {
  struct Row {
    const char* line;
    bool (*holds)();
  };
  // Static so that the lambdas can use it without a capture; with one they would not convert to
  // the plain function pointer in Row.
  static PlayStateData& p = PlayState;
  // The margin rows also check the other margin against its default of 120. Negative margins and
  // coordinates are stored as given, with no clamp.
  const Row rows[] = {
      {"SCROLLMARGINL 40", [] { return p.scrollLeftMargin == 40 && p.scrollRightMargin == 120; }},
      {"SCROLLMARGINR -7", [] { return p.scrollRightMargin == -7 && p.scrollLeftMargin == 120; }},
      {"SETPOSSCROLL L 100 200", [] { return ScrollPoints({100, 200}, kUnset); }},
      {"SETPOSSCROLL Left 5 6", [] { return ScrollPoints({5, 6}, kUnset); }},
      {"SETPOSSCROLL R 300 -2", [] { return ScrollPoints(kUnset, {300, -2}); }},
      {"SETPOSSCROLL l 1 2", [] { return ScrollPoints(kUnset, {1, 2}); }},  // only 'L' is left
      {"SETSCROLL 0", [] { return p.scrollAllowed == 0; }},
      {"SETSCROLL 256", [] { return p.scrollAllowed != 0; }},  // not cut to a byte
      {"SAVEABLE 0", [] { return p.fullSaveAllowed == 0; }},
      {"SAVEABLE 1", [] { return p.fullSaveAllowed == 1; }},
      {"SAVEABLE 512", [] { return p.fullSaveAllowed != 0; }},
      {"SCROLLLEFT", [] { return p.scrollRequest == -1; }},
      {"SCROLLRIGHT", [] { return p.scrollRequest == 1; }},
      {"REFRESHSCREEN", [] { return FadeInPending == 1; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Renew(PlayState);
    Renew(SceneView);
    // A global of its own, outside the two structs renewed above, so it needs its own reset.
    FadeInPending = 0;
    Run(r.line);
    EXPECT_TRUE(r.holds());
  }
}

TEST_F(SceneControlTest, SaveableZeroLastsUntilTheMacroSetsItAgain) {
  Compile("[M] SAVEABLE 0 DONOTHING 2 SAVEABLE 1");
  ASSERT_TRUE(StartEventMacro("M"));
  Frame();
  EXPECT_EQ(PlayState.fullSaveAllowed, 0);
  // DONOTHING 2 holds the macro: four passes after the start the flag is still 0, and by the sixth
  // SAVEABLE 1 has run. The flag must not recover by itself in between.
  Frames(3);
  EXPECT_EQ(PlayState.fullSaveAllowed, 0);
  Frames(2);
  EXPECT_EQ(PlayState.fullSaveAllowed, 1);
}

TEST_F(SceneControlTest, ClearMenuBarChangesNothing) {
  SceneObjects();
  DisplayState.ViewX = 12;
  Run("CLEARMENUBAR 5");
  EXPECT_EQ(View(), 12);
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  EXPECT_TRUE(PointerShown());
  EXPECT_EQ(ElementObjectsLeft(), 3);
  // One more pass is needed because a macro is found to be at its end in the pass after its last
  // command. A command that held the macro would leave slot 0 active.
  Frame();
  EXPECT_FALSE(Active(0)) << "the macro ran past it and ended";
}

// ---------------------------------------------------------------- leaving the scene

TEST_F(SceneControlTest, GotoSceneNamesTheNextSceneAndLeaves) {
  struct Row {
    const char* word;
    const char* scene;
  };
  // The word is cut at its first dot, except a dot in first place, and ".CCG" is added: "A.B.C"
  // gives "A.CCG", while ".HIDE.X" is cut at the second dot. "SC00000000" has 10 characters and
  // makes the longest name accepted, 10 + 4 = 14.
  const Row rows[] = {
      {"SC002.XYZ", "SC002.CCG"},         {"SC002", "SC002.CCG"},
      {"SC008B.CCG", "SC008B.CCG"},       {"A.B.C", "A.CCG"},
      {".HIDE.X", ".HIDE.CCG"},           {"SC00000000", "SC00000000.CCG"},
      {"SC0000000.PHK", "SC0000000.CCG"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    Renew(SceneChangeRequest);
    // Drops the objects of the row before, including the pointer that a scene change hides but
    // keeps, so they do not pile up from row to row.
    ScreenObjectList.Count = 0;
    SceneObjects();
    Compile(std::string("[M] GOTOSCENE ") + r.word);
    // Set after Compile, which renews MacroRunState and would wipe it. Leaving the scene has to
    // clear it, or the next scene would start as if it were being restored.
    MacroRunState.restoreFlag = 1;  // a save game was loaded into this scene
    ASSERT_TRUE(StartEventMacro("M"));
    Frame();
    EXPECT_STREQ(SceneChangeRequest.sceneName, r.scene);
    EXPECT_EQ(SceneChangeRequest.leaveScene, 1);
    EXPECT_EQ(MacroRunState.restoreFlag, 0);
    EXPECT_FALSE(PointerShown());
    EXPECT_GE(FindSprite(PointerSprite.objectId), 0) << "hidden, not deleted";
    EXPECT_EQ(ElementObjectsLeft(), 0);
  }
}

// The name that would be 14 characters is kept above; longer words, and a word that
// leaves nothing before its dot, name no scene that can be loaded.
TEST_F(SceneControlTest, ASceneNameThatDoesNotFitIsADataError) {
  struct Row {
    const char* script;
    const char* printed;
  };
  // The first word is one character over the limit: 11 before the dot and 4 for the ending make
  // 15. The second is far longer, to show that the length is checked before anything is copied.
  const Row rows[] = {
      {"[M] GOTOSCENE SC000000000.CCG", "SC000000000.CCG"},
      {"[M] GOTOSCENE ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC",  // 39 characters
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABC"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    Renew(SceneChangeRequest);
    CopyText(SceneChangeRequest.sceneName, "SC007.CCG");
    fake::Stdout().clear();
    Compile(r.script);
    ASSERT_TRUE(StartEventMacro("M"));
    // A bad name ends the program with code 1 and prints the word. The old scene name and
    // leaveScene must be as before, which shows that the check comes ahead of both writes.
    EXPECT_EQ(ExitCodeOf([] { Frame(); }), 1);
    EXPECT_NE(fake::Stdout().find(r.printed), std::string::npos) << fake::Stdout();
    EXPECT_STREQ(SceneChangeRequest.sceneName, "SC007.CCG") << "nothing half copied";
    EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
  }
  // A command table filled by hand can hold an empty word.
  Renew(Macros);
  // This case does not go through Compile, which clears these tables elsewhere, so the macro of
  // the last row is removed by hand.
  Renew(MacroCommands);
  fake::Stdout().clear();
  AddMacro("M", {{20, ""}});
  StartEventMacro("M");
  EXPECT_EQ(ExitCodeOf([] { Frame(); }), 1);
  EXPECT_NE(fake::Stdout().find("Bad scene name"), std::string::npos) << fake::Stdout();
}

TEST_F(SceneControlTest, GameOverActsOnTheMenusAnswer) {
  constexpr int16_t kLast = 4;
  WellKnownVariables.last = kLast;
  struct Row {
    const char* choice;
    bool leaves;
    const char* scene;
    int16_t last;
  };
  // CONTINUE and EPISODE 1 leave the "last" variable at 33; the other episodes write their own
  // value along with the scene name.
  const Row rows[] = {
      {"CONTINUE", true, "SC007.CCG", 33},  // the scene it was chosen in, anew
      {"EPISODE 1", true, "SC001.CCG", 33}, {"EPISODE 2", true, "SC032.CCG", 6},
      {"EPISODE 3", true, "SC075.CCG", 71}, {"EPISODE 4", true, "SC100.CCG", 87},
      {"Exit", false, "SC007.CCG", 33},  // the window's own exit: the scene goes on
      {"", false, "SC007.CCG", 33},      // the window stopped without a choice
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.choice);
    Renew(SceneChangeRequest);
    CopyText(SceneChangeRequest.sceneName, "SC007.CCG");
    // A row that leaves the scene sets this to 1, and the next row would inherit it.
    PlayState.pointerHold = 0;
    ScreenObjectList.Count = 0;
    SceneObjects();
    // A value that no episode writes, so 33 afterwards means the variable was not touched.
    Var(kLast) = 33;
    ChooseInGameOverMenu(r.choice);
    Compile("[M] GAMEOVER");
    MacroRunState.restoreFlag = 1;
    ASSERT_TRUE(StartEventMacro("M"));
    Frame();
    EXPECT_GE(GuiInputScript::Get().calls, 1u) << "the menu ran";
    // The menu has to close its window on each of these answers, also when it is stopped without a
    // choice.
    EXPECT_EQ(GuiState.windowCount, 0);
    EXPECT_STREQ(SceneChangeRequest.sceneName, r.scene);
    EXPECT_EQ(Var(kLast), r.last);
    EXPECT_EQ(SceneChangeRequest.leaveScene, r.leaves ? 1 : 0);
    EXPECT_EQ(PlayState.pointerHold.load(), r.leaves ? 1 : 0);
    // An answer that does not leave must keep the restore flag, the pointer and the element
    // objects, because the same scene goes on with them.
    EXPECT_EQ(MacroRunState.restoreFlag, r.leaves ? 0 : 1);
    EXPECT_EQ(PointerShown(), !r.leaves);
    EXPECT_EQ(ElementObjectsLeft(), r.leaves ? 0 : 3);
  }
}

TEST_F(SceneControlTest, GameOverWithoutALastVariableStillChangesTheScene) {
  WellKnownVariables.last = kAbsentVariable;
  // A full copy of the table. EPISODE 2 is chosen because it normally writes the variable, so a
  // write through the absent index would show as a difference somewhere in the values.
  const auto before = GameVariableTable.values;
  ChooseInGameOverMenu("EPISODE 2");
  Run("GAMEOVER");
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC032.CCG");
  EXPECT_EQ(SceneChangeRequest.leaveScene, 1);
  EXPECT_EQ(GameVariableTable.values, before);
}

TEST_F(SceneControlTest, GameOverExitProgramEndsInsideTheMenu) {
  ChooseInGameOverMenu("EXIT PROGRAM");
  fake::Stdout().clear();
  EXPECT_EQ(RunExit("GAMEOVER"), 1);
  // This exit prints two line ends and no "Bye!", unlike EXITGAME and EXITTODOS. The program ends
  // before the command gets an answer, so the scene name and leaveScene keep their values.
  EXPECT_EQ(fake::Stdout(), "\n\n");
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC007.CCG");
  EXPECT_EQ(SceneChangeRequest.leaveScene, 0);
}

// ---------------------------------------------------------------- ending the program

TEST_F(SceneControlTest, ExitGameEndsWithBye) {
  fake::Stdout().clear();
  EXPECT_EQ(RunExit("EXITGAME"), 1);
  EXPECT_EQ(fake::Stdout(), "Bye!\n");
}

// Adds running timers, a sound device and a playing music channel to the fixture, and reads the
// platform's trace log to check the order in which the program shuts down.
class ExitToDosTest : public SceneControlTest {
 protected:
  void SetUp() override {
    SceneControlTest::SetUp();
    ResetEffectsAndMusic();
    StartMusicChannel();
  }
  // The timers (each wait sleeps, so the fake time line moves) and the sound device, as
  // the program's end left them before, and a sound on the music channel: the fade is
  // heard through its volume.
  void StartMusicChannel() {
    // Closing comes before opening because this runs more than once in a test: SetUp calls it, and
    // a test that ends the program several times calls it again for a fresh start.
    ShutdownSound();
    CloseTimers();
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    music_.assign(44100, 0x11);
    ASSERT_EQ(PlaySample(kMusicChannel, music_.data(), uint32_t(music_.size()), 0,
                         uint32_t(music_.size()), kFlagsSoundRecord, 22050, 100, 128),
              0);
    // Read again after each start, since the trace names the buffer and a restarted device may
    // number it differently. The logs are cleared last, so they hold what the command under test
    // does and nothing of this preparation.
    channel_ = std::to_string(SoundChannels[kMusicChannel].buffer.load());
    fake::Stdout().clear();
    platform::TraceLog().clear();
  }
  void TearDown() override {
    ShutdownSound();
    ResetEffectsAndMusic();
    SceneControlTest::TearDown();
  }
  // The volumes the music channel was given, in hundredths of a decibel, in order.
  std::vector<std::string> VolumeCalls() const {
    std::vector<std::string> out;
    // The space at the end keeps buffer 1 from matching the entries of buffer 12.
    const std::string prefix = "audio.SetVolume " + channel_ + " ";
    for (const std::string& e : platform::TraceLog())
      if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
  }
  static ptrdiff_t Where(const std::string& entry) {
    const auto& log = platform::TraceLog();
    const auto it = std::find(log.begin(), log.end(), entry);
    // A missing entry gives -1, which sorts before every real position, so a test that needs the
    // entry must check for it separately.
    return it == log.end() ? -1 : it - log.begin();
  }
  static ptrdiff_t LastWhere(const std::string& prefix) {
    const auto& log = platform::TraceLog();
    // Searches from the end and matches a prefix, so it finds the final one of several similar
    // entries.
    for (ptrdiff_t i = ptrdiff_t(log.size()) - 1; i >= 0; --i)
      if (log[size_t(i)].rfind(prefix, 0) == 0) return i;
    return -1;
  }

  std::vector<uint8_t> music_;
  std::string channel_;
};

TEST_F(ExitToDosTest, TheMusicFadesStepByStepThenTheScreenClosesAndTheProgramEnds) {
  MusicState.currentVolume = 4;
  const uint64_t start = fake::NowMs();
  EXPECT_EQ(RunExit("EXITTODOS"), 1);
  std::vector<std::string> expected;
  // Starting from 4, the volume is lowered before it is sent, so 3, 2, 1 and 0 are heard and 4 is
  // not. The device gets the level doubled and then converted, here from 6, 4, 2 and 0.
  for (int v : {3, 2, 1, 0}) expected.push_back(std::to_string(VolumeToHundredths(2 * v)));
  EXPECT_EQ(VolumeCalls(), expected);
  EXPECT_EQ(MusicState.currentVolume.load(), 0);
  EXPECT_GE(fake::NowMs() - start, 4u * 10u) << "a 10 ms wait after each step";
  // The channel may stop only after the last, silent step, or the music would be cut off, and it
  // must stop before the process exits.
  const ptrdiff_t stop = Where("StopChannel " + std::to_string(kMusicChannel));
  ASSERT_GE(stop, 0);
  EXPECT_GT(stop, Where("audio.SetVolume " + channel_ + " " + expected.back()));
  EXPECT_LT(stop, LastWhere("ExitProcess 1"));
  EXPECT_TRUE(std::all_of(screen_.begin(), screen_.begin() + 480 * kBackBufferWidth,
                          [](uint16_t p) { return p == 0; }))
      << "the screen closed to black";
  EXPECT_EQ(fake::Stdout(), "Bye!\n");
}

TEST_F(ExitToDosTest, SilentMusicEndsAtOnceAndALoudOneIsBounded) {
  struct Row {
    int16_t volume;
    size_t steps;
  };
  // A volume out of its range (or one a fade tick keeps raising) cannot keep the program
  // from ending: the fade takes at most the range's 64 steps.
  for (const Row& r : {Row{0, 0}, Row{-5, 0}, Row{1, 1}, Row{1000, 64}}) {
    SCOPED_TRACE(r.volume);
    // The row before ended the program and with it the sound, so each row starts the channel anew;
    // this also empties the trace that VolumeCalls counts.
    StartMusicChannel();
    MusicState.currentVolume = r.volume;
    EXPECT_EQ(RunExit("EXITTODOS"), 1);
    EXPECT_EQ(VolumeCalls().size(), r.steps);
    EXPECT_EQ(fake::Stdout(), "Bye!\n");
  }
}

// ---------------------------------------------------------------- inside the frame loop

class SceneControlLoopTest : public SceneControlTest {
 protected:
  void SetUp() override {
    SceneControlTest::SetUp();
    ResetLoopGlobals();
    // Set again after ResetLoopGlobals, so the test does not depend on what that leaves in the
    // name.
    CopyText(SceneChangeRequest.sceneName, "SC007.CCG");
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(InitTimers(nullptr), 0);
    SetLoopVariables();
  }
  void TearDown() override {
    Renew(GameLoopState);
    Renew(VerbState);
    Renew(MusicState);
    SceneControlTest::TearDown();
  }
};

TEST_F(SceneControlLoopTest, GotoSceneEndsTheFrameLoopAfterTheWholeMacroPass) {
  Compile("[INIT] GOTOSCENE SC002.XYZ SCROLLMARGINR 11 [LATE] SCROLLMARGINL 77");
  StartGameLoop();
  RunScenePass();
  // The objects are added after the scene pass and before the frame, so they exist when GOTOSCENE
  // runs and their removal can be seen.
  SceneObjects();
  // INIT is not started here, the loop does that; LATE therefore gets a later slot, and its
  // command runs in the same pass after GOTOSCENE has asked to leave.
  ASSERT_TRUE(StartEventMacro("LATE"));
  EXPECT_EQ(RunFrame(), FrameEnd::LeaveScene);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC002.CCG");
  EXPECT_EQ(PlayState.scrollLeftMargin, 77) << "a later slot still runs in that pass";
  EXPECT_EQ(PlayState.scrollRightMargin, 120) << "the macro itself goes no further";
  EXPECT_EQ(ElementObjectsLeft(), 0);
  EXPECT_FALSE(PointerShown());
}

}  // namespace
