// vqtool vars: the game variables as the game's own LoadGameVariables reads them from an
// interface archive, one "var INDEX NAME VALUE" line each, in table order.
//
// A list the game refuses ends vqtool the way it ends the game: its message on standard
// output, exit code 1. Warnings about missing or duplicate names go to standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files/pak.h"
#include "scene/scene.h"
#include "script/variables.h"
#include "vqtool.h"

namespace vqtool {

int VarsUsage() {
  std::fprintf(stderr, "usage: vqtool vars RESOURCE.PAK\n");
  return kExitUsage;
}

namespace {

// The archive layer takes names relative to the current folder, so the archive is opened
// by its base name from inside its folder; its descriptor stays open, so the starting
// folder can come back at once.
int32_t OpenInterfaceArchive(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  int previous = -1;
  if (slash != std::string::npos) {
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0 || chdir(folder.c_str()) != 0) {
      if (previous >= 0) close(previous);
      Fail(path + ": cannot open archive (no such folder)");
      return -1;
    }
  }
  const int32_t archive = OpenPak(base.c_str(), GiveUpHook);
  if (previous >= 0) {
    if (fchdir(previous) != 0) std::perror("vqtool: cannot return to the starting folder");
    close(previous);
  }
  if (archive == kIoOpenPak)
    Fail(path + ": cannot open archive");
  else if (archive < 0)
    Fail(path + ": damaged archive (bad header or directory)");
  return archive;
}

}  // namespace

int VarsCommand(int argc, char** argv) {
  if (argc != 2) return VarsUsage();
  const std::string path = argv[1];
  if ((GameArchives.interface = OpenInterfaceArchive(path)) < 0) return kExitFailed;
  LoadGameVariables();
  // The game hands a missing or unreadable list to the archive hook, which gave up.
  if (LastIoFailure().code != 0)
    return Fail(path + ": " + kVariableFileName + ": " + IoCodeText(LastIoFailure().code));
  for (int16_t i = 0; i < GameVariableTable.count; ++i)
    std::printf("var %d %s %d\n", i, GameVariableTable.names[i].data(), ReadVariable(i));
  if (std::fflush(stdout) != 0) return Fail("cannot write the variables");
  return kExitOk;
}

}  // namespace vqtool
