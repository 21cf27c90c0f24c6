// A fresh folder under /tmp that a test works in: data names resolve relative to the
// current folder, as they do in the install folder. Leaving goes back and removes it.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class ScratchFolder {
 public:
  ~ScratchFolder() { Leave(); }

  // Makes the folder and changes into it; false (with a test failure) when it cannot.
  bool Enter(const char* prefix = "vq_test") {
    Leave();
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
      ADD_FAILURE() << "cannot make a scratch folder";
      return false;
    }
    path_ = buf.data();
    std::error_code ec;
    previous_ = std::filesystem::current_path(ec);
    std::filesystem::current_path(path_, ec);
    if (ec) ADD_FAILURE() << "cannot change into " << path_;
    return !ec;
  }

  void Leave() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
    path_.clear();
  }

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::filesystem::path previous_;
};
