// The commands of control: conditionals, arithmetic on the game variables, waiting,
// starting, stopping and blocking macros, destructors and the input lock.
#include <cstdlib>
#include <cstring>

#include "scene/verbs.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/validate.h"
#include "script/variables.h"
#include "shell/input.h"
#include "shell/names.h"

DelayedMacroData DelayedMacro;
int (*MacroRandomSource)() = std::rand;

namespace {

static_assert(FindMacroCommandShape("ACTIVEMACRO")->number == opcode::ACTIVEMACRO);
static_assert(FindMacroCommandShape("LET")->number == opcode::LET);
static_assert(FindMacroCommandShape("DEACTIVESELF")->number == opcode::DEACTIVESELF);
static_assert(FindMacroCommandShape("ACTIVEMACROAT")->number == opcode::ACTIVEMACROAT);
static_assert(FindMacroCommandShape("INC")->number == opcode::INC);
static_assert(FindMacroCommandShape("WAITWHILE")->number == opcode::WAITWHILE);
static_assert(FindMacroCommandShape("UNLOCK")->number == opcode::UNLOCK);
static_assert(FindMacroCommandShape("OUTMACRO")->number == opcode::OUTMACRO);
static_assert(FindMacroCommandShape("NORMALMACRO")->number == opcode::NORMALMACRO);
static_assert(FindMacroCommandShape("AUTOINCRANGE")->number == opcode::AUTOINCRANGE);
static_assert(FindMacroCommandShape("LOCK")->number == opcode::LOCK);
static_assert(FindMacroCommandShape("INCC")->number == opcode::INCC);
static_assert(FindMacroCommandShape("DONOTHING")->number == opcode::DONOTHING);
static_assert(FindMacroCommandShape("PAUSE")->number == opcode::PAUSE);
static_assert(FindMacroCommandShape("MACRODESTRUCTOR")->number == opcode::MACRODESTRUCTOR);
static_assert(FindMacroCommandShape("BLOCKMACRO")->number == opcode::BLOCKMACRO);
static_assert(FindMacroCommandShape("UNBLOCKMACRO")->number == opcode::UNBLOCKMACRO);
static_assert(FindMacroCommandShape("RANDOM")->number == opcode::RANDOM);
static_assert(FindMacroCommandShape("DEACTIVEMACRO")->number == opcode::DEACTIVEMACRO);
static_assert(FindMacroCommandShape("REACTIVESELF")->number == opcode::REACTIVESELF);
static_assert(FindMacroCommandShape("ANYKEY")->number == opcode::ANYKEY);

// Wrapping 16-bit arithmetic, as the scripts were written for.
int16_t Wrap(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// A condition over an index that did not resolve cannot hold.
void Test(int16_t macro, bool holds) {
  // When the condition holds, pc is left alone and the step moves on to the first command of the
  // block.
  if (!holds) SkipConditional(macro);
}

void If(int16_t macro, MacroCommand& cmd) {
  // The index is checked first, so ReadVariable is not reached with a bad one. The other handlers
  // here keep the same order.
  Test(macro, ValidVariable(cmd.C) && ReadVariable(cmd.C) == cmd.A);
}

void Iff(int16_t macro, MacroCommand& cmd) {
  bool holds = false;
  if (ValidVariable(cmd.C)) {
    const int16_t v = ReadVariable(cmd.C);
    // D picks the comparison, with the variable on the left: for a variable of 5 and A of 3, D 0
    // holds while 1 and 2 skip the block.
    switch (cmd.D) {
      case 0: holds = v > cmd.A; break;
      case 1: holds = v == cmd.A; break;
      case 2: holds = v < cmd.A; break;
      default: break;  // an operator word the compiler did not know
    }
  }
  Test(macro, holds);
}

void IfAnswer(int16_t macro, MacroCommand& cmd) {
  Test(macro, ValidAnswerGroup(cmd.C) && GroupAnswers[size_t(cmd.C)] == cmd.A);
}

// Both tests include the limit itself: with A at 320, an x of 320 satisfies this one and the next.
void IfMouseXM(int16_t macro, MacroCommand& cmd) { Test(macro, GameMousePoint.x <= cmd.A); }
void IfMouseXW(int16_t macro, MacroCommand& cmd) { Test(macro, GameMousePoint.x >= cmd.A); }
// Reached when the block's condition held, since a failed one steps past it. It does nothing but
// must be registered, or every such block would end in the unknown-command report.
void EndIf(int16_t, MacroCommand&) {}

void Let(int16_t, MacroCommand& cmd) {
  if (!ValidVariable(cmd.B)) return;
  // E decides what A means. With A 7 and B 3, E 0 writes the number 7 to variable 3, while any
  // other E copies variable 7 into it. A bad index on either side leaves the target unchanged.
  if (cmd.E) {
    if (!ValidVariable(cmd.A)) return;
    WriteVariable(cmd.B, ReadVariable(cmd.A));
  } else {
    WriteVariable(cmd.B, cmd.A);
  }
}

void Inc(int16_t, MacroCommand& cmd) {
  if (ValidVariable(cmd.B)) WriteVariable(cmd.B, Wrap(ReadVariable(cmd.B) + 1));
}

void IncC(int16_t, MacroCommand& cmd) {
  if (ValidVariable(cmd.B)) WriteVariable(cmd.B, Wrap(ReadVariable(cmd.B) + cmd.A));
}

void Random(int16_t, MacroCommand& cmd) {
  if (!ValidVariable(cmd.A)) return;
  // An empty range (C below B) has only its lower bound to give.
  if (cmd.C < cmd.B) {
    WriteVariable(cmd.A, cmd.B);
    return;
  }
  // Both bounds can come up: B 1 and C 6 give a span of 6, and a source value of 20 leaves 2, so 3
  // is written. The check above also keeps the span from being 0, which would divide by zero. The
  // unsigned remainder cannot be negative.
  const int32_t span = int32_t(cmd.C) - cmd.B + 1;
  WriteVariable(cmd.A, Wrap(cmd.B + int32_t(uint32_t(MacroRandomSource()) % uint32_t(span))));
}

void AutoIncRange(int16_t, MacroCommand& cmd) {
  // The game tick writes through this index on the timer thread: never hand it a stale one.
  if (!ValidVariable(cmd.C)) return;
  // The variable starts at the lower bound. The index is assigned last, after the bounds that go
  // with it.
  WriteVariable(cmd.C, cmd.A);
  AutoIncrement.minimum = cmd.A;
  AutoIncrement.maximum = cmd.B;
  AutoIncrement.index = cmd.C;
}

void WaitWhile(int16_t macro, MacroCommand& cmd) {
  // The variable is read again at every pass, so something else has to change it before the macro
  // can go on. A bad index does not wait at all.
  if (ValidVariable(cmd.B) && ReadVariable(cmd.B) == cmd.A) RepeatCommand(macro);
}

void DoNothing(int16_t macro, MacroCommand& cmd) {
  // The slot is indexed without a check, here and in the handlers below, because ExecMacroCommand
  // has already tested the macro number before it calls a handler.
  int16_t& countdown = MacroRunState.slot[size_t(macro)].countdown;
  // -1 means that no wait is running, so A is loaded only on the first pass. With A 2, the passes
  // leave 1, then 0, and the third moves on; A 0 moves on at once.
  if (countdown == -1) countdown = cmd.A;
  if (countdown >= 1) {
    --countdown;
    RepeatCommand(macro);
  } else {
    // Back to -1, so that the next DONOTHING of this macro loads its own count.
    countdown = -1;
  }
}

void Pause(int16_t macro, MacroCommand&) {
  // This runs again on every repeat, so macros started during the pause are stopped as well. They
  // are only made inactive: no destructor is started, and nothing here resumes them after the
  // pause.
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
    if (i != macro) Macros.m[size_t(i)].active = 0;
  if (GetLastKey() != 13) RepeatCommand(macro);
}

void AnyKey(int16_t, MacroCommand& cmd) {
  if (!ValidVariable(cmd.A)) return;
  MouseButtons();  // a look at the buttons, as the words below are read
  // This is a single look, not a wait: the macro moves on with 1 or 0 in the variable, and a
  // script that wants to wait has to execute the command again.
  const bool any = GetLastKey() != 0 || InputState.left != 0 || InputState.right != 0;
  WriteVariable(cmd.A, any ? 1 : 0);
}

// The start also moves currentMacro, so under RunMacroToEnd the loop follows the new macro, or
// leaves if none could be started.
void ActiveMacro(int16_t, MacroCommand& cmd) { StartEventMacro(cmd.s1); }

void ActiveMacroAt(int16_t, MacroCommand& cmd) {
  // There is a single delayed start, so a second one replaces the first even if that is still
  // counting. The name is looked up only when the count is reached.
  CopyText(DelayedMacro.name, cmd.s1);
  DelayedMacro.count = cmd.A;
  DelayedMacro.frames = 0;
  DelayedMacro.armed = 1;
}

// The first macro of the name, blocked or not; -1 when none.
int16_t FirstNamed(const char* name) {
  // Unlike StartMacro, this ignores blocked. Where two macros share a name and the first is
  // blocked, the two searches settle on different slots.
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
    if (std::strcmp(Macros.m[size_t(i)].name, name) == 0) return i;
  return -1;
}

void DeactiveMacro(int16_t, MacroCommand& cmd) {
  const int16_t i = FirstNamed(cmd.s1);
  // Clearing active skips what EndMacro does: the hero's standing pose and takeActive are left as
  // they are. The same goes for DEACTIVESELF.
  if (i >= 0) Macros.m[size_t(i)].active = 0;
}

void DeactiveSelf(int16_t macro, MacroCommand&) { Macros.m[size_t(macro)].active = 0; }

void ReactiveSelf(int16_t macro, MacroCommand&) {
  Macro& m = Macros.m[size_t(macro)];
  MacroRunEntry& run = MacroRunState.slot[size_t(macro)];
  // For a macro that begins at 40, pc is set to 39 and the step brings it to 40. The three resets
  // below are those of NewRun in the executor, which cannot be called from here; the two should
  // stay alike.
  m.pc = int16_t(m.first - 1);  // the step's own advance lands on the first command
  ++run.run;                    // a new run: the earlier one's actions no longer count
  run.pending = 0;
  run.countdown = -1;
}

void SetBlocked(const char* name, uint8_t blocked) {
  // "ALL" is taken before any name lookup and covers the calling macro too. Blocking does not stop
  // a macro that is already active; it only keeps StartMacro from choosing it.
  if (std::strcmp(name, "ALL") == 0) {
    for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
      MacroRunState.slot[size_t(i)].blocked = blocked;
    return;
  }
  const int16_t i = FirstNamed(name);
  if (i >= 0) MacroRunState.slot[size_t(i)].blocked = blocked;
}

void BlockMacro(int16_t, MacroCommand& cmd) { SetBlocked(cmd.s1, 1); }
void UnblockMacro(int16_t, MacroCommand& cmd) { SetBlocked(cmd.s1, 0); }

void MacroDestructor(int16_t macro, MacroCommand& cmd) {
  MacroRunEntry& run = MacroRunState.slot[size_t(macro)];
  CopyText(run.destructorName, cmd.s1);
  // The name stays with the slot over restarts until ResetMacroRunState clears this flag.
  // StopOtherMacros reads it, and only for a macro that has run OUTMACRO.
  run.customDestructor = 1;
}

void OutMacro(int16_t macro, MacroCommand&) {
  // The two fields are separate: OUTMACRO sets both, but a later LOCK takes the input back while
  // the macro can still be ended by StopOtherMacros.
  Macros.m[size_t(macro)].outMacro = 1;
  Macros.m[size_t(macro)].unlocked = 1;
}
void NormalMacro(int16_t macro, MacroCommand&) {
  Macros.m[size_t(macro)].outMacro = 0;
  Macros.m[size_t(macro)].unlocked = 0;
}
void Unlock(int16_t macro, MacroCommand&) { Macros.m[size_t(macro)].unlocked = 1; }
void Lock(int16_t macro, MacroCommand&) { Macros.m[size_t(macro)].unlocked = 0; }

}  // namespace

void StepDelayedMacro() {
  if (!DelayedMacro.armed) return;
  // A count of 0 or less is never reached: such a start never comes.
  if (DelayedMacro.frames >= DelayedMacro.count) return;
  // With a count of 3, the first two calls only count and the third starts the macro.
  if (++DelayedMacro.frames != DelayedMacro.count) return;
  // Disarmed whether or not the start succeeds, so a macro that is blocked at that moment is not
  // tried again.
  DelayedMacro.armed = 0;
  StartEventMacro(DelayedMacro.name);
}

// INCLUDE has no handler: executing it is reported like any unknown command.
void RegisterFlowCommands(MacroHandlerTable& t) {
  // The five conditionals entered first are the ones OpensConditional lists; a new one has to be
  // added in both places.
  t[opcode::IF] = If;
  t[opcode::IFF] = Iff;
  t[opcode::IFANSWER] = IfAnswer;
  t[opcode::IFMOUSEXM] = IfMouseXM;
  t[opcode::IFMOUSEXW] = IfMouseXW;
  t[opcode::ENDIF] = EndIf;
  t[opcode::LET] = Let;
  t[opcode::INC] = Inc;
  t[opcode::INCC] = IncC;
  t[opcode::RANDOM] = Random;
  t[opcode::AUTOINCRANGE] = AutoIncRange;
  t[opcode::WAITWHILE] = WaitWhile;
  t[opcode::DONOTHING] = DoNothing;
  t[opcode::PAUSE] = Pause;
  t[opcode::ANYKEY] = AnyKey;
  t[opcode::ACTIVEMACRO] = ActiveMacro;
  t[opcode::ACTIVEMACROAT] = ActiveMacroAt;
  t[opcode::DEACTIVEMACRO] = DeactiveMacro;
  t[opcode::DEACTIVESELF] = DeactiveSelf;
  t[opcode::REACTIVESELF] = ReactiveSelf;
  t[opcode::BLOCKMACRO] = BlockMacro;
  t[opcode::UNBLOCKMACRO] = UnblockMacro;
  t[opcode::MACRODESTRUCTOR] = MacroDestructor;
  t[opcode::OUTMACRO] = OutMacro;
  t[opcode::NORMALMACRO] = NormalMacro;
  t[opcode::UNLOCK] = Unlock;
  t[opcode::LOCK] = Lock;
}
