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

std::atomic<int32_t> FadeInPending{0};

void InstallCrashHandler() { PlaceholderCall("InstallCrashHandler"); }
int32_t PresentMovieFrame() { return int32_t(PlaceholderCall("PresentMovieFrame", 1)); }
void GameScreenHook() {}
void RunGame(int32_t first, const char* saveName) { PlaceholderCall("RunGame", 0, {first}); }
int32_t InitGuiWindows(YieldFn yield) { return int32_t(PlaceholderCall("InitGuiWindows")); }
FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) { if (auto c = PlaceholderCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c); while (!yield()) platform::SleepMs(10); return 1; }
void MenuDrawHook() {}

#include "scene/hero.h"
void FaceHeroByName(const char* name, uint8_t redraw) { PlaceholderCall((std::string("FaceHeroByName ") + name).c_str(), 0, {redraw}); }
void TurnHero(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet, int16_t oldFacing, uint8_t moving) { PlaceholderCall("TurnHero", 0, {newPoseSet, newFacing, oldPoseSet, oldFacing, moving}); }
void ShowHeroStanding(int16_t poseSet) { PlaceholderCall("ShowHeroStanding", 0, {poseSet}); }
