// The office's moving parts, played on the test backend over the built sample folder: the
// hero knocks at the door, drawn in front of it; the lamp flickers in a loop, and the room's
// light points light the hero as the room is drawn, but for the wardrobe's corner; the clock's hand stops at its mark
// and goes on; the wardrobe in the dark corner changes the hero's clothes and back while his
// shadow fades out and in again; the key is picked up with the first costume's stoop before
// it goes onto the pointer; and the key used on the door swings it open with its creak,
// after which the street loads. Every step waits for what the game shows, never for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/scratch_folder.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "game/sample_play.h"

using namespace sample_play;

namespace {

enum class Step {
  WaitForOffice, Knock, WaitForKnock, StopClock, WaitForClockStop, GoOnClock, WaitForClockGoing, Wardrobe, WaitForSecond,
  WardrobeBack, WaitForFirst, TakeKey, WaitForKey, KeyOnDoor, WaitForStreet, Done
};

struct OfficeWatch {
  Step step = Step::WaitForOffice;
  uint64_t stepAt = 0;
  ScriptedClick click;
  bool closed = false;
  std::vector<std::string> scenes;
  // The lamp: the frames it showed, in order of change.
  std::vector<int16_t> lampFrames;
  int16_t lampKind = 0;
  // Zofia's shadow offset once the office runs.
  int16_t zofiaShadowX = 0, zofiaShadowY = 0;
  // The clock.
  bool clockStoppedAtMark = false;
  int16_t clockStopFrame = -1;
  bool clockGoesOn = false;
  // The clock's face as drawn: the pixels of it that differ from the picture with the hand
  // at twelve, once it had stood stopped for a while (-1 not looked at), and whether it was
  // drawn with the hand away from twelve once it went on.
  int clockOffTwelveStopped = -1;
  bool clockDrawnGoing = false;
  bool pointerAway = false;
  // The wardrobe: the costumes seen, and the shadow's fades.
  std::vector<uint8_t> costumes;
  bool shadowFadedOut = false, shadowFadedIn = false;
  // The light on the hero: at the key near the lamp, and the least on the way to the corner.
  float brightNearLamp = 0, leastBright = 10;
  // The hero as the screen shows him, against his own colours (1 fully lit), where he
  // stands after the wardrobe, away from the lamp.
  double litAfterWardrobe = 0;
  // The least share of his head drawn while he knocks, and after the wardrobe, in front
  // of the door.
  double headAtKnock = 1.0, headAfterWardrobe = 0;
  bool knocked = false;
  // After each visit to the wardrobe the hero stands in a standing pose, not a stride.
  std::vector<bool> standsAfterWardrobe;
  // The pick-up.
  std::set<std::string> insertionsBeforeHeld;
  bool heldKey = false;
  int16_t pickUpLines = 0;
  // The door.
  bool doorStarted = false, doorCreaked = false, doorEndedInOffice = false;
  int16_t doorKind = 0, doorLastFrame = -1;
  bool leaveBeforeDoorEnded = false;
};
OfficeWatch office;
constexpr uint64_t kGiveUpMs = 400000;

void Next(Step s) {
  office.step = s;
  office.stepAt = fake::NowMs();
}

// A click at the back-buffer point with the pointing verb's hot spot.
void ClickAt(int32_t x, int32_t y, int32_t hx = kPointingHotSpotX, int32_t hy = kPointingHotSpotY) {
  office.click.x = x - hx - DisplayState.ViewX;
  office.click.y = y - hy;
  platform::PostMessage({platform::MsgKind::MouseMove, 0, office.click.x, office.click.y});
  office.click.step = 1;
  office.click.at = fake::NowMs();
}

const Anima* AnimaNamed(const char* name) {
  const int16_t a = FindAnima(name);
  return a < 0 ? nullptr : &Animas.a[size_t(a)];
}

// The clock's picture with its hand at twelve, as the office's archive holds it, unpacked.
const std::vector<uint8_t>& ClockAtTwelve() {
  static const std::vector<uint8_t> picture = [] {
    for (const datakit::PakLayoutEntry& e : sample::RoomScene().entries) {
      if (e.name != "ZEGAR.PBM") continue;
      PackedPicture8 packed;
      if (!ReadPackedPicture8(e.data.data(), e.data.size(), packed)) break;
      std::vector<uint8_t> out(size_t(Picture8Bytes(packed.Width, packed.Height)));
      if (!UnpackPicture(e.data.data(), e.data.size(), out.data(), out.size())) break;
      return out;
    }
    ADD_FAILURE() << "no clock picture in the office's archive";
    return std::vector<uint8_t>{};
  }();
  return picture;
}
// The pixels of the clock's face on the back buffer that are not those of its picture with the
// hand at twelve; -1 when the clock is not to be found. Only the face counts, not its rim,
// whose outer pixels the renderer softens into the wall.
int ClockOffTwelve() {
  const ScreenObject* o = ElementObject("ZEGAR.PBM");
  Picture8 twelve;
  const std::vector<uint8_t>& bytes = ClockAtTwelve();
  if (!o || !ReadPicture8(bytes.data(), bytes.size(), twelve)) return -1;
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return -1;
  int off = 0;
  for (uint32_t y = 0; y < twelve.Height; ++y)
    for (uint32_t x = 0; x < twelve.Width; ++x) {
      const uint16_t colour = twelve.PixelColour(x, y);
      const int32_t sx = o->X + int32_t(x), sy = o->Y + int32_t(y);
      if (sx < 0 || sx >= kBackBufferWidth || sy < 0 || sy >= kBackBufferHeight) continue;
      bool inside = true;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          inside = inside && twelve.PixelColour(uint32_t(int32_t(x) + dx), uint32_t(int32_t(y) + dy)) != 0;
      if (!inside) continue;
      off += screen[size_t(sy) * DisplayState.ScreenPitch + size_t(sx)] != colour;
    }
  return off;
}

bool Standing() { return HeroStanding(); }
bool SamplePlaying(const char* name) {
  const int16_t sample =
      FindSampleByName(name, std::span<const SampleName>(SceneSamples.name.data(), size_t(SceneSamples.count)));
  if (sample < 0) return false;
  for (int16_t ch = 1; ch <= 4; ++ch)
    if (EffectChannelState[size_t(ch)].sampleId == sample && IsChannelPlaying(ch)) return true;
  return false;
}
// Once the click has gone out: the next step.
void Clicked(Step next) {
  if (office.click.step != 0 && office.click.GoesOn()) Next(next);
}
bool Ready() { return office.click.step == 0 && fake::NowMs() > office.stepAt + 200 && Standing(); }
// Clicks on an element's picture at a share of its size.
void ClickElement(const char* name, double fx, double fy) {
  if (const ScreenObject* o = ElementObject(name))
    ClickAt(o->X + int32_t(o->Width * fx), o->Y + int32_t(o->Height * fy));
}

void NoteOffice(const std::string& scene) {
  if (scene != "SC001.CCG") return;
  if (const Anima* lamp = AnimaNamed("LAMPA.PBM"); lamp && lamp->running) {
    office.lampKind = lamp->runKind;
    if (office.lampFrames.empty() || office.lampFrames.back() != lamp->frame) office.lampFrames.push_back(lamp->frame);
  }
  const int16_t z = FindPerson("ZOFIA");
  if (z >= 0) {
    office.zofiaShadowX = Persons.p[size_t(z)].shadowOffsetX;
    office.zofiaShadowY = Persons.p[size_t(z)].shadowOffsetY;
  }
  if (office.costumes.empty() || office.costumes.back() != HeroCostume.costume)
    office.costumes.push_back(HeroCostume.costume);
  if (HeroShadows.slot[0].fadingOut) office.shadowFadedOut = true;
  if (office.shadowFadedOut && HeroShadows.slot[0].fadingIn) office.shadowFadedIn = true;
  if (InsertionPlayback.active && InsertionPlayback.source == kGlobalInsertion && !VerbState.held &&
      office.step == Step::WaitForKey && Insertions.count >= 0 && Insertions.count < kMaxInsertions) {
    const Insertion& slot = Insertions.i[size_t(Insertions.count)];
    office.insertionsBeforeHeld.insert(slot.name);
    office.pickUpLines = slot.lineCount;
  }
  if (const Anima* door = AnimaNamed("DRZWI.PBM")) {
    if (door->running) {
      office.doorStarted = true;
      office.doorKind = door->runKind;
      office.doorLastFrame = std::max(office.doorLastFrame, door->frame);
      if (SamplePlaying("DRZWI.SND")) office.doorCreaked = true;
      if (SceneChangeRequest.leaveScene) office.leaveBeforeDoorEnded = true;
    } else if (office.doorStarted) {
      office.doorEndedInOffice = true;
    }
  }
}

void Watch(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(office.closed, kGiveUpMs)) return;
  const uint64_t now = fake::NowMs();
  if (!PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  if (office.scenes.empty() || office.scenes.back() != scene) office.scenes.push_back(scene);
  NoteOffice(scene);

  const bool inOffice = scene == "SC001.CCG";
  switch (office.step) {
    case Step::WaitForOffice: {
      // Zofia has come in and stands; the lamp has gone round at least twice.
      const int16_t z = FindPerson("ZOFIA");
      const bool zofiaStands = z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500;
      if (inOffice && zofiaStands && Standing() && office.lampFrames.size() >= 7) Next(Step::Knock);
      break;
    }
    case Step::Knock:
      // Without the key the door only knocks.
      if (Ready()) ClickAt(kDoorX, kDoorY);
      Clicked(Step::WaitForKnock);
      break;
    case Step::WaitForKnock:
      if (InsertionPlayback.active && InsertionPlayback.source == kSceneInsertion) {
        office.knocked = true;
        if (const ShownPixels head = HeroShown(0.0, 0.25); head.inside > 0)
          office.headAtKnock = std::min(office.headAtKnock, head.shown);
      }
      if (office.knocked && !InsertionPlayback.active && Standing()) Next(Step::StopClock);
      break;
    case Step::StopClock:
      if (Ready()) ClickElement("ZEGAR.PBM", 0.5, 0.5);
      Clicked(Step::WaitForClockStop);
      break;
    case Step::WaitForClockStop:
      // The pointer leaves the clock's face, so that the face is seen whole.
      if (!office.pointerAway) {
        platform::PostMessage({platform::MsgKind::MouseMove, 0, 280, 200});
        office.pointerAway = true;
      }
      if (const Anima* clock = AnimaNamed("ZEGAR.PBM"); clock && !clock->running) {
        office.clockStoppedAtMark = true;
        office.clockStopFrame = clock->frame;
        Next(Step::GoOnClock);
      }
      break;
    case Step::GoOnClock:
      if (Ready()) {
        office.clockOffTwelveStopped = ClockOffTwelve();
        ClickElement("ZEGAR.PBM", 0.5, 0.5);
        office.pointerAway = false;
      }
      Clicked(Step::WaitForClockGoing);
      break;
    case Step::WaitForClockGoing:
      if (!office.pointerAway) {
        platform::PostMessage({platform::MsgKind::MouseMove, 0, 280, 200});
        office.pointerAway = true;
      }
      if (const Anima* clock = AnimaNamed("ZEGAR.PBM"); clock && clock->running && clock->frame != 0) {
        office.clockGoesOn = true;
        Next(Step::Wardrobe);
      }
      break;
    case Step::Wardrobe:
      if (Ready()) ClickElement("SZAFA.PBM", 0.6, 0.2);
      Clicked(Step::WaitForSecond);
      break;
    case Step::WaitForSecond:
      // The pointer is on the wardrobe now, and the hero on his way there.
      if (!office.clockDrawnGoing && ClockOffTwelve() > 0) office.clockDrawnGoing = true;
      if (HeroMotion.walking) office.leastBright = std::min(office.leastBright, HeroMotion.brightness);
      if (HeroCostume.costume == 1 && Standing()) {
        office.standsAfterWardrobe.push_back(HeroWalk.hasMoved == 0);
        office.headAfterWardrobe = HeroShown(0.0, 0.25).shown;
        office.litAfterWardrobe = HeroLitShare();
        Next(Step::WardrobeBack);
      }
      break;
    case Step::WardrobeBack:
      if (Ready()) ClickElement("SZAFA.PBM", 0.6, 0.2);
      Clicked(Step::WaitForFirst);
      break;
    case Step::WaitForFirst:
      if (HeroCostume.costume == 0 && Standing() && now > office.stepAt + 500) {
        office.standsAfterWardrobe.push_back(HeroWalk.hasMoved == 0);
        Next(Step::TakeKey);
      }
      break;
    case Step::TakeKey:
      if (Ready()) ClickElement("KLUCZ.PBM", 0.25, 0.5);
      Clicked(Step::WaitForKey);
      break;
    case Step::WaitForKey:
      if (VerbState.held && std::string(VerbState.heldName) == "KLUCZ.PBM" && Standing()) {
        office.heldKey = true;
        office.brightNearLamp = HeroMotion.brightness;
        Next(Step::KeyOnDoor);
      }
      break;
    case Step::KeyOnDoor:
      // The held item points with its middle.
      if (Ready()) ClickAt(kDoorX, kDoorY, 0, 0);
      Clicked(Step::WaitForStreet);
      break;
    case Step::WaitForStreet:
      if (scene == "SC003.CCG") Next(Step::Done);
      break;
    case Step::Done:
      CloseGameOnce(office.closed);
      break;
  }
}

}  // namespace

TEST(OfficeLife, TheLampClockWardrobeKeyAndDoorPlayAsThePlayerGoesRound) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_office_life"));
  office = OfficeWatch{};
  ASSERT_FALSE(ClockAtTwelve().empty());
  const int code = PlaySampleGame(&Watch);
  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_EQ(office.step, Step::Done) << "the run stopped short at step " << int(office.step);

  // The door stands behind the hero: his head is drawn over it while he knocks, and where
  // he stands after the wardrobe, far in front of it.
  EXPECT_TRUE(office.knocked);
  EXPECT_GT(office.headAtKnock, 0.9);
  EXPECT_GT(office.headAfterWardrobe, 0.9);

  // The lamp loops: kind 2, its three frames in turn, and back to the first after the last.
  EXPECT_EQ(office.lampKind, 2);
  bool wrapped = false;
  for (size_t i = 1; i < office.lampFrames.size(); ++i) {
    EXPECT_EQ(office.lampFrames[i], (office.lampFrames[i - 1] + 1) % 3) << "the lamp's frame " << i;
    wrapped |= office.lampFrames[i - 1] == 2 && office.lampFrames[i] == 0;
  }
  EXPECT_TRUE(wrapped) << "the lamp went round from its last frame to its first";
  EXPECT_EQ(office.zofiaShadowX, 6);
  EXPECT_EQ(office.zofiaShadowY, -3);

  // The clock stops at its mark (the hand at twelve) and goes on from there.
  EXPECT_TRUE(office.clockStoppedAtMark);
  EXPECT_EQ(office.clockStopFrame, 0);
  EXPECT_TRUE(office.clockGoesOn);
  // What the player sees: the face drawn with the hand at twelve while it stands, and with
  // the hand elsewhere once it goes on.
  EXPECT_EQ(office.clockOffTwelveStopped, 0) << "pixels of the stopped clock off its hand at twelve";
  EXPECT_TRUE(office.clockDrawnGoing) << "the hand drawn away from twelve after the second click";

  // The wardrobe: the second costume and back, the shadow out in the corner and in again.
  EXPECT_EQ(office.costumes, (std::vector<uint8_t>{0, 1, 0}));
  EXPECT_TRUE(office.shadowFadedOut);
  EXPECT_TRUE(office.shadowFadedIn);
  EXPECT_EQ(office.standsAfterWardrobe, (std::vector<bool>{true, true})) << "the walk back ends in a stride";

  // The light: the hero is drawn lit as the room is, away from the lamp in front of the
  // door; bright by the lamp, a little dimmer in the wardrobe's corner, never below the
  // ambient light.
  EXPECT_GT(office.litAfterWardrobe, 0.9);
  EXPECT_GE(office.brightNearLamp, 1.0f);
  EXPECT_LT(office.leastBright, office.brightNearLamp) << "the corner is dimmer";
  EXPECT_GE(office.leastBright, 0.8f - 1e-4f) << "never darker than the ambient light";

  // The pick-up: one of the first costume's stoops, with lines, before the key is held.
  const std::set<std::string> stoops = {"PP_D0", "PP_L0", "PP_U0", "SC34P0", "PP_RU0"};
  EXPECT_EQ(office.insertionsBeforeHeld.size(), 1u);
  for (const std::string& name : office.insertionsBeforeHeld) EXPECT_TRUE(stoops.count(name)) << name;
  EXPECT_GT(office.pickUpLines, 0);
  EXPECT_TRUE(office.heldKey);

  // The door: played once to its last frame with its creak, ended while still in the office,
  // and only then the street.
  EXPECT_TRUE(office.doorStarted);
  EXPECT_EQ(office.doorKind, 1);
  EXPECT_EQ(office.doorLastFrame, 3);
  EXPECT_TRUE(office.doorCreaked);
  EXPECT_TRUE(office.doorEndedInOffice);
  EXPECT_FALSE(office.leaveBeforeDoorEnded) << "the scene change waits for the door";
  EXPECT_EQ(office.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG"}));

  platform::SetTracing(false);
  ResetShellGlobals();
}
