// A program that installs the crash handler and then faults as its argument says; the
// driver (crash_test.cpp) runs it in a scratch folder and reads what it left behind.
// Built without the sanitizers: their handlers would take the signals first.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/window.h"
#include "shell/crash.h"
#include "shell/timers.h"

// Opening the report says so on standard error, so that a test sees what the handler wrote
// there before it. With VQ_CRASH_STUCK_REPORT set, the open never returns, as on a file
// system that hangs: the handler's alarm is what ends the process then. With
// VQ_CRASH_REFUSE_REPORT set, it fails as in a folder the user cannot write.
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const auto real = reinterpret_cast<FILE* (*)(const char*, const char*)>(
      dlsym(RTLD_NEXT, "fopen"));
  const size_t n = path ? std::strlen(path) : 0;
  if (n >= 13 && std::strcmp(path + n - 13, "voskerror.log") == 0) {
    static const char opening[] = "crash_child: opening voskerror.log\n";
    const ssize_t said = write(STDERR_FILENO, opening, sizeof opening - 1);
    (void)said;
    if (getenv("VQ_CRASH_STUCK_REPORT"))
      for (;;) pause();
    if (getenv("VQ_CRASH_REFUSE_REPORT")) {
      errno = EACCES;
      return nullptr;
    }
  }
  return real(path, mode);
}

namespace {

volatile int* volatile nowhere = nullptr;
volatile int sink = 0;

// While set, the main thread's next write to the X server or read from it faults inside the
// X library, which then holds its connection's lock.
std::atomic<bool> faultInX{false};
pthread_t mainThread;

void FaultIfAsked() {
  if (!faultInX.load() || !pthread_equal(pthread_self(), mainThread)) return;
  faultInX = false;
  sink = *nowhere;
}

}  // namespace

extern "C" ssize_t recvmsg(int fd, struct msghdr* msg, int flags) {
  static const auto real = reinterpret_cast<ssize_t (*)(int, struct msghdr*, int)>(
      dlsym(RTLD_NEXT, "recvmsg"));
  FaultIfAsked();
  return real(fd, msg, flags);
}

// The X library reads replies and events with the one above and writes its requests with
// these two (the link exports all three to it).
extern "C" ssize_t sendmsg(int fd, const struct msghdr* msg, int flags) {
  static const auto real = reinterpret_cast<ssize_t (*)(int, const struct msghdr*, int)>(
      dlsym(RTLD_NEXT, "sendmsg"));
  FaultIfAsked();
  return real(fd, msg, flags);
}

extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
  static const auto real = reinterpret_cast<ssize_t (*)(int, const struct iovec*, int)>(
      dlsym(RTLD_NEXT, "writev"));
  FaultIfAsked();
  return real(fd, iov, count);
}

namespace {
volatile int zero = 0;
volatile int seven = 7;
volatile bool deeper = true;  // always: the compiler cannot know it

[[noreturn]] void WaitForTheEnd() {
  for (;;) platform::SleepMs(1000);
}

void NullRead() { sink = *nowhere; }

void Divide() { sink = seven / zero; }

// Deep enough frames that no optimiser folds them; each touches its own bytes.
uint32_t Recurse(uint32_t depth) {
  volatile char frame[512];
  frame[0] = char(depth);
  return deeper ? Recurse(depth + 1) + uint32_t(frame[0]) : 0;
}

uint32_t OverflowStep(uintptr_t) {
  sink = int(Recurse(0));
  return platform::kStepDone;
}

void FaultingSlot() { NullRead(); }

void OverflowingSlot() { sink = int(Recurse(0)); }

// A slot thread that waits for good, as one waiting for what the faulting thread holds.
std::atomic<bool> slotWaits{false};
void WaitingSlot() {
  slotWaits = true;
  for (;;) pause();
}

// Faults once the crash sequence of another thread's fault runs.
uint32_t SecondFaultStep(uintptr_t) {
  if (!CrashState.entered.load()) return 1;
  NullRead();
  return platform::kStepDone;
}

// A buffer of the real mixer, locked: its mutex stays held by this thread.
void HoldTheMixer() {
  platform::AudioBufferDesc desc;
  desc.bytes = 4096;
  platform::AudioBufferId id = platform::kNoAudioBuffer;
  if (platform::CreateAudioBuffer(desc, id) != platform::AudioResult::Ok) {
    std::fputs("crash_child: no audio buffer\n", stderr);
    std::exit(3);
  }
  // The device runs: its callback takes the mixer's mutex for every mix.
  if (platform::PlayPrimaryAudio() != platform::AudioResult::Ok) std::exit(3);
  platform::SleepMs(50);
  platform::AudioLock lock;
  if (platform::LockAudioBuffer(id, 0, 1024, lock) != platform::AudioResult::Ok) {
    std::fputs("crash_child: no lock\n", stderr);
    std::exit(3);
  }
  // Time for the next mix to come and wait for the mutex (a mix is due every 12 ms), so
  // that closing the device would wait for that callback. The handler never waits for it.
  platform::SleepMs(200);
}

intptr_t WindowProc(const platform::Message& msg) { return platform::DefWindowProc(msg); }

void Pump() {
  platform::Message m;
  while (platform::PeekMessage(m)) {
    platform::GetMessage(m);
    platform::DispatchMessage(m);
  }
}

// The game's display in a window, presenting, holding the single-instance lock; the main
// thread faults inside the X library during a present. In "present-box-display" the box's
// own process finds VQ_CRASH_BOX_DISPLAY as its display (none when it is empty). In
// "pump-window" and "pump-full" the fault comes inside the X library while the message pump
// reads or writes the connection, outside any drawing, in a window or full screen. In
// "present-wait" nothing faults: the main thread presents until another process sends the
// fault signal.
[[noreturn]] void FaultInXCall(const std::string& mode) {
  mainThread = pthread_self();
  if (platform::CreateInstanceLock("vq_crash_child") != platform::InstanceLock::Created) {
    std::fputs("crash_child: no instance lock\n", stderr);
    std::exit(3);
  }
  if (!platform::CreateMainWindow("vq_crash_child", 640, 480, WindowProc)) std::exit(3);
  platform::ShowMainWindow();
  const uint32_t flags = mode == "pump-full" ? 2u : 1u;
  const bool inPump = mode.rfind("pump", 0) == 0;
  if (EnumDirectDrawDevices(1, nullptr) != 0 ||
      SetupDisplay(flags, 640, 480, 16, 640, 480, 0) != 0) {
    std::fputs("crash_child: no display\n", stderr);
    std::exit(3);
  }
  if (mode == "present-box-display") {
    const char* display = getenv("VQ_CRASH_BOX_DISPLAY");
    if (display && *display)
      setenv("DISPLAY", display, 1);
    else
      unsetenv("DISPLAY");
  }
  // Each frame changes a pixel, as a film's frames do: a view that did not change since the
  // last present is not sent to the X server again, and the fault needs a write to it.
  uint16_t shade = 0;
  bool armed = false;
  auto frame = [&shade, &armed, inPump] {
    faultInX = armed && inPump;
    Pump();
    faultInX = armed && !inPump;
    if (DisplayState.ScreenPixels) {
      DisplayState.ScreenPixels[0] = ++shade;
      MarkScreenRows(0, 1);
    }
    ShowScreen(1);
  };
  // Shown for a while first, as a film is, then the fault.
  for (int n = 0; n < 20; ++n) {
    frame();
    platform::SleepMs(10);
  }
  // VQ_CRASH_READY names it where the current folder takes no file.
  const char* readyPath = getenv("VQ_CRASH_READY");
  if (std::FILE* ready = std::fopen(readyPath && *readyPath ? readyPath : "ready", "w"))
    std::fclose(ready);
  armed = mode != "present-wait";
  faultInX = armed && !inPump;
  for (;;) frame();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string mode = argv[1];
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the tests fault on purpose: no core files
  if (mode == "main-overflow") {
    // A stack without a limit would grow into the heap first: 8 MB, as on most machines.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > (8u << 20)) {
      stack.rlim_cur = 8u << 20;
      setrlimit(RLIMIT_STACK, &stack);
    }
  }
  InstallCrashHandler();

  if (mode.rfind("present", 0) == 0 || mode.rfind("pump", 0) == 0) FaultInXCall(mode);
  if (mode == "null-read") NullRead();
  if (mode == "divide") Divide();
  if (mode == "abort") std::abort();
  if (mode == "wait") {
    // Until another process sends a fault signal: "ready" says the handler is in place.
    if (std::FILE* ready = std::fopen("ready", "w")) std::fclose(ready);
    WaitForTheEnd();
  }
  if (mode == "timer") {
    if (InitTimers(nullptr) != 0) return 3;
    if (StartTimerSlot(1, 5, &FaultingSlot, 1) != 0) return 3;
    WaitForTheEnd();
  }
  if (mode == "timer-overflow") {
    if (InitTimers(nullptr) != 0) return 3;
    if (StartTimerSlot(1, 5, &OverflowingSlot, 1) != 0) return 3;
    WaitForTheEnd();
  }
  if (mode == "waiting-slot") {
    if (InitTimers(nullptr) != 0) return 3;
    if (StartTimerSlot(3, 5, &WaitingSlot, 2) != 0) return 3;
    while (!slotWaits) platform::SleepMs(1);
    NullRead();
  }
  if (mode == "second-fault") {
    if (platform::StartThread(&SecondFaultStep, 0) == 0) return 3;
    Divide();
  }
  if (mode == "main-overflow") sink = int(Recurse(0));
  if (mode == "overflow") {
    if (platform::StartThread(&OverflowStep, 0) == 0) return 3;
    WaitForTheEnd();
  }
  if (mode == "mixer") {
    if (InitTimers(nullptr) != 0) return 3;
    if (InitSound(0, nullptr, 44100) != 0) {
      std::fputs("crash_child: no sound device\n", stderr);
      return 3;
    }
    HoldTheMixer();
    NullRead();
  }
  if (mode == "in-handler") {
    // A file slot whose stream is garbage: closing it after the report faults again.
    FileSlot& slot = FileSlots[FileSlots.size() - 1];
    slot.inUse = 1;
    slot.stream = reinterpret_cast<std::FILE*>(uintptr_t{0x10});
    Divide();
  }
  std::fprintf(stderr, "crash_child: mode %s did not fault\n", mode.c_str());
  return 4;
}
