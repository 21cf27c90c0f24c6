// The street's films played on the test backend over the built sample folder: the hotel's
// neon sign (a film element) fades in, loops and starts its macro once a round; a click on
// the street lamp shows the pigeons in a framed window (the scene behind it put back pixel
// for pixel afterwards), the cat in a plain window and the hero's whistle from GLOBAL.FCM,
// and turns the music to the night theme with a fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "script/animasteps.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "scene/verbs.h"
#include "shell/shell_fixture.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 120000;

// The pigeons' framed window: 240 x 40, centred on (320, 26) and kept 6 pixels from the
// top; the screen rows and columns it may touch.
constexpr int32_t kWindowLeft = 200, kWindowTop = 6, kWindowWidth = 240, kWindowHeight = 40;

enum class Stage { Office, WaitForStreet, ClickLamp, WaitForFilms, Done };

struct StreetWatch {
  Stage stage = Stage::Office;
  ScriptedClick click;
  uint64_t stageAt = 0;
  bool closed = false;
  std::vector<std::string> scenes;

  // The neon sign.
  int16_t neon = -1;                 // its animation
  bool neonRunning = false;          // as a looping film (kind 6)
  std::vector<int16_t> fadeLevels;   // the fade level at each change, while the neon plays
  bool fadeEnded = false;            // the fade stopped at the full level
  bool neonLitShown = false;         // a present showed its first letter lit, in its colour
  bool neonDarkShown = false;        // and dark
  int loops = 0;                     // the neon's film restarted
  int16_t lastCounter = -1;
  int16_t blinks = 0;                // NEONBLINKS as its macro counts the rounds
  int16_t blinksAtFirstLoop = -1;    // the count when the film first started again
  // From the first of the lamp's films on: the presents that showed the neon's board, and
  // the most pixels of it one of them showed in none of the sign's own colours.
  int neonLooks = 0;
  int neonForeignMost = 0;
  int neonForeignFrames = 0;

  // The films after the click on the lamp.
  std::vector<uint16_t> beforeWindow;  // the screen under the window just before it showed
  std::vector<uint16_t> duringWindow;  // and while it played
  std::vector<uint16_t> afterWindow;   // and once it was over
  bool pigeonsShown = false;           // a present showed pigeon pixels inside the window
  int16_t pigeonsLastFrame = -1;
  bool catShown = false;
  int16_t catLastFrame = -1;
  bool globalSelected = false;         // the global film's slot selected
  int16_t globalLastFrame = -1;
  bool whistleHeard = false;           // an effect channel played while the global film ran
  bool musicFading = false;            // the old music faded out first
  std::string musicAfter;
};
StreetWatch w;

void Next(Stage s) {
  w.stage = s;
  w.stageAt = fake::NowMs();
}

bool Standing() { return HeroStanding(); }


// The window's rectangle of the back buffer.
std::vector<uint16_t> WindowPixels() {
  std::vector<uint16_t> out;
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return out;
  out.reserve(size_t(kWindowWidth) * kWindowHeight);
  for (int32_t y = kWindowTop; y < kWindowTop + kWindowHeight; ++y)
    for (int32_t x = kWindowLeft; x < kWindowLeft + kWindowWidth; ++x)
      out.push_back(screen[size_t(y) * DisplayState.ScreenPitch + size_t(x)]);
  return out;
}

// The scene films' frame tables: pigeons 0 .. 5 (the first the background), the cat 6 .. 9;
// the global film's frames follow from 10.
constexpr int16_t kPigeonsEnd = 6, kCatEnd = 10;

// The neon sign's board on the screen (the street not scrolled): the pixels of it in none of
// the four colours its film draws with (board, rim, lit and dark letters).
constexpr int32_t kNeonX = 230, kNeonY = 120, kNeonW = 96, kNeonH = 28;
int NeonForeignPixels(const fake::PresentedFrame& p) {
  const uint16_t own[4] = {sample::Rgb(30, 24, 36), sample::Rgb(90, 80, 96), sample::Rgb(255, 90, 170),
                           sample::Rgb(70, 40, 60)};
  int foreign = 0;
  for (int32_t y = kNeonY; y < kNeonY + kNeonH; ++y)
    for (int32_t x = kNeonX; x < kNeonX + kNeonW; ++x)
      foreign += std::find(std::begin(own), std::end(own), p.At(x, y)) == std::end(own);
  return foreign;
}

void WatchPresents() {
  const uint16_t pigeon = sample::Rgb(200, 200, 210), cat = sample::Rgb(220, 230, 80);
  const uint16_t lit = sample::Rgb(255, 90, 170), dark = sample::Rgb(70, 40, 60);
  for (const fake::PresentedFrame& p : fake::PresentedFrames()) {
    if (!p.pixels || p.width < 640 || p.height < 480) continue;
    // Once the hero stands at the lamp and its films have begun, the neon (faded in long
    // before) shows its own pictures only, during the films and after them.
    if (w.stage == Stage::WaitForFilms && FilmPlayback.endFrame != 0 && DisplayState.ViewX == 0) {
      const int foreign = NeonForeignPixels(p);
      ++w.neonLooks;
      w.neonForeignMost = std::max(w.neonForeignMost, foreign);
      w.neonForeignFrames += foreign > 0;
    }
    // The neon's first letter, its top bar (the board at (230, 120), the letter 8 in).
    if (DisplayState.ViewX == 0 && !FilmPlayback.endFrame) {
      const uint16_t v = p.At(240, 127);
      if (v == lit) w.neonLitShown = true;
      if (v == dark) w.neonDarkShown = true;
    }
    if (FilmPlayback.endFrame == kPigeonsEnd && FilmPlayback.currentFrame > 1)
      for (int32_t y = kWindowTop; y < kWindowTop + kWindowHeight && !w.pigeonsShown; ++y)
        for (int32_t x = kWindowLeft; x < kWindowLeft + kWindowWidth; ++x)
          if (p.At(x, y) == pigeon) w.pigeonsShown = true;
    // The cat's window: 80 x 60 centred on (300, 200).
    if (FilmPlayback.endFrame == kCatEnd)
      for (int32_t y = 170; y < 230 && !w.catShown; ++y)
        for (int32_t x = 260; x < 340; ++x)
          if (p.At(x, y) == cat) w.catShown = true;
  }
  fake::ClearPresentedFrames();
}

void WatchNeon() {
  if (w.neon < 0) {
    for (int16_t i = 0; i < Animas.count; ++i)
      if (std::strcmp(Animas.a[size_t(i)].name, sample::kStreetFilmElement) == 0) w.neon = i;
    if (w.neon < 0) return;
  }
  const Anima& a = Animas.a[size_t(w.neon)];
  if (a.running && a.runKind == 6) w.neonRunning = true;
  if (AnimaFilm.anima != w.neon) return;
  const int16_t level = AnimaFilm.fadeLevel;
  if (AnimaFilm.fading && (w.fadeLevels.empty() || w.fadeLevels.back() != level)) w.fadeLevels.push_back(level);
  if (!AnimaFilm.fading && !w.fadeLevels.empty() && level == 32) w.fadeEnded = true;
  const int16_t counter = AnimaFilm.frameCounter;
  if (w.lastCounter >= 0 && counter < w.lastCounter) {
    ++w.loops;
    if (w.blinksAtFirstLoop < 0) w.blinksAtFirstLoop = GetGameVariable("NEONBLINKS");
  }
  w.lastCounter = counter;
  w.blinks = GetGameVariable("NEONBLINKS");
}

void WatchFilms() {
  const int16_t end = FilmPlayback.endFrame, frame = FilmPlayback.currentFrame;
  if (end == 0) return;  // nothing played yet
  if (end == kPigeonsEnd) {
    w.pigeonsLastFrame = frame;
    if (w.duringWindow.empty() && frame > 1) w.duringWindow = WindowPixels();
  } else if (end == kCatEnd) {
    if (w.afterWindow.empty()) w.afterWindow = WindowPixels();
    w.catLastFrame = frame;
  } else if (end > kCatEnd) {
    w.globalSelected = true;
    w.globalLastFrame = frame;
    for (int16_t ch = 1; ch <= 2; ++ch)
      if (IsChannelPlaying(ch)) w.whistleHeard = true;
  }
  if (MusicState.fadeOutState.load() != 0 && std::strcmp(MusicState.currentMusic, "TR02-22.PMS") == 0)
    w.musicFading = true;
  w.musicAfter = MusicState.currentMusic;
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  const uint64_t now = fake::NowMs();
  const std::string scene = SceneFileNames.ccg;
  if (!StillWatching(w.closed, kGiveUpMs)) {
    fake::ClearPresentedFrames();
    return;
  }
  if (scene == "SC003.CCG") {
    WatchPresents();
    WatchNeon();
  } else {
    fake::ClearPresentedFrames();
  }
  if (!PlayState.automaticSaveDone) return;
  if (w.scenes.empty() || w.scenes.back() != scene) w.scenes.push_back(scene);
  switch (w.stage) {
    case Stage::Office:
      if (scene != "SC001.CCG") break;
      if (w.click.step == 0) {
        SetGameVariable("KLUCZ", 1);  // the key taken: the door lets the hero out
        w.click = {kDoorX - kPointingHotSpotX, kDoorY - kPointingHotSpotY, 1, now};
        platform::PostMessage({platform::MsgKind::MouseMove, 0, w.click.x, w.click.y});
      } else if (w.click.GoesOn()) {
        Next(Stage::WaitForStreet);
      }
      break;
    case Stage::WaitForStreet:
      // Long enough on the street for the neon to go round a few times.
      if (scene == "SC003.CCG" && Standing() && w.loops >= 3) Next(Stage::ClickLamp);
      break;
    case Stage::ClickLamp:
      if (w.click.step == 0 && Standing())
        if (const ScreenObject* lamp = ElementObject("LATARNIA.PBM")) {
          // The left of its shade: the mouse, right of the point by the hot spot, stays
          // clear of the scroll zone at the view's right edge.
          w.click = {lamp->X + 12 - kPointingHotSpotX - DisplayState.ViewX, lamp->Y + 12 - kPointingHotSpotY, 1,
                     now};
          platform::PostMessage({platform::MsgKind::MouseMove, 0, w.click.x, w.click.y});
        }
      if (w.click.step != 0 && w.click.GoesOn()) Next(Stage::WaitForFilms);
      break;
    case Stage::WaitForFilms:
      WatchFilms();
      if (w.musicAfter == sample::kStreetSecondMusic && Standing()) {
        Next(Stage::Done);
        CloseGameOnce(w.closed);
      }
      break;
    case Stage::Done: break;
  }
  // The screen under the window as it stood at the last tick before the first film.
  if (w.stage == Stage::ClickLamp || (w.stage == Stage::WaitForFilms && FilmPlayback.endFrame == 0))
    w.beforeWindow = WindowPixels();
}

}  // namespace

TEST(StreetFilms, TheNeonLoopsAndTheLampShowsItsFilmsAndChangesTheMusic) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_street_films"));
  w = StreetWatch{};
  FilmPlayback = FilmPlaybackData{};  // the watch tells the films apart by their frames
  PlaySampleGame(&Watch);

  ASSERT_GE(w.scenes.size(), 2u);
  EXPECT_EQ(w.scenes[1], "SC003.CCG");
  EXPECT_EQ(int(w.stage), int(Stage::Done)) << "the run stopped short of the new music";

  // The neon: a looping film that fades in over the levels MIXING 2 steps through.
  ASSERT_GE(w.neon, 0) << "the street has no animation of its film element";
  EXPECT_TRUE(w.neonRunning) << "started from INIT as a looping film";
  ASSERT_FALSE(w.fadeLevels.empty()) << "the neon never faded in";
  EXPECT_TRUE(std::is_sorted(w.fadeLevels.begin(), w.fadeLevels.end())) << "the fade only goes up";
  EXPECT_LE(w.fadeLevels.front(), 4) << "from (nearly) nothing";
  for (int16_t level : w.fadeLevels) EXPECT_EQ(level % 2, 0) << "in steps of 2";
  EXPECT_TRUE(w.fadeEnded) << "and ends at the full level";
  EXPECT_TRUE(w.neonLitShown) << "its letters shown lit";
  EXPECT_TRUE(w.neonDarkShown) << "and dark";
  // The trigger at the film's frame 5 starts the macro once a round.
  EXPECT_GE(w.loops, 3);
  EXPECT_EQ(w.blinksAtFirstLoop, 1) << "the first round counted once";
  EXPECT_GE(w.blinks, w.loops) << "each round counted";
  EXPECT_LE(w.blinks, w.loops + 1) << "once a round";

  // The framed window film, then the scene behind it exactly as before.
  EXPECT_EQ(w.pigeonsLastFrame, kPigeonsEnd) << "the pigeons' film played to its end";
  EXPECT_TRUE(w.pigeonsShown) << "the pigeons shown in the window";
  ASSERT_EQ(w.beforeWindow.size(), size_t(kWindowWidth) * kWindowHeight);
  ASSERT_EQ(w.duringWindow.size(), w.beforeWindow.size());
  ASSERT_EQ(w.afterWindow.size(), w.beforeWindow.size());
  EXPECT_NE(w.duringWindow, w.beforeWindow) << "the window drawn over the scene";
  EXPECT_EQ(w.afterWindow, w.beforeWindow) << "the scene restored under the window";

  // The plain film and the global film.
  EXPECT_EQ(w.catLastFrame, kCatEnd) << "the cat's film played to its end";
  EXPECT_TRUE(w.catShown) << "the cat's eyes shown";
  EXPECT_TRUE(w.globalSelected) << "the global film from GLOBAL.FCM";
  EXPECT_EQ(w.globalLastFrame, kCatEnd + 5) << "played to its end";
  EXPECT_TRUE(w.whistleHeard) << "its .S16 sound played";
  // The films read their frames where the neon's film keeps its last frame: the neon goes
  // on from its own frame, never from theirs.
  EXPECT_GT(w.neonLooks, 0);
  EXPECT_EQ(w.neonForeignMost, 0) << "the neon's board showed another picture in "
                                  << w.neonForeignFrames << " of " << w.neonLooks << " presents";

  // The music.
  EXPECT_TRUE(w.musicFading) << "the street's music fades out first";
  EXPECT_EQ(w.musicAfter, sample::kStreetSecondMusic);

  platform::SetTracing(false);
  ResetShellGlobals();
}
