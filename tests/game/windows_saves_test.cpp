// The windows and saves of a played game, end to end on the test backend: the sample game
// started by the program's own entry, driven by the mouse and the keyboard as a player
// drives it. In the office: the tin taken, the inventory screen opened with F1 and the key
// used on the tin there; a verb chosen on the aim wheel; a save named in the save dialog
// (F2); a quick save (F5) and a quick load (F6); the named save loaded through the load
// dialog (F3) with the hero back where he stood; F10 and a yes to the quit question, and the
// farewell scene faded in. A second game, started with "load" from the front end, shows the
// load dialog in its first frame; Esc cancels it and the office plays on. Every save the
// runs wrote is one that the game's own save reader takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "graphics/sprites.h"
#include "platform/keyboard.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/menus.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "ui/gui.h"
#include "ui/savegame.h"
#include "game/sample_play.h"
#include "game/save_play.h"

using namespace sample_play;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr uint64_t kGiveUpMs = 240000;
// A key stays down this long: frames and the window loops see it while it is down.
constexpr size_t kSaveBaseBytes = 1135, kSaveItemBytes = 3556;

// Every file of the folder with its bytes.
std::map<std::string, Bytes> FolderFiles(const fs::path& folder) {
  std::map<std::string, Bytes> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadHostFile(e.path());
  return out;
}

// ---------------------------------------------------------------- what the game shows

bool ZofiaStands() {
  const int16_t z = FindPerson("ZOFIA");
  return z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500;
}
std::vector<std::string> InventoryNames() {
  std::vector<std::string> out;
  for (const InventorySlot& s : InventorySlots)
    if (s.occupied) out.emplace_back(s.itemName);
  std::sort(out.begin(), out.end());
  return out;
}
int16_t SlotOf(const char* item) {
  for (size_t s = 0; s < InventorySlots.size(); ++s)
    if (InventorySlots[s].occupied && std::strcmp(InventorySlots[s].itemName, item) == 0)
      return int16_t(s);
  return -1;
}
std::string EditText(const GuiWindow& w) {
  const GuiControl* c = ControlNamed(w, "NAME");
  return c ? c->caption : "";
}
// ---------------------------------------------------------------- run 1: a played game

enum class Step {
  WaitForOffice, ClickTin, WaitForTin, ClickKey, WaitForKey,
  PressF1, WaitForScreen, PutKeyDown, PickKeyUp, ClickTinCell, WaitForOpen,
  PressRight, WaitForWheel, ClickChamber,
  PressF2, WaitForSaveDialog, TypeName, WaitForSaved,
  PressF5, WaitForQuickSave, WaitForQuickLoad,
  WalkAway, WaitForWalk,
  PressF3, WaitForLoadDialog, ClickListed, PressEnter, WaitForLoaded,
  PressF10, WaitForFarewell, Done
};

struct GameWatch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  Typist keys;
  PassCounter passes;
  bool closed = false;

  // 1. The tin and the key in the inventory screen.
  std::vector<std::string> beforeScreen;
  bool keyHeldAtF1 = false, screenOpened = false;
  bool keyPutDown = false, keyPickedUp = false;
  int16_t openedBefore = -1, openedAfter = -1;
  bool screenClosedAfterCombine = false;
  std::vector<std::string> afterCombine;
  bool heldAfterCombine = true;
  // 2. The aim wheel.
  uint16_t bulletOnOff = 0;
  bool wheelOpened = false, verbMenuInstead = false;
  int16_t verbBefore = -1, verbAfter = -1;
  bool wheelClosedAfterChoice = false;
  // 3. The save dialog.
  bool saveDialogShown = false;
  std::string typed;
  int lettersBeforeDialog = -1;  // letters of the first word given before the dialog showed
  size_t itemsAtSave = 0;
  float savedX = 0, savedY = 0;
  size_t passesAtSave = 0;
  // 4. The quick save and the quick load.
  std::string quickBefore, quickAfter;  // the quick save's name at the press and after
  std::string quickWritten;
  float quickX = 0, quickY = 0;
  size_t passesBeforeQuickLoad = 0;
  std::string sceneAfterQuickLoad;
  float quickLoadedX = 0, quickLoadedY = 0;
  // 5. The load dialog.
  float walkedX = 0, walkedY = 0;
  bool loadDialogShown = false;
  std::vector<std::string> listed;
  std::string clickedName;
  size_t passesBeforeLoad = 0;
  std::string sceneAfterLoad;
  float loadedX = 0, loadedY = 0;
  // 6. The quit scene.
  size_t passesBeforeQuit = 0;
  bool quitQuestionShown = false;
  std::string sceneAfterQuit;
  bool fadePendingSeen = false;
  double farewellShown = 0;
};
GameWatch game;

void Next(Step s) {
  game.step = s;
  game.stepAt = fake::NowMs();
}
// Nothing under way: no click, no key, a moment since the last step, the hero standing.
bool Ready(uint64_t restMs = 200) {
  return game.click.step == 0 && game.keys.Idle() && fake::NowMs() > game.stepAt + restMs &&
         Standing();
}
// A click at a point of the back buffer as the game's mouse point sees it.
void ClickAt(int32_t x, int32_t y) {
  game.click.x = x - DisplayState.ViewX;
  game.click.y = y;
  platform::PostMessage({platform::MsgKind::MouseMove, 0, game.click.x, game.click.y});
  game.click.step = 1;
  game.click.at = fake::NowMs();
}
void ClickElement(const char* name) {
  if (const ScreenObject* o = ElementObject(name))
    ClickAt(o->X + o->Width / 2 - kPointingHotSpotX, o->Y + o->Height / 2 - kPointingHotSpotY);
}
// The centre of a cell of the inventory screen's grid.
void ClickCell(int16_t cell) {
  ClickAt(110 + 48 * (cell % kInventoryColumns), 200 + 52 * (cell / kInventoryColumns));
}
int16_t CellOfSlot(int16_t slot) {
  const int16_t cell = int16_t(slot - InventoryScreenState.page * kInventoryColumns);
  return cell >= 0 && cell < kInventoryCells ? cell : int16_t(-1);
}
// The middle of a control of the top window.
void ClickControl(const GuiWindow& w, const GuiControl& c) { game.click.On(w, c); }
std::string QuickSaveNameNow() {
  char name[80];
  MakeSaveFileName(name, sizeof name);
  return name;
}
bool SaveExists(const std::string& name) { return fs::is_regular_file(fs::path("SAVEGAME") / name); }
bool StoppedAt(Step s) {
  CloseGameOnce(game.closed);
  return s == Step::Done;
}

void WatchGame(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(game.closed, kGiveUpMs)) return;
  game.keys.Step();
  if (game.click.step != 0) game.click.GoesOn();
  if (FadeInPending) game.fadePendingSeen = true;
  const bool inPass = game.passes.Step();
  const GuiWindow* top = TopWindow();

  switch (game.step) {
    // ---- 1. the tin taken, the key used on it in the inventory screen
    case Step::WaitForOffice:
      if (inPass && SceneName() == "SC001.CCG" && ZofiaStands() && Standing()) Next(Step::ClickTin);
      break;
    case Step::ClickTin:
      if (Ready()) {
        ClickElement("PUSZKA.PBM");
        Next(Step::WaitForTin);
      }
      break;
    case Step::WaitForTin:
      if (GetGameVariable("PUSZKA") == 1 && Ready(500)) Next(Step::ClickKey);
      break;
    case Step::ClickKey:
      if (Ready()) {
        ClickElement("KLUCZ.PBM");
        Next(Step::WaitForKey);
      }
      break;
    case Step::WaitForKey:
      if (VerbState.held && Ready(500)) Next(Step::PressF1);
      break;
    case Step::PressF1:
      if (Ready()) {
        game.beforeScreen = InventoryNames();
        game.keyHeldAtF1 = VerbState.held && std::string(VerbState.heldName) == "KLUCZ.PBM";
        game.openedBefore = GetGameVariable("OTWARTA");
        game.keys.Press(kF1);
        Next(Step::WaitForScreen);
      }
      break;
    case Step::WaitForScreen:
      if (InventoryScreenObjects.open && game.keys.Idle() && fake::NowMs() > game.stepAt + 300) {
        game.screenOpened = true;
        // The key goes down into the first empty cell.
        for (int16_t cell = 0; cell < kInventoryCells; ++cell)
          if (InventoryScreenObjects.slot[size_t(cell)] < 0) {
            ClickCell(cell);
            break;
          }
        Next(Step::PutKeyDown);
      }
      break;
    case Step::PutKeyDown:
      if (game.click.step == 0 && fake::NowMs() > game.stepAt + 300) {
        game.keyPutDown = !VerbState.held && SlotOf("KLUCZ.PBM") >= 0;
        const int16_t cell = CellOfSlot(SlotOf("KLUCZ.PBM"));
        if (!game.keyPutDown || cell < 0) return (void)StoppedAt(game.step);
        ClickCell(cell);
        Next(Step::PickKeyUp);
      }
      break;
    case Step::PickKeyUp:
      if (game.click.step == 0 && fake::NowMs() > game.stepAt + 300) {
        game.keyPickedUp = VerbState.held && SlotOf("KLUCZ.PBM") < 0;
        const int16_t cell = CellOfSlot(SlotOf("PUSZKA.PBM"));
        if (!game.keyPickedUp || cell < 0) return (void)StoppedAt(game.step);
        ClickCell(cell);
        Next(Step::ClickTinCell);
      }
      break;
    case Step::ClickTinCell:
      if (game.click.step == 0 && !InventoryScreenObjects.open) {
        game.screenClosedAfterCombine = true;
        Next(Step::WaitForOpen);
      } else if (fake::NowMs() > game.stepAt + 3000) {
        StoppedAt(game.step);
      }
      break;
    case Step::WaitForOpen:
      if (GetGameVariable("OTWARTA") == 1 && Ready(500)) {
        game.openedAfter = GetGameVariable("OTWARTA");
        game.afterCombine = InventoryNames();
        game.heldAfterCombine = VerbState.held != 0;
        Next(Step::PressRight);
      }
      break;

    // ---- 2. the right button: a verb chosen on the aim wheel
    case Step::PressRight:
      if (Ready()) {
        game.bulletOnOff = Options.BulletOnOff;
        game.verbBefore = VerbState.verb;
        platform::PostMessage({platform::MsgKind::MouseMove, 0, 320, 300});
        platform::PostMessage({platform::MsgKind::RButtonDown, 2, 320, 300});
        game.click.at = fake::NowMs();
        Next(Step::WaitForWheel);
      }
      break;
    case Step::WaitForWheel:
      if (PlayScreen.aimWheelOpen && fake::NowMs() > game.stepAt + kPressMs) {
        game.wheelOpened = true;
        platform::PostMessage({platform::MsgKind::RButtonUp, 0, 320, 300});
        // The look chamber's middle.
        ClickAt(AimWheelState.x + 100 - kPointingHotSpotX, AimWheelState.y + 124 - kPointingHotSpotY);
        Next(Step::ClickChamber);
      } else if (top && fake::NowMs() > game.stepAt + 500) {
        game.verbMenuInstead = true;  // the sample's options chose the verb menu
        StoppedAt(game.step);
      } else if (fake::NowMs() > game.stepAt + 3000) {
        StoppedAt(game.step);
      }
      break;
    case Step::ClickChamber:
      if (game.click.step == 0 && fake::NowMs() > game.stepAt + 300) {
        game.verbAfter = VerbState.verb;
        game.wheelClosedAfterChoice = !PlayScreen.aimWheelOpen;
        Next(Step::PressF2);
      }
      break;

    // ---- 3. F2, a name typed, Enter
    case Step::PressF2:
      if (Ready()) {
        game.itemsAtSave = InventoryNames().size() + (VerbState.held ? 1 : 0);
        game.savedX = HeroState.x;
        game.savedY = HeroState.y;
        game.passesAtSave = game.passes.scenes.size();
        // The first word typed at once after F2, while the dialog is still to come.
        game.keys.Press(kF2);
        game.keys.given = 0;
        game.keys.Type("Case");
        Next(Step::WaitForSaveDialog);
      }
      break;
    case Step::WaitForSaveDialog:
      if (top && IsFileDialog(*top) && game.lettersBeforeDialog < 0)
        game.lettersBeforeDialog = int(game.keys.given > 2 ? (game.keys.given - 2) / 2 : 0);
      if (top && IsFileDialog(*top) && game.keys.Idle() && fake::NowMs() > game.stepAt + 300) {
        game.saveDialogShown = true;
        game.keys.Type(" one");
        Next(Step::TypeName);
      } else if (fake::NowMs() > game.stepAt + 5000) {
        StoppedAt(game.step);
      }
      break;
    case Step::TypeName:
      if (top && game.keys.Idle() && fake::NowMs() > game.stepAt + 300) {
        game.typed = EditText(*top);
        game.keys.Press(kEnter, 13);
        Next(Step::WaitForSaved);
      }
      break;
    case Step::WaitForSaved:
      if (!top && game.keys.Idle() && Ready(300)) {
        Next(Step::PressF5);
      } else if (fake::NowMs() > game.stepAt + 5000) {
        StoppedAt(game.step);
      }
      break;

    // ---- 4. F5, then F6
    case Step::PressF5:
      if (Ready()) {
        game.quickBefore = QuickSaveNameNow();
        game.quickX = HeroState.x;
        game.quickY = HeroState.y;
        game.keys.Press(kF5);
        Next(Step::WaitForQuickSave);
      }
      break;
    case Step::WaitForQuickSave:
      if (game.keys.Idle() && fake::NowMs() > game.stepAt + 300) {
        game.quickAfter = QuickSaveNameNow();
        for (const std::string& n : {game.quickBefore, game.quickAfter})
          if (SaveExists(n)) game.quickWritten = n;
        if (game.quickWritten.empty()) return (void)StoppedAt(game.step);
        if (!Ready(300)) return;  // the caption goes first
        game.passesBeforeQuickLoad = game.passes.scenes.size();
        game.keys.Press(kF6);
        Next(Step::WaitForQuickLoad);
      }
      break;
    case Step::WaitForQuickLoad:
      if (inPass && game.passes.scenes.size() > game.passesBeforeQuickLoad &&
          fake::NowMs() > game.passes.enteredAt + 500 && Ready()) {
        game.sceneAfterQuickLoad = game.passes.scenes.back();
        game.quickLoadedX = HeroState.x;
        game.quickLoadedY = HeroState.y;
        Next(Step::WalkAway);
      }
      break;

    // ---- 5. the hero walks off; F3 and the save of F2
    case Step::WalkAway:
      if (Ready()) {
        ClickAt(440 - kPointingHotSpotX, 400 - kPointingHotSpotY);
        Next(Step::WaitForWalk);
      }
      break;
    case Step::WaitForWalk:
      if (Ready(1000)) {
        game.walkedX = HeroState.x;
        game.walkedY = HeroState.y;
        Next(Step::PressF3);
      }
      break;
    case Step::PressF3:
      if (Ready()) {
        game.passesBeforeLoad = game.passes.scenes.size();
        game.keys.Press(kF3);
        Next(Step::WaitForLoadDialog);
      }
      break;
    case Step::WaitForLoadDialog:
      if (top && IsFileDialog(*top) && game.keys.Idle() && fake::NowMs() > game.stepAt + 300) {
        game.loadDialogShown = true;
        for (size_t row = 0;; ++row) {
          const GuiControl* c = ControlNamed(*top, ("FILE" + std::to_string(row)).c_str());
          if (!c) break;
          game.listed.emplace_back(c->caption);
        }
        // The save of F2 in the list.
        const auto at = std::find(game.listed.begin(), game.listed.end(), "Case one.SAV");
        if (at == game.listed.end()) return (void)StoppedAt(game.step);
        const std::string row = "FILE" + std::to_string(at - game.listed.begin());
        ClickControl(*top, *ControlNamed(*top, row.c_str()));
        Next(Step::ClickListed);
      } else if (fake::NowMs() > game.stepAt + 5000) {
        StoppedAt(game.step);
      }
      break;
    case Step::ClickListed:
      if (top && game.click.step == 0 && fake::NowMs() > game.stepAt + 300) {
        game.clickedName = EditText(*top);
        game.keys.Press(kEnter, 13);
        Next(Step::PressEnter);
      }
      break;
    case Step::PressEnter:
      if (!top && game.keys.Idle()) Next(Step::WaitForLoaded);
      else if (fake::NowMs() > game.stepAt + 5000) StoppedAt(game.step);
      break;
    case Step::WaitForLoaded:
      if (inPass && game.passes.scenes.size() > game.passesBeforeLoad &&
          fake::NowMs() > game.passes.enteredAt + 500 && Ready()) {
        game.sceneAfterLoad = game.passes.scenes.back();
        game.loadedX = HeroState.x;
        game.loadedY = HeroState.y;
        Next(Step::PressF10);
      } else if (fake::NowMs() > game.stepAt + 20000) {
        StoppedAt(game.step);
      }
      break;

    // ---- 6. F10 and a yes: the quit scene, faded in
    case Step::PressF10:
      if (Ready()) {
        game.passesBeforeQuit = game.passes.scenes.size();
        game.fadePendingSeen = false;
        game.keys.Press(kF10);
        Next(Step::WaitForFarewell);
      }
      break;
    case Step::WaitForFarewell:
      // The quit question: Enter presses its first button, the yes.
      if (top && ControlNamed(*top, "BtOk") && !game.quitQuestionShown && game.keys.Idle()) {
        game.quitQuestionShown = true;
        game.keys.Press(kEnter, 13);
      }
      if (inPass && game.passes.scenes.size() > game.passesBeforeQuit && !FadeInPending &&
          fake::NowMs() > game.passes.enteredAt + 500 && !PlayState.macrosPaused &&
          !PlayState.inputLocked) {
        game.sceneAfterQuit = game.passes.scenes.back();
        game.farewellShown = BackgroundShown();
        Next(Step::Done);
        StoppedAt(Step::Done);
      } else if (fake::NowMs() > game.stepAt + 20000) {
        StoppedAt(game.step);
      }
      break;
    case Step::Done: break;
  }
}

// The saves a run left in SAVEGAME that the sample folder did not hold as they are.
std::map<std::string, Bytes> WrittenByTheRun(const std::map<std::string, Bytes>& before) {
  std::map<std::string, Bytes> out;
  for (auto& [name, bytes] : FolderFiles("SAVEGAME")) {
    const auto it = before.find(name);
    if (it == before.end() || it->second != bytes) out[name] = bytes;
  }
  return out;
}

// The last of the promises: every file the program writes is one its reader takes.
void ExpectTheReaderTakesEachSave(const std::map<std::string, Bytes>& written) {
  for (const auto& [name, bytes] : written) {
    if (name == "tempvs") continue;
    SCOPED_TRACE(name);
    CheckedSave c;
    const char* why = CheckSaveBytes(bytes.data(), bytes.size(), false, c);
    EXPECT_EQ(why, nullptr) << "refused: " << why;
  }
}

TEST(WindowsAndSaves, APlayedGameSavesLoadsAndQuitsThroughItsWindowsAndHotKeys) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_windows_saves"));
  PutSampleFolder(".");
  const std::map<std::string, Bytes> before = FolderFiles("SAVEGAME");
  // What a game before this one in the same program leaves as the current scene: a new
  // game's saves and loads must still be the office's.
  CopyText(SceneChangeRequest.sceneName, "SC003.CCG");
  game = GameWatch{};
  const int code = PlaySampleGame(&WatchGame);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_EQ(int(game.step), int(Step::Done)) << "the run stopped short";
  EXPECT_EQ(game.passes.scenes, (std::vector<std::string>{"SC001.CCG", "SC001.CCG", "SC001.CCG", "SC008B.CCG"}))
      << "the office, entered again by F6 and by F3, then the quit scene";

  // 1. Two items with the hero, the key used on the tin in the inventory screen.
  EXPECT_EQ(game.beforeScreen, std::vector<std::string>{"PUSZKA.PBM"});
  EXPECT_TRUE(game.keyHeldAtF1) << "the key is on the pointer, the tin in the inventory";
  EXPECT_TRUE(game.screenOpened) << "F1 opens the inventory screen";
  EXPECT_TRUE(game.keyPutDown) << "a click on an empty cell puts the held key there";
  EXPECT_TRUE(game.keyPickedUp) << "a click on the key's cell takes it up again";
  EXPECT_TRUE(game.screenClosedAfterCombine) << "the key on the tin starts their macro and closes";
  EXPECT_EQ(game.openedBefore, 0);
  EXPECT_EQ(game.openedAfter, 1) << "the combination's macro opens the tin";
  EXPECT_EQ(game.afterCombine, (std::vector<std::string>{"KLUCZ.PBM", "PUSZKA.PBM"}))
      << "both items stay with the hero";
  EXPECT_FALSE(game.heldAfterCombine);

  // 2. The sample's options have the aim wheel on.
  EXPECT_EQ(game.bulletOnOff, 1) << "the default options choose the aim wheel";
  EXPECT_FALSE(game.verbMenuInstead);
  EXPECT_TRUE(game.wheelOpened) << "the right button opens the aim wheel";
  EXPECT_EQ(game.verbBefore, kVerbPointing);
  EXPECT_EQ(game.verbAfter, kVerbLook) << "the look chamber chosen";
  EXPECT_TRUE(game.wheelClosedAfterChoice);

  // 3. The named save: its size is that of its items.
  EXPECT_TRUE(game.saveDialogShown) << "F2 opens the save dialog";
  EXPECT_EQ(game.typed, "Case one")
      << "the name line takes what was typed, also the keys pressed after F2 before it showed";
  EXPECT_GE(game.lettersBeforeDialog, 1) << "a letter was typed before the dialog showed";
  EXPECT_EQ(game.itemsAtSave, 2u);
  const Bytes named = ReadHostFile(fs::path("SAVEGAME") / "Case one.SAV");
  EXPECT_EQ(named.size(), kSaveBaseBytes + kSaveItemBytes * game.itemsAtSave)
      << "SAVEGAME\\Case one.SAV: the default extension added";
  CheckedSave namedSave;
  ASSERT_EQ(CheckSaveBytes(named.data(), named.size(), false, namedSave), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(namedSave.scene)), "SC001.CCG");
  EXPECT_NEAR(namedSave.hero.x, game.savedX, 1.0f) << "the save holds the hero where he stood";
  EXPECT_NEAR(namedSave.hero.y, game.savedY, 1.0f);

  // 4. The quick save has the name of its minute, and the quick load takes the newest.
  EXPECT_FALSE(game.quickWritten.empty()) << "F5 writes " << game.quickBefore;
  EXPECT_EQ(game.sceneAfterQuickLoad, "SC001.CCG") << "F6 enters the saved scene again";
  EXPECT_NEAR(game.quickLoadedX, game.quickX, 1.0f) << "the newest quick save is the one of F5";
  EXPECT_NEAR(game.quickLoadedY, game.quickY, 1.0f);

  // 5. The load dialog lists the named save; loaded, the hero is back at the saved place.
  EXPECT_TRUE(game.loadDialogShown) << "F3 opens the load dialog";
  EXPECT_NE(std::find(game.listed.begin(), game.listed.end(), "Case one.SAV"), game.listed.end());
  EXPECT_TRUE(std::is_sorted(game.listed.begin(), game.listed.end(),
                             [](const std::string& a, const std::string& b) {
                               std::string x = a, y = b;
                               for (char& ch : x) ch = char(std::tolower(uint8_t(ch)));
                               for (char& ch : y) ch = char(std::tolower(uint8_t(ch)));
                               return x < y;
                             }));
  EXPECT_EQ(std::find(game.listed.begin(), game.listed.end(), sample::kEasySave), game.listed.end())
      << "the easy version's save is not listed";
  EXPECT_EQ(game.clickedName, "Case one.SAV") << "a click on the listed file puts its name in";
  EXPECT_GT(std::hypot(game.walkedX - namedSave.hero.x, game.walkedY - namedSave.hero.y), 5.0f)
      << "the hero had walked away from the saved place: " << game.walkedX << ", " << game.walkedY;
  EXPECT_EQ(game.sceneAfterLoad, "SC001.CCG");
  EXPECT_NEAR(game.loadedX, namedSave.hero.x, 1.0f) << "the hero stands where he was saved";
  EXPECT_NEAR(game.loadedY, namedSave.hero.y, 1.0f);

  // 6. F10 and a yes.
  EXPECT_EQ(game.sceneAfterQuit, "SC008B.CCG") << "the quit scene";
  EXPECT_TRUE(game.fadePendingSeen) << "entered with a fade-in";
  EXPECT_GT(game.farewellShown, 0.97) << "faded in: the farewell picture fills the view";

  // Every save the run wrote is one the game's reader takes.
  const std::map<std::string, Bytes> written = WrittenByTheRun(before);
  EXPECT_TRUE(written.count("Case one.SAV"));
  EXPECT_TRUE(written.count(game.quickWritten)) << game.quickWritten;
  ExpectTheReaderTakesEachSave(written);
  platform::SetTracing(false);
  ResetShellGlobals();
}

// ---------------------------------------------------------------- run 2: started with "load"

enum class LoadStep { WaitForDialog, WaitForClose, WaitForOffice, Done };

struct StartWatch {
  LoadStep step = LoadStep::WaitForDialog;
  uint64_t stepAt = 0;
  Typist keys;
  PassCounter passes;
  bool closed = false;
  bool dialogShown = false;
  bool inFirstFrame = false;  // no frame had ended when it showed
  std::string sceneUnderDialog;
  bool closedByEsc = false;
  std::vector<std::string> scenes;
  bool played = false;
};
StartWatch start;

void StartNext(LoadStep s) {
  start.step = s;
  start.stepAt = fake::NowMs();
}

void WatchStart(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(start.closed, kGiveUpMs)) return;
  start.keys.Step();
  start.passes.Step();
  const GuiWindow* top = TopWindow();
  switch (start.step) {
    case LoadStep::WaitForDialog:
      if (top && IsFileDialog(*top)) {
        start.dialogShown = true;
        start.inFirstFrame = !PlayState.automaticSaveDone;
        start.sceneUnderDialog = SceneName();
        start.keys.Press(kEsc, 27);
        StartNext(LoadStep::WaitForClose);
      }
      break;
    case LoadStep::WaitForClose:
      if (!top && start.keys.Idle()) {
        start.closedByEsc = true;
        StartNext(LoadStep::WaitForOffice);
      } else if (fake::NowMs() > start.stepAt + 5000) {
        CloseGameOnce(start.closed);
      }
      break;
    case LoadStep::WaitForOffice:
      // The office plays on: its frames run, Zofia comes in and stops.
      if (PlayState.automaticSaveDone && ZofiaStands() && Standing() &&
          fake::NowMs() > start.stepAt + 500) {
        start.scenes = start.passes.scenes;
        start.played = !TopWindow() && SceneName() == "SC001.CCG";
        StartNext(LoadStep::Done);
        CloseGameOnce(start.closed);
      }
      break;
    case LoadStep::Done: break;
  }
}

TEST(WindowsAndSaves, AGameStartedWithLoadShowsTheLoadDialogFirstAndPlaysOnWhenCancelled) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_windows_load_start"));
  PutSampleFolder(".");
  const std::map<std::string, Bytes> before = FolderFiles("SAVEGAME");
  start = StartWatch{};
  const int code = PlaySampleGame(&WatchStart, &RunGame, 3);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_EQ(int(start.step), int(LoadStep::Done)) << "the run stopped short";
  EXPECT_TRUE(start.dialogShown) << "the front end's load opens the load dialog";
  EXPECT_TRUE(start.inFirstFrame) << "in the first frame of the first scene";
  EXPECT_EQ(start.sceneUnderDialog, "SC001.CCG");
  EXPECT_TRUE(start.closedByEsc) << "Esc cancels it";
  EXPECT_EQ(start.scenes, std::vector<std::string>{"SC001.CCG"}) << "no scene left for a load";
  EXPECT_TRUE(start.played) << "the office goes on";
  ExpectTheReaderTakesEachSave(WrittenByTheRun(before));
  platform::SetTracing(false);
  ResetShellGlobals();
}

}  // namespace
