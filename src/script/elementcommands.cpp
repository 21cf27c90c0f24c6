// The commands of the scene's elements and areas.
#include "script/executor.h"

void RegisterElementCommands(MacroHandlerTable& t) { (void)t; }
