// Fault signals on the real backend: one handler for the six fault signals, run on an
// alternate stack of the faulting thread so that a stack overflow still reaches it.
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace platform {
namespace {

constexpr size_t kAltStackSize = 256 * 1024;  // the crash sequence calls into SDL and stdio
constexpr size_t kMinGuardArea = 64 * 1024;   // a large frame jumps past a one-page guard
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};

std::atomic<FaultHandler> installed{nullptr};

// Plain thread-locals, so that the handler reads them without any lazy initialisation.
thread_local void* altStack = nullptr;
thread_local uintptr_t stackLow = 0;   // lowest address of the thread's own stack
thread_local size_t guardArea = 0;     // the area below it that counts as overflow

size_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? size_t(page) : 4096;
}

// Gives the alternate stack back when its thread ends.
struct AltStackOwner {
  ~AltStackOwner() {
    if (!altStack) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    munmap(altStack, kAltStackSize);
    altStack = nullptr;
  }
};

bool InGuardArea(uintptr_t address) {
  if (stackLow == 0) return false;
  return address < stackLow + PageSize() && address + guardArea >= stackLow;
}

void OnFaultSignal(int sig, siginfo_t* info, void* context) {
  const int saved = errno;
  FaultInfo f;
  f.signal = sig;
  f.code = info ? info->si_code : 0;
  // A signal sent by kill, raise or abort (a code of 0 or below) has no faulting address:
  // the field the address would be in holds the sender's process id.
  f.sent = info && info->si_code <= 0;
  if (f.sent && info->si_pid != getpid()) f.sender = info->si_pid;
  f.address = info && !f.sent ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
  const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  if (uc) {
    f.pc = uint64_t(uc->uc_mcontext.gregs[REG_RIP]);
    // Bit 1 of the page-fault error code: the access was a write.
    if (sig == SIGSEGV) f.write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
  }
#elif defined(__aarch64__)
  if (uc) f.pc = uint64_t(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
  if (sig == SIGSEGV && !f.sent) f.inStackGuard = InGuardArea(uintptr_t(f.address));
  if (FaultHandler h = installed.load()) h(f);
  errno = saved;
  EndBySignal(sig);
}

}  // namespace

void GiveThreadAltStack() {
  if (altStack) return;
  void* stack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return;
  stack_t ss{};
  ss.ss_sp = stack;
  ss.ss_size = kAltStackSize;
  if (sigaltstack(&ss, nullptr) != 0) {
    munmap(stack, kAltStackSize);
    return;
  }
  altStack = stack;
  static thread_local AltStackOwner owner;
  (void)owner;

  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    void* low = nullptr;
    size_t size = 0, guard = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) stackLow = reinterpret_cast<uintptr_t>(low);
    if (pthread_attr_getguardsize(&attr, &guard) != 0) guard = 0;
    guardArea = guard > kMinGuardArea ? guard : kMinGuardArea;
    pthread_attr_destroy(&attr);
  }
}

void InstallFaultHandler(FaultHandler handler) {
  installed.store(handler);
  GiveThreadAltStack();
  struct sigaction sa {};
  sa.sa_sigaction = &OnFaultSignal;
  // The other fault signals wait while the handler runs: a second fault on its thread then
  // ends the process at once, by that fault's signal.
  sigemptyset(&sa.sa_mask);
  for (int s : kFaultSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  for (int s : kFaultSignals) sigaction(s, &sa, nullptr);
}

void EndBySignal(int signal) {
  struct sigaction sa {};
  sa.sa_handler = SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(signal, &sa, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal whose default is to go on (none of the six) ends here
}

void BlockThreadForever() {
  for (;;) pause();
}

void SetFaultAlarm(unsigned seconds) {
  if (seconds > 0) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
  alarm(seconds);
}

void WriteStderr(const char* text) {
  if (!text) return;
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= size_t(n);
  }
}

}  // namespace platform
