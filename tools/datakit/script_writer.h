// Macro scripts (.MCC): readable macros and command lines in, the scrambled archive entry
// out; and command lines built from the game's own keyword table (script/commands.h), so a
// fixture never disagrees with the compiler about how many words a keyword takes.
//
// Lines are written as given, one a line, so a test can write any line by hand (also one
// the compiler must refuse or misread). CommandLine and ExampleCommandLine check the words
// against the keyword table and throw std::invalid_argument when they do not fit.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/pak_writer.h"
#include "script/commands.h"

namespace datakit {

struct ScriptMacro {
  std::string header;  // written as "[HEADER]"
  std::vector<std::string> lines;
};

struct ScriptFile {
  // Before the first header: at most one "/ ... /" comment, then one "/* ... */" comment.
  std::optional<std::string> slashComment;
  std::optional<std::string> starComment;
  std::vector<ScriptMacro> macros;
};

// The plain text: the comments, then each macro's header and lines, one a line.
std::string WriteScript(const ScriptFile& file);
// The archive entry holding the text scrambled, under its name upper-cased.
PakLayoutEntry ScriptEntry(std::string_view name, const ScriptFile& file);
void AddScript(PakLayout& pak, std::string_view name, const ScriptFile& file);

// "KEYWORD word word ...". The keyword (any case) must be one of the table's, the words
// must be as many as it takes with these very words (ANIMA's track only for the kinds 3 to
// 6, WALKEFFECT's three person values unless the person is VOSK, two words per area), and
// each word must read back as one word.
std::string CommandLine(std::string_view keyword, const std::vector<std::string>& words);

// Words for every argument kind, for lines that need some value of each.
struct ScriptWords {
  std::string word = "W";
  std::string mode = "-";
  std::string person = "VOSK";
  std::string element = "E";
  std::string anima = "A";
  std::string shadow = "NULL";
  std::string face = "F";
  std::string sample = "S.SND";
  std::string var = "V";
  std::string area = "AREA";
  int16_t areaOccurrence = 0;
  std::string speaker = "LEFT";
  std::string music = "TR02-22.PMS";
  std::string compare = "=";
};
// A line for the command with every argument filled: the names from `words`, the numbers
// counting up from `firstNumber` (so each int field can be told apart), floats as
// "<number>.5". The value-dependent arguments follow from these very words.
std::vector<std::string> ExampleArgs(const MacroCommandShape& shape, const ScriptWords& words,
                                     int firstNumber);
std::string ExampleCommandLine(const MacroCommandShape& shape, const ScriptWords& words,
                               int firstNumber);

}  // namespace datakit
