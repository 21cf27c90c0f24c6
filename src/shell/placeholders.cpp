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

DisplayStateData DisplayState;
std::atomic<int32_t> FadeInPending{0};

void InstallCrashHandler() { PlaceholderCall("InstallCrashHandler"); }
int32_t EnumDirectDrawDevices(platform::WindowHandle window, DisplayReadyFn onReady) { return int32_t(PlaceholderCall("EnumDirectDrawDevices")); }
int32_t SetupDisplay(uint32_t flags, int32_t width, int32_t height, int32_t depth, int32_t backWidth, int32_t backHeight, int32_t device) { return int32_t(PlaceholderCall("SetupDisplay", 0, {flags, width, height, depth, backWidth, backHeight, device})); }
void CloseDisplay() { PlaceholderCall("CloseDisplay"); }
int32_t ShowScreen(int32_t wait) { DisplayState.PresentBusy = 0; return int32_t(PlaceholderCall("ShowScreen", 0, {wait})); }
void LockPrimary() { PlaceholderCall("LockPrimary"); }
void UnlockPrimary() { PlaceholderCall("UnlockPrimary"); }
uint64_t MeasureFramePeriod() { return uint64_t(PlaceholderCall("MeasureFramePeriod")); }
void EmptyPresentHook() {}
void RedrawAllSprites(int32_t depthLimit) { PlaceholderCall("RedrawAllSprites", 0, {depthLimit}); }
int32_t InitSound(platform::WindowHandle window, YieldFn yield, int32_t rate) { return int32_t(PlaceholderCall("InitSound", 0, {rate})); }
void PauseAllChannels(int16_t mode) { PlaceholderCall("PauseAllChannels", 0, {mode}); }
void ShutdownSound() { PlaceholderCall("ShutdownSound"); }
int32_t PresentMovieFrame() { return int32_t(PlaceholderCall("PresentMovieFrame", 1)); }
void GameScreenHook() {}
void RunGame(int32_t first, const char* saveName) { PlaceholderCall("RunGame", 0, {first}); }
int32_t InitGuiWindows(YieldFn yield) { return int32_t(PlaceholderCall("InitGuiWindows")); }
FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) { if (auto c = PlaceholderCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c); while (!yield()) platform::SleepMs(10); return 1; }
void MenuDrawHook() {}
