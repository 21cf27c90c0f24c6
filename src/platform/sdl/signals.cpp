// SIGINT and SIGTERM on the SDL backend. The handler only sets a flag, wakes the watch over
// the X server and, while a message box is up, ends the process that shows the box; the pump
// and the box look at the flag.
#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/process.h"
#include "platform/sdl/signals_sdl.h"

namespace platform::sdl {
namespace {

// In a page shared with the processes forked while a box is up: the handler here learns
// which process shows the box, and that process learns of a signal that came before it.
struct Shared {
  std::atomic<int> quit{0};
  std::atomic<int> boxUp{0};
  std::atomic<pid_t> boxProcess{0};
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "the handler and the other process need atomics without locks");

Shared local;  // without a shared page a box is not cut short; the rest works the same
Shared* shared = &local;

// The watch over a request to end that the main thread cannot carry out: with the X server
// stopped (but not gone), the main thread waits inside an X call for a reply that never
// comes, and every release of the close waits on the server too. A thread woken by the
// signal asks the server for an answer of its own, on a connection of its own; a server
// that gives none within the grace ends the game as a lost one does. A live server answers
// in a millisecond, a loaded or remote one well within a second.
constexpr int kAnswerGraceMs = 3000;

// Each written once, on the main thread, before its flag is set.
struct ServerAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  std::atomic<bool> known{false};
};
struct ServerWatch {
  int wake[2] = {-1, -1};  // the handler writes a byte to wake[1]
  ServerAddress display;     // DISPLAY's local socket, for the start of the connection
  ServerAddress connection;  // the peer of the game's own connection, once it is made
  std::atomic<bool> notOnX{false};
};
ServerWatch watch;

void OnQuitSignal(int) {
  const int saved = errno;
  shared->quit.store(1);
  const pid_t box = shared->boxProcess.load();
  if (box > 0) kill(box, SIGKILL);
  if (watch.wake[1] >= 0) {
    const char one = 1;
    ssize_t written = write(watch.wake[1], &one, 1);  // full only when a wake is there already
    (void)written;
  }
  errno = saved;
}

int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Whether the X server answers the start of a connection before the deadline: any reply
// counts, a refusal for want of a cookie too (none is sent).
bool ServerAnswers(const ServerAddress& server, int64_t deadlineMs) {
  const int fd = socket(server.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool answered = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&server.address), server.length) == 0 ||
      errno == EINPROGRESS) {
    // The set-up request, least significant byte first, protocol 11.0, no authorisation.
    const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    size_t sent = 0;
    for (;;) {
      const int64_t left = deadlineMs - NowMs();
      if (left <= 0) break;
      pollfd p{fd, short(sent < sizeof setup ? POLLOUT : POLLIN), 0};
      const int ready = poll(&p, 1, int(left));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0 || (p.revents & (POLLERR | POLLNVAL))) break;
      if (sent < sizeof setup) {
        const ssize_t n = send(fd, setup + sent, sizeof setup - sent, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        sent += size_t(n);
      } else {
        unsigned char reply[8];
        const ssize_t n = recv(fd, reply, sizeof reply, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        answered = n > 0;
        break;
      }
    }
  }
  close(fd);
  return answered;
}

[[noreturn]] void EndWithoutServer() {
  // What a lost server's end does: the kernel lets go of the locks and the sound device;
  // nothing else can be released without the server.
  static const char text[] =
      "Vosk Quorvan: the X server does not answer; the game ends without it\n";
  ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
  (void)written;
  _exit(kExitDisplayLost);
}

// The game's connection once there is one; before it, the server DISPLAY names.
const ServerAddress* WatchedServer() {
  if (watch.notOnX.load()) return nullptr;
  if (watch.connection.known.load(std::memory_order_acquire)) return &watch.connection;
  if (watch.display.known.load(std::memory_order_acquire)) return &watch.display;
  return nullptr;
}

// The watch's thread: asleep until a signal; then, while the process lives, one round of the
// grace after another, each asking the server for an answer. The close itself is the main
// thread's, and it ends the process; this thread only ends it when the server stays silent.
void* WatchServer(void*) {
  for (;;) {
    char byte = 0;
    const ssize_t n = read(watch.wake[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return nullptr;
    for (;;) {
      const ServerAddress* server = WatchedServer();
      if (!server) break;  // not on X: the close never waits on a server
      const int64_t roundEnd = NowMs() + kAnswerGraceMs;
      const bool answered = ServerAnswers(*server, roundEnd);
      // A fault's own end (its box, its alarm) goes first.
      if (!answered && !FaultRelease() && !watch.notOnX.load()) EndWithoutServer();
      for (int64_t left; (left = roundEnd - NowMs()) > 0;) {
        const timespec pause{time_t(left / 1000), long(left % 1000) * 1'000'000};
        nanosleep(&pause, nullptr);
      }
    }
  }
}

// A local display, ":N" or "unix:N" with a screen number or without: the socket its server
// listens on. Other displays are known only from the game's connection.
void NoteDisplayServer() {
  const char* name = getenv("DISPLAY");
  if (!name) return;
  if (strncmp(name, "unix:", 5) == 0)
    name += 4;
  else if (name[0] != ':')
    return;
  char* end = nullptr;
  const long number = strtol(name + 1, &end, 10);
  if (end == name + 1 || (*end != '\0' && *end != '.') || number < 0 || number > 65535) return;
  sockaddr_un path{};
  path.sun_family = AF_UNIX;
  snprintf(path.sun_path, sizeof path.sun_path, "/tmp/.X11-unix/X%ld", number);
  memcpy(&watch.display.address, &path, sizeof path);
  watch.display.length = sizeof path;
  watch.display.known.store(true, std::memory_order_release);
}

void StartServerWatch() {
  NoteDisplayServer();
  if (pipe2(watch.wake, O_CLOEXEC) != 0) {
    watch.wake[0] = watch.wake[1] = -1;
    return;
  }
  fcntl(watch.wake[1], F_SETFL, O_NONBLOCK);
  // The signals go to the other threads, so that the watch's own sleeps are never cut.
  sigset_t quit, old;
  sigemptyset(&quit);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quit, &old);
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&thread, &attr, WatchServer, nullptr) != 0) {
    close(watch.wake[0]);
    close(watch.wake[1]);
    watch.wake[0] = watch.wake[1] = -1;
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// In a child forked while a box is up, the process that shows it: it dies of these signals
// as any process does, and with the game; a signal that came before it ends it at once.
// (Set in both orders against the handler, so one of the two always sees the other.)
void InForkedChild() {
  if (!shared->boxUp.load()) return;
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  shared->boxProcess.store(getpid());
  if (shared->quit.load()) _exit(2);
}

void Install(int sig) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  // A signal the caller chose to ignore (a background job's SIGINT) stays ignored.
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallQuitSignals() {
  static const bool ready = [] {
    void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                      -1, 0);
    if (page != MAP_FAILED) shared = new (page) Shared;
    pthread_atfork(nullptr, nullptr, InForkedChild);
    StartServerWatch();
    return true;
  }();
  (void)ready;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Install(SIGINT);
  Install(SIGTERM);
}

bool QuitSignalled() { return shared->quit.load() != 0; }

void WatchXServer(int connection) {
  if (connection < 0) {
    watch.notOnX.store(true);
    return;
  }
  if (watch.connection.known.load()) return;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // The address the game's own connection reached, a local socket's abstract name too.
  if (getpeername(connection, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      length == 0 || length > sizeof address)
    return;
  watch.connection.address = address;
  watch.connection.length = length;
  watch.connection.known.store(true, std::memory_order_release);
}

void BeginMessageBox() {
  shared->boxProcess.store(0);
  shared->boxUp.store(1);
}

void EndMessageBox() {
  shared->boxUp.store(0);
  shared->boxProcess.store(0);
}

void WatchFaultBox(int pid) {
  shared->boxProcess.store(pid);
  if (shared->quit.load()) kill(pid, SIGKILL);
}

}  // namespace platform::sdl
