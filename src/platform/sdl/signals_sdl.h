// Inside the SDL backend: SIGINT and SIGTERM ask the game to end, as a close of its window
// does, at any time and also while a message box is up.
#pragma once

namespace platform::sdl {

// Puts our handlers in place of SDL's (which only turn the signal into a quit event that
// nothing sees while a box waits). Called before SDL's events start and again after.
void InstallQuitSignals();
// Whether SIGINT or SIGTERM came. Once it has, it stays so.
bool QuitSignalled();
// The socket of the game's connection to the X server, or -1 when its window is not on X.
// SIGINT or SIGTERM while the server does not answer (stopped, say) ends the game within
// seconds, with the exit code of a lost server: the main thread, waiting on the server,
// cannot close. Until this is called, the server that DISPLAY names is the one watched.
void WatchXServer(int connection);

// Around a message box. SDL shows the box in a child process; a signal ends that process,
// so the box returns at once, and a box asked for after the signal is never shown.
void BeginMessageBox();
void EndMessageBox();
// The process that shows the crash box: SIGINT or SIGTERM, before or while it is up, ends
// it. Safe in a signal handler.
void WatchFaultBox(int pid);

}  // namespace platform::sdl
