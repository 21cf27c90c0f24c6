// Common set-up of the executor and command tests: fresh macro tables filled directly, a
// frame driver that steps the macros as the game loop's macro pass does, and a "mark"
// command that records which macro ran it in which frame.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/textreader.h"
#include "scene/hero.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "script/variables.h"
#include "shell/names.h"
#include "shell/shell_fixture.h"

namespace macro_fixture {

// Numbers no keyword uses, for the test's own commands.
inline constexpr uint16_t kMark = 31;    // records (frame, macro, A)
inline constexpr uint16_t kAction = 36;  // starts action A for its macro, mode as given

struct MarkRecord {
  int frame;
  int16_t macro;
  int16_t a;
  bool operator==(const MarkRecord&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const MarkRecord& r) {
  return o << "{frame " << r.frame << ", macro " << r.macro << ", A " << r.a << "}";
}

inline int currentFrame = 0;
inline std::vector<MarkRecord> marks;
inline std::vector<MacroOwner> actionOwners(8);

inline void MarkHandler(int16_t macro, MacroCommand& cmd) {
  marks.push_back({currentFrame, macro, cmd.A});
}
inline void ActionHandler(int16_t macro, MacroCommand& cmd) {
  actionOwners.at(size_t(cmd.A)) = AddPendingAction(macro, cmd.mode);
}

// One command, its fields given by name.
struct Cmd {
  uint16_t op;
  const char* s1 = "";
  int16_t A = 0, B = 0, C = 0, D = 0, E = 0;
  char mode = 0;
  const char* s2 = "";
};
inline Cmd Mark(int16_t a) { return {kMark, "", a}; }
inline Cmd Action(int16_t a, char mode) { return {.op = kAction, .A = a, .mode = mode}; }

// The script text compiled as the scene loader compiles a scene's script, into fresh macro
// tables; and then macro `start` started, the script's only one.
inline void CompileScript(const std::string& text) {
  Renew(Macros);
  Renew(MacroCommands);
  Renew(MacroRunState);
  std::string script = text;
  // Put back even when the compile ends the game (a data error), so that no later read
  // goes into the freed text.
  struct Restore {
    decltype(TextReader) saved = TextReader;
    ~Restore() { TextReader = saved; }
  } restore;
  TextReader.buffer = script.data();
  TextReader.length = int32_t(script.size());
  TextReader.cursor = 0;
  CompileMacroText();
}
inline void CompileScriptAndStart(const std::string& text, const char* start) {
  CompileScript(text);
  ASSERT_EQ(Macros.count, 1) << text;
  ASSERT_TRUE(StartEventMacro(start));
}

class MacroTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    Renew(DelayedMacro);
    Renew(PlayScreen);
    Renew(HeroMotion);
    GroupAnswers.fill(0);
    GameMousePoint.x = 0;
    GameMousePoint.y = 0;
    Renew(Persons);
    Renew(AnswerGroups);
    Renew(GameVariableTable);
    Renew(AutoIncrement);
    GameVariableTable.count = 20;
    InstallMacroHandlers();
    MacroHandlers[kMark] = MarkHandler;
    MacroHandlers[kAction] = ActionHandler;
    MacroRandomSource = std::rand;
    currentFrame = 0;
    marks.clear();
    actionOwners.assign(8, MacroOwner{});
  }
  void TearDown() override {
    InstallMacroHandlers();
    MacroRandomSource = std::rand;
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    Renew(GameVariableTable);
    Renew(AutoIncrement);
    ShellTest::TearDown();
  }

  // Appends a macro of these commands to the scene's tables; its slot.
  static int16_t AddMacro(const char* name, const std::vector<Cmd>& commands) {
    const int16_t slot = Macros.count++;
    Macro& m = Macros.m[size_t(slot)];
    CopyText(m.name, name);
    m.first = MacroCommands.count;
    m.count = int16_t(commands.size());
    for (const Cmd& c : commands) {
      MacroCommand& out = MacroCommands.c[size_t(MacroCommands.count++)];
      out.opcode = c.op;
      CopyText(out.s1, c.s1);
      CopyText(out.s2, c.s2);
      out.A = c.A;
      out.B = c.B;
      out.C = c.C;
      out.D = c.D;
      out.E = c.E;
      out.mode = c.mode;
    }
    return slot;
  }

  // The script text as macro `name`, compiled as the scene loader would and started.
  static void Compile(const std::string& lines, const char* name = "M") {
    CompileScriptAndStart(std::string("[") + name + "] " + lines, name);
  }
  // Compiles the script and runs its first command.
  static void RunOne(const std::string& lines, const char* name = "M") {
    Compile(lines, name);
    Frame();
  }

  // The game loop's macro pass: every active and enabled macro once, in slot order.
  static void Frame() {
    ++currentFrame;
    for (int16_t i = 0; i < Macros.count; ++i)
      if (Macros.m[size_t(i)].active && MacroRunState.slot[size_t(i)].enabled) ExecMacroCommand(i);
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  static bool Active(int16_t slot) { return Macros.m[size_t(slot)].active != 0; }
  static MacroRunEntry& Run(int16_t slot) { return MacroRunState.slot[size_t(slot)]; }
  static int16_t& Var(int16_t index) { return GameVariableTable.values[size_t(index)]; }
  // The frames in which macro `slot` ran a mark with value a.
  static std::vector<int> FramesOf(int16_t slot, int16_t a) {
    std::vector<int> out;
    for (const MarkRecord& r : marks)
      if (r.macro == slot && r.a == a) out.push_back(r.frame);
    return out;
  }
  static std::vector<int16_t> MarkValues() {
    std::vector<int16_t> out;
    for (const MarkRecord& r : marks) out.push_back(r.a);
    return out;
  }
};

}  // namespace macro_fixture
