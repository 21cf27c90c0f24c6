// Low-level file I/O by data name: descriptors for the archives, C streams for the plain
// files. Names go through the resolver of files.h.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace platform {

// ---- descriptors (archives) ----
// Opens read-only with the sequential-access hint: the descriptor, or -1.
int32_t OpenFileRead(const char* name);
// Reads up to count bytes, going on after partial reads until count, the end of the file
// or an error: the bytes read, or -1 on an error.
int64_t ReadDescriptor(int32_t fd, void* buffer, uint64_t count);
// Moves to an absolute position: the new position, or -1.
int64_t SeekDescriptor(int32_t fd, uint64_t position);
// Closing: 0 closed; -1 failed and still open (it may be tried again); -2 failed and gone
// anyway (a descriptor or stream the system released; never to be closed again).
constexpr int32_t kCloseFailedOpen = -1;
constexpr int32_t kCloseFailedGone = -2;
int32_t CloseDescriptor(int32_t fd);
// The length of the open file, or -1.
int64_t DescriptorLength(int32_t fd);

// ---- streams (plain files) ----
// Opens with the C library's mode: the stream, or null.
std::FILE* OpenStream(const char* name, const char* mode);
// Reads count items of one byte: the number read.
size_t ReadStream(std::FILE* stream, void* buffer, size_t count);
// origin: 0 start, 1 current, 2 end. 0, or -1.
int32_t SeekStream(std::FILE* stream, int64_t offset, int32_t origin);
// Formatted write: the characters written, or -1.
int32_t WriteStream(std::FILE* stream, const char* format, va_list args);
// 0, kCloseFailedOpen or kCloseFailedGone.
int32_t CloseStream(std::FILE* stream);

// ---- whole files ----
// Replaces a file safely: the bytes go to a temporary file in the same folder, are flushed
// to the disk and renamed over the target. On any failure the target stays as it was, the
// temporary file is removed and the answer is false; error (when given) gets the system's
// error number of the cause (ENOSPC, EACCES, EROFS; ENOENT when a folder is missing).
bool ReplaceFile(const char* name, const void* data, size_t size, int* error = nullptr);
// Removes from the folder (a data name) the temporary files of replaces whose process no
// longer runs, which a process ended half-way through a replace leaves. Another running
// process's are kept, and nothing but such temporary files is touched. The number removed.
size_t RemoveStaleReplaceTemporaries(const char* folder);

}  // namespace platform
