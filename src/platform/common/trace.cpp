#include "platform/trace.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {
std::atomic<bool> tracing{false};
std::mutex traceMutex;
}  // namespace

void Trace(const std::string& entry) {
  if (!tracing.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(traceMutex);
  TraceLog().push_back(entry);
}

bool TracingOn() { return tracing.load(std::memory_order_relaxed); }

void SetTracing(bool on) { tracing.store(on, std::memory_order_relaxed); }

std::vector<std::string>& TraceLog() {
  static std::vector<std::string> log;
  return log;
}

}  // namespace platform
