// Settings keys as files in the registry export text format: the file exists = the key
// exists. Nothing here creates a key; that is the installer's (here: the sample build's).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/common/regfile.h"
#include "platform/sdl/settings_sdl.h"
#include "platform/settings.h"

namespace platform {
namespace {

bool IsFile(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Folder(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

sdl::AccessCheck accessCheck = &::access;

// Writing replaces the file, so it needs the folder as well as the file itself; a
// read-only file is the user's way of keeping the settings as they are.
bool CanWrite(const std::string& path) {
  return accessCheck(path.c_str(), R_OK | W_OK) == 0 &&
         accessCheck(Folder(path).c_str(), W_OK | X_OK) == 0;
}

// The game and the launcher may write at the same moment. Each holds this lock from its
// reread to its rename, so neither writes back a file that lacks the other's new value. The
// file itself cannot carry the lock: the rename replaces it. The lock file is made only
// beside a settings file that exists, and left there.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) ::close(fd_);  // lets go of the lock
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

void sdl::SetSettingsAccessCheck(AccessCheck check) { accessCheck = check ? check : &::access; }

bool OpenSettingsKey(const char* key, KeyAccess access) {
  if (!key) return false;
  std::string path = RegFilePath(key);
  if (!IsFile(path)) return false;
  if (access == KeyAccess::Write) return CanWrite(path);
  return accessCheck(path.c_str(), R_OK) == 0;
}

bool ReadSetting(const char* key, const char* name, SettingsValue& out) {
  if (!key || !name) return false;
  std::string path = RegFilePath(key);
  RegFile file;
  if (!IsFile(path) || accessCheck(path.c_str(), R_OK) != 0 || !ReadRegFile(path, file))
    return false;
  const RegKey ours = file.Read(key);
  const SettingsValue* v = ours.Find(name);
  if (!v) return false;
  out = *v;
  return true;
}

bool WriteSetting(const char* key, const char* name, const SettingsValue& value) {
  if (!key || !name || !name[0]) return false;
  std::string path = RegFilePath(key);
  if (!IsFile(path) || !CanWrite(path)) return false;
  WriteLock lock(path);
  if (!lock.Held()) return false;
  // Reread just before writing, so values written meanwhile by the launcher or a person
  // survive; a file we cannot read is left alone rather than replaced. Every line and key the
  // file holds goes back; only the one value changes (and a lost key line comes back).
  RegFile file;
  if (!ReadRegFile(path, file)) return false;
  file.Own(key).Set(name, value);
  // What a writer killed before its rename left (the other writer holds the lock while it
  // writes, so no temporary file of a running process is touched either way).
  const size_t slash = path.rfind('/');
  RemoveStaleTemporaries(Folder(path), slash == std::string::npos ? path : path.substr(slash + 1));
  return WriteRegFile(path, file);
}

}  // namespace platform
