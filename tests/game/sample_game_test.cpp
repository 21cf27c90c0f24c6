// The sample game played whole on the test backend: the program starts, the front end's
// stand-in asks for a new game, the office runs from its first frame until the player clicks
// on its door, the hero walks there, knocks and goes out, and the street is drawn. The run is
// ended by closing the window once the street has had its first frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "sample/build.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "scene/verbs.h"
#include "shell/input.h"
#include "shell/placeholders.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"

namespace {

// What the watcher saw of the run, at each millisecond of the time line.
struct RunWatch {
  std::vector<std::string> scenes;  // each scene whose first frame was seen, in order
  std::vector<uint16_t> streetView;  // the visible view once the street's first frame ran
  uint64_t movedAt = 0;              // when the mouse went over the door; 0 not yet
  uint64_t pressedAt = 0;            // when the button went down on it
  bool released = false;
  bool closed = false;
};
RunWatch watch;
// The walk to the door and the knock take a few seconds of game time.
constexpr uint64_t kGiveUpMs = 60000;
// The door of the office (its area TO_OUT), where the pointing verb's cursor points: the
// mouse sits off the point by the cursor's hot spot.
constexpr int32_t kDoorX = 460, kDoorY = 150;
constexpr int32_t kPointingHotSpotX = -9, kPointingHotSpotY = -12;
// Long enough for frames to see the mouse there, and then the button held.
constexpr uint64_t kPressMs = 100;

// The view as the player sees it: 640 x 480 of the back buffer at the view offset.
std::vector<uint16_t> VisibleView() {
  std::vector<uint16_t> view(size_t{640} * 480);
  const uint16_t* screen = DisplayState.ScreenPixels;
  if (!screen) return {};
  const int32_t x0 = std::clamp<int32_t>(DisplayState.ViewX, 0, kBackBufferWidth - 640);
  for (int32_t y = 0; y < 480; ++y)
    std::memcpy(&view[size_t(y) * 640], screen + size_t(y) * DisplayState.ScreenPitch + x0,
                640 * sizeof(uint16_t));
  return view;
}

// Runs on the fake time line between the game's own ticks: it notes each scene whose first
// frame has run (its automatic save is made in that frame) and closes the window once the
// street has been entered.
void Watch(uintptr_t) {
  fake::ClearPresentedFrames();  // the presents are not what this test looks at
  if (watch.closed) return;
  if (fake::NowMs() > kGiveUpMs) {  // the street never came: end the run all the same
    watch.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
    return;
  }
  if (!PlayState.automaticSaveDone) return;
  // The scene loaded, not the one asked for: between a leave and the next scene pass the
  // request already names the next scene while the flags are still the last one's.
  const std::string scene = SceneFileNames.ccg;
  if (watch.scenes.empty() || watch.scenes.back() != scene) watch.scenes.push_back(scene);
  // The mouse goes over the door; a little later the button goes down, and up again.
  const int32_t x = kDoorX - kPointingHotSpotX, y = kDoorY - kPointingHotSpotY;
  const uint64_t now = fake::NowMs();
  if (scene == "SC001.CCG" && watch.movedAt == 0) {
    platform::PostMessage({platform::MsgKind::MouseMove, 0, x, y});
    watch.movedAt = now;
  } else if (watch.movedAt != 0 && watch.pressedAt == 0 && now > watch.movedAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonDown, 1, x, y});
    watch.pressedAt = now;
  } else if (watch.pressedAt != 0 && !watch.released && now > watch.pressedAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonUp, 0, x, y});
    watch.released = true;
  }
  if (scene == "SC003.CCG") {
    watch.streetView = VisibleView();
    watch.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
  }
}

// The pixels of a Picture16 entry of a scene archive, as 640 x 480 (its left part).
std::vector<uint16_t> Background(const datakit::PakLayout& scene, const std::string& name) {
  for (const datakit::PakLayoutEntry& e : scene.entries) {
    if (e.name != name) continue;
    const uint16_t w = Le16(e.data.data()), h = Le16(e.data.data() + 2);
    EXPECT_GE(w, 640);
    EXPECT_EQ(h, 480);
    std::vector<uint16_t> out(size_t{640} * 480);
    for (size_t y = 0; y < 480; ++y)
      for (size_t x = 0; x < 640; ++x) out[y * 640 + x] = Le16(e.data.data() + 4 + 2 * (y * w + x));
    return out;
  }
  ADD_FAILURE() << "no " << name << " in the scene archive";
  return {};
}

double Matching(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  size_t same = 0;
  for (size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
  return double(same) / double(a.size());
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The scene name field of a save file.
std::string SavedScene(const std::vector<uint8_t>& save) {
  if (save.size() < 108) return "";
  return std::string(reinterpret_cast<const char*>(save.data() + 93),
                     ::strnlen(reinterpret_cast<const char*>(save.data() + 93), 15));
}

// The built sample folder as the game's folder, a new game from the front end's stand-in,
// and the watcher on the time line; then the program's run and its exit code.
int PlaySampleGame(void (*watcher)(uintptr_t)) {
  sample::BuildSampleFolder(".");
  ResetShellGlobals();
  platform::SetTracing(false);
  RunGameEntry = &RunGame;
  PlaceholderAnswers()["FrontEnd"] = {2, 1};  // a new game, then quit
  auto& key = fake::SettingsStore()[kProductKey];
  key.values["Directory"] = platform::SettingsValue::Text(std::filesystem::current_path().string());
  key.values["InWindow"] = platform::SettingsValue::Number(1);
  platform::StartPeriodic(1, watcher, 0);
  fake::SetIdlePeekCost(1);  // the frame loop waits for its ticks by polling the queue
  CreateInstanceMutex();
  return ExitCodeOf([] { WinMain(); });
}

}  // namespace

TEST(SampleGame, AClickOnTheOfficeDoorTakesTheHeroToTheStreet) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_game"));
  watch = RunWatch{};
  const int code = PlaySampleGame(&Watch);

  EXPECT_EQ(code, 1) << "closing the window ends the program through its farewell";
  EXPECT_NE(fake::Stdout().find("OK. Bye!"), std::string::npos) << fake::Stdout();
  EXPECT_EQ(watch.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG"}))
      << "the office's first frame, then the street's, and nothing between them";

  const std::vector<uint16_t> street = Background(sample::StreetScene(), "ULICA.BM");
  const std::vector<uint16_t> office = Background(sample::RoomScene(), "POKOJ.BM");
  ASSERT_EQ(watch.streetView.size(), street.size());
  EXPECT_GT(Matching(watch.streetView, street), 0.6)
      << "most of the view is the street's background (elements and figures cover the rest)";
  EXPECT_LT(Matching(watch.streetView, office), 0.2) << "nothing of the office is left";

  const std::vector<uint8_t> tempvs = FileBytes("SAVEGAME/tempvs");
  const std::vector<uint8_t> autosave = FileBytes("SAVEGAME/AUTOSAVE.sav");
  EXPECT_EQ(SavedScene(tempvs), "SC003.CCG") << "the scene-start save of the street";
  EXPECT_EQ(SavedScene(autosave), "SC003.CCG") << "the street's automatic save";
  ASSERT_EQ(tempvs.size(), autosave.size());
  EXPECT_TRUE(std::equal(tempvs.begin() + 80, tempvs.end(), autosave.begin() + 80))
      << "the automatic save is the scene-start save under its own header";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(autosave.data())), "Vosk Quorvan");

  platform::SetTracing(false);
  ResetShellGlobals();
}

// ---------------------------------------------------------------- the office played through
// The player's afternoon in the office, on the test backend: a click past the crate walks
// the hero round it; a click on Zofia opens the talk, whose second answer sends her to the
// window and back past the hero, who steps aside; left alone, the hero plays an idle gesture;
// a click on the door knocks and the street follows. The watcher below clicks as a player
// would (move, press, release) and notes what it sees between the game's own steps.
namespace {

enum class Stage {
  WaitForZofia, WalkPastCrate, WaitForStanding, ClickZofia, WaitForChoices, PickChoice,
  WaitForTalkEnd, WaitForIdleGesture, ClickDoor, WaitForStreet, Done
};
struct PlayWatch {
  Stage stage = Stage::WaitForZofia;
  uint64_t stageAt = 0;
  // A click under way: the point the cursor points at, and where the press stands.
  int32_t clickX = 0, clickY = 0;
  int clickStep = 0;  // 0 none, 1 moved, 2 pressed
  uint64_t clickAt = 0;
  // What was seen.
  bool heroWalkedPastCrate = false;
  int framesInsideCrate = 0;
  float standX = 0, standY = 0;
  bool bothPortraits = false;
  int16_t zofiaMouthPositions = 0;  // the furthest mouth entry seen during her first line
  bool zofiaSubtitle = false;
  int16_t choicesShown = 0;
  bool answerOnTheLeft = false;   // the chosen line spoken from the left portrait
  bool replyOnTheRight = false;   // then her reply from the right
  bool zofiaWentToTheWindow = false;
  bool heroSteppedAside = false;
  bool idleGesture = false;
  uint64_t idleGestureAt = 0, idleFrom = 0;
  bool knocked = false;
  std::vector<std::string> scenes;
  bool closed = false;
};
PlayWatch play;
constexpr uint64_t kPlayGiveUpMs = 240000;
// Past the crate, and left of Zofia's place, so that the hero does not stand in front of her.
constexpr int32_t kPastCrateX = 470, kPastCrateY = 455;
// The crate's floor outline in the office, as the scene file places it.
constexpr std::array<std::array<float, 2>, 4> kCrateFoot = {
    {{354, 440}, {430, 440}, {432, 462}, {352, 462}}};

bool InsideConvex(float x, float y, const std::array<std::array<float, 2>, 4>& q) {
  for (size_t k = 0; k < q.size(); ++k) {
    const auto& a = q[k];
    const auto& b = q[(k + 1) % q.size()];
    if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) <= 0) return false;
  }
  return true;
}

void StartClick(int32_t x, int32_t y) {
  play.clickX = x - kPointingHotSpotX;
  play.clickY = y - kPointingHotSpotY;
  platform::PostMessage({platform::MsgKind::MouseMove, 0, play.clickX, play.clickY});
  play.clickStep = 1;
  play.clickAt = fake::NowMs();
}
// Presses and releases after the mouse has rested; true once the click is over.
bool ClickGoesOn() {
  const uint64_t now = fake::NowMs();
  if (play.clickStep == 1 && now > play.clickAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonDown, 1, play.clickX, play.clickY});
    play.clickStep = 2;
    play.clickAt = now;
  } else if (play.clickStep == 2 && now > play.clickAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonUp, 0, play.clickX, play.clickY});
    play.clickStep = 0;
    return true;
  }
  return false;
}

void Next(Stage s) {
  play.stage = s;
  play.stageAt = fake::NowMs();
}

int16_t Zofia() { return FindPerson("ZOFIA"); }

void WatchPlay(uintptr_t) {
  fake::ClearPresentedFrames();
  if (play.closed) return;
  const uint64_t now = fake::NowMs();
  if (now > kPlayGiveUpMs) {
    play.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
    return;
  }
  if (!PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  if (play.scenes.empty() || play.scenes.back() != scene) play.scenes.push_back(scene);
  if (scene == "SC003.CCG") {
    play.stage = Stage::Done;
    play.closed = true;
    platform::PostMessage({platform::MsgKind::Close});
    return;
  }
  if (scene != "SC001.CCG") return;

  if (HeroMotion.walking && InsideConvex(HeroState.x, HeroState.y, kCrateFoot))
    ++play.framesInsideCrate;
  if (HeroWalk.steppingAside) play.heroSteppedAside = true;
  const TalkingHeadStateData& t = TalkingHeadState;
  const int16_t z = Zofia();
  const bool inputFree = !PlayState.inputLocked;

  switch (play.stage) {
    case Stage::WaitForZofia:
      // She has walked in from the door and stands; the hero stands by the palm.
      if (z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500 &&
          !HeroMotion.walking && inputFree && !HeroMotion.turning) {
        StartClick(kPastCrateX, kPastCrateY);
        Next(Stage::WalkPastCrate);
      }
      break;
    case Stage::WalkPastCrate:
      ClickGoesOn();
      if (HeroMotion.walking && HeroState.x > 440) play.heroWalkedPastCrate = true;  // past its right side
      if (play.clickStep == 0 && play.heroWalkedPastCrate) Next(Stage::WaitForStanding);
      break;
    case Stage::WaitForStanding:
      if (!HeroMotion.walking && !HeroMotion.turning) {
        play.standX = HeroState.x;
        play.standY = HeroState.y;
        Next(Stage::ClickZofia);
      }
      break;
    case Stage::ClickZofia: {
      if (play.clickStep == 0 && now > play.stageAt + 200 && z >= 0) {
        const int16_t k = FindSprite(Persons.p[size_t(z)].objectId);
        if (k < 0) break;
        const ScreenObject& o = ScreenObjectList.Objects[size_t(k)];
        StartClick(o.X + o.Width / 2, o.Y + o.Height * 2 / 5);  // her coat
      }
      if (play.clickStep != 0 && ClickGoesOn()) Next(Stage::WaitForChoices);
      break;
    }
    case Stage::WaitForChoices:
      if (t.left.face >= 0 && t.right.face >= 0) play.bothPortraits = true;
      if (t.lipSync && t.speakingSide == 'R' && !DialogChoice.pending) {
        play.zofiaMouthPositions = std::max(play.zofiaMouthPositions, t.mouthPosition);
        if (SubtitleState.textShown && std::strstr(SubtitleState.speechText, "evening"))
          play.zofiaSubtitle = true;
      }
      if (DialogChoice.pending && DialogChoiceList.count > 0) {
        play.choicesShown = DialogChoiceList.count;
        Next(Stage::PickChoice);
      }
      break;
    case Stage::PickChoice: {
      if (play.clickStep == 0 && now > play.stageAt + 200) {
        // "Come back tomorrow", the second line of the group.
        for (int16_t i = 0; i < DialogChoiceList.count; ++i) {
          const TextChoice& c = DialogChoiceList.c[size_t(i)];
          if (c.offset != 1 || !c.picture) continue;
          // The choices are hit where the mouse itself is, by the pointer picture round it:
          // low on the line, so that the picture stays clear of the line above, which would
          // come first.
          const int32_t mx = c.x + Le16(c.picture) / 2, my = c.y + Le16(c.picture + 2) - 2;
          StartClick(mx + kPointingHotSpotX, my + kPointingHotSpotY);
        }
      }
      if (play.clickStep != 0 && ClickGoesOn()) Next(Stage::WaitForTalkEnd);
      break;
    }
    case Stage::WaitForTalkEnd:
      if (t.lipSync && t.speakingSide == 'L' && std::strstr(SubtitleState.speechText, "Come"))
        play.answerOnTheLeft = true;
      if (play.answerOnTheLeft && t.lipSync && t.speakingSide == 'R' &&
          std::strstr(SubtitleState.speechText, "window"))
        play.replyOnTheRight = true;
      if (z >= 0 && Persons.p[size_t(z)].walking && Persons.p[size_t(z)].targetX < 300)
        play.zofiaWentToTheWindow = true;
      if (play.zofiaWentToTheWindow && z >= 0 && !Persons.p[size_t(z)].walking &&
          t.left.face < 0 && t.right.face < 0 && !t.lipSync && inputFree && !HeroMotion.walking) {
        play.idleFrom = now;
        Next(Stage::WaitForIdleGesture);
      }
      break;
    case Stage::WaitForIdleGesture:
      if (InsertionPlayback.active && InsertionPlayback.idleGesture) {
        play.idleGesture = true;
        play.idleGestureAt = now;
      }
      if (play.idleGesture && !InsertionPlayback.active) Next(Stage::ClickDoor);
      break;
    case Stage::ClickDoor:
      if (play.clickStep == 0 && now > play.stageAt + 200) StartClick(kDoorX, kDoorY);
      if (play.clickStep != 0 && ClickGoesOn()) Next(Stage::WaitForStreet);
      break;
    case Stage::WaitForStreet:
      if (InsertionPlayback.active && InsertionPlayback.source == kSceneInsertion)
        play.knocked = true;
      break;
    case Stage::Done: break;
  }
}

}  // namespace

TEST(SampleGame, ThePlayerWalksRoundTheCrateTalksWithZofiaIdlesAndKnocksAtTheDoor) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_play"));
  play = PlayWatch{};
  const int code = PlaySampleGame(&WatchPlay);

  EXPECT_EQ(code, 1);
  EXPECT_EQ(int(play.stage), int(Stage::Done)) << "the run stopped short of the street";
  EXPECT_TRUE(play.heroWalkedPastCrate) << "the hero walked to the far side of the crate";
  EXPECT_EQ(play.framesInsideCrate, 0) << "no frame puts his feet inside the crate's outline";
  EXPECT_NEAR(play.standX, kPastCrateX, 1.0f) << "he stands at the point clicked";
  EXPECT_NEAR(play.standY, kPastCrateY, 1.0f);
  EXPECT_TRUE(play.bothPortraits) << "a click on Zofia opens both portraits";
  EXPECT_GT(play.zofiaMouthPositions, 5) << "her line moves her mouth";
  EXPECT_TRUE(play.zofiaSubtitle) << "with its subtitle";
  EXPECT_EQ(play.choicesShown, 3) << "the answer group offers its three lines";
  EXPECT_TRUE(play.answerOnTheLeft) << "the chosen answer is spoken on the left";
  EXPECT_TRUE(play.replyOnTheRight) << "and her reply follows on the right";
  EXPECT_TRUE(play.zofiaWentToTheWindow) << "she walks off to the window";
  EXPECT_TRUE(play.heroSteppedAside) << "and the hero steps aside as she passes him";
  EXPECT_TRUE(play.idleGesture) << "left alone, the hero plays an idle gesture";
  EXPECT_GE(play.idleGestureAt - play.idleFrom, 1500u * 10u)
      << "after 1,500 idle frames of 10 ms";
  EXPECT_TRUE(play.knocked) << "a click on the door plays the knock";
  EXPECT_EQ(play.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG"}));

  platform::SetTracing(false);
  ResetShellGlobals();
}

