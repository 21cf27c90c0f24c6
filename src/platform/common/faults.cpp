// What both backends share of the fault path: the release mode and the free-lock test.
#include <pthread.h>

#include <atomic>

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

}  // namespace platform
