// Builds the sample game's install folder and, unless one exists, the settings file that
// points the game at it (in a window, normal version).
// Usage: vq_sample FOLDER
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/common/regfile.h"
#include "sample/build.h"

namespace {

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vq_sample FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  if (!MakeFolder(folder)) {
    std::fprintf(stderr, "vq_sample: cannot make %s\n", folder.c_str());
    return 1;
  }
  try {
    sample::BuildSampleFolder(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vq_sample: %s\n", e.what());
    return 1;
  }
  // A script may name a command the game cannot run yet; running it would stop the game
  // with the unknown-command report, so say which.
  for (const std::string& s : sample::CommandsWithoutHandler())
    std::fprintf(stderr, "vq_sample: note: %s has no handler in the game yet\n", s.c_str());
  char full[PATH_MAX];
  if (!realpath(folder.c_str(), full)) {
    std::fprintf(stderr, "vq_sample: cannot resolve %s\n", folder.c_str());
    return 1;
  }

  const char* key = "Software\\Halmiro\\Vosk Quorvan Demo Full";
  std::string reg = platform::RegFilePath(key);
  if (reg.empty()) {
    std::fprintf(stderr, "vq_sample: no folder for the settings (set HOME or XDG_CONFIG_HOME)\n");
    return 1;
  }
  struct stat st;
  if (stat(reg.c_str(), &st) == 0) {
    std::printf("%s\nsettings kept: %s\n", full, reg.c_str());
    return 0;
  }
  platform::RegKey k;
  k.name = key;
  k.Set("Directory", platform::SettingsValue::Text(full));
  k.Set("InWindow", platform::SettingsValue::Number(1));
  k.Set("EasyVer", platform::SettingsValue::Number(0));
  if (!platform::MakeParentFolders(reg) || !platform::WriteRegFile(reg, k)) {
    std::fprintf(stderr, "vq_sample: cannot write %s\n", reg.c_str());
    return 1;
  }
  std::printf("%s\nsettings written: %s\n", full, reg.c_str());
  return 0;
}
