// A quick save and a quick load as a player makes them, on a loaded machine: F5 tapped in
// the office (while the hero stands, or while his idle gesture plays), a walk elsewhere, F6
// tapped. After the load the hero stands where he stood at F5, drawn in his standing pose:
// no gesture's or action's frame left on the screen. Every step waits for what the game
// shows, never for a time.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "graphics/sprites.h"
#include "scene/hero.h"
#include "scene/insertions.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/gameloop.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

enum class Step { WaitForOffice, WaitForMoment, WaitForSave, WalkAway, WaitAway, WaitForLoad, Done };

// The drawn hero: his picture's outline (which of its pixels are opaque), where his object
// stands, and the share of those pixels the back buffer shows as the picture has them.
struct HeroLook {
  std::vector<uint16_t> outline;  // width, height, then 1 for each opaque pixel, else 0
  int16_t x = 0, y = 0;
  double drawn = 0.0;
  bool SamePose(const HeroLook& o) const { return outline == o.outline && x == o.x && y == o.y; }
};
HeroLook HeroNow() {
  HeroLook look;
  const auto* words = reinterpret_cast<const uint16_t*>(HeroPicture.picture);
  if (const ScreenObject* o = ObjectOf(HeroMotion.heroObject); o && words) {
    look.outline.assign(words, words + 2 + size_t(words[0]) * words[1]);
    for (size_t i = 2; i < look.outline.size(); ++i) look.outline[i] = look.outline[i] != 0;
    look.x = o->X;
    look.y = o->Y;
    look.drawn = HeroShown().shown;
  }
  return look;
}
std::string Describe(const HeroLook& l) {
  const size_t w = l.outline.size() > 2 ? l.outline[0] : 0, h = l.outline.size() > 2 ? l.outline[1] : 0;
  return std::to_string(w) + " x " + std::to_string(h) + " at " + std::to_string(l.x) + ", " +
         std::to_string(l.y);
}

size_t QuickSaves() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
    if (e.path().filename().string().rfind("Quick Save ", 0) == 0) ++n;
  return n;
}

// Half the gesture's lines shown: the hero has his arm out.
bool MidGesture() {
  const int16_t first = Insertions.i[size_t(Insertions.count)].firstLine;
  return InsertionPlayback.currentLine * 2 >= first + InsertionPlayback.endLine;
}

struct Watch {
  bool duringGesture = false;  // F5 while the idle gesture plays, else while he stands
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  LoadedMachine machine;
  ScriptedClick click;
  Typist keys;
  bool closed = false;
  HeroLook rest;           // the hero standing in the office before F5
  float savedX = 0, savedY = 0;
  bool tappedInGesture = false;
  HeroLook loaded;         // the hero once the load is over
};
Watch watch;
constexpr uint64_t kGiveUpMs = 400000;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}

void WatchQuickLoad(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  watch.machine.Step();
  watch.keys.Step();
  if (watch.click.step != 0 && watch.click.GoesOn() && watch.step == Step::WalkAway) Next(Step::WaitAway);
  if (!PlayState.automaticSaveDone || std::string(SceneFileNames.ccg) != "SC001.CCG") return;
  switch (watch.step) {
    case Step::WaitForOffice: {
      const int16_t z = FindPerson("ZOFIA");
      if (z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500 && HeroStanding() &&
          fake::NowMs() > watch.stepAt + 500) {
        // Only the quick save this run writes is there to be loaded.
        for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
          if (e.path().filename().string().rfind("Quick Save ", 0) == 0) std::filesystem::remove(e.path());
        watch.rest = HeroNow();
        Next(Step::WaitForMoment);
      }
      break;
    }
    case Step::WaitForMoment:
      if (!watch.duringGesture || (InsertionPlayback.active && InsertionPlayback.idleGesture &&
                                   MidGesture())) {
        watch.tappedInGesture = InsertionPlayback.active != 0;
        watch.savedX = HeroState.x;
        watch.savedY = HeroState.y;
        watch.keys.Tap(kF5);
        Next(Step::WaitForSave);
      }
      break;
    case Step::WaitForSave:
      if (QuickSaves() > 0 && watch.keys.Idle() && HeroStanding()) Next(Step::WalkAway);
      break;
    case Step::WalkAway:
      if (watch.click.step == 0 && fake::NowMs() > watch.stepAt + 200) watch.click.Point(250, 440);
      break;
    case Step::WaitAway:
      if (HeroStanding() && std::abs(HeroState.x - watch.savedX) > 60) {
        watch.keys.Tap(kF6);
        Next(Step::WaitForLoad);
      }
      break;
    case Step::WaitForLoad:
      if (watch.keys.Idle() && HeroStanding() && std::abs(HeroState.x - watch.savedX) < 2 &&
          fake::NowMs() > watch.stepAt + 1000) {
        watch.loaded = HeroNow();
        Next(Step::Done);
      }
      break;
    case Step::Done:
      CloseGameOnce(watch.closed);
      break;
  }
}

}  // namespace

TEST(QuickLoad, TheHeroStandsInHisStandingPoseAfterF6) {
  for (bool duringGesture : {false, true}) {
    SCOPED_TRACE(duringGesture ? "F5 during the idle gesture" : "F5 while he stands");
    ScratchFolder folder;
    ASSERT_TRUE(folder.Enter("vq_quick_load"));
    watch = Watch{};
    watch.duringGesture = duringGesture;
    const int code = PlaySampleGame(&WatchQuickLoad);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";
    EXPECT_GT(watch.machine.stalls, 100u) << "the frames came late all along";
    EXPECT_EQ(watch.tappedInGesture, duringGesture);
    ASSERT_FALSE(watch.rest.outline.empty());
    EXPECT_TRUE(watch.loaded.SamePose(watch.rest))
        << "after F6 the drawn hero (" << Describe(watch.loaded) << ") is not his standing pose ("
        << Describe(watch.rest) << ")";
    EXPECT_GT(watch.loaded.drawn, 0.5) << "the screen shows the hero's picture";
    platform::SetTracing(false);
    ResetShellGlobals();
  }
}
