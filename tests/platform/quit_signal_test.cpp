// SIGINT and SIGTERM on the SDL backend (dummy video driver): each becomes a close of the
// game window, so the pump meets the quit message, and a box asked for afterwards is not
// shown but answered as its Escape key would. Each case runs in a child process, since the
// signal's mark lasts for the process. The pump looks at the queue on every pass, or, as
// the game's idle pump does full screen, only when the idle wait says a message came.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/window.h"

namespace {

constexpr int kQuitSeen = 7;

bool closeSeen = false;
intptr_t Proc(const platform::Message& msg) {
  if (msg.kind == platform::MsgKind::Close) closeSeen = true;
  if (msg.kind == platform::MsgKind::Destroy) platform::PostQuitMessage(0);
  return platform::DefWindowProc(msg);
}

// Pumps until the quit message; exits with kQuitSeen when a close came first and the box
// after it answered Cancel. A signal that ended the process some other way fails the case.
[[noreturn]] void SignalThenPump(int sig, bool waitFirst) {
  if (!platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc)) _exit(2);
  platform::ShowMainWindow();
  platform::Message m;
  // The window's own first messages are taken first, until a wait finds none: after that
  // only the signal brings one.
  while (waitFirst && platform::WaitMessageUntil(platform::NowNs() + 20'000'000))
    while (platform::PeekMessage(m) && m.kind != platform::MsgKind::Paint) {
      platform::GetMessage(m);
      platform::DispatchMessage(m);
    }
  raise(sig);
  for (int pass = 0; pass < 1000; ++pass) {
    // A standing paint does not end the wait: only the signal's close can.
    if (waitFirst && !platform::WaitMessageUntil(platform::NowNs() + 5'000'000)) continue;
    if (!platform::PeekMessage(m)) continue;
    if (!platform::GetMessage(m)) {
      const bool cancelled =
          platform::MessageBox("text", "caption", platform::BoxButtons::RetryCancel) ==
          platform::BoxAnswer::Cancel;
      _exit(closeSeen && cancelled ? kQuitSeen : 3);
    }
    platform::DispatchMessage(m);
  }
  _exit(4);  // the signal was lost
}

TEST(QuitSignal, SigintAndSigtermCloseTheWindowAndAnswerBoxesAsCancel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int sig : {SIGTERM, SIGINT})
    for (bool waitFirst : {false, true}) {
      // The test runner may have started us with SIGINT ignored; a player's Ctrl+C finds it
      // at its default.
      signal(sig, SIG_DFL);
      EXPECT_EXIT(SignalThenPump(sig, waitFirst), ::testing::ExitedWithCode(kQuitSeen), "")
          << "signal " << sig << (waitFirst ? ", pumped after the idle wait" : "");
    }
}

}  // namespace
