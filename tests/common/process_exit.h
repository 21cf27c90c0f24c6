// Runs code that ends the process; the test backend throws in place of the end.
#pragma once
#include <functional>

#include "platform/process.h"

// The exit code f ended the process with, or -1 when it returned.
inline int ExitCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const platform::ProcessExit& e) {
    return e.code;
  }
  return -1;
}
