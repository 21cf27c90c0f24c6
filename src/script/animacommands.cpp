// The commands of the scene's animations.
#include "script/executor.h"

void RegisterAnimaCommands(MacroHandlerTable& t) { (void)t; }
