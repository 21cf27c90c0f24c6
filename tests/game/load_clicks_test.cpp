// Clicks in the load dialog that the front end's "Load game" opens, played on the test
// backend over the built sample folder: the row of "The street.sav", then "Ok". A click is a
// press and a release, and every one reaches the dialog: at a player's pace, and on a loaded
// machine where the game got no time while the hand moved and clicked, so that the moves,
// the press and the release all reach it at once, or the press and its release together.
#include <gtest/gtest.h>

#include <string>

#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "shell/shell_fixture.h"
#include "ui/gui.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 60000;

struct Pace {
  const char* name;
  uint64_t stepMs, beforePressMs, holdMs;
};

enum class Stage { WaitForDialog, ClickRow, ClickOk, WaitForStreet, Done };

struct LoadWatch {
  Pace pace{};
  Stage stage = Stage::WaitForDialog;
  uint64_t stageAt = 0, startMs = 0;
  Hand hand;
  bool closed = false;
  std::string nameAfterRow;  // the dialog's name line once the row's click is over
  double streetShown = 0.0;  // the share of the view that shows the street's background
};
LoadWatch w;

void Next(Stage s) {
  w.stage = s;
  w.stageAt = fake::NowMs();
}

// The hand's click on a control of the dialog at the watch's pace.
void ClickOn(const GuiWindow& win, const GuiControl& c, uint64_t now) {
  w.hand.stepMs = w.pace.stepMs;
  w.hand.holdMs = w.pace.holdMs;
  w.hand.MoveTo(win.x + c.x + c.w / 2 - DisplayState.ViewX, win.y + c.y + c.h / 2, now);
  w.hand.Click(w.pace.beforePressMs, now);
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  w.hand.Step();
  const uint64_t now = fake::NowMs();
  if (w.startMs == 0) w.startMs = now;  // the time line may go on from an earlier run
  if (!StillWatching(w.closed, w.startMs + kGiveUpMs)) return;
  const GuiWindow* top = TopWindow();
  const bool calm = w.hand.Idle() && now > w.stageAt + 300;
  switch (w.stage) {
    case Stage::WaitForDialog:
      if (top && IsFileDialog(*top) && calm) {
        const GuiControl* row = nullptr;
        for (size_t i = 0; const GuiControl* c = ControlNamed(*top, ("FILE" + std::to_string(i)).c_str()); ++i)
          if (std::string(c->caption) == sample::kStreetSave) row = c;
        if (!row) {
          CloseGameOnce(w.closed);
          break;
        }
        ClickOn(*top, *row, now);
        Next(Stage::ClickRow);
      }
      break;
    case Stage::ClickRow:
      if (top && IsFileDialog(*top) && calm) {
        const GuiControl* name = ControlNamed(*top, "NAME");
        w.nameAfterRow = name ? name->caption : "";
        ClickOn(*top, *ControlNamed(*top, "OK"), now);
        Next(Stage::ClickOk);
      }
      break;
    case Stage::ClickOk:
      if (!top && w.hand.Idle()) Next(Stage::WaitForStreet);
      break;
    case Stage::WaitForStreet:
      if (SceneName() == "SC003.CCG" && PlayState.automaticSaveDone && calm) {
        w.streetShown = BackgroundShown();
        Next(Stage::Done);
        CloseGameOnce(w.closed);
      }
      break;
    case Stage::Done: break;
  }
}

}  // namespace

TEST(LoadDialogClicks, EveryClickReachesTheDialogOpenedFromTheMenu) {
  const Pace paces[] = {
      {"at a player's pace", 12, 30, 80},
      {"the moves, the press and the release at once", 0, 0, 0},
      {"the press and the release at once, after the moves", 12, 30, 0},
  };
  for (const Pace& pace : paces) {
    SCOPED_TRACE(pace.name);
    ScratchFolder folder;
    ASSERT_TRUE(folder.Enter("vq_load_clicks"));
    w = LoadWatch{};
    w.pace = pace;
    PlaySampleGame(&Watch, &RunGame, 3);
    EXPECT_EQ(w.nameAfterRow, sample::kStreetSave) << "the click on the row got no answer";
    EXPECT_EQ(int(w.stage), int(Stage::Done)) << "the run stopped short";
    EXPECT_GT(w.streetShown, 0.5) << "the street loaded and shown";
    platform::SetTracing(false);
    ResetShellGlobals();
  }
}
