// The SDL display under the dummy video driver: a window and a full-screen set-up, presents,
// the render resets that lose the texture, a display change, a window destroyed under a
// display that is still set up, and the presents left out while the view stays as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/display.h"
#include "platform/display.h"
#include "platform/sdl/display_sdl.h"
#include "platform/window.h"
#include "shell/app.h"

namespace {

template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

int readyCalls = 0;
void CountReady() { ++readyCalls; }

bool displayChangeSeen = false;
intptr_t Proc(const platform::Message& msg) {
  if (msg.kind == platform::MsgKind::DisplayChange) displayChangeSeen = true;
  return platform::DefWindowProc(msg);
}

void Pump() {
  platform::Message m;
  while (platform::PeekMessage(m)) {
    platform::GetMessage(m);
    platform::DispatchMessage(m);
  }
}

void PushEvent(uint32_t type) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  SDL_PushEvent(&e);
}

void PushWindowEvent(uint8_t event) {
  SDL_Event e;
  std::memset(&e, 0, sizeof e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = event;
  e.window.windowID = SDL_GetWindowID(platform::sdl::MainSdlWindow());
  if (event == SDL_WINDOWEVENT_SIZE_CHANGED || event == SDL_WINDOWEVENT_RESIZED) {
    SDL_GetWindowSize(platform::sdl::MainSdlWindow(), &e.window.data1, &e.window.data2);
  }
  SDL_PushEvent(&e);
}

// What the window shows. The dummy driver's renderer draws into the window's own surface,
// which a present hands to the driver; another window passing over it would spoil it.
SDL_Surface* WindowPicture() { return SDL_GetWindowSurface(platform::sdl::MainSdlWindow()); }

void SpoilWindowPicture() {
  SDL_Surface* picture = WindowPicture();
  ASSERT_NE(picture, nullptr);
  SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 0, 0, 255));
}

// The window's pixel at a point of the view, as RGB565 kept to its 5 and 6 bits.
uint16_t ShownAt(int32_t x, int32_t y) {
  SDL_Surface* picture = WindowPicture();
  if (!picture || x < 0 || y < 0 || x >= picture->w || y >= picture->h) return 0x0001;
  // Full screen the view fills the desktop-sized window, scaled alike along both axes.
  const int32_t px = int32_t(int64_t(x) * picture->w / 640 + picture->w / 1280);
  const int32_t py = int32_t(int64_t(y) * picture->h / 480 + picture->h / 960);
  if (SDL_LockSurface(picture) != 0) return 0x0001;
  const uint8_t* row = static_cast<const uint8_t*>(picture->pixels) + size_t(py) * picture->pitch;
  uint32_t value = 0;
  std::memcpy(&value, row + size_t(px) * picture->format->BytesPerPixel,
              picture->format->BytesPerPixel);
  SDL_UnlockSurface(picture);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(value, picture->format, &r, &g, &b);
  return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// The whole window picture, pixel by pixel.
std::vector<uint32_t> WholePicture() {
  SDL_Surface* picture = WindowPicture();
  std::vector<uint32_t> all;
  if (!picture || picture->format->BytesPerPixel != 4 || SDL_LockSurface(picture) != 0) return all;
  for (int y = 0; y < picture->h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(picture->pixels) +
                                                        size_t(y) * size_t(picture->pitch));
    all.insert(all.end(), row, row + picture->w);
  }
  SDL_UnlockSurface(picture);
  return all;
}

class SdlDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    Renew(DisplayState);
    Renew(AppState);
    AppState.active = 1;
    readyCalls = 0;
    displayChangeSeen = false;
    ASSERT_NE(platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc), 0u);
    platform::ShowMainWindow();
    ASSERT_EQ(EnumDirectDrawDevices(1, CountReady), 0);
  }
  void TearDown() override {
    CloseDisplay();
    platform::DestroyMainWindow();
    Pump();
    Renew(DisplayState);
  }
};

TEST_F(SdlDisplay, OneDeviceWithTheGamesModeAndADesktopThatTakesTheWindow) {
  EXPECT_EQ(DisplayState.DeviceCount, 1);
  ASSERT_EQ(DisplayDevices[0].modeCount, 1);
  const DisplayMode& m = DisplayDevices[0].modes[0];
  EXPECT_EQ(m.width, 640);
  EXPECT_EQ(m.height, 480);
  EXPECT_EQ(m.bitsPerPixel, 16);
  EXPECT_EQ(m.description.redMask, 0xF800u);
  EXPECT_EQ(DisplayState.DesktopDepth, 16);
  const platform::DesktopInfo desktop = platform::GetDesktop();
  EXPECT_EQ(desktop.bitsPerPixel, 16);
  EXPECT_GT(desktop.width, 640);
  EXPECT_GT(desktop.height, 480);
}

TEST_F(SdlDisplay, WindowAndFullScreenPresent) {
  for (uint32_t flags : {1u, 2u}) {
    ASSERT_EQ(SetupDisplay(flags, 640, 480, 16, 1024, 480, 0), 0) << platform::LastDisplayError();
    EXPECT_EQ(DisplayState.ModeFlags, flags);
    EXPECT_EQ(DisplayState.Is555, 0);
    ASSERT_NE(DisplayState.ScreenPixels, nullptr);
    DisplayState.ScreenPixels[0] = 0xFFFF;
    DisplayState.ViewX = 384;
    EXPECT_EQ(ShowScreen(flags == 1 ? 1 : 0), 0);
    EXPECT_EQ(DisplayState.ViewRect, (platform::DisplayRect{384, 0, 1024, 480}));
    CloseDisplay();
    EXPECT_EQ(DisplayState.ScreenPixels, nullptr);
  }
}

// The 14 ms tick asks this from its own thread, so the pump keeps it; without the mouse's
// focus (the dummy driver never gives it) the pointer lies outside the window.
TEST_F(SdlDisplay, ThePumpKeepsTheWindowsPlaceAndThePointersForTheTick) {
  Pump();
  platform::DisplayRect window;
  int32_t x = 0, y = 0;
  ASSERT_TRUE(platform::GetWindowAndPointer(window, x, y));
  EXPECT_EQ(window.Width(), 640);
  EXPECT_EQ(window.Height(), 480);
  EXPECT_FALSE(x >= window.left && x < window.right && y >= window.top && y < window.bottom)
      << "no focus, so not over the window";
  platform::DestroyMainWindow();
  EXPECT_FALSE(platform::GetWindowAndPointer(window, x, y)) << "no window, nothing to tell";
}

TEST_F(SdlDisplay, RenderResetsAreRestoredAndRedrawn) {
  ASSERT_EQ(SetupDisplay(1, 640, 480, 16, 1024, 480, 0), 0);
  for (uint32_t reset : {uint32_t(SDL_RENDER_TARGETS_RESET), uint32_t(SDL_RENDER_DEVICE_RESET)}) {
    readyCalls = 0;
    PushEvent(reset);
    Pump();
    EXPECT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(readyCalls, 1) << "event " << std::hex << reset << ": the callback redraws";
    EXPECT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(readyCalls, 1) << "restored once";
  }
}

TEST_F(SdlDisplay, DisplayChangeSetsUpAgain) {
  ASSERT_EQ(SetupDisplay(1, 640, 480, 16, 1024, 480, 0), 0);
  readyCalls = 0;
  PushEvent(SDL_DISPLAYEVENT);
  Pump();
  EXPECT_TRUE(displayChangeSeen) << "the window procedure hears of it too";
  EXPECT_EQ(ShowScreen(1), 1);
  EXPECT_EQ(DisplayState.SetupState, 100);
  EXPECT_EQ(ShowScreen(1), 0);
  EXPECT_EQ(DisplayState.SetupState, 1);
  EXPECT_EQ(readyCalls, 1);
}

TEST_F(SdlDisplay, DestroyedWindowLeavesTheDisplayUnavailable) {
  ASSERT_EQ(SetupDisplay(1, 640, 480, 16, 1024, 480, 0), 0);
  platform::DestroyMainWindow();
  EXPECT_EQ(platform::TestDisplay(), platform::DisplayStatus::Unavailable);
  EXPECT_EQ(ShowScreen(1), 1) << "no renderer is used after its window";
  CloseDisplay();
}

// A waiting game presents the same view at the screen's rate: the window keeps what it
// shows until the view changes or the window's picture may have been spoiled.
TEST_F(SdlDisplay, AnUnchangedViewIsShownOnceUntilItChangesOrTheWindowNeedsIt) {
  constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kSpoilt = 0x001F;
  struct WindowCase {
    const char* name;
    uint8_t event;
  };
  const WindowCase windowCases[] = {
      {"expose", SDL_WINDOWEVENT_EXPOSED},        {"show", SDL_WINDOWEVENT_SHOWN},
      {"restore", SDL_WINDOWEVENT_RESTORED},      {"size change", SDL_WINDOWEVENT_SIZE_CHANGED},
      {"resize", SDL_WINDOWEVENT_RESIZED},        {"maximise", SDL_WINDOWEVENT_MAXIMIZED},
      {"display change", SDL_WINDOWEVENT_DISPLAY_CHANGED},
  };
  for (uint32_t flags : {1u, 2u}) {
    SCOPED_TRACE(flags == 1 ? "in a window" : "full screen");
    ASSERT_EQ(SetupDisplay(flags, 640, 480, 16, 1024, 480, 0), 0) << platform::LastDisplayError();
    DisplayState.ViewX = 0;
    uint16_t* back = DisplayState.ScreenPixels;
    ASSERT_NE(back, nullptr);
    const int32_t pitch = DisplayState.ScreenPitch;
    for (int32_t y = 0; y < 480; ++y)
      for (int32_t x = 0; x < 1024; ++x) back[y * pitch + x] = x < 640 ? kRed : kGreen;
    MarkScreenRows(0, 480);
    ASSERT_EQ(ShowScreen(1), 0);
    ASSERT_EQ(ShownAt(10, 10), kRed);

    SpoilWindowPicture();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(10, 10), kSpoilt) << "the same view is not presented again";

    // Shown again whole, as after an expose; then the pointer drawn somewhere else.
    PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
    Pump();
    ASSERT_EQ(ShowScreen(1), 0);
    ASSERT_EQ(ShownAt(10, 10), kRed);
    for (int32_t y = 300; y < 316; ++y)
      for (int32_t x = 400; x < 410; ++x) back[y * pitch + x] = kGreen;
    MarkScreenRows(300, 316);
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(405, 308), kGreen) << "a changed view is presented";
    EXPECT_EQ(ShownAt(10, 10), kRed);
    EXPECT_EQ(ShownAt(639, 479), kRed);

    // Rows nobody said were drawn on are not even compared; once marked, they show.
    back[20 * pitch + 30] = kGreen;
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(30, 20), kRed) << "an unmarked row is taken as shown";
    MarkScreenRows(20, 21);
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(30, 20), kGreen) << "the marked row";
    back[20 * pitch + 30] = kRed;
    MarkScreenRows(20, 21);
    ASSERT_EQ(ShowScreen(1), 0);

    // The view moved over the back buffer to where other pixels are.
    DisplayState.ViewX = 384;
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(639, 10), kGreen) << "the view's new place is presented";
    DisplayState.ViewX = 0;
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(639, 10), kRed);

    for (const WindowCase& c : windowCases) {
      SCOPED_TRACE(c.name);
      SpoilWindowPicture();
      ASSERT_EQ(ShowScreen(1), 0);
      ASSERT_EQ(ShownAt(10, 10), kSpoilt);
      PushWindowEvent(c.event);
      Pump();
      ASSERT_EQ(ShowScreen(1), 0);
      EXPECT_EQ(ShownAt(10, 10), kRed) << "the window is shown again after the event";
      EXPECT_EQ(ShownAt(405, 308), kGreen);
      SpoilWindowPicture();
      ASSERT_EQ(ShowScreen(1), 0);
      EXPECT_EQ(ShownAt(10, 10), kSpoilt) << "and once only";
    }

    // A render reset loses the texture: the display is restored and shows the view.
    SpoilWindowPicture();
    PushEvent(SDL_RENDER_TARGETS_RESET);
    Pump();
    ASSERT_EQ(ShowScreen(1), 0);
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(ShownAt(10, 10), kRed) << "after a render reset";
    CloseDisplay();
  }
}

// A view that changed in a band of rows, or in several bands apart, shows in the window exactly
// as a present of the whole view would show it, scaled full screen too: no row is left out,
// doubled or moved at a band's edges, and none between two bands is lost.
TEST_F(SdlDisplay, AChangedBandShowsAsTheWholeViewWould) {
  for (uint32_t flags : {1u, 2u}) {
    SCOPED_TRACE(flags == 1 ? "in a window" : "full screen");
    ASSERT_EQ(SetupDisplay(flags, 640, 480, 16, 1024, 480, 0), 0) << platform::LastDisplayError();
    DisplayState.ViewX = 0;
    uint16_t* back = DisplayState.ScreenPixels;
    ASSERT_NE(back, nullptr);
    const int32_t pitch = DisplayState.ScreenPitch;
    // Every channel changes along both axes, so a row or column out of place shows.
    auto card = [&](uint32_t seed) {
      for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
          back[y * pitch + x] = uint16_t((((x + y + seed) & 31) << 11) |
                                         (((y * 3 + seed) & 63) << 5) | ((x / 3 + seed) & 31));
      MarkScreenRows(0, 480);
    };
    card(0);
    ASSERT_EQ(ShowScreen(1), 0);
    struct Band {
      int32_t top, rows;
    };
    // Every twentieth row: more bands than a present keeps apart.
    std::vector<Band> striped;
    for (int32_t y = 5; y < 480; y += 20) striped.push_back({y, 1});
    const std::vector<std::vector<Band>> presents = {
        {{0, 1}}, {{1, 1}}, {{2, 3}}, {{3, 7}}, {{4, 1}}, {{100, 13}}, {{237, 2}}, {{301, 9}},
        {{470, 10}}, {{479, 1}}, {{0, 480}},
        {{200, 25}, {470, 10}},             // a lamp near the top, the pointer at the foot
        {{10, 2}, {15, 2}, {300, 1}, {302, 4}, {479, 1}},  // bands a few rows apart
        {{0, 3}, {6, 1}, {9, 2}},           // apart by less than a scaled row
        striped};
    uint32_t seed = 1;
    for (const std::vector<Band>& bands : presents) {
      std::string rows = "rows";
      for (const Band& b : bands) rows += " " + std::to_string(b.top) + " +" + std::to_string(b.rows);
      SCOPED_TRACE(rows);
      for (const Band& b : bands) {
        for (int32_t y = b.top; y < b.top + b.rows; ++y)
          for (int32_t x = 0; x < 640; ++x)
            back[y * pitch + x] = uint16_t(back[y * pitch + x] ^ (seed * 0x0841u));
        MarkScreenRows(b.top, b.top + b.rows);
      }
      ++seed;
      ASSERT_EQ(ShowScreen(1), 0);
      const std::vector<uint32_t> banded = WholePicture();
      ASSERT_FALSE(banded.empty());
      PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
      Pump();
      ASSERT_EQ(ShowScreen(1), 0);
      const std::vector<uint32_t> whole = WholePicture();
      ASSERT_EQ(banded.size(), whole.size());
      size_t differ = 0;
      for (size_t i = 0; i < whole.size(); ++i) differ += banded[i] != whole[i];
      EXPECT_EQ(differ, 0u) << "pixels that differ from a whole present";
    }
    CloseDisplay();
  }
}

}  // namespace
