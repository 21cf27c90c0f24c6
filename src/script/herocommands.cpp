// The commands that place, walk, turn, pose and order the hero and the scene's persons.
#include "script/executor.h"

void RegisterHeroCommands(MacroHandlerTable& t) { (void)t; }
