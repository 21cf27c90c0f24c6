// What both backends share of the fault path: the release mode, the free-lock test and the
// loaded file of a code address.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "platform/process.h"

namespace platform {
namespace {
std::atomic<bool> releasing{false};
}  // namespace

void SetFaultRelease(bool on) { releasing.store(on); }
bool FaultRelease() { return releasing.load(); }

bool TryLockFree(std::recursive_mutex& mutex) {
  if (!mutex.try_lock()) return false;
#ifdef __GLIBC__
  // glibc keeps the recursion count in the mutex: above 1, this thread held it already.
  if (mutex.native_handle()->__data.__count > 1) {
    mutex.unlock();
    return false;
  }
#endif
  return true;
}

void FindCodeObject(uint64_t address, CodeObject& out) {
  out = CodeObject{};
  Dl_info info{};
  if (address == 0 || dladdr(reinterpret_cast<void*>(uintptr_t(address)), &info) == 0 ||
      !info.dli_fbase)
    return;
  out.found = true;
  // This function is part of the program itself, whichever backend it is linked with.
  Dl_info own{};
  out.ownProgram = dladdr(reinterpret_cast<void*>(&FindCodeObject), &own) != 0 &&
                   own.dli_fbase == info.dli_fbase;
  std::snprintf(out.path, sizeof out.path, "%s",
                info.dli_fname && *info.dli_fname ? info.dli_fname : "?");
  out.offset = address - uint64_t(reinterpret_cast<uintptr_t>(info.dli_fbase));
  if (info.dli_sname && info.dli_saddr)
    std::snprintf(out.function, sizeof out.function, "%s", info.dli_sname);
}

}  // namespace platform
