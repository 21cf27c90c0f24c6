// The crash handler under real signals: each case runs the child program in a scratch
// folder, waits for it to end, and reads the report it wrote and how it ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Ended {
  bool signalled = false;
  int signal = 0;
  int exitCode = -1;
  bool timedOut = false;
  std::string report;  // voskerror.log, "" when there is none
  std::string errors;  // standard error
};

struct Child {
  pid_t pid = -1;
  fs::path folder;
};

// Starts the child with the mode in a fresh folder, with no display (the box cannot show,
// so it gives up at once) and SDL's dummy drivers. With `stuckReport` opening the report
// never returns.
Child StartChild(const char* mode, bool stuckReport = false) {
  Child c;
  char pattern[] = "/tmp/vq_crash_XXXXXX";
  if (!mkdtemp(pattern)) {
    ADD_FAILURE() << "no scratch folder";
    return c;
  }
  c.folder = pattern;
  const std::string errPath = (c.folder / "stderr.txt").string();
  c.pid = fork();
  if (c.pid == 0) {
    if (chdir(c.folder.c_str()) != 0) _exit(90);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0) _exit(91);
    dup2(err, STDERR_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (stuckReport) setenv("VQ_CRASH_STUCK_REPORT", "1", 1);
    execl(VQ_CRASH_CHILD, VQ_CRASH_CHILD, mode, static_cast<char*>(nullptr));
    _exit(92);
  }
  if (c.pid < 0) ADD_FAILURE() << "cannot fork";
  return c;
}

// Waits for the child's end, up to a limit far above what a loaded machine needs (and above
// the handler's own 10-second alarm), and reads what it left.
Ended FinishChild(const Child& c) {
  Ended e;
  if (c.pid <= 0) return e;
  int status = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    const pid_t done = waitpid(c.pid, &status, WNOHANG);
    if (done == c.pid) break;
    if (std::chrono::steady_clock::now() > limit) {
      kill(c.pid, SIGKILL);
      waitpid(c.pid, &status, 0);
      e.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  e.signalled = WIFSIGNALED(status);
  if (e.signalled) e.signal = WTERMSIG(status);
  if (WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
  const fs::path report = c.folder / "voskerror.log";
  if (fs::is_regular_file(report)) e.report = ReadWhole(report);
  e.errors = ReadWhole(c.folder / "stderr.txt");
  std::error_code ec;
  fs::remove_all(c.folder, ec);
  return e;
}

Ended RunChild(const char* mode) { return FinishChild(StartChild(mode)); }

struct FaultCase {
  const char* mode;
  int signal;        // the child ends by it
  const char* name;  // the report names it
};

TEST(RealFaults, EachWritesTheReportAndEndsTheChildByItsSignal) {
  const FaultCase cases[] = {
      {"null-read", SIGSEGV, "ACCESS VIOLATION"},
      {"divide", SIGFPE, "INTEGER DIVIDE BY ZERO"},
      {"abort", SIGABRT, "UNKNOWN EXCEPTION"},
      {"timer", SIGSEGV, "ACCESS VIOLATION"},
      {"overflow", SIGSEGV, "STACK OVERFLOW"},
      {"timer-overflow", SIGSEGV, "STACK OVERFLOW"},
      {"main-overflow", SIGSEGV, "STACK OVERFLOW"},
      // The fault comes while this thread holds the mixer's mutex, and a mix waits for it.
      {"mixer", SIGSEGV, "ACCESS VIOLATION"},
      // A slot thread that never returns is let go, not joined.
      {"waiting-slot", SIGSEGV, "ACCESS VIOLATION"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.mode);
    const Ended e = RunChild(c.mode);
    EXPECT_FALSE(e.timedOut);
    ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << ", standard error:\n" << e.errors;
    EXPECT_EQ(e.signal, c.signal) << e.errors;
    EXPECT_EQ(e.report.rfind("Exception at EIP=$", 0), 0u) << e.report;
    EXPECT_NE(e.report.find(std::string("* ") + c.name + " *\n"), std::string::npos) << e.report;
    EXPECT_NE(e.errors.find(e.report), std::string::npos)
        << "the same text on standard error:\n" << e.errors;
    // The faulting instruction's address, in full: never 0 for a fault in our code.
    if (e.report.size() < 20) continue;
    const std::string digits = e.report.substr(18, e.report.find(':') - 18);
    EXPECT_GE(digits.size(), 8u) << e.report;
    EXPECT_NE(std::stoull(digits, nullptr, 16), 0u) << e.report;
  }
}

TEST(RealFaults, ANullReadIsAReadOfAddressZero) {
  const Ended e = RunChild("null-read");
  EXPECT_NE(e.report.find(" while attempting to read memory at $00000000\n"), std::string::npos)
      << e.report;
}

TEST(RealFaults, AFaultInsideTheHandlerEndsTheChildAtOnce) {
  // The first fault divides by zero; closing a garbage file slot after the report faults
  // again, on the handler's thread: that second fault's signal ends the child there.
  const Ended e = RunChild("in-handler");
  EXPECT_FALSE(e.timedOut);
  ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
  EXPECT_EQ(e.signal, SIGSEGV) << e.errors;
  EXPECT_NE(e.report.find("* INTEGER DIVIDE BY ZERO *"), std::string::npos) << e.report;
  EXPECT_EQ(e.errors.find("Exception at"), std::string::npos)
      << "the sequence went no further than the second fault:\n" << e.errors;
}

TEST(RealFaults, ASequenceThatBlocksIsEndedByTheAlarm) {
  // Both children wait for good to open their report. One faults once; in the other a second
  // thread faults while the first one's sequence waits: that fault must not end the child
  // (nor run the sequence again) but wait too. The alarm ends both. Run side by side, so
  // the alarm's ten seconds are waited for once.
  const Child once = StartChild("null-read", true);
  const Child twice = StartChild("second-fault", true);
  for (const Ended& e : {FinishChild(once), FinishChild(twice)}) {
    EXPECT_FALSE(e.timedOut) << "the alarm ends what blocks";
    ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
    EXPECT_EQ(e.signal, SIGALRM) << e.errors;
    EXPECT_EQ(e.errors.find("Exception at"), std::string::npos) << e.errors;
  }
}

}  // namespace
