// The tail of a scene on the test backend: the tear-down, the film between scenes and the
// change to the next scene, with small scene archives written into a scratch install
// folder (ACTION\, DATA\) and read by the real loader.
//
// Films are written by datakit where the scene change looks for them and played by the
// real player.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/trace_log.h"
#include "audio/sound.h"
#include "datakit/avx_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/scene_fixture.h"
#include "scene/talk.h"
#include "script/commands.h"
#include "script/loop_fixture.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/scenechange.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "platform/clock.h"
#include "platform/fake/fake.h"
#include "shell/app.h"

using namespace macro_fixture;
using Strings = std::vector<std::string>;

namespace {


using trace_log::Logged;
size_t Count(const std::string& entry) {
  size_t n = 0;
  for (const std::string& e : platform::TraceLog()) n += e == entry;
  return n;
}
// The paths of the archives open now, in slot order.
Strings OpenArchives() {
  Strings out;
  for (const PakArchive& a : PakArchives)
    if (std::memcmp(a.header, "PAK\0", 4) == 0) out.push_back(a.path);
  return out;
}

// A scene of a background of one colour and a script.
datakit::PakLayout SceneArchive(const std::string& stem, uint16_t colour,
                                const std::string& script = "") {
  datakit::CcgFile ccg;
  ccg.background = "BG.BM";
  datakit::PakLayout pak;
  datakit::AddSceneFile(pak, stem + ".CCG", ccg);
  datakit::AddSceneText(pak, stem + ".MCC", script);
  pak.entries.push_back(datakit::PakEntry(
      "BG.BM", datakit::WritePicture16(640, 480, std::vector<uint16_t>(640 * 480, colour))));
  return pak;
}
void WriteArchive(const std::string& path, const datakit::PakLayout& pak) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  ASSERT_TRUE(datakit::WritePak(path, pak)) << path;
}

void AskForFilm(const char* name) {
  SceneChangeRequest.leaveScene = 1;
  SceneChangeRequest.filmRequested = 1;
  CopyText(SceneChangeRequest.filmName, name);
}

// A film of one part of `frames` frames, 640 x 2, all of each frame's pixels one index:
// 10, 20, 30, ... A damaged one has a wrong mark in its fourth byte.
// `padding`: a skipped chunk of that many bytes in the first frame, to make the part large.
void WriteFilm(const std::string& path, size_t frames = 3, bool damaged = false, size_t padding = 0) {
  datakit::AvxFilm film;
  datakit::AvxPart part;
  part.width = 640;
  for (size_t f = 0; f < frames; ++f) {
    datakit::AvxFrame frame;
    frame.indices.assign(640 * 2, uint8_t(10 * (f + 1)));
    if (f == 0) {
      frame.palette.emplace();
      for (size_t i = 0; i < 256; ++i) {
        (*frame.palette)[3 * i] = uint8_t(i);
        (*frame.palette)[3 * i + 1] = uint8_t(255 - i);
        (*frame.palette)[3 * i + 2] = uint8_t(2 * i);
      }
    }
    frame.sound.assign(2 * 64, int16_t(100 * f));
    if (f == 0 && padding) {
      frame.otherChunkType = 3;
      frame.otherChunkPayload.assign(padding, 0x5A);
    }
    part.frames.push_back(frame);
  }
  film.parts.push_back(part);
  if (damaged) film.mark = 0x11;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  const std::vector<uint8_t> bytes = datakit::WriteAvxFilm(film);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
// The colour of index i in the films above.
uint16_t FilmColour(uint8_t i) {
  const uint8_t rgb[3] = {i, uint8_t(255 - i), uint8_t(2 * i)};
  uint16_t c = 0;
  RgbToPixels(rgb, &c, 1);
  return c;
}
// The end film's pictures beside it: the credits, the cycle and the background.
void WriteEndFilmPictures(const std::string& folder) {
  std::filesystem::create_directories(folder);
  datakit::Palette128 palette{};
  auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  put("credits.pbm", datakit::WritePackedPicture8(8, 8, palette, std::vector<uint8_t>(64, 2)));
  for (const char* c : {"cykl1.bm", "cykl2.bm", "cykl3.bm"})
    put(c, datakit::WritePicture8(8, 8, palette, std::vector<uint8_t>(64, 2)));
  put("OUTRO16.BM", datakit::WritePicture16(640, 480, std::vector<uint16_t>(640 * 480, 0x0841)));
}
// A film that ran to its last frame.
bool PlayedToItsEnd() { return Movie.partsFinished == 1 && Movie.fileLength == 0 && Movie.partCount == 1; }

// The film buffers' heap, recording each request and failing the one asked for.
std::vector<size_t> filmRequests;
int failFilmRequest = -1;
void* RecordingAllocate(size_t bytes) {
  filmRequests.push_back(bytes);
  if (int(filmRequests.size()) - 1 == failFilmRequest) return nullptr;
  return std::malloc(bytes);
}

class SceneChangeTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    CloseAllPaks();
    GameArchives = {};
    ResetSceneTables();
    PakDefaultHook = &SceneGiveUpHook;
    sceneHookCalls.clear();
    ResetGlobals();
    ASSERT_TRUE(folder_.Enter("vq_scenechange_test"));

    AppState.filmsOnDisk = 1;  // the archives and films are read from the install folder
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(InitTimers(nullptr), 0);  // each wait sleeps, so the fake time line moves
    fake::SetIdlePeekCost(1);  // and so does the pump between a film's steps
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    for (size_t i = 0; i < screen_.size(); ++i) screen_[i] = uint16_t(i * 7 + 1);
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;

    // The arena as the game run points it.
    arena_.reset(new uint8_t[kGameArenaBytes]());
    uint8_t* b = arena_.get();
    GameArena.block = b;
    GameArena.compositionPicture = b + kArenaCompositionOffset;
    GameArena.secondPicture = b + kArenaSecondPictureOffset;
    GameArena.heroWorkPicture = b + kArenaHeroWorkOffset;
    GameArena.sceneBackground = b + kArenaBackgroundOffset;
    SceneRegions.background = GameArena.sceneBackground;
    SceneRegions.backgroundCapacity = kArenaFileBufferOffset - kArenaBackgroundOffset;
    SetBackground(640, 480, 0x1111);
    EnsureSceneRegions();

    // The pointer object as the set-up makes it, shown in the middle of the screen.
    PointerSprite.picture = pointerPicture_.data();
    PointerSprite.objectId = AddSprite(PointerSprite.picture, kPointerDepth, kKeepScale, 0, 0,
                                       kSceneWidth, kBackBufferHeight, 0);
    MoveSpriteAlt(PointerSprite.objectId, 300, 200, PointerSprite.picture, kKeepScale);
    VerbState.pointerEnabled = 1;
    CopyText(SceneChangeRequest.sceneName, "SC003.CCG");
    platform::TraceLog().clear();
  }
  void TearDown() override {
    CloseAllPaks();
    GameArchives = {};
    ResetSceneTables();
    ResetGlobals();
    GameArena = {};
    Renew(SceneRegions);
    DisplayState.ScreenPixels = nullptr;
    MacroTest::TearDown();
    folder_.Leave();
  }
  static void ResetGlobals() {
    Renew(PlayState);
    Renew(SceneChangeRequest);
    Renew(GameRun);
    Renew(VerbState);
    Renew(TalkingHeadState);
    Renew(SubtitleState);
    Renew(DialogChoice);
    Renew(PersonShadows);
    Renew(ShadowSettings);
    Renew(MusicState);
    Renew(SceneChangeState);
    Renew(GameLoopState);
    MovieBuffers = MovieBuffersData{};
    Movie = MovieState{};
    FilmBufferAllocate = nullptr;
    filmRequests.clear();
    failFilmRequest = -1;
  }

  static void SetBackground(uint16_t w, uint16_t h, uint16_t colour) {
    uint8_t* bg = SceneRegions.background;
    StoreLe16(bg, w);
    StoreLe16(bg + 2, h);
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) StoreLe16(bg + 4 + 2 * i, colour);
  }
  static uint16_t BackgroundAt(uint16_t w, int x, int y) {
    return Le16(SceneRegions.background + 4 + 2 * (size_t(y) * w + size_t(x)));
  }
  uint16_t ScreenAt(int x, int y) const { return screen_[size_t(y) * kBackBufferWidth + size_t(x)]; }

  static const ScreenObject* Object(uint16_t id) {
    const int16_t i = FindSprite(id);
    return i < 0 ? nullptr : &ScreenObjectList.Objects[size_t(i)];
  }
  static uint16_t Add(int16_t depth) {
    return AddSprite(nullptr, depth, kKeepScale, 0, 0, kSceneWidth, kBackBufferHeight, 0);
  }

  ScratchFolder folder_;
  std::vector<uint16_t> screen_;
  std::unique_ptr<uint8_t[]> arena_;
  // An 8 x 8 Picture16.
  std::vector<uint16_t> pointerPicture_ = [] {
    std::vector<uint16_t> p(2 + 8 * 8, 0xFFFF);
    p[0] = p[1] = 8;
    return p;
  }();
};

// ---------------------------------------------------------------- tear-down

TEST_F(SceneChangeTest, TearDownParksThePointerFreezesTheScreenAndDeletesTheScenesObjects) {
  HeroMotion.heroObject = Add(900);
  HeroMotion.shadowObject = Add(0);
  HeroMotion.insertionShadowObject = Add(0);  // the play screen's, made once per game
  Persons.count = 2;
  for (size_t i = 0; i < 2; ++i) {
    Persons.p[i].objectId = Add(2);
    PersonShadows.p[i].objectId = Add(0);
  }
  const uint16_t hero = HeroMotion.heroObject, shadow = HeroMotion.shadowObject;
  const uint16_t person1 = Persons.p[1].objectId, personShadow1 = PersonShadows.p[1].objectId;
  PlayScreen.rightHead = Add(1700);
  ShowSprite(PlayScreen.rightHead);
  TalkingHeadState.right = {3, 1, 7, 1};
  TalkingHeadState.left.speaking = 1;
  RenderTextSpriteAlt(100, 100, 80, 1, 2, "Bye", 0);
  SubtitleState.textShown = 1;
  CopyText(DialogLines.l[0].text, "Yes");
  DialogLines.count = 1;
  ShowDialogChoices(6, 300, 0, 1, 1, 2);
  VerbState.held = 1;
  CopyText(VerbState.heldName, "KLUCZ");
  for (InventorySlot& slot : InventorySlots) slot.occupied = 0;

  TearDownScene();

  EXPECT_EQ(VerbState.pointerEnabled, 0);
  ASSERT_NE(Object(PointerSprite.objectId), nullptr);
  EXPECT_EQ(Object(PointerSprite.objectId)->Y, 500) << "the pointer is out of sight";
  EXPECT_EQ(PlayState.pointerParked, 0) << "parked only during the move";

  for (uint16_t id : {hero, shadow, person1, personShadow1})
    EXPECT_EQ(Object(id), nullptr) << "object " << id << " goes with the scene";
  EXPECT_EQ(HeroMotion.heroObject, 0);
  EXPECT_EQ(Persons.p[0].objectId, 0);
  EXPECT_EQ(PersonShadows.p[0].objectId, 0);
  EXPECT_NE(Object(HeroMotion.insertionShadowObject), nullptr) << "the play screen's stays";

  ASSERT_NE(Object(PlayScreen.rightHead), nullptr);
  EXPECT_EQ(Object(PlayScreen.rightHead)->Shown, 0) << "a shown head is hidden";
  EXPECT_EQ(TalkingHeadState.right.face, -1);
  EXPECT_EQ(TalkingHeadState.right.blinking, 0);
  EXPECT_EQ(TalkingHeadState.right.speaking, 0);
  EXPECT_EQ(TalkingHeadState.left.speaking, 0);
  EXPECT_TRUE(HasInventoryItem("KLUCZ")) << "the held item goes back";
  EXPECT_EQ(SubtitleState.picture, nullptr) << "the text goes";
  EXPECT_EQ(SubtitleState.textShown, 0);
  EXPECT_EQ(DialogChoiceList.count, 0) << "and the choices";

  // The frozen screen: the back buffer as large as the background, now the picture the
  // renderer and the pointer compose from.
  const uint8_t* frozen = GameArena.secondPicture;
  EXPECT_EQ(GameArena.compositionPicture, frozen);
  EXPECT_EQ(ScreenObjectList.CapturePicture, frozen);
  EXPECT_EQ(ScreenObjectList.ScreenBackground, frozen);
  EXPECT_EQ(Le16(frozen), 640);
  EXPECT_EQ(Le16(frozen + 2), 480);
  for (int y : {0, 200, 479})
    for (int x : {0, 304, 639})
      EXPECT_EQ(Le16(frozen + 4 + 2 * (size_t(y) * 640 + size_t(x))), ScreenAt(x, y))
          << "the frozen picture shows the screen at " << x << "," << y;
}

TEST_F(SceneChangeTest, WithShadowsOffTheShadowObjectsStayAndNothingHeldOrShownIsTouched) {
  ShadowSettings.on = 0;
  HeroMotion.shadowObject = Add(0);
  Persons.count = 1;
  PersonShadows.p[0].objectId = Add(0);
  TalkingHeadState.left.face = -1;
  PlayScreen.leftHead = Add(1700);
  ShowSprite(PlayScreen.leftHead);
  RenderTextSpriteAlt(100, 100, 80, 1, 2, "Bye", 0);  // drawn, but no text counts as shown
  CopyText(DialogLines.l[0].text, "Yes");
  DialogLines.count = 1;
  ShowDialogChoices(6, 300, 0, 1, 1, 2);
  TearDownScene();
  EXPECT_NE(Object(HeroMotion.shadowObject), nullptr);
  EXPECT_NE(Object(PersonShadows.p[0].objectId), nullptr);
  EXPECT_EQ(Object(PlayScreen.leftHead)->Shown, 1) << "a head not showing is left alone";
  EXPECT_FALSE(Logged("ReturnHeldToolToInventory"));
  EXPECT_NE(SubtitleState.picture, nullptr);
  EXPECT_EQ(DialogChoiceList.count, 0) << "choices left over go whatever shows";
  ClearTextSprites();
}

// The background's size words are outside data: a copy as large as they say would write
// past the second picture's region into the hero work picture.
TEST_F(SceneChangeTest, TheFrozenCopyIsCutToTheBackBufferAndItsRegion) {
  StoreLe16(SceneRegions.background, 2000);
  StoreLe16(SceneRegions.background + 2, 900);
  uint8_t* after = GameArena.heroWorkPicture;
  const size_t canary = kArenaBackgroundOffset - kArenaHeroWorkOffset;
  std::memset(after, 0xAB, canary);
  FreezeSceneScreen();
  const uint8_t* frozen = GameArena.secondPicture;
  EXPECT_EQ(Le16(frozen), 1024);
  EXPECT_EQ(Le16(frozen + 2), 480);
  EXPECT_EQ(Le16(frozen + 4 + 2 * (479 * 1024 + 1023)), ScreenAt(1023, 479));
  size_t touched = 0;
  for (size_t i = 0; i < canary; ++i) touched += after[i] != 0xAB;
  EXPECT_EQ(touched, 0u) << "nothing past the second picture's region is written";
}

// ---------------------------------------------------------------- the scene change

TEST_F(SceneChangeTest, TheOldArchivesCloseAndTheNextScenesOpenWithTheOptionalSecond) {
  for (bool second : {true, false}) {
    SCOPED_TRACE(second ? "second archive present" : "second archive absent");
    std::filesystem::remove_all("DATA");
    WriteArchive("OLD.PHK", SceneArchive("OLD", 1));
    WriteArchive("OLD.PH2", datakit::PakLayout{});
    WriteArchive("ACTION/SC003.PHK", SceneArchive("SC003", 0x1234, "[PRE]\nUNLOCK\n"));
    if (second) WriteArchive("DATA/SC003.PH2", datakit::PakLayout{});
    GameArchives.scene = OpenPak("OLD.PHK", nullptr);
    GameArchives.second = OpenPak("OLD.PH2", nullptr);
    GameRun.secondArchivePresent = 1;
    PlayState.macrosPaused = 0;
    sceneHookCalls.clear();

    ChangeScene();

    Strings expected = {".\\ACTION\\SC003.PHK"};
    if (second) expected.push_back(".\\DATA\\SC003.PH2");
    EXPECT_EQ(OpenArchives(), expected) << "the old scene's archives are closed";
    EXPECT_EQ(GameRun.secondArchivePresent, second ? 1 : 0);
    EXPECT_EQ(GameArchives.second >= 0, second);
    EXPECT_TRUE(sceneHookCalls.empty()) << "a missing second archive is no error";
    EXPECT_STREQ(GameRun.sceneArchiveName, "SC003.PHK");
    EXPECT_STREQ(GameRun.secondArchivePath, ".\\DATA\\SC003.PH2");

    EXPECT_STREQ(SceneFileNames.ccg, "SC003.CCG") << "the loader ran for the new scene";
    EXPECT_EQ(BackgroundAt(640, 10, 10), 0x1234);
    EXPECT_EQ(Macros.count, 1) << "its script is compiled";
    EXPECT_EQ(PlayState.macrosPaused, 1) << "until the next scene pass has run PRE";
    EXPECT_EQ(PlayState.pointerHold, 1);
    EXPECT_EQ(VerbState.pointerEnabled, 0);
    EXPECT_EQ(ScreenObjectList.ScreenReady, 0);
    EXPECT_EQ(ScreenObjectList.PointerOverCapture, 0);
    EXPECT_EQ(GameArena.compositionPicture, GameArena.block) << "back at the first region";
    EXPECT_EQ(Object(PointerSprite.objectId)->Y, 500);
    EXPECT_STRNE(MusicState.currentMusic, "TR02-22.PMS") << "no film, no pause-menu music";
    CloseAllPaks();
  }
}

TEST_F(SceneChangeTest, ReloadingTheSameSceneReopensItsArchives) {
  WriteArchive("ACTION/SC003.PHK", SceneArchive("SC003", 0x0101));
  ChangeScene();
  EXPECT_EQ(BackgroundAt(640, 0, 0), 0x0101);
  // The file is replaced: an archive kept open would still read the old directory.
  WriteArchive("ACTION/SC003.PHK", SceneArchive("SC003", 0x0202));
  ChangeScene();
  EXPECT_EQ(BackgroundAt(640, 0, 0), 0x0202);
  EXPECT_EQ(OpenArchives(), Strings{".\\ACTION\\SC003.PHK"}) << "one scene archive, not two";
}

TEST_F(SceneChangeTest, WithoutTheFilmsOnDiskSceneArchivesAndFilmsComeFromTheMovieRoot) {
  AppState.filmsOnDisk = 0;
  CopyText(Options.MovieRoot, "CD\\");
  WriteArchive("CD/ACTION/SC003.PHK", SceneArchive("SC003", 0x0505));
  WriteArchive("DATA/SC003.PH2", datakit::PakLayout{});
  ChangeScene();
  EXPECT_EQ(OpenArchives(), (Strings{"CD\\ACTION\\SC003.PHK", ".\\DATA\\SC003.PH2"}))
      << "the second archive is always the install folder's";
  WriteFilm("CD/MOVIES/DREAM16.AVX");
  AskForFilm("DREAM.AVX");
  PlayFilmBetweenScenes();
  EXPECT_TRUE(PlayedToItsEnd()) << MovieFailure();
  EXPECT_EQ(Movie.mode, 0);
}

TEST_F(SceneChangeTest, ASceneNameTooShortForAnArchiveNameIsADataError) {
  CopyText(SceneChangeRequest.sceneName, "SC");
  fake::Stdout().clear();
  EXPECT_EQ(ExitCodeOf([] { ChangeScene(); }), 1);
  EXPECT_NE(fake::Stdout().find("Bad scene name SC"), std::string::npos) << fake::Stdout();
}

// ---------------------------------------------------------------- films

TEST_F(SceneChangeTest, AnyFilmButTheEndContinuesInTheFirstSceneWithThePauseMenuAndItsMusic) {
  WriteArchive("ACTION/SC001.PHK", SceneArchive("SC001", 0x0707));
  AskForFilm("DREAM.AVX");
  PlayState.positionRestored = 1;
  MusicState.currentVolume = 5;
  InventorySlots[3].occupied = 1;
  const int16_t known = WellKnownVariables.gun;
  WellKnownVariables.gun = 1;
  WriteVariable(1, 1);
  testing::internal::CaptureStderr();
  PlayFilmBetweenScenes();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("MOVIES/DREAM16.AVX: no such film"), std::string::npos)
      << "the path as this system writes it: " << said;

  EXPECT_EQ(SceneChangeRequest.endOfGame, 0);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG") << "whatever scene asked for it";
  EXPECT_EQ(PlayState.pauseMenuRequest, 1);
  EXPECT_EQ(PlayState.positionRestored, 0);
  EXPECT_EQ(SceneChangeState.fadePasses, 5u) << "the music fades one step per pass";
  EXPECT_EQ(MusicState.currentVolume, 0);
  EXPECT_STREQ(MovieFailure(), "no such film");
  EXPECT_EQ(Movie.openingState, 0) << "a film that cannot play is closed at once";
  EXPECT_EQ(Movie.fileLength, 0u);
  EXPECT_STREQ(VerbState.verbName, "POKAZANIE") << "the verb is reset";
  EXPECT_EQ(ReadVariable(1), 0) << "the plain verb icons: GUN 0";
  WellKnownVariables.gun = known;
  EXPECT_EQ(InventorySlots[3].occupied, 0) << "the inventory is emptied after the film";
  EXPECT_EQ(GameArena.compositionPicture, GameArena.secondPicture) << "frozen again";

  ChangeScene();
  EXPECT_STREQ(SceneFileNames.ccg, "SC001.CCG");
  EXPECT_STREQ(MusicState.currentMusic, "TR02-22.PMS");
  EXPECT_STREQ(MusicState.path, ".\\MUSIC\\TR02-22.PMS");
}

// Before the film the effect and speech channels 1 to 4 fall silent; after it the scene
// change waits 50 ms (the music, silent here, takes no fade).
TEST_F(SceneChangeTest, TheFilmStopsChannelsOneToFourAndWaitsFiftyMillisecondsAfter) {
  ASSERT_EQ(InitSound(AppState.AppWin, nullptr, 44100), 0);
  AppState.soundAvailable = 1;
  const std::vector<uint8_t> tone(4096, 0x40);
  for (int16_t ch = 1; ch <= 4; ++ch) {
    ASSERT_EQ(PlaySample(ch, tone.data(), uint32_t(tone.size()), 0, uint32_t(tone.size()), 0x1012, 44100, 100, 128), 0);
    ASSERT_NE(IsChannelPlaying(ch), 0) << ch;
  }
  AskForFilm("NONE.AVX");  // no such film: only the waits around it take time
  const uint64_t start = fake::NowMs();
  PlayFilmBetweenScenes();
  const uint64_t spent = fake::NowMs() - start;
  for (int16_t ch = 1; ch <= 4; ++ch) EXPECT_EQ(IsChannelPlaying(ch), 0) << ch;
  EXPECT_EQ(SceneChangeState.fadePasses, 0u);
  EXPECT_GE(spent, 50u);
  EXPECT_LE(spent, 56u) << "50 ms and the tick after them";
  ShutdownSound();
  AppState.soundAvailable = 0;
}

// The back buffer's first pixel each time it changes, sampled on the time line while the
// scene change pumps between the film's steps.
std::vector<uint16_t> shownColours;
void SampleScreen(uintptr_t) {
  if (!DisplayState.ScreenPixels) return;
  const uint16_t c = DisplayState.ScreenPixels[0];
  if (shownColours.empty() || shownColours.back() != c) shownColours.push_back(c);
}

TEST_F(SceneChangeTest, AFilmBetweenScenesIsShownFrameByFrameThenTheFirstSceneFollows) {
  WriteArchive("ACTION/SC001.PHK", SceneArchive("SC001", 0x0707));
  WriteFilm("MOVIES/DREAM16.AVX", 4);
  AskForFilm("DREAM.AVX");
  shownColours.clear();
  const platform::TimerHandle t = platform::StartPeriodic(1, SampleScreen, 0);
  PlayFilmBetweenScenes();
  platform::StopPeriodic(t);
  EXPECT_TRUE(PlayedToItsEnd()) << MovieFailure();
  const std::vector<uint16_t> frames = {FilmColour(10), FilmColour(20), FilmColour(30), FilmColour(40)};
  ASSERT_GE(shownColours.size(), frames.size() + 1) << "the screen before, then each frame";
  EXPECT_EQ(std::vector<uint16_t>(shownColours.begin() + 1, shownColours.begin() + 1 + long(frames.size())), frames)
      << "each frame in turn, each for a while";
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG");
  ChangeScene();
  EXPECT_STREQ(SceneFileNames.ccg, "SC001.CCG");
  EXPECT_EQ(BackgroundAt(640, 0, 0), 0x0707);
}

// A part may fill the whole arena; the talking heads' pictures it ran over start again empty.
TEST_F(SceneChangeTest, AFilmPartMayUseTheWholeArena) {
  WriteArchive("ACTION/SC001.PHK", SceneArchive("SC001", 0x0707));
  WriteFilm("MOVIES/DREAM16.AVX", 2, false, 4400000);  // past the strip region's start
  AskForFilm("DREAM.AVX");
  PlayFilmBetweenScenes();
  EXPECT_TRUE(PlayedToItsEnd()) << MovieFailure();
  size_t left = 0;
  for (uint32_t i = kArenaStripOffset; i < kGameArenaBytes; ++i) left += GameArena.block[i] != 0;
  EXPECT_EQ(left, 0u) << "nothing of the film stays in the regions after the scene regions";
}

// The scroll tick runs on through the film; the view stays on the film however the wide
// scene before it was scrolling.
int32_t widestFilmView = 0;
void ScrollDuringFilm(uintptr_t) {
  ScrollAndFadeTick();
  if (Movie.fileLength != 0 && Movie.openingState == 0)
    widestFilmView = std::max<int32_t>(widestFilmView, DisplayState.ViewX.load());
}

TEST_F(SceneChangeTest, AWideScenesScrollDoesNotMoveTheFilm) {
  WriteFilm("MOVIES/DREAM16.AVX", 4);
  AskForFilm("DREAM.AVX");
  SceneView.wide = 1;
  SceneView.minScroll = 0;
  SceneView.maxScroll = 376;
  PlayState.scrollAllowed = 1;
  PlayState.scrollRequest = 1;  // the hero walked to the scene's right end
  DisplayState.ViewX = 376;
  widestFilmView = 0;
  const platform::TimerHandle t = platform::StartPeriodic(14, ScrollDuringFilm, 0);
  PlayFilmBetweenScenes();
  platform::StopPeriodic(t);
  EXPECT_TRUE(PlayedToItsEnd()) << MovieFailure();
  EXPECT_EQ(widestFilmView, 0) << "the film keeps the view at 0";
}

// The player's Esc: let go this long after the film has closed.
constexpr uint64_t kEscLetGoMs = 200;
struct EscRelease {
  uint64_t filmClosedAt = 0, letGoAt = 0;
};
EscRelease escRelease;
void LetEscGoAfterTheFilm(uintptr_t) {
  EscRelease& e = escRelease;
  if (e.letGoAt != 0 || Movie.fileLength != 0) return;
  const uint64_t now = fake::NowMs();
  if (e.filmClosedAt == 0) e.filmClosedAt = now;
  if (now < e.filmClosedAt + kEscLetGoMs) return;
  fake::QueueKeyEvents({{1, 0, 0}});
  e.letGoAt = now;
}
int32_t PollYield() { return ProcessMessages(); }

TEST_F(SceneChangeTest, TheFilmRunsUntilItEndsOrEscIsHeldAndTheEndFilmEndsTheGame) {
  WriteFilm("MOVIES/OUTRO16.AVX");
  WriteEndFilmPictures("MOVIES");
  WriteFilm("MOVIES/CHASE16.AVX", 3, true);
  // Esc through the keyboard's poll, as in a game run.
  ASSERT_EQ(InitInput(AppState.AppWin, &PollYield), 0);
  ASSERT_EQ(InitKeyboard(), 0);
  SetInputActive(1);
  struct Case {
    const char* film;
    bool esc;
    int32_t mode;
    bool toTheEnd;  // else stopped in its first state (Esc) or by its damage
    uint8_t endOfGame;
  };
  const Case cases[] = {
      {"OUTRO.AVX", false, 2, true, 1},
      {"OUTRO.AVX", true, 2, false, 1},
      {"CHASE.AVX", false, 0, false, 0},
      {"outro.avx", false, 0, true, 0},  // only the exact name is the end film
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.film) + (c.esc ? " with Esc" : ""));
    Renew(SceneChangeRequest);
    Movie = MovieState{};
    AskForFilm(c.film);
    platform::TimerHandle release{};
    if (c.esc) {
      fake::QueueKeyEvents({{1, 0x80, 27}});
      fake::Advance(50);  // a poll takes it
      ASSERT_NE(IsKeyDown(1), 0);
      escRelease = {};
      release = platform::StartPeriodic(1, &LetEscGoAfterTheFilm, 0);
    }
    PlayFilmBetweenScenes();
    const uint64_t returnedAt = fake::NowMs();
    EXPECT_EQ(Movie.mode, c.mode);
    EXPECT_EQ(Movie.fileLength, 0u) << "closed";
    EXPECT_EQ(PlayedToItsEnd(), c.toTheEnd) << MovieFailure();
    if (c.esc) {
      platform::StopPeriodic(release);
      EXPECT_EQ(Movie.openingState, 2) << "one step, then Esc";
      // The press that stopped the film is not left for the windows after it.
      EXPECT_NE(escRelease.letGoAt, 0u) << "the scene change waits while Esc is held";
      EXPECT_GE(returnedAt, escRelease.letGoAt);
      EXPECT_EQ(IsKeyDown(1), 0);
    }
    if (std::strcmp(c.film, "CHASE.AVX") == 0) {
      EXPECT_STREQ(MovieFailure(), "not a film (byte 3 is not 0x10)");
    }
    EXPECT_EQ(SceneChangeRequest.endOfGame, c.endOfGame);
    EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG");
  }
  CloseInput();
}

TEST_F(SceneChangeTest, TheFiveFilmBuffersComeFromTheHeapAndGoBackAfterTheFilm) {
  FilmBufferAllocate = RecordingAllocate;
  WriteFilm("MOVIES/OUTRO16.AVX");
  WriteEndFilmPictures("MOVIES");
  AskForFilm("OUTRO.AVX");
  PlayFilmBetweenScenes();
  EXPECT_EQ(filmRequests, (std::vector<size_t>{409600, 614404, 882000, 88200, 1228800}));
  EXPECT_TRUE(PlayedToItsEnd()) << "the player takes them: " << MovieFailure();
  EXPECT_EQ(Movie.mode, 2);
  EXPECT_EQ(MovieBuffers.overlay, nullptr) << "freed, and not left to point at freed blocks";
  EXPECT_EQ(MovieBuffers.frameCopy, nullptr);
  EXPECT_EQ(MovieBuffers.data, nullptr);
  // The leak check of the sanitizer build sees whether they were given back.
}

TEST_F(SceneChangeTest, AFilmBufferThatCannotBeHadSkipsTheFilmAndTheGameGoesOn) {
  FilmBufferAllocate = RecordingAllocate;
  WriteFilm("MOVIES/DREAM16.AVX");
  for (int fail = 0; fail < 5; ++fail) {
    SCOPED_TRACE("buffer " + std::to_string(fail));
    filmRequests.clear();
    failFilmRequest = fail;
    Renew(SceneChangeRequest);
    PlayState.pauseMenuRequest = 0;
    AskForFilm("DREAM.AVX");
    Movie = MovieState{};
    platform::TraceLog().clear();
    testing::internal::CaptureStderr();
    PlayFilmBetweenScenes();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("No memory for the film buffers"), std::string::npos) << err;
    EXPECT_EQ(filmRequests.size(), size_t(fail + 1)) << "no buffer is asked for after it";
    EXPECT_EQ(Movie.partCount, 0) << "the film is not opened";
    EXPECT_EQ(MovieBuffers.overlay, nullptr);
    EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG");
    EXPECT_EQ(PlayState.pauseMenuRequest, 1);
  }
}

// After the film the visible screen becomes the background where the view is; the copy
// keeps inside the background picture, so a view beyond a narrow background's edge (or one
// that reaches past it) spills nothing into the next row or past the picture.
TEST_F(SceneChangeTest, TheLastFilmPictureBecomesTheBackgroundCutToThePicture) {
  struct Case {
    uint16_t width;
    int32_t view;
  };
  for (const Case c : {Case{640, 0}, Case{640, 40}, Case{1016, 376}, Case{800, 376}}) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", view " + std::to_string(c.view));
    SetBackground(c.width, 480, 0x1111);
    const size_t end = 4 + size_t(c.width) * 480 * 2;
    std::memset(SceneRegions.background + end, 0xCD, 64);
    DisplayState.ViewX = c.view;
    AskForFilm("DREAM.AVX");
    PlayFilmBetweenScenes();

    EXPECT_EQ(Le16(SceneRegions.background), c.width) << "the size it had before the film";
    EXPECT_EQ(Le16(SceneRegions.background + 2), 480);
    const int last = std::min(c.view + 640, int(c.width)) - 1;
    for (int y : {0, 1, 479}) {
      EXPECT_EQ(BackgroundAt(c.width, c.view, y), ScreenAt(c.view, y)) << y;
      EXPECT_EQ(BackgroundAt(c.width, last, y), ScreenAt(last, y)) << y;
      if (c.view > 0) {
        EXPECT_EQ(BackgroundAt(c.width, c.view - 1, y), 0x1111) << y;
      }
      if (last + 1 < c.width) {
        EXPECT_EQ(BackgroundAt(c.width, last + 1, y), 0x1111) << y;
      }
    }
    size_t touched = 0;
    for (size_t i = 0; i < 64; ++i) touched += SceneRegions.background[end + i] != 0xCD;
    EXPECT_EQ(touched, 0u) << "nothing past the picture";
  }
  DisplayState.ViewX = 0;
}

int pins = 0;
void PinMusicVolume() {
  ++pins;
  MusicState.currentVolume = 30;
}

TEST_F(SceneChangeTest, TheMusicFadeEndsWhenTheVolumeIsRaisedFromOutside) {
  MusicState.currentVolume = 30;
  MusicState.fadeIn = 1;
  pins = 0;
  ASSERT_EQ(StartTimerSlot(3, 5, PinMusicVolume, 1), 0);
  AskForFilm("DREAM.AVX");
  PlayFilmBetweenScenes();
  StopTimerSlot(3);
  EXPECT_GT(pins, 0) << "the volume was raised while the fade ran";
  EXPECT_EQ(SceneChangeState.fadePasses, kFilmMusicFadeLimit);
  EXPECT_EQ(MusicState.fadeIn, 0) << "the tick's fade-in is called off";
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC001.CCG") << "and the film went on";
}

TEST_F(SceneChangeTest, AFilmNameFromTheScriptIsReadOnlyInsideItsField) {
  // A field filled to its last byte by a careless writer.
  std::memset(SceneChangeRequest.filmName, 'A', sizeof SceneChangeRequest.filmName);
  SceneChangeRequest.filmRequested = 1;
  WriteFilm("MOVIES/AAAAAAAAAAAAAA16.AVX");
  PlayFilmBetweenScenes();
  EXPECT_TRUE(PlayedToItsEnd()) << MovieFailure();
}

// ---------------------------------------------------------------- the whole tail

// SC003 goes to SC004 by its script, SC004 asks for the end film, and the game ends after
// SC001 has been loaded again; each scene change is followed by a scene pass.
TEST_F(SceneChangeTest, AGameRunsItsScenesThroughTheEndFilmToItsEnd) {
  SetLoopVariables();

  WriteArchive("ACTION/SC003.PHK", SceneArchive("SC003", 0x0303, "[INIT]\nGOTOSCENE SC004\n"));
  WriteArchive("ACTION/SC004.PHK",
               SceneArchive("SC004", 0x0404, "[PRE]\nUNLOCK\n[INIT]\nRUNAVX OUTRO.AVX OUTRO\n"));
  WriteArchive("ACTION/SC001.PHK", SceneArchive("SC001", 0x0101, "[INIT]\nUNLOCK\n"));
  ChangeScene();  // into SC003, as the game run would
  WriteFilm("MOVIES/OUTRO16.AVX");
  WriteEndFilmPictures("MOVIES");
  SceneChangeRequest.endOfGame = 1;  // left by a game before: this one starts afresh
  platform::TraceLog().clear();

  GameLoop();

  EXPECT_EQ(Count("WriteSaveGame .\\SAVEGAME\\tempvs 1"), 2u)
      << "a scene pass for SC003 and SC004, none after the end film";
  EXPECT_TRUE(PlayedToItsEnd()) << "the end film to its end: " << MovieFailure();
  EXPECT_EQ(Movie.mode, 2);
  EXPECT_STREQ(SceneFileNames.ccg, "SC001.CCG") << "the first scene is loaded before the end";
  EXPECT_EQ(BackgroundAt(640, 0, 0), 0x0101);
  EXPECT_EQ(SceneChangeRequest.endOfGame, 1);
  EXPECT_EQ(PlayState.pauseMenuRequest, 1);
  EXPECT_TRUE(OpenArchives().empty()) << "the end of the game closes every archive";
}

// ---------------------------------------------------------------- leaving at once

// Scripts that leave their scene in its first pass, every time. The frame that leaves ends
// after its macro pass, before its pump, so only the loop between the scenes can see the
// window's close. GOTOSCENE is counted, and a loop that has left far more scenes than a
// close needs is stopped from inside, so that a loop that never ends fails and not hangs.
constexpr uint16_t kGotoScene = FindMacroCommandShape("GOTOSCENE")->number;
constexpr size_t kRunawayLeaves = 40;
struct RunawayLoop {};
std::vector<std::string> leftScenes;  // the scene each GOTOSCENE was run in
MacroHandler engineGotoScene = nullptr;
void CountedGotoScene(int16_t macro, MacroCommand& cmd) {
  if (leftScenes.size() >= kRunawayLeaves) throw RunawayLoop{};
  leftScenes.push_back(SceneFileNames.ccg);
  engineGotoScene(macro, cmd);
}

struct LeavingScripts {
  const char* name;
  const char* first;   // SC001's script
  const char* second;  // SC002's, for a pair that send each other away
};
const LeavingScripts kLeavingScripts[] = {
    {"InitToItself", "[INIT]\nGOTOSCENE SC001\n", nullptr},
    {"PreToItself", "[PRE]\nGOTOSCENE SC001\n", nullptr},
    {"InitToEachOther", "[INIT]\nGOTOSCENE SC002\n", "[INIT]\nGOTOSCENE SC001\n"},
    {"PreToEachOther", "[PRE]\nGOTOSCENE SC002\n", "[PRE]\nGOTOSCENE SC001\n"},
};
void PrintTo(const LeavingScripts& s, std::ostream* out) { *out << s.name; }

class LeaveAtOnceTest : public SceneChangeTest,
                        public testing::WithParamInterface<LeavingScripts> {
 protected:
  void SetUp() override {
    SceneChangeTest::SetUp();
    SetLoopVariables();
    leftScenes.clear();
    engineGotoScene = MacroHandlers[kGotoScene];
    MacroHandlers[kGotoScene] = CountedGotoScene;
    const LeavingScripts& s = GetParam();
    WriteArchive("ACTION/SC001.PHK", SceneArchive("SC001", 0x0101, s.first));
    if (s.second) WriteArchive("ACTION/SC002.PHK", SceneArchive("SC002", 0x0202, s.second));
    CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
    ChangeScene();  // into SC001, as the game run would
    fake::Stdout().clear();
    platform::TraceLog().clear();
  }
  // The game loop until it ends the process: its exit code, or -1 when it returned. A
  // loop stopped as a runaway answers -2.
  static int RunLoop() {
    try {
      return ExitCodeOf([] { GameLoop(); });
    } catch (const RunawayLoop&) {
      return -2;
    }
  }
  static size_t ScenePasses() { return Count("WriteSaveGame .\\SAVEGAME\\tempvs 1"); }
};

TEST_P(LeaveAtOnceTest, TheWindowsCloseEndsTheProgramWithinAFewScenePasses) {
  platform::PostMessage({platform::MsgKind::Close});
  const int code = RunLoop();
  ASSERT_NE(code, -2) << "the loop left " << leftScenes.size()
                      << " scenes and never looked at the close";
  EXPECT_EQ(code, 1) << "the close ends the program as it does during a frame";
  EXPECT_EQ(fake::Stdout(), "OK. Bye!\n");
  // One pump takes the close, the next the quit message it leaves.
  EXPECT_LE(ScenePasses(), 3u);
  EXPECT_GE(ScenePasses(), 1u);
}

TEST_P(LeaveAtOnceTest, WithoutACloseTheScenesGoOnChangingAsTheirScriptsAsk) {
  EXPECT_EQ(RunLoop(), -2) << "nothing ends the loop but the runaway stop";
  ASSERT_EQ(leftScenes.size(), kRunawayLeaves);
  for (size_t i = 0; i < leftScenes.size(); ++i) {
    const char* expected = GetParam().second && i % 2 == 1 ? "SC002.CCG" : "SC001.CCG";
    EXPECT_EQ(leftScenes[i], expected) << "leave " << i;
  }
  EXPECT_EQ(ScenePasses(), kRunawayLeaves + 1) << "one scene pass per scene change";
  EXPECT_TRUE(fake::Stdout().empty()) << fake::Stdout();
}

INSTANTIATE_TEST_SUITE_P(Scripts, LeaveAtOnceTest, testing::ValuesIn(kLeavingScripts),
                         [](const testing::TestParamInfo<LeavingScripts>& scripts) {
                           return std::string(scripts.param.name);
                         });

}  // namespace
