// The cafe's night film skipped with Esc, played on the test backend over the built sample
// folder as a player plays it: "Load game" at the front end, the street's save picked in the
// load dialog, a click on the cafe's sign, and Esc pressed once the film shows and held a
// while. The film stops; the office comes after it with the pause menu open, as after a
// film played to its end, and the menu stays open after the key is let go: the press that
// stopped the film is not also the menu's Esc. "Resume game" then gives the office back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/avx_writer.h"
#include "graphics/display.h"
#include "movie/movie_internal.h"
#include "platform/fake/fake.h"
#include "platform/keyboard.h"
#include "platform/window.h"
#include "scene/scene.h"
#include "script/gameloop.h"
#include "shell/bytes.h"
#include "ui/gui.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 120000;
// Esc stays down this long after the film has closed, unless the pause menu opens first:
// long past the scene change and the office's first frame.
constexpr uint64_t kEscHeldAfterFilmMs = 1500;
// How long after the release the menu must still show.
constexpr uint64_t kMenuStaysMs = 1000;

enum class Stage {
  WaitForDialog, ClickedSave, WaitForStreet, WaitForFilm, EscHeld, WaitAfterRelease,
  WaitForOffice, Done
};

struct SkipWatch {
  Stage stage = Stage::WaitForDialog;
  uint64_t stageAt = 0;
  bool closed = false;
  ScriptedClick click;
  Typist keys;
  PassCounter passes;

  bool streetLoaded = false;
  bool filmShown = false;         // a present showed the film's first frame
  uint16_t filmPartsFinished = 0;  // when the film was closed
  bool filmClosed = false;
  uint64_t filmClosedAt = 0, releasedAt = 0;
  bool menuWhileHeld = false;      // the pause menu drawn while Esc was still down
  uint64_t menuLastShown = 0;      // the last present that showed the pause menu
  bool menuShownAfterRelease = false;
  double officeShown = 0;          // the share of the office's background in view at the end
  bool windowAtEnd = true;
};
SkipWatch s;

void Next(Stage stage) {
  s.stage = stage;
  s.stageAt = fake::NowMs();
}
void GiveUp() {
  CloseGameOnce(s.closed);
}
bool TimedOut(uint64_t ms) {
  if (fake::NowMs() <= s.stageAt + ms) return false;
  ADD_FAILURE() << "the run stopped at stage " << int(s.stage) << " scene " << SceneName();
  GiveUp();
  return true;
}
bool Ready(uint64_t restMs = 300) {
  return s.click.step == 0 && s.keys.Idle() && !TopWindow() && HeroStanding() &&
         fake::NowMs() > s.stageAt + restMs;
}

// The pause menu as the player sees it: its window open, and a presented view that shows its
// panel where the scene was (most of the window's pixels are not the scene background's).
bool PauseMenuShown(const fake::PresentedFrame& p) {
  const GuiWindow* top = TopWindow();
  if (!top || !ControlNamed(*top, "Resume") || !p.pixels || p.width != 640 || p.height != 480)
    return false;
  const uint8_t* bg = SceneRegions.background;
  if (!bg || Le16(bg) < 640 || Le16(bg + 2) < 480) return false;
  const int32_t view = DisplayState.ViewX;
  size_t differ = 0, all = 0;
  for (int32_t y = top->y + 4; y < top->y + 376 && y < 480; y += 2)
    for (int32_t x = top->x - view + 4; x < top->x - view + 436 && x < 640; x += 2) {
      if (x < 0 || y < 0) continue;
      ++all;
      differ += p.At(x, y) != Le16(bg + 4 + 2 * (size_t(y) * Le16(bg) + size_t(x + view)));
    }
  return all > 0 && differ * 2 > all;
}

// The night film's first picture as the player sees it: its indices through its palette.
std::vector<uint16_t> FirstFilmPicture() {
  const datakit::AvxFilm film = sample::NightFilm();
  if (film.parts.empty() || film.parts[0].frames.empty() || !film.parts[0].frames[0].palette)
    return {};
  const datakit::AvxFrame& f = film.parts[0].frames[0];
  std::vector<uint16_t> out(f.indices.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t* c = &(*f.palette)[3 * size_t(f.indices[i])];
    out[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
  }
  return out;
}
// Above the subtitles' row, which the overlays cover while they show.
constexpr size_t kFilmRowsCompared = 430;

bool FilmFrameShown(const fake::PresentedFrame& p) {
  static const std::vector<uint16_t> first = FirstFilmPicture();
  const size_t compared = size_t(640) * kFilmRowsCompared;
  return p.pixels && p.width == 640 && p.height == 480 && first.size() >= compared &&
         std::equal(p.pixels->begin(), p.pixels->begin() + long(compared), first.begin());
}

void WatchPresents() {
  const uint64_t now = fake::NowMs();
  for (const fake::PresentedFrame& p : fake::PresentedFrames()) {
    if (s.stage == Stage::WaitForFilm && FilmFrameShown(p)) s.filmShown = true;
    if (PauseMenuShown(p)) {
      s.menuLastShown = now;
      if (s.stage == Stage::EscHeld) s.menuWhileHeld = true;
      if (s.releasedAt != 0 && now >= s.releasedAt + kMenuStaysMs) s.menuShownAfterRelease = true;
    }
  }
  fake::ClearPresentedFrames();
}

void PressEsc() { fake::QueueKeyEvents({{kEsc, 0x80, 27}}); }
void ReleaseEsc() { fake::QueueKeyEvents({{kEsc, 0, 0}}); }

void Watch(uintptr_t) {
  PlaySoundInStep();
  if (!StillWatching(s.closed, kGiveUpMs)) {
    fake::ClearPresentedFrames();
    return;
  }
  s.keys.Step();
  s.click.GoesOn();
  WatchPresents();
  s.passes.Step();
  const GuiWindow* top = TopWindow();
  const uint64_t now = fake::NowMs();
  const std::string scene = SceneName();
  switch (s.stage) {
    case Stage::WaitForDialog:
      // The front end's "Load game": the load dialog in the game's first frame.
      if (top && IsFileDialog(*top) && s.click.step == 0 && now > s.stageAt + 300) {
        for (size_t row = 0;; ++row) {
          const GuiControl* c = ControlNamed(*top, ("FILE" + std::to_string(row)).c_str());
          if (!c) break;
          if (::strcasecmp(c->caption, sample::kStreetSave) != 0) continue;
          s.click.On(*top, *c);
          Next(Stage::ClickedSave);
          break;
        }
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::ClickedSave:
      if (s.click.step == 0 && now > s.stageAt + 300) {
        s.keys.Press(kEnter, 13);
        Next(Stage::WaitForStreet);
      }
      break;
    case Stage::WaitForStreet:
      if (scene == "SC003.CCG" && PlayState.automaticSaveDone && Ready(500)) {
        s.streetLoaded = true;
        const ScreenObject* sign = ElementObject("SZYLD.BM");
        if (!sign) {
          ADD_FAILURE() << "the street has no cafe sign";
          GiveUp();
          break;
        }
        s.click.Point(sign->X + sign->Width / 2, sign->Y + sign->Height / 2);
        Next(Stage::WaitForFilm);
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::WaitForFilm:
      // Esc goes down once the film shows, and stays down.
      if (s.filmShown && s.click.step == 0) {
        PressEsc();
        Next(Stage::EscHeld);
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::EscHeld:
      if (Movie.fileLength != 0) s.filmPartsFinished = Movie.partsFinished;
      if (!s.filmClosed && Movie.fileLength == 0 && fake::QueuedKeyBatches() == 0 &&
          now > s.stageAt + 10) {
        s.filmClosed = true;
        s.filmClosedAt = now;
      }
      // Let go once the menu is up, or long after the film.
      if (s.menuWhileHeld || (s.filmClosed && now > s.filmClosedAt + kEscHeldAfterFilmMs)) {
        ReleaseEsc();
        s.releasedAt = now;
        Next(Stage::WaitAfterRelease);
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::WaitAfterRelease:
      if (s.menuShownAfterRelease && top && ControlNamed(*top, "Resume") && s.click.step == 0) {
        s.click.On(*top, *ControlNamed(*top, "Resume"));
        Next(Stage::WaitForOffice);
      } else if (now > s.releasedAt + kMenuStaysMs + 3000) {
        // The menu is gone (or never came): the office as it is.
        Next(Stage::WaitForOffice);
      }
      break;
    case Stage::WaitForOffice:
      if (scene == "SC001.CCG" && Ready(1000)) {
        s.officeShown = BackgroundShown();
        s.windowAtEnd = TopWindow() != nullptr || PlayState.pauseMenuOpen;
        Next(Stage::Done);
        GiveUp();
      } else {
        TimedOut(20000);
      }
      break;
    case Stage::Done: break;
  }
}

}  // namespace

TEST(FilmSkipped, EscStopsTheNightFilmAndThePauseMenuAfterItStaysOpen) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_film_skipped"));
  s = SkipWatch{};
  PlaySampleGame(&Watch, &RunGame, 3);

  EXPECT_EQ(int(s.stage), int(Stage::Done)) << "the run stopped short";
  EXPECT_TRUE(s.streetLoaded) << "the street's save loaded from the front end's load dialog";
  EXPECT_TRUE(s.filmShown) << "the click on the sign played the night film";
  EXPECT_TRUE(s.filmClosed);
  EXPECT_LT(s.filmPartsFinished, 3) << "Esc stopped the film before its end";
  EXPECT_FALSE(s.menuWhileHeld) << "nothing opens over the film's Esc while it is held";
  EXPECT_TRUE(s.menuShownAfterRelease)
      << "the pause menu after the film still shows " << kMenuStaysMs << " ms after Esc was let go";
  EXPECT_FALSE(s.windowAtEnd) << "Resume game closed it";
  EXPECT_GT(s.officeShown, 0.7) << "the office shows after it";

  platform::SetTracing(false);
  ResetShellGlobals();
}
