// The lamp in the street clicked from the street's right end, on a loaded machine: the
// hero walks the long way back to the lamp while the view scrolls back to the left, the
// lamp's films play, and then he stands at the lamp's place, as the screen shows him.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/sound.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/hero.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

enum class Step { Office, WaitForStreet, ScrollRight, WaitForRightEnd, WalkRight, WaitAtRight, ClickLamp,
                  WaitForFilms, WaitAtLamp, Done };

// Where the lamp's script sends the hero.
constexpr int32_t kLampX = 430, kLampY = 390;

// The middle of the columns of the hero's picture that the back buffer shows as the
// picture has them, in scene coordinates; -1 when none.
double DrawnHeroMiddle() {
  const ScreenObject* o = ObjectOf(HeroMotion.heroObject);
  const auto* words = reinterpret_cast<const uint16_t*>(o ? o->Image : nullptr);
  if (!o || !o->Shown || o->Kind != 16 || !words) return -1;
  const int32_t w = words[0], h = words[1];
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < w; ++x) {
    int32_t drawn = 0;
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t c = words[2 + size_t(y) * size_t(w) + size_t(x)];
      if (c && DrawnPixel(o->X + x, o->Y + y) == c) ++drawn;
    }
    if (drawn >= 4) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return first < 0 ? -1 : o->X + (first + last) / 2.0;
}

struct Watch {
  Step step = Step::Office;
  uint64_t stepAt = 0;
  LoadedMachine machine;
  ScriptedClick click;
  bool closed = false;
  bool filmSeen = false;
  int32_t viewAtClick = -1, viewAtFilm = -1;
  float heroX = 0, heroY = 0;
  double drawnMiddle = -1;
  double shown = 0;
};
Watch watch;
constexpr uint64_t kGiveUpMs = 600000;

void Next(Step s) {
  watch.step = s;
  watch.stepAt = fake::NowMs();
}
bool Ready() { return watch.click.step == 0 && fake::NowMs() > watch.stepAt + 300 && HeroStanding(); }

void WatchLamp(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(watch.closed, kGiveUpMs)) return;
  watch.machine.Step();
  const bool clickOver = watch.click.step != 0 && watch.click.GoesOn();
  if (!PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  switch (watch.step) {
    case Step::Office:
      if (scene != "SC001.CCG") break;
      if (Ready()) {
        SetGameVariable("KLUCZ", 1);  // the key taken: the door lets the hero out
        watch.click.Point(kDoorX, kDoorY);
      }
      if (clickOver) Next(Step::WaitForStreet);
      break;
    case Step::WaitForStreet:
      if (scene == "SC003.CCG" && HeroStanding() && DisplayState.ViewX == 0) Next(Step::ScrollRight);
      break;
    case Step::ScrollRight:
      // The pointer at the right edge: a click scrolls the view to the street's right end.
      if (Ready()) watch.click.At(636, 300);
      if (clickOver) Next(Step::WaitForRightEnd);
      break;
    case Step::WaitForRightEnd:
      if (DisplayState.ViewX == SceneView.maxScroll && HeroStanding() && fake::NowMs() > watch.stepAt + 2000)
        Next(Step::WalkRight);
      break;
    case Step::WalkRight:
      if (Ready()) watch.click.Point(880, 400);
      if (clickOver) Next(Step::WaitAtRight);
      break;
    case Step::WaitAtRight:
      if (HeroStanding() && std::abs(HeroState.x - 880) < 20 && fake::NowMs() > watch.stepAt + 500)
        Next(Step::ClickLamp);
      break;
    case Step::ClickLamp:
      if (Ready())
        if (const ScreenObject* lamp = ElementObject("LATARNIA.PBM")) {
          watch.viewAtClick = DisplayState.ViewX;
          watch.click.Point(lamp->X + 12, lamp->Y + 12);
        }
      if (clickOver) Next(Step::WaitForFilms);
      break;
    case Step::WaitForFilms:
      if (FilmPlayback.endFrame != 0) {
        watch.filmSeen = true;
        watch.viewAtFilm = DisplayState.ViewX;
        Next(Step::WaitAtLamp);
      }
      break;
    case Step::WaitAtLamp:
      // The night theme comes with the last film's end; then he stands there.
      if (std::string(MusicState.currentMusic) == sample::kStreetSecondMusic && HeroStanding() &&
          fake::NowMs() > watch.stepAt + 3000) {
        watch.heroX = HeroState.x;
        watch.heroY = HeroState.y;
        watch.drawnMiddle = DrawnHeroMiddle();
        watch.shown = HeroShown().shown;
        Next(Step::Done);
      }
      break;
    case Step::Done:
      CloseGameOnce(watch.closed);
      break;
  }
}

}  // namespace

TEST(StreetLamp, FromTheRightEndTheHeroStandsAtTheLampAfterItsFilms) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_street_lamp"));
  watch = Watch{};
  FilmPlayback = FilmPlaybackData{};
  const int code = PlaySampleGame(&WatchLamp);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(int(watch.step), int(Step::Done)) << "the run stopped short";
  EXPECT_GT(watch.machine.stalls, 100u) << "the frames came late all along";
  EXPECT_GT(watch.viewAtClick, 300) << "the lamp clicked from the street's right end";
  EXPECT_TRUE(watch.filmSeen);
  EXPECT_NEAR(watch.heroX, kLampX, 2.0) << "the hero's place";
  EXPECT_NEAR(watch.heroY, kLampY, 2.0);
  EXPECT_NEAR(watch.drawnMiddle, kLampX, 6.0) << "the drawn hero's columns (the view at the first film "
                                              << watch.viewAtFilm << ")";
  EXPECT_GT(watch.shown, 0.5) << "the screen shows the hero";
  platform::SetTracing(false);
  ResetShellGlobals();
}
