#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {

void WriteStdout(const char* text) { std::fputs(text, stdout); }

void ExitProcess(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

namespace {
std::mutex spawnedMutex;
std::vector<pid_t> spawned;  // started and not yet collected
}  // namespace

bool SpawnProgram(const char* path, const char* folder) {
  if (!path || !path[0]) return false;
  // The child changes folder before the program is looked up, so a relative path is made
  // absolute here, against the folder the caller meant.
  std::string program = path;
  if (program[0] != '/') {
    char here[PATH_MAX];
    if (!::getcwd(here, sizeof here)) return false;
    program = std::string(here) + "/" + program;
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  bool ok = true;
  if (folder && posix_spawn_file_actions_addchdir_np(&actions, folder) != 0) ok = false;
  // A default signal mask and handlers: the game must not inherit what the starter blocks.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (ok && (posix_spawnattr_setflags(&attr, flags) != 0 ||
             posix_spawnattr_setsigmask(&attr, &none) != 0 ||
             posix_spawnattr_setsigdefault(&attr, &all) != 0))
    ok = false;
  pid_t pid = -1;
  char* argv[] = {program.data(), nullptr};
  // glibc reports a failed exec (a missing or non-executable file, a bad folder) here.
  if (ok) ok = posix_spawn(&pid, program.c_str(), &actions, &attr, argv, environ) == 0;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) return false;
  std::lock_guard<std::mutex> lock(spawnedMutex);
  spawned.push_back(pid);
  return true;
}

void ReapChildren() {
  std::lock_guard<std::mutex> lock(spawnedMutex);
  for (size_t i = 0; i < spawned.size();) {
    int status = 0;
    const pid_t r = ::waitpid(spawned[i], &status, WNOHANG);
    if (r == 0) {
      ++i;
      continue;
    }
    // Ended and collected, or no longer ours to collect.
    spawned[i] = spawned.back();
    spawned.pop_back();
  }
}

std::string OwnProgramFolder() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || size_t(n) >= sizeof self - 1) return "";  // none, or cut
  std::string path(self, size_t(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace platform
