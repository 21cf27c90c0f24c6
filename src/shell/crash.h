// The crash handler and the map-file symbolizer.
#pragma once
#include <cstddef>
#include <cstdint>

void InstallCrashHandler();

// The location text of a code address ("At: ...\nIn Function:  ...,  Line: N"), read from
// the map file at `mapPath`, or an empty text. `runtimeAppWin` is where the window handle
// variable lies in the running program; the map's own entry for it gives the load offset.
// 0 reads the map's link-time addresses as they stand (no correction). The text stays valid
// until the next call.
//
// A map the reader refuses gives the line "MAPPATH refused: REASON\n" instead (MapRefusal
// tells the reason): one whose first line (build id, counts, checksum) does not match what
// follows, whose publics or line pairs are out of order, or, when `programId` is given (the
// build id of the program the map must belong to, lower-case hexadecimal; "" for a program
// without one), one written for another program or naming none. Without `programId` a map
// without a first line is read as it stands.
const char* SymbolizeAddressIn(const char* mapPath, uint64_t address, uint64_t runtimeAppWin,
                               const char* programId = nullptr);
// The same for the running game: "vmap.map" in the current folder, &AppState.AppWin, the
// program's own build id. For a code address outside the program's loaded image a refused
// map gives an empty text: no map names such a place.
const char* SymbolizeAddress(uint64_t address);
// Why the last call refused its map ("" when it did not).
const char* MapRefusal();
// Reads the running program's build id from its loaded image, once; the crash handler's
// installation calls it so that the fault handler finds it ready.
void PrepareSymbolizer();
// The running program's build id, lower-case hexadecimal ("" when its link has none).
const char* ProgramBuildId();
// The GNU build id among the ELF notes at `notes` (`size` bytes, in the running program's
// byte order, padded to `alignment`: 4, or 8) as lower-case hexadecimal: false, and "",
// when there is none or it is longer than 64 bytes.
constexpr size_t kBuildIdTextSize = 129;
bool BuildIdOfNotes(const uint8_t* notes, size_t size, size_t alignment, char (&text)[kBuildIdTextSize]);
// The text upper-cased in place, then read as 1 to 8 hexadecimal digits; any other length
// gives 0.
uint32_t HexToNumber(char* text);

// ---- the crash handler's own record and tables ----
#include <atomic>

#include "platform/process.h"

// The exception codes of the name table, as the program's records carry them.
enum : uint32_t {
  kExceptionAccessViolation = 0xC0000005u,
  kExceptionDatatypeMisalignment = 0x80000002u,
  kExceptionBreakpoint = 0x80000003u,
  kExceptionSingleStep = 0x80000004u,
  kExceptionArrayBoundsExceeded = 0xC000008Cu,
  kExceptionFltDenormalOperand = 0xC000008Du,
  kExceptionFltDivideByZero = 0xC000008Eu,
  kExceptionFltInexactResult = 0xC000008Fu,
  kExceptionFltInvalidOperation = 0xC0000090u,
  kExceptionFltOverflow = 0xC0000091u,
  kExceptionFltStackCheck = 0xC0000092u,
  kExceptionFltUnderflow = 0xC0000093u,
  kExceptionIntDivideByZero = 0xC0000094u,
  kExceptionIntOverflow = 0xC0000095u,
  kExceptionPrivInstruction = 0xC0000096u,
  kExceptionInPageError = 0xC0000006u,
  kExceptionIllegalInstruction = 0xC000001Du,
  kExceptionNoncontinuableException = 0xC0000025u,
  kExceptionStackOverflow = 0xC00000FDu,
  kExceptionInvalidDisposition = 0xC0000026u,
  kExceptionGuardPage = 0x80000001u,
  kExceptionInvalidHandle = 0xC0000008u,
  kExceptionUnknown = 0,  // the table's last row
};
constexpr int32_t kExceptionExecuteHandler = 1;

// What CrashFilter reads of a fault: its code, the faulting code address and, for an access
// violation, the write flag (information word 0) and the data address (word 1). A fault
// signal that another process sent has no data address, only its sender.
struct ExceptionRecord {
  uint32_t ExceptionCode = kExceptionUnknown;
  uint64_t ExceptionAddress = 0;
  uint32_t NumberParameters = 0;
  uint64_t ExceptionInformation[2] = {0, 0};
  int64_t SentBy = 0;  // the sending process, or 0
};

struct CrashStateData {
  std::atomic<int32_t> entered{0};  // taken by exchange: the sequence runs once
};
extern CrashStateData CrashState;

// The exception's name ("UNKNOWN EXCEPTION" for a code not in the table).
const char* ExceptionName(uint32_t code);
// The exception record of a fault signal: the table of signal and code to exception code.
ExceptionRecord ExceptionFromFault(const platform::FaultInfo& fault);
// The crash text as the report and the box show it, for a location text (maybe empty).
void BuildCrashText(const ExceptionRecord& record, const char* location, char (&text)[2048]);
// The location of a code address in the running program: the map's text; for an address
// the map knows no function at and that a loaded file other than the program holds (a
// shared library), that file ("Outside the program: FILE +$OFFSET, in FUNCTION", the
// function when the file exports one there); else empty.
const char* LocateCodeAddress(uint64_t address);
// The crash sequence: releases the devices, writes "voskerror.log", shows the box. Runs
// once; a later call returns at once. Always kExceptionExecuteHandler.
int32_t CrashFilter(const ExceptionRecord& record);
// The fault handler InstallCrashHandler installs: the sequence, then the end by the signal.
void OnFault(const platform::FaultInfo& fault);
