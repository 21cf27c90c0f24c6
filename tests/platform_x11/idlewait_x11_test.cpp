// The idle wait on a real X server (the tests run under Xvfb): it sleeps on the connection
// itself, so it ends at its deadline, on a wake or a post from another thread, on an event
// the server sends, and at once on an event the X library had read already (a present's
// sync reads what came before its answer) or SDL had taken onto its own queue, which no
// sleep on the socket would see.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/timed_wait.h"
#include "platform/sdl/display_sdl.h"
#include "platform/window.h"

// After our own headers: their macros (None among them) would clash with our names.
#include <SDL_syswm.h>

namespace {

using namespace timedwait;

// Takes every message there is, waiting a little for the ones still coming from the server
// (a new window's map and exposure), until a wait of `quietMs` brings none.
void Settle(uint64_t quietMs = 300) {
  platform::Message m;
  do {
    while (platform::PeekMessage(m) && m.kind != platform::MsgKind::Paint) {
      platform::GetMessage(m);
      platform::DispatchMessage(m);
    }
  } while (platform::WaitMessageUntil(platform::NowNs() + quietMs * kMs));
}

class IdleWaitOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { unsetenv("SDL_VIDEODRIVER"); }
  void SetUp() override {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "these tests run under an X server";
    ASSERT_NE(platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc), 0u);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    platform::ShowMainWindow();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(platform::sdl::MainSdlWindow(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display = info.info.x11.display;
    window = info.info.x11.window;
    // The pointer starts over the window, so that the moves below are the window's.
    XWarpPointer(display, 0, window, 0, 0, 0, 0, 50, 50);
    Settle();
  }
  void TearDown() override {
    platform::DestroyMainWindow();
    platform::Message m;
    while (platform::PeekMessage(m) && platform::GetMessage(m)) {
    }
  }
  // The next message other than a cursor update (a move asks for the cursor first).
  platform::Message NextMessage() {
    platform::Message m;
    while (platform::PeekMessage(m) && platform::GetMessage(m)) {
      if (m.kind != platform::MsgKind::SetCursor && m.kind != platform::MsgKind::Paint) return m;
      platform::DispatchMessage(m);
    }
    return {};
  }
  Display* display = nullptr;
  Window window = 0;
};

TEST_F(IdleWaitOnX, EndsAtItsDeadlineOrOnAWakeOrAPostFromAnotherThread) {
  const WaitResult quiet = WaitFor(platform::NowNs() + 30 * kMs);
  EXPECT_FALSE(quiet.pending) << "nothing came";
  EXPECT_GE(quiet.tookNs, 30 * kMs) << "the wait ended early";
  EXPECT_LT(quiet.tookNs, 30 * kMs + kPromptNs) << "the wait overslept";
  for (bool post : {false, true, false}) {
    const WakeResult r = WaitForAWakeOrAPost(post);
    ASSERT_TRUE(r.started);
    EXPECT_LT(r.tookNs, kPromptNs) << (post ? "a post" : "a wake") << " ends the wait";
    EXPECT_EQ(r.pending, post) << "only a post leaves a message";
    if (post) {
      EXPECT_EQ(NextMessage().kind, platform::MsgKind::RButtonDown);
    }
    Settle(50);
  }
}

TEST_F(IdleWaitOnX, AnEventFromTheServerEndsTheWait) {
  // The pointer is moved from the timer thread on a connection of its own, as a hand would
  // move it, once the main thread sleeps.
  timerCalls = 0;
  const platform::TimerHandle t = platform::StartPeriodic(
      20,
      [](uintptr_t target) {
        if (timerCalls.fetch_add(1) != 0) return;
        Display* other = XOpenDisplay(nullptr);
        if (!other) return;
        XWarpPointer(other, 0, Window(target), 0, 0, 0, 0, 120, 90);
        XCloseDisplay(other);
      },
      uintptr_t(window));
  ASSERT_NE(t, 0u);
  const WaitResult r = WaitFor(platform::NowNs() + kFarNs);
  platform::StopPeriodic(t);
  EXPECT_TRUE(r.pending);
  EXPECT_LT(r.tookNs, kPromptNs);
  const platform::Message m = NextMessage();
  EXPECT_EQ(m.kind, platform::MsgKind::MouseMove);
  EXPECT_EQ(m.x, 120);
  EXPECT_EQ(m.y, 90);
}

TEST_F(IdleWaitOnX, AnEventTheXLibraryHasReadAlreadyEndsTheWaitAtOnce) {
  // The move's event comes back before the answer to the sync, which reads it off the
  // socket into the library's queue: the socket then has nothing more to wake a sleep.
  XWarpPointer(display, 0, window, 0, 0, 0, 0, 200, 150);
  XSync(display, False);
  ASSERT_GT(XEventsQueued(display, QueuedAlready), 0);
  const WaitResult r = WaitFor(platform::NowNs() + kFarNs);
  EXPECT_TRUE(r.pending);
  EXPECT_LT(r.tookNs, kPromptNs) << "the wait slept past an event already there";
  const platform::Message m = NextMessage();
  EXPECT_EQ(m.kind, platform::MsgKind::MouseMove);
  EXPECT_EQ(m.x, 200);
  EXPECT_EQ(m.y, 150);
}

TEST_F(IdleWaitOnX, AnEventOnSdlsQueueAlreadyEndsTheWaitAtOnce) {
  // SDL's own pump takes the move off the library's queue into SDL's: neither the socket nor
  // the library has anything left to end a sleep.
  XWarpPointer(display, 0, window, 0, 0, 0, 0, 220, 160);
  XSync(display, False);
  SDL_PumpEvents();
  ASSERT_EQ(XEventsQueued(display, QueuedAlready), 0);
  ASSERT_TRUE(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
  const WaitResult r = WaitFor(platform::NowNs() + kFarNs);
  EXPECT_TRUE(r.pending);
  EXPECT_LT(r.tookNs, kPromptNs) << "the wait slept past an event on SDL's queue";
  const platform::Message m = NextMessage();
  EXPECT_EQ(m.kind, platform::MsgKind::MouseMove);
  EXPECT_EQ(m.x, 220);
  EXPECT_EQ(m.y, 160);
}

}  // namespace
