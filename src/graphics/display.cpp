// The display: device and mode tables, the set-up in a window or full screen, the present
// with its recovery of a lost display mode or lost surfaces, and the back buffer that stays
// locked between presents.
#include "graphics/display.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "graphics/fonts.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "shell/app.h"
#include "shell/names.h"
#include "shell/timers.h"

DisplayStateData DisplayState;
std::array<DisplayDevice, kDisplayDeviceSlots> DisplayDevices;

namespace {

constexpr uint32_t kInWindow = 1, kFullScreen = 2;
constexpr int32_t kNoDisplay = 0, kModeLost = 100, kNewSetUp = 101;
// The drawing routines take 480 rows for granted, whatever the back buffer's height.
constexpr int32_t kDrawnRows = 480;
constexpr int32_t kLargestSide = 4096;
// Presents that may set the display up again and call the after-present hook wait less.
constexpr int32_t kOwnPresentWait = 10;
constexpr int32_t kSetupPresentWait = 20;
constexpr uint16_t kTextColour = 0xFFE0;  // yellow

DisplayStateData& d = DisplayState;

bool Windowed(uint32_t flags) { return (flags & kInWindow) != 0; }
bool FullScreen(uint32_t flags) { return !Windowed(flags) && (flags & kFullScreen) != 0; }

void ReportSetupFailure(const char* what) {
  if (d.setupFailureReported) return;
  d.setupFailureReported = true;
  std::fprintf(stderr, "Vosk Quorvan: no display (%s%s%s); the game goes on without a picture.\n",
               what, *platform::LastDisplayError() ? ": " : "", platform::LastDisplayError());
}

int32_t BackBufferRows() { return std::max(d.backHeight, kDrawnRows); }

// The rows drawn on since the last present, a bit a row; a row past the table counts as
// every row drawn. A view at another place than the last one is compared whole by the
// backend itself.
constexpr int32_t kMarkedRows = 1024;
std::array<std::atomic<uint64_t>, kMarkedRows / 64> drawnRows{};
std::atomic<bool> everyRowDrawn{true};

// The view's rows drawn on since the last present, one flag a row, clearing the marks; null
// when every row is to be compared. Taken under the display's lock just before the present
// reads the pixels: a drawing that marks its rows after this is compared at the next one.
const uint8_t* TakeDrawnRows(const platform::DisplayRect& view,
                             std::array<uint8_t, kMarkedRows>& flags) {
  std::array<uint64_t, kMarkedRows / 64> bits;
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = drawnRows[i].exchange(0, std::memory_order_acquire);
  const bool every = everyRowDrawn.exchange(false, std::memory_order_acquire);
  if (every || view.top < 0 || view.bottom > kMarkedRows || view.Height() <= 0) return nullptr;
  for (int32_t y = view.top; y < view.bottom; ++y)
    flags[size_t(y - view.top)] = uint8_t((bits[size_t(y) / 64] >> (y % 64)) & 1u);
  return flags.data();
}

void CreateBackBuffer() {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  d.backBuffer.assign(size_t(d.backWidth) * size_t(BackBufferRows()), 0);
  d.surfacesLost = false;
  MarkWholeScreen();
}

void ReleaseBackBuffer() {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  d.backBuffer = std::vector<uint16_t>();
  d.ScreenPixels = nullptr;
  d.ScreenPitch = 0;
  d.surfacesLost = false;
}

void ReleaseSurfaces() {
  ReleaseBackBuffer();
  if (d.screenCreated) platform::ReleaseDisplayScreen();
  d.screenCreated = false;
}

void ReleaseDevice() {
  if (d.deviceOpen) platform::CloseDisplayDevice();
  d.deviceOpen = false;
}

bool Matches(const DisplayMode& m, int32_t width, int32_t height, int32_t depth) {
  return m.width == width && m.height == height && m.bitsPerPixel == depth;
}

bool HasMasks(const DisplayMode& m, uint32_t red, uint32_t green, uint32_t blue) {
  return m.description.redMask == red && m.description.greenMask == green &&
         m.description.blueMask == blue;
}

// The mode a set-up takes, or null when the device has none that fits; decides Is555.
const DisplayMode* ChooseMode(uint32_t flags, int32_t width, int32_t height, int32_t depth,
                              int32_t device) {
  if (device < 0 || device >= std::min(d.DeviceCount, kDisplayDeviceSlots)) return nullptr;
  const DisplayDevice& dev = DisplayDevices[size_t(device)];
  const int32_t count = std::clamp(dev.modeCount, 0, kDisplayModeSlots);
  const DisplayMode* seen555 = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    const DisplayMode& m = dev.modes[size_t(i)];
    if (!Matches(m, width, height, depth)) continue;
    if (Windowed(flags)) {
      // In a window the screen keeps the desktop's format.
      if (d.DesktopDepth == 15) d.Is555 = 1;
      return &m;
    }
    if (depth != 16) return &m;
    if (HasMasks(m, 0xF800, 0x07E0, 0x001F)) {
      d.Is555 = 0;
      return &m;
    }
    if (HasMasks(m, 0x7C00, 0x03E0, 0x001F)) {
      // The program's own format may still come later in the list.
      d.Is555 = 1;
      if (!seen555) seen555 = &m;
      continue;
    }
    return &m;
  }
  return seen555;
}

}  // namespace

std::recursive_mutex& DisplayMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// ---------------------------------------------------------------- enumeration

int32_t EnumDirectDrawDevices(platform::WindowHandle window, DisplayReadyFn onReady) {
  d.window = window;
  d.DisplayReadyCallback = onReady;
  for (DisplayDevice& dev : DisplayDevices) dev = DisplayDevice{};
  d.DeviceCount = 0;
  const int32_t systemDevices = platform::DisplayDeviceCount();
  for (int32_t i = 0; i < systemDevices; ++i)
    if (!EnumDeviceCallback(i)) break;
  if (d.DeviceCount == 0) return -1;
  AfterPresentHook = EmptyPresentHook;
  return 0;
}

bool EnumDeviceCallback(int32_t systemIndex) {
  if (d.DeviceCount >= kDisplayDeviceSlots) return false;
  if (!platform::OpenDisplayDevice(systemIndex)) return true;
  if (!platform::SetDisplayCooperation(false)) {
    platform::CloseDisplayDevice();
    return true;
  }
  DisplayDevice& dev = DisplayDevices[size_t(d.DeviceCount)];
  dev = DisplayDevice{};
  platform::DisplayDeviceInfo info;
  platform::DescribeDisplayDevice(info);
  // The backend's texts are cut to the table's size whether or not it ended them.
  info.driverName[platform::kDisplayTextSize - 1] = 0;
  info.driverDescription[platform::kDisplayTextSize - 1] = 0;
  info.identifier[platform::kDisplayTextSize - 1] = 0;
  if (info.hasGuid) std::memcpy(dev.guid, info.guid, sizeof dev.guid);
  CopyText(dev.driverName, info.driverName);
  CopyText(dev.driverDescription, info.driverDescription);
  CopyText(dev.identifierDescription, info.identifier);
  dev.systemIndex = systemIndex;
  const int32_t modes = platform::DisplayModeCount();
  for (int32_t i = 0; i < modes; ++i) {
    platform::DisplayModeInfo mode;
    if (platform::GetDisplayModeInfo(i, mode)) EnumModeCallback(mode);
  }
  if (d.DeviceCount == 0) ProbePixelFormat(0xFFFFFF);
  ++d.DeviceCount;
  platform::CloseDisplayDevice();
  return true;
}

void EnumModeCallback(const platform::DisplayModeInfo& mode) {
  if (d.DeviceCount < 0 || d.DeviceCount >= kDisplayDeviceSlots) return;
  DisplayDevice& dev = DisplayDevices[size_t(d.DeviceCount)];
  if (dev.modeCount >= kDisplayModeSlots || mode.bitsPerPixel <= 8) return;
  dev.modes[size_t(dev.modeCount++)] =
      DisplayMode{mode.width, mode.height, mode.bitsPerPixel, mode.refreshRate, mode};
}

int32_t ProbePixelFormat(uint32_t colour) {
  d.DesktopDepth = 16;
  const int64_t value = platform::ReadDesktopPixel(colour);
  if (value < 0) return -1;
  if (value == 0xFFFFFF) d.DesktopDepth = 24;
  else if (value == 0x7FFF) d.DesktopDepth = 15;
  else if (value == 0xFF) d.DesktopDepth = 8;
  return int32_t(uint32_t(value));
}

// ---------------------------------------------------------------- set-up

int32_t SetupDisplay(uint32_t flags, int32_t width, int32_t height, int32_t depth,
                     int32_t backWidth, int32_t backHeight, int32_t device) {
  d.Is555 = 0;
  const platform::DesktopInfo desktop = platform::GetDesktop();
  if ((flags & (kInWindow | kFullScreen)) == 0 || depth == 8) {
    ReportSetupFailure("no such display kind");
    return -2;
  }
  // Sizes the back buffer and the view could not hold are no mode of ours.
  if (width <= 0 || height <= 0 || width > backWidth || height > backHeight ||
      backWidth > kLargestSide || backHeight > kLargestSide) {
    ReportSetupFailure("no such display size");
    return -2;
  }
  // A window needs the desktop's depth and room around it.
  if (Windowed(flags) &&
      (desktop.bitsPerPixel != depth || desktop.width <= width || desktop.height <= height)) {
    flags = kFullScreen;
    platform::PlaceDisplayWindow(0, 0, d.width, d.height);
  }
  if (!ChooseMode(flags, width, height, depth, device)) {
    ReportSetupFailure(device >= 0 && device < d.DeviceCount ? "no such display mode"
                                                             : "no display device");
    return -2;
  }

  if (d.SetupState != kNoDisplay) {
    ReleaseSurfaces();
    if (FullScreen(d.ModeFlags) && Windowed(flags)) platform::RestoreDisplayMode();
    ReleaseDevice();
  } else {
    d.width = width;
    d.height = height;
    d.bitsPerPixel = depth;
    d.backWidth = backWidth;
    d.backHeight = backHeight;
    d.deviceIndex = device;
    d.ViewX = 0;
    d.ViewY = 0;
  }

  // Every step below works on the stored sizes, which the back buffer and the present share.
  d.ModeFlags = flags;
  const char* failed = nullptr;
  if (!platform::OpenDisplayDevice(DisplayDevices[size_t(device)].systemIndex)) {
    failed = "device";
  } else {
    d.deviceOpen = true;
    if (FullScreen(flags)) {
      if (!platform::SetDisplayCooperation(true)) failed = "exclusive use";
      else if (!platform::SetDisplayMode(d.width, d.height, d.bitsPerPixel))
        failed = "display mode";
      else if (!platform::CreateDisplayScreen(d.width, d.height)) failed = "screen";
      else {
        d.screenCreated = true;
        CreateBackBuffer();
        if (ClearSurface(d.backBuffer) != 0) failed = "clear";
      }
    } else {
      if (!platform::SetDisplayCooperation(false)) failed = "window";
      else if (!platform::CreateDisplayScreen(d.width, d.height)) failed = "screen";
      else {
        d.screenCreated = true;
        CreateBackBuffer();
        platform::PlaceDisplayWindow(desktop.width / 2 - 1 - d.width / 2,
                                     desktop.height / 2 - 1 - d.height / 2, d.width, d.height);
      }
    }
  }
  if (!failed) {
    d.SetupState += 1;
    d.setUp = 1;
    if (ClearSurface(d.backBuffer) != 0) failed = "clear";
    else if (ShowScreen(kSetupPresentWait) != 0) failed = "first present";
  }
  if (failed) {
    d.ModeFlags = 0;
    d.width = d.height = d.bitsPerPixel = d.backWidth = d.backHeight = 0;
    d.ViewX = 0;
    d.ViewY = 0;
    d.SetupState = kNoDisplay;
    ReleaseSurfaces();
    if (FullScreen(flags)) platform::RestoreDisplayMode();
    ReleaseDevice();
    ReportSetupFailure(failed);
    return -1;
  }
  ShowScreen(kSetupPresentWait);
  if (d.DisplayReadyCallback) d.DisplayReadyCallback();
  return 0;
}

void CloseDisplay() {
  platform::Trace("CloseDisplay");  // the exit paths' order shows in the call log
  if (!d.setUp) return;
  if (platform::FaultRelease()) {
    // After a fault, pixels held by a drawing that may never end are left alone. Nor does
    // anything reach the backend: the faulting thread may have stopped inside a call on
    // the window system's connection (the message pump waits in one most of the time),
    // and a call of ours would wait for it for ever. The window, its full screen and the
    // screen go back with the process's end; the game only stops presenting.
    if (!platform::TryLockFree(DisplayMutex())) return;
    std::lock_guard<std::recursive_mutex> hold(DisplayMutex(), std::adopt_lock);
    d.setUp = 0;
    d.SetupState = kNoDisplay;
    return;
  }
  if (FullScreen(d.ModeFlags)) platform::RestoreDisplayMode();
  ReleaseSurfaces();
  ReleaseDevice();
  d.setUp = 0;
  d.SetupState = kNoDisplay;
}

// ---------------------------------------------------------------- present

void MarkScreenRows(int32_t top, int32_t bottom) {
  top = std::max(top, 0);
  if (bottom > kMarkedRows) {
    everyRowDrawn.store(true, std::memory_order_release);
    bottom = kMarkedRows;
  }
  while (top < bottom) {
    const int32_t word = top / 64, from = top % 64, to = std::min(bottom - word * 64, 64);
    const uint64_t bits = to - from == 64 ? ~uint64_t(0) : ((uint64_t(1) << (to - from)) - 1) << from;
    // A pixel at a time (the dissolve, a wipe) mostly finds its row marked already.
    if ((drawnRows[size_t(word)].load(std::memory_order_relaxed) & bits) != bits)
      drawnRows[size_t(word)].fetch_or(bits, std::memory_order_release);
    top = word * 64 + to;
  }
}

void MarkWholeScreen() { everyRowDrawn.store(true, std::memory_order_release); }

int32_t ShowScreen(int32_t wait) {
  d.PresentBusy = 1;
  if (d.SetupState == kNoDisplay) {
    d.PresentBusy = 0;
    return 0;
  }
  const int32_t viewX = d.ViewX, viewY = d.ViewY;
  if (viewX >= 0 && viewY >= 0 && viewX + d.width <= d.backWidth &&
      viewY + d.height <= d.backHeight)
    d.ViewRect = {viewX, viewY, viewX + d.width, viewY + d.height};

  if (wait < kOwnPresentWait && d.SetupState == kModeLost &&
      (Windowed(d.ModeFlags) || AppState.active)) {
    const uint32_t flags = d.ModeFlags;
    const int32_t width = d.width, height = d.height, depth = d.bitsPerPixel;
    const int32_t backWidth = d.backWidth, backHeight = d.backHeight;
    const int32_t result = SetupDisplay(flags, width, height, 16, backWidth, backHeight, 0);
    d.PresentBusy = 0;
    if (result != 0) {
      d.ModeFlags = flags;
      d.width = width;
      d.height = height;
      d.bitsPerPixel = depth;
      d.backWidth = backWidth;
      d.backHeight = backHeight;
      d.SetupState = kModeLost;
    }
    if (d.SetupState != kNewSetUp) return 1;
    d.SetupState = 1;
    if (platform::WindowHandle dialog = d.FileDialogWindow) platform::RecentreDialog(dialog);
    // The rest is a present like any other: messages sent meanwhile must not start another.
    d.PresentBusy = 1;
  }

  const platform::DisplayStatus status =
      d.deviceOpen ? platform::TestDisplay() : platform::DisplayStatus::Unavailable;
  if (status != platform::DisplayStatus::Ok || !d.screenCreated) {
    if (status == platform::DisplayStatus::WrongMode) d.SetupState = kModeLost;
    platform::SleepMs(10);
    d.PresentBusy = 0;
    return 1;
  }

  int32_t result = -1;
  bool restored = false;
  {
    std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
    UnlockScreen();
    platform::PresentResult presented = platform::PresentResult::Failed;
    if (!d.backBuffer.empty() && d.backWidth > 0) {
      std::array<uint8_t, kMarkedRows> flags;
      const platform::DisplayRect view = d.ViewRect;
      const uint8_t* drawn = TakeDrawnRows(view, flags);
      presented = platform::PresentView(d.backBuffer.data(), d.backWidth, BackBufferRows(), view,
                                        wait != 0, drawn);
      // Only a present that went through shows the rows; after any other the screen may
      // show anything, so every row is compared next time.
      if (presented != platform::PresentResult::Ok) MarkWholeScreen();
    }
    if (presented == platform::PresentResult::Lost) {
      d.surfacesLost = !platform::RestoreDisplay();
      result = LockScreen();
      restored = result == 0;
    } else {
      // Any other failure still counts as a present, so the pacing goes on as usual.
      if (presented == platform::PresentResult::Failed && !d.presentFailureReported) {
        d.presentFailureReported = true;
        std::fprintf(stderr, "Vosk Quorvan: a present failed: %s\n", platform::LastDisplayError());
      }
      result = LockScreen();
    }
  }
  if (restored && d.DisplayReadyCallback) d.DisplayReadyCallback();
  if (result == 0 && wait < kOwnPresentWait)
    if (AfterPresentFn hook = AfterPresentHook) hook();
  d.PresentBusy = 0;
  return result;
}

int32_t LockScreen() {
  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  if (d.backBuffer.empty() || d.surfacesLost) {
    d.ScreenPixels = nullptr;
    d.ScreenPitch = 0;
    return -1;
  }
  d.ScreenPixels = d.backBuffer.data();
  d.ScreenPitch = d.backWidth;
  return 0;
}

// The back buffer is our own memory: nothing to hand back, and ScreenPixels keeps its value.
int32_t UnlockScreen() { return d.backBuffer.empty() ? -1 : 0; }

int32_t ClearSurface(std::span<uint16_t> surface) {
  if (surface.empty()) return -1;
  std::fill(surface.begin(), surface.end(), uint16_t(0));
  MarkWholeScreen();
  return 0;
}

// Nothing else draws on the screen while the rate is taken, so there is nothing to hold.
void LockPrimary() {}
void UnlockPrimary() {}

// The screen's own refresh rate stands in for timing two vertical blanks; a period is never
// longer than 100 ms, and 0 means the rate is unknown.
uint64_t MeasureFramePeriod() {
  const uint64_t cyclesPerSecond = TimerService.cyclesPerSecond;
  const int32_t rate = platform::DisplayRefreshRate();
  if (rate <= 0 || cyclesPerSecond == 0) return 0;
  return std::min(cyclesPerSecond / uint64_t(rate), cyclesPerSecond / 10);
}

void EmptyPresentHook() {}

int16_t Max16(int16_t a, int16_t b) { return a > b ? a : b; }

void PrintTextBox(int32_t x, int32_t y, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format ? format : "", args);
  va_end(args);

  std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
  if (d.backBuffer.empty()) return;
  const int64_t left = int64_t(x) + d.ViewX, top = int64_t(y) + d.ViewY;
  const int64_t pitch = d.backWidth, rows = BackBufferRows();
  // Ten pixels a character, or wider when the letters of the built-in font need it.
  const int64_t boxWidth =
      std::max<int64_t>(10 * int64_t(std::strlen(text)), FontTextWidth(int16_t(1), text));
  const int64_t x0 = std::clamp<int64_t>(left, 0, pitch);
  const int64_t x1 = std::clamp<int64_t>(left + boxWidth, 0, pitch);
  const int64_t y0 = std::clamp<int64_t>(top, 0, rows), y1 = std::clamp<int64_t>(top + 15, 0, rows);
  for (int64_t row = y0; row < y1; ++row)
    std::fill_n(d.backBuffer.begin() + row * pitch + x0, x1 - x0, uint16_t(0));
  // The outline merges into the box, leaving plain yellow letters.
  if (left >= INT16_MIN && left <= INT16_MAX && top >= INT16_MIN && top <= INT16_MAX &&
      pitch <= UINT16_MAX && rows <= UINT16_MAX)
    DrawFontText(int16_t(left), int16_t(top), 0x0000, kTextColour, uint16_t(pitch), 1, text,
                 d.backBuffer.data(), uint16_t(rows));
  // The letters may reach below the box.
  MarkScreenRows(int32_t(y0), int32_t(rows));
  LockScreen();
}
