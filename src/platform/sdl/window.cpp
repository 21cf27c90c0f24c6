// The game window on SDL: events become our messages, one queue as the game expects it.
#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/clock.h"
#include "platform/common/message_queue.h"
#include "platform/display.h"
#include "platform/process.h"
#include "platform/sdl/display_sdl.h"
#include "platform/sdl/keyboard_sdl.h"
#include "platform/sdl/signals_sdl.h"
#include "platform/sdl/x_connection.h"
#include "platform/window.h"

namespace platform {
namespace {

struct SdlWindow {
  SDL_Window* window = nullptr;
  WndProc proc = nullptr;
  int32_t width = 640, height = 480;
  bool focused = false;
  bool closing = false;
  Cursor cursor = Cursor::Arrow;
};
SdlWindow w;
MessageQueue queue;  // messages are posted from timer threads too

// The window's place on the desktop and the pointer's, kept by the pump for the timer
// thread, which must not call into the video driver itself.
struct PointerPlace {
  std::atomic<bool> known{false};
  std::atomic<int32_t> left{0}, top{0}, right{0}, bottom{0};
  std::atomic<int32_t> x{0}, y{0};
};
PointerPlace place;  // messages are posted from timer threads too

// A wait for messages, and the wake that ends it from another thread. With a window on X,
// the wait sleeps on the X connection itself and the wake is a count written to an event
// file it sleeps on too; with a window of another video driver, an event of our own type
// put into SDL's queue (SDL wakes its own wait for it); without a window, a condition.
struct IdleWait {
  std::atomic<bool> waiting{false};
  std::atomic<bool> wakeRequested{false};
  std::atomic<uint32_t> wakeEvent{0};  // 0: not registered yet
  std::atomic<int> wakeFile{-1};       // the event file, once made
  std::mutex mutex;
  std::condition_variable wake;
};
IdleWait idle;

// Made by the first wait on X, on the main thread; the wake only writes to it.
int WakeFile() {
  int fd = idle.wakeFile.load();
  if (fd < 0) {
    fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd >= 0) idle.wakeFile.store(fd);
  }
  return fd;
}

intptr_t Send(const Message& msg) { return w.proc ? w.proc(msg) : 0; }

void Queue(const Message& msg) { queue.Post(msg, true); }

Message MouseMessage(MsgKind kind, int x, int y) {
  Message m{kind};
  m.x = x < 0 ? 0 : (x >= w.width ? w.width - 1 : x);
  m.y = y < 0 ? 0 : (y >= w.height ? w.height - 1 : y);
  return m;
}

void RequestClose() {
  if (w.closing) return;
  w.closing = true;
  Queue({MsgKind::Close});
}

void Deactivate() {
  if (!w.focused) return;
  w.focused = false;
  Queue({MsgKind::Activate, kActivateInactive});
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      queue.SetInvalid(true);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (!w.focused) {
        w.focused = true;
        Queue({MsgKind::Activate, kActivateActive});
      }
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Deactivate();
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      // The game pauses on deactivation, which must come before the minimise.
      Deactivate();
      Queue({MsgKind::Size, kSizeMinimized});
      break;
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      Queue({MsgKind::DisplayChange});
      break;
    case SDL_WINDOWEVENT_RESTORED:
      Queue({MsgKind::Size, kSizeRestored});
      break;
    case SDL_WINDOWEVENT_CLOSE:
      RequestClose();
      break;
    default:
      break;
  }
}

MsgKind ButtonKind(uint8_t button, bool down) {
  switch (button) {
    case SDL_BUTTON_LEFT: return down ? MsgKind::LButtonDown : MsgKind::LButtonUp;
    case SDL_BUTTON_RIGHT: return down ? MsgKind::RButtonDown : MsgKind::RButtonUp;
    case SDL_BUTTON_MIDDLE: return down ? MsgKind::MButtonDown : MsgKind::MButtonUp;
    default: return MsgKind::None;
  }
}

// The pointer counts as over the window only while the window has the mouse focus; out of
// it, the pointer is put just outside the window's top-left corner.
void RecordPointerPlace() {
  int wx = 0, wy = 0, ww = 0, wh = 0, mx = 0, my = 0;
  SDL_GetWindowPosition(w.window, &wx, &wy);
  SDL_GetWindowSize(w.window, &ww, &wh);
  const bool over = SDL_GetMouseFocus() == w.window;
  if (over) SDL_GetMouseState(&mx, &my);
  place.left.store(wx, std::memory_order_relaxed);
  place.top.store(wy, std::memory_order_relaxed);
  place.right.store(wx + ww, std::memory_order_relaxed);
  place.bottom.store(wy + wh, std::memory_order_relaxed);
  place.x.store(over ? wx + mx : wx - 1, std::memory_order_relaxed);
  place.y.store(over ? wy + my : wy - 1, std::memory_order_relaxed);
  place.known.store(true, std::memory_order_release);
}

void TranslateEvent(const SDL_Event& e);

void PumpSdlEvents() {
  if (!w.window) {
    // Nothing to close: the signal ends the pump at once.
    if (sdl::QuitSignalled() && !w.closing) {
      w.closing = true;
      queue.PostQuit(0);
    }
    return;
  }
  // SIGINT and SIGTERM end the game as a close of its window does.
  if (sdl::QuitSignalled()) RequestClose();
  SDL_Event e;
  while (SDL_PollEvent(&e)) TranslateEvent(e);
  sdl::EndKeyboardPump();
  RecordPointerPlace();
}

void TranslateEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      RequestClose();
      break;
    case SDL_WINDOWEVENT:
      sdl::HandleKeyboardEvent(e);  // the keyboard follows the focus
      sdl::HandleDisplayEvent(e);   // an expose or a new size wants the picture again
      TranslateWindowEvent(e.window);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      sdl::HandleDisplayEvent(e);
      break;
    case SDL_DISPLAYEVENT:
      sdl::HandleDisplayEvent(e);
      Queue({MsgKind::DisplayChange});
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
      sdl::HandleKeyboardEvent(e);
      break;
    case SDL_MOUSEMOTION:
      // The system asks for the cursor on every move, before the move is queued.
      Send({MsgKind::SetCursor});
      Queue(MouseMessage(MsgKind::MouseMove, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      MsgKind k = ButtonKind(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
      if (k != MsgKind::None) Queue(MouseMessage(k, e.button.x, e.button.y));
      break;
    }
    default:
      break;
  }
}

}  // namespace

namespace {

// The X library's own answer to a lost server is exit(1), the code of a normal close, from
// whatever call found it. The game ends with a code of its own instead, at once: nothing
// else can be shown or saved without the server.
int OnDisplayLost(void*) {
  static const char text[] = "Vosk Quorvan: the connection to the X server was lost\n";
  ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  (void)written;
  _exit(kExitDisplayLost);
}

// When no driver finds a screen, SDL falls back to drawing off screen, where the game would
// play unseen. That driver counts only when it was asked for by name.
bool RealDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  if (SDL_strcmp(driver, "offscreen") != 0) return true;
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  return asked && SDL_strcasecmp(asked, "offscreen") == 0;
}

// SDL loads the X library at run time; its handler is set in the copy SDL loaded.
void WatchForLostDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) x11 = dlopen("libX11.so", RTLD_LAZY | RTLD_NOLOAD);
  if (!x11) return;
  using IoHandler = int (*)(void*);
  using SetIoHandler = IoHandler (*)(IoHandler);
  if (auto set = reinterpret_cast<SetIoHandler>(dlsym(x11, "XSetIOErrorHandler"))) set(OnDisplayLost);
}

}  // namespace

SDL_Window* sdl::MainSdlWindow() { return w.window; }

WindowHandle CreateMainWindow(const char* title, int32_t width, int32_t height, WndProc proc) {
  sdl::InstallQuitSignals();
  const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  if (!started || !RealDisplay()) {
    // Without a display the game has nothing to show: the caller ends it.
    const char* display = SDL_getenv("DISPLAY");
    if (display && display[0])
      std::fprintf(stderr, "Vosk Quorvan: the display cannot be opened (DISPLAY=%s)\n", display);
    else
      std::fprintf(stderr, "Vosk Quorvan: the display cannot be opened (DISPLAY is not set)\n");
    if (!started) std::fprintf(stderr, "Vosk Quorvan: %s\n", SDL_GetError());
    if (started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  WatchForLostDisplay();
  sdl::InstallQuitSignals();  // over any that the start of SDL's events put in
  // A renderer that finds a window of another kind makes the window again. Made for OpenGL
  // where the driver has it, the window is the kind the renderer takes.
  w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
  if (!w.window)
    w.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                height, SDL_WINDOW_HIDDEN);
  if (!w.window) {
    std::fprintf(stderr, "Cannot open the window: %s\n", SDL_GetError());
    return 0;
  }
  w.width = width;
  w.height = height;
  w.proc = proc;
  w.closing = false;
  // The renderer comes while the window is still hidden: should it make the window again,
  // no window that was ever shown goes, so a close request cannot go to one that is gone.
  // It stays for the window's life.
  sdl::CreateRenderer();
  // A request to end must not wait for good on a server that no longer answers.
  sdl::XConnection x;
  sdl::WatchXServer(sdl::XConnectionOf(w.window, x) ? x.file : -1);
  return 1;
}

void ShowMainWindow() {
  if (!w.window) return;
  SDL_ShowWindow(w.window);
  queue.SetInvalid(true);
  // No window manager may ever send focus (a bare X server, the dummy driver): the window
  // counts as active once it is shown.
  w.focused = true;
  Send({MsgKind::Size, kSizeRestored});
  Send({MsgKind::Activate, kActivateActive});
}

void UpdateMainWindow() {
  if (w.window && queue.Invalid()) Send({MsgKind::Paint});
}

void DestroyMainWindow() {
  if (!w.window) return;
  Send({MsgKind::Destroy});
  sdl::WindowDestroyed();  // the renderer may not outlive its window
  SDL_DestroyWindow(w.window);
  w.window = nullptr;
  place.known.store(false, std::memory_order_release);
  queue.SetInvalid(false);
}

bool PeekMessage(Message& out) {
  PumpSdlEvents();
  return queue.Front(out, false, w.window != nullptr);
}

bool GetMessage(Message& out) {
  if (!queue.Front(out, true, w.window != nullptr)) return false;
  return out.kind != MsgKind::Quit;
}

intptr_t DispatchMessage(const Message& msg) { return Send(msg); }

intptr_t DefWindowProc(const Message& msg) {
  switch (msg.kind) {
    case MsgKind::Paint: queue.SetInvalid(false); return 0;
    case MsgKind::Close: DestroyMainWindow(); return 0;
    case MsgKind::SysCommand:
      if (msg.code == kScClose) Send({MsgKind::Close});
      return 0;
    case MsgKind::EraseBkgnd: return 1;
    default: return 0;
  }
}

void PostMessage(const Message& msg) {
  Queue(msg);
  // A cursor update changes only what the system cursor looks like: the pump's next pass,
  // never more than a present away, shows it soon enough, so it costs no wake through the
  // window system (the pointer check posts one every few ticks).
  if (msg.kind != MsgKind::SetCursor) WakeMessageWait();
}

void PostQuitMessage(int32_t code) {
  queue.PostQuit(code);
  WakeMessageWait();
}

namespace {

// The wait on X: a sleep on the connection and the wake file together, until the deadline,
// a wake, or events that leave a message in the queue. True when a message may be pending.
bool WaitOnX(const sdl::XConnection& x, int wakeFile, uint64_t deadlineNs) {
  while (!idle.wakeRequested.exchange(false)) {
    if (sdl::QuitSignalled() && !w.closing) {
      RequestClose();
      return true;
    }
    // Events read off the connection already (a present's sync reads what came before its
    // answer) or on SDL's queue already would not end the sleep: they are taken first.
    if (sdl::XEventsAlreadyRead(x) || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
      PumpSdlEvents();
      if (queue.Pending()) return true;
    }
    const uint64_t now = NowNs();
    if (now >= deadlineNs) return false;
    // Rounded up: woken early, the caller would only come back to wait again.
    const uint64_t ms = (deadlineNs - now + 999'999u) / 1'000'000u;
    sdl::XFlushRequests(x);  // requests still buffered (a change of cursor) go before the sleep
    pollfd files[2] = {{x.file, POLLIN, 0}, {wakeFile, POLLIN, 0}};
    if (poll(files, 2, int(ms > 1000 ? 1000 : ms)) <= 0) continue;
    if (files[1].revents & POLLIN) {
      uint64_t count = 0;
      if (read(wakeFile, &count, sizeof count) < 0) count = 0;  // drained either way
    }
    if (files[0].revents != 0) {
      // Whatever came (a lost server too) is read by SDL's pump.
      PumpSdlEvents();
      if (queue.Pending()) return true;
    }
  }
  return false;
}

}  // namespace

bool WaitMessageUntil(uint64_t deadlineNs) {
  // SIGINT and SIGTERM end the game as a close of its window does, also while nothing else
  // comes to the queue: full screen, the pump only looks at the queue when the wait says
  // something is there.
  if (w.window && sdl::QuitSignalled()) RequestClose();
  if (queue.Pending()) return true;
  // Set before the wake request is tested: a wake either sees the wait or is seen by it.
  idle.waiting.store(true);
  bool pending = false;
  sdl::XConnection x;
  const int wakeFile = w.window && sdl::XConnectionOf(w.window, x) ? WakeFile() : -1;
  if (wakeFile >= 0) {
    pending = WaitOnX(x, wakeFile, deadlineNs);
  } else if (w.window && SDL_WasInit(SDL_INIT_VIDEO)) {
    uint32_t wakeEvent = idle.wakeEvent.load();
    if (wakeEvent == 0) {
      wakeEvent = SDL_RegisterEvents(1);
      idle.wakeEvent.store(wakeEvent == ~0u ? 0 : wakeEvent);
    }
    while (!idle.wakeRequested.exchange(false)) {
      if (sdl::QuitSignalled() && !w.closing) {
        RequestClose();
        pending = true;
        break;
      }
      const uint64_t now = NowNs();
      if (now >= deadlineNs) break;
      // Rounded up: woken early, the caller would only come back to wait again.
      const uint64_t ms = (deadlineNs - now + 999'999u) / 1'000'000u;
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, int(ms > 1000 ? 1000 : ms)) == 1) {
        // Taken off SDL's queue, the event is translated now: it is the oldest.
        if (e.type != wakeEvent) TranslateEvent(e);
        pending = e.type != wakeEvent || queue.Pending();
        break;
      }
    }
  } else {
    std::unique_lock<std::mutex> lock(idle.mutex);
    while (!idle.wakeRequested.exchange(false) && !sdl::QuitSignalled()) {
      const uint64_t now = NowNs();
      if (now >= deadlineNs) break;
      idle.wake.wait_for(lock, std::chrono::nanoseconds(deadlineNs - now));
    }
  }
  idle.waiting.store(false);
  return pending || queue.Pending();
}

void WakeMessageWait() {
  idle.wakeRequested.store(true);
  if (!idle.waiting.load()) return;
  if (const int fd = idle.wakeFile.load(); fd >= 0) {
    const uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
      // Full only when a wake is already there to see.
    }
  }
  if (const uint32_t type = idle.wakeEvent.load(); type != 0 && SDL_WasInit(SDL_INIT_EVENTS)) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
  }
  std::lock_guard<std::mutex> lock(idle.mutex);
  idle.wake.notify_all();
}

// The window manager owns the frame; our size is the client area.
int32_t GetSystemMetric(Metric) { return 0; }

bool GetWindowAndPointer(DisplayRect& window, int32_t& x, int32_t& y) {
  if (!place.known.load(std::memory_order_acquire)) return false;
  window.left = place.left.load(std::memory_order_relaxed);
  window.top = place.top.load(std::memory_order_relaxed);
  window.right = place.right.load(std::memory_order_relaxed);
  window.bottom = place.bottom.load(std::memory_order_relaxed);
  x = place.x.load(std::memory_order_relaxed);
  y = place.y.load(std::memory_order_relaxed);
  return true;
}

void SetCursor(Cursor cursor) {
  if (cursor == w.cursor) return;
  w.cursor = cursor;
  SDL_ShowCursor(cursor == Cursor::None ? SDL_DISABLE : SDL_ENABLE);
}

BoxAnswer MessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  SDL_MessageBoxButtonData data[2];
  int count = 0;
  BoxAnswer answers[2];
  auto add = [&](BoxAnswer a, const char* label, uint32_t flags) {
    data[count] = {flags, count, label};
    answers[count++] = a;
  };
  switch (buttons) {
    case BoxButtons::Ok: add(BoxAnswer::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case BoxButtons::OkCancel: add(BoxAnswer::Ok, "OK", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(BoxAnswer::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case BoxButtons::RetryCancel: add(BoxAnswer::Retry, "Retry", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(BoxAnswer::Cancel, "Cancel", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
    case BoxButtons::YesNo: add(BoxAnswer::Yes, "Yes", SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT); add(BoxAnswer::No, "No", SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT); break;
  }
  const uint32_t kind = icon == BoxIcon::Error         ? SDL_MESSAGEBOX_ERROR
                        : icon == BoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
  SDL_MessageBoxData box{kind, w.window, caption ? caption : "", text ? text : "",
                         count, data, nullptr};
  // SIGINT or SIGTERM answers the box as its Escape key does (the last button: Cancel where
  // there is one); the request to end stays for the pump.
  if (sdl::QuitSignalled()) return answers[count - 1];
  int hit = -1;
  sdl::BeginMessageBox();
  const int shown = SDL_ShowMessageBox(&box, &hit);
  sdl::EndMessageBox();
  if (sdl::QuitSignalled()) return answers[count - 1];
  if (shown != 0 || hit < 0 || hit >= count) {
    // Without a way to ask (no display), the box gives up: the last button is the cautious one.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return answers[count - 1];
  }
  return answers[hit];
}

}  // namespace platform
