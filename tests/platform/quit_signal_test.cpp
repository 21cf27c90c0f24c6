// SIGINT and SIGTERM on the SDL backend (dummy video driver): each becomes a close of the
// game window, so the pump meets the quit message, and a box asked for afterwards is not
// shown but answered as its Escape key would. Each case runs in a child process, since the
// signal's mark lasts for the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
[[noreturn]] void SignalThenPump(int sig) {
  if (!platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc)) _exit(2);
  platform::ShowMainWindow();
  raise(sig);
  platform::Message m;
  for (int pass = 0; pass < 1000; ++pass) {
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
  for (int sig : {SIGTERM, SIGINT}) {
    // The test runner may have started us with SIGINT ignored; a player's Ctrl+C finds it
    // at its default.
    signal(sig, SIG_DFL);
    EXPECT_EXIT(SignalThenPump(sig), ::testing::ExitedWithCode(kQuitSeen), "")
        << "signal " << sig;
  }
}

}  // namespace
