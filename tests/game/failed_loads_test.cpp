// Loads that fail, end to end on the test backend: the sample game played in the office, its
// save folder given files the reader refuses (hand-written bytes: a save cut short of its
// one item record, a save of the light version under the normal build's extension). A file
// chosen in the load dialog (F3, its name typed and Enter; the pause menu's "Load", a row
// clicked and "Ok"; the load dialog of a game started with "Load game") or taken by F6 that
// cannot be loaded is said in the toolkit's message window, as a failed save is; its button
// closes it and the game goes on as it was: the same scene, variables, inventory and hero, no
// scene change.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "game/sample_play.h"
#include "game/save_play.h"
#include "scene/hero.h"
#include "scene/inventory.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "ui/gui.h"

using namespace sample_play;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kGiveUpMs = 180000;

// A save file laid out by hand: the 80-byte header, music, scene, the variable count and 500
// values, the item count (with `records` item records after it), the auto-increment words,
// the mid-scene byte and the hero. 1,135 bytes with no record.
Bytes HandWrittenSave(const char* header, uint16_t itemCount, size_t records) {
  Bytes b;
  auto text = [&b](const char* t, size_t field) {
    const size_t n = std::strlen(t);
    for (size_t i = 0; i < field; ++i) b.push_back(i < n ? uint8_t(t[i]) : 0);
  };
  auto word = [&b](uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  text(header, 80);
  text("TR202-22.PMS", 13);
  text("SC003.CCG", 15);
  word(10);
  for (int i = 0; i < 500; ++i) word(0);
  word(itemCount);
  for (size_t r = 0; r < records; ++r) {
    word(uint16_t(r));
    text("KLUCZ", 14);
    b.insert(b.end(), 3540, 0);
  }
  word(0), word(0), word(0xFFFF);  // no auto-increment variable
  b.push_back(1);
  for (uint32_t f : {0x43C80000u, 0x43960000u, 0x3F800000u})  // 400.0, 300.0, 1.0
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(f >> (8 * i)));
  word(0), word(1);
  return b;
}

// What a load would change.
struct GameState {
  std::string scene, requested;
  int16_t count = 0;
  std::array<int16_t, 500> values{};
  std::vector<std::string> items;  // slot and name of each held item
  float heroX = 0, heroY = 0;
  uint8_t positionRestored = 0;
  bool operator==(const GameState&) const = default;
  // The same apart from the variables, which the office's scripts change as it plays on.
  bool SameBesideValues(const GameState& o) const {
    GameState a = *this;
    a.values = o.values;
    return a == o;
  }
};
GameState StateNow() {
  GameState s;
  s.scene = SceneName();
  s.requested = SceneChangeRequest.sceneName;
  s.count = GameVariableTable.count;
  for (int16_t i = 0; i < 500; ++i) s.values[size_t(i)] = ReadVariable(i);
  for (size_t k = 0; k < kInventorySlotCount; ++k)
    if (InventorySlots[k].occupied)
      s.items.push_back(std::to_string(k) + " " + InventorySlots[k].itemName);
  s.heroX = HeroState.x;
  s.heroY = HeroState.y;
  s.positionRestored = PlayState.positionRestored;
  return s;
}

enum class Way { F3, F6, PauseMenu };
const char* Name(Way w) { return w == Way::F3 ? "F3" : w == Way::F6 ? "F6" : "the pause menu"; }

enum class Step {
  WaitForOffice, Open, WaitForDialog, Choose, WaitForMessage, WaitForClosed, Resume,
  WaitForPlay, Done
};

// One failed load: the way it is asked for, and the message it must give.
struct Attempt {
  Way way;
  std::string line;
  // Seen:
  bool shown = false;
  TextSeen text{};
  bool stateAtMessage = false, stateAfter = false, sameScenePass = false, leaving = true;
};

struct Watch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  Typist keys;
  bool closed = false;
  PassCounter passes;
  std::vector<Attempt> attempts;
  size_t at = 0;
  GameState before;
  size_t passesBefore = 0;
};
Watch watch;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
bool Idle(uint64_t restMs = 300) {
  return watch.click.step == 0 && watch.keys.Idle() && fake::NowMs() > watch.stepAt + restMs;
}
void Stop() { CloseGameOnce(watch.closed); }
bool TimedOut(uint64_t ms = 8000) {
  if (fake::NowMs() <= watch.stepAt + ms) return false;
  Stop();
  return true;
}

void WatchGame(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  watch.keys.Step();
  if (watch.click.step != 0) watch.click.GoesOn();
  const GuiWindow* top = TopWindow();
  const bool inPass = watch.passes.Step();
  Attempt* a = watch.at < watch.attempts.size() ? &watch.attempts[watch.at] : nullptr;

  switch (watch.step) {
    case Step::WaitForOffice:
      if (inPass && SceneName() == "SC001.CCG" && Standing() && Idle(1000)) Next(Step::Open);
      break;
    case Step::Open:
      if (!a) {
        Next(Step::Done);
        return Stop();
      }
      if (inPass && !top && Standing() && Idle()) {
        watch.before = StateNow();
        watch.passesBefore = watch.passes.scenes.size();
        if (a->way == Way::F3) watch.keys.Tap(kF3);
        if (a->way == Way::F6) watch.keys.Tap(kF6);
        if (a->way == Way::PauseMenu) watch.keys.Tap(kF4);
        Next(a->way == Way::F6 ? Step::WaitForMessage : Step::WaitForDialog);
      }
      break;
    case Step::WaitForDialog:
      if (a->way == Way::PauseMenu && top && ControlNamed(*top, "Load") && Idle()) {
        watch.click.On(*top, *ControlNamed(*top, "Load"));
        Next(Step::Choose);
      } else if (a->way == Way::F3 && top && IsFileDialog(*top) && Idle()) {
        watch.keys.Type("Broken");
        watch.keys.Press(kEnter, 13);
        Next(Step::WaitForMessage);
      } else {
        TimedOut();
      }
      break;
    case Step::Choose:
      // The pause menu's dialog: the row of the other version's file, then "Ok".
      if (top && IsFileDialog(*top) && Idle()) {
        const GuiControl* row = nullptr;
        for (uint16_t c = 1; c <= top->controlCount; ++c) {
          const GuiControl& k = top->controls[c - 1];
          if (std::strncmp(k.name, "FILE", 4) == 0 &&
              std::strcmp(k.caption, "Other version.SAV") == 0)
            row = &k;
        }
        if (!row) return Stop();
        watch.click.On(*top, *row);
        Next(Step::WaitForMessage);  // "Ok" follows once the row's name is in the name line
      } else {
        TimedOut();
      }
      break;
    case Step::WaitForMessage:
      if (a->way == Way::PauseMenu && top && IsFileDialog(*top) && Idle() &&
          std::strcmp(ControlNamed(*top, "NAME")->caption, "Other version.SAV") == 0) {
        watch.click.On(*top, *ControlNamed(*top, "OK"));
        return;
      }
      if (top && IsMessageWindow(*top) && Idle()) {
        a->shown = true;
        a->text = MessageLineSeen(*top, a->line);
        a->stateAtMessage = StateNow() == watch.before;
        watch.click.On(*top, *ControlNamed(*top, "BtOk"));
        Next(Step::WaitForClosed);
      } else if (fake::NowMs() > watch.stepAt + 3000 && Idle() &&
                 (!top || ControlNamed(*top, "Resume"))) {
        Next(Step::WaitForClosed);  // no message came: on to what follows it
      } else {
        TimedOut();
      }
      break;
    case Step::WaitForClosed:
      if (a->way == Way::PauseMenu && top && ControlNamed(*top, "Resume") && Idle()) {
        watch.click.On(*top, *ControlNamed(*top, "Resume"));
        Next(Step::WaitForPlay);
      } else if (a->way != Way::PauseMenu && !top && Idle()) {
        Next(Step::WaitForPlay);
      } else {
        TimedOut();
      }
      break;
    case Step::WaitForPlay:
      // A while of play after the window: no scene is left or entered again.
      if (!top && Idle(1000) && !PlayState.macrosPaused) {
        a->leaving = SceneChangeRequest.leaveScene != 0;
        a->sameScenePass = watch.passes.scenes.size() == watch.passesBefore;
        a->stateAfter = StateNow().SameBesideValues(watch.before);
        ++watch.at;
        Next(Step::Open);
      } else {
        TimedOut();
      }
      break;
    case Step::Done:
    case Step::Resume:
      break;
  }
}

TEST(FailedLoads, ALoadThatFailsSaysWhyAndTheGameGoesOnAsItWas) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_failed_loads"));
  PutSampleFolder(".");
  // Cut short: it counts one item but holds no record of it.
  const Bytes broken = HandWrittenSave("Vosk Quorvan - normal ver", 1, 0);
  ASSERT_EQ(broken.size(), 1135u);
  WriteHostFile("SAVEGAME/Broken.SAV", broken);
  // The newest quick save, as damaged.
  WriteHostFile("SAVEGAME/Quick Save 2099-12-31 23-59.sav", broken);
  // Whole, but the light version's, under this build's extension.
  WriteHostFile("SAVEGAME/Other version.SAV", HandWrittenSave("Vosk Quorvan - light ver", 0, 0));

  watch = Watch{};
  watch.attempts = {
      {Way::F3, "The game could not be loaded: the file is damaged"},
      {Way::F6, "The game could not be loaded: the file is damaged"},
      {Way::PauseMenu, "The game could not be loaded: it is from the other version"},
  };
  PlaySampleGame(&WatchGame);
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short at attempt " << watch.at;
  for (const Attempt& a : watch.attempts) {
    SCOPED_TRACE(Name(a.way));
    EXPECT_TRUE(a.shown) << "a message window says the load failed";
    EXPECT_GT(a.text.pixels, 150u);
    EXPECT_GT(a.text.inPicture, 0.99) << "the window holds the line: " << a.line;
    EXPECT_GT(a.text.onScreen, 0.9) << "and the screen shows it";
    EXPECT_TRUE(a.stateAtMessage) << "nothing of the file was restored: variables, scene, "
                                     "inventory and hero as they were";
    EXPECT_TRUE(a.stateAfter) << "the game goes on in the same scene, inventory and place";
    EXPECT_FALSE(a.leaving) << "no scene change is asked for";
    EXPECT_TRUE(a.sameScenePass) << "the scene is not entered again";
  }
}

// ---------------------------------------------------------------- the front end's "Load game"

// A game started with "Load game" shows the load dialog in its first frame; the damaged file
// chosen there is said the same way, and the game goes on in the first scene.
enum class StartStep { WaitForDialog, WaitForMessage, WaitForOffice, Done };

struct StartWatch {
  StartStep step = StartStep::WaitForDialog;
  uint64_t stepAt = 0;
  ScriptedClick click;
  Typist keys;
  PassCounter passes;
  bool closed = false;
  bool shown = false;
  TextSeen text;
  std::vector<std::string> scenes;
  bool played = false;
};
StartWatch start;

void StartNext(StartStep s) {
  start.step = s;
  start.stepAt = fake::NowMs();
}

void WatchStart(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(start.closed, kGiveUpMs)) return;
  start.keys.Step();
  if (start.click.step != 0) start.click.GoesOn();
  start.passes.Step();
  const GuiWindow* top = TopWindow();
  const bool idle =
      start.click.step == 0 && start.keys.Idle() && fake::NowMs() > start.stepAt + 300;
  switch (start.step) {
    case StartStep::WaitForDialog:
      if (top && IsFileDialog(*top) && idle) {
        start.keys.Type("Broken");
        start.keys.Press(kEnter, 13);
        StartNext(StartStep::WaitForMessage);
      }
      break;
    case StartStep::WaitForMessage:
      if (top && IsMessageWindow(*top) && idle) {
        start.shown = true;
        start.text = MessageLineSeen(*top, "The game could not be loaded: the file is damaged");
        start.click.On(*top, *ControlNamed(*top, "BtOk"));
        StartNext(StartStep::WaitForOffice);
      } else if (fake::NowMs() > start.stepAt + 8000) {
        CloseGameOnce(start.closed);
      }
      break;
    case StartStep::WaitForOffice:
      if (!top && idle && PlayState.automaticSaveDone && Standing() &&
          fake::NowMs() > start.stepAt + 1000) {
        start.scenes = start.passes.scenes;
        start.played = SceneName() == "SC001.CCG" && !SceneChangeRequest.leaveScene;
        StartNext(StartStep::Done);
        CloseGameOnce(start.closed);
      } else if (fake::NowMs() > start.stepAt + 10000) {
        CloseGameOnce(start.closed);
      }
      break;
    case StartStep::Done:
      break;
  }
}

TEST(FailedLoads, AGameStartedWithLoadSaysWhyAndPlaysOnInTheFirstScene) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_failed_load_start"));
  PutSampleFolder(".");
  WriteHostFile("SAVEGAME/Broken.SAV", HandWrittenSave("Vosk Quorvan - normal ver", 1, 0));
  start = StartWatch{};
  PlaySampleGame(&WatchStart, &RunGame, 3);
  EXPECT_EQ(int(start.step), int(StartStep::Done)) << "the run stopped short";
  EXPECT_TRUE(start.shown) << "a message window says the load failed";
  EXPECT_GT(start.text.inPicture, 0.99);
  EXPECT_GT(start.text.onScreen, 0.9);
  EXPECT_EQ(start.scenes, std::vector<std::string>{"SC001.CCG"}) << "no scene left for a load";
  EXPECT_TRUE(start.played) << "the first scene goes on";
}

}  // namespace
