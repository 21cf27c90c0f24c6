// What vqtool and its film player program share.
#pragma once
#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "movie/avxlayout.h"

namespace vqtool {

// Built beside vqtool; `vqtool avx decode` runs it.
inline constexpr const char kFilmProgramName[] = "vqtool-film";

// The film's overlay file (or end-film picture) by the player's naming, its letters in any
// case as the game's file layer matches them; empty when there is none.
inline std::string FindSibling(const std::string& film, const char* extension) {
  const std::string wanted = AvxSiblingPath(film, extension);
  struct stat st;
  if (stat(wanted.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? wanted : std::string();
  const size_t slash = wanted.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : wanted.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
  std::string found;
  if (DIR* d = opendir(folder.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() != base.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i) {
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
        same = up(name[i]) == up(base[i]);
      }
      if (!same) continue;
      const std::string path = (slash == std::string::npos ? std::string() : wanted.substr(0, slash + 1)) + name;
      if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        found = path;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

}  // namespace vqtool
