// The macro script compiler: one pass over the words of the scene's .MCC, filling the macro
// and command tables and resolving every name against the tables the scene loader has just
// filled. The argument words of each keyword come from the keyword table (commands.h).
//
// The text is outside data. Every read checks for the end of the text first, so a script
// that stops inside a comment, right after a header or inside a command's arguments ends
// the compile with what was complete; every copy into a field is bounded, a longer word is
// cut; and a table that would overflow ends the program with the counts.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "audio/effects.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "platform/trace.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/commands.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/names.h"

MacroTable Macros;
MacroCommandTable MacroCommands;

namespace {

// Words are read whole up to the reader's own limit, so a name is looked up as written
// even where its copy in a 40-byte field has to be cut.
constexpr size_t kWordSize = kReadTextWordSize;
// A number is read from at most its first 13 characters.
constexpr size_t kNumberWordSize = 14;

struct CompileState {
  int16_t commands = 0;
  int16_t macros = 0;
  int16_t inMacro = 0;  // commands of the open macro
  int16_t depth = 0;    // conditionals open, over the whole file
};

// The next word; false (dest empty) at the end of the text. The cursor always stands on a
// word or at the end, so a cursor before the end means there is one.
bool ReadWord(char* dest, size_t size) {
  dest[0] = 0;
  if (!MoreText()) return false;
  NextToken(TextReader.buffer, dest, size);
  return dest[0] != 0;
}
template <size_t N>
bool ReadWord(char (&dest)[N]) { return ReadWord(dest, N); }

bool ReadNumber(int16_t* out) {
  char word[kNumberWordSize];
  if (!ReadWord(word)) return false;
  *out = ParseMacroNumber(word);
  return true;
}

bool ReadFloat(float* out) {
  if (!MoreText()) return false;
  NextTokenFloat(TextReader.buffer, out);
  return true;
}

// Skips the words of a comment up to its closing word; false when the text ends first.
bool SkipComment(const char* close) {
  char word[kWordSize];
  while (ReadWord(word))
    if (std::strcmp(word, close) == 0) return true;
  return false;
}

// The next word in keyword position, comments skipped; false at the end of the text.
bool ReadKeywordWord(char (&word)[kWordSize]) {
  for (;;) {
    if (!ReadWord(word)) return false;
    if (std::strcmp(word, "/") == 0) {
      if (!SkipComment("/")) return false;
    } else if (std::strcmp(word, "/*") == 0) {
      if (!SkipComment("*/")) return false;
    } else {
      return true;
    }
  }
}

[[noreturn]] void OverflowExit(const CompileState& s) {
  char text[96];
  std::snprintf(text, sizeof text, "Macros Error\nKomend : %d\nMakr   : %d\n", s.commands,
                s.macros);
  MacroOverflowExit(text);
}

void SetInt(MacroCommand& c, MacroField field, int16_t value) {
  if (int16_t* f = MacroIntField(c, field)) *f = value;
}
void SetText(MacroCommand& c, MacroField field, const char* word) {
  if (char* f = MacroTextField(c, field)) CopyText(f, kCommandTextSize, word);
}

int16_t FindSceneSample(const char* name) {
  const size_t n = size_t(std::clamp<int32_t>(SceneSamples.count, 0, kMaxSceneSampleCount));
  return FindSampleByName(name, std::span<const SampleName>(SceneSamples.name.data(), n));
}

int16_t ResolveName(MacroArgKind kind, const char* word) {
  switch (kind) {
    case MacroArgKind::Person: return FindPerson(word);
    case MacroArgKind::Element: return FindSceneElement(word);
    case MacroArgKind::Anima: return FindAnima(word);
    case MacroArgKind::Face: return FindFaceByName(word);
    case MacroArgKind::Sample: return FindSceneSample(word);
    case MacroArgKind::Shadow:
      return std::strcmp(word, "NULL") == 0 ? int16_t(-1) : FindShadowRecord(word);
    case MacroArgKind::PersonOrExtra:
      return std::strcmp(word, "EXTRA") == 0 ? int16_t(-1) : FindPerson(word);
    default: return -1;
  }
}

// Reads one argument into the command; false when the text ends before its last word.
bool ReadArg(const MacroArg& arg, MacroCommand& c) {
  char word[kWordSize];
  switch (arg.kind) {
    case MacroArgKind::Int: {
      int16_t v;
      if (!ReadNumber(&v)) return false;
      SetInt(c, arg.value, v);
      return true;
    }
    case MacroArgKind::Float: return ReadFloat(&c.R);
    case MacroArgKind::Line:
    case MacroArgKind::Group: {
      int16_t id;
      if (!ReadNumber(&id)) return false;
      SetInt(c, arg.value,
             arg.kind == MacroArgKind::Line ? FindDialogLineById(id) : FindAnswerGroupById(id));
      return true;
    }
    default: break;
  }

  if (!ReadWord(word)) return false;
  switch (arg.kind) {
    case MacroArgKind::Word: SetText(c, arg.text, word); break;
    case MacroArgKind::Mode: c.mode = word[0]; break;
    case MacroArgKind::IntOrVar: {
      int16_t v = 0;
      bool isVar;
      if (arg.missing == MacroMissingVar::IndexZero) {
        isVar = ParseMacroArg(word, &v);
        SetInt(c, arg.value, v);
      } else if ((isVar = word[0] == '*')) {
        int16_t index = FindGameVariable(word + 1);
        if (index >= 0) SetInt(c, arg.value, index);
      } else {
        SetInt(c, arg.value, ParseMacroNumber(word));
      }
      SetInt(c, arg.flag, isVar ? 1 : 0);
      if (isVar) CopyText(c.s2, word + 1);
      break;
    }
    case MacroArgKind::Var: {
      // A name that VARIABLE.ALL lacks leaves the field as the fresh command has it, 0: the
      // command (IF, IFF, SET, ...) then works on variable 0, the scratch one. Nothing fails.
      SetText(c, arg.text, word);
      int16_t index = FindGameVariable(word);
      if (index >= 0) SetInt(c, arg.value, index);
      break;
    }
    case MacroArgKind::Area: {
      SetText(c, arg.text, word);
      int16_t occurrence;
      if (!ReadNumber(&occurrence)) return false;
      int16_t index = FindSceneArea(word, occurrence);
      SetInt(c, arg.value, index >= 0 ? index : occurrence);
      break;
    }
    case MacroArgKind::Speaker: {
      SetText(c, arg.text, word);
      if (std::strcmp(word, "LEFT") == 0) {
        c.C = -10;
        c.B = 1;
      } else if (std::strcmp(word, "RIGHT") == 0) {
        c.C = -11;
        c.B = 2;
      } else if (std::strcmp(word, "POS") == 0) {
        c.C = -12;
      } else {
        c.C = FindPerson(word);  // 102 for VOSK
      }
      break;
    }
    case MacroArgKind::MusicName: {
      // Every name that agrees up to its first '-' plays the same "-22.PMS" file.
      CutStringAtChar(word, '-', false);
      CopyText(c.s1, word);
      AppendText(c.s1, "22.PMS");
      // What MUSIC would refuse when it runs is a data error of the script now.
      if (::strnlen(c.s1, sizeof c.s1) >= kMusicNameSize)
        SceneDataError("Name too long in %s: %s\n", SceneFileNames.mcc, c.s1);
      if (!IsMusicFileName(c.s1)) SceneDataError("Bad music name in %s: %s\n", SceneFileNames.mcc, c.s1);
      break;
    }
    case MacroArgKind::CompareOp:
      // The word is kept, so an operator that is none of the three can be told from '>'.
      SetText(c, arg.text, word);
      if (word[0] == '>') SetInt(c, arg.value, 0);
      else if (word[0] == '=') SetInt(c, arg.value, 1);
      else if (word[0] == '<') SetInt(c, arg.value, 2);
      break;
    case MacroArgKind::TempoWord:
      SetText(c, arg.text, word);
      SetInt(c, arg.value, std::strcmp(word, "FREE") == 0 ? 0 : 1);
      break;
    case MacroArgKind::ScrollSide:
      SetText(c, arg.text, word);
      SetInt(c, arg.value, word[0] == 'L' ? 0 : 1);
      break;
    case MacroArgKind::FaceSide:
      c.mode = word[0];
      SetInt(c, arg.value, word[1] == '*' ? 1 : 0);
      break;
    default:  // the names
      SetText(c, arg.text, word);
      SetInt(c, arg.value, ResolveName(arg.kind, word));
      break;
  }
  return true;
}

bool ArgPresent(const MacroArg& arg, const MacroCommand& c) {
  switch (arg.when) {
    case MacroArgWhen::Always: return true;
    case MacroArgWhen::TrackKind: return c.C >= 3 && c.C <= 6;
    case MacroArgWhen::NotHero: return std::strcmp(c.s1, "VOSK") != 0;
  }
  return true;
}

void FinishArgs(const MacroCommandShape& shape, MacroCommand& c) {
  switch (shape.after) {
    case MacroAfterArgs::Nothing: break;
    case MacroAfterArgs::CFromD: c.C = c.D; break;
    case MacroAfterArgs::AFromC: c.A = c.C; break;
    case MacroAfterArgs::AElementObject:
      if (c.B >= 0 && c.B < std::min<int16_t>(SceneElements.count, kMaxSceneElements))
        c.A = int16_t(SceneElements.e[size_t(c.B)].objectId);
      break;
    case MacroAfterArgs::AskInsertion: (void)InsertionExists(c.s2); break;
  }
}

// Compiles the command whose keyword word has been read into the next slot; false when the
// text ends inside its arguments (the slot then does not count).
bool CompileCommand(CompileState& s, char (&word)[kWordSize]) {
  StrUpper(word);
  static const MacroCommandShape* const doNothing = MacroCommandShapeOf(kDoNothingOpcode);
  const MacroCommandShape* shape = FindMacroCommandShape(word);
  // Anything else waits: its next word is the count.
  if (!shape) shape = doNothing;

  MacroCommand& c = MacroCommands.c[size_t(s.commands)];
  c = MacroCommand{};  // nothing left over from an earlier scene
  c.opcode = shape->number;
  if (GetLastKey() == 'M') PrintTextBox(10, 40, "%s ---> %s", Macros.m[size_t(s.macros - 1)].name, word);

  for (size_t i = 0; i < shape->argCount; ++i) {
    const MacroArg& arg = shape->args[i];
    if (ArgPresent(arg, c) && !ReadArg(arg, c)) return false;
  }
  FinishArgs(*shape, c);

  s.depth = int16_t(s.depth + shape->nesting);
  if (s.depth < 0) FatalError("Brak If do EndIf");
  return true;
}

void OpenMacro(CompileState& s, char* header) {
  // The table's last slot may open; one more header has no slot.
  if (s.macros >= kMaxMacros) OverflowExit(s);
  StripEnds(header);
  StrUpper(header);
  Macro& m = Macros.m[size_t(s.macros)];
  CopyText(m.name, header);
  m.first = s.commands;
  m.count = 0;
  m.unlocked = 0;
  m.outMacro = 0;
  s.inMacro = 0;
  ++s.macros;
}

void CloseMacro(CompileState& s) { Macros.m[size_t(s.macros - 1)].count = s.inMacro; }

void Finish(const CompileState& s) {
  Macros.count = s.macros;
  MacroCommands.count = s.commands;
}

}  // namespace

int16_t ParseMacroNumber(const char* word) {
  if (!word) return 0;
  // atoi's reading of at most 13 characters, which a 64-bit value always holds; then the
  // low 16 bits.
  const char* p = word;
  const char* end = word + ::strnlen(word, kNumberWordSize - 1);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
  if (negative) v = -v;
  return int16_t(uint16_t(uint64_t(v) & 0xFFFFu));
}

bool ParseMacroArg(const char* word, int16_t* out) {
  if (word && word[0] == '*') {
    int16_t index = FindGameVariable(word + 1);
    *out = index >= 0 ? index : 0;
    return true;
  }
  *out = ParseMacroNumber(word);
  return false;
}

void CutStringAtChar(char* text, char c, bool drop) {
  if (!text || !text[0]) return;
  char* at = std::strchr(text + 1, c);
  if (!at || c == 0) return;
  at[drop ? 0 : 1] = 0;
}

void CopySubstring(char* dst, size_t dstSize, const char* src, size_t start, size_t length) {
  if (!dst || dstSize == 0) return;
  dst[0] = 0;
  if (!src) return;
  const size_t available = std::strlen(src);
  if (start >= available) return;
  const size_t n = std::min({length, available - start, dstSize - 1});
  std::memcpy(dst, src + start, n);
  dst[n] = 0;
}

void CompileMacroText() {
  CompileState s;
  Finish(s);
  if (!TextReader.buffer || TextReader.length < 1) return;
  TextReader.cursor = std::max(TextReader.cursor, 0);
  // Past any leading blanks, so a cursor before the end always stands on a word.
  while (MoreText() && uint8_t(TextReader.buffer[TextReader.cursor]) <= 32) ++TextReader.cursor;

  char word[kWordSize];
  // The first word is the first header, whatever it is, after at most one "/" comment and
  // one "/*" comment.
  if (!ReadWord(word)) return;
  if (std::strcmp(word, "/") == 0 && (!SkipComment("/") || !ReadWord(word))) return;
  if (std::strcmp(word, "/*") == 0 && (!SkipComment("*/") || !ReadWord(word))) return;

  for (;;) {
    OpenMacro(s, word);
    for (;;) {
      if (!ReadKeywordWord(word)) {
        CloseMacro(s);
        Finish(s);
        return;
      }
      if (word[0] == '[') break;
      if (!CompileCommand(s, word)) {
        CloseMacro(s);
        Finish(s);
        return;
      }
      ++s.commands;
      ++s.inMacro;
      if (s.commands >= kMaxMacroCommands || s.macros >= kMaxMacros) OverflowExit(s);
    }
    CloseMacro(s);
  }
}

void CompileMacros(const char* fileName) {
  // The call log shows where in a scene load the script is compiled.
  if (platform::TracingOn()) platform::Trace("CompileMacros");
  Macros.count = 0;
  MacroCommands.count = 0;
  EnsureSceneRegions();
  // A missing script has been through the archive's error hook; it leaves no macros.
  if (LoadSceneText(GameArchives.scene, fileName) < 1) return;
  CompileMacroText();
}
