#include <unistd.h>

#include <cstdio>

#include "platform/process.h"

namespace platform {

void WriteStdout(const char* text) { std::fputs(text, stdout); }

void ExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

}  // namespace platform
