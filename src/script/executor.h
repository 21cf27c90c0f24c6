// The macro executor: the run state of the scene's macros, one step of a macro, waiting
// for actions, the skip of a failed conditional, starting and stopping macros, and the
// dispatch of each command to its handler.
//
// Macros run cooperatively on the main thread. The game loop steps every active and
// enabled macro once per frame, in slot order (ExecMacroCommand); a step runs one command.
// A command waits either by repeating itself (the handler calls RepeatCommand) or by
// starting an action that counts as pending for its macro (AddPendingAction); the code
// that runs the action calls ReleaseOwner when it ends.
#pragma once
#include <array>
#include <cstdint>

#include "script/macros.h"
#include "shell/timers.h"

// The opcodes the executor itself and the flow commands name.
namespace opcode {
inline constexpr uint16_t SETPOSITION = 2;
inline constexpr uint16_t INITFIRST = 3;
inline constexpr uint16_t WALKTO = 7;
inline constexpr uint16_t RUNINSERTION = 8;
inline constexpr uint16_t TAKE = 34;
inline constexpr uint16_t ACTIVEMACRO = 13;
inline constexpr uint16_t IFANSWER = 14;
inline constexpr uint16_t ENDIF = 15;
inline constexpr uint16_t PUNDERP = 21;
inline constexpr uint16_t PUNDERE = 22;
inline constexpr uint16_t WALKTODIR = 23;
inline constexpr uint16_t LET = 26;
inline constexpr uint16_t IF = 27;
inline constexpr uint16_t IFMOUSEXM = 45;
inline constexpr uint16_t IFMOUSEXW = 46;
inline constexpr uint16_t DEACTIVESELF = 61;
inline constexpr uint16_t ACTIVEMACROAT = 69;
inline constexpr uint16_t INC = 72;
inline constexpr uint16_t WAITWHILE = 73;
inline constexpr uint16_t STAY = 74;
inline constexpr uint16_t UNLOCK = 82;
inline constexpr uint16_t OUTMACRO = 89;
inline constexpr uint16_t NORMALMACRO = 90;
inline constexpr uint16_t IFF = 91;
inline constexpr uint16_t AUTOINCRANGE = 92;
inline constexpr uint16_t LOCK = 94;
inline constexpr uint16_t INCLUDE = 96;
inline constexpr uint16_t INCC = 100;
inline constexpr uint16_t DONOTHING = 111;
inline constexpr uint16_t PAUSE = 116;
inline constexpr uint16_t ROTATETO = 119;
inline constexpr uint16_t MACRODESTRUCTOR = 120;
inline constexpr uint16_t BLOCKMACRO = 121;
inline constexpr uint16_t UNBLOCKMACRO = 122;
inline constexpr uint16_t RANDOM = 125;
inline constexpr uint16_t DEACTIVEMACRO = 126;
inline constexpr uint16_t REACTIVESELF = 149;
inline constexpr uint16_t ANYKEY = 163;
}  // namespace opcode

// The macro number that means "no macro waits" (the game loop's own turns of the hero).
inline constexpr int16_t kNoWaitingMacro = 9999;

// ---------------------------------------------------------------- run state
struct MacroRunEntry {
  uint8_t enabled = 1;   // 0 while the macro waits for its actions
  uint8_t blocked = 0;   // StartMacro passes it over
  int16_t pending = 0;   // started actions not yet seen to end
  int16_t countdown = -1;  // remaining passes of DONOTHING; -1 when none runs
  char destructorName[kMacroNameSize] = {};
  uint8_t customDestructor = 0;
  int16_t lastOpcode = 0;   // IF and ENDIF are not recorded
  int16_t lastCommand = 0;  // absolute index
  uint8_t takeFlag = 0;
  // Counts the starts of this slot. An action keeps the run it was started in, so that
  // one which ends after a restart no longer counts against the new run.
  uint32_t run = 0;
};

struct MacroRunStateData {
  std::array<MacroRunEntry, kMaxMacros> slot{};
  int16_t currentMacro = -1;  // the last one StartMacro started; -1 after a failed start
  int16_t takeOwner = -1;     // the macro of the last TAKE
  uint8_t takeActive = 0;     // cleared when takeOwner ends
  uint8_t restoreFlag = 0;    // a save game has been loaded: "INIT" leaves the hero alone
};
extern MacroRunStateData MacroRunState;

// The owner an action remembers: the macro and the run it belongs to.
struct MacroOwner {
  int16_t macro = -1;
  uint32_t run = 0;
};

// ---------------------------------------------------------------- dispatch
using MacroHandler = void (*)(int16_t macro, MacroCommand& cmd);
using MacroHandlerTable = std::array<MacroHandler, kHighestOpcode + 1>;
// By opcode; an empty entry is reported on the screen when it is executed.
extern MacroHandlerTable MacroHandlers;
// Puts the engine's own handlers back (tests install their own in between).
void InstallMacroHandlers();
// Each command group enters its handlers.
void RegisterFlowCommands(MacroHandlerTable& table);
void RegisterSceneControlCommands(MacroHandlerTable& table);  // scrolling, scene change, game
void RegisterTalkSoundCommands(MacroHandlerTable& table);     // talk, sound, music, films
void RegisterHeroCommands(MacroHandlerTable& table);          // the hero and the persons
void RegisterActionCommands(MacroHandlerTable& table);        // hero actions, insertions
void RegisterAnimaCommands(MacroHandlerTable& table);         // the scene's animations
void RegisterElementCommands(MacroHandlerTable& table);       // scene elements and areas
void RegisterShadowCommands(MacroHandlerTable& table);        // shadows and light
// The random numbers of RANDOM (the C library's rand unless a test puts its own).
extern int (*MacroRandomSource)();

// ---------------------------------------------------------------- stepping
// One step of macro N: ends it when it has run past its last command, otherwise runs the
// command at its pc and moves on.
void ExecMacroCommand(int16_t macro);
// Starts the named macro and runs it, and whatever becomes the current macro after it,
// while it is active, without looking at enabled (the scene's "PRE"). Between two runs of
// a repeating command it calls yield, and leaves when yield answers non-zero.
void RunMacroToEnd(const char* name, YieldFn yield);
// All 150 slots as at a scene start, and no delayed start armed.
void ResetMacroRunState();

// For handlers: the command runs again at the macro's next pass.
void RepeatCommand(int16_t macro);
// For the conditionals: the condition failed, so the macro moves past the matching ENDIF
// within this step. Without one before the end of the scene's commands the macro ends.
void SkipConditional(int16_t macro);
// Whether the command is one that "INIT" leaves out after a save game was loaded (those
// that would move or re-pose the hero). INITFIRST still runs and asks this itself, since
// it selects the insertion's lines all the same.
bool RestoreModeLeavesOut(int16_t macro, const MacroCommand& cmd);

// ---------------------------------------------------------------- waiting for actions
// An action of the macro starts: pending += 1, and with the mode '-' the macro waits.
// The answer is the owner the action keeps for ReleaseOwner.
MacroOwner AddPendingAction(int16_t macro, char mode);
// The owner of an action that does not count (a spoken line, a dialogue choice).
MacroOwner OwnerOf(int16_t macro);
// An action ended. Counted (the default): pending -= 1, and at 0 or below the macro
// goes on. Not counted: the macro goes on. An owner from an earlier run of the macro, or
// none, changes nothing.
void ReleaseOwner(MacroOwner owner, bool counted = true);

// ---------------------------------------------------------------- starting and stopping
// The first unblocked macro of exactly that name is (re)started: active, pc at its first
// command, nothing pending, no DONOTHING countdown, take flag clear. enabled is left.
bool StartMacro(const char* name);
// StartMacro, and the started macro is enabled.
bool StartEventMacro(const char* name);
// Any macro of the scene, blocked or not, has exactly that name.
bool MacroExists(const char* name);
bool AnyMacroTakeFlagSet();
// Ends every active out-macro other than keep (-1 keeps none) and starts its destructor.
void StopOtherMacros(int16_t keep);
// Some active macro keeps the player's input locked.
bool MacrosLockInput();

// The command STAY: the hero turns to the direction named ("L", "RU", ... with an
// optional '*' for no drawing); macro N waits for a queued turn unless it is
// kNoWaitingMacro.
void TurnHeroForMacro(const char* directionName, int16_t macro);
// Moves the aim wheel and its highlights off the screen.
void HideAimOverlays();
