// The timer service. Slots are handed to the platform's periodic timers (one serialised
// timer thread) or stepped threads; every word the slot functions share with the main
// thread is atomic, and each start of a slot carries a generation so that a thread of
// an earlier start never runs on.
#include "shell/timers.h"

#include "platform/window.h"

TimerServiceState TimerService;
std::array<TimerSlot, kTimerSlotCount> TimerSlots;

namespace {

// In use while its start is under way and the handle is not known yet; the platform
// never hands out 0 as a handle.
constexpr uint32_t kStartingId = 0;
constexpr uint16_t kTickSlot = 5;
constexpr uint32_t kTickPeriodMs = 5;
constexpr uint32_t kPausedIdleMs = 5;

// A thread slot's step argument carries the slot and the generation it was started with.
static_assert(sizeof(uintptr_t) >= 8, "the step argument packs a slot and a generation");
uintptr_t PackStepArg(uint16_t slot, uint32_t generation) {
  return (static_cast<uintptr_t>(generation) << 32) | slot;
}
uint32_t ThreadSlotEntry(uintptr_t arg) {
  return ThreadSlotStep(static_cast<uint16_t>(arg & 0xFFFFu), static_cast<uint32_t>(arg >> 32));
}

void StopHandle(uint32_t kind, uint32_t handle) {
  if (kind == 1)
    platform::StopPeriodic(handle);
  else
    platform::StopThread(handle);
}

// One pass of a wait; true when the wait is to end because the yield reports quit.
bool YieldOnce() {
  if (YieldFn yield = TimerService.yield.load(std::memory_order_acquire)) return yield() != 0;
  platform::SleepMs(1);  // no pump to run: do not spin
  return false;
}

}  // namespace

int32_t InitTimers(YieldFn yield) {
  // A second start must not leave the first one's tick timer running.
  if (TimerService.running.load(std::memory_order_acquire)) CloseTimers();

  for (TimerSlot& s : TimerSlots) {
    s.id.store(kFreeSlotId, std::memory_order_release);
    s.kind.store(0, std::memory_order_relaxed);
    s.busy.store(0, std::memory_order_relaxed);
    s.period.store(0, std::memory_order_relaxed);
    s.thread.store(0, std::memory_order_relaxed);
    s.timer.store(0, std::memory_order_relaxed);
  }
  TimerService.paused.store(0, std::memory_order_relaxed);
  TimerService.tick.store(0, std::memory_order_relaxed);
  TimerService.frameMark.store(0, std::memory_order_relaxed);
  TimerSlots[kTickSlot].function.store(&TickCallback, std::memory_order_release);
  TimerService.yield.store(yield, std::memory_order_release);

  InitClock();
  CalibrateCpuSpeed();
  EndClockPeriod();

  TimerSlot& t = TimerSlots[kTickSlot];
  t.kind.store(1, std::memory_order_relaxed);
  t.generation.fetch_add(1, std::memory_order_acq_rel);
  t.id.store(kStartingId, std::memory_order_release);
  platform::TimerHandle h = platform::StartPeriodic(kTickPeriodMs, &TimerEventProc, kTickSlot);
  if (h == 0) {
    t.id.store(kFreeSlotId, std::memory_order_release);
    t.kind.store(0, std::memory_order_relaxed);
    return 1;
  }
  t.timer.store(h, std::memory_order_relaxed);
  t.id.store(h, std::memory_order_release);
  TimerService.running.store(1, std::memory_order_release);
  return 0;
}

void CloseTimers() {
  if (!TimerService.running.load(std::memory_order_acquire)) return;
  for (uint16_t slot = 0; slot < kTimerSlotCount; ++slot) StopTimerSlot(slot);
  TimerService.running.store(0, std::memory_order_release);
}

int32_t StartTimerSlot(uint16_t slot, uint16_t periodMs, SlotFn function, uint32_t kind) {
  if (!TimerService.running.load(std::memory_order_acquire) || slot >= kTimerSlotCount) return 1;
  TimerSlot& s = TimerSlots[slot];
  s.function.store(function, std::memory_order_release);
  s.kind.store(kind, std::memory_order_relaxed);
  uint32_t generation = s.generation.fetch_add(1, std::memory_order_acq_rel) + 1;
  // In use before the new thread first tests the slot.
  s.id.store(kStartingId, std::memory_order_release);

  uint32_t handle = 0;
  if (kind == 1) {
    handle = platform::StartPeriodic(periodMs, &TimerEventProc, slot);
    if (handle != 0) s.timer.store(handle, std::memory_order_relaxed);
  } else {
    s.period.store(periodMs, std::memory_order_relaxed);
    handle = platform::StartThread(&ThreadSlotEntry, PackStepArg(slot, generation));
    if (handle != 0) s.thread.store(handle, std::memory_order_relaxed);
  }

  uint32_t expected = kStartingId;
  if (handle == 0) {
    if (s.id.compare_exchange_strong(expected, kFreeSlotId, std::memory_order_acq_rel)) {
      s.period.store(0, std::memory_order_relaxed);
      s.kind.store(0, std::memory_order_relaxed);
    }
    return 1;
  }
  if (!s.id.compare_exchange_strong(expected, handle, std::memory_order_acq_rel)) {
    // The slot was stopped before its handle was known: by its own first call, or by an
    // exit path closing the timers. That stop could not reach the new timer or thread,
    // so it is ended here; the start itself did succeed.
    StopHandle(kind, handle);
  }
  return 0;
}

int32_t StopTimerSlot(uint16_t slot) {
  if (!TimerService.running.load(std::memory_order_acquire) || slot >= kTimerSlotCount) return 1;
  TimerSlot& s = TimerSlots[slot];
  // Freeing by exchange lets exactly one of several stoppers (the main thread and an exit
  // path on a slot thread) own the stop.
  uint32_t id = s.id.exchange(kFreeSlotId, std::memory_order_acq_rel);
  if (id == kFreeSlotId) return 1;
  s.generation.fetch_add(1, std::memory_order_acq_rel);
  uint32_t kind = s.kind.load(std::memory_order_relaxed);
  // A start still under way (no handle yet) sees the slot freed and undoes itself.
  if (id != kStartingId) StopHandle(kind, id);
  s.kind.store(0, std::memory_order_relaxed);
  s.busy.store(0, std::memory_order_release);
  s.period.store(0, std::memory_order_relaxed);
  return 0;
}

void PauseTimers(uint16_t mode) {
  if (mode == 0)
    TimerService.paused.store(1, std::memory_order_relaxed);
  else if (mode == 1 || mode == 2)
    TimerService.paused.store(0, std::memory_order_relaxed);
}

namespace {

// The tick the main thread's wait in ticks is waiting for (waits do not nest: the pump does
// not run inside itself).
struct TickWakeState {
  std::atomic<bool> wanted{false};
  std::atomic<uint32_t> target{0};
  std::atomic<uint64_t> lastTickNs{0};   // when the tick last advanced
  std::atomic<uint64_t> sleepsUntil{0};  // the pump's own deadline while it sleeps, else 0
} tickWake;

// A pump whose sleep ends this soon after the tick is not woken for it: the wake costs a
// round trip through the window system, and the sleep's end is late by at most this.
constexpr uint64_t kOwnWakeNs = 1'500'000;
constexpr uint64_t kTickPeriodNs = uint64_t(kTickPeriodMs) * 1'000'000u;

class TickWake {
 public:
  explicit TickWake(uint32_t target) {
    tickWake.target.store(target, std::memory_order_relaxed);
    tickWake.wanted.store(true, std::memory_order_release);
  }
  ~TickWake() { tickWake.wanted.store(false, std::memory_order_release); }
  TickWake(const TickWake&) = delete;
  TickWake& operator=(const TickWake&) = delete;
};

}  // namespace

void Delay(uint32_t ms) {
  uint32_t n = ms / 5;
  if (n == 0 || !TimerService.running.load(std::memory_order_acquire)) return;
  uint32_t target = TimerService.tick.load(std::memory_order_relaxed) + n;
  const TickWake wake(target + 1);
  for (;;) {
    if (TimerService.tick.load(std::memory_order_relaxed) > target) return;
    if (YieldOnce()) return;
  }
}

void MarkTime() {
  TimerService.frameMark.store(TimerService.tick.load(std::memory_order_relaxed),
                               std::memory_order_relaxed);
}

void WaitSinceMark(uint32_t ms) {
  uint32_t n = ms / 5;
  if (n == 0 || !TimerService.running.load(std::memory_order_acquire)) return;
  const TickWake wake(TimerService.frameMark.load(std::memory_order_relaxed) + n + 1);
  for (;;) {
    uint32_t passed = TimerService.tick.load(std::memory_order_relaxed) -
                      TimerService.frameMark.load(std::memory_order_relaxed);
    if (passed > n) return;
    if (YieldOnce()) return;
  }
}

uint64_t ReadCycleCounter() { return platform::NowNs(); }

uint64_t GetClock() {
  if (TimerService.usesPerformanceCounter.load(std::memory_order_relaxed))
    return platform::NowNs();
  return static_cast<uint32_t>(platform::NowNs() / 1'000'000ull);
}

void InitClock() {
  if (TimerService.clockFrequency.load(std::memory_order_relaxed) != ~0ull) return;
  // The monotonic counter is always there, so the millisecond fallback is never needed.
  TimerService.usesPerformanceCounter.store(1, std::memory_order_relaxed);
  TimerService.clockFrequency.store(platform::kCounterPerSecond, std::memory_order_relaxed);
}

// The cycle counter is the monotonic counter itself, whose rate is known: nothing to measure.
void CalibrateCpuSpeed() {
  TimerService.cyclesPerSecond.store(platform::kCounterPerSecond, std::memory_order_relaxed);
}

// No timer resolution was raised, so none is lowered.
void EndClockPeriod() {}

void TickCallback() {
  if (!TimerService.paused.load(std::memory_order_relaxed))
    TimerService.tick.fetch_add(1, std::memory_order_relaxed);
}

void TimerEventProc(uintptr_t slot) {
  if (slot >= kTimerSlotCount) return;
  TimerSlot& s = TimerSlots[slot];
  if (TimerService.paused.load(std::memory_order_relaxed)) return;
  // A stop under way on another thread has freed the slot already.
  if (s.id.load(std::memory_order_acquire) == kFreeSlotId) return;
  // Still running from the previous period (or re-entered): skip, do not queue.
  if (s.busy.exchange(1, std::memory_order_acquire)) return;
  if (SlotFn fn = s.function.load(std::memory_order_acquire)) fn();
  s.busy.store(0, std::memory_order_release);
  // The tick ends the main thread's idle sleep when a wait in ticks has reached its tick;
  // any other wait sleeps at most one tick (its deadline), so it needs no wake.
  if (slot != kTickSlot) return;
  const uint64_t now = platform::NowNs();
  tickWake.lastTickNs.store(now, std::memory_order_relaxed);
  if (tickWake.wanted.load(std::memory_order_acquire) &&
      int32_t(TimerService.tick.load(std::memory_order_relaxed) -
              tickWake.target.load(std::memory_order_relaxed)) >= 0) {
    const uint64_t until = tickWake.sleepsUntil.load(std::memory_order_acquire);
    if (until == 0 || until > now + kOwnWakeNs) platform::WakeMessageWait();
  }
}

uint64_t TickWaitDeadline() {
  if (!tickWake.wanted.load(std::memory_order_acquire) ||
      TimerService.paused.load(std::memory_order_relaxed))
    return 0;
  const uint64_t now = platform::NowNs();
  const int32_t ahead = int32_t(tickWake.target.load(std::memory_order_relaxed) -
                                TimerService.tick.load(std::memory_order_relaxed));
  if (ahead <= 0) return now;
  // The ticks come on a fixed schedule, so the one waited for is as far after the last as
  // the count says. A tick already late (a loaded machine) wakes the pump itself.
  const uint64_t at =
      tickWake.lastTickNs.load(std::memory_order_relaxed) + uint64_t(ahead) * kTickPeriodNs;
  return at > now ? at : now + kTickPeriodNs;
}

void NoteIdleSleep(uint64_t untilNs) {
  tickWake.sleepsUntil.store(untilNs, std::memory_order_release);
}

uint32_t ThreadSlotStep(uint16_t slot, uint32_t generation) {
  if (slot >= kTimerSlotCount) return platform::kStepDone;
  TimerSlot& s = TimerSlots[slot];
  if (s.generation.load(std::memory_order_acquire) != generation ||
      s.id.load(std::memory_order_acquire) == kFreeSlotId ||
      s.busy.load(std::memory_order_acquire))
    return platform::kStepDone;
  // Thread slots idle in short sleeps while paused, so they take up again soon after.
  if (TimerService.paused.load(std::memory_order_relaxed)) return kPausedIdleMs;

  uint64_t start = ReadCycleCounter();
  s.start.store(start, std::memory_order_relaxed);
  if (SlotFn fn = s.function.load(std::memory_order_acquire)) fn();
  uint64_t perSecond = TimerService.cyclesPerSecond.load(std::memory_order_relaxed);
  if (perSecond == 0) perSecond = platform::kCounterPerSecond;
  uint64_t elapsedMs = (ReadCycleCounter() - start) * 1000 / perSecond;
  int64_t period = s.period.load(std::memory_order_relaxed);
  // Sleep only for what is left of the period; a call that overran goes again at once.
  if (period > static_cast<int64_t>(elapsedMs)) return static_cast<uint32_t>(period - elapsedMs);
  return 0;
}
