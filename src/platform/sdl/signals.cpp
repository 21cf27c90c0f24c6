// SIGINT and SIGTERM on the SDL backend. The handler only sets a flag and, while a message
// box is up, ends the process that shows the box; the pump and the box look at the flag.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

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

void OnQuitSignal(int) {
  const int saved = errno;
  shared->quit.store(1);
  const pid_t box = shared->boxProcess.load();
  if (box > 0) kill(box, SIGKILL);
  errno = saved;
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
    return true;
  }();
  (void)ready;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Install(SIGINT);
  Install(SIGTERM);
}

bool QuitSignalled() { return shared->quit.load() != 0; }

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
