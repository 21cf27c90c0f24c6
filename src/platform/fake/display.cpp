// Test backend of the display: scripted devices, desktop and modes, a failure at any step of
// a set-up, scripted display status and present results, and a log of every presented view.
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/display.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"

namespace {

// The pixels of presented frames that were let go, kept for the next frames: a test records
// thousands of presents, and fresh memory for each costs more than the copy.
struct PixelPool {
  std::mutex mutex;
  std::vector<std::vector<uint16_t>> spare;
};
PixelPool& Pool() {
  static PixelPool* pool = new PixelPool;  // never destroyed: frames may outlive statics
  return *pool;
}
constexpr size_t kSparePixelBuffers = 8;

void ReturnPixels(const std::vector<uint16_t>* pixels) {
  std::unique_ptr<std::vector<uint16_t>> owned(const_cast<std::vector<uint16_t>*>(pixels));
  PixelPool& pool = Pool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.spare.size() < kSparePixelBuffers) pool.spare.push_back(std::move(*owned));
}

// A buffer of `count` pixels whose contents the caller writes whole.
std::unique_ptr<std::vector<uint16_t>> TakePixels(size_t count) {
  auto pixels = std::make_unique<std::vector<uint16_t>>();
  {
    PixelPool& pool = Pool();
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (!pool.spare.empty()) {
      *pixels = std::move(pool.spare.back());
      pool.spare.pop_back();
    }
  }
  pixels->resize(count);
  return pixels;
}

struct PendingFailure {
  fake::DisplayStep step;
  uint32_t calls;  // the call of the step that fails, counted from when it was asked
};

struct FakeDisplay {
  std::vector<fake::DisplayDeviceScript> devices = fake::DefaultDisplayDevices();
  platform::DesktopInfo desktop{1280, 1024, 16};
  int64_t desktopPixel = 0xFFFF;
  std::vector<PendingFailure> failures;
  std::deque<platform::DisplayStatus> statuses;
  std::deque<platform::PresentResult> results;
  std::deque<int32_t> refreshRates{60};
  fake::DisplayRecord record;
  std::vector<fake::PresentedFrame> frames;
  std::string error;
};
FakeDisplay fd;

bool Fails(fake::DisplayStep step) {
  bool fail = false;
  for (auto it = fd.failures.begin(); it != fd.failures.end();) {
    if (it->step == step && --it->calls == 0) {
      fail = true;
      it = fd.failures.erase(it);
    } else {
      ++it;
    }
  }
  return fail;
}

const char* StepName(fake::DisplayStep step) {
  switch (step) {
    case fake::DisplayStep::Open: return "open";
    case fake::DisplayStep::Cooperation: return "co-operation";
    case fake::DisplayStep::Mode: return "display mode";
    case fake::DisplayStep::Screen: return "screen";
    case fake::DisplayStep::Restore: return "restore";
  }
  return "?";
}

bool Step(fake::DisplayStep step, bool ok) {
  if (ok && !Fails(step)) return true;
  fd.error = std::string("injected failure: ") + StepName(step);
  return false;
}

const fake::DisplayDeviceScript* OpenDevice() {
  const int32_t i = fd.record.device;
  if (!fd.record.open || i < 0 || size_t(i) >= fd.devices.size()) return nullptr;
  return &fd.devices[size_t(i)];
}

}  // namespace

namespace fake {

platform::DisplayModeInfo Mode565(int32_t width, int32_t height, int32_t refresh) {
  return {width, height, 16, refresh, 0xF800, 0x07E0, 0x001F};
}
platform::DisplayModeInfo Mode555(int32_t width, int32_t height, int32_t refresh) {
  return {width, height, 16, refresh, 0x7C00, 0x03E0, 0x001F};
}

std::vector<DisplayDeviceScript> DefaultDisplayDevices() {
  DisplayDeviceScript d;
  std::snprintf(d.info.driverName, sizeof d.info.driverName, "display");
  std::snprintf(d.info.driverDescription, sizeof d.info.driverDescription, "Primary display");
  std::snprintf(d.info.identifier, sizeof d.info.identifier, "Test display");
  d.modes = {{320, 200, 8, 60, 0, 0, 0},
             Mode565(640, 480, 60),
             {640, 480, 32, 60, 0xFF0000, 0xFF00, 0xFF},
             Mode565(800, 600, 60),
             Mode565(1024, 768, 60)};
  return {d};
}

void SetDisplayDevices(std::vector<DisplayDeviceScript> devices) {
  fd.devices = std::move(devices);
}
void SetDesktop(const platform::DesktopInfo& desktop) { fd.desktop = desktop; }
void SetDesktopPixel(int64_t value) { fd.desktopPixel = value; }
void FailDisplayStep(DisplayStep step, uint32_t k) {
  if (k > 0) fd.failures.push_back({step, k});
}
void QueueDisplayStatus(platform::DisplayStatus status, uint32_t times) {
  fd.statuses.insert(fd.statuses.end(), times, status);
}
void QueuePresentResult(platform::PresentResult result, uint32_t times) {
  fd.results.insert(fd.results.end(), times, result);
}
void QueueRefreshRates(std::vector<int32_t> rates) {
  if (!rates.empty()) fd.refreshRates.assign(rates.begin(), rates.end());
}
const DisplayRecord& Display() { return fd.record; }
const std::vector<PresentedFrame>& PresentedFrames() { return fd.frames; }
void ClearPresentedFrames() { fd.frames.clear(); }
void ResetDisplay() { fd = FakeDisplay{}; }

uint16_t PresentedFrame::At(int32_t x, int32_t y) const {
  if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return 0;
  return (*pixels)[size_t(y) * size_t(width) + size_t(x)];
}

}  // namespace fake

namespace platform {

DesktopInfo GetDesktop() { return fd.desktop; }

int64_t ReadDesktopPixel(uint32_t) { return fd.record.open ? fd.desktopPixel : -1; }

int32_t DisplayDeviceCount() { return int32_t(fd.devices.size()); }

bool OpenDisplayDevice(int32_t device) {
  Trace("OpenDisplayDevice " + std::to_string(device));
  const bool exists = device >= 0 && size_t(device) < fd.devices.size();
  if (!Step(fake::DisplayStep::Open, exists && fd.devices[size_t(device)].opens)) return false;
  fd.record.open = true;
  fd.record.device = device;
  ++fd.record.opens;
  return true;
}

void CloseDisplayDevice() {
  Trace("CloseDisplayDevice");
  fd.record.open = false;
  fd.record.exclusive = false;
}

void DescribeDisplayDevice(DisplayDeviceInfo& out) {
  out = DisplayDeviceInfo{};
  if (const fake::DisplayDeviceScript* dev = OpenDevice()) out = dev->info;
}

int32_t DisplayModeCount() {
  const fake::DisplayDeviceScript* dev = OpenDevice();
  return dev ? int32_t(dev->modes.size()) : 0;
}

bool GetDisplayModeInfo(int32_t index, DisplayModeInfo& out) {
  const fake::DisplayDeviceScript* dev = OpenDevice();
  if (!dev || index < 0 || size_t(index) >= dev->modes.size()) return false;
  out = dev->modes[size_t(index)];
  return true;
}

bool SetDisplayCooperation(bool fullScreen) {
  Trace(std::string("SetDisplayCooperation ") + (fullScreen ? "exclusive" : "normal"));
  const fake::DisplayDeviceScript* dev = OpenDevice();
  if (!Step(fake::DisplayStep::Cooperation, dev && dev->cooperates)) return false;
  fd.record.exclusive = fullScreen;
  return true;
}

bool SetDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
  Trace("SetDisplayMode " + std::to_string(width) + " " + std::to_string(height) + " " +
        std::to_string(bitsPerPixel));
  if (!Step(fake::DisplayStep::Mode, fd.record.open && fd.record.exclusive)) return false;
  fd.record.modeSet = true;
  return true;
}

void RestoreDisplayMode() {
  Trace("RestoreDisplayMode");
  fd.record.modeSet = false;
}

bool CreateDisplayScreen(int32_t width, int32_t height) {
  Trace("CreateDisplayScreen " + std::to_string(width) + " " + std::to_string(height));
  if (!Step(fake::DisplayStep::Screen, fd.record.open && width > 0 && height > 0)) return false;
  fd.record.screen = true;
  fd.record.lost = false;
  fd.record.screenWidth = width;
  fd.record.screenHeight = height;
  ++fd.record.screens;
  return true;
}

void ReleaseDisplayScreen() {
  Trace("ReleaseDisplayScreen");
  fd.record.screen = false;
}

void PlaceDisplayWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  Trace("PlaceDisplayWindow " + std::to_string(x) + " " + std::to_string(y) + " " +
        std::to_string(width) + " " + std::to_string(height));
  fd.record.windowX = x;
  fd.record.windowY = y;
  if (width > 0 && height > 0) {
    fd.record.windowWidth = width;
    fd.record.windowHeight = height;
  }
}

DisplayStatus TestDisplay() {
  ++fd.record.statusTests;
  if (fd.statuses.empty()) return DisplayStatus::Ok;
  DisplayStatus s = fd.statuses.front();
  fd.statuses.pop_front();
  return s;
}

PresentResult PresentView(const uint16_t* pixels, int32_t pitch, int32_t rows,
                          const DisplayRect& rect, bool waitForBlank, const uint8_t* drawnRows) {
  Trace(std::string("PresentView ") + (waitForBlank ? "1" : "0"));
  PresentResult scripted = PresentResult::Ok;
  if (!fd.results.empty()) {
    scripted = fd.results.front();
    fd.results.pop_front();
  }
  if (scripted == PresentResult::Lost) fd.record.lost = true;
  if (fd.record.lost) return PresentResult::Lost;
  if (scripted == PresentResult::Failed) {
    fd.error = "injected present failure";
    return PresentResult::Failed;
  }
  const int32_t w = fd.record.screenWidth, h = fd.record.screenHeight;
  if (!fd.record.screen || !pixels || rect.Width() != w || rect.Height() != h || rect.left < 0 ||
      rect.top < 0 || rect.right > pitch || rect.bottom > rows) {
    fd.error = "the view does not fit the screen or the buffer";
    return PresentResult::Failed;
  }
  const size_t width = size_t(w), height = size_t(h);
  auto row = [&](size_t y) {
    return pixels + (size_t(rect.top) + y) * size_t(pitch) + size_t(rect.left);
  };
  fake::PresentedFrame frame;
  frame.rect = rect;
  frame.waitedForBlank = waitForBlank;
  frame.width = w;
  frame.height = h;
  // As on a real screen, a row the caller did not name as drawn keeps what the last present
  // of the same rectangle showed; the first present, or one of another rectangle, shows
  // every row.
  const std::vector<uint16_t>* last =
      fd.frames.empty() ? nullptr : fd.frames.back().pixels.get();
  const bool sameView = last && last->size() == width * height && fd.frames.back().rect == rect;
  const bool allRows = !sameView || !drawnRows;
  auto source = [&](size_t y) {
    return allRows || drawnRows[y] ? row(y) : last->data() + y * width;
  };
  // Most presents repeat the frame before; they share its pixels.
  bool repeated = sameView;
  for (size_t y = 0; repeated && y < height; ++y)
    repeated = std::memcmp(source(y), last->data() + y * width, width * sizeof(uint16_t)) == 0;
  if (repeated) {
    frame.pixels = fd.frames.back().pixels;
  } else {
    std::unique_ptr<std::vector<uint16_t>> view = TakePixels(width * height);
    for (size_t y = 0; y < height; ++y)
      std::memcpy(view->data() + y * width, source(y), width * sizeof(uint16_t));
    frame.pixels = std::shared_ptr<const std::vector<uint16_t>>(view.release(), &ReturnPixels);
  }
  fd.frames.push_back(std::move(frame));
  return PresentResult::Ok;
}

bool RestoreDisplay() {
  Trace("RestoreDisplay");
  ++fd.record.restores;
  if (!Step(fake::DisplayStep::Restore, fd.record.screen)) return false;
  fd.record.lost = false;
  return true;
}

int32_t DisplayRefreshRate() {
  ++fd.record.rateQueries;
  const int32_t rate = fd.refreshRates.front();
  if (fd.refreshRates.size() > 1) fd.refreshRates.pop_front();  // the last rate stays
  return rate;
}

void RecentreDialog(WindowHandle dialog) {
  Trace("RecentreDialog " + std::to_string(dialog));
  fd.record.recentred.push_back(dialog);
}

const char* LastDisplayError() { return fd.error.c_str(); }

}  // namespace platform
