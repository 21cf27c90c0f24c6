// vqtool vars: the game variables as the game's own LoadGameVariables reads them from an
// interface archive, one "var INDEX NAME VALUE" line each, in table order.
//
// A list the game refuses ends vqtool the way it ends the game: its message on standard
// output, exit code 1. Warnings about missing or duplicate names go to standard error.
#include <cstdio>
#include <string>

#include "files/pak.h"
#include "scene/scene.h"
#include "script/variables.h"
#include "vqtool.h"

namespace vqtool {

const char kVarsUsage[] = "vqtool vars RESOURCE.PAK\n";

int VarsCommand(int argc, char** argv) {
  if (argc != 2) return PrintUsage({kVarsUsage});
  const std::string path = argv[1];
  if ((GameArchives.interface = OpenHostArchive(path)) < 0) return kExitFailed;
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
