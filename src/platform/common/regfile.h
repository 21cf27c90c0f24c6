// The settings file: one registry key in the registry export text format, so people can
// read and edit it and the game and the launcher share it.
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Halmiro\Vosk Quorvan Demo Full]
//   "Directory"="/path/to/folder"
//   "InWindow"=dword:00000001
//   "Config"=hex:00,00,01,00
//
// The reader takes whatever it can from a file that a person may have edited: CRLF, a
// byte-order mark, "\" continuations of hex lists, upper- or lower-case hex. Lines of the
// key that it does not understand (comments, other value types, malformed values, damaged
// or over-long lines) are kept as they were, so rewriting the file loses nothing; their
// values read as missing, and every well-formed line around them is read. Only the first
// key of the file counts; any later key is neither read nor written back.
#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace platform {

struct RegEntry {
  std::string name;     // the value's name; empty for a kept line that names none
  bool known = true;    // false: a line kept as read, written back unchanged
  SettingsValue value;  // when known
  std::string line;     // when not known: the logical line (continuations joined)
};

struct RegKey {
  std::string name;               // below HKEY_LOCAL_MACHINE, e.g. "Software\Halmiro\..."
  std::vector<RegEntry> entries;  // in file order

  // Value names ignore ASCII case, as in the registry. Null when missing or not known.
  const SettingsValue* Find(std::string_view valueName) const;
  // Replaces the entry of that name where it stands (known or not), else appends one.
  void Set(std::string_view valueName, const SettingsValue& value);
};

// Files larger than this are not settings files; reading them fails. A line longer than
// kMaxRegLineSize (after its continuations) holds no setting: it is kept as read, and the
// lines around it are read as usual.
constexpr size_t kMaxRegFileSize = size_t{16} << 20;
constexpr size_t kMaxRegLineSize = size_t{64} << 10;

// Never fails: what cannot be understood is kept or skipped.
void ParseRegText(std::string_view text, RegKey& out);
// False when a name or text holds a byte the format cannot carry (NUL, CR, LF).
bool FormatRegText(const RegKey& key, std::string& out);

// False when the file cannot be read or is too large; out is then empty.
bool ReadRegFile(const std::string& path, RegKey& out);
// Formats the key and replaces the file atomically. The folder must exist.
bool WriteRegFile(const std::string& path, const RegKey& key);

// The file of a key: "Software\Halmiro\Vosk Quorvan Demo Full" ->
// "$XDG_CONFIG_HOME/Halmiro/Vosk Quorvan Demo Full.reg" ($HOME/.config when the variable
// is unset, empty or relative). "" when no folder is known or a component is unusable
// (empty, ".", "..", or holding "/").
std::string RegFilePath(std::string_view key);

// Creates the folders leading to path (like mkdir -p on its parent).
bool MakeParentFolders(const std::string& path);

// Writes data to a temporary file in the same folder and renames it over path, so a
// reader sees the old file or the new one, never a part; the temporary file has no name
// until its bytes are written, where the file system allows, so a process that dies while
// writing leaves nothing. A symbolic link at path is followed and its target replaced.
// sync: flush file and folder to the disk first. On a failure errno tells why (EISDIR for
// a target that is not a regular file).
bool WriteFileAtomic(const std::string& path, std::string_view data, bool sync = false);

// Faults the test backend puts into a replace, so that tests can see what a failed write
// or a process that dies half-way leaves behind.
struct AtomicWriteFaults {
  // The write to the temporary file fails once this many bytes are in it (-1: never).
  int64_t failAtByte = -1;
  // The error number that failure gives, as a full disk would.
  int error = ENOSPC;
  // When non-zero, the temporary file cannot be created at all, with this error number (a
  // folder that may not be written: EACCES, EROFS).
  int createError = 0;
  // Called with the bytes flushed, before the new file is given a name and renamed over the
  // target (a test ends the process there).
  void (*beforeRename)() = nullptr;
};
bool WriteFileAtomic(const std::string& path, std::string_view data, bool sync,
                     const AtomicWriteFaults& faults);

}  // namespace platform
