// Time and threads: a monotonic nanosecond counter, sleeps, periodic callbacks on one
// serialised timer thread, and stepped threads.
#pragma once
#include <cstdint>

namespace platform {

// The counter runs at this rate; it serves as the program's cycle counter.
constexpr uint64_t kCounterPerSecond = 1'000'000'000ull;

uint64_t NowNs();
void SleepMs(uint32_t ms);

// Periodic callbacks. All of them run on one timer thread, one at a time; a callback
// that is due while another (or itself) still runs is skipped, not queued.
using PeriodicFn = void (*)(uintptr_t user);
using TimerHandle = uint32_t;  // 0 = none
TimerHandle StartPeriodic(uint32_t periodMs, PeriodicFn fn, uintptr_t user);
// After return no callback of the timer runs any more; called from the timer thread
// itself (a callback stopping a timer) it does not wait.
void StopPeriodic(TimerHandle timer);
bool OnTimerThread();

// Stepped threads: the thread calls step(arg) repeatedly and sleeps for the returned
// number of milliseconds between calls, until step returns kStepDone or it is stopped.
using StepFn = uint32_t (*)(uintptr_t arg);
constexpr uint32_t kStepDone = 0xFFFFFFFFu;
using ThreadHandle = uint32_t;  // 0 = none
ThreadHandle StartThread(StepFn step, uintptr_t arg);
// Asks the thread to end after its current step and waits for it; from the thread
// itself it only lets go of it.
void StopThread(ThreadHandle thread);
bool OnThread(ThreadHandle thread);

}  // namespace platform
