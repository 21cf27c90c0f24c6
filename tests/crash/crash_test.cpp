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
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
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
// never returns; a `map` text lies in the folder as "vmap.map"; with `refusedReport`
// opening the report fails as in a folder the player cannot write.
Child StartChild(const char* mode, bool stuckReport = false, const std::string& map = {},
                 bool refusedReport = false) {
  Child c;
  char pattern[] = "/tmp/vq_crash_XXXXXX";
  if (!mkdtemp(pattern)) {
    ADD_FAILURE() << "no scratch folder";
    return c;
  }
  c.folder = pattern;
  if (!map.empty()) {
    std::ofstream out(c.folder / "vmap.map", std::ios::binary);
    out << map;
    if (!out.flush()) ADD_FAILURE() << "cannot write the map";
  }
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
    if (refusedReport) setenv("VQ_CRASH_REFUSE_REPORT", "1", 1);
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

// A map file the build wrote, whole.
std::string MapText(const char* path) {
  const std::string text = ReadWhole(path);
  if (text.empty()) ADD_FAILURE() << "no map at " << path;
  return text;
}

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
    // The child's own faults, its abort too (raised by the child itself), have no sender.
    EXPECT_EQ(e.report.find("sent by process"), std::string::npos) << e.report;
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

// The report's location line: the text after the first line break, up to the access line
// or the end.
std::string LocationOf(const std::string& report) {
  const size_t start = report.find('\n');
  if (start == std::string::npos) return "";
  const size_t end = report.find(" while attempting", start);
  return report.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

TEST(RealFaults, WithTheMapTheReportNamesOurFunctionOrTheLibraryOutside) {
#ifndef VQ_CRASH_CHILD_MAP
  GTEST_SKIP() << "this build has no vqtool to write the child's map";
#endif
  struct MapCase {
    const char* mode;
    const char* location;  // how the location line starts
    const char* name;      // what it must name ("" for no function)
  };
  const MapCase cases[] = {
      // On a timer slot's thread: the function that faulted, in this source file.
      {"timer", "At: tests/crash/crash_child.cpp\nIn Function:  ", "NullRead,  Line: "},
      {"null-read", "At: tests/crash/crash_child.cpp\nIn Function:  ", "NullRead,  Line: "},
      // abort() raises its signal inside the C library: no function of ours is named, but the
      // library's file.
      {"abort", "Outside the program: /", ""},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.mode);
    const Ended e = FinishChild(StartChild(c.mode, false, MapText(VQ_CRASH_CHILD_MAP)));
    ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
    const std::string location = LocationOf(e.report);
    EXPECT_EQ(location.rfind(c.location, 0), 0u) << e.report;
    if (*c.name) {
      EXPECT_NE(location.find(c.name), std::string::npos) << e.report;
      EXPECT_NE(location.find_first_of("123456789", location.find(",  Line: ")), std::string::npos)
          << "a line of the function: " << e.report;
    } else {
      EXPECT_EQ(location.find("In Function"), std::string::npos) << e.report;
      EXPECT_NE(location.find("libc"), std::string::npos) << e.report;
    }
  }
}

// The words of the line pairs of a source's section in a map text, from its first pair to
// the blank line after its last.
struct Pairs {
  size_t begin = std::string::npos, end = std::string::npos;
};
Pairs SectionOf(const std::string& map, const std::string& source) {
  Pairs p;
  const std::string head = "Line numbers for " + source + " segment .text\n";
  const size_t at = map.find(head);
  if (at == std::string::npos) return p;
  p.begin = at + head.size();
  p.end = std::min(map.find("\n\n", p.begin), map.size());
  return p;
}

// The map with the section's pairs rewritten by `change` (line numbers and places in turn).
std::string ChangePairs(const std::string& map, const std::string& source,
                        void (*change)(std::vector<std::string>&)) {
  const Pairs p = SectionOf(map, source);
  if (p.begin == std::string::npos) {
    ADD_FAILURE() << "no line section for " << source;
    return map;
  }
  std::vector<std::string> words;
  std::istringstream in(map.substr(p.begin, p.end - p.begin));
  for (std::string w; in >> w;) words.push_back(w);
  change(words);
  std::string pairs;
  for (size_t i = 0; i < words.size(); ++i) pairs += words[i] + (i % 8 == 7 ? "\n" : " ");
  if (!pairs.empty()) pairs.back() = '\n';
  return map.substr(0, p.begin) + pairs + map.substr(std::min(p.end + 1, map.size()));
}

// The map a crash report must not trust: another program's, a stale copy, a damaged one.
// The report then gives the faulting address bare, and a line saying the map was refused
// and why, never a place the map names wrongly.
TEST(RealFaults, ARefusedMapLeavesTheBareAddressAndSaysWhy) {
#if !defined(VQ_CRASH_CHILD_MAP) || !defined(VQ_CRASH_OTHER_MAP)
  GTEST_SKIP() << "this build has no vqtool to write the maps";
#else
  const std::string own = MapText(VQ_CRASH_CHILD_MAP);
  const std::string child = "tests/crash/crash_child.cpp";
  struct RefusedCase {
    const char* what;
    std::string map;
    const char* reason;
  };
  const RefusedCase cases[] = {
      {"the map of another program", MapText(VQ_CRASH_OTHER_MAP), "it was written for another build"},
      {"its first two line pairs swapped",
       ChangePairs(own, child, [](std::vector<std::string>& w) {
         if (w.size() >= 4) std::swap_ranges(w.begin(), w.begin() + 2, w.begin() + 2);
       }),
       "its line numbers are out of order"},
      {"every line number one higher",
       ChangePairs(own, child, [](std::vector<std::string>& w) {
         for (size_t i = 0; i < w.size(); i += 2) w[i] = std::to_string(std::stoi(w[i]) + 1);
       }),
       "its checksum does not match"},
      {"without its first line", own.substr(own.rfind("Map of ", 0) == 0 ? own.find('\n') + 1 : 0),
       "it does not name the program it was written for"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.map != own) << "the copy is not damaged";
    const Ended e = FinishChild(StartChild("null-read", false, c.map));
    ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
    EXPECT_EQ(e.signal, SIGSEGV);
    const std::string first = e.report.substr(0, e.report.find('\n'));
    EXPECT_EQ(first.rfind("Exception at EIP=$", 0), 0u) << e.report;
    EXPECT_EQ(first.substr(first.find(':')), ": * ACCESS VIOLATION *") << e.report;
    EXPECT_EQ(LocationOf(e.report), std::string("vmap.map refused: ") + c.reason + "\n") << e.report;
    EXPECT_NE(e.report.find(" while attempting to read memory at $00000000\n"), std::string::npos) << e.report;
    EXPECT_NE(e.errors.find(e.report), std::string::npos) << "the same text on standard error:\n" << e.errors;
  }
  // Outside the program no map is needed: the library is named all the same.
  const Ended e = FinishChild(StartChild("abort", false, MapText(VQ_CRASH_OTHER_MAP)));
  ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
  EXPECT_EQ(LocationOf(e.report).rfind("Outside the program: /", 0), 0u) << e.report;
#endif
}

TEST(RealFaults, AFaultSignalFromAnotherProcessNamesTheSender) {
  // kill -SEGV: no memory was read or written, so no address is reported.
  const Child c = StartChild("wait");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!fs::exists(c.folder / "ready") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(c.folder / "ready"));
  ASSERT_EQ(kill(c.pid, SIGSEGV), 0);
  const Ended e = FinishChild(c);
  ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
  EXPECT_EQ(e.signal, SIGSEGV);
  EXPECT_EQ(e.report.rfind("Exception at EIP=$", 0), 0u) << e.report;
  EXPECT_NE(e.report.find("* ACCESS VIOLATION *\n"), std::string::npos) << e.report;
  const std::string sent = " sent by process " + std::to_string(getpid()) + "\n";
  ASSERT_GE(e.report.size(), sent.size()) << e.report;
  EXPECT_EQ(e.report.substr(e.report.size() - sent.size()), sent) << e.report;
  EXPECT_EQ(e.report.find("while attempting"), std::string::npos) << e.report;
}

TEST(RealFaults, AFaultInsideTheHandlerEndsTheChildAtOnce) {
  // The first fault divides by zero; closing a garbage file slot after the report faults
  // again, on the handler's thread: that second fault's signal ends the child there.
  const Ended e = RunChild("in-handler");
  EXPECT_FALSE(e.timedOut);
  ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
  EXPECT_EQ(e.signal, SIGSEGV) << e.errors;
  EXPECT_NE(e.report.find("* INTEGER DIVIDE BY ZERO *"), std::string::npos) << e.report;
  // The crash text went to standard error before the report; the second fault ran no
  // sequence of its own.
  const size_t text = e.errors.find("Exception at");
  EXPECT_NE(text, std::string::npos) << e.errors;
  EXPECT_EQ(e.errors.find("Exception at", text + 1), std::string::npos) << e.errors;
  EXPECT_EQ(e.errors.find("ACCESS VIOLATION"), std::string::npos) << e.errors;
}

TEST(RealFaults, AReportThatCannotBeWrittenIsSaidAndTheCrashEndsAsAnyOther) {
  // No box may ask what to do about the report: the crash text goes to standard error
  // before the report is opened, its failure follows, and the fault's signal ends the child.
  const Ended e = FinishChild(StartChild("null-read", false, {}, true));
  EXPECT_FALSE(e.timedOut);
  ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << ", standard error:\n" << e.errors;
  EXPECT_EQ(e.signal, SIGSEGV) << e.errors;
  EXPECT_TRUE(e.report.empty());
  const size_t text = e.errors.find("Exception at EIP=$");
  const size_t opening = e.errors.find("crash_child: opening voskerror.log\n");
  const size_t said = e.errors.find("could not be written");
  ASSERT_NE(text, std::string::npos) << e.errors;
  ASSERT_NE(opening, std::string::npos) << e.errors;
  ASSERT_NE(said, std::string::npos) << e.errors;
  EXPECT_NE(e.errors.find("* ACCESS VIOLATION *\n", text), std::string::npos) << e.errors;
  EXPECT_LT(text, opening) << e.errors;
  EXPECT_LT(opening, said) << e.errors;
  EXPECT_EQ(e.errors.find("I/O Error"), std::string::npos) << e.errors;
}

TEST(RealFaults, ASequenceThatBlocksIsEndedByTheAlarm) {
  // Both children wait for good to open their report. One faults once; in the other a second
  // thread faults while the first one's sequence waits: that fault must not end the child
  // (nor run the sequence again) but wait too. The alarm ends both. Run side by side, so
  // the alarm's ten seconds are waited for once. The crash text went to standard error
  // before the report's open, once.
  const Child once = StartChild("null-read", true);
  const Child twice = StartChild("second-fault", true);
  for (const Ended& e : {FinishChild(once), FinishChild(twice)}) {
    EXPECT_FALSE(e.timedOut) << "the alarm ends what blocks";
    ASSERT_TRUE(e.signalled) << "exit code " << e.exitCode << "\n" << e.errors;
    EXPECT_EQ(e.signal, SIGALRM) << e.errors;
    const size_t text = e.errors.find("Exception at");
    EXPECT_NE(text, std::string::npos) << e.errors;
    EXPECT_LT(text, e.errors.find("crash_child: opening voskerror.log")) << e.errors;
    EXPECT_EQ(e.errors.find("Exception at", text + 1), std::string::npos) << e.errors;
  }
}

}  // namespace
