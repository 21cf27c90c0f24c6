// File names from data: "\" separates folders, each component matches case-insensitively,
// absolute names and ".." are refused. Names are relative to the current folder.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Writes the host path of an existing file or folder (or of a file to be created in an
// existing folder) into out; false when the name is refused or does not fit.
bool ResolvePath(const char* name, char* out, size_t outSize);
// The length of a regular file, or -1.
int64_t FileLength(const char* name);
// True for an existing regular file.
bool IsRegularFile(const char* name);

}  // namespace platform
