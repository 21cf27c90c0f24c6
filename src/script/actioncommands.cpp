// The commands of the hero's actions and of insertions on the hero and the persons, of the
// costume, the cursor's verb, the held item and the inventory strip.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/effects.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/macros.h"
#include "script/validate.h"
#include "script/variables.h"
#include "shell/bytes.h"
#include "shell/names.h"

namespace {

namespace op {
inline constexpr uint16_t EXTRA = 37;
inline constexpr uint16_t NOHAVE = 40;
inline constexpr uint16_t HAVEGUN = 67;
inline constexpr uint16_t NOHAVEGUN = 68;
inline constexpr uint16_t HAVETOOL = 70;
inline constexpr uint16_t NOHAVETOOL = 71;
inline constexpr uint16_t CURSORAS = 83;
inline constexpr uint16_t SLAP = 113;
inline constexpr uint16_t SHOOT = 114;
inline constexpr uint16_t MOUSETOTOOL = 137;
inline constexpr uint16_t PICKUP = 144;
inline constexpr uint16_t GIVE = 146;
inline constexpr uint16_t SHOOTF = 147;
inline constexpr uint16_t SLAPF = 148;
inline constexpr uint16_t ITEMPRESENT = 159;
}  // namespace op

static_assert(FindMacroCommandShape("INITFIRST")->number == opcode::INITFIRST);
static_assert(FindMacroCommandShape("EXTRA")->number == op::EXTRA);
static_assert(FindMacroCommandShape("NOHAVE")->number == op::NOHAVE);
static_assert(FindMacroCommandShape("HAVEGUN")->number == op::HAVEGUN);
static_assert(FindMacroCommandShape("NOHAVEGUN")->number == op::NOHAVEGUN);
static_assert(FindMacroCommandShape("HAVETOOL")->number == op::HAVETOOL);
static_assert(FindMacroCommandShape("NOHAVETOOL")->number == op::NOHAVETOOL);
static_assert(FindMacroCommandShape("CURSORAS")->number == op::CURSORAS);
static_assert(FindMacroCommandShape("SLAP")->number == op::SLAP);
static_assert(FindMacroCommandShape("SHOOT")->number == op::SHOOT);
static_assert(FindMacroCommandShape("MOUSETOTOOL")->number == op::MOUSETOTOOL);
static_assert(FindMacroCommandShape("PICKUP")->number == op::PICKUP);
static_assert(FindMacroCommandShape("GIVE")->number == op::GIVE);
static_assert(FindMacroCommandShape("SHOOTF")->number == op::SHOOTF);
static_assert(FindMacroCommandShape("SLAPF")->number == op::SLAPF);
static_assert(FindMacroCommandShape("ITEMPRESENT")->number == op::ITEMPRESENT);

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

// INITFIRST's: code 2 takes the hero's facing as it is.
int16_t HeroInitialFacing(int16_t code) {
  switch (code) {
    case 1: return -1;
    case 2: return HeroMotion.facing;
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

// INITFIRST person name A: the insertion becomes the hero's or the person's and plays from
// its first line at once, without counting as an action of the macro. "INIT" leaves the
// hero's start out after a save was loaded, but the lines are selected all the same.
void InitFirst(int16_t macro, MacroCommand& cmd) {
  if (cmd.B == kHeroPerson) {
    if (!SelectInsertion(0, cmd.s2, true) || RestoreModeLeavesOut(macro, cmd)) return;
    StartSceneInsertionOnHero(HeroInitialFacing(cmd.A), MacroOwner{});
    StepHeroInsertion();  // the first line is drawn now, not at the next frame step
    return;
  }
  if (!ValidPerson(cmd.B) || !SelectInsertion(cmd.B, cmd.s2, false)) return;
  Person& p = Persons.p[size_t(cmd.B)];
  StartInsertionOnPerson(cmd.B, PersonInsertionFacing(cmd.A, p), OwnerOf(macro));
  PersonShadows.p[size_t(cmd.B)].perspectiveScale =
      p.scaleOne ? 1.0f
                 : std::clamp(PerspectiveScale(p.y, p.horizon, p.baseY, p.factor), 0.1f, 1.0f);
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

// ---------------------------------------------------------------- the built-in insertions

bool SecondCostume() { return HeroCostume.costume != 0; }

// The slap's stem by pose set and costume; null where there is none (only the profile and
// the two diagonal pose sets slap and shoot).
const char* SlapStem(int16_t poseSet) {
  const bool w = SecondCostume();
  switch (poseSet) {
    case 1: return w ? "BWPRO" : "BOPRO";
    case 3: return w ? "BW34P" : "BO34P";
    case 4: return w ? "BW34T" : "BO34T";
    default: return nullptr;
  }
}

// The shot's name by pose set, costume and the hero's facing; null where there is none.
const char* ShootName(int16_t poseSet) {
  const bool w = SecondCostume(), mirrored = HeroMotion.facing == -1;
  switch (poseSet) {
    case 1: return mirrored ? (w ? "SWPRP" : "SPPRP") : (w ? "SWPRL" : "SPPRL");
    case 3: return mirrored ? (w ? "SWSPP" : "SPSPP") : (w ? "SWSPL" : "SPSPL");
    case 4: return mirrored ? (w ? "SWSTL" : "SPSTL") : (w ? "SWSTP" : "SPSTP");
    default: return nullptr;
  }
}

const char* PickUpStem(int16_t poseSet) {
  const bool w = SecondCostume();
  switch (poseSet) {
    case 0: return w ? "PM_D" : "PP_D";
    case 1: return w ? "PM_L" : "PP_L";
    case 2: return w ? "PM_U" : "PP_U";
    case 3: return w ? "PM_LD" : "SC34P";
    case 4: return w ? "PM_RU" : "PP_RU";
    default: return nullptr;
  }
}

// GIVE's name: the prefix by its number, the costume, the pose set's ending; "" for a pose
// set outside the five.
std::string GiveName(int16_t n, int16_t poseSet) {
  static const char* const kEndings[kHeroPoseSets] = {"_D", "_L", "_U", "_LD", "_RU"};
  if (poseSet < 0 || poseSet >= kHeroPoseSets) return {};
  const char* prefix = n == 0   ? "DAJE_DO_WYC_"
                       : n == 1 ? "CHOWA_WYC_"
                       : n == 2 ? "STAY_DO_WYC_"
                                : "OPUSZCZA_WYC_";
  return std::string(prefix) + (SecondCostume() ? "DM" : "DP") + kEndings[poseSet];
}

std::string WithDigit(const char* stem, int16_t n) { return std::string(stem) + char('0' + n); }

// Whether a wait in state 1 can still end: only the end of a global insertion on the hero
// moves the state on to 2. When none plays, the action's insertion was replaced by a scene
// insertion or stopped before its end, and the state would stay 1 for ever, so it goes back
// to idle: the command that started the action goes on (its insertion cannot end any more),
// and any other starts its own as from idle.
bool ActionCanStillEnd() {
  if (InsertionPlayback.active && InsertionPlayback.source == kGlobalInsertion) return true;
  HeroAction.state = kActionIdle;
  return false;
}
bool StartedTheAction(int16_t macro) {
  const MacroOwner self = OwnerOf(macro);
  return self.macro >= 0 && self.macro == HeroAction.waiter.macro && self.run == HeroAction.waiter.run;
}

// PICKUP, GIVE and SHOOTF: the command waits, by repeating, until the action insertion it
// started has ended; the frame step's end of a global insertion moves state 1 on to 2.
void RunHeroAction(int16_t macro, const std::string& name, int16_t facing) {
  if (HeroAction.state == kActionRunning && !ActionCanStillEnd() && StartedTheAction(macro)) return;
  switch (HeroAction.state) {
    case kActionRunning: RepeatCommand(macro); break;
    case kActionIdle:
      StartHeroInsertion(name.c_str(), facing, 1.0f);
      HeroAction.state = kActionRunning;
      HeroAction.waiter = OwnerOf(macro);
      RepeatCommand(macro);
      break;
    case kActionEnded: HeroAction.state = kActionIdle; break;
    default: break;  // a looping slap runs: the action is left out
  }
}

void PickUp(int16_t macro, MacroCommand& cmd) {
  const char* stem = PickUpStem(HeroMotion.poseSet);
  if (!stem) return;
  RunHeroAction(macro, WithDigit(stem, cmd.A == 0 ? 0 : 1), HeroMotion.facing);
}

void Give(int16_t macro, MacroCommand& cmd) {
  const std::string name = GiveName(cmd.A, HeroMotion.poseSet);
  if (name.empty()) return;
  RunHeroAction(macro, name, HeroMotion.facing);
}

// A shot other than 0 or 1 has no insertion, and waiting for one would never end.
void ShootF(int16_t macro, MacroCommand& cmd) {
  const char* stem = ShootName(HeroMotion.poseSet);
  if (!stem || (cmd.A != 0 && cmd.A != 1)) return;
  RunHeroAction(macro, WithDigit(stem, cmd.A), 1);
}

// SLAPF n: 1 starts the looping slap and goes on (the frame step restarts it as it ends);
// 0 and 2 play a slap the command waits for, also when it takes over from the looping one.
void SlapF(int16_t macro, MacroCommand& cmd) {
  const char* stem = SlapStem(HeroMotion.poseSet);
  if (!stem || cmd.A < 0 || cmd.A > 2) return;
  if (HeroAction.state == kActionRunning && !ActionCanStillEnd() && StartedTheAction(macro)) return;
  switch (HeroAction.state) {
    case kActionRunning: RepeatCommand(macro); break;
    case kActionIdle:
    case kActionLooping:
      WriteVariable(WellKnownVariables.slap, 1);
      StartHeroInsertion(WithDigit(stem, cmd.A).c_str(), HeroMotion.facing, 1.0f);
      if (cmd.A == 1) {
        HeroAction.state = kActionLooping;
      } else {
        HeroAction.state = kActionRunning;
        HeroAction.waiter = OwnerOf(macro);
        RepeatCommand(macro);
      }
      break;
    case kActionEnded: HeroAction.state = kActionIdle; break;
    default: break;
  }
}

void Slap(int16_t, MacroCommand&) {
  const char* stem = SlapStem(HeroMotion.poseSet);
  if (!stem) return;
  WriteVariable(WellKnownVariables.slap, 1);
  StartHeroInsertion(stem, HeroMotion.facing, 1.0f);
}

void Shoot(int16_t, MacroCommand&) {
  const char* name = ShootName(HeroMotion.poseSet);
  if (!name) return;
  WriteVariable(WellKnownVariables.shoot, 1);
  StartHeroInsertion(name, 1, 1.0f);
}

// ---------------------------------------------------------------- EXTRA

// The idle gestures of EXTRA 7 (withDraw) and 9, by pose set and costume.
void StartIdleInsertion(bool withDraw) {
  const int16_t facing = HeroMotion.facing;
  if (SecondCostume()) {
    if (HeroMotion.poseSet == 3) StartHeroInsertion("MOW34", facing, 1.0f);
    return;
  }
  switch (HeroMotion.poseSet) {
    case 0:
      if (!withDraw || (MacroRandomSource() % 2 == 0 && ReadVariable(WellKnownVariables.gun) != 0))
        StartHeroInsertion("KOLT", 1, 0.985f);
      else
        StartHeroInsertion("KLFR", 1, 0.97f);
      break;
    case 1: StartHeroInsertion("KLPRO", facing, 1.0f); break;
    case 2: StartHeroInsertion("KLTYL", 1, 0.975f); break;
    case 3: StartHeroInsertion(withDraw ? "34PKL" : "MONETA", facing, 0.98f); break;
    case 4: StartHeroInsertion("34TKL", facing, 1.0f); break;
    default: break;
  }
}

// The items of the second section move, in slot order, each to the first free slot of the
// first; the strip is drawn again with every item where it now lies.
void CompactInventory() {
  size_t free = 0;
  for (size_t s = kSecondInventorySection; s < kInventorySlotCount; ++s) {
    InventorySlot& from = InventorySlots[s];
    if (!from.occupied) continue;
    while (free < kSecondInventorySection && InventorySlots[free].occupied) ++free;
    if (free >= kSecondInventorySection) break;
    InventorySlot& to = InventorySlots[free];
    std::memcpy(to.itemName, from.itemName, sizeof to.itemName);
    to.icon = from.icon;
    to.occupied = 1;
    from.occupied = 0;
  }
  DrawInventoryStrip();
  for (size_t s = 0; s < kInventorySlotCount; ++s) {
    const InventorySlot& slot = InventorySlots[s];
    const size_t pixels = size_t(Le16(slot.icon.data())) * Le16(slot.icon.data() + 2);
    if (slot.occupied && 4 + 2 * pixels <= kInventoryIconBytes) DrawSlotIcon(s, slot.icon.data());
  }
}

void Extra(int16_t, MacroCommand& cmd) {
  switch (cmd.A) {
    case 1: LoadVerbIconsGun(); break;
    case 6:
      if (!SecondCostume()) LoadHeroSpritesW();
      break;
    case 8:
      if (SecondCostume()) LoadHeroSprites();
      break;
    case 7: StartIdleInsertion(true); break;
    case 9: StartIdleInsertion(false); break;
    case 10:
      StopMusic(0);
      MusicState.currentMusic[0] = 0;
      break;
    case 11: CompactInventory(); break;
    default: break;
  }
}

// ---------------------------------------------------------------- verbs and items

void NoHave(int16_t, MacroCommand&) { ResetVerb(); }

void HaveGun(int16_t, MacroCommand&) { LoadVerbIconsGun(); }

void NoHaveGun(int16_t, MacroCommand&) {
  LoadVerbIconsNormal();
  if (VerbState.verb == kVerbShoot) {
    VerbState.verb = kVerbPointing;
    SetVerbName(kVerbPointing);
  }
}

void HaveTool(int16_t, MacroCommand& cmd) { AddToolToInventory(cmd.A); }

// The strip's pixels in the rectangle, cut to the strip, from its background tile.
void RestoreStripBackground(int32_t x, int32_t y, int32_t w, int32_t h) {
  uint8_t* strip = InventoryStrip.picture.data();
  const int32_t stripW = std::min<int32_t>(Le16(strip), kInventoryStripWidth);
  const int32_t stripH = std::min<int32_t>(Le16(strip + 2), kStripTileMaxHeight);
  const uint8_t* tile = InterfacePictures.stripBackground[0];
  constexpr size_t kTilePixels = (decltype(InterfacePictures.stripBackground)::kBytes - 4) / 2;
  const int32_t tileW = Le16(tile), tileH = Le16(tile + 2);
  if (tileW <= 0) return;
  for (int32_t r = std::max(y, 0); r < std::min(y + h, std::min(stripH, tileH)); ++r)
    for (int32_t c = std::max(x, 0); c < std::min(x + w, stripW); ++c) {
      const size_t from = size_t(r) * size_t(tileW) + size_t(c % tileW);
      if (from >= kTilePixels) continue;
      std::memcpy(strip + 4 + 2 * (size_t(r) * size_t(stripW) + size_t(c)), tile + 4 + 2 * from, 2);
    }
}

// NOHAVETOOL name: the item is used up, whether held or in the inventory.
void NoHaveTool(int16_t, MacroCommand& cmd) {
  if (VerbState.held && std::strncmp(VerbState.heldName, cmd.s1, kHeldNameSize) == 0) {
    ResetVerb();
    return;
  }
  for (size_t s = 0; s < kInventorySlotCount; ++s) {
    InventorySlot& slot = InventorySlots[s];
    if (!slot.occupied || std::strncmp(slot.itemName, cmd.s1, kItemNameSize) != 0) continue;
    slot.occupied = 0;
    const int32_t w = Le16(slot.icon.data()), h = Le16(slot.icon.data() + 2);
    const int32_t x = int32_t(44 * s + 26) - w / 2, y = 24 - h / 2;
    RestoreStripBackground(x - 2, y - 2, w + 4, h + 4);
    return;
  }
}

void CursorAs(int16_t, MacroCommand&) {
  VerbState.verb = kVerbShoot;
  SetVerbName(kVerbShoot);
}

void MouseToTool(int16_t, MacroCommand&) {
  if (VerbState.held) ReturnHeldToolToInventory();
}

void ItemPresent(int16_t, MacroCommand& cmd) {
  if (ValidVariable(cmd.A)) WriteVariable(cmd.A, HasInventoryItem(cmd.s1) ? 1 : 0);
}

}  // namespace

void RegisterActionCommands(MacroHandlerTable& t) {
  t[opcode::INITFIRST] = InitFirst;
  t[opcode::RUNINSERTION] = RunInsertion;
  t[opcode::TAKE] = Take;
  t[op::EXTRA] = Extra;
  t[op::NOHAVE] = NoHave;
  t[op::HAVEGUN] = HaveGun;
  t[op::NOHAVEGUN] = NoHaveGun;
  t[op::HAVETOOL] = HaveTool;
  t[op::NOHAVETOOL] = NoHaveTool;
  t[op::CURSORAS] = CursorAs;
  t[op::SLAP] = Slap;
  t[op::SHOOT] = Shoot;
  t[op::MOUSETOTOOL] = MouseToTool;
  t[op::PICKUP] = PickUp;
  t[op::GIVE] = Give;
  t[op::SHOOTF] = ShootF;
  t[op::SLAPF] = SlapF;
  t[op::ITEMPRESENT] = ItemPresent;
}
