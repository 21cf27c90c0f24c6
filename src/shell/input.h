// The keyboard and mouse state that the game reads, and the keyboard poll that keeps it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/keyboard.h"
#include "shell/app.h"

// Codes that IsKeyDown accepts beside the scan codes: either key of a pair.
constexpr uint8_t kKeyEitherAlt = 250;    // 0x38, 0xB8
constexpr uint8_t kKeyEitherShift = 251;  // 0x2A, 0x36
constexpr uint8_t kKeyEitherCtrl = 252;   // 0x1D, 0x9D

struct InputStateData {
  // By scan code. The poll thread writes them; the main thread reads them and turns press
  // flags from 2 to 1.
  std::array<std::atomic<uint8_t>, 256> held{};   // 0x80 while down, 0 while up
  std::array<std::atomic<uint8_t>, 256> press{};  // 2 pressed and not yet seen, 1 seen, 0 up
  std::array<std::atomic<uint8_t>, 256> typed{};  // the character of the key's newest key-down
  std::atomic<uint8_t> lastCharacter{0};          // of the newest key event; 0 after a release

  std::atomic<int32_t> mouseX{0};  // back-buffer coordinates
  std::atomic<int32_t> mouseY{0};
  uint16_t rawX = 0, rawY = 0;     // window coordinates of the last move
  std::atomic<uint32_t> buttons{0};  // 1 left, 2 right, 4 middle
  std::atomic<int32_t> left{0}, right{0}, middle{0};
  // Button changes the window procedure took, and how many of them a loop had taken when it
  // last looked at the buttons (MouseButtons): the pump hands the next change on only once
  // the last was looked at, so that a press and its release never pass unseen between two
  // looks. Main thread.
  std::atomic<uint32_t> buttonChanges{0}, buttonsLooked{0};
  std::atomic<int32_t> PointerInside{0};

  platform::WindowHandle window = 0;
  std::atomic<YieldFn> yield{nullptr};
  std::atomic<int32_t> device{0};  // 1 while the keyboard device is open
  // The events of one poll; only touched by whoever holds pollLock.
  std::array<platform::KeyEvent, platform::kKeyBufferSize> events{};

  // A key pressed and released between two polls (a short tap) must still look pressed to
  // the main thread, so the poll applies a key's next event only once the main thread has
  // looked at the one before: the events read and not yet applied wait here, in order. Room
  // for a burst of typing four device buffers long, for a loop that reads one character a
  // pass. Only touched by whoever holds pollLock.
  std::array<platform::KeyEvent, 4 * platform::kKeyBufferSize> waiting{};
  std::array<uint8_t, 4 * platform::kKeyBufferSize> waitingPolls{};  // polls each waited
  uint32_t waitingCount = 0;
  std::atomic<int32_t> dropWaiting{0};   // set on re-activation: the waiting events are stale
  // Events are numbered as the poll applies them (0: none yet). The poll writes the number
  // of each key's newest event and of the newest event of all; the main thread's readers
  // write the numbers of what they looked at.
  std::atomic<uint32_t> applied{0};
  std::atomic<uint8_t> newestScan{0};
  std::array<std::atomic<uint32_t>, 256> keyEvent{};
  std::array<std::atomic<uint32_t>, 256> keySeen{};
  // Every character typed, in the order the poll read the key-downs, for a reader that must
  // have them all: the newest 64 of them, their count, and by scan code the count when the
  // key's newest press was read. The poll writes them; the main thread reads them.
  std::array<std::atomic<uint8_t>, 64> typedRing{};
  std::atomic<uint32_t> typedCount{0};
  std::array<std::atomic<uint32_t>, 256> typedAtPress{};
  std::atomic<int32_t> initialised{0};
  std::atomic<int32_t> paused{0};   // SetInputActive(0) holds polling off
  std::atomic<int32_t> polling{0};  // a poll is running
  std::atomic<int32_t> locked{0};   // LockInput holds polling off
  // Held by a running poll or by LockInput, so that the two never overlap.
  std::mutex pollLock;
};
extern InputStateData InputState;

int32_t InitInput(platform::WindowHandle window, YieldFn yield);
int32_t InitKeyboard();
void CloseInput();
void SetInputActive(int16_t mode);
// Main thread. Waits for a running poll to end, pumping through the yield function, and
// keeps polls out until UnlockInput.
void LockInput();
void UnlockInput();
// Slot 4's function.
void PollInput();
void PollKeyboard();
uint8_t IsKeyDown(uint8_t code);
// Non-zero once per press: the key's held byte the first time a new press is asked about.
uint8_t KeyPressed(uint8_t code);
uint8_t GetLastKey();
// The characters typed, for a reader that must have every one of them (a name line): how many
// were typed so far, how many when the key's newest press was read, and the next character
// typed after `mark` (which it advances), 0 when none is left. RecordTyped adds one; the
// poll calls it for every key-down that types a character.
uint32_t TypedCount();
uint32_t TypedCountAtPress(uint8_t scan);
uint8_t NextTyped(uint32_t& mark);
void RecordTyped(uint8_t character);
// The buttons' bits (1 left, 2 right, 4 middle) as a loop of the main thread looks at them;
// the look lets the pump hand on the next change.
uint32_t MouseButtons();
uint8_t WaitKey();
// The character the key typed at its newest key-down; 0 for none.
uint8_t ScanCodeToChar(uint16_t scan);
