// Saves that fail, end to end on the test backend: the sample game played in the office, the
// file layer made to fail as a full disk or a folder that may not be written does. A save
// the player asked for (F2's dialog with a typed name and Enter, F5's quick save) that fails
// shows the toolkit's message window naming the reason, and the save of that name stays as
// it was; a scene-start save that fails prints one line on standard error; a save folder
// that is gone is made again by the next save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "scene/inventory.h"
#include "script/gameloop.h"
#include "ui/gui.h"
#include "ui/savegame.h"
#include "game/sample_play.h"
#include "game/save_play.h"

using namespace sample_play;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint64_t kGiveUpMs = 180000;

enum class Step {
  WaitForOffice,
  PressF2, WaitForDialog, TypeName, WaitForSaved,
  PressF2Again, WaitForDialogAgain, TypeNameAgain, WaitForFullDiskMessage, WaitForClosed,
  PressF5, WaitForReadOnlyMessage, WaitForClosedAgain,
  RemoveFolder, WaitForQuickSave, PressF6, WaitForOfficeAgain, Done
};

struct Watch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  Typist keys;
  bool closed = false;

  PassCounter passes;
  Bytes good;  // "Case one.SAV" as the first save wrote it
  std::vector<std::string> filesBefore;  // the save folder before the saves that fail
  // The full disk under F2.
  bool fullDiskShown = false, closedAfterDialog = false;
  TextSeen fullDiskText;
  bool goodKeptAtMessage = false, goodKeptAfter = false;
  std::vector<std::string> filesAtMessage;
  // The read-only folder under F5.
  bool readOnlyShown = false;
  TextSeen readOnlyText;
  bool quickWrittenAnyway = true;
  bool captionAtMessage = true;
  bool closedAfterQuick = false;
  // The folder gone.
  bool folderMade = false, quickWritten = false, messageAfterRemoval = false;
  // The scene-start save on a full disk.
  size_t passesBeforeLoad = 0;
  std::string stderrBeforeLoad, stderrOfLoad;
  bool officeEnteredAgain = false;
};
Watch watch;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
bool Ready(uint64_t restMs = 300) {
  return watch.click.step == 0 && watch.keys.Idle() && fake::NowMs() > watch.stepAt + restMs &&
         Standing();
}
void Stop() { CloseGameOnce(watch.closed); }
std::vector<std::string> SaveFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("SAVEGAME", ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
bool AnyQuickSave() {
  for (const std::string& n : SaveFiles())
    if (n.rfind(GameTexts.quickSavePrefix, 0) == 0) return true;
  return false;
}
bool TimedOut(uint64_t ms = 5000) {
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

  switch (watch.step) {
    case Step::WaitForOffice:
      if (inPass && SceneName() == "SC001.CCG" && Ready(1000)) Next(Step::PressF2);
      break;

    // ---- a good save first
    case Step::PressF2:
      if (Ready()) {
        watch.keys.Press(kF2);
        Next(Step::WaitForDialog);
      }
      break;
    case Step::WaitForDialog:
      if (top && IsFileDialog(*top) && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.keys.Type("Case one");
        Next(Step::TypeName);
      } else {
        TimedOut();
      }
      break;
    case Step::TypeName:
      if (top && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.keys.Press(kEnter, 13);
        Next(Step::WaitForSaved);
      }
      break;
    case Step::WaitForSaved:
      if (!top && Ready()) {
        watch.good = ReadHostFile("SAVEGAME/Case one.SAV");
        watch.filesBefore = SaveFiles();
        if (watch.good.empty()) return Stop();
        Next(Step::PressF2Again);
      } else {
        TimedOut();
      }
      break;

    // ---- the same name again, on a full disk
    case Step::PressF2Again:
      if (Ready()) {
        watch.keys.Press(kF2);
        Next(Step::WaitForDialogAgain);
      }
      break;
    case Step::WaitForDialogAgain:
      if (top && IsFileDialog(*top) && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.keys.Type("Case one");
        Next(Step::TypeNameAgain);
      } else {
        TimedOut();
      }
      break;
    case Step::TypeNameAgain:
      if (top && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        // The disk fills up half-way through the new file.
        fake::FailReplace(1, ENOSPC, 600);
        watch.keys.Press(kEnter, 13);
        Next(Step::WaitForFullDiskMessage);
      }
      break;
    case Step::WaitForFullDiskMessage:
      if (top && IsMessageWindow(*top) && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.fullDiskShown = true;
        watch.closedAfterDialog = GuiState.windowCount == 1;
        watch.fullDiskText =
            MessageLineSeen(*top, "The game could not be saved: no space left on the device");
        watch.goodKeptAtMessage = ReadHostFile("SAVEGAME/Case one.SAV") == watch.good;
        watch.filesAtMessage = SaveFiles();
        watch.click.On(*top, *ControlNamed(*top, "BtOk"));
        Next(Step::WaitForClosed);
      } else if (!top && fake::NowMs() > watch.stepAt + 2000) {
        Stop();  // the dialog closed as after a good save
      } else {
        TimedOut();
      }
      break;
    case Step::WaitForClosed:
      if (!top && Ready()) {
        watch.goodKeptAfter = ReadHostFile("SAVEGAME/Case one.SAV") == watch.good;
        Next(Step::PressF5);
      } else {
        TimedOut();
      }
      break;

    // ---- a quick save into a folder that may not be written
    case Step::PressF5:
      if (Ready()) {
        fake::FailReplace(1, EACCES);
        watch.keys.Tap(kF5);
        Next(Step::WaitForReadOnlyMessage);
      }
      break;
    case Step::WaitForReadOnlyMessage:
      if (top && IsMessageWindow(*top) && watch.keys.Idle() && fake::NowMs() > watch.stepAt + 300) {
        watch.readOnlyShown = true;
        watch.readOnlyText = MessageLineSeen(*top, "The game could not be saved: permission denied");
        watch.quickWrittenAnyway = SaveFiles() != watch.filesBefore;
        watch.captionAtMessage = CaptionState.state != 0;
        watch.click.On(*top, *ControlNamed(*top, "BtOk"));
        Next(Step::WaitForClosedAgain);
      } else if (fake::NowMs() > watch.stepAt + 2000) {
        Stop();  // nothing shown
      }
      break;
    case Step::WaitForClosedAgain:
      if (!top && Ready()) {
        watch.closedAfterQuick = true;
        Next(Step::RemoveFolder);
      } else {
        TimedOut();
      }
      break;

    // ---- the save folder gone: the next quick save makes it
    case Step::RemoveFolder:
      if (Ready()) {
        std::error_code ec;
        fs::remove_all("SAVEGAME", ec);
        watch.keys.Tap(kF5);
        Next(Step::WaitForQuickSave);
      }
      break;
    case Step::WaitForQuickSave:
      if (top && IsMessageWindow(*top)) watch.messageAfterRemoval = true;
      if (watch.keys.Idle() && fake::NowMs() > watch.stepAt + 500 && Ready()) {
        watch.folderMade = fs::is_directory("SAVEGAME");
        watch.quickWritten = AnyQuickSave();
        Next(Step::PressF6);
      } else {
        TimedOut();
      }
      break;

    // ---- the quick save loaded, the office entered again on a full disk
    case Step::PressF6:
      if (Ready()) {
        watch.passesBeforeLoad = watch.passes.scenes.size();
        watch.stderrBeforeLoad = fake::Stderr();
        fake::FailReplace(1, ENOSPC, 0);
        watch.keys.Tap(kF6);
        Next(Step::WaitForOfficeAgain);
      }
      break;
    case Step::WaitForOfficeAgain:
      if (inPass && watch.passes.scenes.size() > watch.passesBeforeLoad && Ready(500)) {
        watch.officeEnteredAgain = SceneName() == "SC001.CCG";
        watch.stderrOfLoad = fake::Stderr().substr(watch.stderrBeforeLoad.size());
        Next(Step::Done);
        Stop();
      } else {
        TimedOut(10000);
      }
      break;
    case Step::Done:
      break;
  }
}

TEST(FailedSaves, ASaveThatFailsSaysWhyAndKeepsTheOldSave) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_failed_saves"));
  PutSampleFolder(".");
  watch = Watch{};
  PlaySampleGame(&WatchGame);
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";

  EXPECT_TRUE(watch.fullDiskShown) << "F2's save on a full disk shows a message window";
  EXPECT_TRUE(watch.closedAfterDialog) << "over the game, the save dialog closed";
  EXPECT_GT(watch.fullDiskText.pixels, 200u);
  EXPECT_GT(watch.fullDiskText.inPicture, 0.99) << "the window holds the reason's line";
  EXPECT_GT(watch.fullDiskText.onScreen, 0.9) << "and the screen shows it";
  EXPECT_TRUE(watch.goodKeptAtMessage) << "the save of that name is intact";
  EXPECT_TRUE(watch.goodKeptAfter);
  EXPECT_EQ(watch.filesAtMessage, watch.filesBefore) << "no temporary file is left";

  EXPECT_TRUE(watch.readOnlyShown) << "F5 into a folder that may not be written shows why";
  EXPECT_GT(watch.readOnlyText.pixels, 150u);
  EXPECT_GT(watch.readOnlyText.inPicture, 0.99);
  EXPECT_GT(watch.readOnlyText.onScreen, 0.9);
  EXPECT_FALSE(watch.quickWrittenAnyway);
  EXPECT_FALSE(watch.captionAtMessage) << "a quick save that failed is not announced as made";
  EXPECT_TRUE(watch.closedAfterQuick) << "its button closes the window and the game plays on";

  EXPECT_TRUE(watch.folderMade) << "a save folder that is gone is made again";
  EXPECT_TRUE(watch.quickWritten);
  EXPECT_FALSE(watch.messageAfterRemoval);

  EXPECT_TRUE(watch.officeEnteredAgain) << "F6 loads the quick save";
  EXPECT_EQ(watch.stderrOfLoad,
            "Vosk Quorvan: the save SAVEGAME/tempvs was not written: no space left on the device\n"
            "Vosk Quorvan: the save SAVEGAME/AUTOSAVE.sav was not written: the scene's start "
            "could not be saved\n")
      << "the scene-start save on a full disk says so once, and the automatic save, which has "
         "no scene-start save of this scene to copy, says so too";
}


// ---------------------------------------------------------------- a scene-start save that failed

// The office's scene-start save written; the disk full when the quit scene starts, so its
// scene-start save fails and the office's stays on the disk. F5 in the quit scene, where the
// hero is out of sight and a player's save is a copy of the scene-start save, must not pass
// the office's start off as this scene's: it shows why, and no quick save is written.
enum class Stale { WaitForOffice, PressF10, WaitForFarewell, PressF5, WaitForMessage, Done };

struct StaleWatch {
  Stale step = Stale::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  Typist keys;
  bool closed = false;
  PassCounter passes;
  size_t passesBeforeQuit = 0;
  bool questionAnswered = false;
  std::string officeStart;  // the scene tempvs named in the office
  std::string sceneAtF5;
  std::string stderrBefore, stderrOfFarewell;
  bool messageShown = false;
  TextSeen messageText;
  std::vector<std::string> filesBeforeF5;  // the save folder, the sample's quick save in it
  bool quickSaveWritten = true;
  bool captionShown = true;
};
StaleWatch stale;

void StaleNext(Stale s) {
  stale.step = s;
  stale.stepAt = fake::NowMs();
}
void StaleStop() {
  CloseGameOnce(stale.closed);
}
std::string SceneOfTempSave() {
  const Bytes b = ReadHostFile("SAVEGAME/tempvs");
  if (b.size() < 108) return "";
  const char* scene = reinterpret_cast<const char*>(b.data()) + 93;
  return std::string(scene, strnlen(scene, 15));
}

void WatchStaleSave(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(stale.closed, kGiveUpMs)) return;
  stale.keys.Step();
  if (stale.click.step != 0) stale.click.GoesOn();
  const GuiWindow* top = TopWindow();
  const bool inPass = stale.passes.Step();
  const bool idle = stale.click.step == 0 && stale.keys.Idle() &&
                    fake::NowMs() > stale.stepAt + 300;

  switch (stale.step) {
    case Stale::WaitForOffice:
      if (inPass && SceneName() == "SC001.CCG" && idle && Standing() &&
          fake::NowMs() > stale.stepAt + 1000) {
        stale.officeStart = SceneOfTempSave();
        StaleNext(Stale::PressF10);
      }
      break;
    case Stale::PressF10:
      if (idle && Standing()) {
        stale.passesBeforeQuit = stale.passes.scenes.size();
        stale.keys.Press(kF10);
        StaleNext(Stale::WaitForFarewell);
      }
      break;
    case Stale::WaitForFarewell:
      // The quit question: the disk fills up, and Enter presses its yes.
      if (top && ControlNamed(*top, "BtOk") && !stale.questionAnswered && stale.keys.Idle()) {
        stale.questionAnswered = true;
        stale.stderrBefore = fake::Stderr();
        fake::FailReplace(1, ENOSPC, 0);
        stale.keys.Press(kEnter, 13);
      }
      if (inPass && stale.passes.scenes.size() > stale.passesBeforeQuit && !FadeInPending &&
          fake::NowMs() > stale.passes.enteredAt + 500 && !PlayState.macrosPaused &&
          !PlayState.inputLocked && stale.keys.Idle()) {
        stale.sceneAtF5 = SceneName();
        StaleNext(Stale::PressF5);
      } else if (fake::NowMs() > stale.stepAt + 20000) {
        StaleStop();
      }
      break;
    case Stale::PressF5:
      if (idle) {
        stale.filesBeforeF5 = SaveFiles();
        stale.keys.Tap(kF5);
        StaleNext(Stale::WaitForMessage);
      }
      break;
    case Stale::WaitForMessage:
      if (top && IsMessageWindow(*top) && stale.keys.Idle() && fake::NowMs() > stale.stepAt + 300) {
        stale.messageShown = true;
        stale.messageText = MessageLineSeen(
            *top, "The game could not be saved: the scene's start could not be saved");
        stale.quickSaveWritten = SaveFiles() != stale.filesBeforeF5;
        stale.captionShown = CaptionState.state != 0;
        stale.stderrOfFarewell = fake::Stderr().substr(stale.stderrBefore.size());
        StaleNext(Stale::Done);
        StaleStop();
      } else if (fake::NowMs() > stale.stepAt + 2000 && stale.keys.Idle()) {
        // Nothing shown: what was written, if anything.
        stale.quickSaveWritten = SaveFiles() != stale.filesBeforeF5;
        stale.captionShown = CaptionState.state != 0;
        stale.stderrOfFarewell = fake::Stderr().substr(stale.stderrBefore.size());
        StaleStop();
      }
      break;
    case Stale::Done:
      break;
  }
}

TEST(FailedSaves, AStaleSceneStartSaveIsNotCopiedForTheNextScene) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_failed_saves_stale"));
  PutSampleFolder(".");
  stale = StaleWatch{};
  PlaySampleGame(&WatchStaleSave);

  EXPECT_EQ(stale.officeStart, "SC001.CCG") << "the office's start was saved";
  EXPECT_EQ(stale.sceneAtF5, "SC008B.CCG") << "F5 in the quit scene";
  EXPECT_EQ(SceneOfTempSave(), "SC001.CCG") << "the failed write kept the office's file";
  EXPECT_TRUE(stale.messageShown) << "F5 says the game was not saved";
  EXPECT_GT(stale.messageText.pixels, 200u);
  EXPECT_GT(stale.messageText.inPicture, 0.99) << "the window holds the reason's line";
  EXPECT_GT(stale.messageText.onScreen, 0.9) << "and the screen shows it";
  EXPECT_FALSE(stale.quickSaveWritten) << "no save of the office's start under the quick save's name";
  EXPECT_FALSE(stale.captionShown) << "nor announced as made";
  EXPECT_EQ(stale.stderrOfFarewell,
            "Vosk Quorvan: the save SAVEGAME/tempvs was not written: no space left on the device\n"
            "Vosk Quorvan: the save SAVEGAME/AUTOSAVE.sav was not written: the scene's start "
            "could not be saved\n")
      << "the automatic save copies no earlier scene's start either";
}

}  // namespace
