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

// What the scene change and the scene films call of later steps.
#include "movie/movie.h"
#include "scene/talk.h"

#include "script/menus.h"

#include "scene/scenefilms.h"
#include "ui/gui.h"

#include "scene/talk.h"
