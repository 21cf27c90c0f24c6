// Inside the SDL backend: the X connection under a window, for the idle wait, which sleeps
// on it directly. SDL's own wait reads the connection two or three times over for each
// sleep, a dozen calls into the system each time; a game that sleeps between frames 150
// times a second spent a third of its main thread's time on them.
#pragma once
#include <SDL.h>

namespace platform::sdl {

struct XConnection {
  void* display = nullptr;  // the X library's display
  int file = -1;            // its socket, to sleep on
};

// The connection the window's events come on; false when the window is not on X or the
// X library's calls cannot be found.
bool XConnectionOf(SDL_Window* window, XConnection& out);
// Events the X library has read off the socket and keeps, which a sleep on the socket
// would not see.
bool XEventsAlreadyRead(const XConnection& x);
// Sends the requests the X library still buffers.
void XFlushRequests(const XConnection& x);

}  // namespace platform::sdl
