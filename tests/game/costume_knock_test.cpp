// The knock at the office door in each of the hero's costumes, played on the test backend
// over the built sample folder: the door clicked in the beige coat, then again after the
// wardrobe has put him into the uniform. While the knock plays, the hero's figure on the
// screen shows the colours of the clothes he wears, never those of the other costume.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/gameloop.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

enum class Step { WaitForOffice, Knock, WaitForKnock, Wardrobe, WaitForSecond, Done };

// The hero's body while a knock plays: how many of its shown pixels have the coat's beige
// and how many the uniform's olive green.
struct KnockColours {
  bool played = false;
  size_t pixels = 0, beige = 0, olive = 0;
  double Beige() const { return pixels ? double(beige) / double(pixels) : 0.0; }
  double Olive() const { return pixels ? double(olive) / double(pixels) : 0.0; }
};

struct KnockWatch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  bool closed = false;
  KnockColours knocks[2];  // by costume
  uint8_t knockCostume = 0;
};
KnockWatch watch;
constexpr uint64_t kGiveUpMs = 300000;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
bool Ready() { return watch.click.step == 0 && fake::NowMs() > watch.stepAt + 200 && HeroStanding(); }
void Clicked(Step next) {
  if (watch.click.step != 0 && watch.click.GoesOn()) Next(next);
}

// Hues, not exact colours: the room's light changes the figure's pixels but keeps their
// channels' proportions. The coat (182, 146, 92) is red over green over blue, the uniform
// (92, 104, 64) green over red.
bool BeigeLike(uint16_t c) {
  const double r = (c >> 11) / 31.0, g = ((c >> 5) & 63) / 63.0, b = (c & 31) / 31.0;
  return r > g * 1.12 && r < g * 1.45 && g > b * 1.35;
}
bool OliveLike(uint16_t c) {
  const double r = (c >> 11) / 31.0, g = ((c >> 5) & 63) / 63.0, b = (c & 31) / 31.0;
  return g > r * 1.03 && g > b * 1.3;
}

void NoteKnock() {
  if (!InsertionPlayback.active || InsertionPlayback.source != kSceneInsertion) return;
  KnockColours& k = watch.knocks[watch.knockCostume];
  k.played = true;
  // The coat's rows: below the collar, above the hem.
  for (uint16_t c : HeroShown(0.3, 0.6).pixels) {
    ++k.pixels;
    k.beige += BeigeLike(c);
    k.olive += OliveLike(c);
  }
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  if (!PlayState.automaticSaveDone) return;
  const bool inOffice = std::string(SceneFileNames.ccg) == "SC001.CCG";
  if (inOffice && watch.step == Step::WaitForKnock) NoteKnock();
  switch (watch.step) {
    case Step::WaitForOffice: {
      const int16_t z = FindPerson("ZOFIA");
      const bool zofiaStands = z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500;
      if (inOffice && zofiaStands && HeroStanding()) Next(Step::Knock);
      break;
    }
    case Step::Knock:
      // Without the key the door only knocks.
      watch.knockCostume = HeroCostume.costume ? 1 : 0;
      if (Ready()) watch.click.Point(kDoorX, kDoorY);
      Clicked(Step::WaitForKnock);
      break;
    case Step::WaitForKnock:
      if (watch.knocks[watch.knockCostume].played && !InsertionPlayback.active && HeroStanding())
        Next(watch.knockCostume == 0 ? Step::Wardrobe : Step::Done);
      break;
    case Step::Wardrobe:
      if (Ready())
        if (const ScreenObject* o = ElementObject("SZAFA.PBM"))
          watch.click.Point(o->X + int32_t(o->Width * 0.6), o->Y + int32_t(o->Height * 0.2));
      Clicked(Step::WaitForSecond);
      break;
    case Step::WaitForSecond:
      if (HeroCostume.costume == 1 && HeroStanding() && fake::NowMs() > watch.stepAt + 500) Next(Step::Knock);
      break;
    case Step::Done:
      CloseGameOnce(watch.closed);
      break;
  }
}

}  // namespace

TEST(CostumeKnock, TheKnockShowsTheClothesTheHeroWears) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_costume_knock"));
  watch = KnockWatch{};
  const int code = PlaySampleGame(&Watch);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_EQ(watch.step, Step::Done) << "the run stopped short at step " << int(watch.step);
  const struct {
    const char* clothes;
    double beigeAtLeast, beigeAtMost, oliveAtLeast, oliveAtMost;
  } cases[] = {{"the beige coat", 0.3, 1.0, 0.0, 0.05}, {"the uniform", 0.0, 0.05, 0.3, 1.0}};
  for (int costume = 0; costume < 2; ++costume) {
    const KnockColours& k = watch.knocks[costume];
    SCOPED_TRACE(cases[costume].clothes);
    EXPECT_TRUE(k.played);
    EXPECT_GT(k.pixels, 1000u);
    EXPECT_GE(k.Beige(), cases[costume].beigeAtLeast);
    EXPECT_LE(k.Beige(), cases[costume].beigeAtMost);
    EXPECT_GE(k.Olive(), cases[costume].oliveAtLeast);
    EXPECT_LE(k.Olive(), cases[costume].oliveAtMost);
  }
}
