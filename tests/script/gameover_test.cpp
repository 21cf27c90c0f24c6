// The game-over menu driven by scripted clicks: its window, the code each caption gives,
// the program's end for "EXIT PROGRAM", and the two key waits against the input poll.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/gui_input.h"
#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "script/gamerun.h"
#include "script/menus.h"
#include "shell/shell_fixture.h"
#include "ui/gui.h"

namespace {

constexpr uint8_t kEscScan = 0x01;
constexpr uint8_t kPadEnterScan = 0x9C;
constexpr uint32_t kPollMs = 40;

int32_t StepYield() {
  fake::Advance(1);
  return 0;
}

// Ends a wait that never ends, so that a fault fails the test instead of hanging it.
void Runaway(uintptr_t) { platform::ExitProcess(99); }

// What the scripted run saw of the menu's window at its first yield.
struct SeenWindow {
  uint16_t count = 0;
  int16_t x = 0, y = 0;
  uint16_t w = 0, h = 0;
  std::vector<std::string> names, captions;
};

class GameOverTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Renew(ScreenObjectList);
    screen_.Attach(0x8C71);
    GameArena.secondPicture = nullptr;
    Renew(InterfacePictures);
    pointerPicture_.assign({1, 1, 0xFFFF});
    const uint16_t pointer = AddSprite(pointerPicture_.data(), kPointerDepth, kKeepScale, 0, 0,
                                       kSceneWidth, kBackBufferHeight, 0);
    StartScriptedToolkit(pointer, pointerPicture_.data());
  }
  void TearDown() override {
    StopScriptedToolkit();
    DisplayState.ScreenPixels = nullptr;
    Renew(ScreenObjectList);
    ShellTest::TearDown();
  }

  // The keyboard poll on slot 4, as a game run has it.
  static void StartInput() {
    ASSERT_EQ(InitTimers(&StepYield), 0);
    ASSERT_EQ(InitInput(1, &StepYield), 0);
    ASSERT_EQ(InitKeyboard(), 0);
    SetInputActive(1);
    platform::StartPeriodic(600000, &Runaway, 0);
  }
  // Holds a key as the poll reports it.
  static void HoldKey(uint8_t scan) {
    fake::QueueKeyEvents({{scan, 0x80, 0}});
    fake::Advance(kPollMs);
    ASSERT_NE(IsKeyDown(scan), 0);
  }

  // At the menu's first yield: notes its window and then plays `click` on the control with
  // that caption or name ("" for none), after `rename` has given the first option another caption.
  void Script(const char* click, const char* rename = nullptr,
              std::vector<GuiInputFrame> frames = {}) {
    GuiInputScript::Start(std::move(frames), {5, 5});
    seen_ = {};
    GuiInputScript::Get().onYield = [this, click, rename] {
      GuiInputScript& s = GuiInputScript::Get();
      if (s.calls != 1 || GuiState.windowCount == 0) return;
      GuiWindow& win = GuiWindows[GuiState.windowCount - 1u];
      seen_.count = GuiState.windowCount;
      seen_.x = win.x, seen_.y = win.y, seen_.w = win.w, seen_.h = win.h;
      for (uint16_t i = 0; i < win.controlCount; ++i) {
        seen_.names.push_back(win.controls[i].name);
        seen_.captions.push_back(win.controls[i].caption);
      }
      if (rename) std::strcpy(win.controls[1].caption, rename);
      if (*click == 0) return;
      for (uint16_t i = 0; i < win.controlCount; ++i) {
        const GuiControl& c = win.controls[i];
        if (std::strcmp(c.caption, click) != 0 && std::strcmp(c.name, click) != 0) continue;
        s.frames = ClickAt(win.x + c.x + 5, win.y + c.y + 5);
        s.next = 0;
        return;
      }
      ADD_FAILURE() << "no control reads " << click;
    };
  }

  MemoryScreen screen_;
  std::vector<uint16_t> pointerPicture_;
  SeenWindow seen_;
};

TEST_F(GameOverTest, TheMenuIsACentredChoiceOfSixOptionsBelowItsExitButton) {
  Script("");
  EXPECT_EQ(ShowGameOverMenu(), 0);
  EXPECT_EQ(seen_.count, 1);
  const std::vector<std::string> names = {"Exit", "BtnA", "BtnB", "BtnC",
                                          "BtnD", "BtnE", "BtnF"};
  const std::vector<std::string> captions = {"",          "CONTINUE",  "EPISODE 1", "EPISODE 2",
                                             "EPISODE 3", "EPISODE 4", "EXIT PROGRAM"};
  EXPECT_EQ(seen_.names, names);
  ASSERT_EQ(seen_.captions.size(), captions.size());
  for (size_t i = 1; i < captions.size(); ++i) EXPECT_EQ(seen_.captions[i], captions[i]);
  EXPECT_EQ(seen_.h, 27 * 6 + 86);
  EXPECT_EQ(seen_.x, CentreOffset(640, seen_.w));
  EXPECT_EQ(seen_.y, CentreOffset(480, seen_.h));
  EXPECT_EQ(GuiState.windowCount, 0) << "closed before the answer";
}

TEST_F(GameOverTest, EachCaptionGivesItsCode) {
  struct Row {
    const char* what;
    const char* click;
    const char* rename;
    int16_t code;
  };
  const Row rows[] = {
      {"CONTINUE", "CONTINUE", nullptr, 1},   {"EPISODE 1", "EPISODE 1", nullptr, 2},
      {"EPISODE 2", "EPISODE 2", nullptr, 3}, {"EPISODE 3", "EPISODE 3", nullptr, 4},
      {"EPISODE 4", "EPISODE 4", nullptr, 5},
      {"the Exit button: the empty caption", "Exit", nullptr, 0},
      {"a caption in other letters", "continue", "continue", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Script(r.click, r.rename);
    EXPECT_EQ(ShowGameOverMenu(), r.code);
    EXPECT_GE(GuiInputScript::Get().next, 2u) << "answered by the click";
    EXPECT_EQ(GuiState.windowCount, 0);
  }
}

TEST_F(GameOverTest, ExitProgramPrintsAnEmptyLineAndEndsWithCodeOne) {
  Script("EXIT PROGRAM");
  fake::Stdout().clear();
  EXPECT_EQ(ExitCodeOf([] { ShowGameOverMenu(); }), 1);
  EXPECT_EQ(fake::Stdout(), "\n\n");
}

// Each wait spins until the poll reports the key's release, and ends with that poll.
TEST_F(GameOverTest, TheKeyWaitsEndWhenThePollSeesTheKeysReleased) {
  struct Row {
    const char* what;
    bool padEnter;       // keypad Enter held before the menu opens
    bool escCancels;     // Esc held in the window, which cancels it
    const char* click;   // otherwise the option clicked
    int16_t code;
    std::vector<std::vector<platform::KeyEvent>> batches;  // the poll's reads after that
    uint32_t pollsToRelease;  // the read that releases the last held key
  };
  const std::vector<platform::KeyEvent> none;
  const std::vector<platform::KeyEvent> enterUp = {{kPadEnterScan, 0, 0}};
  const std::vector<platform::KeyEvent> escUp = {{kEscScan, 0, 0}};
  const Row rows[] = {
      {"nothing held", false, false, "EPISODE 2", 3, {none}, 0},
      {"keypad Enter", true, false, "EPISODE 2", 3, {none, none, none, enterUp, none}, 4},
      {"Esc", false, true, "", 0, {none, none, escUp, none}, 3},
      {"keypad Enter, then Esc", true, true, "", 0, {none, enterUp, none, escUp, none}, 4},
      {"Esc released before keypad Enter", true, true, "", 0, {escUp, none, enterUp, none}, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    SetUp();
    StartInput();
    if (r.padEnter) HoldKey(kPadEnterScan);
    if (r.escCancels)
      Script("", nullptr, {GuiInputFrame{5, 5, 0, 0, true}});
    else
      Script(r.click);
    for (const auto& b : r.batches) fake::QueueKeyEvents(b);
    const uint64_t start = fake::NowMs();
    int16_t code = -1;
    ASSERT_EQ(ExitCodeOf([&] { code = ShowGameOverMenu(); }), -1) << "the wait never ended";
    const uint64_t spent = fake::NowMs() - start;
    EXPECT_EQ(code, r.code);
    EXPECT_EQ(IsKeyDown(kPadEnterScan), 0);
    EXPECT_EQ(IsKeyDown(kEscScan), 0);
    // Not before the releasing read, and not past it: the later batches stay unread.
    EXPECT_EQ(fake::QueuedKeyBatches(), r.batches.size() - r.pollsToRelease);
    if (r.pollsToRelease == 0) {
      EXPECT_EQ(spent, 0u);
    } else {
      EXPECT_GT(spent, uint64_t(kPollMs) * (r.pollsToRelease - 1));
      EXPECT_LE(spent, uint64_t(kPollMs) * r.pollsToRelease);
    }
  }
}

}  // namespace
