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
#include "ui/pausemenu.h"
// Until the pause menu lands: 0 resume, 1 a save loaded, 2 a new game.
void PauseMenu() { const int64_t a = PlaceholderCall("PauseMenu"); if (a == 1) MenuAnswers.load = 1; if (a == 2) MenuAnswers.newGame = 1; }
// Until the quit question lands: 1 a yes, which asks to quit now, 0 no.
void QuitGame() { if (PlaceholderCall("QuitGame") == 1) { PlayState.quitAsked = 1; PlayState.quitConfirmedNow = 1; } }

// What the scene change and the scene films call of later steps.
#include "movie/movie.h"
#include "scene/talk.h"

#include "script/menus.h"
int16_t ShowGameOverMenu() { return int16_t(PlaceholderCall("ShowGameOverMenu", 1)); }

#include "scene/scenefilms.h"
#include "ui/gui.h"

#include "scene/talk.h"
