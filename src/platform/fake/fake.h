// Control of the test backend: a manual time line, scripted messages and box answers,
// an in-memory settings store, the instance lock and captured standard output.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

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

}  // namespace fake
