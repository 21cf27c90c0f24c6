// Common set-up of the compiler tests: a small scene whose tables are filled directly, so
// every kind of name has something to find (at an index other than 0, so a found name and
// a zero can be told apart), and the script stored scrambled in a scene archive in a
// scratch folder, compiled through CompileMacros as the scene loader does.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compile_scene.h"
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
  compile_scene::FillScene({
      .persons = {"Ann", "Bob"},
      .elements = {"DOOR", "Table", "lamp"},
      .animas = {"Fire", "Smoke"},
      .shadows = {"Shade", "Fire"},
      .faces = {"VOSK1", "VOSK2", "Grandma", "Cat"},
      .lines = {100, 200, 200},
      .groups = {500, 600},
      .samples = {"DOOR.SND", "BIRD.SND"},
      .areas = {{"EXIT", 0}, {"EXIT", 1}, {"WINDOW", 0}},
      .insertion = "WAVE",
      .variables = {"SCRATCH", "X", "Y", "X", "Z"},
  });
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

  // A script and the tables it compiles to.
  struct ScriptTables {
    const char* why;
    std::string text;
    std::vector<MacroRow> macros;
    std::vector<uint16_t> ops;
  };
  static void ExpectTables(const std::vector<ScriptTables>& cases) {
    for (const ScriptTables& c : cases) {
      Compile(c.text);
      EXPECT_EQ(MacroRows(), c.macros) << c.why;
      EXPECT_EQ(Opcodes(), c.ops) << c.why;
    }
  }

  // One command line and the fields it compiles to (as Fields writes them).
  struct LineFields {
    std::string line;
    std::string fields;
  };
  // Each line compiled as a macro's only command before a STAYDEF: the two commands, the
  // line's with its fields. Stops at the first line that does not make two commands.
  static void ExpectLineFields(const std::vector<LineFields>& cases) {
    for (const LineFields& c : cases) {
      Compile("[T] " + c.line + " STAYDEF");
      ASSERT_EQ(MacroCommands.count, 2) << c.line;
      EXPECT_EQ(Fields(Command(0)), c.fields) << c.line;
      EXPECT_EQ(Command(1).opcode, 81) << c.line;
    }
  }
};

}  // namespace compile_fixture
