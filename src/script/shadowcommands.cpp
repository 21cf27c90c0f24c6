// The commands of shadows and light.
#include "script/executor.h"

void RegisterShadowCommands(MacroHandlerTable& t) { (void)t; }
