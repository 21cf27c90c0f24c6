// The crash handler.
#pragma once

void InstallCrashHandler();
