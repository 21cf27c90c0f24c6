// The street's right edge played on the test backend over the built sample folder, with the
// mouse moving as a hand moves it (small steps 12 ms apart) and clicks held 80 ms: the pointer
// rests at the right edge of the office, which is no wider than the screen and shows no scroll
// arrow there; the hero comes out of the office's door, the pointer goes into the scroll zone
// and clicks, the view scrolls to the street's end while he walks along to the right scroll
// point; then the pointer leaves the zone for the street lamp and clicks it at once. The lamp's macro is what that
// click starts, wherever the pointer's picture is in its change from the scroll arrow.
// A walk that no macro waits for ends with the hero drawn in his standing pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefilms.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/shell_fixture.h"
// After the headers it uses.
#include "game/sample_play.h"

using namespace sample_play;

namespace {

constexpr uint64_t kGiveUpMs = 150000;
constexpr int32_t kStreetMaxView = 1016 - 640;
constexpr int32_t kLampX = 584, kLampY = 50;  // the lamp's top-left in the street
constexpr int32_t kRightScrollPointX = 880;
constexpr int32_t kLampWalkX = 430;          // where the lamp's macro walks the hero
constexpr int16_t kPigeonsEnd = 6;           // the first of the lamp's films ends at frame 6

// The scroll arrows' yellow, and the box round the pointer at the right edge where it shows.
const uint16_t kArrowYellow = sample::Rgb(250, 210, 60);
constexpr int32_t kEdgeX = 634, kEdgeY = 300;

enum class Stage {
  OfficeEdge, Office, WaitForStreet, ToZone, WaitForScroll, ToLamp, WaitForLamp, Done
};

// How the hero was drawn when a walk of his ended: his outline and place as the screen
// shows them, and the same once his standing pose is drawn there again.
struct WalkEnd {
  bool inputLocked = false;
  bool standing = false;  // the outline drawn is the standing pose's
  int32_t x = 0;
};

struct EdgeWatch {
  uint64_t startMs = 0;  // the run's first tick
  Stage stage = Stage::OfficeEdge;
  uint64_t stageAt = 0;
  ScriptedClick click;
  Hand hand;
  bool closed = false;
  bool walking = false;
  uint64_t endAt = 0;      // the last walk's end, until the hero has stood still after it
  bool endLocked = false;  // and a macro held the input in its frame
  bool byMacro = false;    // the walk under way is a macro's, which goes on from its end
  std::vector<WalkEnd> ends;
  int32_t viewAfterScroll = -1;
  int32_t heroAfterScroll = -1;  // the drawn hero's middle, in the street
  int32_t heroLeftAfterLamp = -1, heroRightAfterLamp = -1;  // the drawn hero's span
  bool pigeonsShown = false;     // a present showed the first lamp film's pigeons
  uint64_t edgeRestAt = 0;       // the pointer came to rest at the office's right edge
  int16_t officeEdgeVerb = -1;   // the verb there once the pointer has rested
  int officeEdgeYellow = -1;     // the most arrow-yellow pixels near it in one present
  int streetZoneYellow = -1;     // the same in the street, with the scroll arrow on
};
EdgeWatch w;

void Next(Stage s) {
  w.stage = s;
  w.stageAt = fake::NowMs();
}

// The hero's drawn picture, as the pixels that show (1) or not (0), and its place.
std::vector<uint16_t> HeroOutline() {
  std::vector<uint16_t> out;
  const ScreenObject* o = ObjectOf(HeroMotion.heroObject);
  const auto* words = reinterpret_cast<const uint16_t*>(HeroPicture.picture);
  if (!o || !words) return out;
  out.assign(words, words + 2 + size_t(words[0]) * words[1]);
  for (size_t i = 2; i < out.size(); ++i) out[i] = out[i] != 0;
  out.push_back(uint16_t(o->X));
  out.push_back(uint16_t(o->Y));
  return out;
}
int32_t HeroMiddle() {
  const ScreenObject* o = ObjectOf(HeroMotion.heroObject);
  const auto* words = reinterpret_cast<const uint16_t*>(HeroPicture.picture);
  return o && words ? o->X + words[0] / 2 : -1;
}

// The hero at rest after a walk: is he drawn in his standing pose? Drawing the standing pose
// of his pose set where he stands must change nothing that shows.
void NoteWalkEnd() {
  WalkEnd e;
  e.inputLocked = w.endLocked;
  w.endAt = 0;
  e.x = HeroMiddle();
  const std::vector<uint16_t> drawn = HeroOutline();
  ShowHeroStandingSorted(HeroMotion.poseSet);
  e.standing = !drawn.empty() && HeroOutline() == drawn;
  w.ends.push_back(e);
}

// The arrow-yellow pixels of a present within 40 pixels of the right edge's resting place.
int ArrowYellowAtTheEdge(const fake::PresentedFrame& p) {
  int n = 0;
  for (int32_t y = kEdgeY - 40; y < kEdgeY + 40; ++y)
    for (int32_t x = kEdgeX - 40; x < 640; ++x) n += p.At(x, y) == kArrowYellow;
  return n;
}

void WatchPresents() {
  const uint16_t pigeon = sample::Rgb(200, 200, 210);
  for (const fake::PresentedFrame& p : fake::PresentedFrames()) {
    if (!p.pixels || p.width < 640 || p.height < 480) continue;
    if (w.stage == Stage::ToZone && VerbState.verb == kVerbScrollRight && !PointerState.zoomRunning)
      w.streetZoneYellow = std::max(w.streetZoneYellow, ArrowYellowAtTheEdge(p));
    if (FilmPlayback.endFrame == kPigeonsEnd && FilmPlayback.currentFrame > 1)
      for (int32_t y = 6; y < 46 && !w.pigeonsShown; ++y)
        for (int32_t x = 0; x < 640; ++x)
          if (p.At(x, y) == pigeon) w.pigeonsShown = true;
  }
  fake::ClearPresentedFrames();
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  w.hand.Step();
  const uint64_t now = fake::NowMs();
  if (w.startMs == 0) w.startMs = now;  // the time line may go on from an earlier run
  if (!StillWatching(w.closed, w.startMs + kGiveUpMs)) {
    fake::ClearPresentedFrames();
    return;
  }
  const std::string scene = SceneName();
  if (scene == "SC003.CCG") {
    WatchPresents();
  } else {
    if (w.stage == Stage::OfficeEdge && w.edgeRestAt != 0 && now > w.edgeRestAt + 300)
      for (const fake::PresentedFrame& p : fake::PresentedFrames())
        if (p.pixels && p.width >= 640 && p.height >= 480)
          w.officeEdgeYellow = std::max(w.officeEdgeYellow, ArrowYellowAtTheEdge(p));
    fake::ClearPresentedFrames();
  }
  if (!PlayState.automaticSaveDone) return;
  // A walk ends in the frame that clears his walking flag; the watcher looks between frames.
  if (scene == "SC003.CCG") {
    if (!w.walking && HeroMotion.walking) w.byMacro = HeroWalk.ownerWaits != 0;
    if (w.walking && !HeroMotion.walking && !w.byMacro) {
      w.endLocked = PlayState.inputLocked;
      w.endAt = now;
    }
    w.walking = HeroMotion.walking;
    if (w.endAt != 0 && HeroStanding() && now > w.endAt + 300) NoteWalkEnd();
  }
  const bool still = HeroStanding() && w.hand.Idle() && w.endAt == 0 && now > w.stageAt + 300;
  switch (w.stage) {
    case Stage::OfficeEdge:
      // To the right edge, where a wide scene would show its scroll arrow, and a rest there.
      if (scene != "SC001.CCG") break;
      if (w.edgeRestAt == 0 && w.hand.Idle() && w.hand.x != kEdgeX && still) {
        w.hand.MoveTo(600, kEdgeY, now);
        w.hand.MoveTo(kEdgeX, kEdgeY, now);
      } else if (w.edgeRestAt == 0 && w.hand.Idle() && w.hand.x == kEdgeX) {
        w.edgeRestAt = now;
      } else if (w.edgeRestAt != 0 && now > w.edgeRestAt + 600) {
        w.officeEdgeVerb = VerbState.verb;
        Next(Stage::Office);
      }
      break;
    case Stage::Office:
      if (scene != "SC001.CCG") break;
      if (w.click.step == 0) {
        SetGameVariable("KLUCZ", 1);  // the key taken: the door lets the hero out
        w.click = {kDoorX - kPointingHotSpotX, kDoorY - kPointingHotSpotY, 1, now};
        platform::PostMessage({platform::MsgKind::MouseMove, 0, w.click.x, w.click.y});
        w.hand.x = w.click.x, w.hand.y = w.click.y;
      } else if (w.click.GoesOn()) {
        Next(Stage::WaitForStreet);
      }
      break;
    case Stage::WaitForStreet:
      if (scene == "SC003.CCG" && DisplayState.ViewX == 0 && still)
        Next(Stage::ToZone);
      break;
    case Stage::ToZone:
      // Into the zone at the right edge; the click once the scroll arrow shows.
      if (ClickTheRightEdgesArrow(w.hand, now)) Next(Stage::WaitForScroll);
      break;
    case Stage::WaitForScroll:
      if (DisplayState.ViewX == kStreetMaxView && still) {
        w.viewAfterScroll = DisplayState.ViewX;
        w.heroAfterScroll = HeroMiddle();
        // Out of the zone to the lamp, and the click 30 ms after the last step.
        w.hand.MoveTo(kLampX + 22 - DisplayState.ViewX, kLampY + 20, now);
        w.hand.Click(30, now);
        Next(Stage::ToLamp);
      }
      break;
    case Stage::ToLamp:
      if (w.hand.Idle()) Next(Stage::WaitForLamp);
      break;
    case Stage::WaitForLamp:
      // The lamp's films and its music, or any other walk that came of the click.
      if (still && (std::strcmp(MusicState.currentMusic, sample::kStreetSecondMusic) == 0 ||
                    now > w.stageAt + 20000)) {
        if (const ScreenObject* o = ObjectOf(HeroMotion.heroObject); o && HeroPicture.picture) {
          w.heroLeftAfterLamp = o->X;
          w.heroRightAfterLamp = o->X + reinterpret_cast<const uint16_t*>(HeroPicture.picture)[0];
        }
        Next(Stage::Done);
        CloseGameOnce(w.closed);
      }
      break;
    case Stage::Done: break;
  }
}

}  // namespace

TEST(StreetEdges, AClickRightAfterThePointerLeavesTheScrollZoneActsWhereThePointerIs) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_street_edges"));
  w = EdgeWatch{};
  FilmPlayback = FilmPlaybackData{};
  PlaySampleGame(&Watch);

  ASSERT_EQ(int(w.stage), int(Stage::Done)) << "the run stopped short";
  EXPECT_NE(w.officeEdgeVerb, kVerbScrollRight) << "the office is no wider than the screen";
  EXPECT_EQ(w.officeEdgeYellow, 0) << "no scroll arrow shows at the office's edge";
  EXPECT_GT(w.streetZoneYellow, 5) << "the street's scroll arrow shows in its zone";
  EXPECT_EQ(w.viewAfterScroll, kStreetMaxView) << "the click in the zone scrolled the view";
  EXPECT_NEAR(w.heroAfterScroll, kRightScrollPointX, 40) << "and the hero walked along";
  EXPECT_TRUE(w.pigeonsShown) << "the click on the lamp showed its films";
  // The lamp's turn and films leave him beside the point, drawn a little to one side.
  EXPECT_NEAR((w.heroLeftAfterLamp + w.heroRightAfterLamp) / 2, kLampWalkX, 100)
      << "the hero walked to the lamp, not to where the pointer left the zone";
  ASSERT_FALSE(w.ends.empty());
  for (size_t i = 0; i < w.ends.size(); ++i)
    EXPECT_TRUE(w.ends[i].standing) << "walk " << i << " ended at x " << w.ends[i].x
                                    << " without the standing pose"
                                    << (w.ends[i].inputLocked ? " (input held by a macro)" : "");
  platform::SetTracing(false);
  ResetShellGlobals();
}
