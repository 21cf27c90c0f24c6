// The crash handler: a fault that nothing else handles releases the devices, is reported
// in "voskerror.log" and in a box, and ends the process by its own signal.
//
// It runs on the faulting thread, perhaps a timer thread, perhaps on a small signal stack
// after a stack overflow, and perhaps while that thread holds a lock: so the buffers are
// static, the releases skip what is held (platform::FaultRelease), an alarm ends the
// process should a release block all the same, and the box comes from a process of its own
// (platform::ShowFaultBox), never from this thread's display connection.
#include "shell/crash.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "shell/input.h"
#include "shell/timers.h"

CrashStateData CrashState;

namespace {

constexpr unsigned kReleaseAlarmSeconds = 10;
// The box comes from a fresh start of the program, which may be slow on a loaded machine.
constexpr unsigned kBoxAlarmSeconds = 20;
constexpr const char* kCrashTitle = "Vosk Quorvan: Exception Error";

struct ExceptionNameRow {
  uint32_t code;
  const char* name;
};

// Searched in this order; the last row (code 0) is taken when no code matches.
constexpr ExceptionNameRow kExceptionNames[] = {
    {kExceptionAccessViolation, "ACCESS VIOLATION"},
    {kExceptionDatatypeMisalignment, "DATATYPE MISALIGNMENT"},
    {kExceptionBreakpoint, "BREAKPOINT"},
    {kExceptionSingleStep, "SINGLE STEP"},
    {kExceptionArrayBoundsExceeded, "ARRAY BOUNDS EXCEEDED"},
    {kExceptionFltDenormalOperand, "FLOAT DENORMAL OPERAND"},
    {kExceptionFltDivideByZero, "FLOAT DIVIDE BY ZERO"},
    {kExceptionFltInexactResult, "FLOAT INEXACT RESULT"},
    {kExceptionFltInvalidOperation, "FLOAT INVALID OPERATION"},
    {kExceptionFltOverflow, "FLOAT OVERFLOW"},
    {kExceptionFltStackCheck, "FLOAT STACK CHECK"},
    {kExceptionFltUnderflow, "FLOAT UNDERFLOW"},
    {kExceptionIntDivideByZero, "INTEGER DIVIDE BY ZERO"},
    {kExceptionIntOverflow, "INTEGER OVERFLOW"},
    {kExceptionPrivInstruction, "PRIVILEGED INSTRUCTION"},
    {kExceptionInPageError, "IN PAGE ERROR"},
    {kExceptionIllegalInstruction, "ILLEGAL INSTRUCTION"},
    {kExceptionNoncontinuableException, "NONCONTINUABLE EXCEPTION"},
    {kExceptionStackOverflow, "STACK OVERFLOW"},
    {kExceptionInvalidDisposition, "INVALID DISPOSITION"},
    {kExceptionGuardPage, "GUARD PAGE VIOLATION"},
    {kExceptionInvalidHandle, "INVALID HANDLE"},
    {kExceptionUnknown, "UNKNOWN EXCEPTION"},
};

uint32_t CodeOfFault(const platform::FaultInfo& f) {
  switch (f.signal) {
    case SIGSEGV:
      return f.inStackGuard ? kExceptionStackOverflow : kExceptionAccessViolation;
    case SIGBUS:
      return f.code == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGFPE:
      switch (f.code) {
        case FPE_INTDIV: return kExceptionIntDivideByZero;
        case FPE_INTOVF: return kExceptionIntOverflow;
        case FPE_FLTDIV: return kExceptionFltDivideByZero;
        case FPE_FLTOVF: return kExceptionFltOverflow;
        case FPE_FLTUND: return kExceptionFltUnderflow;
        case FPE_FLTRES: return kExceptionFltInexactResult;
        case FPE_FLTINV: return kExceptionFltInvalidOperation;
        case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
        default: return kExceptionUnknown;
      }
    case SIGILL:
      return f.code == ILL_PRVOPC || f.code == ILL_PRVREG ? kExceptionPrivInstruction
                                                          : kExceptionIllegalInstruction;
    case SIGTRAP:
      if (f.code == TRAP_BRKPT) return kExceptionBreakpoint;
      if (f.code == TRAP_TRACE) return kExceptionSingleStep;
      return kExceptionUnknown;
    default:  // SIGABRT: an uncaught exception, a failed assertion
      return kExceptionUnknown;
  }
}

constexpr const char* kReportName = "voskerror.log";

// A failure of the report's write gives up at once. The I/O error box would come up on the
// game's own display connection, which the faulting thread may hold, and its Cancel would
// end the process without the crash box and by another code than the fault's.
uint8_t GiveUpOnReport(int8_t, const char*) { return 0; }

// The report through a file slot, as every plain file is written; false when it could not
// be opened, written or closed.
bool WriteReport(const char* text) {
  const IoErrorHook previous = FileErrorHook.exchange(&GiveUpOnReport);
  const int32_t slot = OpenFileSlot(kReportName, "w");
  bool written = slot >= 0;
  if (written) {
    written = WriteText(slot, "%s", text) == 0;
    written = CloseFile(slot) == 0 && written;
  }
  FileErrorHook.store(previous);
  return written;
}

void SayReportNotWritten() {
  static char folder[1024];  // static: the signal stack is small
  platform::WriteStderr("Vosk Quorvan: the crash report could not be written: ");
  if (getcwd(folder, sizeof folder)) {
    platform::WriteStderr(folder);
    platform::WriteStderr("/");
  }
  platform::WriteStderr(kReportName);
  platform::WriteStderr("\n");
}

// The whole sequence, once: false when it has run (or runs) already.
bool RunCrashSequence(const ExceptionRecord& record) {
  if (CrashState.entered.exchange(1)) return false;
  platform::SetFaultRelease(true);
  platform::SetFaultAlarm(kReleaseAlarmSeconds);
  ShutdownSound();
  CloseInput();
  platform::Trace("CloseTimers");
  CloseTimers();

  const char* location = LocateCodeAddress(record.ExceptionAddress);
  static char text[2048];  // static: the signal stack is small
  BuildCrashText(record, location, text);
  // Not every desktop can show the box: the text goes to standard error as well, first,
  // so that it is out whatever becomes of the report and the releases after it.
  platform::WriteStderr(text);
  const size_t length = std::strlen(text);
  if (length == 0 || text[length - 1] != '\n') platform::WriteStderr("\n");
  if (!WriteReport(text)) SayReportNotWritten();

  CloseAllPaks();
  CloseAllFiles();
  CloseDisplay();

  // Armed afresh until the box is up; then the box may wait for the player as long as the
  // player likes.
  platform::SetFaultAlarm(kBoxAlarmSeconds);
  platform::ShowFaultBox(text, kCrashTitle);
  return true;
}

// Whether this thread runs the handler now; a fault inside it ends the process at once.
thread_local bool handlingFault = false;

struct HandlingFault {
  HandlingFault() { handlingFault = true; }
  ~HandlingFault() { handlingFault = false; }  // only the test backend ever unwinds here
};

}  // namespace

const char* ExceptionName(uint32_t code) {
  for (const ExceptionNameRow& row : kExceptionNames)
    if (row.code == code || row.code == kExceptionUnknown) return row.name;
  return "UNKNOWN EXCEPTION";
}

ExceptionRecord ExceptionFromFault(const platform::FaultInfo& fault) {
  ExceptionRecord r;
  r.ExceptionCode = CodeOfFault(fault);
  r.ExceptionAddress = fault.pc;
  // A sent signal's record holds the sender where a fault's holds the address.
  if (fault.sent) {
    r.SentBy = fault.sender;
    return r;
  }
  if (r.ExceptionCode == kExceptionAccessViolation || r.ExceptionCode == kExceptionStackOverflow) {
    r.NumberParameters = 2;
    r.ExceptionInformation[0] = fault.write ? 1 : 0;
    r.ExceptionInformation[1] = fault.address;
  }
  return r;
}

void BuildCrashText(const ExceptionRecord& record, const char* location, char (&text)[2048]) {
  std::snprintf(text, sizeof text, "Exception at EIP=$%08lX: * %s *\n%s ",
                static_cast<unsigned long>(record.ExceptionAddress),
                ExceptionName(record.ExceptionCode), location ? location : "");
  if (record.SentBy != 0) {
    const size_t used = std::strlen(text);
    std::snprintf(text + used, sizeof text - used, "sent by process %lld\n",
                  static_cast<long long>(record.SentBy));
    return;
  }
  if (record.ExceptionCode != kExceptionAccessViolation || record.NumberParameters < 2) return;
  char access[1024];
  std::snprintf(access, sizeof access, "while attempting to %s memory at $%08lX\n",
                record.ExceptionInformation[0] != 0 ? "write" : "read",
                static_cast<unsigned long>(record.ExceptionInformation[1]));
  const size_t used = std::strlen(text);
  std::snprintf(text + used, sizeof text - used, "%s", access);
}

const char* LocateCodeAddress(uint64_t address) {
  const char* mapped = SymbolizeAddress(address);
  if (mapped[0] != 0) return mapped;
  // Static, as every buffer here: the signal stack is small.
  static platform::CodeObject object;
  static char text[512];
  platform::FindCodeObject(address, object);
  // Within the program only the map names places (without it the location stays empty),
  // and an address no file holds (a call through a bad pointer) has no place to name.
  if (!object.found || object.ownProgram) return mapped;
  const int n = std::snprintf(text, sizeof text, "Outside the program: %s +$%08lX", object.path,
                              static_cast<unsigned long>(object.offset));
  if (object.function[0] != 0 && n > 0 && size_t(n) < sizeof text)
    std::snprintf(text + n, sizeof text - size_t(n), ", in %s", object.function);
  return text;
}

int32_t CrashFilter(const ExceptionRecord& record) {
  RunCrashSequence(record);
  return kExceptionExecuteHandler;
}

void OnFault(const platform::FaultInfo& fault) {
  if (handlingFault) platform::EndBySignal(fault.signal);
  HandlingFault handling;
  // Another thread's fault while the sequence runs waits for the end it brings.
  if (!RunCrashSequence(ExceptionFromFault(fault))) platform::BlockThreadForever();
  platform::EndBySignal(fault.signal);
}

void InstallCrashHandler() {
  platform::Trace("InstallCrashHandler");
  PrepareSymbolizer();
  platform::InstallFaultHandler(&OnFault);
}
