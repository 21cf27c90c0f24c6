// The commands of the hero's actions and of insertions on the hero and the persons.
#include <cstdint>

#include "graphics/sprites.h"
#include "scene/hero.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "shell/names.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "script/executor.h"
#include "script/macros.h"

namespace {

bool ValidPerson(int16_t i) { return i >= 0 && i < Persons.count && i < kMaxPersons; }

// The hero's facing for RUNINSERTION's facing code (+1 as drawn, -1 mirrored).
int16_t HeroInsertionFacing(int16_t code) {
  const bool plus = HeroMotion.facing == 1, previousPlus = HeroMotion.previousFacing == 1;
  switch (code) {
    case 1: return -1;
    case 2: return plus ? 1 : -1;
    case 3: return plus && previousPlus ? 1 : -1;
    case 4: return previousPlus ? 1 : -1;
    case -3: return !plus || !previousPlus ? 1 : -1;
    default: return 1;
  }
}

// A person's: 0 as drawn, 1 mirrored, 2 its own facing.
int16_t PersonInsertionFacing(int16_t code, const Person& p) {
  switch (code) {
    case 1: return -1;
    case 2: return p.mirror == -1 ? -1 : 1;
    default: return 1;
  }
}

// RUNINSERTION person name R A mode: the scene insertion plays on the hero or the person
// from its first line, and the macro counts it as pending. R is read and not used. "INIT"
// leaves the hero's out after a save was loaded (the executor asks RestoreModeLeavesOut).
void RunInsertion(int16_t macro, MacroCommand& cmd) {
  if (cmd.B == kHeroPerson) {
    if (!SelectInsertion(0, cmd.s2, true)) return;
    StartSceneInsertionOnHero(HeroInsertionFacing(cmd.A), AddPendingAction(macro, cmd.mode));
    return;
  }
  if (!ValidPerson(cmd.B) || !SelectInsertion(cmd.B, cmd.s2, false)) return;
  const int16_t facing = PersonInsertionFacing(cmd.A, Persons.p[size_t(cmd.B)]);
  StartInsertionOnPerson(cmd.B, facing, AddPendingAction(macro, cmd.mode));
}

// TAKE element: the element leaves the scene onto the pointer as the held item, which grows
// in there; an item held before goes back into the inventory first. The macro owns the take.
void Take(int16_t macro, MacroCommand& cmd) {
  if (PlayScreen.aimWheelOpen) HideAimOverlays();
  if (VerbState.held) ReturnHeldToolToInventory();
  // With the held item's section full it is still held: the element stays where it is
  // rather than the held item being lost.
  const bool room = !VerbState.held;
  if (room) HideSprite(uint16_t(cmd.A));
  if (room && cmd.B >= 0 && ElementItemIcon(cmd.B, VerbState.heldPicture.data())) {
    VerbState.heldIcon = VerbState.heldPicture.data();
    CopyText(VerbState.heldName, SceneElements.e[size_t(cmd.B)].name);
    VerbState.held = 1;
    VerbState.verb = kVerbHeld;
    PointerSprite.picture = VerbState.heldIcon;
    StartPointerGrowth();
  }
  RefreshPointerCursor();
  MacroRunState.takeActive = 1;
  MacroRunState.takeOwner = macro;
  if (macro >= 0 && size_t(macro) < MacroRunState.slot.size())
    MacroRunState.slot[size_t(macro)].takeFlag = 1;
}

}  // namespace

void RegisterActionCommands(MacroHandlerTable& t) {
  t[opcode::RUNINSERTION] = RunInsertion;
  t[opcode::TAKE] = Take;
}
