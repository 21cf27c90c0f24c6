// The street's dusk played on the test backend over the built sample folder: out of the
// office into the street, a click on the sky over the cafe, and the sky darkens step by step
// through the mask animation of its hidden element NIEBO.PBM, tinted with the colour its
// SETDARKNESSANIMA gives; read from the drawn back buffer. The moon and the lit windows,
// where the masks are clear, stay as they were. Back in the office and out again, the street
// shows the dusk from the start.
#include <gtest/gtest.h>

#include <cstdlib>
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
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/names.h"
#include "shell/shell_fixture.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 120000;

// Points of the street (not scrolled): the open sky, darkest at the top; the moon and a lit
// window, which stay; the walls under the sky, darker; the cafe's window, below the dusk.
struct Probe {
  const char* what;
  int32_t x, y;
  int32_t level;  // the last mask's level there; -1: darker, by less than the sky
};
const Probe kProbes[] = {
    {"sky high over the cafe", 470, 10, 28},
    {"sky over the cafe, lower", 470, 40, 24},
    {"sky over the bookshop's house", 760, 12, 28},
    {"the moon", 560, 22, 0},
    {"a lit window", 240, 70, 0},
    {"the brick wall", 200, 60, -1},
    {"the cafe's window", 450, 150, 0},
};
constexpr size_t kProbeCount = std::size(kProbes);

enum class Stage { Office, WaitForStreet, ClickSky, WaitForDusk, BackIn, WaitForOffice, OutAgain, WaitForStreetAgain, Done };

struct DuskWatch {
  Stage stage = Stage::Office;
  ScriptedClick click;
  uint64_t stageAt = 0;
  bool closed = false;
  std::vector<std::string> scenes;
  std::vector<uint16_t> before, after;  // the probes' pixels
  std::vector<uint16_t> again;          // and on the next visit
  int16_t dusk = -1;                    // the sky's animation
  std::vector<int16_t> framesDrawn;     // each new frame its mask showed
  uint16_t tint = 0;
  int zmierzch = 0;
};
DuskWatch w;

void Next(Stage s) {
  w.stage = s;
  w.stageAt = fake::NowMs();
}

bool Standing() { return HeroStanding(); }

std::vector<uint16_t> Probes() {
  std::vector<uint16_t> out;
  for (const Probe& p : kProbes) out.push_back(DrawnPixel(p.x, p.y));
  return out;
}

int16_t DuskAnima() {
  for (int16_t i = 0; i < Animas.count; ++i)
    if (std::strcmp(Animas.a[size_t(i)].name, sample::kDuskElement) == 0) return i;
  return -1;
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  const uint64_t now = fake::NowMs();
  const std::string scene = SceneFileNames.ccg;
  fake::ClearPresentedFrames();
  if (!StillWatching(w.closed, kGiveUpMs)) return;
  if (!PlayState.automaticSaveDone) return;
  if (w.scenes.empty() || w.scenes.back() != scene) w.scenes.push_back(scene);
  if (scene == "SC003.CCG" && w.dusk < 0) w.dusk = DuskAnima();
  if (w.dusk >= 0 && scene == "SC003.CCG") {
    const Anima& a = Animas.a[size_t(w.dusk)];
    if (a.lastDrawn >= 0 && (w.framesDrawn.empty() || w.framesDrawn.back() != a.lastDrawn))
      w.framesDrawn.push_back(a.lastDrawn);
    w.tint = a.tint;
  }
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
      if (scene == "SC003.CCG" && Standing() && DisplayState.ViewX == 0 && now > w.stageAt + 500) {
        w.before = Probes();
        w.framesDrawn.clear();
        Next(Stage::ClickSky);
      }
      break;
    case Stage::ClickSky:
      if (w.click.step == 0) w.click.Point(470, 20);
      if (w.click.GoesOn()) Next(Stage::WaitForDusk);
      break;
    case Stage::WaitForDusk:
      if (w.dusk >= 0 && !Animas.a[size_t(w.dusk)].running && GetGameVariable("ZMIERZCH") == 1 &&
          Standing()) {
        w.after = Probes();
        w.zmierzch = GetGameVariable("ZMIERZCH");
        Next(Stage::BackIn);
      }
      break;
    case Stage::BackIn:
      // The house door, and back out through the office door.
      if (w.click.step == 0) w.click.Point(155, 170);
      if (w.click.GoesOn()) Next(Stage::WaitForOffice);
      break;
    case Stage::WaitForOffice:
      if (scene == "SC001.CCG" && Standing() && now > w.stageAt + 500) Next(Stage::OutAgain);
      break;
    case Stage::OutAgain:
      if (w.click.step == 0) w.click.Point(kDoorX, kDoorY);
      if (w.click.GoesOn()) Next(Stage::WaitForStreetAgain);
      break;
    case Stage::WaitForStreetAgain:
      if (scene == "SC003.CCG" && Standing() && DisplayState.ViewX == 0 && now > w.stageAt + 500) {
        w.again = Probes();
        Next(Stage::Done);
        CloseGameOnce(w.closed);
      }
      break;
    case Stage::Done: break;
  }
}

}  // namespace

TEST(StreetDusk, AClickOnTheSkyDarkensItThroughTheMasks) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_street_dusk"));
  w = DuskWatch{};
  PlaySampleGame(&Watch);

  ASSERT_GE(w.scenes.size(), 2u) << fake::Stdout();
  EXPECT_EQ(w.scenes[1], "SC003.CCG");
  EXPECT_EQ(int(w.stage), int(Stage::Done)) << "the run stopped short of the dusk's end";
  ASSERT_GE(w.dusk, 0) << "the street has no animation of " << sample::kDuskElement;
  EXPECT_EQ(w.zmierzch, 1);
  EXPECT_EQ(w.tint, BlendRGB565(0xFFFF, 0, 1.8f)) << "SETDARKNESSANIMA's colour";
  ASSERT_FALSE(w.framesDrawn.empty());
  EXPECT_EQ(w.framesDrawn.back(), sample::kDuskSteps) << "the dusk went to its last mask";
  EXPECT_GE(w.framesDrawn.size(), size_t(sample::kDuskSteps)) << "step by step";

  ASSERT_EQ(w.before.size(), kProbeCount);
  ASSERT_EQ(w.after.size(), kProbeCount);
  for (size_t i = 0; i < kProbeCount; ++i) {
    const Probe& p = kProbes[i];
    SCOPED_TRACE(p.what);
    const uint16_t b = w.before[i], a = w.after[i];
    if (p.level == 0) {
      EXPECT_EQ(a, b) << "a clear mask leaves the scene as it is";
      continue;
    }
    if (p.level < 0) {
      EXPECT_LT(Lightness(a), Lightness(b) * 0.9) << "darker";
      EXPECT_GT(Lightness(a), Lightness(b) * 0.4) << "but less than the sky";
      continue;
    }
    // Each channel moved from the sky's colour toward the tint by the mask's level / 32.
    const int from[3] = {b >> 11, (b >> 5) & 63, b & 31};
    const int to[3] = {w.tint >> 11, (w.tint >> 5) & 63, w.tint & 31};
    const int got[3] = {a >> 11, (a >> 5) & 63, a & 31};
    const int max[3] = {31, 63, 31};
    for (int c = 0; c < 3; ++c) {
      const int want = from[c] + (to[c] - from[c]) * p.level / 32;
      EXPECT_LE(std::abs(got[c] - want), 1 + max[c] / 32)
          << "channel " << c << ": before 0x" << std::hex << b << ", after 0x" << a;
    }
    EXPECT_LT(Lightness(a), Lightness(b) * 0.7) << "darker";
  }

  // The next visit shows the dusk's last mask from the start.
  ASSERT_EQ(w.again.size(), kProbeCount) << "the street was not entered again";
  EXPECT_EQ(w.scenes.size(), 4u);
  for (size_t i = 0; i < kProbeCount; ++i) EXPECT_EQ(w.again[i], w.after[i]) << kProbes[i].what;

  platform::SetTracing(false);
  ResetShellGlobals();
}
