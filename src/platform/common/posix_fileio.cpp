#include "platform/common/posix_fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string_view>

#include "platform/fileio.h"
#include "platform/files.h"

namespace platform::posix {

int32_t OpenFileRead(const char* name) {
  char path[4096];
  if (!ResolvePath(name, path, sizeof path)) return -1;
  int fd;
  do {
    fd = ::open(path, O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // Only regular files: a folder opens read-only too, and then fails every read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Archives are read front to back in large pieces.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

int64_t ReadDescriptor(int32_t fd, void* buffer, uint64_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  uint64_t done = 0;
  while (done < count) {
    uint64_t want = count - done;
    if (want > (1u << 30)) want = 1u << 30;
    ssize_t n = ::read(fd, out + done, static_cast<size_t>(want));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;  // end of file
    done += static_cast<uint64_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t SeekDescriptor(int32_t fd, uint64_t position) {
  if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return -1;
  off_t at = ::lseek(fd, static_cast<off_t>(position), SEEK_SET);
  return at < 0 ? -1 : static_cast<int64_t>(at);
}

// Linux releases the descriptor even when close reports an error, so it is never retried
// (the number may already belong to another file).
int32_t CloseDescriptor(int32_t fd) { return ::close(fd) == 0 ? 0 : kCloseFailedGone; }

int64_t DescriptorLength(int32_t fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::FILE* OpenStream(const char* name, const char* mode) {
  char path[4096];
  if (!mode || !ResolvePath(name, path, sizeof path)) return nullptr;
  // A folder is no file for the game: refuse it before fopen, which would take it.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  return std::fopen(path, mode);
}

size_t ReadStream(std::FILE* stream, void* buffer, size_t count) {
  return std::fread(buffer, 1, count, stream);
}

int32_t SeekStream(std::FILE* stream, int64_t offset, int32_t origin) {
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : -1;
  if (whence < 0) return -1;
  return fseeko(stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
}

int32_t WriteStream(std::FILE* stream, const char* format, va_list args) {
  int n = std::vfprintf(stream, format, args);
  return n < 0 ? -1 : n;
}

// Unwritten data is flushed first, where a failure leaves the stream open; fclose itself
// ends the stream whatever it answers.
int32_t CloseStream(std::FILE* stream) {
  if (std::fflush(stream) != 0) {
    std::clearerr(stream);
    return kCloseFailedOpen;
  }
  return std::fclose(stream) == 0 ? 0 : kCloseFailedGone;
}

bool ReplaceFile(const char* name, const void* data, size_t size,
                 const AtomicWriteFaults& faults, int* error) {
  int why = 0;
  char path[4096];
  if (!name || (!data && size != 0)) {
    why = EINVAL;
  } else if (!ResolvePath(name, path, sizeof path)) {
    why = ENOENT;  // a folder of the name is missing (or the name is refused)
  } else {
    const std::string_view bytes(static_cast<const char*>(data), data ? size : 0);
    if (WriteFileAtomic(path, bytes, true, faults)) return true;
    why = errno;
  }
  if (error) *error = why;
  return false;
}

size_t RemoveStaleReplaceTemporaries(const char* folder) {
  char path[4096];
  if (!folder || !ResolvePath(folder, path, sizeof path)) return 0;
  return RemoveStaleTemporaries(path);
}

}  // namespace platform::posix
