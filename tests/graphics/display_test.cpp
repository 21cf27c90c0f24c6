// The display on the test backend: enumeration, the mode choice, failures at every step of a
// set-up, the present with its recovery of a lost mode or lost surfaces, the after-present
// hook, the view rectangle, the frame period and the debug text box.
#include "graphics/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "picture_fixture.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "shell/app.h"
#include "shell/timers.h"

using platform::DisplayModeInfo;
using platform::DisplayRect;
using platform::DisplayStatus;
using platform::PresentResult;
using fake::DisplayStep;

namespace {

// Flag values for SetupDisplay, also compared with DisplayState.ModeFlags afterwards. The two can
// differ: a window that was asked for may end up as full screen.
constexpr uint32_t kWindow = 1, kFull = 2;

// Puts a global back to its first state by destroying it and constructing a new one in the same
// storage. Its address stays the same and T need not be assignable.
template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

int readyCalls = 0;
int32_t setupStateAtReady = -1;
// Stands in for the game's display-ready callback. It saves SetupState at the moment of the call
// because the present that follows a renewed set-up resets it: 101 in here, 1 once ShowScreen has
// returned.
void CountReady() {
  ++readyCalls;
  setupStateAtReady = DisplayState.SetupState;
}

int hookCalls = 0;
void CountHook() { ++hookCalls; }

// The display code keeps its state in globals, so the fixture resets them before and after each
// test. Start enumerates and sets up; Running does the same and then clears what the set-up left
// in the counters and logs, so a test sees only its own calls.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    Fresh();
    platform::SetTracing(true);
  }
  // The display is closed while DisplayState still describes it. Resetting first would leave
  // CloseDisplay with no record of what is open.
  void TearDown() override {
    CloseDisplay();
    platform::SetTracing(false);
    Fresh();
  }
  // Also called at the top of loops inside tests, so that one case cannot pass on queued failures,
  // a pending set-up or counts to the next.
  static void Fresh() {
    fake::Reset();
    Renew(DisplayState);
    Renew(AppState);
    for (DisplayDevice& dev : DisplayDevices) dev = DisplayDevice{};
    // A full screen in the background is not set up again, so the tests start as the active
    // program.
    AppState.active = 1;
    AfterPresentHook = nullptr;
    // With 10^9 cycles a second one cycle is one nanosecond, and the frame periods expected below
    // can be read as nanoseconds.
    TimerService.cyclesPerSecond = 1'000'000'000;
    readyCalls = 0;
    setupStateAtReady = -1;
    hookCalls = 0;
  }

  // Enumerates the test backend's devices and sets the display up as the game does.
  static int32_t Start(uint32_t flags) {
    // EXPECT and not ASSERT, as ASSERT leaves by a plain return, which does not compile in a
    // function with a result.
    EXPECT_EQ(EnumDirectDrawDevices(7, CountReady), 0);
    // A view of 640 x 480 on a back buffer of 1024 x 480. The view can therefore move right by up
    // to 1024 - 640 = 384 pixels, and not down at all.
    return SetupDisplay(flags, 640, 480, 16, 1024, 480, 0);
  }
  // A display that is up, with the counters and logs of its set-up cleared.
  static void Running(uint32_t flags) {
    ASSERT_EQ(Start(flags), 0);
    ASSERT_EQ(DisplayState.SetupState, 1);
    readyCalls = 0;
    hookCalls = 0;
    // Has to come after Start: the enumeration puts EmptyPresentHook here and would overwrite the
    // counter.
    AfterPresentHook = CountHook;
    fake::ClearPresentedFrames();
    platform::TraceLog().clear();
  }
  static size_t TraceCount(const std::string& prefix) {
    // rfind with position 0 can match only at the start of an entry, so this counts entries that
    // begin with the prefix, whatever arguments follow it.
    return size_t(std::count_if(platform::TraceLog().begin(), platform::TraceLog().end(),
                                [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
  }
  // The state a failed first set-up has to leave: the sizes and flags in DisplayState are cleared,
  // and the backend holds no device, screen or mode. A failed renewal differs, as it keeps the
  // sizes for the next try.
  static void ExpectReleased(const char* why) {
    EXPECT_EQ(DisplayState.SetupState, 0) << why;
    EXPECT_EQ(DisplayState.ModeFlags, 0u) << why;
    EXPECT_EQ(DisplayState.width + DisplayState.height + DisplayState.backWidth +
                  DisplayState.backHeight + DisplayState.bitsPerPixel,
              0)
        << why << ": the sizes are zeroed";
    EXPECT_EQ(DisplayState.ScreenPixels, nullptr) << why << ": drawing has to find no screen";
    EXPECT_TRUE(DisplayState.backBuffer.empty()) << why;
    EXPECT_FALSE(fake::Display().open) << why;
    EXPECT_FALSE(fake::Display().screen) << why;
    EXPECT_FALSE(fake::Display().modeSet) << why << ": the desktop's mode must come back";
  }
};

// ---------------------------------------------------------------- enumeration

TEST_F(Display, EnumerationFillsTheTableAndClosesEachDevice) {
  EXPECT_EQ(EnumDirectDrawDevices(7, CountReady), 0);
  EXPECT_EQ(DisplayState.window, 7u);
  EXPECT_EQ(DisplayState.DisplayReadyCallback, &CountReady);
  EXPECT_EQ(AfterPresentHook.load(), &EmptyPresentHook);
  ASSERT_EQ(DisplayState.DeviceCount, 1);
  const DisplayDevice& dev = DisplayDevices[0];
  EXPECT_STREQ(dev.driverName, "display");
  EXPECT_STREQ(dev.driverDescription, "Primary display");
  EXPECT_STREQ(dev.identifierDescription, "Test display");
  EXPECT_EQ(dev.modeCount, 4) << "modes of 8 bits or fewer are not kept";
  EXPECT_EQ(dev.modes[0].width, 640);
  // Six green bits, 0x07E0, mark the 565 layout; a 555 mode has five.
  EXPECT_EQ(dev.modes[0].description.greenMask, 0x07E0u);
  EXPECT_EQ(DisplayState.DesktopDepth, 16);
  EXPECT_FALSE(fake::Display().open) << "enumeration keeps no device open";
  // The enumeration only stores the callback. It is called later, when a set-up has worked.
  EXPECT_EQ(readyCalls, 0);
}

TEST_F(Display, EnumerationSkipsUnusableDevicesAndStopsAtFour) {
  // Seven copies of the default device, then changed one by one: 0 and 1 are unusable, 2 to 5 fill
  // the table of four, and 6 is left over to show that the search has stopped.
  std::vector<fake::DisplayDeviceScript> devices(7, fake::DefaultDisplayDevices()[0]);
  devices[0].opens = false;
  devices[1].cooperates = false;
  devices[2].info.hasGuid = true;
  devices[2].info.guid[0] = 0xAB;
  // The whole field is filled, with no terminating zero. The copy has to stop at 127 characters
  // and end the text itself, or the strlen below would run on.
  std::memset(devices[2].info.driverName, 'n', sizeof devices[2].info.driverName);  // unended
  devices[3].modes.assign(70, fake::Mode565(640, 480));
  fake::SetDisplayDevices(devices);
  EXPECT_EQ(EnumDirectDrawDevices(7, CountReady), 0);
  ASSERT_EQ(DisplayState.DeviceCount, 4);
  EXPECT_EQ(DisplayDevices[0].systemIndex, 2) << "the first two could not be used";
  EXPECT_EQ(DisplayDevices[0].guid[0], 0xAB);
  EXPECT_EQ(std::strlen(DisplayDevices[0].driverName), 127u) << "texts are cut to the table";
  EXPECT_EQ(DisplayDevices[1].modeCount, 64) << "a device keeps at most 64 modes";
  EXPECT_EQ(DisplayDevices[1].guid[0], 0) << "no GUID leaves zeros";
  EXPECT_EQ(DisplayDevices[3].systemIndex, 5);
  EXPECT_EQ(TraceCount("OpenDisplayDevice 6"), 0u) << "the fifth usable device is not looked at";
  // Devices 0 to 5 are tried. Device 0 never opens, so there are five to close, among them device
  // 1, which opens but refuses to co-operate.
  EXPECT_EQ(TraceCount("CloseDisplayDevice"), 5u) << "every opened device is closed again";
}

TEST_F(Display, EnumerationWithoutADeviceFails) {
  fake::SetDisplayDevices({});
  EXPECT_EQ(EnumDirectDrawDevices(7, CountReady), -1);
  // Still the null that Fresh stored, which shows that the failing enumeration returned before it
  // set the hook.
  EXPECT_EQ(AfterPresentHook.load(), nullptr) << "the hook is only set when a device was found";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetupDisplay(kWindow, 640, 480, 16, 1024, 480, 0), -2) << "no device has the mode";
  EXPECT_NE(::testing::internal::GetCapturedStderr(), "") << "a failed set-up is told";
}

// The depth follows from the value read back from the desktop. 0xFFFFFF gives 24, 0x7FFF with its
// fifteen set bits gives 15 and 0xFF gives 8; everything else in the table gives 16, including the
// odd value 0x1234 and the -1 of a failed read.
TEST_F(Display, DesktopDepthFromTheProbedPixel) {
  struct Case {
    int64_t read;
    uint16_t depth;
  } cases[] = {{0xFFFFFF, 24}, {0x7FFF, 15}, {0xFF, 8}, {0xFFFF, 16}, {0x1234, 16}, {-1, 16}};
  for (const Case& c : cases) {
    fake::SetDesktopPixel(c.read);
    EnumDirectDrawDevices(7, CountReady);
    EXPECT_EQ(DisplayState.DesktopDepth, c.depth) << std::hex << c.read;
  }
  // The enumeration has closed its devices again, so one is opened by hand before the probe is
  // called directly.
  platform::OpenDisplayDevice(0);
  fake::SetDesktopPixel(-1);
  EXPECT_EQ(ProbePixelFormat(0xFFFFFF), -1) << "an unreadable desktop";
  fake::SetDesktopPixel(0x7FFF);
  EXPECT_EQ(ProbePixelFormat(0xFFFFFF), 0x7FFF) << "the value read is the answer";
  platform::CloseDisplayDevice();
}

// ---------------------------------------------------------------- mode choice

struct ModeCase {
  const char* name;
  platform::DesktopInfo desktop;
  int64_t desktopPixel;  // 0x7FFF: a 15-bit desktop
  // Left empty, the case keeps the modes of the default device.
  std::vector<DisplayModeInfo> modes;
  uint32_t flags;
  int32_t depth;
  int32_t result;
  // What the set-up really chose, which need not be the flags asked for. Not looked at when the
  // result is -2.
  uint32_t modeFlags;
  int32_t is555;
};

// gtest accepts only letters, digits and underscores in a parameter's name, so every other
// character becomes an underscore: "8 bits" turns into "8_bits". Two cases must still differ after
// that. The cast is there because isalnum is undefined for negative char values.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string n = param.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

// A 16-bit mode that is neither 565 nor 555: its masks hold 4, 6 and 6 bits.
const DisplayModeInfo kOther16{640, 480, 16, 60, 0xF000, 0x0FC0, 0x003F};

class ModeChoice : public Display, public ::testing::WithParamInterface<ModeCase> {};

// One set-up for each row of the table below. The desktop and the modes have to be in place before
// the enumeration, which reads both the mode list and the desktop's pixel.
TEST_P(ModeChoice, Table) {
  const ModeCase& c = GetParam();
  fake::SetDesktop(c.desktop);
  fake::SetDesktopPixel(c.desktopPixel);
  if (!c.modes.empty()) {
    std::vector<fake::DisplayDeviceScript> devices = fake::DefaultDisplayDevices();
    devices[0].modes = c.modes;
    fake::SetDisplayDevices(devices);
  }
  ASSERT_EQ(EnumDirectDrawDevices(7, CountReady), 0);
  // Taken after the enumeration, which opens devices itself; only opens made by the set-up are to
  // count.
  const uint32_t opensBefore = fake::Display().opens;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetupDisplay(c.flags, 640, 480, c.depth, 1024, 480, 0), c.result);
  ::testing::internal::GetCapturedStderr();
  if (c.result == -2) {
    EXPECT_EQ(fake::Display().opens, opensBefore) << "an unsupported mode opens nothing";
    EXPECT_EQ(fake::Display().screens, 0u) << "an unsupported mode creates no screen";
    EXPECT_EQ(DisplayState.SetupState, 0);
    // The checks below describe a display that is up, which a refused mode never gives.
    return;
  }
  EXPECT_EQ(DisplayState.ModeFlags, c.modeFlags);
  EXPECT_EQ(DisplayState.Is555, c.is555);
  EXPECT_EQ(fake::Display().exclusive, c.modeFlags == kFull);
  EXPECT_EQ(fake::Display().modeSet, c.modeFlags == kFull) << "only full screen sets a mode";
  if (c.flags == kWindow && c.modeFlags == kFull) {
    EXPECT_EQ(TraceCount("PlaceDisplayWindow 0 0 0 0"), 1u)
        << "a window that cannot be goes to the corner at the stored size, 0 x 0 at first";
  }
}

// A window needs a 16-bit desktop larger than itself: 641 x 481 is enough for 640 x 480, while an
// equal size or 32 bits turns the request into full screen. Its layout comes from the desktop's
// pixel. For full screen a 565 mode wins wherever it stands in the list, then 555, then other
// masks. Even a window is refused with -2 when the device lists no 640x480x16 mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeChoice,
    ::testing::Values(
        ModeCase{"window", {1280, 1024, 16}, 0xFFFF, {}, kWindow, 16, 0, kWindow, 0},
        ModeCase{"window on a 32-bit desktop", {1280, 1024, 32}, 0xFFFFFF, {}, kWindow, 16, 0, kFull, 0},
        ModeCase{"window on a desktop of its own size", {640, 480, 16}, 0xFFFF, {}, kWindow, 16, 0, kFull, 0},
        ModeCase{"window one pixel narrower than the desktop", {641, 481, 16}, 0xFFFF, {}, kWindow, 16, 0, kWindow, 0},
        ModeCase{"window on a 15-bit desktop", {1280, 1024, 16}, 0x7FFF, {}, kWindow, 16, 0, kWindow, 1},
        ModeCase{"full screen, 555 before 565", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode555(640, 480), fake::Mode565(640, 480)}, kFull, 16, 0, kFull, 0},
        ModeCase{"full screen, 565 before 555", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode565(640, 480), fake::Mode555(640, 480)}, kFull, 16, 0, kFull, 0},
        ModeCase{"full screen, only 555", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode565(800, 600), fake::Mode555(640, 480)}, kFull, 16, 0, kFull, 1},
        ModeCase{"full screen, other masks", {1280, 1024, 16}, 0xFFFF, {kOther16}, kFull, 16, 0, kFull, 0},
        ModeCase{"full screen, 555 then other masks keeps 555", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode555(640, 480), kOther16}, kFull, 16, 0, kFull, 1},
        ModeCase{"full screen without 640x480x16", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode565(800, 600), {640, 480, 32, 60, 0xFF0000, 0xFF00, 0xFF}}, kFull, 16, -2, 0, 0},
        ModeCase{"window without 640x480x16", {1280, 1024, 16}, 0xFFFF,
                 {fake::Mode565(800, 600)}, kWindow, 16, -2, 0, 0},
        ModeCase{"neither window nor full screen", {1280, 1024, 16}, 0xFFFF, {}, 4, 16, -2, 0, 0},
        ModeCase{"8 bits", {1280, 1024, 8}, 0xFF, {}, kFull, 8, -2, 0, 0}),
    CaseName<ModeCase>);

// Follows a first set-up to its end: a cleared and locked back buffer, two presents that wait for
// the blank, one callback with the state already at 1, and the window placed. A second set-up then
// runs without a close in between.
TEST_F(Display, SetUpPresentsTwiceLockedAndPlacesTheWindow) {
  ASSERT_EQ(Start(kWindow), 0);
  EXPECT_EQ(DisplayState.SetupState, 1);
  EXPECT_EQ(DisplayState.setUp, 1);
  EXPECT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data()) << "left locked";
  EXPECT_EQ(DisplayState.ScreenPitch, 1024);
  EXPECT_GE(DisplayState.backBuffer.size(), size_t(1024 * 480));
  EXPECT_TRUE(std::all_of(DisplayState.backBuffer.begin(), DisplayState.backBuffer.end(),
                          [](uint16_t p) { return p == 0; }));
  ASSERT_EQ(fake::PresentedFrames().size(), 2u);
  for (const fake::PresentedFrame& f : fake::PresentedFrames()) {
    EXPECT_EQ(f.rect, (DisplayRect{0, 0, 640, 480}));
    EXPECT_TRUE(f.waitedForBlank);
    // The last pixel of the view, so the frame is known to have its full size.
    EXPECT_EQ(f.At(639, 479), 0);
  }
  EXPECT_EQ(readyCalls, 1);
  EXPECT_EQ(setupStateAtReady, 1);
  // Centred on 1280x1024 by the halves, one pixel up and left.
  EXPECT_EQ(fake::Display().windowX, 319);
  // Half the desktop less half the window less one: 512 - 240 - 1 = 271 here, and 640 - 320 - 1 =
  // 319 for the left edge.
  EXPECT_EQ(fake::Display().windowY, 271);
  EXPECT_EQ(fake::Display().windowWidth, 640);
  EXPECT_EQ(fake::Display().windowHeight, 480);

  ASSERT_EQ(SetupDisplay(kWindow, 640, 480, 16, 1024, 480, 0), 0);
  EXPECT_EQ(DisplayState.SetupState, 2) << "set-ups are counted";
  EXPECT_EQ(fake::Display().opens, 2u + 1u) << "one for the enumeration, one per set-up";
  EXPECT_TRUE(fake::Display().open);
}

// Both kinds of display are closed twice. Only full screen has a mode to restore, and the second
// close must find nothing left: its trace holds the call itself and no release.
TEST_F(Display, CloseReleasesEverythingAndRestoresTheMode) {
  for (uint32_t flags : {kWindow, kFull}) {
    Fresh();
    ASSERT_EQ(Start(flags), 0);
    EXPECT_EQ(fake::Display().modeSet, flags == kFull);
    platform::TraceLog().clear();
    CloseDisplay();
    EXPECT_EQ(DisplayState.SetupState, 0);
    EXPECT_EQ(DisplayState.setUp, 0);
    EXPECT_EQ(DisplayState.ScreenPixels, nullptr);
    EXPECT_FALSE(fake::Display().open);
    EXPECT_FALSE(fake::Display().screen);
    EXPECT_FALSE(fake::Display().modeSet);
    EXPECT_EQ(TraceCount("RestoreDisplayMode"), flags == kFull ? 1u : 0u);
    platform::TraceLog().clear();
    CloseDisplay();
    EXPECT_EQ(platform::TraceLog(), std::vector<std::string>{"CloseDisplay"})
        << "a second close releases nothing";
    // With no display a present has nothing to do and reports success, so callers need not check
    // for one first.
    EXPECT_EQ(ShowScreen(1), 0);
  }
}

// ---------------------------------------------------------------- failures of the set-up

struct FailureCase {
  const char* name;
  uint32_t flags;
  // Arranges one failure. It is used up by the set-up that meets it, which is why the test calls
  // it before each try.
  void (*inject)();
};

class SetupFailure : public Display, public ::testing::WithParamInterface<FailureCase> {};

// Sets up twice with the same failure. Both tries return -1 and release everything, but the
// message is printed once only. After that, presenting and drawing have to be harmless without a
// display.
TEST_P(SetupFailure, ReleasesEverythingAndTheProgramGoesOn) {
  const FailureCase& c = GetParam();
  ASSERT_EQ(EnumDirectDrawDevices(7, CountReady), 0);
  // Only after the enumeration, which opens devices too and would otherwise use up a failure meant
  // for the set-up's own open.
  c.inject();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(SetupDisplay(c.flags, 640, 480, 16, 1024, 480, 0), -1) << c.name;
  c.inject();
  EXPECT_EQ(SetupDisplay(c.flags, 640, 480, 16, 1024, 480, 0), -1) << c.name;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": told once: " << err;
  ExpectReleased(c.name);
  // One restore for each of the two tries at full screen, even when the failure came before a mode
  // was set; none for a window.
  EXPECT_EQ(TraceCount("RestoreDisplayMode"), c.flags == kFull ? 2u : 0u) << c.name;
  EXPECT_EQ(readyCalls, 0) << c.name;

  fake::ClearPresentedFrames();
  // Set by hand to show that ShowScreen clears the flag even when it leaves early for want of a
  // display.
  DisplayState.PresentBusy = 1;
  EXPECT_EQ(ShowScreen(1), 0) << c.name << ": no display, nothing to do";
  EXPECT_EQ(DisplayState.PresentBusy, 0) << c.name << ": the pump must not hang on it";
  EXPECT_TRUE(fake::PresentedFrames().empty()) << c.name;
  PutPixel(10, 10, 0xFFFF);  // draws nothing, and touches no memory
  EXPECT_EQ(DisplayState.ScreenPixels, nullptr);
}

// The rows follow the order of a set-up: open, co-operation, mode, screen, first present. The mode
// step appears for full screen only, as a window sets none.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetupFailure,
    ::testing::Values(
        FailureCase{"window open", kWindow, [] { fake::FailDisplayStep(DisplayStep::Open); }},
        FailureCase{"window co-operation", kWindow,
                    [] { fake::FailDisplayStep(DisplayStep::Cooperation); }},
        FailureCase{"window screen", kWindow, [] { fake::FailDisplayStep(DisplayStep::Screen); }},
        FailureCase{"window first present", kWindow,
                    [] { fake::QueueDisplayStatus(DisplayStatus::Unavailable); }},
        FailureCase{"window first present, mode lost", kWindow,
                    [] { fake::QueueDisplayStatus(DisplayStatus::WrongMode); }},
        FailureCase{"window first present, screen lost for good", kWindow,
                    [] {
                      // Two failures together: a loss alone would be repaired by the restore, so
                      // the restore has to fail as well.
                      fake::QueuePresentResult(PresentResult::Lost);
                      fake::FailDisplayStep(DisplayStep::Restore);
                    }},
        FailureCase{"full open", kFull, [] { fake::FailDisplayStep(DisplayStep::Open); }},
        FailureCase{"full co-operation", kFull,
                    [] { fake::FailDisplayStep(DisplayStep::Cooperation); }},
        FailureCase{"full mode", kFull, [] { fake::FailDisplayStep(DisplayStep::Mode); }},
        FailureCase{"full screen", kFull, [] { fake::FailDisplayStep(DisplayStep::Screen); }},
        FailureCase{"full first present", kFull,
                    [] { fake::QueueDisplayStatus(DisplayStatus::Unavailable); }}),
    CaseName<FailureCase>);

// ---------------------------------------------------------------- lost display mode

TEST_F(Display, WrongModeMarksANewSetUpAndSleeps) {
  Running(kWindow);
  fake::QueueDisplayStatus(DisplayStatus::WrongMode);
  const uint64_t start = fake::NowMs();
  EXPECT_EQ(ShowScreen(1), 1);
  // 100 marks the display as needing a new set-up. The failing present only leaves the mark; the
  // work is done by the next ShowScreen.
  EXPECT_EQ(DisplayState.SetupState, 100);
  EXPECT_EQ(fake::NowMs() - start, 10u) << "a failed present sleeps 10 ms";
  EXPECT_EQ(DisplayState.PresentBusy, 0);
  EXPECT_TRUE(fake::PresentedFrames().empty());
  EXPECT_EQ(hookCalls, 0);
}

// SetupState goes from 100 to 101 in the new set-up, where the callback sees it, and back to 1
// when the present that started it goes on. The set-up presents twice itself, so three frames are
// recorded.
TEST_F(Display, NextPresentSetsUpAgainAndRecentresAnOpenDialog) {
  for (platform::WindowHandle dialog : {0u, 9u}) {
    Fresh();
    Running(kWindow);
    DisplayState.FileDialogWindow = dialog;
    // Within the 384 pixels the view can move, so the present must show the rectangle from 100 to
    // 740. A view reset by the set-up would show 0 to 640.
    DisplayState.ViewX = 100;
    fake::QueueDisplayStatus(DisplayStatus::WrongMode);
    ASSERT_EQ(ShowScreen(1), 1);
    ASSERT_EQ(DisplayState.SetupState, 100);
    const uint32_t opens = fake::Display().opens;

    EXPECT_EQ(ShowScreen(1), 0) << "dialog " << dialog;
    EXPECT_EQ(fake::Display().opens, opens + 1) << "set up anew";
    EXPECT_EQ(setupStateAtReady, 101) << "the new set-up counts on from 100";
    EXPECT_EQ(DisplayState.SetupState, 1) << "and the present resets it";
    EXPECT_EQ(readyCalls, 1) << "the callback runs once, from the set-up";
    EXPECT_EQ(hookCalls, 1) << "the present itself goes on and calls the hook";
    EXPECT_EQ(DisplayState.ModeFlags, kWindow);
    EXPECT_EQ(DisplayState.ViewX, 100) << "a later set-up keeps the view";
    using Handles = std::vector<platform::WindowHandle>;
    EXPECT_EQ(fake::Display().recentred, dialog ? Handles{dialog} : Handles{})
        << "only an open dialog is asked to centre again";
    ASSERT_EQ(fake::PresentedFrames().size(), 3u) << "the set-up's two and this one";
    EXPECT_EQ(fake::PresentedFrames().back().rect, (DisplayRect{100, 0, 740, 480}));
    EXPECT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data());
  }
}

// A pending set-up is carried out only with a wait below 10, and for full screen only while the
// program is active. The set-up's own presents use a wait of 20; without the limit they would find
// the state still pending and start another set-up from inside the first.
TEST_F(Display, NoNewSetUpForAFullScreenInTheBackgroundOrAWaitOfTenOrMore) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t active;
    int32_t wait;
    bool setsUp;
  } cases[] = {
      {"full screen in the background", kFull, 0, 0, false},
      {"full screen active", kFull, 1, 0, true},
      {"window in the background", kWindow, 0, 1, true},
      {"a wait of 10", kWindow, 1, 10, false},
      {"the set-up's own wait", kWindow, 1, 20, false},
  };
  for (const Case& c : cases) {
    Fresh();
    Running(c.flags);
    AppState.active = c.active;
    DisplayState.SetupState = 100;
    // Away from the screen the display cannot be used either.
    fake::QueueDisplayStatus(DisplayStatus::Unavailable);
    const uint32_t opens = fake::Display().opens;
    ::testing::internal::CaptureStderr();
    const int32_t result = ShowScreen(c.wait);
    ::testing::internal::GetCapturedStderr();
    // The number of opens tells whether a set-up was tried. For rows that try one the result is
    // left unchecked, as the queued status can make that set-up fail.
    EXPECT_EQ(fake::Display().opens, opens + (c.setsUp ? 1 : 0)) << c.name;
    if (!c.setsUp) {
      EXPECT_EQ(result, 1) << c.name;
      EXPECT_EQ(DisplayState.SetupState, 100) << c.name << ": still pending";
    }
  }
}

// Unlike a failed first set-up, a failed renewal keeps flags, sizes and depth, because the next
// ShowScreen sets up from these stored values. The pixels are gone in the meantime, so
// ScreenPixels has to be null.
TEST_F(Display, FailedNewSetUpKeepsTheStoredValuesAndStaysPending) {
  Running(kWindow);
  DisplayState.SetupState = 100;
  fake::FailDisplayStep(DisplayStep::Screen);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowScreen(1), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(DisplayState.SetupState, 100);
  EXPECT_EQ(DisplayState.ModeFlags, kWindow);
  EXPECT_EQ(DisplayState.width, 640);
  EXPECT_EQ(DisplayState.height, 480);
  EXPECT_EQ(DisplayState.bitsPerPixel, 16);
  EXPECT_EQ(DisplayState.backWidth, 1024);
  EXPECT_EQ(DisplayState.backHeight, 480);
  EXPECT_EQ(DisplayState.ScreenPixels, nullptr) << "the old back buffer is gone";
  EXPECT_EQ(DisplayState.PresentBusy, 0);
  EXPECT_EQ(readyCalls, 0);

  // The injected failure was used up by the call before, so this try runs through and takes the
  // state from 100 back to 1.
  EXPECT_EQ(ShowScreen(1), 0) << "the next present tries again";
  EXPECT_EQ(DisplayState.SetupState, 1);
  EXPECT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data());
  EXPECT_EQ(readyCalls, 1);
}

// ---------------------------------------------------------------- lost surfaces

TEST_F(Display, LostSurfacesAreRestoredRelockedAndRedrawn) {
  Running(kWindow);
  // A mark in the back buffer, to tell buffer memory that survived the loss from memory that was
  // made anew.
  DisplayState.ScreenPixels[5] = 0x1234;
  fake::QueuePresentResult(PresentResult::Lost);
  EXPECT_EQ(ShowScreen(1), 0);
  EXPECT_EQ(fake::Display().restores, 1u);
  EXPECT_EQ(readyCalls, 1) << "the callback redraws what the screen lost";
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(fake::PresentedFrames().empty()) << "nothing reached the screen";
  ASSERT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data());
  EXPECT_EQ(DisplayState.ScreenPixels[5], 0x1234) << "the back buffer is ours and keeps its pixels";
  // The pixel was written straight into the buffer and not marked as drawn, and the present lost
  // in between must not keep it from showing now.
  EXPECT_EQ(ShowScreen(1), 0);
  ASSERT_EQ(fake::PresentedFrames().size(), 1u);
  EXPECT_EQ(fake::PresentedFrames()[0].At(5, 0), 0x1234);
}

// One loss is queued, but the screen stays lost until a restore succeeds. The first ShowScreen
// restores in vain and returns -1; the second tries again and works, which makes two restores and
// one callback.
TEST_F(Display, SurfacesThatStayLostLeaveNoScreenUntilARestoreWorks) {
  Running(kWindow);
  fake::QueuePresentResult(PresentResult::Lost);
  fake::FailDisplayStep(DisplayStep::Restore);
  EXPECT_EQ(ShowScreen(1), -1) << "the lock after a failed restore fails";
  EXPECT_EQ(DisplayState.ScreenPixels, nullptr) << "so drawing is skipped meanwhile";
  EXPECT_EQ(readyCalls, 0);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(ShowScreen(1), 0) << "the screen is still lost, and this restore works";
  EXPECT_EQ(fake::Display().restores, 2u);
  EXPECT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data());
  EXPECT_EQ(readyCalls, 1);
}

// A failure other than a loss is not repaired: the call returns 0, the hook runs and the buffer
// stays locked. Two failures in a row print one line between them.
TEST_F(Display, OtherPresentFailuresCountAsPresents) {
  Running(kWindow);
  fake::QueuePresentResult(PresentResult::Failed, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowScreen(1), 0);
  EXPECT_EQ(ShowScreen(1), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "told once: " << err;
  EXPECT_EQ(hookCalls, 2);
  EXPECT_EQ(DisplayState.ScreenPixels, DisplayState.backBuffer.data());
}

// ---------------------------------------------------------------- hook and view

int32_t nestedPresent = -1;
// -1 means that the hook has not run, as opposed to a flag read as 0 or 1.
int32_t busyInHook = -1;
// Tries to present from inside a present. It notes the busy flag first, then what PresentIfDue
// answers; 1 is expected, with no second frame.
void PresentFromHook() {
  ++hookCalls;
  busyInHook = DisplayState.PresentBusy;
  nestedPresent = PresentIfDue();
}

// The waits sit on both sides of the limit: 9 runs the hook and 10 does not. Any wait other than 0
// also waits for the blank. A present that fails with 1 never reaches the hook.
TEST_F(Display, HookOnlyAfterAWorkingPresentWithAWaitBelowTen) {
  struct Case {
    int32_t wait;
    DisplayStatus status;
    int32_t result;
    int hooks;
  } cases[] = {
      {0, DisplayStatus::Ok, 0, 1},          {1, DisplayStatus::Ok, 0, 1},
      {9, DisplayStatus::Ok, 0, 1},          {10, DisplayStatus::Ok, 0, 0},
      {20, DisplayStatus::Ok, 0, 0},         {1, DisplayStatus::Unavailable, 1, 0},
      {0, DisplayStatus::WrongMode, 1, 0},
  };
  for (const Case& c : cases) {
    Fresh();
    Running(kFull);
    fake::QueueDisplayStatus(c.status);
    EXPECT_EQ(ShowScreen(c.wait), c.result) << "wait " << c.wait;
    EXPECT_EQ(hookCalls, c.hooks) << "wait " << c.wait << " status " << int(c.status);
    if (c.result == 0) {
      EXPECT_EQ(fake::PresentedFrames().back().waitedForBlank, c.wait != 0) << "wait " << c.wait;
    }
  }
}

TEST_F(Display, HookThatPresentsFindsThePresentBusy) {
  for (bool afterNewSetUp : {false, true}) {
    Fresh();
    Running(kWindow);
    AfterPresentHook = PresentFromHook;
    // Makes a present overdue, so a refusal can come only from the busy flag and not from the
    // pacing.
    Pacing.lastPresent = -1'000'000'000;  // long due
    nestedPresent = busyInHook = -1;
    if (afterNewSetUp) DisplayState.SetupState = 100;
    EXPECT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(busyInHook, 1) << "after new set-up " << afterNewSetUp;
    EXPECT_EQ(nestedPresent, 1) << "after new set-up " << afterNewSetUp;
    EXPECT_EQ(DisplayState.PresentBusy, 0);
    // With a renewal there are the set-up's two frames and this one. A fourth, or a second in the
    // plain case, would be the nested present.
    EXPECT_EQ(fake::PresentedFrames().size(), afterNewSetUp ? 3u : 1u) << "no nested present";
  }
}

// A view that would leave the back buffer is ignored and the last good rectangle stays. The order
// of the steps therefore matters: -1 and the row offset of 1 both expect the 200 left by the step
// before them.
TEST_F(Display, ViewRectangleFollowsTheViewWhileItFits) {
  Running(kWindow);
  // Each pixel of row 0 holds its column plus one, so the first pixel presented tells where the
  // view began: 385 for a view at 384.
  for (int32_t x = 0; x < 1024; ++x) DisplayState.ScreenPixels[x] = uint16_t(x + 1);
  struct Step {
    int32_t viewX, viewY;
    DisplayRect rect;
  } steps[] = {
      {384, 0, {384, 0, 1024, 480}},  // the right edge exactly
      {385, 0, {384, 0, 1024, 480}},  // one past it: the last rectangle again
      {200, 0, {200, 0, 840, 480}},
      {-1, 0, {200, 0, 840, 480}},
      {0, 1, {200, 0, 840, 480}},
      {0, 0, {0, 0, 640, 480}},
  };
  for (const Step& s : steps) {
    DisplayState.ViewX = s.viewX;
    DisplayState.ViewY = s.viewY;
    ASSERT_EQ(ShowScreen(1), 0);
    EXPECT_EQ(DisplayState.ViewRect, s.rect) << "view " << s.viewX << "," << s.viewY;
    const fake::PresentedFrame& f = fake::PresentedFrames().back();
    EXPECT_EQ(f.rect, s.rect);
    EXPECT_EQ(f.At(0, 0), uint16_t(s.rect.left + 1)) << "the view starts at the rectangle";
    EXPECT_EQ(f.At(639, 0), uint16_t(s.rect.left + 640));
  }
}

// A present compares only the rows drawn on since the last one, so whatever writes into the
// back buffer has to say which rows it drew on. Each writer, once the screen shows a plain
// fill: the next present shows what it drew, and the rows it did not draw on keep the fill.
TEST_F(Display, WhatEachWriterDrawsShowsAtTheNextPresent) {
  Running(kWindow);
  const std::vector<uint8_t> picture16 = picfix::MakePicture16(2, 2, {0xF800, 0xF800, 0xF800, 0xF800});
  const std::vector<uint8_t> picture8 = picfix::MakePicture8(2, 1, {{0x02, 0x07E0}}, {0x02, 0x02});
  const std::vector<uint16_t> rect = {0x001F, 0x001F, 0x001F};
  struct Case {
    const char* what;
    std::function<void()> draw;
    int32_t x, y;  // a pixel of the view it draws, in a row of its own
  };
  // Where a writer covers several pixels the checked one is mostly at the far end. The 2 x 2
  // picture at (7, 30) is checked at (8, 31), so marking only its first row would be noticed.
  const Case cases[] = {
      {"PutPixel", [] { PutPixel(5, 10, 0xF800); }, 5, 10},
      {"DrawPicture16", [&] { DrawPicture16(7, 30, picture16.data()); }, 8, 31},
      {"DrawPicture8", [&] { DrawPicture8(9, 50, picture8.data()); }, 10, 50},
      {"RestoreRect", [&] { RestoreRect(11, 70, 3, 1, 3, 0, 0, rect.data()); }, 13, 70},
      {"RestoreRectKey", [&] { RestoreRectKey(11, 90, 3, 1, 3, 0, 0, rect.data()); }, 12, 90},
      {"DrawScaledPicture8", [&] { DrawScaledPicture8(20, 110, 2, 1, 0, 1, 0, 0, picture8.data()); },
       21, 110},
      {"PrintTextBox", [] { PrintTextBox(30, 130, "%s", "W"); }, 30, 130},
      {"WipeScreenClosedFast", [] { WipeScreenClosedFast(); }, 300, 239},
  };
  constexpr uint16_t kFill = 0x1234;
  for (const Case& c : cases) {
    std::fill(DisplayState.backBuffer.begin(), DisplayState.backBuffer.end(), kFill);
    // The fill goes straight into the buffer, so the rows have to be marked here; otherwise the
    // present would keep the last writer's pixels.
    MarkWholeScreen();
    ASSERT_EQ(ShowScreen(1), 0);
    ASSERT_EQ(fake::PresentedFrames().back().At(c.x, c.y), kFill) << c.what;
    c.draw();
    // Read from the buffer instead of the table, so that letters and the wipe need no colour
    // spelled out. The view is at 0 here, so view and buffer coordinates agree.
    const uint16_t drawn = DisplayState.backBuffer[size_t(c.y) * 1024 + size_t(c.x)];
    ASSERT_NE(drawn, kFill) << c.what << " draws at " << c.x << "," << c.y;
    ASSERT_EQ(ShowScreen(1), 0);
    const fake::PresentedFrame& f = fake::PresentedFrames().back();
    EXPECT_EQ(f.At(c.x, c.y), drawn) << c.what << ": the present shows it";
  }

  // A row written without a word keeps what the screen showed, until the view moves: then
  // every row is compared.
  std::fill(DisplayState.backBuffer.begin(), DisplayState.backBuffer.end(), kFill);
  MarkWholeScreen();
  ASSERT_EQ(ShowScreen(1), 0);
  DisplayState.backBuffer[size_t(200) * 1024 + 300] = 0x0F0F;
  ASSERT_EQ(ShowScreen(1), 0);
  EXPECT_EQ(fake::PresentedFrames().back().At(300, 200), kFill);
  DisplayState.ViewX = 4;
  ASSERT_EQ(ShowScreen(1), 0);
  // With the view moved 4 pixels right, buffer column 300 appears at 296.
  EXPECT_EQ(fake::PresentedFrames().back().At(296, 200), 0x0F0F) << "the moved view shows it";
  DisplayState.ViewX = 0;
}

// A present that fails leaves the screen showing who knows what: the next one compares every
// row, marked or not.
TEST_F(Display, AfterAFailedPresentEveryRowIsComparedAgain) {
  Running(kWindow);
  std::fill(DisplayState.backBuffer.begin(), DisplayState.backBuffer.end(), uint16_t(0x1111));
  MarkWholeScreen();
  ASSERT_EQ(ShowScreen(1), 0);
  DisplayState.backBuffer[size_t(5) * 1024 + 5] = 0x2222;  // no word about it
  // The failure falls between the unmarked write and the checked present. Without it the screen
  // would keep 0x1111 there, as it does for the unmarked row in the test above.
  fake::QueuePresentResult(PresentResult::Failed);
  ShowScreen(1);
  ASSERT_EQ(ShowScreen(1), 0);
  EXPECT_EQ(fake::PresentedFrames().back().At(5, 5), 0x2222);
}

// ---------------------------------------------------------------- frame period

TEST_F(Display, FramePeriodFromTheScreensRate) {
  // The period is the clock's rate divided by the screen's, rounded down: 10^9 / 60 = 16,666,666.
  // At 3 Hz it would be 333,333,333 and is cut to 100 ms. A rate of zero or less gives 0 instead
  // of a division.
  struct Case {
    int32_t rate;
    uint64_t period;
  } cases[] = {{60, 16'666'666}, {75, 13'333'333}, {10, 100'000'000},
               {3, 100'000'000},  // never more than 100 ms
               {0, 0},           {-5, 0}};
  for (const Case& c : cases) {
    fake::QueueRefreshRates({c.rate});
    EXPECT_EQ(MeasureFramePeriod(), c.period) << c.rate << " Hz";
  }
  TimerService.cyclesPerSecond = 0;
  fake::QueueRefreshRates({60});
  EXPECT_EQ(MeasureFramePeriod(), 0u) << "no clock yet";
}

// ---------------------------------------------------------------- text box

TEST_F(Display, TextBoxIsYellowOnBlackInTheViewAndClipped) {
  Running(kWindow);
  std::vector<uint16_t>& buf = DisplayState.backBuffer;
  std::fill(buf.begin(), buf.end(), uint16_t(0x1234));
  DisplayState.ViewX = 100;
  PrintTextBox(10, 40, "%s%d", "AB", 7);
  // Ten pixels a character, unless the letters are wider; 15 rows, at the point in the view.
  const int32_t right = 110 + std::max<int32_t>(30, FontTextWidth(int16_t(1), "AB7"));
  // The left edge is 10 + 100 = 110, the point given plus the view's offset. The rows run from 40
  // to 54.
  size_t yellow = 0;
  for (int32_t y = 0; y < 480; ++y)
    for (int32_t x = 0; x < 1024; ++x) {
      const uint16_t p = buf[size_t(y) * 1024 + size_t(x)];
      const bool inBox = x >= 110 && x < right && y >= 40 && y < 55;
      if (!inBox) {
        // ASSERT stops at the first wrong pixel; with EXPECT a misplaced box could print up to
        // 491,520 messages.
        ASSERT_EQ(p, 0x1234) << "outside the box at " << x << "," << y;
      } else {
        ASSERT_TRUE(p == 0 || p == 0xFFE0) << "inside the box at " << x << "," << y;
        yellow += p == 0xFFE0;
      }
    }
  EXPECT_GT(yellow, 20u) << "the letters are drawn";
  EXPECT_EQ(DisplayState.ScreenPixels, buf.data()) << "locked again afterwards";

  DisplayState.ViewX = 0;
  // 200 letters of at least 10 pixels would need 2,000 columns, and 15 rows from 470 would end at
  // 484. Both are cut, to column 1023 and row 479.
  PrintTextBox(990, 470, "%s", std::string(200, 'W').c_str());  // runs off both edges
  const uint16_t corner = buf[size_t(479) * 1024 + 1023];
  EXPECT_TRUE(corner == 0 || corner == 0xFFE0) << "the box reaches the corner, and no further";
  EXPECT_EQ(buf[size_t(469) * 1024 + 1023], 0x1234);
}

TEST_F(Display, TextBoxWithoutADisplayDoesNothing) {
  PrintTextBox(10, 40, "%s", "no screen");
  EXPECT_EQ(DisplayState.ScreenPixels, nullptr);
}

// ---------------------------------------------------------------- threads

// The about box's scroller draws from a timer thread while the main thread presents; both
// hold the display mutex, so every presented view holds whole rows of one colour.
TEST_F(Display, DrawingThreadAndPresentShareTheBackBuffer) {
  // The drawer fills rows 0 and 1 with a new colour each round while this thread presents 50
  // times. Should a present read between the two halves of a fill, the two rows of its frame would
  // differ.
  Running(kWindow);
  std::atomic<bool> stop{false};
  std::thread drawer([&stop] {
    uint16_t colour = 1;
    while (!stop) {
      std::lock_guard<std::recursive_mutex> lock(DisplayMutex());
      // Tested under the lock, as ScreenPixels is null whenever there is no usable screen.
      if (DisplayState.ScreenPixels) {
        std::fill_n(DisplayState.ScreenPixels, 1024 * 2, colour);
        MarkScreenRows(0, 2);
      }
      ++colour;
    }
  });
  for (int i = 0; i < 50; ++i) ASSERT_EQ(ShowScreen(1), 0);
  // Set before the join, or the drawer would never leave its loop. The join has to come before the
  // end of the test because the thread uses stop by reference.
  stop = true;
  drawer.join();
  for (const fake::PresentedFrame& f : fake::PresentedFrames())
    for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(f.At(x, 1), f.At(0, 0)) << "a torn view";
}

}  // namespace
