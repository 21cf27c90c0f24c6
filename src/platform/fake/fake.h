// Control of the test backend: a manual time line, scripted messages and box answers,
// an in-memory settings store, the instance lock and captured standard output.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/process.h"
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
// A look at an empty queue takes this long from now on (0, the default: no time), so that a
// program that waits by polling its queue, as the game's frame loop does, sees time pass.
void SetIdlePeekCost(uint32_t ms);
// From now on (until Reset) an idle wait with nothing queued lets the time line run, a
// millisecond at a time, until its deadline, until something is queued or until it is woken,
// as a real wait sleeps; a wake that comes before a wait ends that wait at once. Off (the
// default), a wait costs what an empty peek costs, however far its deadline.
void SetIdleWaitRunsToDeadline(bool on);
// Calls of WakeMessageWait since Reset.
uint64_t MessageWaitWakes();
// The deadline the last WaitMessageUntil was given (0 before any).
uint64_t LastMessageWaitDeadline();
bool WindowCreated();
bool WindowShown();
// What GetWindowAndPointer answers from now on (until Reset it answers false).
void SetWindowAndPointer(const platform::DisplayRect& window, int32_t x, int32_t y);
platform::Cursor CurrentCursor();
bool WindowInvalid();

// Answers of the coming message boxes, in order; when none is left a box answers
// Cancel (or Ok for a box with one button).
void QueueBoxAnswer(platform::BoxAnswer answer);
std::vector<std::string>& BoxTexts();
// The icon of each box shown, in the order of BoxTexts.
std::vector<platform::BoxIcon>& BoxIcons();
// Called while each box is up, before it is answered (null: none; cleared by Reset): the
// time a player looks at the box, for a test to let the clock and the sound device run.
void SetWhileBoxShown(void (*whileShown)());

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

// ---- faults ----
// The handler InstallFaultHandler was given (never a real signal handler here), or null.
platform::FaultHandler InstalledFaultHandler();
// Runs the installed handler as a fault of the calling thread would.
void RaiseFault(const platform::FaultInfo& fault);
// What the fault path throws in place of ending the process or blocking its thread.
struct SignalEnd {
  int signal;
};
struct ThreadBlocked {};
// The seconds of the last SetFaultAlarm (0: cleared), and what went to standard error.
unsigned FaultAlarm();
std::string& Stderr();

// ---- programs started ----
struct SpawnRequest {
  std::string path;
  bool hasFolder = false;
  std::string folder;
};
// Every SpawnProgram call, in order.
const std::vector<SpawnRequest>& SpawnRequests();
// Whether the coming starts work, in order; with none left a start works.
void QueueSpawnAnswer(bool starts);
uint32_t ReapCalls();
// What OwnProgramFolder answers ("/fake/bin" after Reset).
void SetOwnProgramFolder(const std::string& folder);

// ---- file I/O ----
// Files are real (names resolve against the current folder, which tests point at a
// temporary folder); every open, read, seek, close and write is counted, and chosen calls
// fail. Cleared by ResetFileIo (part of Reset).
// Replace: ReplaceFile, one call for the whole file.
enum class FileOp : uint8_t { Open, Read, Seek, Close, Write, Replace };
struct FileIoCounts {
  uint64_t opens = 0, reads = 0, seeks = 0, closes = 0, writes = 0, replaces = 0;
};
const FileIoCounts& FileCounts();
// The byte count asked of each read, in order.
const std::vector<uint64_t>& FileReadSizes();
// The k-th call of op from now on (1 = the next one) fails; a failing read first delivers
// up to `partial` bytes. A failing close leaves the file open, or, with partial non-zero,
// closes it all the same and reports it gone. A failing replace fails its write once
// `partial` bytes are in the temporary file.
void FailFileOp(FileOp op, uint64_t k, uint64_t partial = 0);
// The k-th replace from now on fails with the error number given (ENOSPC, EACCES, EROFS...):
// after atByte bytes are written into the temporary file, or, with atByte -1, before the
// temporary file is made at all (as a folder that may not be written refuses it).
void FailReplace(uint64_t k, int error, int64_t atByte = -1);
// Called by every replace from now on with the new bytes flushed, just before the rename,
// so that a test can end a forked child there (null: none; cleared by ResetFileIo).
void SetBeforeRenameHook(void (*hook)());
// The same, called once the temporary file has its name, just before the rename: a child
// ended there leaves its temporary file behind, as a process killed at that moment does.
void SetAfterNamingHook(void (*hook)());
// Zeroes the counts and the read sizes and drops pending failures.
void ClearFileCounts();
// Every read from now on takes this long on the time line (0, the default: no time), so that
// the ticks run while a program loads, as they do on a real machine.
void SetFileReadCost(uint32_t ms);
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

// ---- display ----
// One scripted device by default: 320x200x8 (never listed), 640x480 in RGB565 and 32 bits,
// 800x600 and 1024x768 in RGB565; the desktop is 1280x1024 at 16 bits and reads white as
// 0xFFFF. Statuses, present results and refresh rates are taken one a call; with none
// queued a status is Ok and a present works, and the last refresh rate (60) stays.
struct DisplayDeviceScript {
  platform::DisplayDeviceInfo info;
  std::vector<platform::DisplayModeInfo> modes;
  bool opens = true, cooperates = true;  // false: enumeration skips the device
};
platform::DisplayModeInfo Mode565(int32_t width, int32_t height, int32_t refresh = 60);
platform::DisplayModeInfo Mode555(int32_t width, int32_t height, int32_t refresh = 60);
std::vector<DisplayDeviceScript> DefaultDisplayDevices();
void SetDisplayDevices(std::vector<DisplayDeviceScript> devices);
void SetDesktop(const platform::DesktopInfo& desktop);
// What a white desktop pixel reads as (0x7FFF on a 15-bit desktop); -1: it cannot be read.
void SetDesktopPixel(int64_t value);
enum class DisplayStep : uint8_t { Open, Cooperation, Mode, Screen, Restore };
// The k-th call of the step from now on (1 = the next one) fails.
void FailDisplayStep(DisplayStep step, uint32_t k = 1);
void QueueDisplayStatus(platform::DisplayStatus status, uint32_t times = 1);
// A Lost result keeps the screen lost until a restore works.
void QueuePresentResult(platform::PresentResult result, uint32_t times = 1);
void QueueRefreshRates(std::vector<int32_t> rates);
struct DisplayRecord {
  bool open = false, exclusive = false, modeSet = false, screen = false, lost = false;
  int32_t device = -1;
  int32_t screenWidth = 0, screenHeight = 0;
  int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  uint32_t opens = 0, screens = 0, restores = 0, statusTests = 0, rateQueries = 0;
  std::vector<platform::WindowHandle> recentred;  // dialogs asked to centre again
};
const DisplayRecord& Display();
// Every view that reached the screen, oldest first.
struct PresentedFrame {
  platform::DisplayRect rect;
  bool waitedForBlank = false;
  int32_t width = 0, height = 0;
  std::shared_ptr<const std::vector<uint16_t>> pixels;  // width x height, row after row
  uint16_t At(int32_t x, int32_t y) const;
};
const std::vector<PresentedFrame>& PresentedFrames();
void ClearPresentedFrames();
// The default device and desktop, nothing open, queued or logged.
void ResetDisplay();
// ---- end of display ----

// ---- audio ----
// The sound device has no thread: AdvanceAudio plays it. Every call is traced (when
// tracing is on) as "audio.<Call> <id> <values>". Calls may come from several threads,
// as from the real device's callers.
// Plays `frames` frames of device time (44,100 a second), while the device is open and its
// primary output plays: every playing buffer's cursor moves frames x rate / 44,100 frames
// (the remainder carried per buffer, so any split of an advance lands on the same byte),
// and the bytes passed over are appended to that buffer's heard log.
void AdvanceAudio(uint32_t frames);
// Cursor reads are rounded down to a multiple of this many bytes, as drivers that report
// in steps do (0: exact).
void SetAudioCursorGranularity(uint32_t bytes);
void SetAudioCaps(const platform::AudioCaps& caps);
// Fault injection; platform::AudioResult::Ok clears a pending one.
void FailAudioOpen(platform::AudioResult code);           // every open until cleared
void FailAudioPrimaryFormat(platform::AudioResult code);  // the next SetPrimaryAudioFormat
void FailNextAudioCreate(platform::AudioResult code);
void FailAudioLocks(platform::AudioResult code, uint32_t times);
void FailAudioUnlocks(platform::AudioResult code, uint32_t times);
// The next `times` cursor reads fail (InvalidCall) and give 0.
void FailAudioPositions(uint32_t times);
struct AudioBufferState {
  bool exists = false;  // false for an id never created
  bool live = false;    // false once released
  platform::AudioBufferDesc desc;
  bool playing = false, locked = false;
  uint32_t cursor = 0;  // exact, in bytes
  int32_t volume = 0, pan = 0;
  uint32_t frequency = 0;
  uint32_t restores = 0;
  std::vector<uint8_t> ring;  // empty once released
};
AudioBufferState AudioBuffer(platform::AudioBufferId id);
// The bytes a buffer played, oldest first; kept after its release until ClearAudioHeard.
std::vector<uint8_t> AudioHeard(platform::AudioBufferId id);
void ClearAudioHeard();
// Cap of each heard log; beyond it bytes are dropped (and counted).
constexpr size_t kAudioHeardLimit = size_t{64} << 20;
uint64_t AudioHeardDropped(platform::AudioBufferId id);
struct AudioRecord {
  bool open = false, primaryPlaying = false, primaryFormatSet = false;
  platform::AudioFormat primaryFormat;
  platform::WindowHandle window = 0;
  uint32_t opens = 0, closes = 0, creates = 0, releases = 0;
  size_t liveBuffers = 0;
};
AudioRecord Audio();
// Closed, no buffers, logs or failures, caps 16-bit stereo, exact cursors.
void ResetAudio();
// ---- end of audio ----

}  // namespace fake
