// Test backend of the process: output is kept, the end of the process is an exception.
#include <deque>
#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace {
// Keeps what the program writes and asks of the system in variables that tests read or preset
// through the fake functions. Calls that would end the process or block its thread throw instead,
// so control returns to the test. RaiseFault runs the kept handler as a plain call, so whatever
// the handler throws comes out of RaiseFault. ResetProcess must restore each variable here, or one
// test's state would leak into the next.
std::string out;
bool heldElsewhere = false;
bool held = false;
std::vector<fake::SpawnRequest> spawns;
std::deque<bool> spawnAnswers;
uint32_t reaps = 0;
std::string ownFolder = "/fake/bin";
platform::FaultHandler faultHandler = nullptr;
unsigned faultAlarm = 0;
std::string err;
}  // namespace

namespace fake {
void ResetProcess() {
  out.clear();
  heldElsewhere = false;
  held = false;
  spawns.clear();
  spawnAnswers.clear();
  reaps = 0;
  ownFolder = "/fake/bin";
  faultHandler = nullptr;
  faultAlarm = 0;
  err.clear();
}
platform::FaultHandler InstalledFaultHandler() { return faultHandler; }
void RaiseFault(const platform::FaultInfo& fault) {
  if (faultHandler) faultHandler(fault);
}
unsigned FaultAlarm() { return faultAlarm; }
std::string& Stderr() { return err; }
const std::vector<SpawnRequest>& SpawnRequests() { return spawns; }
void QueueSpawnAnswer(bool starts) { spawnAnswers.push_back(starts); }
uint32_t ReapCalls() { return reaps; }
void SetOwnProgramFolder(const std::string& folder) { ownFolder = folder; }
std::string& Stdout() { return out; }
void SetInstanceHeldElsewhere(bool h) { heldElsewhere = h; }
bool InstanceLockHeld() { return held; }
}  // namespace fake

namespace platform {

void WriteStdout(const char* text) { out += text; }

void ExitProcess(int code) {
  // Traced first, since the throw leaves the function.
  Trace("ExitProcess " + std::to_string(code));
  throw ProcessExit{code};
}

bool SpawnProgram(const char* path, const char* folder) {
  // Recorded before the answer is looked up, so a start that fails is listed too. The hasFolder
  // flag tells a null folder from an empty one, as both are stored as an empty string.
  spawns.push_back({path ? path : "", folder != nullptr, folder ? folder : ""});
  Trace(std::string("SpawnProgram ") + (path ? path : "") + " in " + (folder ? folder : "-"));
  if (spawnAnswers.empty()) return true;
  const bool starts = spawnAnswers.front();
  spawnAnswers.pop_front();
  return starts;
}

void ReapChildren() { ++reaps; }

std::string OwnProgramFolder() { return ownFolder; }

// Faults: the handler is only kept, so that a test raises faults by hand; the ends throw.
void InstallFaultHandler(FaultHandler handler) {
  Trace("InstallFaultHandler");
  faultHandler = handler;
}
// Nothing to prepare, as RaiseFault calls the handler on the thread's ordinary stack.
void GiveThreadAltStack() {}
void EndBySignal(int signal) {
  Trace("EndBySignal " + std::to_string(signal));
  throw fake::SignalEnd{signal};
}
void BlockThreadForever() {
  Trace("BlockThreadForever");
  throw fake::ThreadBlocked{};
}
void SetFaultAlarm(unsigned seconds) {
  Trace("SetFaultAlarm " + std::to_string(seconds));
  faultAlarm = seconds;
}
// The test backend's box is up the moment it is asked for.
void ShowFaultBox(const char* text, const char* caption) {
  // Cleared before the box is shown, so FaultAlarm already gives 0 while the box is up.
  SetFaultAlarm(0);
  MessageBox(text, caption, BoxButtons::Ok, BoxIcon::Exclamation);
}
void WriteStderr(const char* text) { err += text ? text : ""; }

InstanceLock CreateInstanceLock(const char* name) {
  Trace(std::string("CreateInstanceLock ") + name);
  // A refusal leaves the held flag as it was; only a lock really granted sets it.
  if (heldElsewhere) return InstanceLock::AlreadyExists;
  held = true;
  return InstanceLock::Created;
}

void ReleaseInstanceLock() {
  Trace("ReleaseInstanceLock");
  held = false;
}

}  // namespace platform
