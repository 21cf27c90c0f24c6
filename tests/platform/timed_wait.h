// The idle wait timed from outside, with the bounds its tests hold it to: only a wait that
// never ends, or one that spins, breaks them on a loaded machine.
#pragma once
#include <atomic>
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

// Calls of the timer callbacks below since the count was last cleared.
inline std::atomic<int> timerCalls{0};

// Another thread's wake or post, once the main thread is inside the wait (or about to be:
// a wake that comes first ends the next wait at once, which a test cannot tell apart).
inline void WakeOrPostOnce(uintptr_t post) {
  if (timerCalls.fetch_add(1) != 0) return;
  if (post)
    platform::PostMessage({platform::MsgKind::RButtonDown, 0, 3, 4});
  else
    platform::WakeMessageWait();
}

// A far wait that a timer thread's post (a right button's press) or wake ends; `started`
// false when the timer could not start.
struct WakeResult : WaitResult {
  bool started = false;
};
inline WakeResult WaitForAWakeOrAPost(bool post) {
  timerCalls = 0;
  WakeResult r;
  const platform::TimerHandle t = platform::StartPeriodic(20, &WakeOrPostOnce, post ? 1 : 0);
  if (t == 0) return r;
  r.started = true;
  static_cast<WaitResult&>(r) = WaitFor(platform::NowNs() + kFarNs);
  platform::StopPeriodic(t);
  return r;
}

}  // namespace timedwait
