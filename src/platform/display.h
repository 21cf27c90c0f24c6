// The screen: the devices and their modes, a display made in the game window or full
// screen, and the present of a 640x480 view of the game's 16-bit back buffer.
//
// One display exists at a time. It is made in steps, each of which may fail: open a
// device, set its co-operation (normal in a window, exclusive full screen), set the
// display mode (full screen only), create the screen. The back buffer belongs to the
// game; a present copies a rectangle of it to the screen. All of this runs on the main
// thread.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/window.h"

namespace platform {

struct DesktopInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0;
};

struct DisplayModeInfo {
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  int32_t refreshRate = 0;  // Hz, 0 when unknown
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

constexpr size_t kDisplayTextSize = 128;
struct DisplayDeviceInfo {
  uint8_t guid[16] = {};
  bool hasGuid = false;  // the primary display has none
  char driverName[kDisplayTextSize] = {};
  char driverDescription[kDisplayTextSize] = {};
  char identifier[kDisplayTextSize] = {};  // what the driver calls itself
};

// Left and top inclusive, right and bottom exclusive.
struct DisplayRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const DisplayRect&, const DisplayRect&) = default;
};

enum class DisplayStatus : uint8_t {
  Ok,
  WrongMode,    // the desktop's mode changed under the display: it has to be made again
  Unavailable,  // the screen is not ours for now (a full-screen display in the background)
};

enum class PresentResult : uint8_t {
  Ok,
  Lost,    // the screen lost its contents or its texture: restore, then redraw
  Failed,  // nothing reached the screen this time
};

// ---- the desktop and the devices
DesktopInfo GetDesktop();
// What the desktop stores for the COLORREF colour (0x00BBGGRR), in its own pixel format
// and depth; -1 when the desktop cannot be read. Needs an open device.
int64_t ReadDesktopPixel(uint32_t colour);
int32_t DisplayDeviceCount();

// ---- the display, step by step
bool OpenDisplayDevice(int32_t device);
void CloseDisplayDevice();
// The open device's names and its modes.
void DescribeDisplayDevice(DisplayDeviceInfo& out);
int32_t DisplayModeCount();
bool GetDisplayModeInfo(int32_t index, DisplayModeInfo& out);
// Normal in a window, exclusive full screen; also gives the window its frame or takes it.
bool SetDisplayCooperation(bool fullScreen);
bool SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel);
void RestoreDisplayMode();
// The screen that presents show a width x height view on.
bool CreateDisplayScreen(int32_t width, int32_t height);
void ReleaseDisplayScreen();
// Moves the game window to (x, y) on the desktop and gives it a client area of
// width x height (a size of 0 leaves the size).
void PlaceDisplayWindow(int32_t x, int32_t y, int32_t width, int32_t height);

// ---- presents
DisplayStatus TestDisplay();
// Copies rect of the buffer (pitch pixels a row, rows rows) to the screen; the rect must lie
// inside the buffer and have the screen's size. waitForBlank asks to show it at a
// vertical blank. drawnRows, one flag for each row of rect, names the rows that may differ
// from the last present; the others are taken to show what the screen shows already. Null,
// or a rect other than the last present's: any row may differ.
PresentResult PresentView(const uint16_t* pixels, int32_t pitch, int32_t rows,
                          const DisplayRect& rect, bool waitForBlank,
                          const uint8_t* drawnRows = nullptr);
// Brings back what a Lost present reported; false when it is still lost.
bool RestoreDisplay();
int32_t DisplayRefreshRate();  // Hz of the screen the window is on; 0 when unknown
// Asks an open file dialog to centre itself over the game window again.
void RecentreDialog(WindowHandle dialog);

// Why the last step failed, for the one line the game writes about it.
const char* LastDisplayError();

}  // namespace platform
