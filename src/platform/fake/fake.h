// Control of the test backend: a manual time line, scripted messages and box answers,
// an in-memory settings store, the instance lock and captured standard output.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/settings.h"
#include "platform/window.h"

namespace fake {

// Back to a fresh machine: time 0, no timers, threads, window, messages or settings.
void Reset();

// ---- time line ----
// Advances virtual time 1 ms at a time; at each millisecond fires the due periodic
// callbacks (by due time, then start order), then the due thread steps. Called from
// inside a callback or step it advances time the same way (work taking time), skipping
// whatever is running; time so spent counts towards the advance further up, which may
// therefore end later than asked.
void Advance(uint32_t ms);
uint64_t NowMs();
size_t PeriodicCount();  // timers started and not stopped
size_t ThreadCount();    // threads started and not ended

// ---- window ----
void PushMessage(const platform::Message& msg);  // queued as if posted by the system
size_t QueuedMessages();
bool WindowCreated();
bool WindowShown();
platform::Cursor CurrentCursor();
bool WindowInvalid();

// Answers of the coming message boxes, in order; when none is left a box answers
// Cancel (or Ok for a box with one button).
void QueueBoxAnswer(platform::BoxAnswer answer);
std::vector<std::string>& BoxTexts();

// ---- settings ----
struct StoredKey {
  bool writable = true;
  std::map<std::string, platform::SettingsValue> values;
};
std::map<std::string, StoredKey>& SettingsStore();
// Counts WriteSetting calls that changed the store.
size_t SettingsWrites();

// ---- instance lock ----
void SetInstanceHeldElsewhere(bool held);
bool InstanceLockHeld();

// ---- standard output ----
std::string& Stdout();

// ---- file I/O ----
// Files are real (names resolve against the current folder, which tests point at a
// temporary folder); every open, read, seek, close and write is counted, and chosen calls
// fail. Cleared by ResetFileIo (part of Reset).
enum class FileOp : uint8_t { Open, Read, Seek, Close, Write };
struct FileIoCounts {
  uint64_t opens = 0, reads = 0, seeks = 0, closes = 0, writes = 0;
};
const FileIoCounts& FileCounts();
// The byte count asked of each read, in order.
const std::vector<uint64_t>& FileReadSizes();
// The k-th call of op from now on (1 = the next one) fails; a failing read first delivers
// up to `partial` bytes. A failing close leaves the file open, or, with partial non-zero,
// closes it all the same and reports it gone.
void FailFileOp(FileOp op, uint64_t k, uint64_t partial = 0);
// Zeroes the counts and the read sizes and drops pending failures.
void ClearFileCounts();
// Descriptors and streams opened and not yet closed.
size_t OpenFiles();
// Closes whatever is still open and clears everything above.
void ResetFileIo();
// ---- end of file I/O ----

// ---- keyboard ----
// Each batch is what the device has buffered when a read comes: a read takes the next
// batch through the device's buffer (so more than kKeyBufferSize events lose the oldest)
// and returns what the buffer holds. A read of a device that is not acquired, or lost,
// leaves the batches where they are.
void QueueKeyEvents(std::vector<platform::KeyEvent> batch);
size_t QueuedKeyBatches();
// The next reads report input lost until the device is acquired again.
void LoseKeyboard();
void FailKeyboardOpen(bool fail);
void FailKeyboardAcquire(bool fail);
bool KeyboardOpen();
bool KeyboardAcquired();
// Closed, unacquired, no batches, no failures.
void ResetKeyboard();
// ---- end of keyboard ----

}  // namespace fake
