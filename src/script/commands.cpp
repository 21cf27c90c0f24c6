#include "script/commands.h"

int16_t* MacroIntField(MacroCommand& command, MacroField field) {
  switch (field) {
    case MacroField::A: return &command.A;
    case MacroField::B: return &command.B;
    case MacroField::C: return &command.C;
    case MacroField::D: return &command.D;
    case MacroField::E: return &command.E;
    case MacroField::F: return &command.F;
    case MacroField::G: return &command.G;
    default: return nullptr;
  }
}

char* MacroTextField(MacroCommand& command, MacroField field) {
  if (field == MacroField::S1) return command.s1;
  if (field == MacroField::S2) return command.s2;
  return nullptr;
}

const char* MacroFieldName(MacroField field) {
  switch (field) {
    case MacroField::A: return "A";
    case MacroField::B: return "B";
    case MacroField::C: return "C";
    case MacroField::D: return "D";
    case MacroField::E: return "E";
    case MacroField::F: return "F";
    case MacroField::G: return "G";
    case MacroField::R: return "R";
    case MacroField::S1: return "s1";
    case MacroField::S2: return "s2";
    case MacroField::Mode: return "mode";
    case MacroField::None: break;
  }
  return "-";
}
