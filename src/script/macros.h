// The scene's macro script: compiled at every scene load, after every other scene file.
#pragma once

void CompileMacros(const char* fileName);
