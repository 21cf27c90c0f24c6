// The keyboard device's buffer, shared by both backends so that they drop the same events
// when it overflows. Not locked: the owner guards it.
#pragma once
#include <array>
#include <cstdint>

#include "platform/keyboard.h"

namespace platform {

class KeyQueue {
 public:
  // A full buffer drops its oldest event: the newest events carry the state the keys are
  // in now, and a read never finds the buffer stuck full.
  void Push(const KeyEvent& e) {
    if (count_ == kKeyBufferSize) {
      head_ = (head_ + 1) % kKeyBufferSize;
      --count_;
    }
    ring_[(head_ + count_) % kKeyBufferSize] = e;
    ++count_;
  }

  uint32_t Pop(KeyEvent* out, uint32_t capacity) {
    uint32_t n = 0;
    while (n < capacity && count_ > 0) {
      out[n++] = ring_[head_];
      head_ = (head_ + 1) % kKeyBufferSize;
      --count_;
    }
    return n;
  }

  void Clear() { head_ = count_ = 0; }
  uint32_t Size() const { return count_; }

 private:
  std::array<KeyEvent, kKeyBufferSize> ring_{};
  uint32_t head_ = 0, count_ = 0;
};

}  // namespace platform
