// The sample game played whole on the test backend: the program starts, the menu's "Start"
// is clicked, the office runs from its first frame until the player clicks
// on its door, the hero walks there, knocks and (the key counting as taken) goes out, and the
// street is drawn. The run is ended by closing the window once the street has had its first
// frame. Further down: the office played through, and the whole story to the end film.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "movie/movie_internal.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "platform/window.h"
#include "sample/art.h"
#include "sample/build.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "script/variables.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "scene/verbs.h"
#include "shell/input.h"
#include "shell/settings.h"
#include "shell/shell_fixture.h"
#include "game/sample_play.h"

using namespace sample_play;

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



// Runs on the fake time line between the game's own ticks: it notes each scene whose first
// frame has run (its automatic save is made in that frame) and closes the window once the
// street has been entered.
void Watch(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();  // the presents are not what this test looks at
  if (watch.closed) return;
  if (fake::NowMs() > kGiveUpMs) {  // the street never came: end the run all the same
    CloseGameOnce(watch.closed);
    return;
  }
  if (!PlayState.automaticSaveDone) return;
  // The scene loaded, not the one asked for: between a leave and the next scene pass the
  // request already names the next scene while the flags are still the last one's.
  const std::string scene = SceneFileNames.ccg;
  if (watch.scenes.empty() || watch.scenes.back() != scene) watch.scenes.push_back(scene);
  // Once the hero stands, the mouse goes over the door; when the exit cursor shows there the
  // button goes down, and a little later up again.
  const int32_t x = kDoorX - kPointingHotSpotX, y = kDoorY - kPointingHotSpotY;
  const uint64_t now = fake::NowMs();
  if (scene == "SC001.CCG" && watch.movedAt == 0 && HeroStanding()) {
    SetGameVariable("KLUCZ", 1);  // the key taken: a knock on the door goes out
    platform::PostMessage({platform::MsgKind::MouseMove, 0, x, y});
    watch.movedAt = now;
  } else if (watch.movedAt != 0 && watch.pressedAt == 0 && now > watch.movedAt + kPressMs &&
             (VerbState.verb != kVerbPointing || now > watch.movedAt + 2000)) {
    // Pressed once the door's exit cursor shows, as a player would.
    platform::PostMessage({platform::MsgKind::LButtonDown, 1, x, y});
    watch.pressedAt = now;
  } else if (watch.pressedAt != 0 && !watch.released && now > watch.pressedAt + kPressMs) {
    platform::PostMessage({platform::MsgKind::LButtonUp, 0, x, y});
    watch.released = true;
  }
  if (scene == "SC003.CCG") {
    watch.streetView = VisibleView();
    CloseGameOnce(watch.closed);
  }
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
// the hero round it; a click on Zofia opens the talk, both heads with their eyes and mouths
// on their faces, whose second answer sends her to the window and back behind the hero, who
// need not step aside, so the talk runs to its end; the hero walks up to her where she
// stands, and a click on the floor takes him away again; left alone, the hero plays an idle
// gesture; a click on the door knocks, the hero drawn in front of the door, and the street
// follows. The watcher below clicks as a player would (move, press, release) and notes what
// it sees between the game's own steps.
namespace {

enum class Stage {
  WaitForZofia, WalkPastCrate, WaitForStanding, ClickZofia, WaitForChoices, PickChoice,
  WaitForTalkEnd, WalkUpToZofia, WaitBesideZofia, WalkAway, WaitForWalkAway, WaitForIdleGesture,
  ClickDoor, WaitForStreet, Done
};

struct PlayWatch {
  Stage stage = Stage::WaitForZofia;
  uint64_t stageAt = 0;
  ScriptedClick click;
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
  bool zofiaAtTheWindow = false;     // she reached it
  bool zofiaCameBack = false;        // and stood at her place again
  bool talkOpenOnHerWayBack = false; // the heads still shown then: the talk still runs
  bool heroSteppedAside = false;
  bool eyesAndMouthsOnFaces = false;  // both heads at once, as the screen shows them
  bool besideZofia = false;           // the hero stood next to her
  bool walkedAwayFromZofia = false;   // and a click on the floor walked him away
  double headShownAtKnock = 1.0;      // the least share of his head drawn during the knock
  bool knockSeen = false;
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
  play.click.x = x - kPointingHotSpotX;
  play.click.y = y - kPointingHotSpotY;
  platform::PostMessage({platform::MsgKind::MouseMove, 0, play.click.x, play.click.y});
  play.click.step = 1;
  play.click.at = fake::NowMs();
}

void Next(Stage s) {
  play.stage = s;
  play.stageAt = fake::NowMs();
}

int16_t Zofia() { return FindPerson("ZOFIA"); }

void WatchPlay(uintptr_t) {
  PlaySoundInStep();
  fake::ClearPresentedFrames();
  if (!StillWatching(play.closed, kPlayGiveUpMs)) return;
  const uint64_t now = fake::NowMs();
  if (!PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  if (play.scenes.empty() || play.scenes.back() != scene) play.scenes.push_back(scene);
  if (scene == "SC003.CCG") {
    play.stage = Stage::Done;
    CloseGameOnce(play.closed);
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
      play.click.GoesOn();
      if (HeroMotion.walking && HeroState.x > 440) play.heroWalkedPastCrate = true;  // past its right side
      if (play.click.step == 0 && play.heroWalkedPastCrate) Next(Stage::WaitForStanding);
      break;
    case Stage::WaitForStanding:
      if (!HeroMotion.walking && !HeroMotion.turning) {
        play.standX = HeroState.x;
        play.standY = HeroState.y;
        Next(Stage::ClickZofia);
      }
      break;
    case Stage::ClickZofia: {
      if (play.click.step == 0 && now > play.stageAt + 200 && z >= 0) {
        const int16_t k = FindSprite(Persons.p[size_t(z)].objectId);
        if (k < 0) break;
        const ScreenObject& o = ScreenObjectList.Objects[size_t(k)];
        StartClick(o.X + o.Width / 2, o.Y + o.Height * 2 / 5);  // her coat
      }
      if (play.click.step != 0 && play.click.GoesOn()) Next(Stage::WaitForChoices);
      break;
    }
    case Stage::WaitForChoices:
      if (t.left.face >= 0 && t.right.face >= 0) play.bothPortraits = true;
      if (play.bothPortraits &&
          FeaturesOnFace('L', sample::HeroFace().skin, sample::EyeWhite(), sample::Lips(sample::HeroFace())) &&
          FeaturesOnFace('R', sample::WomanFace().skin, sample::EyeWhite(), sample::Lips(sample::WomanFace())))
        play.eyesAndMouthsOnFaces = true;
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
      if (play.click.step == 0 && now > play.stageAt + 200) {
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
      if (play.click.step != 0 && play.click.GoesOn()) Next(Stage::WaitForTalkEnd);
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
      if (play.zofiaWentToTheWindow && z >= 0 && Persons.p[size_t(z)].x < 260)
        play.zofiaAtTheWindow = true;
      if (play.zofiaAtTheWindow && z >= 0 && Persons.p[size_t(z)].walking &&
          Persons.p[size_t(z)].targetX > 500 && t.left.face >= 0 && t.right.face >= 0)
        play.talkOpenOnHerWayBack = true;
      if (play.zofiaAtTheWindow && z >= 0 && !Persons.p[size_t(z)].walking &&
          Persons.p[size_t(z)].x > 530)
        play.zofiaCameBack = true;
      // The talk over: she stands, the heads are closed and the player may act.
      if (play.zofiaWentToTheWindow && z >= 0 && !Persons.p[size_t(z)].walking &&
          t.left.face < 0 && t.right.face < 0 && !t.lipSync && inputFree && !HeroMotion.walking)
        Next(Stage::WalkUpToZofia);
      break;
    case Stage::WalkUpToZofia:
      // The floor just left of her, at her depth.
      if (play.click.step == 0 && now > play.stageAt + 200 && z >= 0)
        StartClick(int32_t(Persons.p[size_t(z)].x) - 45, int32_t(Persons.p[size_t(z)].y) + 4);
      if (play.click.step != 0 && play.click.GoesOn()) Next(Stage::WaitBesideZofia);
      break;
    case Stage::WaitBesideZofia:
      if (now > play.stageAt + 200 && HeroStanding()) {
        play.besideZofia = z >= 0 && std::abs(HeroState.x - Persons.p[size_t(z)].x) < 80 &&
                           std::abs(HeroState.y - Persons.p[size_t(z)].y) < 20;
        Next(Stage::WalkAway);
      }
      break;
    case Stage::WalkAway:
      if (play.click.step == 0 && now > play.stageAt + 200) StartClick(300, 420);
      if (play.click.step != 0 && play.click.GoesOn()) Next(Stage::WaitForWalkAway);
      break;
    case Stage::WaitForWalkAway:
      if (HeroMotion.walking) play.walkedAwayFromZofia = true;
      if (play.walkedAwayFromZofia && HeroStanding()) {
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
      SetGameVariable("KLUCZ", 1);  // the key taken: the knock goes out
      if (play.click.step == 0 && now > play.stageAt + 200) StartClick(kDoorX, kDoorY);
      if (play.click.step != 0 && play.click.GoesOn()) Next(Stage::WaitForStreet);
      break;
    case Stage::WaitForStreet:
      if (InsertionPlayback.active && InsertionPlayback.source == kSceneInsertion) {
        play.knocked = true;
        // His head, the top quarter of the knocking figure, over the door.
        const ShownPixels head = HeroShown(0.0, 0.25);
        if (head.inside > 0) {
          play.knockSeen = true;
          play.headShownAtKnock = std::min(play.headShownAtKnock, head.shown);
        }
      }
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
  EXPECT_TRUE(play.eyesAndMouthsOnFaces) << "both heads show their eyes and mouths on their faces";
  EXPECT_TRUE(play.zofiaWentToTheWindow) << "she walks off to the window";
  EXPECT_TRUE(play.zofiaAtTheWindow) << "and reaches it";
  EXPECT_FALSE(play.heroSteppedAside) << "her way there and back keeps clear of the hero";
  EXPECT_TRUE(play.talkOpenOnHerWayBack) << "the talk goes on while she walks back";
  EXPECT_TRUE(play.zofiaCameBack) << "she comes back to her place";
  EXPECT_TRUE(play.besideZofia) << "the hero walked up to her";
  EXPECT_TRUE(play.walkedAwayFromZofia) << "a click on the floor walks him away from her";
  EXPECT_TRUE(play.idleGesture) << "left alone, the hero plays an idle gesture";
  EXPECT_GE(play.idleGestureAt - play.idleFrom, 1500u * 10u)
      << "after 1,500 idle frames of 10 ms";
  EXPECT_TRUE(play.knocked) << "a click on the door plays the knock";
  EXPECT_TRUE(play.knockSeen);
  EXPECT_GT(play.headShownAtKnock, 0.9) << "the knocking hero's head is drawn over the door";
  EXPECT_EQ(play.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG"}));

  platform::SetTracing(false);
  ResetShellGlobals();
}


// ---------------------------------------------------------------- the whole story
// The sample game from the first frame to its end, on the test backend: the door only
// knocks while the key lies on the floor; the hero picks up the key (it becomes the pointer and grows in), tries it on the crate (the default reply,
// spoken and subtitled) and opens the door with it; the exit cursor shows over the street's
// door, and the office fades in behind it; out again, the cafe's sign shows the night film
// frame by frame, and the game goes on in the office with the inventory emptied; out once
// more, a click at the street's right edge walks the hero along while the view scrolls, and
// its right end plays the end film, after which RunGame returns. The sound device plays in
// step with the time line, as a real one would.
namespace {

enum class Story {
  KnockLocked, WaitForKnock, TakeKey, WaitForKey, KeyOnCrate, WaitForReply, KeyOnDoor, WaitForStreet, PointAtDoorIn,
  ClickDoorIn, WaitForOffice, KnockOut, WaitForStreetAgain, ClickSign, WaitForFilm,
  KnockOutAfterFilm, WaitForStreetLast, ScrollRight, WaitForScroll, ClickEnd, WaitForEnd, Done
};
struct StoryWatch {
  Story stage = Story::KnockLocked;
  Typist keys;
  bool resumed = false;  // the pause menu after the night film answered with Esc
  uint64_t stageAt = 0;
  ScriptedClick click;
  std::vector<std::string> scenes;
  bool closed = false;
  // The door without the key: a knock, and the hero stays.
  bool knockedLocked = false;
  std::vector<std::string> scenesAfterKnock;
  // The key.
  std::vector<int16_t> growth;     // the growth's tenths, as each present showed them
  // The street's load: the busy pointer animates over the frozen office while it runs.
  std::vector<const void*> busyFrames;
  int16_t smallestPointer = 1000;  // the pointer object's width while it grew
  bool pointerShowsKey = false;
  int16_t keyVariable = 0;
  // The default reply.
  std::string replyText;
  bool replySubtitle = false, replyHead = false;
  float replyDuration = 0;
  bool replyEnded = false;
  // The door, the load, the street's door.
  bool doorSound = false;
  bool exitCursorIn = false;
  bool keyInInventory = false;     // the held key went back into the inventory on leaving
  bool fadeRequested = false, fadeIn = false;
  // The share of the key's picture drawn at its place on the floor when the hero stands in
  // the office again, back from the street and after the night film; -1 not looked at.
  double keyOnFloorBack = -1, keyOnFloorAfterFilm = -1;
  // The night film.
  std::vector<int> filmFramesShown;  // film frame numbers matched, in the order presented
  uint32_t filmSubtitles = 0;        // a bit for each subtitle picture seen over it
  bool inventoryEmptyAfterFilm = false, heldAfterFilm = true;
  // The wide street and the end.
  bool scrollCursor = false;
  int16_t scrollWalkX = 0;
  int32_t viewAfterScroll = -1;
  bool exitCursorEnd = false;
  bool endBackground = false, endCredits = false, endReel = false;
  uint64_t endFilmFrom = 0;
  int endFilmPresents = 0;
  bool runGameReturned = false;
  uint64_t runGameReturnedAt = 0;
};
StoryWatch story;
constexpr uint64_t kStoryGiveUpMs = 600000;
// Where the key lies on the office's floor in a new game.
constexpr int32_t kKeyOnFloorX = 176, kKeyOnFloorY = 300;

// The pictures of the night film as the player shows them: each frame's indices through the
// palette it is shown with (a repeat shows the frame before it again).
struct FilmPictures {
  std::vector<std::vector<uint16_t>> frames;
};
FilmPictures NightPictures() {
  const datakit::AvxFilm film = sample::NightFilm();
  FilmPictures out;
  std::array<uint16_t, 256> palette{};
  std::vector<uint8_t> shown;
  for (const datakit::AvxPart& part : film.parts)
    for (const datakit::AvxFrame& f : part.frames) {
      if (f.palette)
        for (size_t i = 0; i < 256; ++i) {
          const uint8_t* c = &(*f.palette)[3 * i];
          palette[i] = uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
        }
      if (f.video != datakit::AvxVideo::Repeat) shown = f.indices;
      std::vector<uint16_t> picture(shown.size());
      for (size_t i = 0; i < shown.size(); ++i) picture[i] = palette[shown[i]];
      out.frames.push_back(std::move(picture));
    }
  return out;
}
const FilmPictures& Night() {
  static const FilmPictures pictures = NightPictures();
  return pictures;
}
// Above the subtitles' row, which the overlays cover while they show.
constexpr int32_t kFilmRowsCompared = 430;

// The film frame a presented view shows, or -1: the first one whose rows above the subtitles
// match it pixel for pixel (so a repeat counts as the frame it repeats).
int MatchingFilmFrame(const fake::PresentedFrame& p) {
  if (!p.pixels || p.width != 640 || p.height != 480) return -1;
  const FilmPictures& night = Night();
  const size_t compared = size_t(640) * kFilmRowsCompared;
  for (size_t k = 0; k < night.frames.size(); ++k)
    if (std::equal(p.pixels->begin(), p.pixels->begin() + long(compared), night.frames[k].begin()))
      return int(k);
  return -1;
}

// The share of a picture's opaque pixels that the presented view shows at (x, y).
double Shows(const fake::PresentedFrame& p, const sample::Canvas& c, int32_t x, int32_t y) {
  if (!p.pixels) return 0;
  size_t same = 0, opaque = 0;
  for (int32_t j = 0; j < c.height; ++j)
    for (int32_t i = 0; i < c.width; ++i) {
      const uint16_t v = c.Get(i, j);
      if (!v || x + i >= p.width || y + j >= p.height) continue;
      ++opaque;
      same += p.At(x + i, y + j) == v;
    }
  return opaque ? double(same) / double(opaque) : 0;
}

void StoryNext(Story s) {
  story.stage = s;
  story.stageAt = fake::NowMs();
}

// The share of the key's picture that the office's view shows where it lies on the floor.
double KeyDrawnOnFloor() {
  static const std::vector<uint8_t> key = sample::ItemIcon("KLUCZ.PBM");
  const int32_t w = Le16(key.data()), h = Le16(key.data() + 2);
  size_t same = 0, opaque = 0;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) {
      const uint16_t c = Le16(key.data() + 4 + 2 * (size_t(j) * size_t(w) + size_t(i)));
      if (!c) continue;
      ++opaque;
      same += DrawnPixel(kKeyOnFloorX + i, kKeyOnFloorY + j) == c;
    }
  return opaque ? double(same) / double(opaque) : 0;
}

// A click on the back-buffer point (x, y) with the cursor's hot spot (hx, hy): the mouse
// sits off the point by the hot spot, and the window's point is the view's.
void StoryClick(int32_t x, int32_t y, int32_t hx, int32_t hy) {
  story.click.x = x - hx - DisplayState.ViewX;
  story.click.y = y - hy;
  platform::PostMessage({platform::MsgKind::MouseMove, 0, story.click.x, story.click.y});
  story.click.step = 1;
  story.click.at = fake::NowMs();
}
void StoryPoint(int32_t x, int32_t y) { StoryClick(x, y, kPointingHotSpotX, kPointingHotSpotY); }


// The hero stands, nothing is said or played, and the pointer follows the mouse again (a
// verb change shrinks and grows it for a few presents first).
bool Standing() { return HeroStanding(); }
bool AnyInventoryItem() {
  for (const InventorySlot& slot : InventorySlots)
    if (slot.occupied) return true;
  return false;
}
bool SamplePlaying(const char* name) {
  const int16_t sample =
      FindSampleByName(name, std::span<const SampleName>(SceneSamples.name.data(), size_t(SceneSamples.count)));
  if (sample < 0) return false;
  for (int16_t ch = 1; ch <= 4; ++ch)
    if (EffectChannelState[size_t(ch)].sampleId == sample && IsChannelPlaying(ch)) return true;
  return false;
}

// The pointer as each present left it: the key's growth runs one step a present.
void WatchedScreenHook() {
  const bool growing = PointerState.growRunning != 0;
  const int16_t tenths = PointerState.growTenths;
  GameScreenHook();
  // A present that did not step it (the pointer held meanwhile) shows nothing new.
  if (!growing || (PointerState.growRunning && PointerState.growTenths == tenths)) return;
  story.growth.push_back(tenths);
  if (const ScreenObject* o = ObjectOf(PointerSprite.objectId))
    if (o->Width > 0 && PointerState.growRunning) story.smallestPointer = std::min(story.smallestPointer, o->Width);
}

void RunGameAndNote(int32_t first, const char* saveName) {
  AfterPresentHook = &WatchedScreenHook;
  RunGame(first, saveName);
  story.runGameReturned = true;
  story.runGameReturnedAt = fake::NowMs();
}

// The frame loop's own watch: what the presents showed, then the player's next step.
void WatchPresents(Story stage) {
  for (const fake::PresentedFrame& p : fake::PresentedFrames()) {
    if (stage == Story::WaitForFilm) {
      static const std::vector<sample::Canvas> subtitles = [] {
        std::vector<sample::Canvas> out;
        for (const datakit::DlgRecord& r : sample::NightSubtitles()) {
          sample::Canvas c(r.w, r.h);
          c.px = r.pixels;
          out.push_back(std::move(c));
        }
        return out;
      }();
      const std::vector<datakit::DlgRecord> records = sample::NightSubtitles();
      for (size_t i = 0; i < subtitles.size(); ++i)
        if (Shows(p, subtitles[i], records[i].x, records[i].y) > 0.95) story.filmSubtitles |= 1u << i;
      const int k = MatchingFilmFrame(p);
      if (k >= 0 && (story.filmFramesShown.empty() || story.filmFramesShown.back() != k))
        story.filmFramesShown.push_back(k);
    }
    if (stage == Story::WaitForEnd && story.endFilmFrom != 0 && !story.runGameReturned) {
      static const sample::Canvas background = [] {
        sample::Canvas c(640, 480);
        for (const auto& [name, bytes] : sample::MovieFiles())
          if (name == "OUTRO16.BM") c.px.assign(reinterpret_cast<const uint16_t*>(bytes.data() + 4),
                                                reinterpret_cast<const uint16_t*>(bytes.data() + 4) + 640 * 480);
        return c;
      }();
      static const sample::Canvas credits = sample::CreditsPicture();
      static const std::array<sample::Canvas, 3> reel = {sample::CyclePicture(0), sample::CyclePicture(1),
                                                         sample::CyclePicture(2)};
      ++story.endFilmPresents;
      if (Shows(p, background, 0, 0) > 0.8) story.endBackground = true;
      if (Shows(p, credits, 0, 0) > 0.8) story.endCredits = true;
      for (const sample::Canvas& r : reel)
        if (Shows(p, r, 35, 0) > 0.8) story.endReel = true;
    }
  }
  fake::ClearPresentedFrames();
}

void WatchStory(uintptr_t) {
  const uint64_t now = fake::NowMs();
  PlaySoundInStep();
  WatchPresents(story.stage);
  if (story.runGameReturned || !StillWatching(story.closed, kStoryGiveUpMs)) return;
  story.keys.Step();
  if (story.stage == Story::ClickDoorIn || story.stage == Story::WaitForOffice) {
    if (FadeInPending) story.fadeRequested = true;
    if (story.fadeRequested && !FadeInPending && ScreenObjectList.CaptureSwitch &&
        std::string(SceneFileNames.ccg) == "SC001.CCG")
      story.fadeIn = true;
  }
  if (story.stage == Story::WaitForStreet && ScreenObjectList.PointerOverCapture && BusyPointerVisible) {
    const void* shown = PointerSprite.picture.load();
    for (const BusyPointerFrame& f : BusyPointerFrames)
      if (shown == f.data() && (story.busyFrames.empty() || story.busyFrames.back() != shown))
        story.busyFrames.push_back(shown);
  }
  if (story.stage == Story::WaitForEnd && SceneChangeRequest.endOfGame && story.endFilmFrom == 0)
    story.endFilmFrom = now;
  // A film between scenes asks for the pause menu in the first frame of the scene after it,
  // before that scene's automatic save: Esc resumes.
  if (story.stage == Story::WaitForFilm && PlayState.pauseMenuOpen && !story.resumed && story.keys.Idle()) {
    story.keys.Press(0x01, 27);  // Esc
    story.resumed = true;
  }
  if (!PlayState.automaticSaveDone) return;
  const std::string scene = SceneFileNames.ccg;
  if (story.scenes.empty() || story.scenes.back() != scene) story.scenes.push_back(scene);

  const bool office = scene == "SC001.CCG", street = scene == "SC003.CCG";
  switch (story.stage) {
    case Story::KnockLocked: {
      // Once Zofia has come in and stands, and the hero stands by the palm.
      const int16_t z = Zofia();
      const bool ready =
          office && z >= 0 && !Persons.p[size_t(z)].walking && Persons.p[size_t(z)].x > 500 && Standing();
      if (story.click.step == 0 && ready) StoryPoint(kDoorX, kDoorY);
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForKnock);
      break;
    }
    case Story::WaitForKnock:
      if (InsertionPlayback.active && InsertionPlayback.source == kSceneInsertion) story.knockedLocked = true;
      // Long after the knock, the hero is still in the office.
      if (story.knockedLocked && Standing() && now > story.stageAt + 3000) {
        story.scenesAfterKnock = story.scenes;
        StoryNext(Story::TakeKey);
      }
      break;
    case Story::TakeKey:
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing())
        if (const ScreenObject* key = ElementObject("KLUCZ.PBM")) StoryPoint(key->X + 8, key->Y + 8);
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForKey);
      break;
    case Story::WaitForKey:
      if (VerbState.held && !PointerState.growRunning && !story.growth.empty() && Standing()) {
        story.pointerShowsKey = PointerSprite.picture.load() == VerbState.heldIcon &&
                                std::string(VerbState.heldName) == "KLUCZ.PBM";
        story.keyVariable = GetGameVariable("KLUCZ");
        StoryNext(Story::KeyOnCrate);
      }
      break;
    case Story::KeyOnCrate:
      // The held item points with its middle.
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing())
        if (const ScreenObject* crate = ElementObject("SKRZYNIA.PBM")) {
          StoryClick(crate->X + crate->Width / 2, crate->Y + crate->Height * 2 / 3, 0, 0);
          LineDuration = 0;  // what the reply's voice sets
        }
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForReply);
      break;
    case Story::WaitForReply:
      if (DefaultReplyBusy && story.replyText.empty()) {
        story.replyText = SubtitleState.speechText;
        story.replySubtitle = SubtitleState.textShown != 0;
        story.replyHead = TalkingHeadState.left.face >= 0 || TalkingHeadState.right.face >= 0;
        story.replyDuration = LineDuration;
      }
      if (!story.replyText.empty() && !DefaultReplyBusy && Standing()) {
        story.replyEnded = true;
        StoryNext(Story::KeyOnDoor);
      }
      break;
    case Story::KeyOnDoor:
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing()) StoryClick(kDoorX, kDoorY, 0, 0);
      if (story.click.step != 0 && story.click.GoesOn()) {
        // The street loads as from a disk: each read takes 5 ms, so the ticks run
        // while it loads.
        fake::SetFileReadCost(5);
        StoryNext(Story::WaitForStreet);
      }
      break;
    case Story::WaitForStreet:
      if (office && SamplePlaying("DRZWI.SND")) story.doorSound = true;
      if (street) fake::SetFileReadCost(0);
      if (street && Standing()) {
        story.keyInInventory = HasInventoryItem("KLUCZ.PBM") && !VerbState.held;
        StoryNext(Story::PointAtDoorIn);
      }
      break;
    case Story::PointAtDoorIn:
      // The door's upper right, clear of the hero in front of it.
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing()) StoryPoint(180, 106);
      if (story.click.step == 1 && VerbState.verb == 14) story.exitCursorIn = true;
      // The press once the cursor has changed (or has had ample time to).
      if (story.click.step == 1 && !story.exitCursorIn && now < story.click.at + 3000) break;
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::ClickDoorIn);
      break;
    case Story::ClickDoorIn:
      if (office) StoryNext(Story::WaitForOffice);
      break;
    case Story::WaitForOffice:
      if (office && Standing()) StoryNext(Story::KnockOut);
      break;
    case Story::KnockOut:
    case Story::KnockOutAfterFilm:
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing() && !FadeInPending) {
        (story.stage == Story::KnockOut ? story.keyOnFloorBack : story.keyOnFloorAfterFilm) = KeyDrawnOnFloor();
        StoryPoint(kDoorX, kDoorY);
      }
      if (story.click.step != 0 && story.click.GoesOn())
        StoryNext(story.stage == Story::KnockOut ? Story::WaitForStreetAgain : Story::WaitForStreetLast);
      break;
    case Story::WaitForStreetAgain:
      if (street && Standing()) StoryNext(Story::ClickSign);
      break;
    case Story::ClickSign:
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing())
        if (const ScreenObject* sign = ElementObject("SZYLD.BM"))
          StoryPoint(sign->X + sign->Width / 2, sign->Y + sign->Height / 2);
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForFilm);
      break;
    case Story::WaitForFilm:
      if (office && !PlayState.pauseMenuOpen) {
        story.inventoryEmptyAfterFilm = !AnyInventoryItem() && !HasInventoryItem("KLUCZ.PBM");
        story.heldAfterFilm = VerbState.held != 0;
        StoryNext(Story::KnockOutAfterFilm);
      }
      break;
    case Story::WaitForStreetLast:
      if (street && Standing()) StoryNext(Story::ScrollRight);
      break;
    case Story::ScrollRight:
      // The right scroll zone: the mouse in the view's last 30 pixels.
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing()) {
        story.click.x = 630;
        story.click.y = 400;
        platform::PostMessage({platform::MsgKind::MouseMove, 0, story.click.x, story.click.y});
        story.click.step = 1;
        story.click.at = now;
      }
      if (story.click.step != 0 && VerbState.verb == kVerbScrollRight) story.scrollCursor = true;
      if (story.click.step == 2 && HeroMotion.walking) story.scrollWalkX = HeroWalk.targetX;
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForScroll);
      break;
    case Story::WaitForScroll:
      if (HeroMotion.walking && story.scrollWalkX == 0) story.scrollWalkX = HeroWalk.targetX;
      if (Standing() && DisplayState.ViewX == SceneView.maxScroll && now > story.stageAt + 500) {
        story.viewAfterScroll = DisplayState.ViewX;
        StoryNext(Story::ClickEnd);
      }
      break;
    case Story::ClickEnd:
      if (story.click.step == 0 && now > story.stageAt + 200 && Standing()) StoryPoint(975, 300);
      if (story.click.step == 1 && VerbState.verb == 11) story.exitCursorEnd = true;
      if (story.click.step == 1 && !story.exitCursorEnd && now < story.click.at + 3000) break;
      if (story.click.step != 0 && story.click.GoesOn()) StoryNext(Story::WaitForEnd);
      break;
    case Story::WaitForEnd:
    case Story::Done: break;
  }
}

}  // namespace

TEST(SampleGame, TheKeyTheDoorTheWideStreetTheNightFilmAndTheEndFilm) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_sample_story"));
  story = StoryWatch{};
  const int code = PlaySampleGame(&WatchStory, &RunGameAndNote);

  EXPECT_EQ(code, 0) << "after the end film the menu comes back, and Esc there ends the program";
  EXPECT_EQ(Menu().entries, 2) << "the front end before the game and after its end";
  EXPECT_EQ(int(story.stage), int(Story::WaitForEnd)) << "the run stopped short of the end film";
  EXPECT_EQ(story.scenes, (std::vector<std::string>{"SC001.CCG", "SC003.CCG", "SC001.CCG", "SC003.CCG",
                                                    "SC001.CCG", "SC003.CCG"}));

  // The door is locked until the key has been taken.
  EXPECT_TRUE(story.knockedLocked) << "a click on the door knocks";
  EXPECT_EQ(story.scenesAfterKnock, std::vector<std::string>{"SC001.CCG"}) << "but without the key nobody goes out";

  // The key.
  ASSERT_FALSE(story.growth.empty()) << "the key taken grows in on the pointer";
  EXPECT_EQ(story.growth, (std::vector<int16_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}))
      << "from a fifth of its size, a tenth more at each present";
  EXPECT_LT(story.smallestPointer, 36) << "the pointer object smaller than the key while it grows";
  EXPECT_TRUE(story.pointerShowsKey) << "then the pointer is the key";
  EXPECT_EQ(story.keyVariable, 1) << "the taking macro notes the key";

  // The default reply: the first of a run is the second of the three.
  EXPECT_EQ(story.replyText, DefaultReplies.r[1].text) << "the key on the crate: a default reply";
  EXPECT_TRUE(story.replySubtitle) << "with its subtitle";
  EXPECT_TRUE(story.replyHead) << "and the hero's portrait";
  // Its voice, N020.S22 of GLOBAL.PAK, sets the line's length: the babble the sample made.
  const double voiceSeconds =
      double(sample::Voice("A guy could do somethin' good with that.", 112).size()) / 22050.0;
  EXPECT_NEAR(story.replyDuration, voiceSeconds, 0.02) << "spoken with the voice N020";
  EXPECT_TRUE(story.replyEnded);

  // The door and the street.
  EXPECT_TRUE(story.doorSound) << "the key on the door opens it: the door sounds";
  EXPECT_TRUE(story.keyInInventory) << "the held key goes back into the inventory when the scene ends";
  EXPECT_GE(story.busyFrames.size(), 3u) << "the busy pointer turns while the street loads";
  EXPECT_TRUE(story.exitCursorIn) << "the exit cursor over the street's door";
  EXPECT_TRUE(story.fadeRequested) << "the way in asks for the fade-in";
  EXPECT_TRUE(story.fadeIn) << "and the office fades in";
  // The key was taken: back in the office it lies on the floor no more.
  EXPECT_GE(story.keyOnFloorBack, 0.0) << "the office after the street was never looked at";
  EXPECT_LT(story.keyOnFloorBack, 0.2) << "the taken key drawn on the floor again, back from the street";

  // The night film, frame by frame, then the office with nothing in the inventory.
  const size_t filmFrames = Night().frames.size();
  ASSERT_FALSE(story.filmFramesShown.empty()) << "the night film was never shown";
  EXPECT_EQ(story.filmFramesShown.front(), 0) << "from its first frame";
  EXPECT_TRUE(std::is_sorted(story.filmFramesShown.begin(), story.filmFramesShown.end())) << "in order";
  std::vector<int> distinct;
  for (size_t k = 0; k < filmFrames; ++k)
    if (k == 0 || Night().frames[k] != Night().frames[k - 1]) distinct.push_back(int(k));
  EXPECT_EQ(story.filmFramesShown, distinct) << "every picture of the film shown, each once in turn";
  EXPECT_EQ(story.filmSubtitles, 3u) << "both subtitle pictures of NIGHT16.DLG shown over it";
  EXPECT_TRUE(story.resumed) << "the pause menu came up in the office after the night film";
  EXPECT_TRUE(story.inventoryEmptyAfterFilm) << "after the film the office starts with an empty inventory";
  EXPECT_FALSE(story.heldAfterFilm);
  EXPECT_GE(story.keyOnFloorAfterFilm, 0.0) << "the office after the film was never looked at";
  EXPECT_LT(story.keyOnFloorAfterFilm, 0.2) << "the taken key drawn on the floor again after the film";

  // The wide street and the end film.
  EXPECT_TRUE(story.scrollCursor) << "the scroll cursor at the view's right edge";
  EXPECT_EQ(story.scrollWalkX, 880) << "a click there walks the hero to the right scroll point";
  EXPECT_EQ(story.viewAfterScroll, 376) << "the view scrolled to the street's right end";
  EXPECT_TRUE(story.exitCursorEnd) << "the exit cursor over the way out at the right end";
  EXPECT_TRUE(story.endBackground) << "the end film composed over its background picture";
  EXPECT_TRUE(story.endCredits) << "with the credits over it";
  EXPECT_TRUE(story.endReel) << "and the turning reel";
  EXPECT_GT(story.endFilmPresents, 20) << "the end film presented frame by frame";
  EXPECT_STREQ(MovieFailure(), "") << "the end film ended with its last frame, not on a fault";
  ASSERT_TRUE(story.runGameReturned) << "the end film ends the game";
  ASSERT_NE(story.endFilmFrom, 0u);
  // Sixty frames at 13 ticks of 5 ms: the film played to its end, not cut short.
  EXPECT_GE(story.runGameReturnedAt - story.endFilmFrom, uint64_t(59 * 13 * 5)) << "the whole end film";

  platform::SetTracing(false);
  ResetShellGlobals();
}
