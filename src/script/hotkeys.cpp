// The frame steps that save, load, quit or open the pause menu: the hot keys, the load
// dialog of a game started with "load", and the pause menu. Each runs inside one frame; the
// windows they open run modally with the macros paused.
#include "script/hotkeys.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "graphics/sprites.h"
#include "platform/trace.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/timers.h"
#include "ui/filedialogs.h"
#include "ui/gui.h"
#include "ui/pausemenu.h"
#include "ui/savegame.h"

namespace {

constexpr uint8_t kKeyF2 = 0x3C, kKeyF3 = 0x3D, kKeyF4 = 0x3E, kKeyF5 = 0x3F, kKeyF6 = 0x40;
constexpr uint8_t kKeyF10 = 0x44;
constexpr int16_t kQuickSaveCaptionY = 460;
constexpr uint32_t kBeforeDialogMs = 200;
constexpr const char* kSaveFolder = "SAVEGAME\\";

// The quick-save caption is ours to fade in and straight out again.
uint8_t QuickSaveCaption = 0;

void TraceStep(const char* name) {
  if (platform::TracingOn()) platform::Trace(name);
}

bool TalkingHeadShows() {
  return TalkingHeadState.right.face >= 0 || TalkingHeadState.left.face >= 0;
}

// What F2, F3 and F4 ask besides their key: no window or head in the way, the menu allowed,
// the view still, no caption and no macro in the middle of taking something.
bool WindowsMayOpen() {
  return !PlayScreen.aimWheelOpen && !TalkingHeadShows() &&
         ReadVariable(WellKnownVariables.menu) != 0 &&
         GameClock.scrolled.load(std::memory_order_relaxed) == 0 && CaptionState.state == 0 &&
         !AnyMacroTakeFlagSet();
}

void HidePointerAndScene() {
  ResetVerb();
  PlayState.pointerHold = 1;
  HideSprite(PointerSprite.objectId);
  DestroySceneObjects();
}

// The save reader has put the saved scene's name into the request already.
void LeaveForLoad() {
  HidePointerAndScene();
  SceneChangeRequest.leaveScene = 1;
}

void LeaveForNewGame() {
  HidePointerAndScene();
  CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
  PlayState.positionRestored = 0;
  SceneChangeRequest.leaveScene = 1;
}

void LeaveForQuitScene() {
  PlayState.scrollRequest = -1;
  WaitForViewAtZero();
  PlayState.positionRestored = 0;
  HidePointerAndScene();
  CopyText(SceneChangeRequest.sceneName, "SC008B.CCG");
  FadeInPending = 1;
  SceneChangeRequest.leaveScene = 1;
}

// A scene left while the effect channels are paused: they go silent for good (the scene's
// tear-down would stop them anyway) and the pause toggle is undone, so that the next
// scene's first pause pauses again instead of resuming.
void EndEffectPauseForLeaving() {
  for (int16_t channel = 1; channel <= 4; ++channel) StopChannel(channel);
  ResumeEffectChannels();
}

// The answers of a load dialog or of the pause menu.
void LeaveForAnswer() {
  if (MenuAnswers.load)
    LeaveForLoad();
  else if (MenuAnswers.newGame)
    LeaveForNewGame();
}

// InstallDir + "SAVEGAME\" + name; false when it does not fit.
bool SaveFolderPath(char (&path)[kSharedNameSize], const char* name) {
  return CopyText(path, AppPaths.InstallDir) && AppendText(path, kSaveFolder) &&
         AppendText(path, name);
}

// A toolkit window over the scene (the quit question, a failed quick save's or quick load's
// message): the macros paused and the pointing cursor on while it runs, the scene's state put
// back after.
template <typename Body>
void RunOverTheScene(Body body) {
  const int16_t verb = VerbState.verb;
  const uint8_t screenReady = ScreenObjectList.ScreenReady;
  const uint8_t pointerEnabled = VerbState.pointerEnabled;
  const int16_t scrollRequest = PlayState.scrollRequest;
  const uint8_t scrolled = GameClock.scrolled;
  GameClock.scrolled = 0;
  PlayState.scrollRequest = 0;
  PauseEffectChannels();
  PlayState.menuOpen = 1;
  VerbState.verb = kVerbPointing;
  PlayState.macrosPaused = 1;
  ScreenObjectList.ScreenReady = 1;
  VerbState.pointerEnabled = 1;
  body();
  PlayState.macrosPaused = 0;
  ScreenObjectList.ScreenReady = screenReady;
  VerbState.pointerEnabled = pointerEnabled;
  GameClock.scrolled = scrolled;
  PlayState.scrollRequest = scrollRequest;
  HideSprite(PointerSprite.objectId);
  // The chosen verb was never touched: only the current one comes back.
  VerbState.verb = verb;
  SetVerbName(verb);
  PlayState.menuOpen = 0;
  PauseEffectChannels();
}

void QuickSave() {
  char name[kSharedNameSize];
  MakeSaveFileName(name, sizeof name);
  char path[kSharedNameSize];
  const char* why = SaveFolderPath(path, name) ? SaveCurrentGame(path) : "the name is too long";
  if (why) {
    RunOverTheScene([why] { ShowSaveFailure(why); });
    return;
  }
  // Only a save that was written is announced.
  if (CaptionState.state == 0) {
    CreateCaption(kQuickSaveCaptionY, GameTexts.quickSavePrefix);
    QuickSaveCaption = 1;
  }
}

void StepQuickSaveCaption() {
  if (!QuickSaveCaption) return;
  if (CaptionState.state == 1)
    FadeInCaption();
  else if (CaptionState.state == 2)
    FadeOutCaption();
  // Gone: a caption made after it is not ours to fade.
  if (CaptionState.state == 0) QuickSaveCaption = 0;
}

uint8_t Upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }

// Year, month, day, hour and minute of a quick save's name, compared in that order.
using QuickSaveTime = std::array<int32_t, 5>;

// Only the quick-save prefix, a blank, "YYYY-MM-DD hh-mm" in digits and the build's
// extension, letter case aside: a player's own "Quick Save 1.sav" and the other version's
// files are no quick saves.
bool ParseQuickSaveName(const char* name, QuickSaveTime& time) {
  if (!name) return false;
  const char* prefix = GameTexts.quickSavePrefix;
  const size_t prefixLength = std::strlen(prefix);
  // " YYYY-MM-DD hh-mm.sav"
  static constexpr char kShape[] = " 0000-00-00 00-00.";
  const size_t shapeLength = sizeof kShape - 1;
  const char* extension = AppState.easyVersion ? "svl" : "sav";
  if (std::strlen(name) != prefixLength + shapeLength + 3) return false;
  for (size_t i = 0; i < prefixLength; ++i)
    if (Upper(uint8_t(name[i])) != Upper(uint8_t(prefix[i]))) return false;
  const char* p = name + prefixLength;
  for (size_t i = 0; i < shapeLength; ++i) {
    const uint8_t c = uint8_t(p[i]);
    if (kShape[i] == '0' ? (c < '0' || c > '9') : c != uint8_t(kShape[i])) return false;
  }
  for (size_t i = 0; i < 3; ++i)
    if (Upper(uint8_t(p[shapeLength + i])) != Upper(uint8_t(extension[i])))
      return false;
  auto number = [p](size_t at, size_t digits) {
    int32_t v = 0;
    for (size_t i = 0; i < digits; ++i) v = v * 10 + (p[at + i] - '0');
    return v;
  };
  time = {number(1, 4), number(6, 2), number(9, 2), number(12, 2), number(15, 2)};
  return true;
}

void QuickLoad() {
  char folder[kSharedNameSize];
  if (!SaveFolderPath(folder, "")) return;
  const std::vector<std::string> names = SortedFolderFiles(folder);
  const std::string* chosen = nullptr;
  QuickSaveTime newest{};
  for (const std::string& n : names) {
    QuickSaveTime t{};
    if (!ParseQuickSaveName(n.c_str(), t)) continue;
    if (!chosen || newest < t) {
      chosen = &n;
      newest = t;
    }
  }
  if (!chosen) return;
  char path[kSharedNameSize];
  const char* why = "the name is too long";
  if (SaveFolderPath(path, chosen->c_str()) && ReadSaveGame(path, &why)) {
    LeaveForLoad();
    return;
  }
  RunOverTheScene([why] { ShowLoadFailure(why); });
}

void AskToQuit() {
  PlayState.quitConfirmedNow = 0;
  RunOverTheScene([] { QuitGame(); });
  if (PlayState.quitAsked && PlayState.quitConfirmedNow) LeaveForQuitScene();
}

void OpenSaveOrLoadDialog(bool save) {
  // What is typed once the key asked for the dialog goes to its name line, also the keys
  // pressed before it is drawn.
  TypeFrom(TypedCountAtPress(save ? kKeyF2 : kKeyF3));
  Delay(kBeforeDialogMs);
  if (VerbState.held) ReturnHeldToolToInventory();
  VerbState.verb = kVerbPointing;
  RefreshPointerCursor();
  HideSprite(InterfacePictures.frameObject);
  PauseEffectChannels();
  MenuAnswers = {};
  if (save) {
    SaveGameDialog();
    ResumeEffectChannels();
    return;
  }
  LoadGameDialog();
  LeaveForAnswer();
  if (SceneChangeRequest.leaveScene)
    EndEffectPauseForLeaving();
  else
    ResumeEffectChannels();
}

}  // namespace

void ServeHotKeys() {
  TraceStep("ServeHotKeys");
  // No pause key: F4 and the windows pause the game.
  if (KeyPressed(kKeyF5)) QuickSave();
  StepQuickSaveCaption();
  if (KeyPressed(kKeyF6)) QuickLoad();
  if (KeyPressed(kKeyF10) && !VerbState.held) AskToQuit();
  // Both presses are taken every frame, so that one made while the windows may not open
  // does not open them later.
  const bool save = KeyPressed(kKeyF2) != 0;
  const bool load = KeyPressed(kKeyF3) != 0;
  if ((save || load) && !SceneChangeRequest.leaveScene && !PlayState.pauseMenuRequest &&
      WindowsMayOpen())
    OpenSaveOrLoadDialog(save);
}

void RestoreFromSave() {
  TraceStep("RestoreFromSave");
  CopyText(MusicState.path, AppPaths.InstallDir);
  AppendText(MusicState.path, "MUSIC\\TR02-22.PMS");
  CopyText(MusicState.currentMusic, "TR02-22.PMS");
  VerbState.verb = kVerbPointing;
  RefreshPointerCursor();
  HideSprite(InterfacePictures.frameObject);
  PlayState.restoreFromSave = 0;
  MenuAnswers = {};
  LoadGameDialog();
  LeaveForAnswer();
}

void ServePauseMenu() {
  TraceStep("ServePauseMenu");
  const bool asked = PlayState.pauseMenuRequest != 0;
  if (!asked && !(IsKeyDown(kKeyF4) && !IsKeyDown(kKeyEitherAlt) && WindowsMayOpen())) return;

  VerbState.pointerEnabled = 1;
  PlayState.pauseMenuRequest = 0;
  PauseEffectChannels();
  if (CaptionState.state != 0) {
    CaptionState.level = 0;
    FadeOutCaption();
  }
  HideSprite(InterfacePictures.frameObject);
  if (VerbState.held) ReturnHeldToolToInventory();
  VerbState.verb = kVerbPointing;
  RefreshPointerCursor();

  PlayState.macrosPaused = 1;
  PlayState.pointerHold = 0;
  ScreenObjectList.ScreenReady = 1;
  MenuAnswers = {};
  PlayState.pauseMenuOpen = 1;
  PauseMenu();
  PlayState.pauseMenuOpen = 0;
  SceneChangeRequest.filmRequested = 0;

  // A yes to the quit question, now or earlier in this run, wins over a load or a new game.
  if (PlayState.quitAsked)
    LeaveForQuitScene();
  else
    LeaveForAnswer();

  if (SceneChangeRequest.leaveScene)
    EndEffectPauseForLeaving();
  else
    PauseEffectChannels();  // the second toggle undoes the first
  PlayState.macrosPaused = 0;
  VerbState.verb = VerbState.held ? kVerbHeld : VerbState.chosenVerb;
}
