// Keyboard and mouse input. The keyboard is polled every 40 ms on timer slot 4; the poll
// writes the key tables, which the main thread reads without a lock. The poll and LockInput
// share one mutex: the poll takes it only if it is free, so a locked pass is skipped, never
// waited for, and a stop of the slot that joins the poll thread cannot deadlock.
#include "shell/input.h"

#include <string>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "shell/timers.h"

InputStateData InputState;

namespace {

constexpr uint16_t kPollSlot = 4;
constexpr uint16_t kPollPeriodMs = 40;
constexpr uint32_t kThreadSlot = 0;
constexpr uint8_t kDown = 0x80;

// One pass of a wait; true when the wait is to end because the yield reports quit.
bool YieldOnce() {
  if (YieldFn yield = InputState.yield.load(std::memory_order_acquire)) return yield() != 0;
  platform::SleepMs(1);  // no pump to run: do not spin
  return false;
}

void ClearHeld() {
  for (std::atomic<uint8_t>& h : InputState.held) h.store(0, std::memory_order_relaxed);
}

uint8_t Held(uint8_t scan) { return InputState.held[scan].load(std::memory_order_relaxed); }

void RecordKeyEvent(const platform::KeyEvent& e) {
  const uint8_t scan = e.scan, data = e.data;
  InputState.held[scan].store(data, std::memory_order_relaxed);
  if (data != 0) InputState.typed[scan].store(e.character, std::memory_order_relaxed);
  // The press flag is published after the held byte, so that a KeyPressed that sees the new
  // press also sees the key down.
  if (data & kDown) {
    uint8_t up = 0;
    InputState.press[scan].compare_exchange_strong(up, 2, std::memory_order_release,
                                                   std::memory_order_relaxed);
  } else {
    InputState.press[scan].store(0, std::memory_order_release);
  }
  InputState.lastCharacter.store(data != 0 ? ScanCodeToChar(scan) : 0, std::memory_order_relaxed);
}

}  // namespace

// InitInput, InitKeyboard, CloseInput and SetInputActive are named in the call log, so the
// order of start-up and exit shows there.

int32_t InitInput(platform::WindowHandle window, YieldFn yield) {
  platform::Trace("InitInput");
  if (InputState.initialised.load(std::memory_order_acquire)) return 0;
  InputState.window = window;
  InputState.yield.store(yield, std::memory_order_release);
  InputState.polling.store(0, std::memory_order_relaxed);
  InputState.initialised.store(1, std::memory_order_release);
  if (TimerService.running.load(std::memory_order_acquire))
    StartTimerSlot(kPollSlot, kPollPeriodMs, &PollInput, kThreadSlot);
  return 0;
}

int32_t InitKeyboard() {
  platform::Trace("InitKeyboard");
  if (!InputState.initialised.load(std::memory_order_acquire) ||
      InputState.device.load(std::memory_order_acquire))
    return 1;
  LockInput();
  ClearHeld();
  // Not acquired here: the first activation or a poll's recovery does that.
  const bool opened = platform::OpenKeyboard(InputState.window);
  if (opened) InputState.device.store(1, std::memory_order_release);
  UnlockInput();
  return opened ? 0 : 1;
}

void CloseInput() {
  platform::Trace("CloseInput");
  if (!InputState.initialised.load(std::memory_order_acquire)) return;
  if (platform::FaultRelease()) {
    // After a fault: a poll or a holder that may never let go is not waited for.
    if (InputState.locked.load(std::memory_order_relaxed) || !InputState.pollLock.try_lock())
      return;
    InputState.locked.store(1, std::memory_order_relaxed);
  } else {
    LockInput();
  }
  StopTimerSlot(kPollSlot);
  if (InputState.device.exchange(0, std::memory_order_acq_rel)) {
    platform::UnacquireKeyboard();
    platform::CloseKeyboard();
  }
  UnlockInput();
  InputState.initialised.store(0, std::memory_order_release);
}

void SetInputActive(int16_t mode) {
  platform::Trace("SetInputActive " + std::to_string(mode));
  if (!InputState.initialised.load(std::memory_order_acquire)) return;
  const bool device = InputState.device.load(std::memory_order_acquire) != 0;
  if (mode == 0) {
    InputState.paused.store(1, std::memory_order_relaxed);
    if (device) platform::UnacquireKeyboard();
  } else if (mode == 1 || mode == 2) {
    // Keys released while away sent no event; press flags stay until the next release.
    ClearHeld();
    if (device) platform::AcquireKeyboard();
    InputState.paused.store(0, std::memory_order_relaxed);
  }
}

void LockInput() {
  if (InputState.locked.load(std::memory_order_relaxed)) return;  // held by this thread already
  while (!InputState.pollLock.try_lock()) {
    // A poll runs. At quit the pump no longer helps; a poll never waits for this thread, so
    // waiting for it outright cannot hang.
    if (YieldOnce()) {
      InputState.pollLock.lock();
      break;
    }
  }
  InputState.locked.store(1, std::memory_order_relaxed);
}

void UnlockInput() {
  if (!InputState.locked.exchange(0, std::memory_order_relaxed)) return;
  InputState.pollLock.unlock();
}

void PollInput() {
  if (InputState.paused.load(std::memory_order_relaxed) ||
      InputState.locked.load(std::memory_order_relaxed))
    return;
  std::unique_lock<std::mutex> lock(InputState.pollLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  InputState.polling.store(1, std::memory_order_relaxed);
  if (InputState.device.load(std::memory_order_acquire)) PollKeyboard();
  InputState.polling.store(0, std::memory_order_relaxed);
}

void PollKeyboard() {
  if (!InputState.initialised.load(std::memory_order_acquire) ||
      !InputState.device.load(std::memory_order_acquire))
    return;
  uint32_t count = 0;
  platform::KeyStatus status =
      platform::ReadKeyEvents(InputState.events.data(), platform::kKeyBufferSize, count);
  if (status == platform::KeyStatus::InputLost) {
    // Taken back and read in the same pass; once only, so a device that keeps losing the
    // keyboard cannot hold the poll.
    if (!platform::AcquireKeyboard()) return;
    status = platform::ReadKeyEvents(InputState.events.data(), platform::kKeyBufferSize, count);
  }
  if (status != platform::KeyStatus::Ok) return;
  for (uint32_t i = 0; i < count; ++i) RecordKeyEvent(InputState.events[i]);
}

uint8_t IsKeyDown(uint8_t code) {
  switch (code) {
    case kKeyEitherAlt: return Held(0x38) | Held(0xB8);
    case kKeyEitherShift: return Held(0x2A) | Held(0x36);
    case kKeyEitherCtrl: return Held(0x1D) | Held(0x9D);
    default: return Held(code);
  }
}

uint8_t KeyPressed(uint8_t code) {
  // An exchange, so that a new press the poll writes meanwhile is not overwritten.
  uint8_t fresh = 2;
  if (!InputState.press[code].compare_exchange_strong(fresh, 1, std::memory_order_acquire,
                                                       std::memory_order_relaxed))
    return 0;
  return IsKeyDown(code);
}

uint8_t GetLastKey() { return InputState.lastCharacter.load(std::memory_order_relaxed); }

uint8_t WaitKey() {
  InputState.lastCharacter.store(0, std::memory_order_relaxed);
  if (!InputState.initialised.load(std::memory_order_acquire)) return 0;
  for (;;) {
    // Read once: a release right after the key-down would clear it again.
    if (uint8_t c = InputState.lastCharacter.load(std::memory_order_relaxed)) return c;
    if (YieldOnce()) return 0;
  }
}

uint8_t ScanCodeToChar(uint16_t scan) {
  if (scan > 0xFF) return 0;
  return InputState.typed[scan].load(std::memory_order_relaxed);
}
