// The commands of the hero's actions and of insertions on the hero and the persons.
#include "script/executor.h"

void RegisterActionCommands(MacroHandlerTable& t) { (void)t; }
