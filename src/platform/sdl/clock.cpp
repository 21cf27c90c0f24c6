// Real backend of the clock: CLOCK_MONOTONIC, one timer thread that runs every periodic
// callback in turn, and one std::thread per stepped thread.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

namespace platform {
namespace {

constexpr uint64_t kNsPerMs = 1'000'000ull;
constexpr uint32_t kReservedHandle = 0x12345678u;  // the timer service's free-slot marker

std::atomic<uint32_t> lastHandle{0};

uint32_t NextHandle() {
  for (;;) {
    uint32_t h = lastHandle.fetch_add(1, std::memory_order_relaxed) + 1;
    if (h != 0 && h != kReservedHandle) return h;
  }
}

// ---- periodic timers ----

struct Periodic {
  TimerHandle handle;
  uint64_t periodNs;
  PeriodicFn fn;
  uintptr_t user;
  uint64_t dueNs;
  uint64_t order;  // start order, breaks ties of due time
};

struct TimerThread {
  std::mutex m;
  std::condition_variable wake;      // a timer was added
  std::condition_variable finished;  // a callback returned
  std::vector<Periodic> timers;
  TimerHandle running = 0;           // the timer whose callback runs now
  uint64_t starts = 0;
  bool started = false;
};

// Never destroyed: the timer thread lives until the process ends, past static destruction.
TimerThread& Timers() {
  static TimerThread* t = new TimerThread;
  return *t;
}

thread_local bool onTimerThread = false;

// The shortest period among the timers (not empty): the one whose wakes the others ride.
uint64_t ShortestPeriod(const std::vector<Periodic>& timers) {
  return std::min_element(timers.begin(), timers.end(), [](const Periodic& a, const Periodic& b) {
           return a.periodNs < b.periodNs;
         })->periodNs;
}

void TimerLoop() {
  onTimerThread = true;
  GiveThreadAltStack();  // a fault in a callback reaches the crash handler
  TimerThread& t = Timers();
  std::unique_lock<std::mutex> lock(t.m);
  bool awakeForATimer = false;  // a callback ran since the thread last slept
  for (;;) {
    if (t.timers.empty()) {
      t.wake.wait(lock);
      awakeForATimer = false;
      continue;
    }
    auto byDue = [](const Periodic& a, const Periodic& b) {
      return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.order < b.order;
    };
    auto next = std::min_element(t.timers.begin(), t.timers.end(), byDue);
    uint64_t now = NowNs();
    // Every wake costs a switch into the thread and out again. A timer of a longer period
    // than the shortest one's runs at that one's wakes: at the wake before its time when
    // that comes less than a quarter of its period early, else at the wake after it when
    // that comes less than a quarter of its period late. Its own schedule stays as it was,
    // so its calls keep their number; each comes a little early or late.
    uint64_t wakeAt = next->dueNs;
    const uint64_t shortest = ShortestPeriod(t.timers);
    if (next->periodNs > shortest) {
      const uint64_t slack = next->periodNs / 4;
      uint64_t baseDue = UINT64_MAX;
      for (const Periodic& p : t.timers)
        if (p.periodNs == shortest) baseDue = std::min(baseDue, p.dueNs);
      if (awakeForATimer && next->dueNs <= now + slack)
        wakeAt = now;
      else if (baseDue > next->dueNs && baseDue - next->dueNs <= slack)
        wakeAt = baseDue;
    }
    if (wakeAt > now) {
      // Woken early by a new timer, the earliest deadline is found again.
      t.wake.wait_for(lock, std::chrono::nanoseconds(wakeAt - now));
      awakeForATimer = false;
      continue;
    }
    TimerHandle handle = next->handle;
    PeriodicFn fn = next->fn;
    uintptr_t user = next->user;
    t.running = handle;
    lock.unlock();
    fn(user);
    lock.lock();
    awakeForATimer = true;
    t.running = 0;
    t.finished.notify_all();
    auto it = std::find_if(t.timers.begin(), t.timers.end(),
                           [&](const Periodic& p) { return p.handle == handle; });
    if (it == t.timers.end()) continue;  // stopped while it ran
    // Periods missed while this or another callback ran late are skipped, not made up. A
    // timer that rides another's wakes may be called up to a quarter of its period early, so
    // after a late call its next time must lie more than half a period ahead; else the two
    // calls would come back to back.
    const uint64_t margin = it->periodNs > ShortestPeriod(t.timers) ? it->periodNs / 2 : 0;
    it->dueNs += it->periodNs;
    const uint64_t after = NowNs() + margin;
    if (it->dueNs <= after) it->dueNs += ((after - it->dueNs) / it->periodNs + 1) * it->periodNs;
  }
}

// ---- stepped threads ----

struct SteppedThread {
  ThreadHandle handle = 0;
  StepFn step = nullptr;
  uintptr_t arg = 0;
  std::thread thread;  // touched only under the table's lock
  std::condition_variable wake;
  bool stop = false;
  bool ended = false;
};

struct ThreadTable {
  std::mutex m;
  std::map<ThreadHandle, std::shared_ptr<SteppedThread>> threads;
};

ThreadTable& Threads() {
  static ThreadTable* t = new ThreadTable;
  return *t;
}

thread_local ThreadHandle currentThread = 0;

void ThreadBody(std::shared_ptr<SteppedThread> self) {
  currentThread = self->handle;
  GiveThreadAltStack();  // a fault, a stack overflow too, reaches the crash handler
  ThreadTable& table = Threads();
  // Taking the lock first also waits until StartThread has filled in the entry.
  std::unique_lock<std::mutex> lock(table.m);
  while (!self->stop) {
    lock.unlock();
    uint32_t sleepMs = self->step(self->arg);
    lock.lock();
    if (sleepMs == kStepDone) break;
    if (sleepMs > 0)
      self->wake.wait_for(lock, std::chrono::milliseconds(sleepMs), [&] { return self->stop; });
  }
  self->ended = true;
}

}  // namespace

uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepMs(uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

TimerHandle StartPeriodic(uint32_t periodMs, PeriodicFn fn, uintptr_t user) {
  if (!fn || periodMs == 0) return 0;
  TimerThread& t = Timers();
  std::lock_guard<std::mutex> lock(t.m);
  if (!t.started) {
    try {
      std::thread(TimerLoop).detach();
    } catch (const std::system_error&) {
      return 0;
    }
    t.started = true;
  }
  TimerHandle h = NextHandle();
  uint64_t period = static_cast<uint64_t>(periodMs) * kNsPerMs;
  uint64_t due = NowNs() + period;
  // On the phase of a timer whose period divides this one, so that the two share the
  // thread's wakes (two 5 ms timers out of phase would wake it every 2.5 ms on average): the
  // first call then comes between one and two periods from now.
  for (const Periodic& p : t.timers) {
    if (p.periodNs == 0 || period % p.periodNs != 0) continue;
    if (p.dueNs < due) due = p.dueNs + (due - p.dueNs + period - 1) / period * period;
    else due = p.dueNs;
    break;
  }
  t.timers.push_back({h, period, fn, user, due, t.starts++});
  t.wake.notify_one();
  return h;
}

void StopPeriodic(TimerHandle timer) {
  if (timer == 0) return;
  TimerThread& t = Timers();
  std::unique_lock<std::mutex> lock(t.m, std::defer_lock);
  // After a fault the thread holding the table, or a callback, may never go on.
  if (!FaultRelease())
    lock.lock();
  else if (!lock.try_lock())
    return;
  std::erase_if(t.timers, [&](const Periodic& p) { return p.handle == timer; });
  // A callback stopping a timer cannot wait for itself (or for anything on its thread).
  if (onTimerThread || FaultRelease()) return;
  t.finished.wait(lock, [&] { return t.running != timer; });
}

bool OnTimerThread() { return onTimerThread; }

ThreadHandle StartThread(StepFn step, uintptr_t arg) {
  if (!step) return 0;
  auto entry = std::make_shared<SteppedThread>();
  entry->step = step;
  entry->arg = arg;
  ThreadTable& table = Threads();
  std::vector<std::thread> ended;
  ThreadHandle h = 0;
  {
    std::lock_guard<std::mutex> lock(table.m);
    // Threads whose step ended them and that nobody stopped are joined here.
    for (auto it = table.threads.begin(); it != table.threads.end();) {
      if (it->second->ended) {
        ended.push_back(std::move(it->second->thread));
        it = table.threads.erase(it);
      } else {
        ++it;
      }
    }
    entry->handle = NextHandle();
    try {
      entry->thread = std::thread(ThreadBody, entry);
      h = entry->handle;
      table.threads.emplace(h, entry);
    } catch (const std::system_error&) {
      h = 0;
    }
  }
  for (std::thread& t : ended)
    if (t.joinable()) t.join();
  return h;
}

void StopThread(ThreadHandle thread) {
  if (thread == 0) return;
  ThreadTable& table = Threads();
  std::thread t;
  const bool fault = FaultRelease();
  {
    std::unique_lock<std::mutex> lock(table.m, std::defer_lock);
    if (!fault)
      lock.lock();
    else if (!lock.try_lock())
      return;  // after a fault, held by a thread that may never let go
    auto it = table.threads.find(thread);
    if (it == table.threads.end()) return;
    it->second->stop = true;
    it->second->wake.notify_all();
    t = std::move(it->second->thread);
    table.threads.erase(it);
  }
  // From its own step the thread cannot be joined; it ends when the step returns. After a
  // fault it is not waited for either: its step may wait for the faulting thread.
  if (currentThread == thread || fault) {
    t.detach();
    return;
  }
  if (t.joinable()) t.join();
}

bool OnThread(ThreadHandle thread) { return thread != 0 && currentThread == thread; }

}  // namespace platform
