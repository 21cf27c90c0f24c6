// One line per service that a later step builds; each goes when its service lands.
#include "shell/placeholders.h"

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "scene/pointer.h"
#include "scene/verbs.h"
#include "scene/scenefilms.h"
#include "script/gamerun.h"
#include "shell/crash.h"
#include "shell/input.h"
#include "ui/frontend.h"
#include "ui/gui.h"


void InstallCrashHandler() { PlaceholderCall("InstallCrashHandler"); }
int32_t PresentMovieFrame() { return int32_t(PlaceholderCall("PresentMovieFrame", 1)); }
// Until the pointer lands, the hook still shows it at the mouse, so clicks find figures.
void GameScreenHook() { PlacePointerAtMouse(); }
int32_t InitGuiWindows(YieldFn yield) { return int32_t(PlaceholderCall("InitGuiWindows")); }
// Until the front end lands: a new game at once, then quit (a test may queue other answers).
FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) { static int32_t calls = 0; if (auto c = PlaceholderCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c); return calls++ == 0 ? 2 : 1; }
void MenuDrawHook() {}

// The game loop's services of later steps, and the state they will own.
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/framesteps.h"
#include "script/gameloop.h"
#include "script/hotkeys.h"
#include "script/menus.h"
#include "script/scenechange.h"
#include "ui/savegame.h"
// Until the cursor drawing lands, the game mouse point still follows the mouse.
void DrawCursor() { PlaceholderCall("DrawCursor"); UpdateGameMousePoint(); }
void AnimateCursor() { PlaceholderCall("AnimateCursor"); }
void SetVerbName(int16_t verb) { PlaceholderCall("SetVerbName", 0, {verb}); }
void RefreshPointerCursor() { PlaceholderCall("RefreshPointerCursor"); VerbState.pointerEnabled = 1; }
void ResetVerb() { PlaceholderCall("ResetVerb"); }
void LoadVerbIconsNormal() { PlaceholderCall("LoadVerbIconsNormal"); }
void LoadVerbIconsGun() { PlaceholderCall("LoadVerbIconsGun"); }
void ReturnHeldToolToInventory() { PlaceholderCall("ReturnHeldToolToInventory"); }
void ClearInventory() { PlaceholderCall("ClearInventory"); }
void CreateCaption(int16_t y, const char* text) { PlaceholderCall("CreateCaption", 0, {y}); }
void FadeInCaption() { PlaceholderCall("FadeInCaption"); }
void FadeOutCaption() { PlaceholderCall("FadeOutCaption"); }
void DrawInventoryStrip() { PlaceholderCall("DrawInventoryStrip"); }
void ResetAnimasForScene() { PlaceholderCall("ResetAnimasForScene"); }
void StepAnimasAndFilms() { PlaceholderCall("StepAnimasAndFilms"); }
void ServeRightButton() { PlaceholderCall("ServeRightButton"); }
void ServeInventoryScreen() { PlaceholderCall("ServeInventoryScreen"); }
void ServeHotKeys() { PlaceholderCall("ServeHotKeys"); }
void RestoreFromSave() { PlaceholderCall("RestoreFromSave"); PlayState.restoreFromSave = 0; }
void ServePauseMenu() { PlaceholderCall("ServePauseMenu"); }

// What the save games, the scene change, the scene commands, the scene films and the talk
// commands call of later steps.
#include "scene/inventory.h"
void MakeIconShadow(const void* strip, int16_t x, int16_t y, const void* icon, void* out) { PlaceholderCall("MakeIconShadow", 0, {x, y}); }

#include "movie/movie.h"
#include "scene/talk.h"
MovieBuffersData MovieBuffers;
int32_t OpenMovie(const char* path, int32_t mode) { return int32_t(PlaceholderCall((std::string("OpenMovie ") + path).c_str(), -1, {mode})); }
int32_t MovieStep() { return int32_t(PlaceholderCall("MovieStep", 0)); }
int32_t CloseMovie() { return int32_t(PlaceholderCall("CloseMovie")); }

#include "script/menus.h"
int16_t ShowGameOverMenu() { return int16_t(PlaceholderCall("ShowGameOverMenu", 1)); }

#include "scene/scenefilms.h"
#include "ui/gui.h"
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer) { PlaceholderCall("DrawPanelFrame", 0, {w, h, border}); }
int16_t AnimaCurrentFrame(int16_t anima) { return int16_t(PlaceholderCall("AnimaCurrentFrame", 0, {anima})); }

#include "scene/talk.h"
