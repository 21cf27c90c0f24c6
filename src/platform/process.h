// Process end and standard output.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

namespace platform {

// What the test backend throws in place of ending the process.
struct ProcessExit {
  int code;
};

// Exit codes of the ends that are the display's: none could be opened at start, or the
// connection to it was lost while the game ran. Both differ from 1, a normal close.
constexpr int kExitNoDisplay = 3;
constexpr int kExitDisplayLost = 4;

// Writes the text to standard output as it stands.
void WriteStdout(const char* text);
// Flushes standard output and ends the process at once (no static destructors).
[[noreturn]] void ExitProcess(int code);

// Starts the program at path with its path as the only argument and this process's
// environment: no shell and no search of PATH, so a name from the settings can never be a
// command line. folder (null: none) becomes its current folder; it runs in a session of its
// own, so closing the starter's terminal does not end it. A relative path is taken from the
// caller's current folder, not from folder. Never waits for the program; false when it
// cannot be started.
bool SpawnProgram(const char* path, const char* folder);
// Collects the programs started that have ended, without waiting for any.
void ReapChildren();
// The folder of this program's own file, without a trailing "/"; "" when unknown.
std::string OwnProgramFolder();

// ---- faults ----
// A fault signal as the crash handler sees it.
struct FaultInfo {
  int signal = 0;            // SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP or SIGABRT
  int code = 0;              // its si_code
  uint64_t address = 0;      // the data address of a memory fault
  uint64_t pc = 0;           // the faulting instruction
  bool write = false;        // a page fault on a write (x86-64 only; elsewhere a read)
  bool inStackGuard = false; // the address lies in the faulting thread's stack guard area
  bool sent = false;         // sent (kill, raise, abort), not a fault: there is no address
  int64_t sender = 0;        // the process that sent it, when another one; else 0
};
using FaultHandler = void (*)(const FaultInfo& fault);
// Runs handler on the faulting thread, on its alternate stack, for the six fault signals;
// gives the calling (main) thread its alternate stack. The handler does not return: it
// ends the process (EndBySignal).
void InstallFaultHandler(FaultHandler handler);
// Gives the calling thread an alternate signal stack, freed when the thread ends, so that a
// stack overflow still reaches the handler. Once per thread; later calls do nothing.
void GiveThreadAltStack();
// Ends the process by the signal: its default action restored, then raised again.
[[noreturn]] void EndBySignal(int signal);
// Blocks the calling thread for good (a fault of another thread while the handler runs).
[[noreturn]] void BlockThreadForever();
// Arms an alarm that ends the process after the seconds given; 0 clears it.
void SetFaultAlarm(unsigned seconds);
// Shows the crash text in a box, from a process of its own with a display connection of
// its own: the fault may have stopped a thread inside a call on the game's connection,
// holding its locks. Returns once the box is closed, or as soon as it is known that none
// can show. The caller arms the alarm first; it is cleared once the box is up, so a box
// that never comes up ends the process all the same. Safe in the fault handler.
void ShowFaultBox(const char* text, const char* caption);
// Writes the text to standard error at once, without the C library's stream locks.
void WriteStderr(const char* text);
// Set while the devices are released after a fault: the releases then take their locks
// only when free, skip what is held, and never wait for another thread.
void SetFaultRelease(bool on);
bool FaultRelease();
// Takes the mutex only when no thread holds it, the calling one included (a recursive
// mutex would let its owner in mid-update): true when taken.
bool TryLockFree(std::recursive_mutex& mutex);

// The loaded file that holds a code address, for a crash report of a fault outside the
// program: its path, the address's offset from the file's load address, and the exported
// function that covers the address, when one does.
struct CodeObject {
  bool found = false;       // some loaded file holds the address
  bool ownProgram = false;  // that file is the program itself
  char path[256] = {};
  uint64_t offset = 0;
  char function[64] = {};   // "" when no exported function covers the address
};
// Reads the loader's own tables, taking no lock but the loader's (the crash handler's
// alarm ends a wait for it).
void FindCodeObject(uint64_t address, CodeObject& out);

}  // namespace platform
