// Faults in a known function under the real crash handler. Run in a folder that holds this
// program's own map as "vmap.map", it leaves a "voskerror.log" that must name this
// function, this file and a line inside the function (tests/crash/e2e_crash.sh).
#include "shell/crash.h"

namespace {
volatile int* volatile nowhere = nullptr;  // never set (and never known to be null): the write faults
}

// The function the report must name; the test reads its first and last lines from here.
[[gnu::noinline]] void FaultInKnownFunction(int value) {
  const int doubled = value * 2;
  *nowhere = doubled;
}

int main(int argc, char**) {
  InstallCrashHandler();
  FaultInKnownFunction(argc);
  return 0;
}
