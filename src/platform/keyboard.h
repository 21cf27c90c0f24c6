// The keyboard as a buffered device: key events by scan code (the codes of the key tables,
// extended keys with 0x80), each key-down with the character it typed in the build's code
// page. Events reach the buffer only while the device is acquired.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace platform {

struct KeyEvent {
  uint8_t scan = 0;       // extended keys carry 0x80: keypad Enter 0x9C, right Alt 0xB8
  uint8_t data = 0;       // 0x80 down, 0 up
  uint8_t character = 0;  // key-downs only: the character typed, 0 for none
};

// Events the device holds between two reads; when more arrive, the oldest are dropped, so
// the newest state of every key is what a read sees.
constexpr uint32_t kKeyBufferSize = 16;

enum class KeyStatus : uint8_t {
  Ok,
  InputLost,    // the device was taken away (focus went elsewhere): acquire it again
  NotAcquired,  // not acquired or not open: nothing to read
};

// Creates the device for the window, not acquired; false when there is no keyboard.
bool OpenKeyboard(WindowHandle window);
void CloseKeyboard();
// Starts delivery into the buffer; false while the device cannot have the keyboard.
bool AcquireKeyboard();
// Stops delivery and empties the buffer.
void UnacquireKeyboard();
// Takes up to capacity events, oldest first. Any thread.
KeyStatus ReadKeyEvents(KeyEvent* out, uint32_t capacity, uint32_t& count);
// Takes in the pending key events of the window without handling any other message, for
// the waits that must see keys but do not run the pump. Main thread.
void PumpInputOnly();

}  // namespace platform
