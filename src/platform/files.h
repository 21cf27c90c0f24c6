// File names from data: "\" separates folders, each component matches case-insensitively,
// absolute names and ".." are refused. Names are relative to the current folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes the host path of an existing file or folder (or of a file to be created in an
// existing folder) into out; false when the name is refused or does not fit.
bool ResolvePath(const char* name, char* out, size_t outSize);
// The length of a regular file, or -1.
int64_t FileLength(const char* name);
// True for an existing regular file.
bool IsRegularFile(const char* name);
// The same for a path of this system as it stands (no resolver, no case folding), such as a
// folder the settings name.
bool IsHostRegularFile(const char* path);
// Makes the folder of the name (a data name) in its existing parent folder; true when it is
// there afterwards, made now or before (in any letter case).
bool MakeFolder(const char* name);
// The regular files of a folder (a data name; "." for the current folder), their names as
// stored on disk, in no particular order. False when the folder cannot be read.
bool ListFolderFiles(const char* folder, std::vector<std::string>& names);

}  // namespace platform
