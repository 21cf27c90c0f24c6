// Files on the real machine: the shared POSIX implementation.
#include "platform/fileio.h"

#include "platform/common/posix_fileio.h"

namespace platform {

// Each call goes straight to the function of the same name in the posix namespace, and its result
// and error values come back unchanged. Nothing is checked, locked or remembered here, so
// behaviour on bad names, short reads or failures is decided wholly by that shared code.
int32_t OpenFileRead(const char* name) { return posix::OpenFileRead(name); }
int64_t ReadDescriptor(int32_t fd, void* buffer, uint64_t count) {
  return posix::ReadDescriptor(fd, buffer, count);
}
int64_t SeekDescriptor(int32_t fd, uint64_t position) {
  return posix::SeekDescriptor(fd, position);
}
int32_t CloseDescriptor(int32_t fd) { return posix::CloseDescriptor(fd); }
int64_t DescriptorLength(int32_t fd) { return posix::DescriptorLength(fd); }

std::FILE* OpenStream(const char* name, const char* mode) {
  return posix::OpenStream(name, mode);
}
size_t ReadStream(std::FILE* stream, void* buffer, size_t count) {
  return posix::ReadStream(stream, buffer, count);
}
int32_t SeekStream(std::FILE* stream, int64_t offset, int32_t origin) {
  return posix::SeekStream(stream, offset, origin);
}
int32_t WriteStream(std::FILE* stream, const char* format, va_list args) {
  return posix::WriteStream(stream, format, args);
}
int32_t CloseStream(std::FILE* stream) { return posix::CloseStream(stream); }

// The fourth argument is passed value-initialised, since this interface has no parameter for it;
// the caller's error pointer is handed on as it came.
bool ReplaceFile(const char* name, const void* data, size_t size, int* error) {
  return posix::ReplaceFile(name, data, size, {}, error);
}
size_t RemoveStaleReplaceTemporaries(const char* folder) {
  return posix::RemoveStaleReplaceTemporaries(folder);
}

}  // namespace platform
