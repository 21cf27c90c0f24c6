// The POSIX implementation of fileio.h, shared by both backends (the test backend wraps it
// with counting and injected failures).
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/common/regfile.h"

namespace platform::posix {

int32_t OpenFileRead(const char* name);
int64_t ReadDescriptor(int32_t fd, void* buffer, uint64_t count);
int64_t SeekDescriptor(int32_t fd, uint64_t position);
int32_t CloseDescriptor(int32_t fd);
int64_t DescriptorLength(int32_t fd);

std::FILE* OpenStream(const char* name, const char* mode);
size_t ReadStream(std::FILE* stream, void* buffer, size_t count);
int32_t SeekStream(std::FILE* stream, int64_t offset, int32_t origin);
int32_t WriteStream(std::FILE* stream, const char* format, va_list args);
int32_t CloseStream(std::FILE* stream);

// The data name resolved, then the bytes written whole through WriteFileAtomic, flushed to
// the disk. error (when given) gets why it failed: ENOENT for a folder that is not there.
bool ReplaceFile(const char* name, const void* data, size_t size,
                 const AtomicWriteFaults& faults = {}, int* error = nullptr);
size_t RemoveStaleReplaceTemporaries(const char* folder);

}  // namespace platform::posix
