// Process end and standard output.
#pragma once

namespace platform {

// What the test backend throws in place of ending the process.
struct ProcessExit {
  int code;
};

// Writes the text to standard output as it stands.
void WriteStdout(const char* text);
// Flushes standard output and ends the process at once (no static destructors).
[[noreturn]] void ExitProcess(int code);

}  // namespace platform
