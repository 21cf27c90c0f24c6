// Test backend of the keyboard: scripted batches of events, one per read, with the real
// device's buffer rule, and scripted loss and failures.
#include <deque>
#include <utility>
#include <vector>

#include "platform/common/key_queue.h"
#include "platform/fake/fake.h"
#include "platform/keyboard.h"

namespace {
struct FakeKeyboard {
  bool open = false, acquired = false, lost = false;
  bool failOpen = false, failAcquire = false;
  std::deque<std::vector<platform::KeyEvent>> batches;
  platform::KeyQueue buffer;
};
FakeKeyboard kb;
}  // namespace

namespace fake {
void QueueKeyEvents(std::vector<platform::KeyEvent> batch) { kb.batches.push_back(std::move(batch)); }
size_t QueuedKeyBatches() { return kb.batches.size(); }
void LoseKeyboard() { kb.lost = true; }
void FailKeyboardOpen(bool fail) { kb.failOpen = fail; }
void FailKeyboardAcquire(bool fail) { kb.failAcquire = fail; }
bool KeyboardOpen() { return kb.open; }
bool KeyboardAcquired() { return kb.acquired; }
void ResetKeyboard() { kb = FakeKeyboard{}; }
}  // namespace fake

namespace platform {

bool OpenKeyboard(WindowHandle) {
  if (kb.failOpen) return false;
  kb.open = true;
  return true;
}

void CloseKeyboard() {
  kb.open = kb.acquired = kb.lost = false;
  kb.buffer.Clear();
}

bool AcquireKeyboard() {
  if (!kb.open || kb.failAcquire) return false;
  kb.acquired = true;
  kb.lost = false;
  return true;
}

void UnacquireKeyboard() {
  kb.acquired = kb.lost = false;
  kb.buffer.Clear();
}

KeyStatus ReadKeyEvents(KeyEvent* out, uint32_t capacity, uint32_t& count) {
  count = 0;
  if (!kb.open) return KeyStatus::NotAcquired;
  if (kb.lost) return KeyStatus::InputLost;
  if (!kb.acquired) return KeyStatus::NotAcquired;
  if (!kb.batches.empty()) {
    for (const KeyEvent& e : kb.batches.front()) kb.buffer.Push(e);
    kb.batches.pop_front();
  }
  count = kb.buffer.Pop(out, capacity);
  return KeyStatus::Ok;
}

// Scripted events arrive with the reads; there is nothing to take in.
void PumpInputOnly() {}

}  // namespace platform
