// The front end: logos, main menu, choices.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "shell/app.h"

FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield);
void MenuDrawHook();

// The build's language letter: 'E', 'D' or 'P'.
extern char LanguageVersion;
