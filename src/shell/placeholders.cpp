// One line per service that a later step builds; each goes when its service lands.
#include "shell/placeholders.h"

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "movie/movie.h"
#include "platform/clock.h"
#include "scene/pointer.h"
#include "scene/scenefilms.h"
#include "script/gamerun.h"
#include "shell/crash.h"
#include "shell/input.h"
#include "ui/frontend.h"
#include "ui/gui.h"


void InstallCrashHandler() { PlaceholderCall("InstallCrashHandler"); }
int32_t PresentMovieFrame() { return int32_t(PlaceholderCall("PresentMovieFrame", 1)); }
void GameScreenHook() {}
int32_t InitGuiWindows(YieldFn yield) { return int32_t(PlaceholderCall("InitGuiWindows")); }
// Until the front end lands: a new game at once, then quit (a test may queue other answers).
FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) { static int32_t calls = 0; if (auto c = PlaceholderCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c); return calls++ == 0 ? 2 : 1; }
void MenuDrawHook() {}

#include "scene/hero.h"
void FaceHeroByName(const char* name, uint8_t redraw) { PlaceholderCall((std::string("FaceHeroByName ") + name).c_str(), 0, {redraw}); }
void TurnHero(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet, int16_t oldFacing, uint8_t moving) { PlaceholderCall("TurnHero", 0, {newPoseSet, newFacing, oldPoseSet, oldFacing, moving}); }
void ShowHeroStanding(int16_t poseSet) { PlaceholderCall("ShowHeroStanding", 0, {poseSet}); }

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
void DrawCursor() { PlaceholderCall("DrawCursor"); }
void AnimateCursor() { PlaceholderCall("AnimateCursor"); }
void SetVerbName(int16_t verb) { PlaceholderCall("SetVerbName", 0, {verb}); }
void RefreshPointerCursor() { PlaceholderCall("RefreshPointerCursor"); VerbState.pointerEnabled = 1; }
void ResetVerb() { PlaceholderCall("ResetVerb"); }
void LoadVerbIconsNormal() { PlaceholderCall("LoadVerbIconsNormal"); }
void LoadVerbIconsGun() { PlaceholderCall("LoadVerbIconsGun"); }
bool ClickArea(int16_t x, int16_t y) { return PlaceholderCall("ClickArea", 0, {x, y}) != 0; }
bool ClickSprite() { return PlaceholderCall("ClickSprite") != 0; }
const char* AreaNameUnderMouse() { const int64_t k = PlaceholderCall("AreaNameUnderMouse"); return k > 0 && k <= kExitNameSlots ? ExitAreaNames[size_t(k - 1)].data() : "            "; }
void SayDefaultReply() { PlaceholderCall("SayDefaultReply"); }
void ReturnHeldToolToInventory() { PlaceholderCall("ReturnHeldToolToInventory"); }
void ClearInventory() { PlaceholderCall("ClearInventory"); }
void CreateCaption(int16_t y, const char* text) { PlaceholderCall("CreateCaption", 0, {y}); }
void FadeInCaption() { PlaceholderCall("FadeInCaption"); }
void FadeOutCaption() { PlaceholderCall("FadeOutCaption"); }
void DrawInventoryStrip() { PlaceholderCall("DrawInventoryStrip"); }
uint16_t PickDialogChoice(uint16_t outline, uint16_t letter, uint16_t pressedOutline, uint16_t pressedLetter) { return uint16_t(PlaceholderCall("PickDialogChoice", kNoDialogChoice)); }
void BuildMouthSequence(const char* text) { PlaceholderCall("BuildMouthSequence"); }
void BuildMouthSequenceSimple(const char* text) { PlaceholderCall("BuildMouthSequenceSimple"); }
void ShowSubtitle(int16_t x, int16_t y, int16_t width, const char* text) { PlaceholderCall((std::string("ShowSubtitle ") + text).c_str(), 0, {x, y, width}); }
void SetTalkingSide(char side) { PlaceholderCall("SetTalkingSide", 0, {side}); }
void UpdateTalkingHeads() { PlaceholderCall("UpdateTalkingHeads"); }
void ClearTextSprites() { PlaceholderCall("ClearTextSprites"); }
void DrawIdleBlink(char side, int16_t eye) { PlaceholderCall("DrawIdleBlink", 0, {side, eye}); }
void StartHeroInsertion(const char* name, int16_t facing, float factor) { PlaceholderCall((std::string("StartHeroInsertion ") + name).c_str(), 0, {facing, int64_t(factor * 1000.0f + 0.5f)}); }
void ResetHeroWalk() { PlaceholderCall("ResetHeroWalk"); }
void WalkHeroTowardPoint(int16_t x, int16_t y) { HeroWalk.advance = uint8_t(PlaceholderCall("WalkHeroTowardPoint", 0, {x, y})); }
bool IsPersonNearHero() { return PlaceholderCall("IsPersonNearHero") != 0; }
void ShowHeroStandingSorted(int16_t poseSet) { PlaceholderCall("ShowHeroStandingSorted", 0, {poseSet}); }
void ScrollLeftWalk() { PlaceholderCall("ScrollLeftWalk"); }
void ScrollRightWalk() { PlaceholderCall("ScrollRightWalk"); }
void CreateHeroAndPersonObjects() { PlaceholderCall("CreateHeroAndPersonObjects"); }
void ResetPersonsForScene() { PlaceholderCall("ResetPersonsForScene"); }
void ResetAnimasForScene() { PlaceholderCall("ResetAnimasForScene"); }
void StepHeroAndPersons() { PlaceholderCall("StepHeroAndPersons"); }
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
void RemoveDialogChoices() { PlaceholderCall("RemoveDialogChoices"); }

#include "script/menus.h"
int16_t ShowGameOverMenu() { return int16_t(PlaceholderCall("ShowGameOverMenu", 1)); }

#include "scene/scenefilms.h"
#include "ui/gui.h"
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer) { PlaceholderCall("DrawPanelFrame", 0, {w, h, border}); }
int16_t AnimaCurrentFrame(int16_t anima) { return int16_t(PlaceholderCall("AnimaCurrentFrame", 0, {anima})); }

#include "scene/talk.h"
void StartTalkingHead(int16_t face, char side, uint8_t notMirrored) { PlaceholderCall("StartTalkingHead", 0, {face, side, notMirrored}); }
void StopTalkingHead(char side) { PlaceholderCall("StopTalkingHead", 0, {side}); }
void ShowSubtitlePlain(int16_t x, int16_t y, int16_t width, const char* text) { PlaceholderCall((std::string("ShowSubtitlePlain ") + text).c_str(), 0, {x, y, width}); }
void ShowDialogChoices(int16_t x, int16_t y, int16_t first, int16_t count, uint16_t outline, uint16_t letter) { PlaceholderCall("ShowDialogChoices", 0, {x, y, first, count, outline, letter}); }
