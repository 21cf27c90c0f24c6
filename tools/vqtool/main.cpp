// vqtool: the data formats seen through the game's own readers.
#include <cstdio>
#include <cstring>

#include "vqtool.h"

// Hands the command line to the one handler whose word equals the first argument, and makes that
// handler's result the process's exit status.
int main(int argc, char** argv) {
  if (argc < 2) return vqtool::Usage();
  // Must come before the dispatch, so that the hook is in place whichever handler runs.
  vqtool::InstallGiveUpHook();
  // Each handler gets the arguments shifted by one, its own word as argv[0]: "vqtool font sheet
  // a.png" has argc 4 here, and FontCommand sees argc 3 with "sheet" at argv[1].
  if (std::strcmp(argv[1], "pak") == 0) return vqtool::PakCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "text") == 0) return vqtool::TextCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "pic") == 0) return vqtool::PicCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "font") == 0) return vqtool::FontCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "snd") == 0) return vqtool::SndCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "scene") == 0) return vqtool::SceneCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "talk") == 0) return vqtool::TalkCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "vars") == 0) return vqtool::VarsCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "script") == 0) return vqtool::ScriptCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "avx") == 0) return vqtool::AvxCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "save") == 0) return vqtool::SaveCommand(argc - 1, argv + 1);
  if (std::strcmp(argv[1], "map") == 0) return vqtool::MapCommand(argc - 1, argv + 1);
  // Matching is exact and case-sensitive, so "Font" ends up here too.
  return vqtool::Usage();
}
