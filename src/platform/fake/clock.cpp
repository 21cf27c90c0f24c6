// Test backend of the clock: a manual time line in whole milliseconds. Periodic callbacks
// and thread steps run on the caller's stack when time is advanced, so every run of a
// test is the same.
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/fake/internal.h"

namespace {

constexpr uint64_t kNsPerMs = 1'000'000ull;
constexpr uint32_t kReservedHandle = 0x12345678u;  // the timer service's free-slot marker
constexpr uint64_t kNever = ~0ull;

struct Entry {
  uint32_t handle = 0;
  bool periodic = false;
  uint32_t periodMs = 0;
  platform::PeriodicFn fn = nullptr;
  platform::StepFn step = nullptr;
  uintptr_t arg = 0;
  uint64_t dueMs = 0;
  uint64_t order = 0;        // start order, breaks ties of due time
  uint64_t lastStartMs = kNever;  // a thread runs at most once per processed ms
  bool running = false;
  bool ended = false;        // stopped or done; removed once it is not running
};

struct TimeLine {
  uint64_t nowMs = 0;
  uint32_t lastHandle = 0;
  uint64_t starts = 0;
  // Entries are held by pointer so that the ones running further up the stack stay put
  // while callbacks start and stop others.
  std::vector<std::unique_ptr<Entry>> entries;
  std::vector<const Entry*> running;  // innermost last: which "thread" the caller is on
};
TimeLine tl;

uint32_t NextHandle() {
  do {
    ++tl.lastHandle;
  } while (tl.lastHandle == 0 || tl.lastHandle == kReservedHandle);
  return tl.lastHandle;
}

Entry* Find(uint32_t handle, bool periodic) {
  for (auto& e : tl.entries)
    if (e->handle == handle && e->periodic == periodic && !e->ended) return e.get();
  return nullptr;
}

void Remove(const Entry* entry) {
  auto it = std::find_if(tl.entries.begin(), tl.entries.end(),
                         [&](const std::unique_ptr<Entry>& e) { return e.get() == entry; });
  if (it != tl.entries.end()) tl.entries.erase(it);
}

void End(Entry* e) {
  e->ended = true;
  if (!e->running) Remove(e);
}

// The earliest due entry of the given kind that may run now, or null.
Entry* NextDue(bool periodic) {
  Entry* best = nullptr;
  for (auto& p : tl.entries) {
    Entry* e = p.get();
    if (e->periodic != periodic || e->ended || e->running || e->dueMs > tl.nowMs) continue;
    if (!periodic && e->lastStartMs == tl.nowMs) continue;
    if (!best || e->dueMs < best->dueMs || (e->dueMs == best->dueMs && e->order < best->order))
      best = e;
  }
  return best;
}

void RunPeriodic(Entry* e) {
  e->running = true;
  tl.running.push_back(e);
  e->fn(e->arg);
  tl.running.pop_back();
  e->running = false;
  if (e->ended) {
    Remove(e);
    return;
  }
  // A callback that came late (time moved on while it ran) skips the periods it missed.
  do {
    e->dueMs += e->periodMs;
  } while (e->dueMs <= tl.nowMs);
}

void RunStep(Entry* e) {
  e->running = true;
  e->lastStartMs = tl.nowMs;
  tl.running.push_back(e);
  uint32_t sleepMs = e->step(e->arg);
  tl.running.pop_back();
  e->running = false;
  if (sleepMs == platform::kStepDone) e->ended = true;
  if (e->ended) {
    Remove(e);
    return;
  }
  e->dueMs = tl.nowMs + sleepMs;
}

// Runs what is due now. Work inside a callback or step can carry time past the end of
// the advance that is processing this ms; that advance then ends there, so a thread
// whose work outlasts its period cannot keep it going for ever.
void ProcessCurrentMs(uint64_t endMs) {
  while (tl.nowMs <= endMs) {
    Entry* e = NextDue(true);
    if (!e) break;
    RunPeriodic(e);
  }
  while (tl.nowMs <= endMs) {
    Entry* e = NextDue(false);
    if (!e) break;
    RunStep(e);
  }
}

}  // namespace

namespace fake {

void ResetClock() { tl = TimeLine{}; }

void Advance(uint32_t ms) {
  const uint64_t endMs = tl.nowMs + ms;
  while (tl.nowMs < endMs) {
    ++tl.nowMs;
    ProcessCurrentMs(endMs);
  }
}

uint64_t NowMs() { return tl.nowMs; }

size_t PeriodicCount() {
  return std::count_if(tl.entries.begin(), tl.entries.end(),
                       [](const std::unique_ptr<Entry>& e) { return e->periodic && !e->ended; });
}

size_t ThreadCount() {
  return std::count_if(tl.entries.begin(), tl.entries.end(),
                       [](const std::unique_ptr<Entry>& e) { return !e->periodic && !e->ended; });
}

}  // namespace fake

namespace platform {

uint64_t NowNs() { return tl.nowMs * kNsPerMs; }

void SleepMs(uint32_t ms) { fake::Advance(ms); }

TimerHandle StartPeriodic(uint32_t periodMs, PeriodicFn fn, uintptr_t user) {
  if (!fn || periodMs == 0) return 0;
  auto e = std::make_unique<Entry>();
  e->handle = NextHandle();
  e->periodic = true;
  e->periodMs = periodMs;
  e->fn = fn;
  e->arg = user;
  e->dueMs = tl.nowMs + periodMs;
  e->order = tl.starts++;
  TimerHandle h = e->handle;
  tl.entries.push_back(std::move(e));
  return h;
}

void StopPeriodic(TimerHandle timer) {
  if (Entry* e = Find(timer, true)) End(e);
}

bool OnTimerThread() { return !tl.running.empty() && tl.running.back()->periodic; }

ThreadHandle StartThread(StepFn step, uintptr_t arg) {
  if (!step) return 0;
  auto e = std::make_unique<Entry>();
  e->handle = NextHandle();
  e->step = step;
  e->arg = arg;
  e->dueMs = tl.nowMs + 1;
  e->order = tl.starts++;
  ThreadHandle h = e->handle;
  tl.entries.push_back(std::move(e));
  return h;
}

void StopThread(ThreadHandle thread) {
  if (Entry* e = Find(thread, false)) End(e);
}

bool OnThread(ThreadHandle thread) {
  return thread != 0 && !tl.running.empty() && !tl.running.back()->periodic &&
         tl.running.back()->handle == thread;
}

}  // namespace platform
