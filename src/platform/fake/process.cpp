// Test backend of the process: output is kept, the end of the process is an exception.
#include <string>

#include "platform/fake/fake.h"
#include "platform/fake/internal.h"
#include "platform/instance.h"
#include "platform/process.h"
#include "platform/trace.h"

namespace {
std::string out;
bool heldElsewhere = false;
bool held = false;
}  // namespace

namespace fake {
void ResetProcess() {
  out.clear();
  heldElsewhere = false;
  held = false;
}
std::string& Stdout() { return out; }
void SetInstanceHeldElsewhere(bool h) { heldElsewhere = h; }
bool InstanceLockHeld() { return held; }
}  // namespace fake

namespace platform {

void WriteStdout(const char* text) { out += text; }

void ExitProcess(int code) {
  Trace("ExitProcess " + std::to_string(code));
  throw ProcessExit{code};
}

InstanceLock CreateInstanceLock(const char* name) {
  Trace(std::string("CreateInstanceLock ") + name);
  if (heldElsewhere) return InstanceLock::AlreadyExists;
  held = true;
  return InstanceLock::Created;
}

void ReleaseInstanceLock() {
  Trace("ReleaseInstanceLock");
  held = false;
}

}  // namespace platform
