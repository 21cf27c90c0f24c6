// The one game window, its message queue and procedure, the cursor and message boxes.
#pragma once
#include <cstdint>

namespace platform {

enum class MsgKind : uint8_t {
  None,
  MouseMove, LButtonDown, LButtonUp, RButtonDown, RButtonUp, MButtonDown, MButtonUp,
  Activate,        // code: kActivate...
  Size,            // code: kSize...
  NcLButtonDown, NcLButtonUp,  // press and release on the caption
  EnterMenuLoop, ExitMenuLoop, EnterSizeMove, ExitSizeMove,
  Paint, EraseBkgnd, DisplayChange,
  SysCommand,      // code: the command
  SysKeyDown,      // code: the virtual key
  SetCursor,
  GetMinMaxInfo,   // minMax: filled by the procedure
  Close, Destroy,
  Quit,            // code: the exit code given to PostQuitMessage
};

constexpr uint32_t kActivateInactive = 0, kActivateActive = 1, kActivateClick = 2;
constexpr uint32_t kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2, kSizeMaxShow = 3,
                   kSizeMaxHide = 4;
constexpr uint32_t kScSize = 0xF000, kScMove = 0xF010, kScMinimize = 0xF020,
                   kScMaximize = 0xF030, kScClose = 0xF060, kScKeyMenu = 0xF100,
                   kScMonitorPower = 0xF170;
constexpr uint32_t kVirtualKeyF10 = 0x79;

struct MinMaxInfo {
  int32_t minTrackWidth = 0, minTrackHeight = 0, maxTrackWidth = 0, maxTrackHeight = 0;
};

struct Message {
  MsgKind kind = MsgKind::None;
  uint32_t code = 0;
  int32_t x = 0, y = 0;  // mouse messages: client coordinates
  MinMaxInfo* minMax = nullptr;
};

using WindowHandle = uint32_t;  // 0 = none
using WndProc = intptr_t (*)(const Message& msg);

// Creates the window hidden, with a client area of width x height.
WindowHandle CreateMainWindow(const char* title, int32_t width, int32_t height, WndProc proc);
// Shows the window; like the system, it sends Size(restored) and Activate(active) to the
// procedure before it returns.
void ShowMainWindow();
void UpdateMainWindow();
void DestroyMainWindow();

// The queue: posted and input messages first, then the quit message, then a paint while
// the window is invalid. Sent messages (cursor queries) are delivered inside Peek.
bool PeekMessage(Message& out);  // leaves the message queued
bool GetMessage(Message& out);   // removes it; false for the quit message
intptr_t DispatchMessage(const Message& msg);
intptr_t DefWindowProc(const Message& msg);
void PostMessage(const Message& msg);  // any thread
void PostQuitMessage(int32_t code);
// The idle half of a wait: blocks until a message other than the standing paint comes, the
// counter reaches deadlineNs or WakeMessageWait is called, whichever is first; true when a
// message may be pending. The test backend never blocks: it looks at its queue as
// PeekMessage does, and an empty look costs the same time (fake::SetIdlePeekCost).
bool WaitMessageUntil(uint64_t deadlineNs);
// Ends the WaitMessageUntil under way, or else the next one, at once; any thread.
void WakeMessageWait();

enum class Metric { SizeFrameX, SizeFrameY, CaptionY };
int32_t GetSystemMetric(Metric metric);

struct DisplayRect;
// Where the window lies on the desktop (its frame included, as the metrics above measure it)
// and where the system pointer is, in desktop pixels, as the main thread last saw them;
// callable from any thread. False when they cannot be told.
bool GetWindowAndPointer(DisplayRect& window, int32_t& x, int32_t& y);

enum class Cursor { None, Arrow };
void SetCursor(Cursor cursor);

enum class BoxButtons { Ok, OkCancel, RetryCancel, YesNo };
enum class BoxAnswer { Ok, Cancel, Retry, Yes, No };
enum class BoxIcon { Information, Error, Exclamation };
BoxAnswer MessageBox(const char* text, const char* caption, BoxButtons buttons,
                     BoxIcon icon = BoxIcon::Information);

}  // namespace platform
