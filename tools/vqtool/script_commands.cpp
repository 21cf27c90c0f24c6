// vqtool script: a scene's macro script as the game compiles it. The scene is loaded by the
// game's own LoadScene, which compiles the script last against the tables it has just read,
// so every name resolves exactly as in the game; then the two tables are printed:
//
//   macro INDEX NAME FIRSTCOMMAND COMMANDCOUNT
//   command INDEX NUMBER KEYWORD A B C D E F G MODE S1 S2 R
//
// One record a line, fields separated by single blanks. An empty text prints as "-". MODE
// is the mode character as it is; a command without one prints "none" (not "-", which is
// the mode that waits). R is printed with %g. Texts are words, so they hold no blank.
//
// The renderer draws into a memory screen and the sound device is never started. A script
// the game refuses (an ENDIF without its IF, a table overflow, a file too large) ends
// vqtool the way it ends the game: its message on standard output, exit code 1.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "script/commands.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/names.h"
#include "vqtool.h"

namespace vqtool {

const char kScriptUsage[] = "vqtool script dump ARCHIVE NAME.CCG [--global GLOBAL.PAK] [--resource RESOURCE.PAK]\n";

namespace {

struct DumpOptions {
  std::string archive, name, global, resource;
};

bool ParseDumpOptions(int argc, char** argv, DumpOptions& o) {
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--global" || a == "--resource") {
      if (i + 1 >= argc) return false;
      (a == "--global" ? o.global : o.resource) = argv[++i];
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      return false;
    } else {
      plain.push_back(a);
    }
  }
  if (plain.size() != 2) return false;
  o.archive = plain[0];
  o.name = plain[1];
  return true;
}

std::string Word(const char* field, size_t size) {
  const std::string s(field, ::strnlen(field, size));
  return s.empty() ? "-" : s;
}

void PrintTables() {
  const int16_t macros = std::min<int16_t>(Macros.count, kMaxMacros);
  for (int16_t i = 0; i < macros; ++i) {
    const Macro& m = Macros.m[size_t(i)];
    std::printf("macro %d %s %d %d\n", i, Word(m.name, sizeof m.name).c_str(), m.first, m.count);
  }
  const int16_t commands = std::min<int16_t>(MacroCommands.count, kMaxMacroCommands);
  for (int16_t i = 0; i < commands; ++i) {
    const MacroCommand& c = MacroCommands.c[size_t(i)];
    const std::string keyword(MacroKeyword(c.opcode));
    const std::string mode = c.mode ? std::string(1, c.mode) : "none";
    std::printf("command %d %u %s %d %d %d %d %d %d %d %s %s %s %g\n", i, unsigned(c.opcode),
                keyword.empty() ? "-" : keyword.c_str(), c.A, c.B, c.C, c.D, c.E, c.F, c.G,
                mode.c_str(), Word(c.s1, sizeof c.s1).c_str(), Word(c.s2, sizeof c.s2).c_str(),
                double(c.R));
  }
}

int Dump(const DumpOptions& o) {
  static std::vector<uint16_t> screen(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
  DisplayState.ScreenPixels = screen.data();
  DisplayState.ScreenPitch = kBackBufferWidth;
  EnsureSceneRegions();

  if ((GameArchives.scene = OpenHostArchive(o.archive)) < 0) return kExitFailed;
  if (!o.global.empty() && (GameArchives.global = OpenHostArchive(o.global)) < 0) return kExitFailed;
  if (!o.resource.empty()) {
    if ((GameArchives.interface = OpenHostArchive(o.resource)) < 0) return kExitFailed;
    // The variables come before any scene, as in a game run: the script's names resolve
    // against them.
    LoadGameVariables();
    if (LastIoFailure().code != 0)
      return Fail(o.resource + ": " + kVariableFileName + ": " + IoCodeText(LastIoFailure().code));
    LoadElementList();
  }
  char name[kPakNameSize] = {};
  if (o.name.size() >= sizeof name) return Fail(o.name + ": scene name too long");
  std::memcpy(name, o.name.c_str(), o.name.size());
  LoadScene(name);

  // LoadScene has made the name the .CCG's; the script is the same name with "MCC". The
  // game goes on without one (no macros); here it is worth a line.
  char script[kPakNameSize];
  CopyText(script, name);
  ReplaceExtension(script, sizeof script, "MCC");
  if (PakFileExists(GameArchives.scene, script) != 1)
    std::fprintf(stderr, "vqtool: warning: %s: no %s, so the scene has no macros\n",
                 o.archive.c_str(), script);

  PrintTables();
  if (std::fflush(stdout) != 0) return Fail("cannot write the tables");
  return kExitOk;
}

}  // namespace

int ScriptCommand(int argc, char** argv) {
  DumpOptions o;
  if (argc < 2 || std::strcmp(argv[1], "dump") != 0 || !ParseDumpOptions(argc - 2, argv + 2, o))
    return PrintUsage({kScriptUsage});
  return Dump(o);
}

}  // namespace vqtool
