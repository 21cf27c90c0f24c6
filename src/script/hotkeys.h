// Hot keys, saves, quit and the pause menu, as the frame loop serves them.
#pragma once

// F5 quick save, F6 quick load, F10 quit question, F2 and F3, in that order; there is no
// pause key (F4 and the windows pause the game).
void ServeHotKeys();
// The load dialog of a game that the front end started with "load".
void RestoreFromSave();
// The pause menu when asked for or on F4.
void ServePauseMenu();
