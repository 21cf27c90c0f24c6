// The timer service: the 5 ms tick, waits that keep the pump running, six timer slots
// (periodic callbacks or threads) and the pause switch.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

using YieldFn = int32_t (*)();
using SlotFn = void (*)();

constexpr uint32_t kFreeSlotId = 0x12345678u;
constexpr uint16_t kTimerSlotCount = 6;

struct TimerServiceState {
  // The 5 ms tick, read through CurrentTick: the clock's whole 5 ms periods since
  // `tickOrigin` while the service runs, and `heldTick` while it is paused or stopped.
  std::atomic<uint64_t> tickOrigin{0};
  std::atomic<uint32_t> heldTick{0};
  std::atomic<uint32_t> frameMark{0};  // tick at the last MarkTime
  std::atomic<uint32_t> paused{0};
  std::atomic<uint32_t> running{0};
  std::atomic<YieldFn> yield{nullptr};
  std::atomic<uint64_t> clockFrequency{~0ull};  // all ones until InitClock
  std::atomic<uint32_t> usesPerformanceCounter{0};
  std::atomic<uint64_t> cyclesPerSecond{0};
};
extern TimerServiceState TimerService;

struct TimerSlot {
  std::atomic<uint32_t> id{kFreeSlotId};  // kFreeSlotId marks a free slot
  std::atomic<uint32_t> kind{0};          // 1 periodic callback, any other value a thread
  std::atomic<uint8_t> busy{0};           // set while a callback runs the function
  std::atomic<SlotFn> function{nullptr};
  std::atomic<int32_t> period{0};
  std::atomic<platform::ThreadHandle> thread{0};
  std::atomic<platform::TimerHandle> timer{0};
  std::atomic<uint64_t> start{0};         // cycle count at the start of the current call
  // Bumped by every start and stop, so a thread of an earlier start never runs on.
  std::atomic<uint32_t> generation{0};
};
extern std::array<TimerSlot, kTimerSlotCount> TimerSlots;

int32_t InitTimers(YieldFn yield);
void CloseTimers();
int32_t StartTimerSlot(uint16_t slot, uint16_t periodMs, SlotFn function, uint32_t kind);
int32_t StopTimerSlot(uint16_t slot);
void PauseTimers(uint16_t mode);
// The 5 ms tick: 0 at InitTimers, one more every 5 ms of the clock, standing still while
// paused and after CloseTimers.
uint32_t CurrentTick();
void Delay(uint32_t ms);
void MarkTime();
void WaitSinceMark(uint32_t ms);
uint64_t ReadCycleCounter();
uint64_t GetClock();
// When the tick that a wait in ticks under way waits for comes, so that the pump's idle
// sleep ends then; 0 when no such wait runs or the timers are paused.
uint64_t TickWaitDeadline();

// Internal steps, visible for the tests.
void InitClock();
void CalibrateCpuSpeed();
void EndClockPeriod();
void TimerEventProc(uintptr_t slot);
// One pass of a thread slot: runs the function once (unless paused) and returns the
// milliseconds to sleep, or platform::kStepDone when the slot was stopped or restarted.
uint32_t ThreadSlotStep(uint16_t slot, uint32_t generation);
