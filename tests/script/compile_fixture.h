// Common set-up of the compiler tests: a small scene whose tables are filled directly, so
// every kind of name has something to find (at an index other than 0, so a found name and
// a zero can be told apart), and the script stored scrambled in a scene archive in a
// scratch folder, compiled through CompileMacros as the scene loader does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "datakit/script_writer.h"
#include "datakit/text_writer.h"
#include "scene/scene_fixture.h"
#include "script/commands.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/names.h"

namespace compile_fixture {

inline constexpr const char* kScriptName = "SC001.MCC";

// The scene's names and the indexes they resolve to.
//   persons   Ann 0, Bob 1                       (VOSK: 102)
//   elements  DOOR 0, Table 1, lamp 2            (screen objects 700, 701, 702)
//   animas    Fire 0, Smoke 1; shadow records Shade 2, Fire 3
//   faces     VOSK1 0, VOSK2 1, Grandma 2, Cat 3
//   lines     id 100 at 0, id 200 at 1 and 2
//   groups    base 500 at 0, base 600 at 1
//   samples   DOOR.SND 0, BIRD.SND 1
//   areas     EXIT#0 0, EXIT#1 1, WINDOW#0 2
//   insertion WAVE
//   variables SCRATCH 0, X 1, Y 2, X 3, Z 4
inline void FillScene() {
  const char* persons[] = {"Ann", "Bob"};
  for (int i = 0; i < 2; ++i) CopyText(Persons.p[size_t(i)].name, persons[i]);
  Persons.count = 2;

  const char* elements[] = {"DOOR", "Table", "lamp"};
  for (int i = 0; i < 3; ++i) {
    CopyText(SceneElements.e[size_t(i)].name, elements[i]);
    SceneElements.e[size_t(i)].objectId = uint16_t(700 + i);
  }
  SceneElements.count = 3;

  const char* animas[] = {"Fire", "Smoke", "Shade", "Fire"};
  for (int i = 0; i < 4; ++i) CopyText(Animas.a[size_t(i)].name, animas[i]);
  Animas.count = 2;
  Animas.shadowCount = 2;

  const char* faces[] = {"VOSK1", "VOSK2", "Grandma", "Cat"};
  for (int i = 0; i < 4; ++i) CopyText(Faces.f[size_t(i)].name, faces[i]);
  Faces.count = 4;

  const int16_t lines[] = {100, 200, 200};
  for (int i = 0; i < 3; ++i) DialogLines.l[size_t(i)].id = lines[i];
  DialogLines.count = 3;
  AnswerGroups.g[0].baseId = 500;
  AnswerGroups.g[1].baseId = 600;
  AnswerGroups.count = 2;

  const char* samples[] = {"DOOR.SND", "BIRD.SND"};
  for (int i = 0; i < 2; ++i) {
    SceneSamples.name[size_t(i)] = {};
    CopyText(SceneSamples.name[size_t(i)].data(), SceneSamples.name[size_t(i)].size(), samples[i]);
  }
  SceneSamples.count = 2;

  const char* areas[] = {"EXIT", "EXIT", "WINDOW"};
  const int16_t occurrences[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    CopyText(SceneAreas.a[size_t(i)].name, areas[i]);
    SceneAreas.a[size_t(i)].occurrence = occurrences[i];
  }
  SceneAreas.highest = 2;

  CopyText(Insertions.i[0].name, "WAVE");
  Insertions.count = 1;

  const char* vars[] = {"SCRATCH", "X", "Y", "X", "Z"};
  for (int i = 0; i < 5; ++i)
    CopyText(GameVariableTable.names[size_t(i)].data(), kVariableNameSize, vars[i]);
  GameVariableTable.count = 5;
}

// The fields a command holds other than 0, in the order A..G, R, mode, s1, s2.
inline std::string Fields(const MacroCommand& c) {
  std::string out;
  auto add = [&out](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
  const int16_t ints[] = {c.A, c.B, c.C, c.D, c.E, c.F, c.G};
  for (int i = 0; i < 7; ++i)
    if (ints[i] != 0) add(std::string(1, char('A' + i)) + "=" + std::to_string(ints[i]));
  if (c.R != 0.0f) {
    char r[32];
    std::snprintf(r, sizeof r, "R=%g", double(c.R));
    add(r);
  }
  if (c.mode) add(std::string("mode=") + c.mode);
  if (c.s1[0]) add(std::string("s1=") + c.s1);
  if (c.s2[0]) add(std::string("s2=") + c.s2);
  return out;
}

struct MacroRow {
  std::string name;
  int16_t first, count;
  bool operator==(const MacroRow&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const MacroRow& m) {
  return o << "{" << m.name << " " << m.first << " " << m.count << "}";
}

inline std::vector<MacroRow> MacroRows() {
  std::vector<MacroRow> out;
  for (int16_t i = 0; i < Macros.count; ++i) {
    const Macro& m = Macros.m[size_t(i)];
    out.push_back({m.name, m.first, m.count});
  }
  return out;
}
inline std::vector<uint16_t> Opcodes() {
  std::vector<uint16_t> out;
  for (int16_t i = 0; i < MacroCommands.count; ++i) out.push_back(MacroCommands.c[size_t(i)].opcode);
  return out;
}
inline const MacroCommand& Command(int16_t i) { return MacroCommands.c[size_t(i)]; }

class CompileTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Renew(Macros);
    Renew(MacroCommands);
    Renew(GameVariableTable);
    FillScene();
  }
  void TearDown() override {
    Renew(Macros);
    Renew(MacroCommands);
    Renew(GameVariableTable);
    SceneTest::TearDown();
  }

  // The bytes stored as the scene archive's script (as they are: scrambled or not), then
  // compiled through the archive.
  static void CompileStored(const std::vector<uint8_t>& bytes) {
    CloseAllPaks();
    datakit::PakLayout pak;
    pak.entries.push_back(datakit::PakEntry(kScriptName, bytes));
    OpenArchive(pak);
    CompileMacros(kScriptName);
  }
  // A plain script text, stored scrambled and compiled.
  static void Compile(const std::string& text) { CompileStored(datakit::ScrambleText(text)); }
  // The exit code of compiling the text (-1 when it came back).
  static int CompileExit(const std::string& text) {
    return ExitCodeOf([&] { Compile(text); });
  }
};

}  // namespace compile_fixture
