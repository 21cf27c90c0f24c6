// The crash box in a process of its own. A fault can stop the main thread in the middle of
// a call into the X library, which then holds its connection's locks for good: a box shown
// from the fault handler on that connection would wait for them for ever. So the handler
// starts this program afresh in its box mode, which opens a display connection of its own,
// shows the box and ends. A pipe tells the handler when the box is up: until then its alarm
// stays armed, and a box that never comes up cannot keep the crashed process alive.
#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/process.h"
#include "platform/sdl/signals_sdl.h"

extern char** environ;

namespace platform {
namespace {

// The box mode's command line: the program, this word, the pipe's descriptor, the caption
// and the text. The game itself takes no command line.
constexpr char kBoxMode[] = "--vosk-crash-box";
constexpr char kSelf[] = "/proc/self/exe";  // the program's own file, even once replaced

// Found at start-up, before any fault: the handler only formats the descriptor.
char programPath[512] = "/proc/self/exe";

// ---- in the crashed process: async-signal-safe calls only ----

// snprintf is not safe in a signal handler.
void FormatDecimal(int value, char (&out)[16]) {
  char digits[16];
  int n = 0;
  unsigned v = value < 0 ? 0u : unsigned(value);
  do {
    digits[n++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 15);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  out[n] = 0;
}

ssize_t ReadByte(int fd, char& byte) {
  ssize_t n;
  do n = read(fd, &byte, 1);
  while (n < 0 && errno == EINTR);
  return n;
}

// ---- in the box's process ----

int boxPipe = -1;

// SDL shows its box from a process it forks: that one must neither keep the pipe open nor
// outlive the box's process, which the crashed process ends on SIGINT or SIGTERM.
void InSdlBoxChild() {
  if (boxPipe >= 0) close(boxPipe);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The few calls of the X library that tell whether a window of the box's title is mapped,
// taken from the library at run time, as SDL takes it.
struct X11Calls {
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XQueryTree) queryTree = nullptr;
  decltype(&XGetWindowProperty) getProperty = nullptr;
  decltype(&XGetWindowAttributes) getAttributes = nullptr;
  decltype(&XFetchName) fetchName = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XInitThreads) initThreads = nullptr;

  bool Load() {
    void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (!lib) return false;
    auto get = [lib](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    return get(openDisplay, "XOpenDisplay") && get(closeDisplay, "XCloseDisplay") &&
           get(internAtom, "XInternAtom") && get(queryTree, "XQueryTree") &&
           get(getProperty, "XGetWindowProperty") &&
           get(getAttributes, "XGetWindowAttributes") && get(fetchName, "XFetchName") &&
           get(free, "XFree") && get(setErrorHandler, "XSetErrorHandler") &&
           get(initThreads, "XInitThreads");
  }
};

struct BoxWatch {
  X11Calls x;
  Display* display = nullptr;
  Atom netWmName = 0, utf8 = 0;
  const char* caption = "";
};
BoxWatch watch;

// Windows come and go while the tree is walked: a request about one just gone is no error.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

bool HasCaption(Window w) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool same = false;
  // SDL's boxes name themselves in _NET_WM_NAME only; others in WM_NAME.
  if (watch.x.getProperty(watch.display, w, watch.netWmName, 0, 256, False, watch.utf8, &type,
                          &format, &count, &after, &data) == Success &&
      data) {
    same = type == watch.utf8 && format == 8 && std::strlen(watch.caption) == count &&
           std::memcmp(data, watch.caption, count) == 0;
    watch.x.free(data);
    if (same) return true;
  }
  char* name = nullptr;
  if (watch.x.fetchName(watch.display, w, &name) && name) {
    same = std::strcmp(name, watch.caption) == 0;
    watch.x.free(name);
  }
  return same;
}

// Below the root, a window manager's frames add a level or two.
bool FindMappedBox(Window parent, int depth) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned count = 0;
  if (!watch.x.queryTree(watch.display, parent, &root, &up, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes a{};
    if (!watch.x.getAttributes(watch.display, children[i], &a) || a.map_state != IsViewable)
      continue;
    found = HasCaption(children[i]) || (depth < 3 && FindMappedBox(children[i], depth + 1));
  }
  if (children) watch.x.free(children);
  return found;
}

void SayBoxUp() {
  const char up = 1;
  ssize_t n;
  do n = write(boxPipe, &up, 1);
  while (n < 0 && errno == EINTR);
}

void* WatchForTheBox(void*) {
  const Window root = DefaultRootWindow(watch.display);
  const timespec pause{0, 20'000'000};
  while (!FindMappedBox(root, 0)) nanosleep(&pause, nullptr);
  SayBoxUp();
  return nullptr;
}

// The box mode: shows the box and ends; 0 when it was shown and closed.
int RunBox(const char* caption, const char* text) {
  pthread_atfork(nullptr, nullptr, InSdlBoxChild);
  watch.caption = caption;
  // Should SDL show the box from this process after all, the watch runs beside it.
  if (watch.x.Load() && watch.x.initThreads() &&
      (watch.display = watch.x.openDisplay(nullptr)) != nullptr) {
    watch.x.setErrorHandler(IgnoreXErrors);
    watch.netWmName = watch.x.internAtom(watch.display, "_NET_WM_NAME", False);
    watch.utf8 = watch.x.internAtom(watch.display, "UTF8_STRING", False);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, WatchForTheBox, nullptr) != 0) SayBoxUp();
  } else if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland) {
    SayBoxUp();  // no X server to look at: SDL's own way of showing a box there
  } else {
    return 1;  // no display: nothing can show the box
  }
  SDL_MessageBoxButtonData ok{
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING, nullptr, caption, text, 1, &ok, nullptr};
  int hit = -1;
  return SDL_ShowMessageBox(&box, &hit) == 0 ? 0 : 1;
}

// Before anything else of the program (the single-instance lock among it): the box mode
// never takes the lock, which its crashed starter still holds. glibc hands the command
// line to these functions.
__attribute__((constructor(101))) void StartUp(int argc, char** argv, char**) {
  if (argc == 5 && argv && std::strcmp(argv[1], kBoxMode) == 0) {
    char* end = nullptr;
    const long fd = std::strtol(argv[2], &end, 10);
    if (end == argv[2] || *end != 0 || fd < 0 || fd > 1 << 20 || fcntl(int(fd), F_GETFD) < 0)
      _exit(2);
    boxPipe = int(fd);
    fcntl(boxPipe, F_SETFD, FD_CLOEXEC);
    _exit(RunBox(argv[3], argv[4]));
  }
  const ssize_t n = readlink(kSelf, programPath, sizeof programPath - 1);
  programPath[n > 0 ? n : 0] = 0;
  if (n <= 0) std::strcpy(programPath, kSelf);
}

}  // namespace

void ShowFaultBox(const char* text, const char* caption) {
  static char descriptor[16];
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // The write end goes to the box's process alone: it closes when that process ends.
  if (fcntl(fds[1], F_SETFD, 0) != 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  FormatDecimal(fds[1], descriptor);
  char* const args[] = {programPath, const_cast<char*>(kBoxMode), descriptor,
                        const_cast<char*>(caption ? caption : ""),
                        const_cast<char*>(text ? text : ""), nullptr};
  const pid_t crashed = getpid();
  // _Fork runs no fork handlers and takes no lock that the fault may have left held.
  const pid_t pid = _Fork();
  if (pid == 0) {
    // A fresh start: no signal held back as in the handler, and no life after the crashed
    // process (whose alarm may end it while the box hangs).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != crashed) _exit(127);
    execve(kSelf, args, environ);
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return;
  }
  sdl::WatchFaultBox(pid);  // SIGINT and SIGTERM end the box, and with it the wait
  char byte = 0;
  // Up: the box may wait for the player as long as the player likes.
  if (ReadByte(fds[0], byte) == 1) SetFaultAlarm(0);
  // The box's process holds the write end until it ends, the box closed.
  while (ReadByte(fds[0], byte) == 1) {
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
