#include "datakit/script_writer.h"

#include <stdexcept>

#include "datakit/text_writer.h"
#include "datakit/words.h"

namespace datakit {
namespace {

void CheckWord(const std::string& word, std::string_view what) {
  if (word.empty()) throw std::invalid_argument(std::string(what) + ": an empty word");
  if (HasWordBreak(word)) throw std::invalid_argument(std::string(what) + ": a blank inside \"" + word + "\"");
}

// The game's reading of a number word: atoi over at most 13 characters, low 16 bits.
int16_t Number(const std::string& word) {
  size_t i = 0, end = word.size() < 13 ? word.size() : 13;
  bool negative = false;
  if (i < end && (word[i] == '+' || word[i] == '-')) negative = word[i++] == '-';
  int64_t v = 0;
  for (; i < end && word[i] >= '0' && word[i] <= '9'; ++i) v = v * 10 + (word[i] - '0');
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(negative ? -v : v)));
}

// Walks the arguments as the compiler does; each present argument asks `take` for its
// words. The value read into C and the word copied into s1 decide the value-dependent ones.
template <class Take>
void WalkArgs(const MacroCommandShape& shape, Take take) {
  std::string s1;
  int16_t c = 0;
  for (size_t i = 0; i < shape.argCount; ++i) {
    const MacroArg& a = shape.args[i];
    if (a.when == MacroArgWhen::TrackKind && !(c >= 3 && c <= 6)) continue;
    if (a.when == MacroArgWhen::NotHero && s1 == "VOSK") continue;
    std::vector<std::string> got = take(a);
    if (a.text == MacroField::S1 && s1.empty() && !got.empty()) s1 = got[0];
    if (a.kind == MacroArgKind::Int && a.value == MacroField::C && !got.empty()) c = Number(got[0]);
  }
}

}  // namespace

std::string WriteScript(const ScriptFile& file) {
  std::string out;
  if (file.slashComment) out += "/ " + *file.slashComment + " /\n";
  if (file.starComment) out += "/* " + *file.starComment + " */\n";
  for (const ScriptMacro& m : file.macros) {
    out += "[" + m.header + "]\n";
    for (const std::string& line : m.lines) out += line + "\n";
  }
  return out;
}

PakLayoutEntry ScriptEntry(std::string_view name, const ScriptFile& file) {
  return ScrambledTextEntry(name, WriteScript(file));
}

void AddScript(PakLayout& pak, std::string_view name, const ScriptFile& file) {
  pak.entries.push_back(ScriptEntry(name, file));
}

std::string CommandLine(std::string_view keyword, const std::vector<std::string>& words) {
  const std::string upper = AsciiUpper(keyword);
  const MacroCommandShape* shape = FindMacroCommandShape(upper);
  if (!shape) throw std::invalid_argument("not a keyword: " + std::string(keyword));
  size_t next = 0;
  bool shortOfWords = false;
  WalkArgs(*shape, [&](const MacroArg& a) {
    std::vector<std::string> got;
    for (int n = 0; n < a.Words(); ++n) {
      if (next >= words.size()) {
        shortOfWords = true;
        return got;
      }
      got.push_back(words[next++]);
    }
    return got;
  });
  if (shortOfWords || next != words.size())
    throw std::invalid_argument(upper + " takes " + std::to_string(next) + " words here, not " +
                                std::to_string(words.size()));
  std::string line(keyword);
  for (const std::string& w : words) {
    CheckWord(w, upper);
    line += " " + w;
  }
  return line;
}

std::vector<std::string> ExampleArgs(const MacroCommandShape& shape, const ScriptWords& words,
                                     int firstNumber) {
  std::vector<std::string> out;
  int number = firstNumber;
  WalkArgs(shape, [&](const MacroArg& a) {
    std::vector<std::string> got;
    switch (a.kind) {
      case MacroArgKind::Int:
      case MacroArgKind::Line:
      case MacroArgKind::Group: got = {std::to_string(number++)}; break;
      case MacroArgKind::Float: got = {std::to_string(number++) + ".5"}; break;
      case MacroArgKind::IntOrVar: got = {std::to_string(number++)}; break;
      case MacroArgKind::Word: got = {words.word}; break;
      case MacroArgKind::Mode:
      case MacroArgKind::FaceSide: got = {words.mode}; break;
      case MacroArgKind::Person:
      case MacroArgKind::PersonOrExtra: got = {words.person}; break;
      case MacroArgKind::Element: got = {words.element}; break;
      case MacroArgKind::Anima: got = {words.anima}; break;
      case MacroArgKind::Shadow: got = {words.shadow}; break;
      case MacroArgKind::Face: got = {words.face}; break;
      case MacroArgKind::Sample: got = {words.sample}; break;
      case MacroArgKind::Var: got = {words.var}; break;
      case MacroArgKind::Area: got = {words.area, std::to_string(words.areaOccurrence)}; break;
      case MacroArgKind::Speaker: got = {words.speaker}; break;
      case MacroArgKind::MusicName: got = {words.music}; break;
      case MacroArgKind::CompareOp: got = {words.compare}; break;
      case MacroArgKind::TempoWord: got = {"FREE"}; break;
      case MacroArgKind::ScrollSide: got = {"L"}; break;
    }
    out.insert(out.end(), got.begin(), got.end());
    return got;
  });
  return out;
}

std::string ExampleCommandLine(const MacroCommandShape& shape, const ScriptWords& words,
                               int firstNumber) {
  return CommandLine(shape.keyword, ExampleArgs(shape, words, firstNumber));
}

}  // namespace datakit
