// The display: the 1024x480 back buffer and its 640x480 view on the screen.
//
// All drawing goes into the back buffer through ScreenPixels, which stays valid between
// presents ("locked"); ShowScreen copies the view at (ViewX, ViewY) to the screen. The set-up
// and the present run on the main thread. DisplayMutex() guards the back buffer's pixels
// and ScreenPixels: the present's copy and every renderer entry point hold it, because the
// about box's scroller draws from a timer thread.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/display.h"
#include "platform/window.h"

using DisplayReadyFn = void (*)();

constexpr int32_t kDisplayDeviceSlots = 4;
constexpr int32_t kDisplayModeSlots = 64;

struct DisplayMode {
  int32_t width = 0, height = 0, bitsPerPixel = 0, refreshRate = 0;
  platform::DisplayModeInfo description;  // its masks tell RGB565 from RGB555
};

struct DisplayDevice {
  uint8_t guid[16] = {};  // all zero for the primary display
  char driverName[platform::kDisplayTextSize] = {};
  char driverDescription[platform::kDisplayTextSize] = {};
  char identifierDescription[platform::kDisplayTextSize] = {};
  int32_t systemIndex = 0;  // the platform's number of the device
  int32_t modeCount = 0;
  std::array<DisplayMode, kDisplayModeSlots> modes{};
};
extern std::array<DisplayDevice, kDisplayDeviceSlots> DisplayDevices;

struct DisplayStateData {
  std::atomic<uint32_t> ModeFlags{0};   // 1 in a window, 2 full screen
  std::atomic<int32_t> SetupState{0};   // 0 none; 1, 2... set-ups; 100 a new set-up is pending
  std::atomic<int32_t> ViewX{0}, ViewY{0};
  std::atomic<int32_t> PresentBusy{0};
  int32_t Is555 = 0;                    // the screen's pixels are RGB555, not RGB565
  uint16_t* ScreenPixels = nullptr;     // the locked back buffer; null when there is none
  int32_t ScreenPitch = 0;              // its row length in pixels
  std::atomic<platform::WindowHandle> FileDialogWindow{0};

  int32_t width = 0, height = 0;          // the visible size
  int32_t bitsPerPixel = 0;
  int32_t backWidth = 0, backHeight = 0;  // the back buffer's size
  platform::DisplayRect ViewRect;         // the source rectangle of the last present
  platform::WindowHandle window = 0;
  DisplayReadyFn DisplayReadyCallback = nullptr;
  int32_t setUp = 0;                      // 1 once a set-up succeeded; CloseDisplay acts on it
  int32_t DeviceCount = 0;
  int32_t deviceIndex = 0;
  uint16_t DesktopDepth = 0;              // 16, 15, 24 or 8

  // What the display holds, each released on its own.
  bool deviceOpen = false;
  bool screenCreated = false;
  std::vector<uint16_t> backBuffer;       // empty when there is none
  bool surfacesLost = false;              // a present found them lost and they stay so
  bool setupFailureReported = false;
  bool presentFailureReported = false;
};
extern DisplayStateData DisplayState;

// Recursive, so a renderer entry point may call another.
std::recursive_mutex& DisplayMutex();

int32_t EnumDirectDrawDevices(platform::WindowHandle window, DisplayReadyFn onReady);
int32_t SetupDisplay(uint32_t flags, int32_t width, int32_t height, int32_t depth,
                     int32_t backWidth, int32_t backHeight, int32_t device);
void CloseDisplay();
int32_t ShowScreen(int32_t wait);
// Rows [top, bottom) of the back buffer have been drawn on. Whatever writes into the back
// buffer says so once it has written: a present compares only the rows drawn on since the
// last one with what the screen shows, and takes every other row as shown already.
void MarkScreenRows(int32_t top, int32_t bottom);
// Every row, as after a new back buffer or a present that failed.
void MarkWholeScreen();
int32_t LockScreen();
int32_t UnlockScreen();
int32_t ClearSurface(std::span<uint16_t> surface);
void LockPrimary();
void UnlockPrimary();
uint64_t MeasureFramePeriod();
void EmptyPresentHook();
int16_t Max16(int16_t a, int16_t b);
// A debug line in yellow on a black box at (x, y) of the view, formatted like printf.
void PrintTextBox(int32_t x, int32_t y, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Internal steps, visible for the tests.
bool EnumDeviceCallback(int32_t systemIndex);
void EnumModeCallback(const platform::DisplayModeInfo& mode);
int32_t ProbePixelFormat(uint32_t colour);
