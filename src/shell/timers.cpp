// The timer service. Slots are handed to the platform's periodic timers (one serialised
// timer thread) or stepped threads; every word the slot functions share with the main
// thread is atomic, and each start of a slot carries a generation so that a thread of
// an earlier start never runs on.
//
// The 5 ms tick is read off the clock rather than counted by a timer of its own: only the
// waits and the film player read it, each when it needs the value, and a timer 200 times a
// second was most of what the timer thread cost an idle game. It counts the clock's whole
// 5 ms periods since the start, less the time paused.
#include "shell/timers.h"

#include "platform/window.h"

TimerServiceState TimerService;
std::array<TimerSlot, kTimerSlotCount> TimerSlots;

namespace {

// In use while its start is under way and the handle is not known yet; the platform
// never hands out 0 as a handle.
constexpr uint32_t kStartingId = 0;
constexpr uint64_t kTickPeriodNs = 5'000'000;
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
  // A second start begins the tick again.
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
  TimerService.heldTick.store(0, std::memory_order_relaxed);
  TimerService.frameMark.store(0, std::memory_order_relaxed);
  TimerService.yield.store(yield, std::memory_order_release);

  InitClock();
  CalibrateCpuSpeed();
  EndClockPeriod();

  TimerService.tickOrigin.store(platform::NowNs(), std::memory_order_relaxed);
  TimerService.running.store(1, std::memory_order_release);
  return 0;
}

void CloseTimers() {
  if (!TimerService.running.load(std::memory_order_acquire)) return;
  for (uint16_t slot = 0; slot < kTimerSlotCount; ++slot) StopTimerSlot(slot);
  TimerService.heldTick.store(CurrentTick(), std::memory_order_relaxed);
  TimerService.running.store(0, std::memory_order_release);
}

namespace {
// The clock's whole tick periods from the origin to now.
uint64_t PeriodsSince(uint64_t origin, uint64_t now) {
  return now > origin ? (now - origin) / kTickPeriodNs : 0;
}
}  // namespace

uint32_t CurrentTick() {
  if (!TimerService.running.load(std::memory_order_acquire) ||
      TimerService.paused.load(std::memory_order_acquire))
    return TimerService.heldTick.load(std::memory_order_relaxed);
  return static_cast<uint32_t>(
      PeriodsSince(TimerService.tickOrigin.load(std::memory_order_relaxed), platform::NowNs()));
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
  if (mode == 0) {
    if (TimerService.paused.load(std::memory_order_acquire)) return;
    // The tick stands where it is until the resume.
    TimerService.heldTick.store(CurrentTick(), std::memory_order_relaxed);
    TimerService.paused.store(1, std::memory_order_release);
  } else if (mode == 1 || mode == 2) {
    if (!TimerService.paused.load(std::memory_order_acquire)) return;
    // It goes on from there: the next tick comes a period after the resume.
    const uint64_t held = uint64_t(TimerService.heldTick.load(std::memory_order_relaxed)) *
                          kTickPeriodNs;
    const uint64_t now = platform::NowNs();
    TimerService.tickOrigin.store(now > held ? now - held : 0, std::memory_order_relaxed);
    TimerService.paused.store(0, std::memory_order_release);
  }
}

namespace {

// The tick the main thread's wait in ticks is waiting for (waits do not nest: the pump does
// not run inside itself).
struct TickWaitState {
  std::atomic<bool> wanted{false};
  std::atomic<uint32_t> target{0};
} tickWait;

class TickWait {
 public:
  explicit TickWait(uint32_t target) {
    tickWait.target.store(target, std::memory_order_relaxed);
    tickWait.wanted.store(true, std::memory_order_release);
  }
  ~TickWait() { tickWait.wanted.store(false, std::memory_order_release); }
  TickWait(const TickWait&) = delete;
  TickWait& operator=(const TickWait&) = delete;
};

}  // namespace

void Delay(uint32_t ms) {
  uint32_t n = ms / 5;
  if (n == 0 || !TimerService.running.load(std::memory_order_acquire)) return;
  uint32_t target = CurrentTick() + n;
  const TickWait wait(target + 1);
  for (;;) {
    if (CurrentTick() > target) return;
    if (YieldOnce()) return;
  }
}

void MarkTime() {
  TimerService.frameMark.store(CurrentTick(), std::memory_order_relaxed);
}

void WaitSinceMark(uint32_t ms) {
  uint32_t n = ms / 5;
  if (n == 0 || !TimerService.running.load(std::memory_order_acquire)) return;
  const TickWait wait(TimerService.frameMark.load(std::memory_order_relaxed) + n + 1);
  for (;;) {
    uint32_t passed = CurrentTick() - TimerService.frameMark.load(std::memory_order_relaxed);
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
}

uint64_t TickWaitDeadline() {
  if (!tickWait.wanted.load(std::memory_order_acquire) ||
      !TimerService.running.load(std::memory_order_acquire) ||
      TimerService.paused.load(std::memory_order_acquire))
    return 0;
  const uint64_t now = platform::NowNs();
  const uint64_t origin = TimerService.tickOrigin.load(std::memory_order_relaxed);
  const uint64_t periods = PeriodsSince(origin, now);
  const int32_t ahead =
      int32_t(tickWait.target.load(std::memory_order_relaxed) - static_cast<uint32_t>(periods));
  if (ahead <= 0) return now;
  // The tick waited for comes at the start of its period on the clock.
  return origin + (periods + uint64_t(ahead)) * kTickPeriodNs;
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
