// The scene's macro script: the compiled tables, the compiler, and the look-ups by name
// that resolve a script's words into indexes of the scene's tables.
//
// A script is compiled at every scene load, after every other scene file, so that each
// name resolves against the tables just read. The executor (script/executor.h) runs the
// compiled commands.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "scene/dispatch.h"

inline constexpr int16_t kMaxMacros = 150;
inline constexpr int16_t kMaxMacroCommands = 1500;
inline constexpr size_t kMacroNameSize = 60;      // 59 characters
inline constexpr size_t kCommandTextSize = 40;    // 39 characters
inline constexpr uint16_t kHighestOpcode = 164;
inline constexpr int16_t kHeroPerson = 102;       // the hero, wherever a person index goes

struct Macro {
  char name[kMacroNameSize] = {};
  int16_t first = 0;
  int16_t count = 0;
  int16_t pc = 0;
  uint8_t active = 0;
  uint8_t unlocked = 0;
  uint8_t outMacro = 0;
};
struct MacroTable {
  std::array<Macro, kMaxMacros> m{};
  int16_t count = 0;
};
extern MacroTable Macros;

struct MacroCommand {
  uint16_t opcode = 0;
  char s1[kCommandTextSize] = {};
  char s2[kCommandTextSize] = {};
  int16_t A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0;
  float R = 0.0f;
  char mode = 0;
};
struct MacroCommandTable {
  std::array<MacroCommand, kMaxMacroCommands> c{};
  int16_t count = 0;
};
extern MacroCommandTable MacroCommands;

// Compiles the named script of the scene archive into Macros and MacroCommands.
void CompileMacros(const char* fileName);
// Compiles the text the reader holds, already unscrambled, from its cursor on.
void CompileMacroText();

// A word beginning with '*': the index of the game variable named by the rest (0 when
// none) into out, and true; otherwise the word as a number into out, and false.
bool ParseMacroArg(const char* word, int16_t* out);
// A number word as atoi reads its first 13 characters, then the low 16 bits.
int16_t ParseMacroNumber(const char* word);

// Look-ups over the current scene's tables; all comparisons are exact. Persons, elements,
// animations and shadow records are looked up by the dispatch (scene/dispatch.h).
int16_t FindFaceByName(const char* name);       // -1 when none
int16_t FindDialogLineById(int16_t id);         // 0 when none
int16_t FindAnswerGroupById(int16_t id);        // 0 when none
bool InsertionExists(const char* name);
// The area with that name and that running number among the areas of its name; -1 when none.
int16_t FindSceneArea(const char* name, int16_t occurrence);

// Ends the text just before (drop) or just after the first c found from the second
// character on; a text without c is unchanged.
void CutStringAtChar(char* text, char c, bool drop);
// length characters from src + start into dst (of dstSize bytes), terminated.
void CopySubstring(char* dst, size_t dstSize, const char* src, size_t start, size_t length);
