// The keyboard device on SDL: key events translated on the main thread into scan codes and
// Windows-1252 characters, buffered for the input poll on its timer thread.
#include <mutex>

#include "platform/common/key_queue.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/sdl/keyboard_sdl.h"

namespace platform {
namespace {

// Shared with the poll thread.
struct Device {
  // Guards all the fields below. The main thread changes them on key and focus events, while the
  // poll reads them through ReadKeyEvents.
  std::mutex mutex;
  bool open = false;
  // Stays true when focus goes, so acquired and lost can both be set; readers have to test lost
  // first.
  bool acquired = false;
  bool lost = false;    // focus went while acquired; a read says so until acquired again
  bool focused = true;  // shown windows count as focused until told otherwise
  KeyQueue queue;
};
Device dev;

// Main thread only: the key-down waiting for the text that follows it.
struct Pending {
  // The other two fields mean something only while this is true.
  bool waiting = false;
  bool decided = false;  // the key gives its character itself; its text is swallowed
  KeyEvent event;
};
Pending pending;

// The one way into the queue. Ups are dropped like downs while the device is closed, unacquired or
// lost, so a key held when focus goes leaves no key-up behind for the reader.
void Deliver(const KeyEvent& e) {
  std::lock_guard<std::mutex> lock(dev.mutex);
  if (dev.open && dev.acquired && !dev.lost) dev.queue.Push(e);
}

// Does nothing when no key-down waits, so callers need not check first. It touches pending without
// a lock, which holds only on the main thread.
void FlushPending() {
  if (!pending.waiting) return;
  pending.waiting = false;
  Deliver(pending.event);
}

// The code points of Windows-1252 bytes 0x80..0x9F; 0 where the code page has none.
constexpr uint16_t kCp1252From80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one UTF-8 sequence at p; false for a malformed one.
bool DecodeUtf8(const unsigned char*& p, uint32_t& cp) {
  // p moves past each byte used, so the caller can see whether anything follows. Example: E2 82 AC
  // gives 0x02 from the first byte, then 0x82, then 0x20AC, the euro sign.
  unsigned char b = *p++;
  int extra;
  if (b < 0x80) {
    cp = b;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    cp = b & 0x1F;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    cp = b & 0x0F;
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    cp = b & 0x07;
    extra = 3;
  } else {
    return false;
  }
  for (int i = 0; i < extra; ++i) {
    if ((*p & 0xC0) != 0x80) return false;  // also stops at the terminating zero
    cp = (cp << 6) | (*p++ & 0x3F);
  }
  // Refuses overlong forms, surrogates and values beyond Unicode. C0 80 decodes to 0 with one
  // extra byte, below the 0x80 such a sequence must reach. Entry 0 is unused, as plain ASCII has
  // returned already.
  constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
  return cp >= kSmallest[extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

uint8_t ToWindows1252(uint32_t cp) {
  // Code points 0x80 to 0x9F are control codes in Unicode, but the same byte values are printable
  // in Windows-1252, so passing them through would show a wrong character.
  if (cp == 0 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) return 0;
  // Outside that gap the code page equals Latin-1: é is 0xE9 in both.
  if (cp < 0x100) return static_cast<uint8_t>(cp);
  // The index gives the byte: 0x20AC is entry 0, so 0x80; 0x0178 is entry 31, so 0x9F. The zero
  // entries cannot match, because cp is at least 0x100 here.
  for (int i = 0; i < 32; ++i)
    if (kCp1252From80[i] == cp) return static_cast<uint8_t>(0x80 + i);
  return 0;
}

}  // namespace

namespace sdl {

// Goes by position, not by label: the key marked Z on a German keyboard arrives as SDL_SCANCODE_Y
// and gives 0x15. Many keys with a twin elsewhere on the board share its code with bit 7 set, such
// as Return 0x1C and keypad Enter 0x9C, or left Ctrl 0x1D and right Ctrl 0x9D.
uint8_t ToKeyScanCode(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_1: return 0x02;
    case SDL_SCANCODE_2: return 0x03;
    case SDL_SCANCODE_3: return 0x04;
    case SDL_SCANCODE_4: return 0x05;
    case SDL_SCANCODE_5: return 0x06;
    case SDL_SCANCODE_6: return 0x07;
    case SDL_SCANCODE_7: return 0x08;
    case SDL_SCANCODE_8: return 0x09;
    case SDL_SCANCODE_9: return 0x0A;
    case SDL_SCANCODE_0: return 0x0B;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_Q: return 0x10;
    case SDL_SCANCODE_W: return 0x11;
    case SDL_SCANCODE_E: return 0x12;
    case SDL_SCANCODE_R: return 0x13;
    case SDL_SCANCODE_T: return 0x14;
    case SDL_SCANCODE_Y: return 0x15;
    case SDL_SCANCODE_U: return 0x16;
    case SDL_SCANCODE_I: return 0x17;
    case SDL_SCANCODE_O: return 0x18;
    case SDL_SCANCODE_P: return 0x19;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_LCTRL: return 0x1D;
    case SDL_SCANCODE_A: return 0x1E;
    case SDL_SCANCODE_S: return 0x1F;
    case SDL_SCANCODE_D: return 0x20;
    case SDL_SCANCODE_F: return 0x21;
    case SDL_SCANCODE_G: return 0x22;
    case SDL_SCANCODE_H: return 0x23;
    case SDL_SCANCODE_J: return 0x24;
    case SDL_SCANCODE_K: return 0x25;
    case SDL_SCANCODE_L: return 0x26;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_LSHIFT: return 0x2A;
    // The key beside Return is one position, whatever the keyboard calls it.
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_Z: return 0x2C;
    case SDL_SCANCODE_X: return 0x2D;
    case SDL_SCANCODE_C: return 0x2E;
    case SDL_SCANCODE_V: return 0x2F;
    case SDL_SCANCODE_B: return 0x30;
    case SDL_SCANCODE_N: return 0x31;
    case SDL_SCANCODE_M: return 0x32;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_RSHIFT: return 0x36;
    case SDL_SCANCODE_KP_MULTIPLY: return 0x37;
    case SDL_SCANCODE_LALT: return 0x38;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_CAPSLOCK: return 0x3A;
    case SDL_SCANCODE_F1: return 0x3B;
    case SDL_SCANCODE_F2: return 0x3C;
    case SDL_SCANCODE_F3: return 0x3D;
    case SDL_SCANCODE_F4: return 0x3E;
    case SDL_SCANCODE_F5: return 0x3F;
    case SDL_SCANCODE_F6: return 0x40;
    case SDL_SCANCODE_F7: return 0x41;
    case SDL_SCANCODE_F8: return 0x42;
    case SDL_SCANCODE_F9: return 0x43;
    case SDL_SCANCODE_F10: return 0x44;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 0x45;
    case SDL_SCANCODE_SCROLLLOCK: return 0x46;
    // Num Lock has no say in the scan code: keypad 7 is 0x47 in either state, and the separate
    // Home key is 0xC7. Only the character changes, in CharacterOfKey.
    case SDL_SCANCODE_KP_7: return 0x47;
    case SDL_SCANCODE_KP_8: return 0x48;
    case SDL_SCANCODE_KP_9: return 0x49;
    case SDL_SCANCODE_KP_MINUS: return 0x4A;
    case SDL_SCANCODE_KP_4: return 0x4B;
    case SDL_SCANCODE_KP_5: return 0x4C;
    case SDL_SCANCODE_KP_6: return 0x4D;
    case SDL_SCANCODE_KP_PLUS: return 0x4E;
    case SDL_SCANCODE_KP_1: return 0x4F;
    case SDL_SCANCODE_KP_2: return 0x50;
    case SDL_SCANCODE_KP_3: return 0x51;
    case SDL_SCANCODE_KP_0: return 0x52;
    case SDL_SCANCODE_KP_PERIOD: return 0x53;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    case SDL_SCANCODE_F11: return 0x57;
    case SDL_SCANCODE_F12: return 0x58;
    case SDL_SCANCODE_F13: return 0x64;
    case SDL_SCANCODE_F14: return 0x65;
    case SDL_SCANCODE_F15: return 0x66;
    case SDL_SCANCODE_INTERNATIONAL2: return 0x70;  // kana
    case SDL_SCANCODE_INTERNATIONAL1: return 0x73;
    case SDL_SCANCODE_INTERNATIONAL4: return 0x79;  // convert
    case SDL_SCANCODE_INTERNATIONAL5: return 0x7B;  // no convert
    case SDL_SCANCODE_INTERNATIONAL3: return 0x7D;  // yen
    case SDL_SCANCODE_KP_EQUALS: return 0x8D;
    case SDL_SCANCODE_KP_ENTER: return 0x9C;
    case SDL_SCANCODE_RCTRL: return 0x9D;
    case SDL_SCANCODE_KP_DIVIDE: return 0xB5;
    case SDL_SCANCODE_PRINTSCREEN: return 0xB7;
    case SDL_SCANCODE_RALT: return 0xB8;
    case SDL_SCANCODE_PAUSE: return 0xC5;
    case SDL_SCANCODE_HOME: return 0xC7;
    case SDL_SCANCODE_UP: return 0xC8;
    case SDL_SCANCODE_PAGEUP: return 0xC9;
    case SDL_SCANCODE_LEFT: return 0xCB;
    case SDL_SCANCODE_RIGHT: return 0xCD;
    case SDL_SCANCODE_END: return 0xCF;
    case SDL_SCANCODE_DOWN: return 0xD0;
    case SDL_SCANCODE_PAGEDOWN: return 0xD1;
    case SDL_SCANCODE_INSERT: return 0xD2;
    case SDL_SCANCODE_DELETE: return 0xD3;
    case SDL_SCANCODE_LGUI: return 0xDB;
    case SDL_SCANCODE_RGUI: return 0xDC;
    case SDL_SCANCODE_APPLICATION: return 0xDD;
    case SDL_SCANCODE_POWER: return 0xDE;
    case SDL_SCANCODE_SLEEP: return 0xDF;
    default: return 0;
  }
}

uint8_t Utf8ToWindows1252(const char* text) {
  if (!text || !*text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t cp = 0;
  // After one character p must stand on the terminating zero. For "ab" it stands on b, so the
  // result is 0 rather than the first letter.
  if (!DecodeUtf8(p, cp) || *p != 0) return 0;
  return ToWindows1252(cp);
}

KeyCharacter CharacterOfKey(SDL_Scancode code, uint16_t mod) {
  const bool numLock = (mod & KMOD_NUM) != 0;
  // With Num Lock off the key still counts as decided, with character 0. Keypad 7 then acts purely
  // as a key, and any text event that follows it cannot add a digit.
  auto keypad = [numLock](uint8_t c) { return KeyCharacter{true, numLock ? c : uint8_t(0)}; };
  switch (code) {
    case SDL_SCANCODE_KP_0: return keypad('0');
    case SDL_SCANCODE_KP_1: return keypad('1');
    case SDL_SCANCODE_KP_2: return keypad('2');
    case SDL_SCANCODE_KP_3: return keypad('3');
    case SDL_SCANCODE_KP_4: return keypad('4');
    case SDL_SCANCODE_KP_5: return keypad('5');
    case SDL_SCANCODE_KP_6: return keypad('6');
    case SDL_SCANCODE_KP_7: return keypad('7');
    case SDL_SCANCODE_KP_8: return keypad('8');
    case SDL_SCANCODE_KP_9: return keypad('9');
    case SDL_SCANCODE_KP_PERIOD: return keypad('.');
    // Divide and Enter give their character in either Num Lock state. Keypad multiply, minus and
    // plus are not listed, so they take theirs from the text event.
    case SDL_SCANCODE_KP_DIVIDE: return {true, '/'};
    case SDL_SCANCODE_KP_ENTER: return {true, 13};
    // SDL types no text for these.
    case SDL_SCANCODE_RETURN: return {true, 13};
    case SDL_SCANCODE_BACKSPACE: return {true, 8};
    case SDL_SCANCODE_TAB: return {true, 9};
    case SDL_SCANCODE_ESCAPE: return {true, 27};
    // Undecided: the character is filled in from the text event, or stays 0 if none comes.
    default: return {};
  }
}

void HandleKeyboardEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      // A new key event shows that no text is coming for the key before it. Flushing first, ahead
      // of the early returns below, keeps the buffer in the order the keys were struck.
      FlushPending();
      // The device reports changes of state, not the system's auto-repeat.
      if (e.key.repeat) return;
      uint8_t scan = ToKeyScanCode(e.key.keysym.scancode);
      // Nothing is left pending for an unknown key, so text that follows it is dropped as well.
      if (scan == 0) return;
      if (e.type == SDL_KEYUP) {
        // An up has no text to wait for and goes in at once; its down went in with the flush
        // above.
        Deliver({scan, 0, 0});
        return;
      }
      KeyCharacter k = CharacterOfKey(e.key.keysym.scancode, e.key.keysym.mod);
      pending.waiting = true;
      pending.decided = k.decided;
      // 0x80 marks a press, where an up carries 0. Pressing A stores {0x1E, 0x80, 0}, and the text
      // "a" then sets the character to 0x61 before delivery.
      pending.event = {scan, 0x80, k.character};
      return;
    }
    case SDL_TEXTINPUT:
      // Text that follows no key-down (a repeat, an input method) types nothing.
      if (!pending.waiting) return;
      // Text outside the code page, or longer than one character, gives 0; the key press itself is
      // still delivered.
      if (!pending.decided) pending.event.character = Utf8ToWindows1252(e.text.text);
      FlushPending();
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // The waiting key-down is discarded, or a later flush could put it into the buffer once
        // the keyboard is acquired again.
        pending.waiting = false;
        std::lock_guard<std::mutex> lock(dev.mutex);
        dev.focused = false;
        if (dev.acquired) {
          // Only a new acquire, an unacquire, or closing and reopening clears this; regaining
          // focus does not.
          dev.lost = true;
          dev.queue.Clear();
        }
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        std::lock_guard<std::mutex> lock(dev.mutex);
        // Merely lets AcquireKeyboard succeed again; the device's user has to call it before keys
        // flow.
        dev.focused = true;
      }
      return;
    default:
      return;
  }
}

// Must follow each batch of events. Without it an F1 press, which types no text, would be held
// back until a later event pushed it out.
void EndKeyboardPump() { FlushPending(); }

}  // namespace sdl

// Opening an open device succeeds and leaves its state and buffer alone. The window handle is not
// used. A fresh open still needs AcquireKeyboard before any key is stored; focused is not reset,
// since focus events are tracked while closed too.
bool OpenKeyboard(WindowHandle) {
  {
    std::lock_guard<std::mutex> lock(dev.mutex);
    if (dev.open) return true;
    dev.open = true;
    dev.acquired = false;
    dev.lost = false;
    dev.queue.Clear();
  }
  // Outside the lock because the mutex does not cover pending; this ties the call to the main
  // thread.
  pending.waiting = false;
  // Typed characters come as text events.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
  return true;
}

void CloseKeyboard() {
  // Built unlocked, so that the code below can choose between waiting and a single try. When the
  // try fails, the device state stays as it was.
  std::unique_lock<std::mutex> lock(dev.mutex, std::defer_lock);
  if (!FaultRelease())
    lock.lock();
  else if (!lock.try_lock())
    return;  // after a fault, held by a thread that may never let go
  dev.open = false;
  dev.acquired = false;
  dev.lost = false;
  dev.queue.Clear();
}

// The queue needs no clearing here: losing focus or unacquiring emptied it, and Deliver added
// nothing since. Acquiring twice in a row keeps the events already buffered.
bool AcquireKeyboard() {
  std::lock_guard<std::mutex> lock(dev.mutex);
  // Like a foreground device: the keyboard belongs to the window only while it has focus.
  if (!dev.open || !dev.focused) return false;
  dev.acquired = true;
  dev.lost = false;
  return true;
}

// The device stays open, and unread events are thrown away. Clearing lost means the next read
// reports NotAcquired rather than InputLost.
void UnacquireKeyboard() {
  std::unique_lock<std::mutex> lock(dev.mutex, std::defer_lock);
  if (!FaultRelease())
    lock.lock();
  else if (!lock.try_lock())
    return;  // after a fault, held by a thread that may never let go
  dev.acquired = false;
  dev.lost = false;
  dev.queue.Clear();
}

KeyStatus ReadKeyEvents(KeyEvent* out, uint32_t capacity, uint32_t& count) {
  // Set before any return, so a caller that ignores the status finds no events on failure.
  count = 0;
  std::lock_guard<std::mutex> lock(dev.mutex);
  if (!dev.open) return KeyStatus::NotAcquired;
  // Tested before acquired, which is still true after a loss; the other order would report Ok with
  // an empty buffer.
  if (dev.lost) return KeyStatus::InputLost;
  if (!dev.acquired) return KeyStatus::NotAcquired;
  count = dev.queue.Pop(out, capacity);
  return KeyStatus::Ok;
}

void PumpInputOnly() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_PumpEvents();
  // Only the key and text events leave SDL's queue; the rest waits for the pump, in order.
  SDL_Event events[32];
  int n;
  // The range also takes in text-editing events, which HandleKeyboardEvent ignores. Focus events
  // lie outside it and stay queued. A negative result ends the loop just as an empty queue does.
  while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_KEYDOWN, SDL_TEXTINPUT)) > 0)
    for (int i = 0; i < n; ++i) sdl::HandleKeyboardEvent(events[i]);
  // Runs after the last batch, not after each one: a key-down may be the 32nd event of one batch
  // and its text the first of the next.
  sdl::EndKeyboardPump();
}

}  // namespace platform
