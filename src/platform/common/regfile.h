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
// byte-order mark, "\" continuations of hex lists, upper- or lower-case hex. Lines it does
// not understand (comments, other value types, malformed values, damaged or over-long lines)
// are kept as they were, so rewriting the file loses nothing; their values read as missing,
// and every well-formed line around them is read. Every key of the file is kept and written
// back with all it holds, its key line as it stood; only the file's own key is read and
// changed. The file is named after its key, so lines that stand before any key line (its key
// line lost or damaged) are that key's, and a rewrite puts the key line back over them.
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
  // The key line as read ("[HKEY_CURRENT_USER\...]" stays so); empty: written as
  // "[HKEY_LOCAL_MACHINE\" + name + "]".
  std::string keyLine;
  // The lines before the file's first key line: they have no key line of their own.
  bool loose = false;

  // Value names ignore ASCII case, as in the registry. Null when missing or not known.
  const SettingsValue* Find(std::string_view valueName) const;
  // Replaces the entry of that name where it stands (known or not), else appends one.
  void Set(std::string_view valueName, const SettingsValue& value);
};

// A whole settings file: its keys in file order, the loose lines first when there are any.
struct RegFile {
  std::vector<RegKey> keys;

  // The key as the settings read it: the loose lines, then every section of that name in
  // file order (key names ignore ASCII case); a value named twice is the later line's.
  RegKey Read(std::string_view keyName) const;
  // The same key made one section of the file, to be changed and written back: where its
  // first key line stood, else where the loose lines stood (the top), else at the end; the
  // other keys stay as they are.
  RegKey& Own(std::string_view keyName);
};

// Files larger than this are not settings files; reading them fails. A line longer than
// kMaxRegLineSize (after its continuations) holds no setting: it is kept as read, and the
// lines around it are read as usual.
constexpr size_t kMaxRegFileSize = size_t{16} << 20;
constexpr size_t kMaxRegLineSize = size_t{64} << 10;

// Never fails: what cannot be understood is kept or skipped.
void ParseRegText(std::string_view text, RegFile& out);
// False when a name or text holds a byte the format cannot carry (NUL, CR, LF).
bool FormatRegText(const RegFile& file, std::string& out);
// A file of that one key; false also for a key without a name.
bool FormatRegText(const RegKey& key, std::string& out);

// False when the file cannot be read or is too large; out is then empty.
bool ReadRegFile(const std::string& path, RegFile& out);
// Formats the file and replaces it atomically. The folder must exist.
bool WriteRegFile(const std::string& path, const RegFile& file);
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
  // Called once the new file has its temporary name, just before the rename: a process that
  // ends there leaves the temporary file behind.
  void (*afterNaming)() = nullptr;
};
bool WriteFileAtomic(const std::string& path, std::string_view data, bool sync,
                     const AtomicWriteFaults& faults);

// A replace's temporary file is named ".BASE.PID.N.tmp" beside its target: PID the writing
// process, N a count of that process. True when name has exactly that shape; pid is then
// the writer's.
bool IsReplaceTemporary(std::string_view name, long& pid);
// Removes the temporary files that replaces of processes no longer running left in the
// folder (a process ended between naming its temporary file and the rename, or while
// writing it where the file system has no nameless files). Only regular files of exactly
// that shape go, never a symbolic link, never one whose writer runs (it may be a running copy
// writing it now); with a base given, only that target's. The number removed.
size_t RemoveStaleTemporaries(const std::string& folder, std::string_view base = {});

}  // namespace platform
