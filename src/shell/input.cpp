// Keyboard and mouse input. The keyboard is polled every 40 ms on timer slot 4; the poll
// writes the key tables, which the main thread reads without a lock. The poll and LockInput
// share one mutex: the poll takes it only if it is free, so a locked pass is skipped, never
// waited for, and a stop of the slot that joins the poll thread cannot deadlock.
//
// A short tap comes as a key-down and a key-up in the same poll (the window's events are
// taken in once per frame, so even a tap of 50 ms usually does). Applied together, the key
// would be up again before the main thread ever looked, and the press would be lost to the
// readers of held keys (F4), of new presses and of typed characters alike. So a key's next
// event waits until the main thread has looked at that key (or read the character its event
// typed); the events of other keys pass it, so one key that nothing reads (a letter in the
// game) holds up no other. A key's events keep their order, and one that nothing reads holds
// its next for at most kMaxHeldBackPolls polls.
//
// A reader that must have every character (a dialog's name line) takes them from the typed
// characters, kept in the order the poll read them whatever the events wait for.
#include "shell/input.h"

#include <algorithm>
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
// A waiting event is applied at the latest at the fifth poll after the one that read it,
// 200 ms later: far longer than a frame even on a loaded machine, short enough that a key no
// loop reads does not miss its next press.
constexpr uint8_t kMaxHeldBackPolls = 5;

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
  // The event's number last: a reader that finds it sees the tables as the event left them.
  uint32_t n = InputState.applied.load(std::memory_order_relaxed) + 1;
  if (n == 0) n = 1;  // 0 means no event
  InputState.newestScan.store(scan, std::memory_order_relaxed);
  InputState.keyEvent[scan].store(n, std::memory_order_release);
  InputState.applied.store(n, std::memory_order_release);
}

// True while the key's newest change has not been looked at: its next event would hide it.
bool MustWait(uint8_t scan) {
  const uint32_t newest = InputState.keyEvent[scan].load(std::memory_order_relaxed);
  return newest != 0 && InputState.keySeen[scan].load(std::memory_order_relaxed) != newest;
}

// The waiting events are dropped and every change counts as seen. Under pollLock.
void ForgetWaiting() {
  InputState.waitingCount = 0;
  for (size_t i = 0; i < InputState.keyEvent.size(); ++i)
    InputState.keySeen[i].store(InputState.keyEvent[i].load(std::memory_order_relaxed),
                                std::memory_order_relaxed);
}

// Applies every waiting event whose key lets it, in order; the rest keep waiting, in order.
// The first waiting event of a key counts the polls it waited. Under pollLock.
void ApplyWaiting() {
  std::array<bool, 256> behind{};  // a key with an earlier event still waiting
  uint32_t kept = 0;
  for (uint32_t i = 0; i < InputState.waitingCount; ++i) {
    const platform::KeyEvent e = InputState.waiting[i];
    uint8_t polls = InputState.waitingPolls[i];
    if (!behind[e.scan] && (polls >= kMaxHeldBackPolls || !MustWait(e.scan))) {
      RecordKeyEvent(e);
      continue;
    }
    if (!behind[e.scan]) ++polls;
    behind[e.scan] = true;
    InputState.waiting[kept] = e;
    InputState.waitingPolls[kept] = polls;
    ++kept;
  }
  InputState.waitingCount = kept;
}

// A key-down's character, kept for the readers of every character. Under pollLock.
void NoteTyped(const platform::KeyEvent& e) {
  if (!(e.data & kDown)) return;
  const uint32_t count = InputState.typedCount.load(std::memory_order_relaxed);
  InputState.typedAtPress[e.scan].store(count, std::memory_order_relaxed);
  if (e.character != 0) RecordTyped(e.character);
}

// The main thread has looked at the key as its event `event` left it.
void Seen(uint8_t scan, uint32_t event) {
  InputState.keySeen[scan].store(event, std::memory_order_relaxed);
}

// The main thread looks at a key: its held byte, and the note of which change it saw.
uint8_t LookAt(uint8_t scan) {
  const uint32_t event = InputState.keyEvent[scan].load(std::memory_order_acquire);
  const uint8_t down = Held(scan);
  Seen(scan, event);
  return down;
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
  ForgetWaiting();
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
  ForgetWaiting();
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
    // Events still waiting from before are as stale as the held keys.
    InputState.dropWaiting.store(1, std::memory_order_relaxed);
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
  if (InputState.dropWaiting.exchange(0, std::memory_order_relaxed)) ForgetWaiting();
  // Only as many as can wait: the rest stay in the device's buffer until there is room.
  const uint32_t room =
      std::min<uint32_t>(uint32_t(InputState.waiting.size()) - InputState.waitingCount,
                         platform::kKeyBufferSize);
  uint32_t count = 0;
  platform::KeyStatus status = platform::ReadKeyEvents(InputState.events.data(), room, count);
  if (status == platform::KeyStatus::InputLost) {
    // Taken back and read in the same pass; once only, so a device that keeps losing the
    // keyboard cannot hold the poll. What waited went with the device's own events.
    if (!platform::AcquireKeyboard()) return;
    ForgetWaiting();
    status = platform::ReadKeyEvents(InputState.events.data(), platform::kKeyBufferSize, count);
  }
  if (status != platform::KeyStatus::Ok) return;
  for (uint32_t i = 0; i < count && InputState.waitingCount < InputState.waiting.size(); ++i) {
    NoteTyped(InputState.events[i]);
    InputState.waitingPolls[InputState.waitingCount] = 0;
    InputState.waiting[InputState.waitingCount++] = InputState.events[i];
  }
  ApplyWaiting();
}

uint8_t IsKeyDown(uint8_t code) {
  switch (code) {
    case kKeyEitherAlt: return LookAt(0x38) | LookAt(0xB8);
    case kKeyEitherShift: return LookAt(0x2A) | LookAt(0x36);
    case kKeyEitherCtrl: return LookAt(0x1D) | LookAt(0x9D);
    default: return LookAt(code);
  }
}

uint8_t KeyPressed(uint8_t code) {
  const uint32_t event = InputState.keyEvent[code].load(std::memory_order_acquire);
  // An exchange, so that a new press the poll writes meanwhile is not overwritten.
  uint8_t fresh = 2;
  if (!InputState.press[code].compare_exchange_strong(fresh, 1, std::memory_order_acquire,
                                                       std::memory_order_relaxed)) {
    // Looked at all the same: a release seen here lets the key's next press in.
    Seen(code, event);
    return 0;
  }
  return IsKeyDown(code);
}

uint8_t GetLastKey() {
  const uint32_t event = InputState.applied.load(std::memory_order_acquire);
  const uint8_t scan = InputState.newestScan.load(std::memory_order_relaxed);
  const uint8_t c = InputState.lastCharacter.load(std::memory_order_relaxed);
  // A reader of characters never asks for keys. The newest event's key counts as looked at,
  // and so does every key released by then: its release is what the character shows now,
  // so the key may be typed again.
  for (size_t k = 0; k < InputState.keyEvent.size(); ++k) {
    const uint32_t newest = InputState.keyEvent[k].load(std::memory_order_acquire);
    if (newest == 0 || newest > event) continue;
    if (k == scan ? newest == event : Held(uint8_t(k)) == 0)
      InputState.keySeen[k].store(newest, std::memory_order_relaxed);
  }
  return c;
}

void RecordTyped(uint8_t character) {
  const uint32_t count = InputState.typedCount.load(std::memory_order_relaxed);
  InputState.typedRing[count % InputState.typedRing.size()].store(character,
                                                                   std::memory_order_relaxed);
  InputState.typedCount.store(count + 1, std::memory_order_release);
}

uint32_t TypedCount() { return InputState.typedCount.load(std::memory_order_acquire); }

uint32_t TypedCountAtPress(uint8_t scan) {
  return InputState.typedAtPress[scan].load(std::memory_order_acquire);
}

uint8_t NextTyped(uint32_t& mark) {
  const uint32_t count = InputState.typedCount.load(std::memory_order_acquire);
  const uint32_t kept = uint32_t(InputState.typedRing.size());
  // Characters typed so long ago that the ring wrote over them are gone.
  if (count - mark > kept) mark = count - kept;
  while (mark != count) {
    const uint8_t c = InputState.typedRing[mark % kept].load(std::memory_order_relaxed);
    ++mark;
    if (c != 0) return c;
  }
  return 0;
}

uint32_t MouseButtons() {
  InputState.buttonsLooked.store(InputState.buttonChanges.load(std::memory_order_relaxed),
                                 std::memory_order_relaxed);
  return InputState.buttons.load(std::memory_order_relaxed);
}

uint8_t WaitKey() {
  InputState.lastCharacter.store(0, std::memory_order_relaxed);
  if (!InputState.initialised.load(std::memory_order_acquire)) return 0;
  for (;;) {
    // Read once: a release right after the key-down would clear it again.
    if (uint8_t c = GetLastKey()) return c;
    if (YieldOnce()) return 0;
  }
}

uint8_t ScanCodeToChar(uint16_t scan) {
  if (scan > 0xFF) return 0;
  return InputState.typed[scan].load(std::memory_order_relaxed);
}
