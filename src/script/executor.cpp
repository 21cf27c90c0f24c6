/*
 * Steps the scene's macros one command at a time and keeps the state that lets them wait, restart
 * and stop. A step reads the command at the macro's pc, passes it to the handler table by opcode
 * and then adds one to pc, so handlers steer by changing pc before that addition. Waiting goes
 * through the slot's enabled and pending fields: an action takes an owner when it starts and hands
 * it back when it ends. The owner carries a run number, which each new run changes, so answers to
 * an earlier run are dropped. Starting by name records the slot in currentMacro, which the
 * run-to-end loop follows.
 */
#include "script/executor.h"

#include <algorithm>
#include <cstring>

#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "scene/hero.h"
#include "script/commands.h"
#include "script/gameloop.h"
#include "script/validate.h"
#include "shell/input.h"
#include "shell/names.h"

MacroRunStateData MacroRunState;

namespace {

// These tie the opcode constants to the command table at compile time: a command renumbered in one
// place only stops the build instead of reaching the wrong handler.
static_assert(FindMacroCommandShape("SETPOSITION")->number == opcode::SETPOSITION);
static_assert(FindMacroCommandShape("INITFIRST")->number == opcode::INITFIRST);
static_assert(FindMacroCommandShape("WALKTO")->number == opcode::WALKTO);
static_assert(FindMacroCommandShape("RUNINSERTION")->number == opcode::RUNINSERTION);
static_assert(FindMacroCommandShape("IFANSWER")->number == opcode::IFANSWER);
static_assert(FindMacroCommandShape("ENDIF")->number == opcode::ENDIF);
static_assert(FindMacroCommandShape("PUNDERP")->number == opcode::PUNDERP);
static_assert(FindMacroCommandShape("PUNDERE")->number == opcode::PUNDERE);
static_assert(FindMacroCommandShape("WALKTODIR")->number == opcode::WALKTODIR);
static_assert(FindMacroCommandShape("IF")->number == opcode::IF);
static_assert(FindMacroCommandShape("IFMOUSEXM")->number == opcode::IFMOUSEXM);
static_assert(FindMacroCommandShape("IFMOUSEXW")->number == opcode::IFMOUSEXW);
static_assert(FindMacroCommandShape("STAY")->number == opcode::STAY);
static_assert(FindMacroCommandShape("IFF")->number == opcode::IFF);
static_assert(FindMacroCommandShape("INCLUDE")->number == opcode::INCLUDE);
static_assert(FindMacroCommandShape("ROTATETO")->number == opcode::ROTATETO);

MacroHandlerTable DefaultMacroHandlers() {
  // The table starts out all null, so an opcode that no group fills stays null and ends up in
  // ReportUnhandled.
  MacroHandlerTable table{};
  RegisterFlowCommands(table);
  RegisterSceneControlCommands(table);
  RegisterTalkSoundCommands(table);
  RegisterHeroCommands(table);
  RegisterActionCommands(table);
  RegisterAnimaCommands(table);
  RegisterElementCommands(table);
  RegisterShadowCommands(table);
  return table;
}

bool NameIs(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The commands the scene holds; the table's own size bounds a count it was never meant to
// reach.
int16_t CommandCount() {
  return std::clamp<int16_t>(MacroCommands.count, 0, kMaxMacroCommands);
}

// This list has to agree with the handlers that call SkipConditional. A conditional missing here
// would not raise the depth there, and its ENDIF would close the outer block too early.
bool OpensConditional(uint16_t op) {
  return op == opcode::IF || op == opcode::IFF || op == opcode::IFANSWER ||
         op == opcode::IFMOUSEXM || op == opcode::IFMOUSEXW;
}

// The macro ran past its last command (or its skip found no end): it goes idle.
void EndMacro(int16_t n) {
  Macros.m[n].active = 0;
  // Only the macro that owns the last TAKE may clear this; another macro ending leaves it alone.
  if (MacroRunState.takeOwner == n) MacroRunState.takeActive = 0;
  const MacroRunEntry& run = MacroRunState.slot[n];
  // A walk of the hero that was the macro's last word leaves him standing.
  if (run.lastOpcode == opcode::WALKTO && run.lastCommand >= 0 &&
      run.lastCommand < CommandCount() &&
      NameIs(MacroCommands.c[run.lastCommand].s1, "VOSK"))
    ShowHeroStanding(HeroMotion.poseSet);
}

void ReportUnhandled(uint16_t op, int16_t macro) {
  ScreenPrintf(0, 300, "Nierozpoznana komenda : %d w %d\n", int32_t(op), int32_t(macro));
  WaitKey();
}

// A new run of the slot: whatever its earlier run started no longer counts.
void NewRun(int16_t n) {
  MacroRunEntry& run = MacroRunState.slot[n];
  // Owners are compared by this number, so raising it cuts off every action still out from the
  // earlier run. That is why pending can go straight to 0: those actions will not subtract from it
  // later.
  ++run.run;
  run.pending = 0;
  run.countdown = -1;
}

}  // namespace

MacroHandlerTable MacroHandlers = DefaultMacroHandlers();

void InstallMacroHandlers() { MacroHandlers = DefaultMacroHandlers(); }

// ---------------------------------------------------------------- stepping

void ExecMacroCommand(int16_t n) {
  if (!ValidMacro(n)) return;
  Macro& m = Macros.m[n];
  MacroRunEntry& run = MacroRunState.slot[n];
  // The flag is cleared before the end test, so it lasts no longer than until this macro's next
  // step, even when that step only ends it.
  run.takeFlag = 0;

  const int32_t pc = m.pc;
  // With first 40 and count 3, the commands 40, 41 and 42 run and a pc of 43 ends the macro. The
  // other two tests keep the index inside the loaded commands.
  if (pc - m.first >= m.count || pc < 0 || pc >= CommandCount()) {
    EndMacro(n);
    return;
  }
  MacroCommand& cmd = MacroCommands.c[pc];
  // Leaving these two out lets EndMacro see a WALKTO that closes an IF block: after WALKTO, ENDIF
  // the last opcode is still WALKTO. The note is made before the restore check, so a command left
  // out is recorded too.
  if (cmd.opcode != opcode::ENDIF && cmd.opcode != opcode::IF) {
    run.lastOpcode = int16_t(cmd.opcode);
    run.lastCommand = int16_t(pc);
  }

  const bool leftOut = RestoreModeLeavesOut(n, cmd) && cmd.opcode != opcode::INITFIRST;
  if (!leftOut) {
    // The bound comes first because the opcode is scene data and a larger one would index past the
    // table.
    MacroHandler handler = cmd.opcode <= kHighestOpcode ? MacroHandlers[cmd.opcode] : nullptr;
    if (handler)
      handler(n, cmd);
    else
      ReportUnhandled(cmd.opcode, n);
  }
  // This happens for commands left out or unknown as well, so neither can hold the macro up. After
  // RepeatCommand it restores the same pc; after SkipConditional it steps over the ENDIF.
  ++m.pc;
}

void RunMacroToEnd(const char* name, YieldFn yield) {
  StartEventMacro(name);
  for (;;) {
    // Read afresh on each pass: when a command starts another macro, the loop goes on with that
    // one and does not come back to the first. A failed start leaves -1 here.
    const int16_t n = MacroRunState.currentMacro;
    if (!ValidMacro(n) || !Macros.m[n].active) return;
    const int16_t pc = Macros.m[n].pc;
    ExecMacroCommand(n);
    // A command that waits for the world repeats; only the frame step and the message
    // pump move the world on, so let them run before trying again.
    const bool repeated =
        MacroRunState.currentMacro == n && Macros.m[n].active && Macros.m[n].pc == pc;
    // An unchanged pc on the same active macro is taken as a repeat. When yield asks to leave, the
    // macro stays active at its pc. With a null yield the command is simply tried again at once.
    if (repeated && yield && yield()) return;
  }
}

void ResetMacroRunState() {
  // All slots are covered, not just the first Macros.count, so nothing carries over into a scene
  // with more macros. The run numbers are raised rather than zeroed, since a zeroed one could
  // match an owner still held from before.
  for (int16_t i = 0; i < kMaxMacros; ++i) {
    Macros.m[i].active = 0;
    MacroRunEntry& run = MacroRunState.slot[i];
    NewRun(i);
    run.enabled = 1;
    run.customDestructor = 0;
    run.blocked = 0;
    run.takeFlag = 0;
  }
  DelayedMacro.armed = 0;
}

void RepeatCommand(int16_t macro) {
  // This only cancels the addition at the end of ExecMacroCommand, so it belongs inside a handler
  // and at most once per step. In between, pc may stand one before the macro's first command.
  if (ValidMacro(macro)) --Macros.m[macro].pc;
}

void SkipConditional(int16_t macro) {
  if (!ValidMacro(macro)) return;
  Macro& m = Macros.m[macro];
  const int16_t limit = CommandCount();
  // The depth starts at 1 for the conditional that failed. With IF at 10, IFF at 11 and ENDIF at
  // 12 and 13, it goes to 2, back to 1 and then 0, so pc becomes 13 and the step leaves it at 14.
  int32_t depth = 1;
  for (int32_t pc = m.pc + 1; pc < limit; ++pc) {
    const uint16_t op = MacroCommands.c[pc].opcode;
    if (OpensConditional(op)) {
      ++depth;
    } else if (op == opcode::ENDIF && --depth == 0) {
      m.pc = int16_t(pc);  // the step moves past it
      return;
    }
  }
  // No matching ENDIF before the scene's last command: what lies beyond is left over
  // from earlier scenes.
  EndMacro(macro);
}

bool RestoreModeLeavesOut(int16_t macro, const MacroCommand& cmd) {
  if (!MacroRunState.restoreFlag || !ValidMacro(macro) || !NameIs(Macros.m[macro].name, "INIT"))
    return false;
  // The person sits in a different operand for each command, hence the separate cases. STAY and
  // ROTATETO name no person and are left out whatever their operands.
  switch (cmd.opcode) {
    case opcode::SETPOSITION:
    case opcode::WALKTO: return cmd.C == kHeroPerson;
    case opcode::INITFIRST:
    case opcode::RUNINSERTION: return cmd.B == kHeroPerson;
    case opcode::WALKTODIR: return cmd.D == kHeroPerson;
    case opcode::PUNDERP:
    case opcode::PUNDERE: return cmd.A == kHeroPerson;
    case opcode::STAY:
    case opcode::ROTATETO: return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- waiting for actions

MacroOwner AddPendingAction(int16_t macro, char mode) {
  if (!ValidMacro(macro)) return {};
  MacroRunEntry& run = MacroRunState.slot[macro];
  // Actions are counted in either mode, so a later '-' waits for the earlier ones too: one started
  // without it and one with it give pending 2, and both must end before the macro goes on.
  ++run.pending;
  if (mode == '-') run.enabled = 0;
  return {macro, run.run};
}

MacroOwner OwnerOf(int16_t macro) {
  if (!ValidMacro(macro)) return {};
  return {macro, MacroRunState.slot[macro].run};
}

void ReleaseOwner(MacroOwner owner, bool counted) {
  if (owner.macro < 0 || owner.macro >= kMaxMacros) return;
  MacroRunEntry& run = MacroRunState.slot[owner.macro];
  // An action started in run 4 that ends after a restart finds run 5 here and must neither lower
  // the new count nor wake the new run.
  if (run.run != owner.run) return;
  if (counted) --run.pending;
  // An uncounted release enables the macro at once, even while counted actions are still pending.
  if (!counted || run.pending <= 0) run.enabled = 1;
}

// ---------------------------------------------------------------- starting and stopping

bool StartMacro(const char* name) {
  MacroRunState.currentMacro = -1;
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i) {
    Macro& m = Macros.m[i];
    MacroRunEntry& run = MacroRunState.slot[i];
    // A blocked macro does not end the search, so a later unblocked one of the same name is
    // started instead.
    if (run.blocked || !NameIs(m.name, name)) continue;
    m.active = 1;
    m.pc = m.first;
    NewRun(i);
    run.takeFlag = 0;
    MacroRunState.currentMacro = i;
    return true;
  }
  return false;
}

bool StartEventMacro(const char* name) {
  if (!StartMacro(name)) return false;
  // StartMacro leaves enabled as it was, so a macro stopped in the middle of a wait would start
  // but never be stepped by the game loop without this.
  MacroRunState.slot[MacroRunState.currentMacro].enabled = 1;
  return true;
}

bool MacroExists(const char* name) {
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
    if (NameIs(Macros.m[i].name, name)) return true;
  return false;
}

bool AnyMacroTakeFlagSet() {
  // Slots are tested whether or not their macro is active, so a flag left on a stopped macro still
  // counts.
  return std::any_of(MacroRunState.slot.begin(), MacroRunState.slot.end(),
                     [](const MacroRunEntry& r) { return r.takeFlag != 0; });
}

void StopOtherMacros(int16_t keep) {
  HeroMotion.turnAtWaypoints = HeroMotion.turnAtWaypointsSaved;
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i) {
    Macro& m = Macros.m[i];
    if (!m.outMacro || !m.active || i == keep) continue;
    HeroMotion.frameDelay = 5;
    m.active = 0;
    // Cleared along with active, so the macro is not taken for an out-macro on its next start
    // unless it runs OUTMACRO again.
    m.outMacro = 0;
    const MacroRunEntry& run = MacroRunState.slot[i];
    char destructor[kMacroNameSize];
    if (run.customDestructor) {
      CopyText(destructor, run.destructorName);
    } else {
      // Without a name of its own, a macro DOOR gets the destructor "~DOOR". If no unblocked macro
      // has that name, nothing starts.
      CopyText(destructor, "~");
      AppendText(destructor, m.name);
    }
    StartEventMacro(destructor);
  }
}

bool MacrosLockInput() {
  // Only active is tested, so a macro that is waiting for an action still locks the input.
  for (int16_t i = 0; i < Macros.count && i < kMaxMacros; ++i)
    if (Macros.m[i].active && !Macros.m[i].unlocked) return true;
  return false;
}

// ---------------------------------------------------------------- the hero and overlays

void TurnHeroForMacro(const char* directionName, int16_t macro) {
  // The old pose, facing and walking state are saved first because FaceHeroByName changes them,
  // and TurnHero needs both ends of the turn.
  const int16_t oldPoseSet = HeroMotion.poseSet;
  const int16_t oldFacing = HeroMotion.facing;
  const uint8_t wasWalking = HeroMotion.walking;
  // The variant a walk's turn would take; FaceHeroByName below ends the walk.
  const uint8_t firstVariant = HeroTurnVariantFirst();

  const size_t length = std::strlen(directionName);
  if (length > 0 && directionName[length - 1] == '*') {
    char name[kCommandTextSize] = {};
    // For "RU*" the length is 3 and two characters are copied, giving "RU". The zeroed buffer
    // supplies the terminator, and the limit keeps room for it.
    std::memcpy(name, directionName, std::min(length - 1, sizeof name - 1));
    FaceHeroByName(name, 0);
  } else if (!HeroMotion.shownInScene) {
    FaceHeroByName(directionName, 1);
  } else {
    FaceHeroByName(directionName, 0);
    TurnHero(HeroMotion.poseSet, HeroMotion.facing, oldPoseSet, oldFacing, firstVariant);
    if (HeroMotion.turning) {
      // kNoWaitingMacro fails this test, so the turn gets an empty owner and its end wakes nobody.
      // A valid macro waits just as after AddPendingAction with '-'.
      if (ValidMacro(macro)) {
        MacroRunEntry& run = MacroRunState.slot[macro];
        run.enabled = 0;
        ++run.pending;
        HeroMotion.turnOwner = {macro, run.run};
      } else {
        HeroMotion.turnOwner = {};
      }
    } else if (wasWalking) {
      FaceHeroByName(directionName, 1);
    }
  }

  const int16_t shadow = FindSprite(HeroMotion.insertionShadowObject);
  if (HeroMotion.insertionShadowObject != 0 && shadow >= 0 &&
      ScreenObjectList.Objects[size_t(shadow)].Shown)
    HideSprite(HeroMotion.insertionShadowObject);
}

void HideAimOverlays() {
  auto park = [](uint16_t id) {
    const int16_t index = FindSprite(id);
    if (id == 0 || index < 0) return;
    // The sprite's current image and scale are passed back, so only its position changes.
    MoveSprite(id, 0, -200, ScreenObjectList.Objects[size_t(index)].Image, kKeepScale);
  };
  park(PlayScreen.aimWheel);
  for (uint16_t id : PlayScreen.aimHighlights) park(id);
  PlayScreen.aimWheelOpen = 0;
}
