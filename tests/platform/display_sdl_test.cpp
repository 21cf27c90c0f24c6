// The SDL display under the dummy video driver: a window and a full-screen set-up, presents,
// the render resets that lose the texture, a display change, and a window destroyed under a
// display that is still set up.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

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

}  // namespace
