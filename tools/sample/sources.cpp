// The readable sources in sample/, embedded by the build: the variable list, the element
// names, the dialogue lines and the scene scripts, each checked before it goes in.
#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>
#include <stdexcept>

#include "datakit/script_writer.h"
#include "datakit/words.h"
#include "sample/build.h"
#include "sample/sample_texts.h"
#include "script/commands.h"
#include "script/executor.h"

namespace sample {
namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 32) ++i;
    const size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) > 32) ++i;
    if (i > start) out.emplace_back(text.substr(start, i - start));
  }
  return out;
}

int32_t Number(const std::string& word, std::string_view file) {
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size())
    throw std::runtime_error(std::string(file) + ": \"" + word + "\" is not a number");
  return v;
}

// The scenes are built on threads of their own.
std::mutex missingLock;
std::set<std::string>& MissingHandlers() {
  static std::set<std::string> missing;
  return missing;
}

}  // namespace

std::string_view SourceText(std::string_view name) {
  for (size_t i = 0; i < kEmbeddedTextCount; ++i)
    if (name == kEmbeddedTexts[i].name) return {kEmbeddedTexts[i].text, kEmbeddedTexts[i].size};
  throw std::runtime_error("sample/" + std::string(name) + " is missing");
}

std::vector<datakit::VariablePair> SampleVariables() {
  const std::string_view file = "VARIABLE.ALL";
  const std::vector<std::string> w = Words(SourceText(file));
  if (w.size() % 2) throw std::runtime_error("VARIABLE.ALL: a name without a value at the end");
  std::vector<datakit::VariablePair> out;
  for (size_t i = 0; i < w.size(); i += 2) {
    if (w[i].size() > 29) throw std::runtime_error("VARIABLE.ALL: " + w[i] + " is longer than 29 characters");
    out.emplace_back(w[i], Number(w[i + 1], file));
  }
  if (out.size() > 500) throw std::runtime_error("VARIABLE.ALL: more than 500 variables");
  // The engine writes its variables by name; a missing one would be written at index -1. The
  // scratch variable at index 0 takes every name a script misspells.
  const std::vector<datakit::VariablePair> engine = datakit::StandardGameVariables();
  for (size_t i = 1; i < engine.size(); ++i) {
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& v) { return v.first == engine[i].first; });
    if (it == out.end())
      throw std::runtime_error("VARIABLE.ALL: the engine's variable " + engine[i].first + " is missing");
    if (it == out.begin())
      throw std::runtime_error("VARIABLE.ALL: the first variable is the scratch one, not " + it->first);
  }
  return out;
}

datakit::ElementListFile SampleElementNames() {
  const std::vector<std::string> w = Words(SourceText("ELEM.LST"));
  if (w.size() % 3) throw std::runtime_error("ELEM.LST: records are three words");
  datakit::ElementListFile out;
  for (size_t i = 0; i < w.size(); i += 3)
    out.names.push_back({Number(w[i], "ELEM.LST"), w[i + 1], w[i + 2]});
  return out;
}

std::string CheckedScript(std::string_view name) {
  const std::string_view text = SourceText(name);
  bool inMacro = false;
  size_t lineNumber = 0;
  std::set<std::string> headers;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string where = std::string(name) + ":" + std::to_string(lineNumber);
    if (w[0].front() == '[') {
      if (w.size() != 1 || w[0].back() != ']' || w[0].size() < 3)
        throw std::runtime_error(where + ": a bad macro header");
      if (!headers.insert(datakit::AsciiUpper(w[0])).second)
        throw std::runtime_error(where + ": " + w[0] + " twice");
      inMacro = true;
      continue;
    }
    if (!inMacro) continue;  // the comments before the first macro
    try {
      datakit::CommandLine(w[0], std::vector<std::string>(w.begin() + 1, w.end()));
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(where + ": " + e.what());
    }
    const MacroCommandShape* shape = FindMacroCommandShape(datakit::AsciiUpper(w[0]));
    if (!MacroHandlers[shape->number]) {
      std::lock_guard<std::mutex> lock(missingLock);
      MissingHandlers().insert(std::string(name) + ": " + std::string(shape->keyword));
    }
  }
  if (!headers.count("[PRE]") || !headers.count("[INIT]"))
    throw std::runtime_error(std::string(name) + ": a scene script starts with [PRE] and [INIT]");
  return std::string(text);
}

std::vector<std::string> CommandsWithoutHandler() {
  std::lock_guard<std::mutex> lock(missingLock);
  return {MissingHandlers().begin(), MissingHandlers().end()};
}

}  // namespace sample
