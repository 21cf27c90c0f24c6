// The macro compiler over any bytes, against a small fixed scene: it must end (a complete
// table, or one of its two reports through the exit path), never read past the text or
// write past a field or table, and leave tables that hold together.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/textreader.h"
#include "platform/fake/fake.h"
#include "platform/process.h"
#include "script/commands.h"
#include "script/compile_scene.h"
#include "script/macros.h"

namespace {

// One name or more of every kind; the empty slots stay unnamed.
bool Prepare() {
  compile_scene::FillScene({
      .persons = {"Ann", "Bob"},
      .elements = {"DOOR", "Table", "lamp"},
      .animas = {"Fire", "Smoke"},
      .shadows = {"Shade"},
      .faces = {"", "", "Cat"},
      .lines = {0, 200},
      .groups = {0, 600},
      .samples = {"", "BIRD.SND"},
      .areas = {{"EXIT", 0}, {"EXIT", 1}},
      .insertion = "WAVE",
      .variables = {"SCRATCH", "X", "Y"},
  });
  return true;
}

bool Terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void Check() {
  if (Macros.count < 0 || Macros.count > kMaxMacros) __builtin_trap();
  if (MacroCommands.count < 0 || MacroCommands.count >= kMaxMacroCommands) __builtin_trap();
  int32_t next = 0;
  for (int16_t i = 0; i < Macros.count; ++i) {
    const Macro& m = Macros.m[size_t(i)];
    if (!Terminated(m.name, sizeof m.name)) __builtin_trap();
    // Macros follow each other: each starts where the one before it ended.
    if (m.first != next || m.count < 0) __builtin_trap();
    next = m.first + m.count;
  }
  if (next != MacroCommands.count) __builtin_trap();
  for (int16_t i = 0; i < MacroCommands.count; ++i) {
    const MacroCommand& c = MacroCommands.c[size_t(i)];
    if (!MacroCommandShapeOf(c.opcode)) __builtin_trap();
    if (!Terminated(c.s1, sizeof c.s1) || !Terminated(c.s2, sizeof c.s2)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  if (size > static_cast<size_t>(kTextBufferSize)) return 0;
  // A block of exactly the text's size, so a read past its end is caught.
  std::vector<char> text(data, data + size);
  TextReaderData saved = TextReader;
  TextReader.buffer = text.data();
  TextReader.length = static_cast<int32_t>(text.size());
  TextReader.cursor = 0;
  bool ended = false;
  try {
    CompileMacroText();
  } catch (const platform::ProcessExit& e) {
    // "Brak If do EndIf" or the overflow report, both failures.
    if (e.code != 1) __builtin_trap();
    ended = true;
  }
  if (!ended) Check();
  if (TextReader.cursor < 0 || TextReader.cursor > TextReader.length) __builtin_trap();
  fake::Stdout().clear();
  TextReader = saved;
  return 0;
}
