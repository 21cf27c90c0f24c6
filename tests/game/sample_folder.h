// The sample game's folder for a test that plays it: a copy of the one the build made, or,
// without it (a test program built on its own), the folder built here.
#pragma once
#include <filesystem>
#include <string>

#include "sample/build.h"

inline void PutSampleFolder(const std::string& folder) {
#ifdef VQ_BUILT_SAMPLE
  namespace fs = std::filesystem;
  const fs::path built(VQ_BUILT_SAMPLE);
  std::error_code ec;
  if (fs::exists(built / "built.stamp", ec)) {
    fs::copy(built, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove(fs::path(folder) / "built.stamp");
    return;
  }
#endif
  sample::BuildSampleFolder(folder);
}
