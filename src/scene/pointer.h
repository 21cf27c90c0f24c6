// The game's pointer.
#pragma once

void GameScreenHook();
