// One line per service that a later step builds; each goes when its service lands.
#include "shell/placeholders.h"

#include <algorithm>
#include <string>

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
int32_t InitGuiWindows(YieldFn yield) { return int32_t(PlaceholderCall("InitGuiWindows")); }
// Until the front end lands: a new game at once, then quit (a test may queue other answers).
FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield) { static int32_t calls = 0; if (auto c = PlaceholderCall("FrontEnd", 0, {soundOn})) return FrontEndChoice(c); return calls++ == 0 ? 2 : 1; }
void MenuDrawHook() {}
// Until the window toolkit lands: a test answers ChoiceResult with the 1-based number of the
// option to choose (0, the default, cancels).
static std::string PlaceholderChoiceOptions;
uint16_t OpenChoiceWindowPlain(int16_t x, int16_t y, const char* options, uint16_t centred, const char* title) { PlaceholderChoiceOptions = options ? options : ""; std::string line = "OpenChoiceWindowPlain "; line.append(PlaceholderChoiceOptions).append(1, ' ').append(title ? title : ""); return uint16_t(PlaceholderCall(line.c_str(), 1, {x, y})); }
const char* ChoiceResult(uint16_t window) { static std::string chosen; const int64_t n = PlaceholderCall("ChoiceResult", 0, {window}); chosen.clear(); size_t start = 0; for (int64_t i = 1; n > 0 && start <= PlaceholderChoiceOptions.size(); ++i) { const size_t bar = std::min(PlaceholderChoiceOptions.find('|', start), PlaceholderChoiceOptions.size()); if (i == n) { chosen = PlaceholderChoiceOptions.substr(start, bar - start); break; } start = bar + 1; } return chosen.c_str(); }
void CloseGuiWindow(uint16_t window) { PlaceholderCall("CloseGuiWindow", 0, {window}); }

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
void ServeRightButton() { PlaceholderCall("ServeRightButton"); }
void ServeInventoryScreen() { PlaceholderCall("ServeInventoryScreen"); }
void ServeHotKeys() { PlaceholderCall("ServeHotKeys"); }
void RestoreFromSave() { PlaceholderCall("RestoreFromSave"); PlayState.restoreFromSave = 0; }
void ServePauseMenu() { PlaceholderCall("ServePauseMenu"); }

// What the scene change and the scene films call of later steps.
#include "movie/movie.h"
#include "scene/talk.h"

#include "script/menus.h"
int16_t ShowGameOverMenu() { return int16_t(PlaceholderCall("ShowGameOverMenu", 1)); }

#include "scene/scenefilms.h"
#include "ui/gui.h"
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer) { PlaceholderCall("DrawPanelFrame", 0, {w, h, border}); }

#include "scene/talk.h"
