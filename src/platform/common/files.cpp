// Data files name folders with "\" and were written for a file system that ignores case.
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {

// Folds ASCII letters only; other bytes must be equal. The lengths must agree too: "ab" against
// "abc" stops at 2 of 3 and fails.
bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

// The entry of folder dir whose name matches part; the exact name wins over others.
bool FindEntry(const std::string& dir, const std::string& part, std::string& found) {
  struct stat st;
  std::string exact = dir.empty() ? part : dir + "/" + part;
  // lstat does not follow links, so a link whose target is gone still counts as an entry.
  if (lstat(exact.c_str(), &st) == 0) {
    found = part;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, part)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

// Walks name one part at a time from the current folder, taking each part's spelling from the
// disk: "DATA\Film.bin" gives "data/film.bin" if that is how they are stored. Absolute names,
// drive letters and ".." are refused. Once the arguments pass, a failure leaves out as an empty
// string.
bool ResolvePath(const char* name, char* out, size_t outSize) {
  if (!name || !out || outSize == 0) return false;
  out[0] = 0;
  if (name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':')) return false;
  std::string path;
  std::string part;
  size_t n = std::strlen(name);
  for (size_t i = 0; i <= n; ++i) {
    // The extra pass at i == n acts as a closing separator, so the final part is looked up too.
    char c = i < n ? name[i] : '\\';
    if (c != '\\' && c != '/') {
      part += c;
      continue;
    }
    if (part.empty() || part == ".") {
      part.clear();
      continue;
    }
    if (part == "..") return false;
    std::string found;
    // False when a separator follows the part: a missing "new\" fails where "new" passes.
    bool last = i >= n;
    if (!FindEntry(path, part, found)) {
      // A file that does not exist yet keeps its name as given, in an existing folder.
      if (!last) return false;
      found = part;
    }
    path = path.empty() ? found : path + "/" + found;
    part.clear();
  }
  if (path.empty()) path = ".";
  if (path.size() + 1 > outSize) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// An empty file gives 0; a folder or a failed lookup gives -1.
int64_t FileLength(const char* name) {
  char path[4096];
  struct stat st;
  if (!ResolvePath(name, path, sizeof path) || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return static_cast<int64_t>(st.st_size);
}

bool IsRegularFile(const char* name) { return FileLength(name) >= 0; }

// Uses path as given, without ResolvePath, so absolute paths work.
bool IsHostRegularFile(const char* path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeFolder(const char* name) {
  char path[4096];
  if (!ResolvePath(name, path, sizeof path)) return false;
  struct stat st;
  // EEXIST may also mean a plain file has the name, so the stat below decides.
  if (mkdir(path, 0777) != 0 && errno != EEXIST) return false;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool ListFolderFiles(const char* folder, std::vector<std::string>& names) {
  names.clear();
  char path[4096];
  if (!ResolvePath(folder, path, sizeof path)) return false;
  DIR* d = opendir(path);
  if (!d) return false;
  const std::string base(path);
  while (dirent* e = readdir(d)) {
    struct stat st;
    const std::string full = base + "/" + e->d_name;
    // Keeping regular files only also drops "." and "..". The order is readdir's, unsorted.
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  return true;
}

}  // namespace platform
