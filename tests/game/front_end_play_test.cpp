// The program run whole through its real front end on the test backend, as a player works it:
// the three logos and the menu over its music, "Start"; in the office the pause menu, opened
// by a short tap of F4, and its about box with its scrolling credits, closed by Esc; the pause menu's "Load" of the street's save;
// the street's dead end with its game-over menu, every choice of it landing in its scene; and
// the quit question answered yes twice, which ends the program. A second run leaves the menu
// by Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "common/scratch_folder.h"
#include "game/sample_play.h"
#include "game/save_play.h"
#include "graphics/display.h"
#include "platform/fake/fake.h"
#include "scene/hero.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "ui/frontend.h"
#include "ui/gui.h"
#include "ui/pausemenu.h"
#include "ui/savegame.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 400000;
const char* const kLogos[] = {"LOGOQX.BM", "LOGO.BM", "LOGOKZ.BM"};
constexpr int16_t kMenuMusicChannel = 5;

// The share of a picture's pixels that the view shows at their place, on every fourth row
// and column.
double Shows(const std::vector<uint16_t>& view, const std::vector<uint16_t>& picture) {
  if (view.size() != picture.size() || view.empty()) return 0;
  size_t same = 0, all = 0;
  for (size_t y = 0; y < 480; y += 4)
    for (size_t x = 0; x < 640; x += 4, ++all) same += view[y * 640 + x] == picture[y * 640 + x];
  return double(same) / double(all);
}

// What the front end showed.
struct FrontEndSeen {
  std::vector<std::string> logos;  // each logo seen whole on the screen, in order
  bool menu = false;               // the menu blended in
  double menuBackground = 0;       // the share of the view showing VOSK2.BM then
  uint16_t windows = 0;            // toolkit windows open then
  bool music = false;  // the menu's music stream playing on channel 5
  bool car = false;
  uint16_t firstFrame = 0, lastFrame = 0;  // the animation's frames shown
  std::vector<int32_t> leans;              // the pointer's leans, as they changed
  // Leaving it.
  bool escaped = false;       // Esc given
  bool windowClosed = false;  // the menu window gone before the front end returned
  std::vector<int32_t> fadeVolumes;  // the music's device volume after Esc, as it changed
  bool musicStopped = false;         // and its channel stopped before the end
  bool blackAtEnd = false;  // the last view before the end all black
  uint64_t sampledAt = 0;
};

void WatchFrontEnd(FrontEndSeen& f) {
  static const auto menuArchive = sample::MenuArchive();
  static const std::vector<uint16_t> background = Background(menuArchive, "VOSK2.BM");
  static std::vector<std::vector<uint16_t>> logos;
  if (logos.empty())
    for (const char* name : kLogos) logos.push_back(Background(menuArchive, name));
  const uint64_t now = fake::NowMs();
  fake::ClearPresentedFrames();
  const bool sample = now >= f.sampledAt + 20;
  if (sample) f.sampledAt = now;

  if (FrontEndState.menuWindow == 0 && !f.menu && sample && f.logos.size() < logos.size()) {
    if (Shows(VisibleView(), logos[f.logos.size()]) > 0.98) f.logos.push_back(kLogos[f.logos.size()]);
    return;
  }
  if (FrontEndState.menuReady.load() == 1) {
    if (!f.menu) {
      f.menu = true;
      f.menuBackground = Shows(VisibleView(), background);
      f.windows = GuiState.windowCount;
      f.music = IsChannelPlaying(kMenuMusicChannel) != 0;
      f.firstFrame = FrontEndState.framesShown;
    }
    f.car |= FrontEndState.carShown.load() != 0;
    f.lastFrame = FrontEndState.framesShown;
    const int32_t lean = FrontEndState.pointerLean.load();
    if (f.leans.empty() || f.leans.back() != lean) f.leans.push_back(lean);
  }
  if (f.menu && !f.escaped && Menu().moved && !Menu().keys.Idle()) f.escaped = true;
  if (f.escaped) {
    if (const uint32_t id = SoundChannels[kMenuMusicChannel].buffer.load()) {
      const int32_t volume = fake::AudioBuffer(id).volume;
      if (f.fadeVolumes.empty() || f.fadeVolumes.back() != volume) f.fadeVolumes.push_back(volume);
    }
    f.musicStopped = IsChannelPlaying(kMenuMusicChannel) == 0;
  }
  if (f.escaped && FrontEndState.menuWindow == 0) {
    f.windowClosed = f.windowClosed || GuiState.windowCount == 0;
    if (sample && DisplayState.ScreenPixels) {
      const std::vector<uint16_t> view = VisibleView();
      f.blackAtEnd = std::all_of(view.begin(), view.end(), [](uint16_t p) { return p == 0; });
    }
  }
}

// ---------------------------------------------------------------- run 1

enum class Stage {
  Office, WaitForPause, WaitForAbout, WaitForAboutGone,
  PressF4, WaitForPauseLoad, WaitForLoadDialog, ClickedSave, WaitForStreet,
  ScrollRight, WaitForScroll, WalkOff, ClickGate, WaitForGameOver, WaitForChoice,
  PressF10, WaitForQuestion, WaitForFarewell, PressF10Again, WaitForSecondQuestion, WaitForEnd
};

// The game-over menu's choices in the order they are taken, with the scene each lands in
// ("" for none: the window's Exit leaves the street as it is).
struct Choice {
  const char* caption;
  const char* scene;
};
constexpr Choice kChoices[] = {{"Exit", ""},
                               {"CONTINUE", "SC003.CCG"},
                               {"EPISODE 2", "SC032.CCG"},
                               {"EPISODE 3", "SC075.CCG"},
                               {"EPISODE 4", "SC100.CCG"},
                               {"EPISODE 1", "SC001.CCG"}};
constexpr size_t kChoiceCount = std::size(kChoices);

struct RunWatch {
  Stage stage = Stage::Office;
  uint64_t stageAt = 0;
  bool closed = false;
  ScriptedClick click;
  Typist keys;
  PassCounter passes;
  FrontEndSeen front;

  // The about box.
  bool pauseMenuShown = false, aboutShown = false, creditsScrolled = false, aboutLoopRan = false;
  std::vector<uint16_t> creditsAtOpen;
  bool bothClosedByEsc = false;
  // The load.
  int loads = 0;
  bool streetListed = false;
  std::string sceneAfterLoad;
  float loadedX = 0, loadedY = 0;
  // The game-over menu.
  size_t choice = 0;
  size_t passesBeforeChoice = 0;
  std::vector<std::string> menuOptions;  // of the first menu
  std::vector<std::string> landed;       // the scene after each choice ("" none)
  std::vector<double> landedShown;       // the share of its background in view
  // The quit question.
  bool questionShown = false, fadeRequested = false;
  std::string farewellScene;
  double farewellShown = 0;
  bool secondQuestionShown = false;
};
RunWatch run;

void Next(Stage s) {
  run.stage = s;
  run.stageAt = fake::NowMs();
}
bool Ready(uint64_t restMs = 300) {
  return run.click.step == 0 && run.keys.Idle() && !TopWindow() &&
         fake::NowMs() > run.stageAt + restMs && Standing();
}
bool Settled() {
  return !FadeInPending && fake::NowMs() > run.passes.enteredAt + 500 && Ready();
}
void GiveUp() {
  CloseGameOnce(run.closed);
}
bool TimedOut(uint64_t ms) {
  if (fake::NowMs() <= run.stageAt + ms) return false;
  ADD_FAILURE() << "the run stopped at stage " << int(run.stage) << " top " << (TopWindow() != nullptr)
                << " standing " << HeroStanding() << " caption " << int(CaptionState.state) << " locked "
                << int(PlayState.inputLocked) << " paused " << int(PlayState.macrosPaused) << " walking "
                << int(HeroMotion.walking) << " scene " << SceneName() << " click " << run.click.step
                << " keys " << run.keys.Idle();
  GiveUp();
  return true;
}
std::vector<uint16_t> Credits() {
  return {AboutState.picture.begin() + 2, AboutState.picture.begin() + 2 + size_t(kAboutWidth) * kAboutShownRows};
}
bool SameName(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }
const GuiControl* ControlCaptioned(const GuiWindow& w, const char* caption) {
  for (uint16_t i = 0; i < w.controlCount && i < w.controls.size(); ++i)
    if (std::strcmp(w.controls[i].caption, caption) == 0) return &w.controls[i];
  return nullptr;
}

void WatchRun(uintptr_t) {
  PlaySoundInStep();
  if (Menu().inFrontEnd) return WatchFrontEnd(run.front);
  fake::ClearPresentedFrames();
  if (!StillWatching(run.closed, kGiveUpMs)) return;
  run.keys.Step();
  run.click.GoesOn();
  const bool inPass = run.passes.Step();
  const GuiWindow* top = TopWindow();
  const uint64_t now = fake::NowMs();
  switch (run.stage) {
    // ---- the about box
    case Stage::Office:
      if (inPass && SceneName() == "SC001.CCG" && Settled()) {
        // A short tap: its press and release come between the same two polls.
        run.keys.Tap(kF4);
        Next(Stage::WaitForPause);
      }
      break;
    case Stage::WaitForPause:
      if (top && ControlNamed(*top, "About") && run.keys.Idle() && now > run.stageAt + 300) {
        run.pauseMenuShown = true;
        run.click.On(*top, *ControlNamed(*top, "About"));
        Next(Stage::WaitForAbout);
      } else {
        TimedOut(5000);
      }
      break;
    case Stage::WaitForAbout:
      if (top && ControlNamed(*top, "AboutOk")) {
        if (!run.aboutShown) {
          run.aboutShown = true;
          run.creditsAtOpen = Credits();
          run.stageAt = now;
        }
        run.aboutLoopRan |= AboutState.loopRunning.load() != 0;
        // The first scroll comes after the pause of 1.5 s; then 2 rows every 25 ms.
        if (now > run.stageAt + 3000) {
          run.creditsScrolled = Credits() != run.creditsAtOpen;
          run.keys.Press(kEsc, 27);
          Next(Stage::WaitForAboutGone);
        }
      } else if (run.click.step == 0) {
        TimedOut(5000);
      }
      break;
    case Stage::WaitForAboutGone:
      if (!top && run.keys.Idle() && now > run.stageAt + 300) {
        run.bothClosedByEsc = true;
        Next(Stage::PressF4);
      } else {
        TimedOut(5000);
      }
      break;

    // ---- the pause menu's load of the street's save
    case Stage::PressF4:
      if (Ready()) {
        run.keys.Press(kF4);
        Next(Stage::WaitForPauseLoad);
      }
      break;
    case Stage::WaitForPauseLoad:
      if (top && ControlNamed(*top, "Load") && run.keys.Idle() && now > run.stageAt + 300) {
        run.click.On(*top, *ControlNamed(*top, "Load"));
        Next(Stage::WaitForLoadDialog);
      } else {
        TimedOut(5000);
      }
      break;
    case Stage::WaitForLoadDialog:
      if (top && IsFileDialog(*top) && run.click.step == 0 && now > run.stageAt + 300) {
        for (size_t row = 0;; ++row) {
          const GuiControl* c = ControlNamed(*top, ("FILE" + std::to_string(row)).c_str());
          if (!c) break;
          if (!SameName(c->caption, sample::kStreetSave)) continue;
          run.streetListed = true;
          run.click.On(*top, *c);
          Next(Stage::ClickedSave);
          break;
        }
        if (run.stage != Stage::ClickedSave) TimedOut(0);
      } else {
        TimedOut(5000);
      }
      break;
    case Stage::ClickedSave:
      if (run.click.step == 0 && now > run.stageAt + 300) {
        run.keys.Press(kEnter, 13);
        run.passesBeforeChoice = run.passes.scenes.size();
        Next(Stage::WaitForStreet);
      }
      break;
    case Stage::WaitForStreet:
      if (inPass && run.passes.scenes.size() > run.passesBeforeChoice && Settled()) {
        if (run.loads++ == 0) {
          run.sceneAfterLoad = SceneName();
          run.loadedX = HeroState.x;
          run.loadedY = HeroState.y;
        }
        Next(Stage::ScrollRight);
      } else {
        TimedOut(20000);
      }
      break;

    // ---- the dead end and the game-over menu
    case Stage::ScrollRight:
      if (DisplayState.ViewX == SceneView.maxScroll && Ready()) {
        Next(Stage::ClickGate);
      } else if (Ready()) {
        run.click.At(630, 400);  // the right scroll zone: the view's last 30 pixels
        Next(Stage::WaitForScroll);
      }
      break;
    case Stage::WaitForScroll:
      if (DisplayState.ViewX == SceneView.maxScroll && Ready(500)) Next(Stage::ClickGate);
      else TimedOut(20000);
      break;
    case Stage::WalkOff:
      // A few steps back along the street, so that the gate's macro walks the hero again.
      if (Ready()) {
        run.click.Point(800, 300);
        Next(Stage::ClickGate);
      }
      break;
    case Stage::ClickGate:
      if (Ready(500)) {
        run.click.Point(920, 183);
        Next(Stage::WaitForGameOver);
      }
      break;
    case Stage::WaitForGameOver:
      if (top && ControlNamed(*top, "BtnA") && run.click.step == 0 && now > run.stageAt + 300) {
        if (run.menuOptions.empty())
          for (const char* name : {"BtnA", "BtnB", "BtnC", "BtnD", "BtnE", "BtnF"})
            if (const GuiControl* c = ControlNamed(*top, name)) run.menuOptions.emplace_back(c->caption);
        const Choice& c = kChoices[run.choice];
        const GuiControl* control =
            std::strcmp(c.caption, "Exit") == 0 ? ControlNamed(*top, "Exit") : ControlCaptioned(*top, c.caption);
        if (!control) {
          ADD_FAILURE() << "no " << c.caption << " in the game-over menu";
          return GiveUp();
        }
        run.passesBeforeChoice = run.passes.scenes.size();
        run.click.On(*top, *control);
        Next(Stage::WaitForChoice);
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::WaitForChoice: {
      const Choice& c = kChoices[run.choice];
      const bool left = run.passes.scenes.size() > run.passesBeforeChoice;
      if (c.scene[0] == 0 && !left && Ready(1000)) {
        run.landed.emplace_back("");
        run.landedShown.push_back(0);
      } else if (inPass && left && Settled()) {
        run.landed.push_back(SceneName());
        run.landedShown.push_back(BackgroundShown());
      } else {
        TimedOut(20000);
        break;
      }
      ++run.choice;
      if (run.choice == kChoiceCount) Next(Stage::PressF10);
      else if (c.scene[0] == 0) Next(Stage::WalkOff);
      else if (std::strcmp(c.scene, "SC003.CCG") == 0) Next(Stage::ScrollRight);
      else Next(Stage::PressF4);  // back to the street by its save
      break;
    }

    // ---- the quit question, twice
    case Stage::PressF10:
      if (Ready()) {
        run.passesBeforeChoice = run.passes.scenes.size();
        run.keys.Press(kF10);
        Next(Stage::WaitForQuestion);
      }
      break;
    case Stage::WaitForQuestion:
      if (top && ControlNamed(*top, "BtOk") && run.keys.Idle()) {
        run.questionShown = true;
        run.keys.Press(kEnter, 13);
        Next(Stage::WaitForFarewell);
      } else {
        TimedOut(5000);
      }
      break;
    case Stage::WaitForFarewell:
      run.fadeRequested |= FadeInPending != 0;
      if (inPass && run.passes.scenes.size() > run.passesBeforeChoice && !FadeInPending &&
          now > run.passes.enteredAt + 500 && !PlayState.macrosPaused && !PlayState.inputLocked) {
        run.farewellScene = SceneName();
        run.farewellShown = BackgroundShown();
        Next(Stage::PressF10Again);
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::PressF10Again:
      if (run.keys.Idle() && now > run.stageAt + 300) {
        run.keys.Press(kF10);
        Next(Stage::WaitForSecondQuestion);
      }
      break;
    case Stage::WaitForSecondQuestion:
      if (top && ControlNamed(*top, "BtOk") && run.keys.Idle()) {
        run.secondQuestionShown = true;
        run.keys.Press(kEnter, 13);
        Next(Stage::WaitForEnd);
      } else {
        TimedOut(5000);
      }
      break;
    case Stage::WaitForEnd:
      TimedOut(5000);
      break;
  }
}

void ExpectTheMenuCameUp(const FrontEndSeen& f) {
  EXPECT_TRUE(f.menu) << "the menu blended in";
  EXPECT_GT(f.menuBackground, 0.6) << "over the menu's background";
  EXPECT_EQ(f.windows, 1) << "in its one window";
  EXPECT_TRUE(f.music) << "with the menu's music";
  EXPECT_TRUE(f.car) << "the car blinks in";
  EXPECT_GT(f.lastFrame, f.firstFrame) << "the animation plays";
}

}  // namespace

TEST(FrontEndPlay, LogosMenuStartAboutLoadEveryGameOverChoiceAndQuitTwice) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_front_end_play"));
  run = RunWatch{};
  const int code = PlaySample(&WatchRun, {&RunGame, {MenuMove::Start}, true});

  EXPECT_EQ(code, 1) << "the second yes to the quit question ends the program";
  EXPECT_NE(fake::Stdout().find("OK. Bye!"), std::string::npos) << fake::Stdout();
  EXPECT_EQ(int(run.stage), int(Stage::WaitForEnd)) << "the run stopped short";

  // The front end.
  EXPECT_EQ(run.front.logos, (std::vector<std::string>{kLogos[0], kLogos[1], kLogos[2]}))
      << "the three logos, each shown whole, in turn";
  ExpectTheMenuCameUp(run.front);
  EXPECT_GE(run.front.leans.size(), 2u) << "the pointer leans as the mouse goes to Start";
  EXPECT_EQ(Menu().entries, 1);

  // The about box.
  EXPECT_TRUE(run.pauseMenuShown) << "F4 opens the pause menu";
  EXPECT_TRUE(run.aboutShown) << "its About opens the about box";
  EXPECT_TRUE(run.aboutLoopRan);
  EXPECT_TRUE(run.creditsScrolled) << "the credits scroll";
  EXPECT_TRUE(run.bothClosedByEsc) << "Esc closes the about box and the pause menu";

  // The load.
  EXPECT_TRUE(run.streetListed) << "the load dialog lists " << sample::kStreetSave;
  EXPECT_EQ(run.sceneAfterLoad, "SC003.CCG");
  CheckedSave street;
  const std::vector<uint8_t> bytes = [] {
    for (const auto& [name, data] : sample::SaveSlots())
      if (name == sample::kStreetSave) return data;
    return std::vector<uint8_t>{};
  }();
  ASSERT_EQ(CheckSaveBytes(bytes.data(), bytes.size(), false, street), nullptr);
  EXPECT_NEAR(run.loadedX, street.hero.x, 1.0f) << "the hero stands where he was saved";
  EXPECT_NEAR(run.loadedY, street.hero.y, 1.0f);

  // The game-over menu.
  EXPECT_EQ(run.menuOptions, (std::vector<std::string>{"CONTINUE", "EPISODE 1", "EPISODE 2", "EPISODE 3",
                                                       "EPISODE 4", "EXIT PROGRAM"}));
  ASSERT_EQ(run.landed.size(), kChoiceCount);
  for (size_t k = 0; k < kChoiceCount; ++k) {
    EXPECT_EQ(run.landed[k], kChoices[k].scene) << kChoices[k].caption;
    if (kChoices[k].scene[0] != 0) {
      EXPECT_GT(run.landedShown[k], 0.5) << kChoices[k].caption << ": its scene shown";
    }
  }

  // The quit question.
  EXPECT_TRUE(run.questionShown);
  EXPECT_EQ(run.farewellScene, std::string(sample::kQuitScene) + ".CCG") << "a yes leads to the quit scene";
  EXPECT_TRUE(run.fadeRequested) << "which fades in";
  EXPECT_GT(run.farewellShown, 0.6);
  EXPECT_TRUE(run.secondQuestionShown) << "F10 there asks again";

  platform::SetTracing(false);
  ResetShellGlobals();
}

// ---------------------------------------------------------------- run 2

FrontEndSeen left;
bool gameRan = false;
void NoteGame(int32_t first, const char* name) {
  gameRan = true;
  RunGame(first, name);
}
void WatchMenu(uintptr_t) {
  PlaySoundInStep();
  WatchFrontEnd(left);
}

TEST(FrontEndPlay, EscInTheMenuEndsTheProgramAfterTheBlendOutAndTheWipe) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_front_end_esc"));
  left = FrontEndSeen{};
  gameRan = false;
  const int code = PlaySample(&WatchMenu, {&NoteGame, {MenuMove::Escape}, true});

  EXPECT_EQ(code, 0) << "Esc at the menu: the program ends normally";
  EXPECT_FALSE(gameRan) << "no game was started";
  EXPECT_EQ(Menu().entries, 1);
  ExpectTheMenuCameUp(left);
  EXPECT_TRUE(left.escaped);
  EXPECT_TRUE(left.windowClosed) << "the menu window blended out and closed";
  EXPECT_GE(left.fadeVolumes.size(), 5u) << "the music fades out step by step";
  EXPECT_TRUE(std::is_sorted(left.fadeVolumes.rbegin(), left.fadeVolumes.rend())) << "never louder";
  EXPECT_TRUE(left.musicStopped) << "and stops";
  EXPECT_TRUE(left.blackAtEnd) << "the closing wipe leaves the screen black";

  platform::SetTracing(false);
  ResetShellGlobals();
}
