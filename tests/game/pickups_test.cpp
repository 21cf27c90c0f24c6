// The office's two items taken as a player takes them, on a loaded machine: the game's
// frames come late now and then, so that the ticks between two frames are many or none.
// The hero changes his clothes at the wardrobe and, in the wardrobe's clothes, walks from
// there to the key and to the tin: each is picked up with that costume's stoop, drawn line
// by line, the key then rides on the pointer and the tin goes into the inventory. In another
// game, left alone by the palm, he plays an idle gesture and then stands as he stood before
// it. The sample's gestures end on the hero at rest. Every step waits for what the game shows, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "files/pak.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

enum class Step {
  WaitForOffice, Wardrobe, WaitForSecond, TakeKey, WaitForKey, KeyBack, WaitForKeyBack, TakeTin,
  WaitForTin, WaitForGesture, WaitForGestureEnd, Done
};

// What the hero's object showed, and where: its picture's size and which of its pixels are
// drawn (the figure's outline, whatever light it is drawn in: the light is the scene's).
struct HeroLook {
  std::vector<uint16_t> pixels;  // width, height, then 1 for each drawn pixel, else 0
  int16_t x = 0, y = 0;
  bool operator==(const HeroLook&) const = default;
};
HeroLook HeroNow() {
  HeroLook look;
  const auto* words = reinterpret_cast<const uint16_t*>(HeroPicture.picture);
  if (const ScreenObject* o = ObjectOf(HeroMotion.heroObject); o && words) {
    look.pixels.assign(words, words + 2 + size_t(words[0]) * words[1]);
    for (size_t i = 2; i < look.pixels.size(); ++i) look.pixels[i] = look.pixels[i] != 0;
    look.x = o->X;
    look.y = o->Y;
  }
  return look;
}
int HeroHeightNow() {
  const auto* words = reinterpret_cast<const uint16_t*>(HeroPicture.picture);
  return words ? words[1] : 0;
}

// A pick-up as the player saw it: the insertion, its lines, and how low the hero stooped.
struct PickUp {
  std::string name;
  int16_t lines = -1;
  int standingHeight = 0, lowest = 1 << 20;
};

struct Watch {
  bool gesture = false;  // the idle gesture's run, else the items'
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  LoadedMachine machine;
  ScriptedClick click;
  bool closed = false;
  PickUp key, tin;
  bool pointerShowsKey = false, tinInInventory = false, tinOnFloor = true;
  // The idle gesture: the hero as he stood before it, and after it.
  HeroLook before, after;
  std::string gestureName;
  bool gestureSeen = false;
};
Watch watch;
constexpr uint64_t kGiveUpMs = 400000;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
bool Ready() { return watch.click.step == 0 && fake::NowMs() > watch.stepAt + 200 && HeroStanding(); }
void Clicked(Step next) {
  if (watch.click.step != 0 && watch.click.GoesOn()) Next(next);
}
void PointAtElement(const char* name) {
  if (const ScreenObject* o = ElementObject(name)) watch.click.Point(o->X + o->Width / 2, o->Y + o->Height / 2);
}
bool Carried(const char* name) {
  for (const InventorySlot& s : InventorySlots)
    if (s.occupied && std::strcmp(s.itemName, name) == 0) return true;
  return false;
}

// While an action's global insertion plays before the item is taken: its name and lines,
// and the drawn hero's height at each line.
void NotePickUp(PickUp& p) {
  if (InsertionPlayback.active && InsertionPlayback.source == kGlobalInsertion && Insertions.count >= 0 &&
      Insertions.count < kMaxInsertions) {
    const Insertion& slot = Insertions.i[size_t(Insertions.count)];
    p.name = slot.name;
    p.lines = slot.lineCount;
    p.lowest = std::min(p.lowest, HeroHeightNow());
  } else if (!HeroMotion.walking && p.name.empty()) {
    p.standingHeight = HeroHeightNow();  // where he stopped, before he stoops
  }
}

void WatchPickups(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  watch.machine.Step();
  if (!PlayState.automaticSaveDone || std::string(SceneFileNames.ccg) != "SC001.CCG") return;
  switch (watch.step) {
    case Step::WaitForOffice: {
      const int16_t z = FindPerson("ZOFIA");
      if (z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500 && HeroStanding())
        Next(watch.gesture ? Step::WaitForGesture : Step::Wardrobe);
      break;
    }
    case Step::Wardrobe:
      if (Ready()) PointAtElement("SZAFA.PBM");
      Clicked(Step::WaitForSecond);
      break;
    case Step::WaitForSecond:
      if (HeroCostume.costume == 1 && HeroStanding()) Next(Step::TakeKey);
      break;
    case Step::TakeKey:
      if (Ready()) PointAtElement("KLUCZ.PBM");
      Clicked(Step::WaitForKey);
      break;
    case Step::WaitForKey:
      if (!VerbState.held) NotePickUp(watch.key);
      if (VerbState.held && !PointerState.growRunning && HeroStanding()) {
        watch.pointerShowsKey = std::string(VerbState.heldName) == "KLUCZ.PBM" &&
                                PointerSprite.picture.load() == VerbState.heldIcon;
        Next(Step::KeyBack);
      }
      break;
    case Step::KeyBack:
      // A click on the floor with the key held puts it back into the inventory.
      if (Ready()) watch.click.Point(420, 300);
      Clicked(Step::WaitForKeyBack);
      break;
    case Step::WaitForKeyBack:
      if (!VerbState.held && HeroStanding()) Next(Step::TakeTin);
      break;
    case Step::TakeTin:
      if (Ready()) PointAtElement("PUSZKA.PBM");
      Clicked(Step::WaitForTin);
      break;
    case Step::WaitForTin:
      if (!Carried("PUSZKA.PBM")) NotePickUp(watch.tin);
      if (Carried("PUSZKA.PBM") && HeroStanding()) {
        watch.tinInInventory = true;
        const ScreenObject* o = ElementObject("PUSZKA.PBM");
        watch.tinOnFloor = o && o->Shown && o->Y < 480;
        Next(Step::Done);
      }
      break;
    case Step::WaitForGesture:
      // The mouse rests; the hero stands until the idle frames have run up.
      if (InsertionPlayback.active && InsertionPlayback.idleGesture) {
        watch.gestureSeen = true;
        watch.gestureName = Insertions.i[size_t(Insertions.count)].name;
        Next(Step::WaitForGestureEnd);
      } else if (HeroStanding()) {
        watch.before = HeroNow();
      }
      break;
    case Step::WaitForGestureEnd:
      if (!InsertionPlayback.active) {
        watch.after = HeroNow();
        Next(Step::Done);
      }
      break;
    case Step::Done:
      CloseGameOnce(watch.closed);
      break;
  }
}

}  // namespace

TEST(Pickups, InTheWardrobesClothesOnALoadedMachine) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_pickups"));
  watch = Watch{};
  const int code = PlaySampleGame(&WatchPickups);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";
  EXPECT_GT(watch.machine.stalls, 100u) << "the frames came late all along";

  // The key, in the wardrobe's clothes: that costume's stoop, drawn line by line, lower
  // than he stood; then the key on the pointer.
  EXPECT_EQ(watch.key.name.rfind("PM_", 0), 0u) << watch.key.name;
  EXPECT_GT(watch.key.lines, 0) << "the stoop has lines to play";
  EXPECT_LT(watch.key.lowest, watch.key.standingHeight) << "the drawn hero stooped to the floor";
  EXPECT_TRUE(watch.pointerShowsKey) << "the key rides on the pointer";
  // The tin the same, into the inventory.
  EXPECT_EQ(watch.tin.name.rfind("PM_", 0), 0u) << watch.tin.name;
  EXPECT_GT(watch.tin.lines, 0);
  EXPECT_LT(watch.tin.lowest, watch.tin.standingHeight);
  EXPECT_TRUE(watch.tinInInventory);
  EXPECT_FALSE(watch.tinOnFloor);

  platform::SetTracing(false);
  ResetShellGlobals();
}

TEST(Pickups, TheHeroStandsAfterAnIdleGestureOnALoadedMachine) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_gesture"));
  watch = Watch{};
  watch.gesture = true;
  const int code = PlaySampleGame(&WatchPickups);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";
  EXPECT_GT(watch.machine.stalls, 100u) << "the frames came late all along";

  // The gesture played, and then the hero stands in his standing pose as before it.
  EXPECT_TRUE(watch.gestureSeen);
  ASSERT_FALSE(watch.before.pixels.empty());
  auto describe = [](const HeroLook& l) {
    const size_t w = l.pixels.size() > 2 ? l.pixels[0] : 0, h = l.pixels.size() > 2 ? l.pixels[1] : 0;
    return std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(l.x) + ", " + std::to_string(l.y);
  };
  EXPECT_TRUE(watch.after == watch.before) << "after " << watch.gestureName << " the drawn hero ("
                                           << describe(watch.after) << ") is not his standing pose ("
                                           << describe(watch.before) << ")";

  platform::SetTracing(false);
  ResetShellGlobals();
}

namespace {

// A packed picture's opaque pixels as colours, cut to their bounding box: the figure alone,
// wherever its picture places it.
struct Figure {
  int w = 0, h = 0;
  std::vector<uint16_t> px;  // 0 where transparent
  bool operator==(const Figure&) const = default;
};
Figure FigureOf(const uint8_t* packed, size_t bytes) {
  PackedPicture8 info;
  if (!ReadPackedPicture8(packed, bytes, info)) return {};
  std::vector<uint8_t> picture(size_t(Picture8Bytes(info.Width, info.Height)));
  if (!UnpackPicture(packed, bytes, picture.data(), picture.size())) return {};
  const uint8_t* palette = picture.data() + 4;
  const uint8_t* pixels = picture.data() + kPicture8HeaderBytes;
  int x0 = info.Width, y0 = info.Height, x1 = -1, y1 = -1;
  for (int y = 0; y < info.Height; ++y)
    for (int x = 0; x < info.Width; ++x)
      if (pixels[size_t(y) * info.Width + size_t(x)]) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  Figure f;
  if (x1 < 0) return f;
  f.w = x1 - x0 + 1;
  f.h = y1 - y0 + 1;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const uint8_t b = pixels[size_t(y) * info.Width + size_t(x)];
      f.px.push_back(b ? uint16_t(palette[b] | palette[b + 1] << 8) : 0);
    }
  return f;
}

}  // namespace

// Every gesture and action insertion of the sample's GLOBAL.ICS, read through the game's
// loader, ends on a line that shows the hero as his standing pose of that pose set shows
// him: no hand left raised, held out or stooping when the gesture is over.
TEST(Pickups, EveryGestureOfTheSampleEndsOnTheHeroAtRest) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_gesture_ends"));
  PutSampleFolder(".");
  ResetShellGlobals();
  EnsureSceneRegions();  // the text buffer the scene files are read into
  GameArchives.interface = OpenPak("RESOURCE/RESOURCE.PAK", nullptr);
  GameArchives.global = OpenPak("GLOBAL.PAK", nullptr);
  ASSERT_GE(GameArchives.interface, 0);
  ASSERT_GE(GameArchives.global, 0);
  struct Row {
    const char* name;
    int16_t poseSet;
    uint8_t costume;
  } rows[] = {
      {"KLFR", 0, 0},   {"KOLT", 0, 0},   {"KLPRO", 1, 0},  {"KLTYL", 2, 0},  {"MONETA", 3, 0},
      {"34PKL", 3, 0},  {"34TKL", 4, 0},  {"MOW34", 3, 1},  {"BOPRO1", 1, 0}, {"BO34P1", 3, 0},
      {"BO34T1", 4, 0}, {"BWPRO1", 1, 1}, {"BW34P1", 3, 1}, {"BW34T1", 4, 1}, {"PP_D0", 0, 0},
      {"PP_L0", 1, 0},  {"PP_U0", 2, 0},  {"SC34P0", 3, 0}, {"PP_RU0", 4, 0}, {"PM_D0", 0, 1},
      {"PM_L0", 1, 1},  {"PM_U0", 2, 1},  {"PM_LD0", 3, 1}, {"PM_RU0", 4, 1},
  };
  std::vector<uint8_t> frame(kFrameCopyBytes);
  for (uint8_t costume : {0, 1}) {
    costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    for (const Row& r : rows) {
      if (r.costume != costume) continue;
      SCOPED_TRACE(r.name);
      Insertions.count = 0;
      Insertions.lineTotal = 0;
      LoadGlobalInsertion(r.name);
      const Insertion& ins = Insertions.i[0];
      ASSERT_GT(ins.lineCount, 1) << "GLOBAL.ICS has it";
      const InsertionLine& last = Insertions.line[size_t(ins.firstLine + ins.lineCount - 1)];
      const int64_t size = GetPakFileSize(GameArchives.global, last.frame);
      ASSERT_GT(size, 0) << last.frame;
      ASSERT_LE(size_t(size), frame.size());
      ASSERT_EQ(LoadPakFile(GameArchives.global, last.frame, frame.data(), uint32_t(frame.size())), 0);
      const StandingPose& standing = HeroCostume.standing[size_t(r.poseSet)];
      const Figure rest = FigureOf(standing.picture.data(), standing.bytes);
      ASSERT_GT(rest.w, 0);
      EXPECT_TRUE(FigureOf(frame.data(), size_t(size)) == rest)
          << "its last line " << last.frame << " is not the hero at rest";
    }
  }
  CloseAllPaks();
  GameArchives = {};
  FreeHeroSprites();
  ResetShellGlobals();
}
