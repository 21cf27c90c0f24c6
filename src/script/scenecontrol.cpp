// The commands that scroll the view, change the scene and control the game.
#include <cstring>

#include "audio/effects.h"
#include "audio/sound.h"
#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/scene.h"
#include "scene/scenefilms.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "script/menus.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/names.h"
#include "shell/timers.h"

namespace {

namespace op {
inline constexpr uint16_t GOTOSCENE = 20;
inline constexpr uint16_t SETSHIFTX = 43;
inline constexpr uint16_t SCROLLLEFT = 47;
inline constexpr uint16_t SCROLLRIGHT = 48;
inline constexpr uint16_t SETSCROLLX1 = 49;
inline constexpr uint16_t SETSCROLLX2 = 50;
inline constexpr uint16_t GAMEOVER = 75;
inline constexpr uint16_t SCROLLMARGINL = 87;
inline constexpr uint16_t SCROLLMARGINR = 88;
inline constexpr uint16_t EXITGAME = 117;
inline constexpr uint16_t REFRESHSCREEN = 129;
inline constexpr uint16_t CLEARMENUBAR = 133;
inline constexpr uint16_t SETPOSSCROLL = 150;
inline constexpr uint16_t SETSCROLL = 153;
inline constexpr uint16_t SAVEABLE = 161;
inline constexpr uint16_t EXITTODOS = 162;
}  // namespace op

static_assert(FindMacroCommandShape("GOTOSCENE")->number == op::GOTOSCENE);
static_assert(FindMacroCommandShape("SETSHIFTX")->number == op::SETSHIFTX);
static_assert(FindMacroCommandShape("SCROLLLEFT")->number == op::SCROLLLEFT);
static_assert(FindMacroCommandShape("SCROLLRIGHT")->number == op::SCROLLRIGHT);
static_assert(FindMacroCommandShape("SETSCROLLX1")->number == op::SETSCROLLX1);
static_assert(FindMacroCommandShape("SETSCROLLX2")->number == op::SETSCROLLX2);
static_assert(FindMacroCommandShape("GAMEOVER")->number == op::GAMEOVER);
static_assert(FindMacroCommandShape("SCROLLMARGINL")->number == op::SCROLLMARGINL);
static_assert(FindMacroCommandShape("SCROLLMARGINR")->number == op::SCROLLMARGINR);
static_assert(FindMacroCommandShape("EXITGAME")->number == op::EXITGAME);
static_assert(FindMacroCommandShape("REFRESHSCREEN")->number == op::REFRESHSCREEN);
static_assert(FindMacroCommandShape("CLEARMENUBAR")->number == op::CLEARMENUBAR);
static_assert(FindMacroCommandShape("SETPOSSCROLL")->number == op::SETPOSSCROLL);
static_assert(FindMacroCommandShape("SETSCROLL")->number == op::SETSCROLL);
static_assert(FindMacroCommandShape("SAVEABLE")->number == op::SAVEABLE);
static_assert(FindMacroCommandShape("EXITTODOS")->number == op::EXITTODOS);

constexpr const char* kSceneExtension = ".CCG";
constexpr int16_t kMusicVolumeLevels = 64;  // 0 .. 63: the fade never needs more passes


// The scene is left: the frame loop ends after this frame's macro pass.
void LeaveScene() {
  MacroRunState.restoreFlag = 0;
  SceneChangeRequest.leaveScene = 1;
  HideSprite(PointerSprite.objectId);
  DestroySceneObjects();
}

void SetShiftX(int16_t, MacroCommand& cmd) {
  const int32_t a = cmd.A;
  SetView(a < 0 ? 0 : a > kMaxScroll ? kMaxScroll : a - a % 4);
}

void ScrollLeft(int16_t, MacroCommand&) { PlayState.scrollRequest = -1; }
void ScrollRight(int16_t, MacroCommand&) { PlayState.scrollRequest = 1; }

void SetScrollX1(int16_t, MacroCommand& cmd) {
  const int16_t a = cmd.A;
  SceneView.minScroll = a < 0 ? int16_t(0) : int16_t(a - a % 4);
}

// A negative limit is kept as written: the tick never moves the view below the left limit
// or 0 and never past the right limit or 376, so no limit can take the view off the back
// buffer.
void SetScrollX2(int16_t, MacroCommand& cmd) {
  const int16_t a = cmd.A;
  SceneView.maxScroll = a > kMaxScroll ? kMaxScroll : int16_t(a - a % 4);
}

void ScrollMarginL(int16_t, MacroCommand& cmd) { PlayState.scrollLeftMargin = cmd.A; }
void ScrollMarginR(int16_t, MacroCommand& cmd) { PlayState.scrollRightMargin = cmd.A; }

void SetPosScroll(int16_t, MacroCommand& cmd) {
  PathPoint& p = cmd.C == 0 ? SceneView.scrollPointLeft : SceneView.scrollPointRight;
  p = {cmd.A, cmd.B};
}

void SetScroll(int16_t, MacroCommand& cmd) { PlayState.scrollAllowed = cmd.A != 0 ? 1 : 0; }

// The word is up to 39 characters; the request's name holds 14. A name cut to fit would
// load another scene (or none), so a word that does not fit is a data error.
void GotoScene(int16_t, MacroCommand& cmd) {
  char stem[kCommandTextSize];
  CopyText(stem, cmd.s1);
  CutStringAtChar(stem, '.', true);
  const size_t length = std::strlen(stem);
  if (length == 0 || length + std::strlen(kSceneExtension) >= kSceneNameSize)
    SceneDataError("Bad scene name in %s: %s\n", SceneFileNames.mcc, cmd.s1);
  CopyText(SceneChangeRequest.sceneName, stem);
  AppendText(SceneChangeRequest.sceneName, kSceneExtension);
  LeaveScene();
}

void GameOver(int16_t, MacroCommand&) {
  struct Episode {
    const char* scene;
    int16_t last;  // -1: LAST stays as it is
  };
  static constexpr Episode kEpisodes[] = {
      {"SC001.CCG", -1}, {"SC032.CCG", 6}, {"SC075.CCG", 71}, {"SC100.CCG", 87}};
  const int16_t code = ShowGameOverMenu();
  if (code < 1 || code > 5) return;  // the window was closed: the scene goes on
  if (code >= 2) {
    const Episode& e = kEpisodes[size_t(code - 2)];
    CopyText(SceneChangeRequest.sceneName, e.scene);
    if (e.last >= 0) WriteVariable(WellKnownVariables.last, e.last);
  }
  // CONTINUE keeps the current scene's name, so that scene is loaded anew.
  PlayState.pointerHold = 1;
  LeaveScene();
}

void RefreshScreen(int16_t, MacroCommand&) { FadeInPending = 1; }
void ClearMenuBar(int16_t, MacroCommand&) {}
void Saveable(int16_t, MacroCommand& cmd) { PlayState.fullSaveAllowed = cmd.A != 0 ? 1 : 0; }

void ExitGame(int16_t, MacroCommand&) { FatalError("Bye!"); }

void ExitToDos(int16_t, MacroCommand&) {
  // Bounded: the fade tick could raise the volume meanwhile, and the program ends anyway.
  for (int16_t pass = 0; pass < kMusicVolumeLevels; ++pass) {
    const int16_t volume = MusicState.currentVolume;
    if (volume <= 0) break;
    MusicState.currentVolume = int16_t(volume - 1);
    SetChannelVolume64(kMusicChannel, volume - 1);
    Delay(10);
  }
  WipeScreenClosed();
  StopMusic(0);
  FatalError("Bye!");
}

}  // namespace

void RegisterSceneControlCommands(MacroHandlerTable& t) {
  t[op::SETSHIFTX] = SetShiftX;
  t[op::SCROLLLEFT] = ScrollLeft;
  t[op::SCROLLRIGHT] = ScrollRight;
  t[op::SETSCROLLX1] = SetScrollX1;
  t[op::SETSCROLLX2] = SetScrollX2;
  t[op::SCROLLMARGINL] = ScrollMarginL;
  t[op::SCROLLMARGINR] = ScrollMarginR;
  t[op::SETPOSSCROLL] = SetPosScroll;
  t[op::SETSCROLL] = SetScroll;
  t[op::GOTOSCENE] = GotoScene;
  t[op::GAMEOVER] = GameOver;
  t[op::REFRESHSCREEN] = RefreshScreen;
  t[op::CLEARMENUBAR] = ClearMenuBar;
  t[op::SAVEABLE] = Saveable;
  t[op::EXITGAME] = ExitGame;
  t[op::EXITTODOS] = ExitToDos;
}
