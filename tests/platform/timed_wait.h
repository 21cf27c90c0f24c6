// The idle wait timed from outside, with the bounds its tests hold it to: only a wait that
// never ends, or one that spins, breaks them on a loaded machine.
#pragma once
#include <cstdint>

#include "platform/clock.h"
#include "platform/window.h"

namespace timedwait {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kFarNs = 10'000 * kMs;
constexpr uint64_t kPromptNs = 5'000 * kMs;

inline intptr_t Proc(const platform::Message& msg) { return platform::DefWindowProc(msg); }

struct WaitResult {
  bool pending = false;
  uint64_t tookNs = 0;
};
inline WaitResult WaitFor(uint64_t deadlineNs) {
  const uint64_t start = platform::NowNs();
  WaitResult r;
  r.pending = platform::WaitMessageUntil(deadlineNs);
  r.tookNs = platform::NowNs() - start;
  return r;
}

}  // namespace timedwait
