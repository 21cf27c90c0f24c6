// The crash handler on the test backend: the exception records and their text, the signal
// table, the release sequence, and the map-file symbolizer on hand-written and datakit maps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/map_writer.h"
#include "files/pak.h"
#include "shell/crash.h"
#include "shell/shell_fixture.h"

namespace {

// Reads in binary, so the tests compare the bytes as the handler wrote them. A file that cannot be
// opened gives an empty string, so a missing report shows up as a difference in the text.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held before. The stream closes when the function returns, so the text
// is complete on disk before a symbolizer opens the file.
void WriteWhole(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// ---------------------------------------------------------------- the crash text

ExceptionRecord Access(uint64_t pc, bool write, uint64_t address) {
  ExceptionRecord r;
  r.ExceptionCode = kExceptionAccessViolation;
  r.ExceptionAddress = pc;
  // The two parameters are what gives a report its access line: first the write flag, then the
  // address. Plain builds a record with the same code and none of them, and its report has no such
  // line.
  r.NumberParameters = 2;
  r.ExceptionInformation[0] = write ? 1 : 0;
  r.ExceptionInformation[1] = address;
  return r;
}

// Leaves the parameters and the sender at the record's own defaults, which the expected texts read
// as no address and no sender.
ExceptionRecord Plain(uint32_t code, uint64_t pc) {
  ExceptionRecord r;
  r.ExceptionCode = code;
  r.ExceptionAddress = pc;
  return r;
}

// Sets a sender but no parameters, so the text says who sent the signal and claims no address.
ExceptionRecord Sent(uint64_t pc, int64_t sender) {
  ExceptionRecord r;
  r.ExceptionCode = kExceptionAccessViolation;
  r.ExceptionAddress = pc;
  r.SentBy = sender;
  return r;
}

// One record and location with the exact text expected of them; an empty location stands for a
// lookup that found nothing.
struct TextCase {
  const char* what;
  ExceptionRecord record;
  const char* location;
  const char* text;
};

TEST(CrashText, IsTheReportByteForByte) {
  const char* at = "At: src/a.cpp\nIn Function:   First,  Line: 12";
  // Addresses take at least eight hex digits and more when they need them: 0x10 prints as
  // $00000010, 0x7F12345678AB as all its twelve digits. One blank always follows the location,
  // even an empty one, which is why several texts end in a blank.
  const TextCase cases[] = {
      {"a read of address 0 without a map: the access line starts after a blank",
       Access(0x401000, false, 0), "",
       "Exception at EIP=$00401000: * ACCESS VIOLATION *\n"
       " while attempting to read memory at $00000000\n"},
      {"a write, with a location", Access(0x401234, true, 0xDEADBEEF), at,
       "Exception at EIP=$00401234: * ACCESS VIOLATION *\n"
       "At: src/a.cpp\nIn Function:   First,  Line: 12"
       " while attempting to write memory at $DEADBEEF\n"},
      {"64-bit addresses are printed whole", Access(0x7F12345678ABull, false, 0x5612345678CDull),
       "",
       "Exception at EIP=$7F12345678AB: * ACCESS VIOLATION *\n"
       " while attempting to read memory at $5612345678CD\n"},
      {"a code missing from the table", Plain(0x12345678, 0x10), "",
       "Exception at EIP=$00000010: * UNKNOWN EXCEPTION *\n "},
      {"no access line but for an access violation", Plain(kExceptionIntDivideByZero, 0xABC), at,
       "Exception at EIP=$00000ABC: * INTEGER DIVIDE BY ZERO *\n"
       "At: src/a.cpp\nIn Function:   First,  Line: 12 "},
      {"a stack overflow has no access line either", Plain(kExceptionStackOverflow, 0x20), "",
       "Exception at EIP=$00000020: * STACK OVERFLOW *\n "},
      {"a signal another process sent names the sender, and no address", Sent(0x401000, 4321),
       "", "Exception at EIP=$00401000: * ACCESS VIOLATION *\n sent by process 4321\n"},
      {"an access violation raised by the program itself has no address",
       Plain(kExceptionAccessViolation, 0x30), "",
       "Exception at EIP=$00000030: * ACCESS VIOLATION *\n "},
      {"outside the program", Plain(kExceptionUnknown, 0x7F0000001234ull),
       "Outside the program: /lib/libc.so.6 +$00001234, in abort",
       "Exception at EIP=$7F0000001234: * UNKNOWN EXCEPTION *\n"
       "Outside the program: /lib/libc.so.6 +$00001234, in abort "},
  };
  for (const TextCase& c : cases) {
    char text[2048];
    BuildCrashText(c.record, c.location, text);
    EXPECT_STREQ(text, c.text) << c.what;
  }
}

TEST(CrashText, StaysInsideItsBufferWithAnOverlongLocation) {
  // The location alone is longer than the buffer, so the text has to be cut. A length of 2047
  // shows that the buffer is used to its end and that the terminating zero still lies inside it.
  const std::string location(3000, 'L');
  char text[2048];
  BuildCrashText(Access(1, false, 2), location.c_str(), text);
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

TEST(ExceptionNames, FollowTheTableAndEndWithUnknown) {
  // The last two codes are in no table entry, and 0 is no exception either; both must come out as
  // a name and not as a null pointer.
  const std::pair<uint32_t, const char*> names[] = {
      {kExceptionAccessViolation, "ACCESS VIOLATION"},
      {kExceptionFltDenormalOperand, "FLOAT DENORMAL OPERAND"},
      {kExceptionFltStackCheck, "FLOAT STACK CHECK"},
      {kExceptionNoncontinuableException, "NONCONTINUABLE EXCEPTION"},
      {kExceptionInvalidDisposition, "INVALID DISPOSITION"},
      {kExceptionGuardPage, "GUARD PAGE VIOLATION"},
      {kExceptionInvalidHandle, "INVALID HANDLE"},
      {0xC0000001u, "UNKNOWN EXCEPTION"},
      {0, "UNKNOWN EXCEPTION"},
  };
  for (const auto& [code, name] : names) EXPECT_STREQ(ExceptionName(code), name) << std::hex << code;
}

// ---------------------------------------------------------------- the signal table

struct SignalCase {
  int signal;
  int code;
  // Whether the fault hit the stack's guard. The same SIGSEGV with SEGV_MAPERR is an access
  // violation without it and a stack overflow with it.
  bool inGuard;
  const char* name;
};

// Compares names and not codes, so one pass checks the step from signal to exception code and the
// step from code to name. A code that does not belong to its signal's own set, such as SI_USER
// with SIGFPE, must give UNKNOWN EXCEPTION.
TEST(SignalTable, NamesEachSignalAndCode) {
  const SignalCase cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, "ACCESS VIOLATION"},
      {SIGSEGV, SEGV_ACCERR, false, "ACCESS VIOLATION"},
      {SIGSEGV, SEGV_MAPERR, true, "STACK OVERFLOW"},
      {SIGBUS, BUS_ADRALN, false, "DATATYPE MISALIGNMENT"},
      {SIGBUS, BUS_ADRERR, false, "IN PAGE ERROR"},
      {SIGBUS, BUS_OBJERR, false, "IN PAGE ERROR"},
      {SIGFPE, FPE_INTDIV, false, "INTEGER DIVIDE BY ZERO"},
      {SIGFPE, FPE_INTOVF, false, "INTEGER OVERFLOW"},
      {SIGFPE, FPE_FLTDIV, false, "FLOAT DIVIDE BY ZERO"},
      {SIGFPE, FPE_FLTOVF, false, "FLOAT OVERFLOW"},
      {SIGFPE, FPE_FLTUND, false, "FLOAT UNDERFLOW"},
      {SIGFPE, FPE_FLTRES, false, "FLOAT INEXACT RESULT"},
      {SIGFPE, FPE_FLTINV, false, "FLOAT INVALID OPERATION"},
      {SIGFPE, FPE_FLTSUB, false, "ARRAY BOUNDS EXCEEDED"},
      {SIGFPE, SI_USER, false, "UNKNOWN EXCEPTION"},
      {SIGILL, ILL_PRVOPC, false, "PRIVILEGED INSTRUCTION"},
      {SIGILL, ILL_PRVREG, false, "PRIVILEGED INSTRUCTION"},
      {SIGILL, ILL_ILLOPC, false, "ILLEGAL INSTRUCTION"},
      {SIGILL, ILL_BADSTK, false, "ILLEGAL INSTRUCTION"},
      {SIGTRAP, TRAP_BRKPT, false, "BREAKPOINT"},
      {SIGTRAP, TRAP_TRACE, false, "SINGLE STEP"},
      {SIGTRAP, SI_KERNEL, false, "UNKNOWN EXCEPTION"},
      {SIGABRT, SI_TKILL, false, "UNKNOWN EXCEPTION"},
  };
  for (const SignalCase& c : cases) {
    // A new FaultInfo for each row keeps the guard flag of one case from reaching the next.
    platform::FaultInfo f;
    f.signal = c.signal;
    f.code = c.code;
    f.inStackGuard = c.inGuard;
    f.pc = 0x401000;
    EXPECT_STREQ(ExceptionName(ExceptionFromFault(f).ExceptionCode), c.name)
        << "signal " << c.signal << " code " << c.code;
  }
}

TEST(SignalTable, AnAccessViolationCarriesTheWriteFlagAndTheAddress) {
  platform::FaultInfo f;
  f.signal = SIGSEGV;
  f.code = SEGV_MAPERR;
  f.pc = 0x7F0000001234ull;
  f.address = 0x10;
  f.write = true;
  ExceptionRecord r = ExceptionFromFault(f);
  EXPECT_EQ(r.ExceptionAddress, 0x7F0000001234ull) << "the faulting instruction";
  EXPECT_EQ(r.NumberParameters, 2u);
  EXPECT_EQ(r.ExceptionInformation[0], 1u);
  EXPECT_EQ(r.ExceptionInformation[1], 0x10u);
  // Only the flag changes, so the second record must differ in its first parameter: 1 for a write,
  // 0 for a read.
  f.write = false;
  EXPECT_EQ(ExceptionFromFault(f).ExceptionInformation[0], 0u);
}

TEST(SignalTable, ASentSignalCarriesItsSenderAndNoAddress) {
  // kill -SEGV from another process: the kernel's record holds the sender's id where a
  // fault's holds the address.
  platform::FaultInfo f;
  f.signal = SIGSEGV;
  f.code = SI_USER;
  f.pc = 0x401000;
  // This flag makes the difference from a real fault: with it the record has no parameters, and
  // the report cannot pass the sender's id off as a memory address.
  f.sent = true;
  f.sender = 4321;
  ExceptionRecord r = ExceptionFromFault(f);
  EXPECT_STREQ(ExceptionName(r.ExceptionCode), "ACCESS VIOLATION");
  EXPECT_EQ(r.SentBy, 4321);
  EXPECT_EQ(r.NumberParameters, 0u);
  // Raised by the program itself (raise, abort): no sender to name either.
  f.sender = 0;
  // With sender 0 the record has neither a sender nor parameters. Its text then ends after the
  // blank, as in the CrashText case of a violation raised by the program itself.
  r = ExceptionFromFault(f);
  EXPECT_EQ(r.SentBy, 0);
  EXPECT_EQ(r.NumberParameters, 0u);
}

// ---------------------------------------------------------------- HexToNumber

TEST(HexToNumber, ReadsOneToEightDigits) {
  // More than eight digits give 0 whatever their value, so "000000001" is 0 and not 1. An empty
  // text gives 0 as well, so a caller cannot tell a refused text from a real zero by the result.
  const std::pair<const char*, uint32_t> cases[] = {
      {"00401000", 4198400u}, {"1a", 26u},     {"1A", 26u},       {"FFFFFFFF", 0xFFFFFFFFu},
      {"0", 0u},              {"123456789", 0u}, {"", 0u},        {"000000001", 0u},
      {"deadBEEF", 0xDEADBEEFu},
  };
  for (const auto& [text, value] : cases) {
    // HexToNumber writes into the text it is given, so it gets a copy; a string literal must not
    // be written to.
    std::string copy = text;
    EXPECT_EQ(HexToNumber(copy.data()), value) << '"' << text << '"';
  }
  char lower[] = "00ab12cd";
  HexToNumber(lower);
  EXPECT_STREQ(lower, "00AB12CD") << "upper-cased in place";
  // A null pointer is accepted and reads as 0, like an empty text.
  EXPECT_EQ(HexToNumber(nullptr), 0u);
}

// ---------------------------------------------------------------- the sequence on the fake

class CrashSequence : public ShellTest {
 protected:
  // The scratch folder has to be entered before a fault is raised, because the handler uses
  // voskerror.log and vmap.map by bare name in the current folder. The two resets undo what an
  // earlier crash in the same test process left behind.
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(folder.Enter("vq_crash"));
    // This is the mark that the sequence has begun. While it is set a further fault blocks its
    // thread, so a test that did not clear it would get -1 from Raise.
    CrashState.entered.store(0);
    platform::SetFaultRelease(false);
  }
  // SkipsTheServicesWhoseLocksTheFaultingThreadHolds takes the sound lock and does not give it
  // back itself; the unlock here follows it. The crash marks are cleared before the base class
  // takes the shell down.
  void TearDown() override {
    UnlockSound();
    platform::SetFaultRelease(false);
    CrashState.entered.store(0);
    folder.Leave();
    ShellTest::TearDown();
  }

  // Brings up what the crash sequence is to release, with the display in a window. A failed ASSERT
  // in here returns from this helper only, and the calling test goes on.
  static void StartServices() {
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitInput(AppState.AppWin, nullptr), 0);
    ASSERT_EQ(InitSound(AppState.AppWin, nullptr, 44100), 0);
    StartDisplay(1);
  }

  // Raises the fault through the installed handler; the signal it ends by.
  static int Raise(const platform::FaultInfo& f) {
    // The fake backend cannot really end the process or block the thread, so it throws in those
    // places. A SignalEnd gives the signal's number, a ThreadBlocked gives -1, and 0 means that
    // the handler came back. Other exceptions, such as ProcessExit, pass through to the test.
    try {
      fake::RaiseFault(f);
    } catch (const fake::SignalEnd& end) {
      return end.signal;
    } catch (const fake::ThreadBlocked&) {
      return -1;
    }
    return 0;
  }

  // The address and the write flag stay at their defaults, which makes this the read of $00000000
  // in kNullReadText.
  static platform::FaultInfo NullRead() {
    platform::FaultInfo f;
    f.signal = SIGSEGV;
    f.code = SEGV_MAPERR;
    f.pc = 0x401000;
    return f;
  }
  // An abort the program sent itself, its faulting instruction in the C library.
  static platform::FaultInfo AbortInTheLibrary() {
    platform::FaultInfo f;
    f.signal = SIGABRT;
    f.code = SI_TKILL;
    f.sent = true;
    // An address one byte into getppid, a C library function, so the lookup has to find the
    // library's file and not the test program.
    f.pc = reinterpret_cast<uintptr_t>(&getppid) + 1;
    return f;
  }

  // Filters the trace down to the calls of interest, keeping their order and repeats. An entry
  // matches when it equals a prefix or goes on with a blank, so "CloseDisplay" does not catch
  // "CloseDisplayDevice". The prefix is returned in place of the entry, which drops arguments the
  // test does not care about.
  static std::vector<std::string> TraceStarting(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& e : platform::TraceLog())
      for (const std::string& p : prefixes)
        if (e == p || e.compare(0, p.size() + 1, p + " ") == 0) out.push_back(p);
    return out;
  }

  ScratchFolder folder;
};

// The report of NullRead when no location is known; the second line begins with the blank that
// follows the empty location.
constexpr const char* kNullReadText =
    "Exception at EIP=$00401000: * ACCESS VIOLATION *\n"
    " while attempting to read memory at $00000000\n";

TEST_F(CrashSequence, ReleasesInOrderWritesTheReportShowsTheBoxAndEndsBySignal) {
  StartServices();
  InstallCrashHandler();
  ASSERT_NE(fake::InstalledFaultHandler(), nullptr);
  // Cleared after the start, so that calls made while the services came up cannot appear in the
  // order checked below.
  platform::TraceLog().clear();

  EXPECT_EQ(Raise(NullRead()), SIGSEGV) << "the process ends by the fault's own signal";

  // The list serves as filter and as expectation. A missing, repeated or misplaced call from it
  // fails the comparison, while calls that are not in it go unnoticed.
  const std::vector<std::string> order = {
      "SetFaultAlarm 10", "ShutdownSound", "CloseInput", "CloseTimers", "CloseAllPaks",
      "CloseAllFiles",    "CloseDisplay",  "SetFaultAlarm 20", "SetFaultAlarm 0", "MessageBox",
      "EndBySignal 11"};
  EXPECT_EQ(TraceStarting(order), order)
      << "the alarm covers the releases and the box's coming up, not the box's wait";
  EXPECT_EQ(ReadWhole("voskerror.log"), kNullReadText);
  ASSERT_EQ(fake::BoxTexts().size(), 1u);
  EXPECT_EQ(fake::BoxTexts()[0], std::string("Vosk Quorvan: Exception Error: ") + kNullReadText);
  EXPECT_EQ(fake::BoxIcons()[0], platform::BoxIcon::Exclamation);
  EXPECT_EQ(fake::Stderr(), kNullReadText) << "the same text on standard error";
  EXPECT_EQ(Mixer.initialised.load(), 0) << "the sound was released";
  EXPECT_EQ(InputState.initialised.load(), 0);
  EXPECT_EQ(TimerService.running.load(), 0u);
  EXPECT_EQ(DisplayState.SetupState.load(), 0) << "the game presents no more";
  EXPECT_TRUE(fake::Display().open) << "the backend's display is left to the process's end";
  EXPECT_EQ(fake::OpenFiles(), 0u) << "the report's slot is closed";
}

TEST_F(CrashSequence, AfterTheFaultNoCallReachesTheWindowSystemsDisplay) {
  // The faulting thread may have stopped inside a call on the window system's connection,
  // holding it: in a window as full screen, closing the display after a fault leaves the
  // screen, the window and the mode to the end of the process.
  for (const uint32_t flags : {1u, 2u}) {
    SCOPED_TRACE(flags == 1 ? "in a window" : "full screen");
    // Each round needs a first fault of its own; with the mark left from the round before, Raise
    // would give -1 and nothing would be released.
    CrashState.entered.store(0);
    platform::SetFaultRelease(false);
    StartServices();
    // StartServices has already started the display with 1; this second start puts it into the
    // mode of the round.
    StartDisplay(flags);
    InstallCrashHandler();
    platform::TraceLog().clear();
    fake::BoxTexts().clear();
    EXPECT_EQ(Raise(NullRead()), SIGSEGV);
    for (const char* call : {"RestoreDisplayMode", "ReleaseDisplayScreen", "CloseDisplayDevice",
                             "SetDisplayCooperation", "PlaceDisplayWindow", "PresentView"})
      EXPECT_EQ(TraceCount(call), 0u) << call;
    // The game's own CloseDisplay still runs, once, and clears its state; the backend calls listed
    // above are what it has to leave out after a fault.
    EXPECT_EQ(TraceCount("CloseDisplay"), 1u);
    EXPECT_EQ(DisplayState.SetupState, 0) << "the game has no display any more";
    ASSERT_EQ(fake::BoxTexts().size(), 1u);
    EXPECT_EQ(fake::BoxTexts()[0], std::string("Vosk Quorvan: Exception Error: ") + kNullReadText);
    EXPECT_EQ(ReadWhole("voskerror.log"), kNullReadText);
  }
}

TEST_F(CrashSequence, AReportThatCannotBeWrittenShowsNoIoBoxAndIsSaidOnStandardError) {
  // A folder the player cannot write refuses the open; a full disc the write or the close.
  struct Case {
    const char* what;
    // The file operation the fake is told to fail while the report is written.
    fake::FileOp op;
  };
  const Case cases[] = {{"the open", fake::FileOp::Open},
                        {"the write", fake::FileOp::Write},
                        {"the close", fake::FileOp::Close}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CrashState.entered.store(0);
    platform::SetFaultRelease(false);
    // The report of an earlier round or of the open case must not be lying there when this round
    // begins.
    std::remove("voskerror.log");
    fake::Stderr().clear();
    fake::BoxTexts().clear();
    InstallCrashHandler();
    // Armed last, after the handler is installed, so that the failure meets the writing of the
    // report and not the preparation.
    fake::FailFileOp(c.op, 1);
    int signal = 0;
    // Raise does not catch ProcessExit. Catching it here reports the wrong way of ending together
    // with its exit code, and lets the remaining cases run.
    try {
      signal = Raise(NullRead());
    } catch (const platform::ProcessExit& e) {
      ADD_FAILURE() << "the process ended with exit code " << e.code << " in place of the signal";
    }
    EXPECT_EQ(signal, SIGSEGV);
    ASSERT_EQ(fake::BoxTexts().size(), 1u) << "the crash box only, no I/O error box";
    EXPECT_EQ(fake::BoxTexts()[0], std::string("Vosk Quorvan: Exception Error: ") + kNullReadText);
    const std::string err = fake::Stderr();
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the error output begins with the crash text.
    EXPECT_EQ(err.rfind(kNullReadText, 0), 0u) << "the crash text first:\n" << err;
    const size_t said = err.find("could not be written");
    EXPECT_NE(said, std::string::npos) << err;
    // The search starts at the phrase found before, so the file's name has to come after it in the
    // message.
    EXPECT_NE(err.find("voskerror.log", said), std::string::npos) << err;
    EXPECT_EQ(FileErrorHook.load(), &IoErrorBox) << "the game's own hook is back";
    // Clears the failure, so the next round fails only at its own operation.
    fake::ResetFileIo();
  }
}

// A divide by zero has no access line, so its text ends in a blank with no line break. The copy on
// standard error gets one added, the file does not. The text of NullRead already ends in a break
// and is copied unchanged, as the release test checks.
TEST_F(CrashSequence, TheStandardErrorCopyEndsWithALineBreak) {
  InstallCrashHandler();
  platform::FaultInfo f = NullRead();
  f.signal = SIGFPE;
  f.code = FPE_INTDIV;
  EXPECT_EQ(Raise(f), SIGFPE);
  EXPECT_EQ(ReadWhole("voskerror.log"), "Exception at EIP=$00401000: * INTEGER DIVIDE BY ZERO *\n ");
  EXPECT_EQ(fake::Stderr(), "Exception at EIP=$00401000: * INTEGER DIVIDE BY ZERO *\n \n");
}

TEST_F(CrashSequence, RunsOnceAndALaterFaultElsewhereWaits) {
  InstallCrashHandler();
  EXPECT_EQ(Raise(NullRead()), SIGSEGV);
  // Clears what the first crash left, so the checks below see only the work of the later calls.
  platform::TraceLog().clear();
  fake::BoxTexts().clear();
  EXPECT_EQ(Raise(NullRead()), -1) << "a fault of another thread blocks until the end";
  // The filter, too, finds the sequence already begun: it gives its usual answer without releasing
  // anything or showing a box.
  EXPECT_EQ(CrashFilter(Access(1, false, 0)), kExceptionExecuteHandler);
  EXPECT_EQ(TraceCount("ShutdownSound"), 0u) << "the sequence does not run again";
  EXPECT_TRUE(fake::BoxTexts().empty());
}

// No handler is installed here: the filter does the work on a record handed to it directly, writes
// the report and returns to its caller, where the signal handler would go on to end the process.
TEST_F(CrashSequence, AFilterCallRunsTheSequenceWithoutEndingTheProcess) {
  EXPECT_EQ(CrashFilter(Access(0x401000, false, 0)), kExceptionExecuteHandler);
  EXPECT_EQ(ReadWhole("voskerror.log"), kNullReadText);
  EXPECT_EQ(TraceCount("EndBySignal 11"), 0u);
}

TEST_F(CrashSequence, SkipsTheServicesWhoseLocksTheFaultingThreadHolds) {
  StartServices();
  InstallCrashHandler();
  LockSound();  // the fault comes while this thread holds the sound, the input, the pixels
  LockInput();
  // This mutex is recursive, so a plain try_lock by the thread that already owns it would succeed.
  // To pass, the handler has to notice that the faulting thread itself is inside the lock.
  std::unique_lock<std::recursive_mutex> pixels(DisplayMutex());
  EXPECT_EQ(Raise(NullRead()), SIGSEGV);
  EXPECT_EQ(Mixer.initialised.load(), 1) << "a sound pass halfway is not released under itself";
  EXPECT_EQ(InputState.initialised.load(), 1) << "nor the keyboard under a poll";
  EXPECT_NE(DisplayState.SetupState.load(), 0) << "nor the display under a drawing";
  // The display and input locks are given back here, the sound lock in TearDown, so the base class
  // can shut the services down.
  pixels.unlock();
  EXPECT_EQ(ReadWhole("voskerror.log"), kNullReadText) << "the report is written all the same";
  UnlockInput();
}

// The holder thread takes the sound lock and keeps it until the fault has been handled. A handler
// that waited for the lock would hang this test, because the holder is only told to let go after
// Raise has returned.
TEST_F(CrashSequence, SkipsALockHeldByAnotherThreadInsteadOfWaiting) {
  StartServices();
  InstallCrashHandler();
  std::mutex m;
  std::condition_variable cv;
  bool held = false, done = false;
  std::thread holder([&] {
    // This mutex guards just the two flags. The wait below releases it while the sound lock stays
    // held, which lets the test thread go on.
    std::unique_lock<std::mutex> lock(m);
    LockSound();
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
    UnlockSound();
  });
  {
    std::unique_lock<std::mutex> lock(m);
    // Without this wait the fault could come before the sound lock is taken, and the sound would
    // be released in the ordinary way.
    cv.wait(lock, [&] { return held; });
  }
  EXPECT_EQ(Raise(NullRead()), SIGSEGV);
  EXPECT_EQ(Mixer.initialised.load(), 1);
  EXPECT_EQ(ReadWhole("voskerror.log"), kNullReadText);
  {
    std::lock_guard<std::mutex> lock(m);
    // The holder has to do the unlocking itself, since the lock belongs to its thread; the join
    // makes sure that it has happened before TearDown.
    done = true;
  }
  cv.notify_all();
  holder.join();
}

TEST_F(CrashSequence, WithAMapBesideItTheReportNamesTheLocation) {
  // The map puts the window handle at 0x402010; where it lies now gives the correction.
  const uint64_t appWin = reinterpret_cast<uintptr_t>(&AppState.AppWin);
  datakit::MapFile map;
  map.segments = {{1, 0x1000, ".text", "CODE"}, {2, 0x100, ".bss", "DATA"}};
  map.publics = {{1, 0x100, "CrashHere", 0x401100, true, "src/x.cpp"},
                 datakit::MapAppWinPublic(2, 0x10, 0x402010, "src/shell/app.cpp")};
  map.sections = {{"src/x.cpp", ".text", {{77, 1, 0x100}, {78, 1, 0x110}}}};
  // The handler takes only a map that carries the running program's build id; without this the
  // report would hold a refusal in place of the location.
  map.buildId = ProgramBuildId();
  WriteWhole("vmap.map", datakit::WriteMapFile(map));
  InstallCrashHandler();
  platform::FaultInfo f = NullRead();
  f.pc = appWin - 0x402010 + 0x401114;
  EXPECT_EQ(Raise(f), SIGSEGV);
  const std::string log = ReadWhole("voskerror.log");
  EXPECT_NE(log.find("* ACCESS VIOLATION *\nAt: src/x.cpp\nIn Function:   CrashHere,  Line: 78 "
                     "while attempting to read memory at $00000000\n"),
            std::string::npos)
      << log;
}

// A map of one function, CrashHere at 0x401100 to the end of the 0x1000 bytes of code from
// 0x401000, with the window handle at 0x402010.
datakit::MapFile OneFunctionMap() {
  datakit::MapFile map;
  map.segments = {{1, 0x1000, ".text", "CODE"}, {2, 0x100, ".bss", "DATA"}};
  map.publics = {{1, 0x100, "CrashHere", 0x401100, true, "src/x.cpp"},
                 datakit::MapAppWinPublic(2, 0x10, 0x402010, "src/shell/app.cpp")};
  map.sections = {{"src/x.cpp", ".text", {{77, 1, 0x100}, {78, 1, 0x110}}}};
  // A map with the running program's id is accepted; the test of another build's map replaces this
  // field.
  map.buildId = ProgramBuildId();
  return map;
}
// The handler looks for the map under exactly this name in the current folder.
void WriteOneFunctionMap() { WriteWhole("vmap.map", datakit::WriteMapFile(OneFunctionMap())); }

TEST_F(CrashSequence, AFaultOutsideTheProgramNamesTheFileItLiesIn) {
  // An abort, an uncaught exception, a bad pointer handed to the C library: the faulting
  // instruction is the library's. The map knows no function there, so none is named.
  WriteOneFunctionMap();
  InstallCrashHandler();
  // A lookup that let the last function run on without an end would blame CrashHere for any
  // address above the program, so the map has to be present for this check to mean something.
  EXPECT_EQ(Raise(AbortInTheLibrary()), SIGABRT);
  const std::string log = ReadWhole("voskerror.log");
  EXPECT_EQ(log.find("In Function"), std::string::npos) << log;
  const std::string lead = "* UNKNOWN EXCEPTION *\nOutside the program: ";
  ASSERT_NE(log.find(lead), std::string::npos) << log;
  // What follows the lead must be a full path, starting with a slash, then the offset within that
  // file after " +$".
  const std::string file = log.substr(log.find(lead) + lead.size());
  EXPECT_EQ(file.compare(0, 1, "/"), 0) << log;
  EXPECT_NE(file.find("libc.so"), std::string::npos) << log;
  EXPECT_NE(file.find(" +$"), std::string::npos) << log;
}

TEST_F(CrashSequence, AFaultInTheProgramBeforeItsFirstFunctionNamesNothing) {
  WriteOneFunctionMap();
  InstallCrashHandler();
  platform::FaultInfo f = NullRead();
  // 0x4010F0 lies inside the code, which starts at 0x401000, but 16 bytes before CrashHere, the
  // only function the map knows. The lookup has nothing at or below it to name.
  f.pc = reinterpret_cast<uintptr_t>(&AppState.AppWin) - 0x402010 + 0x4010F0;
  EXPECT_EQ(Raise(f), SIGSEGV);
  const std::string log = ReadWhole("voskerror.log");
  // The first line holds an address that changes with where the program is loaded, so only the
  // text from its line break on is compared.
  EXPECT_EQ(log.substr(log.find('\n')), "\n while attempting to read memory at $00000000\n") << log;
}

TEST_F(CrashSequence, AMapOfAnotherBuildLeavesTheBareAddressAndSaysSo) {
  // The map of a build before this one: its function and line would be wrong here.
  datakit::MapFile map = OneFunctionMap();
  // Picks an id sure to differ from the program's: "00", or "01" should the program's own id be
  // "00".
  map.buildId = std::string(ProgramBuildId()) == "00" ? "01" : "00";
  WriteWhole("vmap.map", datakit::WriteMapFile(map));
  InstallCrashHandler();
  platform::FaultInfo f = NullRead();
  f.pc = reinterpret_cast<uintptr_t>(&AppState.AppWin) - 0x402010 + 0x401114;
  EXPECT_EQ(Raise(f), SIGSEGV);
  char first[64];
  // The fault address depends on where the program is loaded, so the expected first line is built
  // at run time in the report's format of at least eight hex digits.
  std::snprintf(first, sizeof first, "Exception at EIP=$%08lX: * ACCESS VIOLATION *\n",
                static_cast<unsigned long>(f.pc));
  // The refusal stands where the location would and brings its own line break; the blank before
  // the access line still follows it.
  EXPECT_EQ(ReadWhole("voskerror.log"), std::string(first) +
                                            "vmap.map refused: it was written for another build\n"
                                            " while attempting to read memory at $00000000\n");
}

TEST_F(CrashSequence, ARefusedMapStillLeavesAFaultOutsideTheProgramNamed) {
  // The first line is well formed and names build 00, so a lookup inside the program would be
  // refused. For an address in a library the map is of no use anyway, and the report must name the
  // library's file, not the refusal.
  WriteWhole("vmap.map", "Map of VoskQuorvan build-id 00 publics 0 sections 0 pairs 0 checksum 00000000\n");
  InstallCrashHandler();
  EXPECT_EQ(Raise(AbortInTheLibrary()), SIGABRT);
  const std::string log = ReadWhole("voskerror.log");
  EXPECT_NE(log.find("* UNKNOWN EXCEPTION *\nOutside the program: /"), std::string::npos) << log;
  EXPECT_EQ(log.find("refused"), std::string::npos) << log;
}

TEST_F(CrashSequence, ASignalSentByAnotherProcessNamesItsSender) {
  InstallCrashHandler();
  platform::FaultInfo f = NullRead();
  f.code = SI_USER;
  f.sent = true;
  f.sender = 4321;
  // Taken for a memory address, this would put $000010E1 into the report.
  f.address = 4321;  // where the kernel's record keeps the sender
  EXPECT_EQ(Raise(f), SIGSEGV);
  EXPECT_EQ(ReadWhole("voskerror.log"),
            "Exception at EIP=$00401000: * ACCESS VIOLATION *\n sent by process 4321\n");
}

// ---------------------------------------------------------------- the symbolizer

// A map as a linker writes one: a banner before the segment table, publics with and
// without the flag, line sections of several lines.
constexpr const char* kHandMap =
    " VoskQuorvan\n"
    "\n"
    " Timestamp is 3a2b1c0d (Mon Jan 01 00:00:00 2001)\n"
    "\n"
    " Preferred load address is 00400000\n"
    "\n"
    " Start         Length     Name                   Class\n"
    " 0001:00000000 00001000H .text                   CODE\n"
    " 0002:00000000 00000200H .data                   DATA\n"
    "\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\n"
    "\n"
    " 0001:00000000       ?First@@YAXXZ              00401000 f   main.obj\n"
    " 0001:00000100       ?Second@@YAHH@Z            00401100 f   main.obj\n"
    " 0001:00000200       ?Third@@YAXXZ              00401200 f   other.obj\n"
    " 0002:00000010       ?AppWin@@3PAUHWND__@@A     00402010     main.obj\n"
    "\n"
    " entry point at        0001:00000000\n"
    "\n"
    "Line numbers for .\\main.cpp(main.cpp) segment .text\n"
    "\n"
    "    10 0001:00000000    11 0001:00000008    12 0001:00000010    20 0001:00000100\n"
    "    21 0001:00000120\n"
    "\n"
    "Line numbers for .\\other.cpp(other.cpp) segment .text\n"
    "\n"
    "    30 0001:00000200    31 0001:00000240\n";

// The function is passed with a leading blank, which stands where the map has the "?" of a
// decorated name: "?Second@@YAHH@Z" is reported as " Second", cut at the "@@".
std::string Location(const char* source, const char* function, int line) {
  return std::string("At: ") + source + "\nIn Function:  " + function + ",  Line: " +
         std::to_string(line);
}

// The map of one build as vqtool writes it, by hand: its first line names the build, counts
// the 4 publics, 2 sections and 7 pairs below it and holds the FNV-1a checksum of them.
constexpr const char* kId = "00112233445566778899aabbccddeeff00112233";
// The same places as in kHandMap, with single blanks between the words. The 7 pairs are 5 for
// src/a.cpp and 2 for src/b.cpp. A change to any byte below the first line needs a new checksum
// there, and ReadsAMapWithItsFirstLineCheckedOrNot compares the two.
constexpr const char* kIdMap =
    "Map of VoskQuorvan build-id 00112233445566778899aabbccddeeff00112233 publics 4 sections 2 "
    "pairs 7 checksum F434F0E8\n"
    "Start Length Name Class\n"
    "0001:00000000 00001000H .text CODE\n"
    "0002:00000000 00000200H .data DATA\n"
    "Address Publics by Value Rva+Base Lib:Object\n"
    "0001:00000000 ?First@@ 00401000 f VoskQuorvan:src/a.cpp\n"
    "0001:00000100 ?Second@@ 00401100 f VoskQuorvan:src/a.cpp\n"
    "0001:00000200 ?Third@@ 00401200 f VoskQuorvan:src/b.cpp\n"
    "0002:00000010 ?AppWin@@ 00402010 VoskQuorvan:src/shell/app.cpp\n"
    "entry point at 0001:00000000\n"
    "\n"
    "Line numbers for src/a.cpp segment .text\n"
    "10 0001:00000000 11 0001:00000008 12 0001:00000010 20 0001:00000100\n"
    "21 0001:00000120\n"
    "\n"
    "Line numbers for src/b.cpp segment .text\n"
    "30 0001:00000200 31 0001:00000240\n";

// A map's text under a first line for the build id and counts given.
std::string WithFirstLine(const std::string& body, const std::string& id, int publics, int sections, int pairs) {
  char checksum[16];
  // Eight upper-case hex digits with leading zeros, the form in kIdMap's first line; the fixture
  // check compares the whole text, so the form matters.
  std::snprintf(checksum, sizeof checksum, "%08X", unsigned(datakit::MapChecksum(body)));
  // The counts are written as given and not checked against the body, so the caller has to pass
  // numbers that agree with it.
  return "Map of VoskQuorvan build-id " + id + " publics " + std::to_string(publics) + " sections " +
         std::to_string(sections) + " pairs " + std::to_string(pairs) + " checksum " + checksum + "\n" + body;
}

class Symbolizer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.Enter("vq_map")); }
  // Writes the map and looks the address up without a program id, so a map that has no first line,
  // like kHandMap, is read as well. The answer is copied into a string of its own.
  std::string Run(const std::string& text, uint64_t address, uint64_t runtimeAppWin) {
    WriteWhole("vmap.map", text);
    return SymbolizeAddressIn("vmap.map", address, runtimeAppWin);
  }
  ScratchFolder folder;
};

struct LookupCase {
  const char* what;
  // Where the window handle lies in the running program. Less its address in the map, this gives
  // the shift between the two; 0 means that no shift is applied.
  uint64_t runtimeAppWin;
  uint64_t address;
  std::string location;
};

TEST_F(Symbolizer, FindsTheFunctionAtOrBelowAndTheBestLinePair) {
  const std::string main = ".\\main.cpp(main.cpp)", other = ".\\other.cpp(other.cpp)";
  const LookupCase cases[] = {
      {"at the load address of the map", 0x402010, 0x401104, Location(main.c_str(), " Second", 20)},
      {"exactly at a function and a pair", 0x402010, 0x401100, Location(main.c_str(), " Second", 20)},
      {"between pairs the lower one", 0x402010, 0x40100C, Location(main.c_str(), " First", 11)},
      {"into the next section", 0x402010, 0x401244, Location(other.c_str(), " Third", 31)},
      {"in the last function, before the end of its code", 0x402010, 0x401FFF,
       Location(other.c_str(), " Third", 31)},
      {"past the end of the code: no function, though the data public lies below", 0x402010,
       0x409999, ""},
      {"the first byte past the code", 0x402010, 0x402000, ""},
      {"at the data public itself", 0x402010, 0x402010, ""},
      {"far above the program (a shared library)", 0x402010, 0x7F0000001000ull, ""},
      {"loaded 0x10000000 higher", 0x10402010, 0x10401124, Location(main.c_str(), " Second", 21)},
      {"loaded higher, an address below all: no function", 0x10402010, 0x401104, ""},
      {"just below the first function", 0x402010, 0x400FFF, ""},
      {"loaded lower", 0x302010, 0x30120C, Location(other.c_str(), " Third", 30)},
      {"a 64-bit load address", 0x7F0000402010ull, 0x7F0000401008ull,
       Location(main.c_str(), " First", 11)},
      {"no correction: the map's addresses as they stand", 0, 0x401208,
       Location(other.c_str(), " Third", 30)},
  };
  for (const LookupCase& c : cases)
    EXPECT_EQ(Run(kHandMap, c.address, c.runtimeAppWin), c.location) << c.what;
}

TEST_F(Symbolizer, OnlyCodeSegmentsHoldFunctions) {
  // A segment of several lines reaches to the end of its last one; a public in a segment
  // of another class, or in one the table does not list, names no function.
  const std::string lines =
      " Start Length Name Class\n"
      " 0001:00000000 00000800H .text CODE\n"
      " 0001:00000800 00000100H .text$x CODE\n"
      " 0002:00000000 00000200H .data DATA\n"
      "  Address Publics by Value Rva+Base Lib:Object\n"
      " 0001:00000000 ?First@@YAXXZ 00401000 f main.obj\n"
      " 0002:00000010 ?Table@@3PAHA 00402010 main.obj\n"
      " 0002:00000020 ?AppWin@@3PAUHWND__@@A 00402020 main.obj\n"
      " 0003:00000000 ?Unlisted@@YAXXZ 00403000 f main.obj\n"
      " entry point at 0001:00000000\n"
      "Line numbers for main.cpp segment .text\n"
      "    10 0001:00000000    11 0001:00000880\n";
  EXPECT_EQ(Run(lines, 0x401890, 0x402020), Location("main.cpp", " First", 11)) << "in .text$x";
  EXPECT_EQ(Run(lines, 0x401900, 0x402020), "") << "past .text$x";
  EXPECT_EQ(Run(lines, 0x402018, 0x402020), "") << "in the data";
  // Unlisted lies only four bytes below and carries the f flag, yet without a line for segment 3
  // in the table it counts as no code.
  EXPECT_EQ(Run(lines, 0x403004, 0x402020), "") << "in a segment the table does not list";
}

TEST_F(Symbolizer, WithOrWithoutAFinalLineBreak) {
  std::string text = kHandMap;
  ASSERT_EQ(text.back(), '\n');
  text.pop_back();
  const std::string want = Location(".\\other.cpp(other.cpp)", " Third", 31);
  EXPECT_EQ(Run(text, 0x401240, 0x402010), want) << "the last pair ends the file";
  EXPECT_EQ(Run(text + "\r\n\n   ", 0x401240, 0x402010), want);
}

TEST_F(Symbolizer, EveryCutOfTheFileEndsCleanly) {
  // A map cut anywhere (a build that died while writing it) reads to its end, no further:
  // without a first line it names what it holds or nothing, or is refused when the cut
  // leaves a place below the one before it ("0001:000" after "0001:00000010").
  const std::string text = kHandMap;
  fake::BoxTexts().clear();
  // Starts with the empty file and stops one byte short of the whole text.
  for (size_t n = 0; n < text.size(); ++n) {
    const std::string got = Run(text.substr(0, n), 0x401104, 0x402010);
    // MapRefusal speaks of the latest lookup; an empty reason means that the map was not refused,
    // and the answer is then a location or nothing.
    if (*MapRefusal()) {
      EXPECT_EQ(got, std::string("vmap.map refused: ") + MapRefusal() + "\n") << n;
    } else if (!got.empty()) {
      EXPECT_EQ(got.rfind("At: ", 0), 0u) << n;
    }
  }
  EXPECT_EQ(fake::BoxTexts().size(), 0u) << "a map never raises a box";
}

TEST_F(Symbolizer, EveryCutOfAMapWithItsFirstLineIsRefused) {
  const std::string text = kIdMap;
  fake::BoxTexts().clear();
  // The last cut takes away just the final line break, and even that has to be noticed.
  for (size_t n = 0; n < text.size(); ++n) {
    WriteWhole("vmap.map", text.substr(0, n));
    const std::string got = SymbolizeAddressIn("vmap.map", 0x401104, 0x402010, kId);
    EXPECT_NE(*MapRefusal(), 0) << n << ": " << got;
    EXPECT_EQ(got, std::string("vmap.map refused: ") + MapRefusal() + "\n") << n;
  }
  // Shows that the complete text is accepted, so the refusals in the loop come from the cuts and
  // from nothing else in the fixture.
  EXPECT_EQ(Run(text, 0x401104, 0x402010), Location("src/a.cpp", " Second", 20)) << "the whole map";
  EXPECT_EQ(fake::BoxTexts().size(), 0u) << "a map never raises a box";
}

TEST_F(Symbolizer, AMissingFileGivesAnEmptyText) {
  // No file, no name and no map in the folder all give an empty string, never a null pointer, so
  // the report can use the answer as it is.
  EXPECT_STREQ(SymbolizeAddressIn("no-such.map", 0x401000, 0), "");
  EXPECT_STREQ(SymbolizeAddressIn(nullptr, 0x401000, 0), "");
  EXPECT_STREQ(SymbolizeAddress(0x401000), "") << "no vmap.map in the current folder";
}

TEST_F(Symbolizer, AMapThatIsNoRegularFileIsNoMap) {
  // A pipe named vmap.map, with the map's text in it and its writer still open: a reader
  // that took it would wait for more text for good. The writer's close ends such a wait.
  ASSERT_EQ(mkfifo("vmap.map", 0600), 0);
  // On Linux, opening a pipe for reading and writing succeeds at once, while a non-blocking open
  // for writing alone fails as long as there is no reader. The descriptor also keeps the write end
  // open, so a reader would see no end of file.
  const int writer = open("vmap.map", O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, kHandMap, std::strlen(kHandMap)), ssize_t(std::strlen(kHandMap)));
  std::atomic<bool> done{false};
  // A value the symbolizer would not return, so an answer that was never stored cannot pass for
  // the empty one.
  std::string got = "unset";
  // The lookup runs on a thread of its own, so one that waits on the pipe makes the test fail
  // after the limit and does not hang it.
  std::thread reader([&] {
    got = SymbolizeAddressIn("vmap.map", 0x401104, 0x402010);
    done = true;
  });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Noted before the close, because closing the pipe would free a waiting reader and set done
  // after all.
  const bool answered = done;
  close(writer);
  reader.join();
  EXPECT_TRUE(answered) << "the symbolizer waited on a pipe";
  EXPECT_EQ(got, "");
  // A folder can be opened by name like a file, so it needs the same check.
  std::filesystem::create_directory("folder.map");
  EXPECT_STREQ(SymbolizeAddressIn("folder.map", 0x401104, 0x402010), "");
}

TEST_F(Symbolizer, TheRunningProgramsMapIsReadFromTheCurrentFolder) {
  // Only the map written for this very program: the linker's layout under a first line
  // with its build id.
  const uint64_t appWin = reinterpret_cast<uintptr_t>(&AppState.AppWin);
  // With an empty id the program could accept no map, and the lookups below would fail for a
  // reason that has nothing to do with the folder.
  ASSERT_STRNE(ProgramBuildId(), "");
  // kHandMap holds 4 publics, 2 line sections and 5 + 2 pairs, which the first line has to state
  // correctly.
  WriteWhole("vmap.map", WithFirstLine(kHandMap, ProgramBuildId(), 4, 2, 7));
  EXPECT_EQ(std::string(SymbolizeAddress(appWin - 0x402010 + 0x401010)),
            Location(".\\main.cpp(main.cpp)", " First", 12));
  WriteWhole("vmap.map", WithFirstLine(kHandMap, "0123", 4, 2, 7));
  EXPECT_EQ(std::string(SymbolizeAddress(appWin - 0x402010 + 0x401010)),
            "vmap.map refused: it was written for another build\n");
  // Run accepts this same text because it gives no program id; SymbolizeAddress always checks, so
  // a map without its first line is refused here.
  WriteWhole("vmap.map", kHandMap);
  EXPECT_EQ(std::string(SymbolizeAddress(appWin - 0x402010 + 0x401010)),
            "vmap.map refused: it does not name the program it was written for\n");
}

// The running program's build id is the one its file carries, as readelf reads it there.
TEST_F(Symbolizer, TheProgramsBuildIdIsTheOneItsFileCarries) {
  // The process id is spelled out because /proc/self/exe would mean readelf's own file when
  // readelf opens it.
  const std::string command = "readelf -n /proc/" + std::to_string(getpid()) + "/exe 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string notes;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) notes += buffer;
  pclose(pipe);
  const size_t at = notes.find("Build ID: ");
  // The command's own errors are thrown away, so a machine without readelf ends up here too, with
  // empty notes in the message.
  ASSERT_NE(at, std::string::npos) << "readelf finds no build id:\n" << notes;
  // The id begins 10 characters on, after the words "Build ID: ", and runs to the end of that
  // line.
  const std::string id = notes.substr(at + 10, notes.find('\n', at) - at - 10);
  EXPECT_EQ(id, ProgramBuildId());
}

// Notes as a link lays them out: a name and a description, each padded to the alignment.
std::vector<uint8_t> Note(uint32_t type, const std::string& name, size_t descSize, size_t alignment) {
  std::vector<uint8_t> out;
  const auto word = [&](uint32_t v) {
    // Lowest byte first, whatever the order of the machine that builds the test.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  const auto pad = [&] {
    while (out.size() % alignment) out.push_back(0);
  };
  // The size of the name counts its terminating zero, so "GNU" is stored as 4.
  word(uint32_t(name.size() + 1));
  word(uint32_t(descSize));
  word(type);
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  pad();
  // Bytes counting up from 0xA0 make a wrong offset visible: the expected ids begin with a0a1a2
  // and go on without a gap.
  for (size_t i = 0; i < descSize; ++i) out.push_back(uint8_t(0xA0 + i));
  pad();
  return out;
}

// Notes can be put one after another without further padding, because Note already fills each to a
// multiple of its alignment.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(BuildIdOfNotes, FindsTheGnuBuildIdAmongTheNotes) {
  constexpr uint32_t kAbiTag = 1, kBuildId = 3, kProperty = 5;
  const std::vector<uint8_t> twenty = Note(kBuildId, "GNU", 20, 4);
  std::vector<uint8_t> cut = Join({Note(kAbiTag, "GNU", 16, 4), twenty});
  // Takes away the last 2 of the 20 description bytes while the note's header still says 20, so
  // the reader has to compare the stated size with what is left.
  cut.resize(cut.size() - 2);
  // An id of up to 64 bytes is read; none at all, a longer one, another owner's or one cut short
  // must give false together with an empty text.
  const struct {
    const char* what;
    std::vector<uint8_t> notes;
    size_t alignment;
    const char* id;  // "" for none
  } cases[] = {
      {"after the ABI tag", Join({Note(kAbiTag, "GNU", 16, 4), twenty}), 4,
       "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3"},
      // A property note of 12 bytes takes 16 in a segment aligned to 8.
      {"after a property note, aligned to 8", Join({Note(kProperty, "GNU", 12, 8), Note(kBuildId, "GNU", 8, 8)}), 8,
       "a0a1a2a3a4a5a6a7"},
      {"another owner's note of that type", Note(kBuildId, "Go", 20, 4), 4, ""},
      {"cut inside its description", cut, 4, ""},
      {"no notes", {}, 4, ""},
      {"64 bytes", Note(kBuildId, "GNU", 64, 4), 4,
       "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
       "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf"},
      {"65 bytes, more than a map holds", Note(kBuildId, "GNU", 65, 4), 4, ""},
      {"empty", Note(kBuildId, "GNU", 0, 4), 4, ""},
  };
  for (const auto& c : cases) {
    // Not initialised on purpose of the check below: with false as the answer the function still
    // has to write the terminating zero, or the comparison with "" would read garbage.
    char text[kBuildIdTextSize];
    EXPECT_EQ(BuildIdOfNotes(c.notes.data(), c.notes.size(), c.alignment, text), *c.id != 0) << c.what;
    EXPECT_STREQ(text, c.id) << c.what;
  }
}

// The text with `from` replaced by `to` (which must be there).
std::string Damaged(const std::string& text, const std::string& from, const std::string& to) {
  // Replaces the first occurrence only, so `from` must be long enough to pick out the place meant.
  // If it is missing, the text comes back unchanged after the failure is noted.
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

TEST_F(Symbolizer, ReadsAMapWithItsFirstLineCheckedOrNot) {
  const std::string want = Location("src/a.cpp", " Second", 20);
  EXPECT_EQ(WithFirstLine(std::strstr(kIdMap, "Start"), kId, 4, 2, 7), kIdMap) << "the fixture's checksum";
  // A null id leaves out the comparison with the program; the map is then read on its own merits
  // and must give the same answers.
  for (const char* id : {kId, static_cast<const char*>(nullptr)}) {
    WriteWhole("vmap.map", kIdMap);
    EXPECT_EQ(SymbolizeAddressIn("vmap.map", 0x401104, 0x402010, id), want);
    EXPECT_STREQ(MapRefusal(), "");
    EXPECT_STREQ(SymbolizeAddressIn("vmap.map", 0x409999, 0x402010, id), "") << "past the code";
    EXPECT_STREQ(MapRefusal(), "");
  }
  // "0011" is how kId begins, so the ids have to be compared over their whole length.
  EXPECT_EQ(std::string(SymbolizeAddressIn("vmap.map", 0x401104, 0x402010, "0011")),
            "vmap.map refused: it was written for another build\n");
}

TEST_F(Symbolizer, RefusesAMapOfAnotherBuildOrDamagedAndSaysWhy) {
  const std::string map = kIdMap, body = std::strstr(kIdMap, "Start");
  // Differs from kId in its last digit alone.
  const std::string other = "00112233445566778899aabbccddeeff00112234";
  struct RefusalCase {
    const char* what;
    std::string text;
    // Null means that the program is not checked; an empty string means a program without a build
    // id, for which every map is refused.
    const char* programId;
    const char* reason;
  };
  // Some texts are wrong in more than one way, and the reason expected shows which is reported
  // first. Swapped pairs also upset the checksum but are called out of order; a line cut off
  // upsets it too but is reported by the counts. Damage is found with a null id as well.
  const RefusalCase cases[] = {
      {"written for another build", map, other.c_str(), "it was written for another build"},
      {"for a program that has no build id", map, "", "this program carries no build id to check it by"},
      {"without its first line", body, kId, "it does not name the program it was written for"},
      {"an empty file", "", kId, "it does not name the program it was written for"},
      {"two line pairs swapped",
       Damaged(map, "11 0001:00000008 12 0001:00000010", "12 0001:00000010 11 0001:00000008"), kId,
       "its line numbers are out of order"},
      {"two line pairs swapped, the program not checked",
       Damaged(map, "11 0001:00000008 12 0001:00000010", "12 0001:00000010 11 0001:00000008"), nullptr,
       "its line numbers are out of order"},
      {"two publics swapped",
       Damaged(map, "0001:00000000 ?First@@ 00401000 f VoskQuorvan:src/a.cpp\n0001:00000100 ?Second@@ 00401100 f",
               "0001:00000100 ?Second@@ 00401100 f VoskQuorvan:src/a.cpp\n0001:00000000 ?First@@ 00401000 f"),
       kId, "its functions are out of order"},
      {"a line number changed", Damaged(map, "20 0001:00000100", "21 0001:00000100"), kId,
       "its checksum does not match"},
      {"a line number changed, the program not checked", Damaged(map, "20 0001:00000100", "21 0001:00000100"),
       nullptr, "its checksum does not match"},
      {"a section's source renamed", Damaged(map, "src/b.cpp segment", "src/c.cpp segment"), kId,
       "its checksum does not match"},
      {"a function renamed", Damaged(map, "?Second@@", "?Secund@@"), kId, "its checksum does not match"},
      {"the checksum changed", Damaged(map, "checksum F434F0E8", "checksum F434F0E9"), kId,
       "its checksum does not match"},
      {"its last line cut off", Damaged(map, "30 0001:00000200 31 0001:00000240\n", ""), kId,
       "it holds more or less than its first line says"},
      {"a pair more", map + "32 0001:00000280\n", kId, "it holds more or less than its first line says"},
      {"a count changed", Damaged(map, "pairs 7", "pairs 8"), kId, "it holds more or less than its first line says"},
      {"a count not a number", Damaged(map, "publics 4", "publics four"), kId, "its first line is damaged"},
      {"a word of the first line missing", Damaged(map, " sections 2", ""), kId, "its first line is damaged"},
      {"the build id in capitals", Damaged(map, "aabbccddeeff", "AABBCCDDEEFF"), kId, "its first line is damaged"},
      {"a carriage return after the checksum", Damaged(map, "F434F0E8\n", "F434F0E8\r\n"), kId,
       "its first line is damaged"},
      {"the first line's word", Damaged(map, "Map of", "Map off"), nullptr, "its first line is damaged"},
      {"no Class in the header", Damaged(map, "Name Class", "Name Klass"), kId, "its layout cannot be read"},
  };
  for (const RefusalCase& c : cases) {
    WriteWhole("vmap.map", c.text);
    // Inside a function, and past the code: a refused map names no place anywhere.
    for (uint64_t address : {uint64_t{0x401104}, uint64_t{0x409999}}) {
      EXPECT_EQ(std::string(SymbolizeAddressIn("vmap.map", address, 0x402010, c.programId)),
                std::string("vmap.map refused: ") + c.reason + "\n")
          << c.what;
      EXPECT_STREQ(MapRefusal(), c.reason) << c.what;
    }
  }
}

TEST_F(Symbolizer, GivesUpWithoutClassWithinTwoHundredWords) {
  // The filler words stand in place of the banner, and the text goes on with kHandMap from its
  // first segment line, so everything after "Class" is a good map.
  auto header = [](int filler) {
    std::string s;
    for (int i = 0; i < filler; ++i) s += "word ";
    return s + "Class\n" + std::string(std::strstr(kHandMap, " 0001:00000000 00001000H"));
  };
  EXPECT_NE(Run(header(199), 0x401104, 0x402010), "") << "Class as the 200th word";
  EXPECT_EQ(Run(header(200), 0x401104, 0x402010), "") << "Class as the 201st word";
  EXPECT_EQ(Run("no class here at all\n", 0x401104, 0x402010), "");
}

TEST_F(Symbolizer, GivesUpWithoutAddressWithinTwoHundredSegmentLines) {
  auto map = [](int segments) {
    std::string s = "Start Length Name Class\n";
    // Every line repeats the same segment, so only the number of lines can make the difference:
    // with 199 of them the Address header is the 200th line.
    for (int i = 0; i < segments; ++i) s += "0001:00000000 00001000H .text CODE\n";
    return s + std::string(std::strstr(kHandMap, "  Address"));
  };
  EXPECT_NE(Run(map(199), 0x401104, 0x402010), "") << "Address on the 200th line";
  EXPECT_EQ(Run(map(200), 0x401104, 0x402010), "") << "200 lines without it";
}

datakit::MapFile Publics(size_t count) {
  datakit::MapFile map;
  map.segments = {{1, 0x100000, ".text", "CODE"}, {2, 0x100, ".bss", "DATA"}};
  map.publics.push_back(datakit::MapAppWinPublic(2, 0x10, 0x00900010, "src/shell/app.cpp"));
  for (size_t i = 1; i < count; ++i)
    map.publics.push_back({1, uint32_t(i * 16), "F" + std::to_string(i), uint32_t(0x400000 + i * 16),
                           true, "src/f.cpp"});
  map.sections = {{"src/f.cpp", ".text", {{7, 1, 0x10}}}};
  map.overrides.overLimit = true;
  return map;
}

TEST_F(Symbolizer, TakesUpTo4999PublicsAndGivesUpAt5000) {
  // 4 bytes into F4998, the last function of the 4999 publics, so the table must have been read to
  // its end.
  EXPECT_EQ(Run(datakit::WriteMapFile(Publics(4999)), 0x400000 + 4998 * 16 + 4, 0x00900010),
            Location("src/f.cpp", " F4998", 7));
  // The address is that of F1, which is among the first publics; the empty answer shows that the
  // whole map is given up, not just its tail.
  EXPECT_EQ(Run(datakit::WriteMapFile(Publics(5000)), 0x400000 + 16, 0x00900010), "");
  EXPECT_EQ(Run(datakit::WriteMapFile(Publics(6000)), 0x400000 + 16, 0x00900010), "");
}

TEST_F(Symbolizer, IgnoresSegmentsAboveFifteenWithTheirPublicsAndPairs) {
  datakit::MapFile map;
  map.segments = {{1, 0x1000, ".text", "CODE"}, {2, 0x100, ".bss", "DATA"}};
  map.publics = {{1, 0x100, "Real", 0x401100, true, "src/r.cpp"},
                 {16, 0x0, "High", 0x401180, true, "src/h.cpp"},
                 {0xFFFF, 0x0, "Highest", 0x401190, true, "src/h.cpp"},
                 datakit::MapAppWinPublic(2, 0x10, 0x402010, "src/shell/app.cpp")};
  map.sections = {{"src/r.cpp", ".text", {{5, 1, 0x100}, {9, 16, 0x180}, {9, 0xFFFF, 0x190}}}};
  map.overrides.highSegments = true;
  map.overrides.keepOrder = true;
  const std::string text = datakit::WriteMapFile(map);
  // Makes sure that the high segments really are in the text, in hex, or the lookup below would
  // prove nothing.
  ASSERT_NE(text.find("0010:00000000"), std::string::npos);
  ASSERT_NE(text.find("FFFF:00000000"), std::string::npos);
  // Both high publics lie nearer below 0x4011A0 than Real at 0x401100, so one of them would be
  // named if they were not left out.
  EXPECT_EQ(Run(text, 0x4011A0, 0x402010), Location("src/r.cpp", " Real", 5));
}

TEST_F(Symbolizer, CutsOverlongWordsAndSkipsTheirRest) {
  const std::string longName(5000, 'N'), longSource(5000, 'S'), longFiller(5000, 'x');
  std::string text = longFiller + "\n" + kHandMap;
  // The name keeps 63 characters, the source 127.
  const std::string from = "?Second@@YAHH@Z", to = "?" + longName;
  text.replace(text.find(from), from.size(), to);
  const std::string src = ".\\main.cpp(main.cpp)";
  text.replace(text.find(src), src.size(), longSource);
  // Of the 63 characters kept, the first is the "?", which becomes the blank, so 62 letters
  // remain. The cut name has no "@@" and is used to its end.
  EXPECT_EQ(Run(text, 0x401104, 0x402010),
            Location(std::string(127, 'S').c_str(), (" " + std::string(62, 'N')).c_str(), 20));
  // A 5,000-character word where a number or an address goes.
  std::string bad = kHandMap;
  const std::string pair = "21 0001:00000120";
  bad.replace(bad.find(pair), pair.size(), std::string(5000, '7') + " 0001:" + std::string(5000, 'A'));
  EXPECT_EQ(Run(bad, 0x401104, 0x402010), Location(".\\main.cpp(main.cpp)", " Second", 20));
}

TEST_F(Symbolizer, ReadsTheDatakitLayoutWithACorrection) {
  datakit::MapFile map;
  map.segments = {{1, 0x300, ".text", "CODE"}, {2, 0x40, ".bss", "DATA"}};
  // The publics and the pairs are given out of order here. A map out of order is refused, so the
  // lookups also depend on WriteMapFile sorting them.
  map.publics = {{1, 0x100, "Second", 0x1100, true, "src/b.cpp"},
                 {1, 0x000, "First one", 0x1000, true, "src/a.cpp"},
                 datakit::MapAppWinPublic(2, 0x10, 0x5010, "src/shell/app.cpp")};
  map.sections = {{"src/a.cpp", ".text", {{12, 1, 0x10}, {10, 1, 0x0}, {11, 1, 0x8}}},
                  {"src/b.cpp", ".text", {{40, 1, 0x100}, {41, 1, 0x140}}}};
  for (bool finalBreak : {true, false}) {
    map.overrides.finalLineBreak = finalBreak;
    const std::string text = datakit::WriteMapFile(map);
    // A shift far above 32 bits: the map's addresses are short, but the correction has to be
    // worked out in 64 bits.
    const uint64_t shift = 0x5555'0000'0000ull;
    EXPECT_EQ(Run(text, shift + 0x100C, shift + 0x5010), Location("src/a.cpp", " First_one", 11));
    EXPECT_EQ(Run(text, shift + 0x1150, shift + 0x5010), Location("src/b.cpp", " Second", 41))
        << "final line break " << finalBreak;
  }
  // Without the word Class the segment table is never found, and the map names nothing.
  map.overrides.omitClass = true;
  EXPECT_EQ(Run(datakit::WriteMapFile(map), 0x100C, 0x5010), "");
}

}  // namespace
