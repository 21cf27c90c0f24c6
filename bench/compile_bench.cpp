// The compile of a full script: 1,499 commands (the most a scene holds) that use every
// keyword, against scene tables filled to their limits, every name the last of its table,
// so each look-up runs its longest. Figures only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "files/textreader.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/commands.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/names.h"

namespace {

std::string Name(const char* prefix, int i) {
  std::string name(prefix);
  name += std::to_string(i);
  return name;
}

void FillFullScene() {
  for (int i = 0; i < kMaxPersons; ++i) CopyText(Persons.p[size_t(i)].name, Name("P", i).c_str());
  Persons.count = kMaxPersons;
  for (int i = 0; i < kMaxSceneElements; ++i) {
    CopyText(SceneElements.e[size_t(i)].name, Name("E", i).c_str());
    SceneElements.e[size_t(i)].objectId = uint16_t(i);
  }
  SceneElements.count = kMaxSceneElements;
  for (int i = 0; i < kMaxAnimas; ++i) CopyText(Animas.a[size_t(i)].name, Name("N", i).c_str());
  Animas.count = kMaxAnimas - kMaxShadowRecords;
  Animas.shadowCount = kMaxShadowRecords;
  for (int i = 0; i < kMaxFaces; ++i) CopyText(Faces.f[size_t(i)].name, Name("F", i).c_str());
  Faces.count = kMaxFaces;
  for (int i = 0; i < kMaxDialogLines; ++i) DialogLines.l[size_t(i)].id = int16_t(i);
  DialogLines.count = kMaxDialogLines;
  for (int i = 0; i < kMaxAnswerGroups; ++i) AnswerGroups.g[size_t(i)].baseId = 1000 + i;
  AnswerGroups.count = kMaxAnswerGroups;
  for (int i = 0; i < kMaxSceneSampleCount; ++i) {
    SceneSamples.name[size_t(i)] = {};
    CopyText(SceneSamples.name[size_t(i)].data(), SceneSamples.name[size_t(i)].size(),
             Name("S", i).c_str());
  }
  SceneSamples.count = kMaxSceneSampleCount;
  for (int i = 0; i < kMaxAreas; ++i) {
    CopyText(SceneAreas.a[size_t(i)].name, Name("R", i).c_str());
    SceneAreas.a[size_t(i)].occurrence = 0;
  }
  SceneAreas.highest = kMaxAreas - 1;
  for (int i = 0; i < kMaxInsertions; ++i) CopyText(Insertions.i[size_t(i)].name, Name("I", i).c_str());
  Insertions.count = kMaxInsertions;
  for (int i = 0; i < kMaxGameVariables; ++i)
    CopyText(GameVariableTable.names[size_t(i)].data(), kVariableNameSize, Name("V", i).c_str());
  GameVariableTable.count = kMaxGameVariables;
}

// One line per keyword: every number 3 (so ANIMA reads its track), every name the last of
// its table, WALKEFFECT for a person (so it reads its three more numbers).
std::string Line(const MacroCommandShape& s) {
  std::string line(s.keyword);
  for (size_t i = 0; i < s.argCount; ++i) {
    const MacroArg& a = s.args[i];
    std::string w;
    switch (a.kind) {
      case MacroArgKind::Int: w = "3"; break;
      case MacroArgKind::Float: w = "0.5"; break;
      case MacroArgKind::IntOrVar: w = "*V499"; break;
      case MacroArgKind::Person:
      case MacroArgKind::PersonOrExtra:
      case MacroArgKind::Speaker: w = "P16"; break;
      case MacroArgKind::Element: w = "E59"; break;
      case MacroArgKind::Anima: w = "N55"; break;
      case MacroArgKind::Shadow: w = "N59"; break;
      case MacroArgKind::Face: w = "F15"; break;
      case MacroArgKind::Line: w = "799"; break;
      case MacroArgKind::Group: w = "1249"; break;
      case MacroArgKind::Sample: w = "S99"; break;
      case MacroArgKind::Var: w = "V499"; break;
      case MacroArgKind::Area: w = "R29 0"; break;
      case MacroArgKind::MusicName: w = "TR02-22.PMS"; break;
      case MacroArgKind::CompareOp: w = ">="; break;
      default: w = s.keyword == "INITFIRST" || s.keyword == "RUNINSERTION" ? "I59" : "-"; break;
    }
    line += " " + w;
  }
  return line;
}

std::string FullScript(int commands) {
  std::string text = "/ every keyword / /* 1499 commands */\n";
  for (int n = 0; n < commands; ++n) {
    if (n % 100 == 0) text += "[MACRO" + std::to_string(n / 100) + "]\n";
    // The keywords in number order: ENDIF (15) always follows IFANSWER (14).
    text += Line(kMacroCommandShapes[size_t(n) % kMacroCommandShapes.size()]) + "\n";
  }
  return text;
}

void BM_CompileFullScript(benchmark::State& state) {
  EnsureSceneRegions();
  FillFullScene();
  const std::string text = FullScript(kMaxMacroCommands - 1);
  std::vector<char> buffer(text.begin(), text.end());
  TextReaderData saved = TextReader;
  TextReader.buffer = buffer.data();
  TextReader.length = int32_t(buffer.size());
  for (auto _ : state) {
    TextReader.cursor = 0;
    CompileMacroText();
    benchmark::DoNotOptimize(MacroCommands.count);
  }
  // Every keyword compiled as itself: a word out of step would show as fewer kinds.
  std::vector<bool> seen(kHighestOpcode + 1);
  for (int16_t i = 0; i < MacroCommands.count; ++i) seen[MacroCommands.c[size_t(i)].opcode] = true;
  state.counters["keywords"] = double(std::count(seen.begin(), seen.end(), true));
  state.counters["commands"] = MacroCommands.count;
  state.counters["macros"] = Macros.count;
  state.counters["bytes"] = double(buffer.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
  TextReader = saved;
}

}  // namespace

BENCHMARK(BM_CompileFullScript)->Unit(benchmark::kMicrosecond);
