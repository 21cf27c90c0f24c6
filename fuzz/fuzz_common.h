// What the fuzz targets share: a folder of their own for the files they write (the file
// layer opens names relative to the current folder, while libFuzzer reads its corpus by the
// paths it was given, so each write and open happens there and the start folder comes
// back), archives written from layouts and opened, and a trap for a broken promise.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "datakit/pak_writer.h"
#include "files/pak.h"

namespace fuzz {

inline void Require(bool holds) {
  if (!holds) __builtin_trap();
}

// A global back to its state at program start.
template <typename T>
void Renew(T& global) {
  global.~T();
  new (&global) T();
}

inline uint8_t GiveUp(int8_t, const char*) { return 0; }

class Folder {
 public:
  explicit Folder(const char* tag) {
    start_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path_ = std::string("/tmp/vq_fuzz_") + tag + "_XXXXXX";
    if (start_ < 0 || !mkdtemp(path_.data())) std::abort();
  }
  ~Folder() {
    for (const std::string& f : files_) unlink((path_ + "/" + f).c_str());
    rmdir(path_.c_str());
  }
  void Enter() {
    if (chdir(path_.c_str()) != 0) std::abort();
  }
  void Leave() {
    if (fchdir(start_) != 0) std::abort();
  }
  // Writes a file in the folder (entered or not).
  void Write(const std::string& name, const uint8_t* data, size_t size) {
    Remember(name);
    std::FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    Write(name, bytes.data(), bytes.size());
  }
  // The archive written under that name and opened with a hook that gives up.
  int32_t OpenArchive(const std::string& name, const datakit::PakLayout& layout) {
    Write(name, datakit::BuildPak(layout));
    Enter();
    const int32_t archive = OpenPak(name.c_str(), GiveUp);
    Leave();
    return archive;
  }
  const std::string& path() const { return path_; }

 private:
  void Remember(const std::string& name) {
    for (const std::string& f : files_)
      if (f == name) return;
    files_.push_back(name);
  }
  int start_ = -1;
  std::string path_;
  std::vector<std::string> files_;
};

}  // namespace fuzz
