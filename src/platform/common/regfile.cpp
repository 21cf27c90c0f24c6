#include "platform/common/regfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view kRoot = "HKEY_LOCAL_MACHINE\\";

unsigned char Lower(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// 1 to maxDigits hex digits, nothing else.
bool ParseHex(std::string_view s, size_t maxDigits, uint32_t& out) {
  if (s.empty() || s.size() > maxDigits) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// A quoted text starting at s[0] == '"', with "\\" and "\"" as the only escapes. Texts
// holding NUL or CR are refused: the writer could not give them back.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
  out.clear();
  if (s.empty() || s[0] != '"') return false;
  size_t i = 1;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      char e = s[i + 1];
      if (e != '\\' && e != '"') return false;
      out += e;
      i += 2;
      continue;
    }
    if (c == '\0' || c == '\r') return false;
    out += c;
    ++i;
  }
  return false;  // no closing quote
}

bool ParseData(std::string_view data, SettingsValue& value) {
  if (!data.empty() && data[0] == '"') {
    size_t end = 0;
    std::string text;
    if (!ParseQuoted(data, end, text) || end != data.size()) return false;
    value = SettingsValue{};
    value.type = ValueType::String;
    value.text = std::move(text);
    return true;
  }
  if (StartsNoCase(data, "dword:")) {
    uint32_t n = 0;
    if (!ParseHex(Trim(data.substr(6)), 8, n)) return false;
    value = SettingsValue{};
    value.type = ValueType::Dword;
    value.number = n;
    return true;
  }
  if (StartsNoCase(data, "hex:")) {
    std::string_view list = Trim(data.substr(4));
    std::vector<uint8_t> bytes;
    while (!list.empty()) {
      size_t comma = list.find(',');
      std::string_view item = Trim(list.substr(0, comma));
      uint32_t b = 0;
      if (!ParseHex(item, 2, b)) return false;  // also refuses ",," and a trailing comma
      bytes.push_back(static_cast<uint8_t>(b));
      if (comma == std::string_view::npos) break;
      list = list.substr(comma + 1);
      if (Trim(list).empty()) return false;
    }
    value = SettingsValue{};
    value.type = ValueType::Binary;
    value.bytes = std::move(bytes);
    return true;
  }
  return false;
}

// A value line: "name"=data. name is filled whenever the line starts with a usable
// quoted name, even when the data turns out malformed.
bool ParseValueLine(std::string_view line, std::string& name, SettingsValue& value) {
  name.clear();
  size_t pos = 0;
  std::string n;
  if (!ParseQuoted(line, pos, n) || n.empty()) return false;
  name = n;
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest[0] != '=') return false;
  return ParseData(Trim(rest.substr(1)), value);
}

// A value line whose data is a hex list ("hex:" or "hex(n):"), the only kind a "\" may
// continue; the name must be a whole quoted text.
bool IsHexValueLine(std::string_view line) {
  size_t pos = 0;
  std::string name;
  if (!ParseQuoted(line, pos, name)) return false;
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest[0] != '=') return false;
  return StartsNoCase(Trim(rest.substr(1)), "hex");
}

// "[name]" with no control byte in it. Anything else that begins with "[" is a damaged
// line, not a key: a line of garbage does not end the key or start one.
bool IsKeyLine(std::string_view line) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
  for (char c : line)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

RegEntry* FindEntry(std::vector<RegEntry>& entries, std::string_view name) {
  for (RegEntry& e : entries)
    if (!e.name.empty() && EqualNoCase(e.name, name)) return &e;
  return nullptr;
}

// One line of a key, as the registry takes a file: the last line of a name counts, where
// the first of that name stood; a line not understood is kept, unless it would hide a value
// already read.
void AddEntry(RegKey& key, RegEntry entry) {
  RegEntry* same = entry.name.empty() ? nullptr : FindEntry(key.entries, entry.name);
  if (!same) {
    key.entries.push_back(std::move(entry));
    return;
  }
  if (!entry.known && same->known) return;
  *same = std::move(entry);
}

void AddLine(RegKey& key, std::string_view l) {
  RegEntry e;
  if (l.size() > kMaxRegLineSize) {
    // No setting is this long: kept as read, its value (if it names one) unread.
    e.known = false;
    e.line = std::string(l);
    key.entries.push_back(std::move(e));
    return;
  }
  if (!ParseValueLine(l, e.name, e.value)) {
    e.known = false;
    e.value = SettingsValue{};
    e.line = std::string(l);
  }
  AddEntry(key, std::move(e));
}

// The key's name in a key line: below HKEY_LOCAL_MACHINE without that root, any other
// as it stands.
std::string KeyName(std::string_view keyLine) {
  std::string_view name = keyLine.substr(1, keyLine.size() - 2);
  if (StartsNoCase(name, kRoot)) name.remove_prefix(kRoot.size());
  return std::string(name);
}

bool IsKey(const RegKey& k, std::string_view name) {
  return !k.loose && EqualNoCase(k.name, name);
}

bool Representable(std::string_view s) {
  for (char c : s)
    if (c == '\0' || c == '\r' || c == '\n') return false;
  return true;
}

bool AppendQuoted(std::string& out, std::string_view s) {
  if (!Representable(s)) return false;
  out += '"';
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return true;
}

void AppendHexByte(std::string& out, uint8_t b) {
  static const char kDigits[] = "0123456789abcdef";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

bool WriteAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const SettingsValue* RegKey::Find(std::string_view valueName) const {
  for (const RegEntry& e : entries)
    if (e.known && !e.name.empty() && EqualNoCase(e.name, valueName)) return &e.value;
  return nullptr;
}

void RegKey::Set(std::string_view valueName, const SettingsValue& value) {
  RegEntry* e = FindEntry(entries, valueName);
  if (!e) {
    entries.emplace_back();
    e = &entries.back();
    e->name = std::string(valueName);
  }
  e->known = true;
  e->value = value;
  e->line.clear();
}

RegKey RegFile::Read(std::string_view keyName) const {
  RegKey merged;
  merged.name = std::string(keyName);
  bool named = false;
  for (const RegKey& k : keys) {
    if (!k.loose && !IsKey(k, keyName)) continue;
    if (!k.loose && !named) {
      merged.keyLine = k.keyLine;
      named = true;
    }
    for (const RegEntry& e : k.entries) AddEntry(merged, e);
  }
  return merged;
}

RegKey& RegFile::Own(std::string_view keyName) {
  RegKey merged = Read(keyName);
  bool hasSection = false;
  for (const RegKey& k : keys) hasSection = hasSection || IsKey(k, keyName);
  std::vector<RegKey> out;
  size_t at = SIZE_MAX;
  for (RegKey& k : keys) {
    const bool mine = k.loose ? !hasSection : IsKey(k, keyName);
    if (mine && at == SIZE_MAX) {
      at = out.size();
      out.emplace_back();
    }
    if (!mine && !(k.loose && hasSection)) out.push_back(std::move(k));
  }
  if (at == SIZE_MAX) {
    at = out.size();
    out.emplace_back();
  }
  out[at] = std::move(merged);
  keys = std::move(out);
  return keys[at];
}

void ParseRegText(std::string_view text, RegFile& out) {
  out = RegFile{};
  if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);

  out.keys.emplace_back();
  out.keys.back().loose = true;
  size_t pos = 0;
  while (pos < text.size()) {
    // One logical line: a hex list ending in "\" goes on in the next physical line, unless
    // that one starts a value or a key of its own. A "\" at the end of any other line is
    // part of that line, so a damaged text value does not swallow the value after it.
    std::string line;
    bool continued = false;
    for (;;) {
      size_t nl = text.find('\n', pos);
      std::string_view phys =
          text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
      phys = Trim(phys);
      if (continued && !phys.empty() && (phys.front() == '"' || phys.front() == '[')) break;
      pos = nl == std::string_view::npos ? text.size() : nl + 1;
      line.append(phys.data(), phys.size());
      if (line.empty() || line.back() != '\\' || !IsHexValueLine(line)) break;
      line.pop_back();
      continued = true;
      if (pos >= text.size()) break;
    }
    std::string_view l = Trim(line);
    // A continuation into the end of the file, or into a line that is not its own, continues
    // nothing; dropped so that the line, written back, does not swallow the line after it.
    if (continued || IsHexValueLine(l))
      while (!l.empty() && l.back() == '\\') l = Trim(l.substr(0, l.size() - 1));
    if (l.empty()) continue;

    if (l.size() <= kMaxRegLineSize && l[0] == '[' && IsKeyLine(l)) {
      out.keys.emplace_back();
      out.keys.back().name = KeyName(l);
      out.keys.back().keyLine = std::string(l);
      continue;
    }
    RegKey& key = out.keys.back();
    // The format's first line, written anew by the writer.
    if (key.loose && EqualNoCase(l, "REGEDIT4")) continue;
    AddLine(key, l);
  }
  if (out.keys.front().entries.empty()) out.keys.erase(out.keys.begin());
}

namespace {

bool FormatEntries(const RegKey& key, std::string& text) {
  for (const RegEntry& e : key.entries) {
    if (!e.known) {
      if (e.line.empty()) continue;
      // Kept lines go back as read (they may hold bytes a value could not).
      if (e.line.find('\n') != std::string::npos) return false;
      text += e.line;
      text += '\n';
      continue;
    }
    if (e.name.empty() || !AppendQuoted(text, e.name)) return false;
    text += '=';
    switch (e.value.type) {
      case ValueType::String:
        if (!AppendQuoted(text, e.value.text)) return false;
        break;
      case ValueType::Dword:
        text += "dword:";
        for (int shift = 24; shift >= 0; shift -= 8)
          AppendHexByte(text, static_cast<uint8_t>(e.value.number >> shift));
        break;
      case ValueType::Binary:
        text += "hex:";
        for (size_t i = 0; i < e.value.bytes.size(); ++i) {
          if (i) text += ',';
          AppendHexByte(text, e.value.bytes[i]);
        }
        break;
    }
    text += '\n';
  }
  return true;
}

}  // namespace

bool FormatRegText(const RegFile& file, std::string& out) {
  out.clear();
  std::string text = "REGEDIT4\n";
  for (const RegKey& key : file.keys) {
    text += '\n';
    if (key.loose) {
      // Only a file that was never given its key line: the lines stay where they stood.
    } else if (!key.keyLine.empty()) {
      if (!Representable(key.keyLine)) return false;
      text += key.keyLine;
      text += '\n';
    } else {
      if (key.name.empty() || !Representable(key.name)) return false;
      text += '[';
      text += kRoot;
      text += key.name;
      text += "]\n";
    }
    if (!FormatEntries(key, text)) return false;
  }
  out = std::move(text);
  return true;
}

bool FormatRegText(const RegKey& key, std::string& out) {
  out.clear();
  if (key.loose || key.name.empty()) return false;
  RegFile file;
  file.keys.push_back(key);
  return FormatRegText(file, out);
}

bool ReadRegFile(const std::string& path, RegFile& out) {
  out = RegFile{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxRegFileSize) {
    ::close(fd);
    return false;
  }
  // Read to the end rather than trusting the size: the file may change meanwhile.
  std::string text;
  char buf[4096];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > kMaxRegFileSize) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (!ok) return false;
  ParseRegText(text, out);
  return true;
}

bool WriteRegFile(const std::string& path, const RegFile& file) {
  std::string text;
  return FormatRegText(file, text) && WriteFileAtomic(path, text, true);
}

bool WriteRegFile(const std::string& path, const RegKey& key) {
  std::string text;
  return FormatRegText(key, text) && WriteFileAtomic(path, text, true);
}

std::string RegFilePath(std::string_view key) {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // Relative values are to be ignored, as the base-directory convention asks.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else if (home && home[0] == '/') {
    base = home;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    base += "/.config";
  } else {
    return "";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base.clear();

  if (StartsNoCase(key, "Software\\")) key.remove_prefix(9);
  if (key.empty()) return "";
  std::string path = base;
  while (true) {
    size_t bs = key.find('\\');
    std::string_view part = key.substr(0, bs);
    if (part.empty() || part == "." || part == ".." ||
        part.find('/') != std::string_view::npos || part.find('\0') != std::string_view::npos)
      return "";
    path += '/';
    path.append(part.data(), part.size());
    if (bs == std::string_view::npos) break;
    key.remove_prefix(bs + 1);
  }
  return path + ".reg";
}

bool MakeParentFolders(const std::string& path) {
  std::string parent = ParentOf(path);
  for (size_t i = 1; i <= parent.size(); ++i) {
    if (i < parent.size() && parent[i] != '/') continue;
    std::string prefix = parent.substr(0, i);
    if (::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return IsFolder(parent);
}

namespace {

// What WriteTemp answers.
constexpr int kTempReady = 0;        // the bytes are on the disk under the temporary name
constexpr int kTempFailed = 1;       // nothing is left (temp, if named, is to be removed)
constexpr int kTempNoAnonymous = 2;  // no nameless file here: try again with a named one

// A fresh temporary name beside the target; IsReplaceTemporary knows its shape.
std::string TempName(const std::string& folder, const std::string& base) {
  static std::atomic<unsigned> counter{0};
  return folder + "/." + base + "." + std::to_string(::getpid()) + "." +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

// Gives the nameless file behind fd a fresh temporary name in the folder.
bool NameAnonymous(int fd, const std::string& folder, const std::string& base, std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempName(folder, base);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return true;
    if (errno == EEXIST) continue;
    // Without /proc the descriptor itself can be linked by a privileged process.
    if (::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return true;
    break;
  }
  temp.clear();
  return false;
}

// Writes data into a new temporary file of the folder, nameless first when anonymous; old:
// the replaced file's status, whose mode the new file keeps.
// error: why it failed (an errno value).
int WriteTemp(const std::string& folder, const std::string& base, std::string_view data, bool sync,
              const AtomicWriteFaults& faults, const struct stat* old, bool anonymous,
              std::string& temp, int& error) {
  temp.clear();
  error = 0;
  int fd = -1;
  if (faults.createError != 0) {
    error = faults.createError;
    return kTempFailed;
  }
  if (anonymous) {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return kTempNoAnonymous;
  } else {
    // O_EXCL on a fresh name: never write into someone else's file, and let the umask set
    // the mode of a new file as it would for any other.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temp = TempName(folder, base);
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) {
        error = errno;
        temp.clear();
        return kTempFailed;
      }
    }
    if (fd < 0) {
      error = EEXIST;
      temp.clear();
      return kTempFailed;
    }
  }
  if (old) (void)::fchmod(fd, old->st_mode & 07777);  // keep the old file's mode

  // An injected failure writes the bytes before it, as a full disk would.
  const bool cut = faults.failAtByte >= 0 && uint64_t(faults.failAtByte) <= data.size();
  bool ok = WriteAll(fd, cut ? data.substr(0, size_t(faults.failAtByte)) : data);
  if (!ok) error = errno;
  if (ok && cut) {
    ok = false;
    error = faults.error;
  }
  if (ok && sync && ::fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (ok && faults.beforeRename) faults.beforeRename();
  if (ok && anonymous && !NameAnonymous(fd, folder, base, temp)) {
    ::close(fd);
    return kTempNoAnonymous;
  }
  if (ok && faults.afterNaming) faults.afterNaming();
  // A delayed write error (a full disk over NFS) shows only at the close.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  return ok ? kTempReady : kTempFailed;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view data, bool sync) {
  return WriteFileAtomic(path, data, sync, AtomicWriteFaults{});
}

bool WriteFileAtomic(const std::string& path, std::string_view data, bool sync,
                     const AtomicWriteFaults& faults) {
  if (path.empty()) return false;
  std::string target = path;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved)) target = resolved;
  }
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) {
    errno = EISDIR;
    return false;
  }

  std::string folder = ParentOf(target);
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  // The bytes go first into a file without a name (O_TMPFILE), so a process that dies while
  // writing them leaves nothing behind; only once they are on the disk does the file get a
  // temporary name, to be renamed over the target at once. A file system without such files
  // (or a link that cannot be made) takes a named temporary file from the start.
  std::string temp;
  int error = 0;
  int outcome =
      WriteTemp(folder, base, data, sync, faults, existed ? &st : nullptr, true, temp, error);
  if (outcome == kTempNoAnonymous)
    outcome =
        WriteTemp(folder, base, data, sync, faults, existed ? &st : nullptr, false, temp, error);
  if (outcome == kTempReady && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = errno;
    outcome = kTempFailed;
  }
  if (outcome != kTempReady) {
    if (!temp.empty()) ::unlink(temp.c_str());
    errno = error != 0 ? error : EIO;
    return false;
  }
  if (sync) {
    // Makes the rename itself durable; not every file system can sync a folder.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      (void)::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

namespace {

// A decimal number as TempName writes one: digits only, no leading zero, at most `digits`.
bool ParseCount(std::string_view s, size_t digits, long& out) {
  if (s.empty() || s.size() > digits || (s.size() > 1 && s[0] == '0')) return false;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

// The temporary name's parts: ".BASE.PID.N.tmp".
bool SplitTemporary(std::string_view name, std::string_view& base, long& pid) {
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() < 1 + kEnd.size() || name[0] != '.' ||
      name.substr(name.size() - kEnd.size()) != kEnd)
    return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kEnd.size());
  const size_t countDot = rest.rfind('.');
  if (countDot == std::string_view::npos) return false;
  long count = 0;
  if (!ParseCount(rest.substr(countDot + 1), 10, count)) return false;
  rest = rest.substr(0, countDot);
  const size_t pidDot = rest.rfind('.');
  if (pidDot == std::string_view::npos || pidDot == 0) return false;
  long p = 0;
  // Process ids are positive and below 2^22 on Linux; nine digits hold any of them.
  if (!ParseCount(rest.substr(pidDot + 1), 9, p) || p <= 0) return false;
  base = rest.substr(0, pidDot);
  pid = p;
  return true;
}

// A process of that id exists (one of another user's counts: kill answers EPERM).
bool ProcessRuns(long pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

bool IsReplaceTemporary(std::string_view name, long& pid) {
  std::string_view base;
  return SplitTemporary(name, base, pid);
}

size_t RemoveStaleTemporaries(const std::string& folder, std::string_view base) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  // Names first, removals after: a folder changed while it is read may skip entries.
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name, of;
    long pid = 0;
    if (!SplitTemporary(name, of, pid) || (!base.empty() && of != base)) continue;
    struct stat st;
    // The entry itself: a link named like a temporary file is not ours to follow.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (ProcessRuns(pid)) continue;
    stale.emplace_back(name);
  }
  size_t removed = 0;
  for (const std::string& name : stale)
    if (::unlinkat(fd, name.c_str(), 0) == 0) ++removed;
  ::closedir(dir);
  return removed;
}

}  // namespace platform
