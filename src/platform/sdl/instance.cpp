// One copy of the game at a time: an exclusive lock on a file in the runtime folder.
// The kernel lets go of it when the process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/instance.h"

namespace platform {
namespace {
int lockFd = -1;
}

InstanceLock CreateInstanceLock(const char* name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  path += "/";
  path += name;
  path += ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return InstanceLock::Failed;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? InstanceLock::AlreadyExists : InstanceLock::Failed;
  }
  lockFd = fd;
  return InstanceLock::Created;
}

void ReleaseInstanceLock() {
  if (lockFd < 0) return;
  flock(lockFd, LOCK_UN);
  close(lockFd);
  lockFd = -1;
}

}  // namespace platform
