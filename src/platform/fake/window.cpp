// Test backend of the window: a scripted queue and a window that only records.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/common/message_queue.h"
#include "platform/display.h"
#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace {
// Stands in for the real window in tests: the functions in fake script the input and read back
// what was recorded, while those in platform act on the same two globals, w and queue. Posted
// messages wait in queue until the message loop fetches them, and DispatchMessage hands them to
// the window procedure; showing, updating and destroying the window call that procedure directly,
// past the queue. State carries over from one test to the next until ResetWindow is called.
struct FakeWindow {
  bool created = false;
  bool shown = false;
  platform::WndProc proc = nullptr;
  platform::Cursor cursor = platform::Cursor::Arrow;
  // Used up from the front, one for each box shown.
  std::deque<platform::BoxAnswer> answers;
  std::vector<platform::BoxIcon> boxIcons;
  std::vector<std::string> boxTexts;
  bool placeKnown = false;
  platform::DisplayRect place;
  int32_t pointerX = 0, pointerY = 0;
  uint32_t idleCostMs = 0;
  uint64_t waitWakes = 0;
  void (*whileBoxShown)() = nullptr;
  bool waitRunsToDeadline = false;
  // Kept until a wait that runs to its deadline ends, so a wake that comes before the wait still
  // ends it; several such wakes count as one.
  bool wakeRequested = false;
  uint64_t lastWaitDeadline = 0;
};
FakeWindow w;
platform::MessageQueue queue;

// With no procedure set, as after ResetWindow, a message is dropped and answers 0.
intptr_t Send(const platform::Message& msg) { return w.proc ? w.proc(msg) : 0; }
}  // namespace

namespace fake {
void ResetWindow() {
  w = FakeWindow{};
  queue.Clear();
}
void PushMessage(const platform::Message& msg) { queue.Post(msg); }
size_t QueuedMessages() { return queue.Size(); }
bool WindowCreated() { return w.created; }
bool WindowShown() { return w.shown; }
bool WindowInvalid() { return queue.Invalid(); }
platform::Cursor CurrentCursor() { return w.cursor; }
void QueueBoxAnswer(platform::BoxAnswer answer) { w.answers.push_back(answer); }
std::vector<std::string>& BoxTexts() { return w.boxTexts; }
std::vector<platform::BoxIcon>& BoxIcons() { return w.boxIcons; }
void SetIdlePeekCost(uint32_t ms) { w.idleCostMs = ms; }
void SetWhileBoxShown(void (*whileShown)()) { w.whileBoxShown = whileShown; }
void SetIdleWaitRunsToDeadline(bool on) {
  w.waitRunsToDeadline = on;
  // A wake left from before the switch would end the next wait at once.
  w.wakeRequested = false;
}
uint64_t MessageWaitWakes() { return w.waitWakes; }
uint64_t LastMessageWaitDeadline() { return w.lastWaitDeadline; }
void SetWindowAndPointer(const platform::DisplayRect& window, int32_t x, int32_t y) {
  w.placeKnown = true;
  w.place = window;
  w.pointerX = x;
  w.pointerY = y;
}
}  // namespace fake

namespace platform {

WindowHandle CreateMainWindow(const char* title, int32_t width, int32_t height, WndProc proc) {
  Trace(std::string("CreateMainWindow ") + title + " " + std::to_string(width) + "x" +
        std::to_string(height));
  w.created = true;
  w.proc = proc;
  return 1;
}

void ShowMainWindow() {
  Trace("ShowMainWindow");
  w.shown = true;
  // Set before the two sends, so a procedure that calls UpdateMainWindow from either of them
  // already gets its Paint.
  queue.SetInvalid(true);
  Send({MsgKind::Size, kSizeRestored});
  Send({MsgKind::Activate, kActivateActive});
}

void UpdateMainWindow() {
  Trace("UpdateMainWindow");
  // Sending does not clear the invalid mark here; DefWindowProc does, once the procedure passes
  // the Paint on to it.
  if (w.created && queue.Invalid()) Send({MsgKind::Paint});
}

void DestroyMainWindow() {
  if (!w.created) return;
  Trace("DestroyMainWindow");
  // The procedure runs while created is still true and stays set afterwards, so messages
  // dispatched later still reach it.
  Send({MsgKind::Destroy});
  w.created = false;
  w.shown = false;
  queue.SetInvalid(false);
}

bool PeekMessage(Message& out) {
  if (queue.Front(out, false, w.created)) return true;
  if (w.idleCostMs) fake::Advance(w.idleCostMs);
  return false;
}

// No blocking here: the time line stays the one of a wait that polls its queue, each empty
// look costing the idle peek cost, so that every wait ends on the same millisecond.
bool WaitMessageUntil(uint64_t deadlineNs) {
  w.lastWaitDeadline = deadlineNs;
  if (!w.waitRunsToDeadline) {
    Message m;
    if (queue.Front(m, false, w.created)) return true;
    if (w.idleCostMs) fake::Advance(w.idleCostMs);
    return false;
  }
  // As the real wait: a standing paint does not end it. Timer callbacks run as the time
  // line moves on; what they queue and their wakes end it.
  while (!queue.Pending() && !w.wakeRequested && NowNs() < deadlineNs) fake::Advance(1);
  w.wakeRequested = false;
  // False when the deadline passed, but also when a wake ended the wait with nothing queued.
  return queue.Pending();
}

void WakeMessageWait() {
  ++w.waitWakes;
  if (w.waitRunsToDeadline) w.wakeRequested = true;
}

bool GetMessage(Message& out) {
  // Does not block: an empty queue answers false just as Quit does, so a test must queue what its
  // loop needs.
  if (!queue.Front(out, true, w.created)) return false;
  return out.kind != MsgKind::Quit;
}

intptr_t DispatchMessage(const Message& msg) { return Send(msg); }

intptr_t DefWindowProc(const Message& msg) {
  switch (msg.kind) {
    case MsgKind::Paint: queue.SetInvalid(false); return 0;
    case MsgKind::Close: DestroyMainWindow(); return 0;
    case MsgKind::SysCommand:
      // Goes back through the procedure, which can refuse the Close; only if it passes it on does
      // the case above destroy the window.
      if (msg.code == kScClose) Send({MsgKind::Close});
      return 0;
    case MsgKind::EraseBkgnd: return 1;
    default: return 0;
  }
}

void PostMessage(const Message& msg) { queue.Post(msg); }

void PostQuitMessage(int32_t code) {
  Trace("PostQuitMessage " + std::to_string(code));
  queue.PostQuit(code);
}

int32_t GetSystemMetric(Metric metric) {
  switch (metric) {
    case Metric::SizeFrameX: return 4;
    case Metric::SizeFrameY: return 4;
    case Metric::CaptionY: return 23;
  }
  return 0;
}

void SetCursor(Cursor cursor) { w.cursor = cursor; }

bool GetWindowAndPointer(DisplayRect& window, int32_t& x, int32_t& y) {
  if (!w.placeKnown) return false;
  window = w.place;
  x = w.pointerX;
  y = w.pointerY;
  return true;
}

BoxAnswer MessageBox(const char* text, const char* caption, BoxButtons buttons, BoxIcon icon) {
  w.boxIcons.push_back(icon);
  w.boxTexts.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
  Trace(std::string("MessageBox ") + (text ? text : ""));
  // Runs before an answer is taken, so the hook can still queue the answer to this very box.
  if (w.whileBoxShown) w.whileBoxShown();
  if (!w.answers.empty()) {
    BoxAnswer a = w.answers.front();
    w.answers.pop_front();
    return a;
  }
  return buttons == BoxButtons::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
}

}  // namespace platform
