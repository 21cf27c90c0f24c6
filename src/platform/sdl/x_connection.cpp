// The X calls come from the copy of the X library that SDL loaded at run time: the game is
// not linked against it, and on another video driver nothing here is used.
#include "platform/sdl/x_connection.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

namespace platform::sdl {
namespace {

struct XCalls {
  bool looked = false;
  int (*eventsQueued)(Display*, int) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*connectionNumber)(Display*) = nullptr;
  bool Complete() const { return eventsQueued && flush && connectionNumber; }
};
XCalls calls;  // the main thread's

const XCalls* LoadCalls() {
  if (!calls.looked) {
    calls.looked = true;
    // The handle is kept, so the library stays loaded and the calls stay valid.
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) x11 = dlopen("libX11.so", RTLD_LAZY | RTLD_NOLOAD);
    if (x11) {
      calls.eventsQueued = reinterpret_cast<int (*)(Display*, int)>(dlsym(x11, "XEventsQueued"));
      calls.flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
      calls.connectionNumber = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XConnectionNumber"));
    }
  }
  return calls.Complete() ? &calls : nullptr;
}

}  // namespace

bool XConnectionOf(SDL_Window* window, XConnection& out) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      !info.info.x11.display)
    return false;
  const XCalls* x = LoadCalls();
  if (!x) return false;
  out.display = info.info.x11.display;
  out.file = x->connectionNumber(info.info.x11.display);
  return out.file >= 0;
}

bool XEventsAlreadyRead(const XConnection& x) {
  return calls.eventsQueued(static_cast<Display*>(x.display), QueuedAlready) > 0;
}

void XFlushRequests(const XConnection& x) { calls.flush(static_cast<Display*>(x.display)); }

}  // namespace platform::sdl
