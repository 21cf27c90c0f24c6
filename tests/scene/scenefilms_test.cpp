// Films inside scenes (the plain film over the scene, the window film with its frame and
// cut corners), the scene redraw with its fade-in, and element shadows painted into the
// background.
//
// Every wait runs on the test backend's time line: the yield function moves it a
// millisecond at a time and looks at the screen while a film plays.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "graphics/fonts.h"
#include "graphics/primitives.h"
#include "graphics/tables.h"
#include "scene/scenefiles_fixture.h"
#include "scene/scenefilms.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/bytes.h"
#include "shell/names.h"

namespace {

constexpr uint16_t kScene = 0x4208;  // the scene background's colour

// The yield function of the timer service: a millisecond of time, then the test's look.
std::function<void()> onYield;
int32_t TestYield() {
  platform::SleepMs(1);
  if (onYield) onYield();
  return 0;
}

datakit::Palette128 PaletteWith(uint16_t colour0, uint16_t colour1) {
  datakit::Palette128 p{};
  p[0] = colour0;
  p[1] = colour1;
  return p;
}
// A packed frame of one colour (palette entry 1 everywhere).
std::vector<uint8_t> Solid8(uint16_t w, uint16_t h, uint16_t colour) {
  return datakit::WritePackedPicture8(w, h, PaletteWith(0, colour),
                                      std::vector<uint8_t>(size_t(w) * h, 2));
}
// A packed frame that is all palette colour 0, so that keyed drawing leaves it out.
std::vector<uint8_t> Clear8(uint16_t w, uint16_t h) {
  return datakit::WritePackedPicture8(w, h, PaletteWith(0, 0), std::vector<uint8_t>(size_t(w) * h, 0));
}

uint16_t Screen(int32_t x, int32_t y) {
  return DisplayState.ScreenPixels[size_t(y) * size_t(DisplayState.ScreenPitch) + size_t(x)];
}

bool Traced(const std::string& entry) {
  for (const std::string& e : platform::TraceLog())
    if (e == entry) return true;
  return false;
}

class SceneFilmsTest : public SceneFilesTest {
 protected:
  void SetUp() override {
    SceneFilesTest::SetUp();
    Renew(PlayState);
    Renew(FilmPlayback);
    Renew(InterfacePictures);
    FadeInPending = 0;
    ResetEffectsAndMusic();
    ForgetFilmFramePictures();
    arena_ = static_cast<uint8_t*>(std::calloc(kGameArenaBytes, 1));
    ASSERT_NE(arena_, nullptr);
    GameArena.block = arena_;
    // The two pointer objects, made first as the game run does.
    pointerPicture_ = SmallPicture16(2, 2);
    InterfacePictures.frameObject =
        AddSprite(pointerPicture_.data(), 1999, kKeepScale, 0, 0, kSceneWidth, 480, 0);
    PointerSprite.objectId =
        AddSprite(pointerPicture_.data(), kPointerDepth, kKeepScale, 0, 0, kSceneWidth, 480, 0);
    ASSERT_EQ(InitTimers(&TestYield), 0);
    SetBackground(640, 480, [](int, int) { return kScene; });
  }
  void TearDown() override {
    onYield = nullptr;
    SceneFilesTest::TearDown();
    FadeInPending = 0;
    Renew(PlayState);
    GameArena = {};
    std::free(arena_);
  }

  // The scene background as the loader leaves it, drawn on the screen.
  static void SetBackground(uint16_t w, uint16_t h, const std::function<uint16_t(int, int)>& colour) {
    uint8_t* bg = SceneRegions.background;
    StoreLe16(bg, w);
    StoreLe16(bg + 2, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) StoreLe16(bg + 4 + 2 * (size_t(y) * w + x), colour(x, y));
    ScreenObjectList.ScreenBackground = bg;
    ScreenObjectList.CompositionBackground = bg;
    SceneView.sceneWidth = int16_t(w);
    DrawPicture16(0, 0, bg);
  }
  static uint16_t Background(int x, int y) {
    const uint8_t* bg = SceneRegions.background;
    return Le16(bg + 4 + 2 * (size_t(y) * Le16(bg) + x));
  }

  // Scene samples the film effects find by name (no device: they are only recorded).
  static void SetSamples(int n) {
    SceneSamples.count = int16_t(n);
    for (int i = 0; i < n; ++i) {
      SceneSamples.name[size_t(i)] = SampleName{};
      CopyText(SceneSamples.name[size_t(i)].data(), 14, ("S" + std::to_string(i) + ".SND").c_str());
    }
  }
  // Opens the archives and reads the films.
  void LoadFilms(const std::string& fcm) {
    Text("T.FCM", fcm);
    Open();
    LoadSceneFilms("T.FCM");
  }
  // Opens the interface archive with the window frame pictures.
  void OpenInterface(datakit::PakLayout pak) { OpenArchive(pak, "RESOURCE.PAK", &GameArchives.interface); }

  uint8_t* arena_ = nullptr;
  std::vector<uint8_t> pointerPicture_;
};

// ---------------------------------------------------------------- placement

TEST(FilmPlacement, WindowsStayInsideTheView) {
  struct Case {
    int16_t x, y, w, h;
    uint16_t scroll;
    int16_t left, top;
    const char* why;
  };
  const Case cases[] = {
      {10, 240, 100, 50, 0, 6, 215, "x 10 with 100 wide would start at -40: held at 6"},
      {320, 240, 100, 50, 0, 270, 215, "well inside: centred"},
      {630, 240, 100, 50, 0, 530, 215, "near the right edge it ends 10 pixels before the view's"},
      {1000, 240, 100, 50, 376, 906, 215, "the right limit follows the scroll"},
      {100, 240, 100, 50, 376, 50, 215, "the left limit does not: 6 is the scene's edge"},
      {320, 470, 100, 100, 0, 270, 370, "low: the bottom ends at 470"},
      {320, 0, 100, 100, 0, 270, 6, "high: the top is held at 6"},
      {320, 240, 101, 51, 0, 270, 215, "odd sizes: half the size rounded down"},
      {320, 240, 630, 470, 0, 6, 6, "too big for the view: left and top limits win"},
  };
  for (const Case& c : cases) {
    SceneView.scrollPosition = c.scroll;
    const FilmWindowPlace at = PlaceFilmWindow(c.x, c.y, c.w, c.h);
    EXPECT_EQ(at.left, c.left) << c.why;
    EXPECT_EQ(at.top, c.top) << c.why;
  }
  SceneView.scrollPosition = 0;
}

// ---------------------------------------------------------------- selecting

TEST_F(SceneFilmsTest, SelectFilmFindsSceneFilmsAndTheGlobalSlot) {
  LoadFilms("[A] 10 A0.PBM A1.PBM\r\n[B] -20 B0.PBM B1.PBM 1 2 B2.PBM 3 4\r\n");
  ASSERT_TRUE(SelectFilm("B", 0));
  EXPECT_EQ(FilmPlayback.record, 1);
  EXPECT_EQ(FilmPlayback.currentFrame, 2);
  EXPECT_EQ(FilmPlayback.endFrame, 5);
  EXPECT_EQ(FilmPlayback.delay, 20);
  EXPECT_EQ(FilmPlayback.offsets, 1);
  ASSERT_TRUE(SelectFilm("ANYTHING", 1));
  EXPECT_EQ(FilmPlayback.record, 2) << "a global film is the slot after the scene's films";

  const Outcome missing = RunFatal([] { SelectFilm("C", 0); });
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.printed.find("No Film!!\n"), std::string::npos) << missing.printed;
  const Outcome lower = RunFatal([] { SelectFilm("a", 0); });
  EXPECT_EQ(lower.code, 1) << "the name is compared exactly";
}

TEST_F(SceneFilmsTest, PlayingAMissingSceneFilmEnds) {
  LoadFilms("[A] 10 A0.PBM\r\n");
  const Outcome o = RunFatal([] { PlayFilmInScene("NOPE", 320, 240, 0); });
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.printed.find("No Film!!"), std::string::npos) << o.printed;
}

// ---------------------------------------------------------------- the plain film

TEST_F(SceneFilmsTest, SceneFilmDrawsItsFramesInABorderedWindowAndLeaves) {
  // A hand-written packed frame: 6 x 2, the left three pixels palette colour 1, the right
  // three palette colour 0 (black), as runs.
  std::vector<uint8_t> frame = {6, 0, 2, 0};
  frame.resize(4 + 256, 0);
  frame[6] = 0xE0;  // palette entry 1: 0x07E0
  frame[7] = 0x07;
  for (int row = 0; row < 2; ++row) frame.insert(frame.end(), {0x03, 3, 0x01, 3});
  File("F0.PBM", frame);
  File("F1.PBM", frame);

  struct Case {
    int16_t mode;
    uint16_t left, right;
    const char* why;
  };
  const Case cases[] = {{0, 0x07E0, 0x0000, "mode 0: as drawn, colour 0 opaque"},
                        {1, 0x0000, 0x07E0, "mode 1: mirrored, colour 0 black"}};
  LoadFilms("[F] 10 F0.PBM F1.PBM\r\n");
  for (const Case& c : cases) {
    platform::TraceLog().clear();
    uint16_t seenLeft = 0, seenRight = 0;
    std::vector<uint16_t> seenBorder;
    onYield = [&] {
      seenLeft = Screen(97, 99);
      seenRight = Screen(102, 100);
      seenBorder.clear();
      for (int32_t y = 95; y < 105; ++y)
        for (int32_t x = 93; x < 107; ++x) seenBorder.push_back(Screen(x, y));
    };
    PlayFilmInScene("F", 100, 100, c.mode);
    onYield = nullptr;
    EXPECT_EQ(seenLeft, c.left) << c.why;
    EXPECT_EQ(seenRight, c.right) << c.why;
    // 4 pixels round the 6 x 2 window: the scene with a bevel of four rings painted on it,
    // c corner, l light (top and left), d dark (right and bottom), w the film.
    const char* const kBevel[10] = {
        "lllllllllllllc", "llllllllllllcd", "lllllllllllcdd", "llllllllllcddd",
        "llllwwwwwwdddd", "llllwwwwwwdddd", "lllcdddddddddd", "llcddddddddddd",
        "lcdddddddddddd", "cddddddddddddd"};
    ASSERT_EQ(seenBorder.size(), 140u);
    for (int32_t y = 0; y < 10; ++y)
      for (int32_t x = 0; x < 14; ++x) {
        const char m = kBevel[y][x];
        if (m == 'w') continue;
        const int16_t level = m == 'c' ? 10 : m == 'l' ? 6 : 13;
        EXPECT_EQ(seenBorder[size_t(y * 14 + x)], ShadeColour(kScene, level))
            << c.why << ": border pixel " << x << ", " << y << " is '" << m << "'";
      }
    EXPECT_EQ(Screen(97, 99), kScene) << "the film leaves the scene as it was";
    EXPECT_EQ(Screen(102, 100), kScene);
    EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
  }
}

TEST_F(SceneFilmsTest, SceneFilmNearTheLeftEdgeStartsAtSix) {
  File("W.PBM", Solid8(100, 10, 0xF800));
  LoadFilms("[F] 10 W.PBM\r\n");
  uint16_t at6 = 0, at5 = 0;
  onYield = [&] {
    at6 = Screen(6, 235);
    at5 = Screen(5, 235);
  };
  PlayFilmInScene("F", 10, 240, 0);
  EXPECT_EQ(at6, 0xF800);
  EXPECT_EQ(at5, ShadeColour(kScene, 6)) << "the border's light left edge lies left of the window";
}

// Film timing on the test backend's time line: a frame every delay, the last frame held
// three delays longer, then the scene back.
TEST_F(SceneFilmsTest, FramesComeEveryDelayAndTheLastHoldsThreeDelays) {
  // The window film's background: 40 x 10, each column its own colour, panned by 0, 5, 10.
  datakit::Palette128 columns{};
  std::vector<uint8_t> pixels(400);
  for (int x = 0; x < 40; ++x) {
    columns[size_t(x)] = uint16_t(0x0100 + x);
    for (int y = 0; y < 10; ++y) pixels[size_t(y) * 40 + x] = uint8_t(2 * x);
  }
  File("PB.PBM", datakit::WritePackedPicture8(40, 10, columns, pixels));
  File("PF.PBM", Clear8(10, 10));
  File("C1.PBM", Solid8(8, 8, 0xF800));
  File("C2.PBM", Solid8(8, 8, 0x07E0));
  File("C3.PBM", Solid8(8, 8, 0x001F));
  LoadFilms("[PLAIN] 20 C1.PBM C2.PBM C3.PBM\r\n[PLAIN40] 40 C1.PBM C2.PBM C3.PBM\r\n"
            "[WIN] -30 PB.PBM PF.PBM 0 0 PF.PBM 5 0 PF.PBM 10 0\r\n");
  struct Case {
    const char* film;
    bool window;
    uint32_t delay;
  };
  const Case cases[] = {{"PLAIN", false, 20}, {"PLAIN40", false, 40}, {"WIN", true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.film);
    // Each change of the window's first pixel, with the time it came.
    std::vector<std::pair<uint64_t, uint16_t>> seen;
    const int32_t x = c.window ? 315 : 96, y = c.window ? 235 : 96;
    onYield = [&] {
      const uint16_t v = Screen(x, y);
      if (seen.empty() || seen.back().second != v) seen.emplace_back(fake::NowMs(), v);
    };
    const uint64_t start = fake::NowMs();
    if (c.window)
      PlayFilmInWindow(c.film, 320, 240, 0, 0);
    else
      PlayFilmInScene(c.film, 100, 100, 0);
    onYield = nullptr;
    const uint64_t end = fake::NowMs();
    ASSERT_EQ(seen.size(), 3u) << "three frames";
    const std::vector<uint16_t> colours =
        c.window ? std::vector<uint16_t>{0x0100, 0x0105, 0x010A} : std::vector<uint16_t>{0xF800, 0x07E0, 0x001F};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(seen[i].second, colours[i]) << i;
    // A wait ends once more than its ticks of 5 ms have passed: a frame lasts its delay
    // and one tick.
    const uint64_t frame = c.delay + 5;
    EXPECT_LE(seen[0].first - start, 1u) << "the first frame at once";
    EXPECT_EQ(seen[1].first - seen[0].first, frame);
    EXPECT_EQ(seen[2].first - seen[1].first, frame);
    const uint64_t last = end - seen[2].first;
    EXPECT_GE(last, frame + 3 * c.delay) << "the last frame holds three delays more";
    EXPECT_LE(last, frame + 3 * c.delay + 5);
    EXPECT_EQ(Screen(x, y), kScene) << "then the scene is back";
  }
}

// Effects play in list order: one listed before the first frame (frame 0) is never due, and
// it holds back every effect after it.
TEST_F(SceneFilmsTest, EffectsAreTakenInListOrder) {
  struct Case {
    std::string film;
    std::vector<int> played;  // the samples that must have played (the others must not)
    const char* why;
  };
  std::string twenty = "[F] 10 A.PBM ";
  for (int i = 0; i < 20; ++i) twenty += "EFFECT S" + std::to_string(i) + ".SND 1 0 30 ";
  twenty += "B.PBM";
  const Case cases[] = {
      {"[F] 10 EFFECT S0.SND 1 0 30 A.PBM EFFECT S1.SND 2 0 30 B.PBM C.PBM", {},
       "the first effect is due at frame 0, which never comes: nothing plays"},
      {twenty, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19},
       "a full table plays whole and the search stops at its end"},
      {"[F] 10 A.PBM EFFECT S0.SND 1 0 30 B.PBM EFFECT S1.SND 0 0 30 C.PBM", {0, 1},
       "each plays at its frame"},
  };
  File("A.PBM", Solid8(4, 4, 0x1111));
  File("B.PBM", Solid8(4, 4, 0x2222));
  File("C.PBM", Solid8(4, 4, 0x3333));
  for (const Case& c : cases) {
    ResetEffectsAndMusic();
    AppState.soundAvailable = 1;
    SetSamples(20);
    Text("F.FCM", c.film);
    CloseAllPaks();
    Open();
    LoadSceneFilms("F.FCM");
    PlayFilmInScene("F", 320, 240, 0);
    for (int s = 0; s < 20; ++s) {
      const bool want = std::find(c.played.begin(), c.played.end(), s) != c.played.end();
      EXPECT_EQ(SampleLastChannel[size_t(s)] != 0, want) << c.why << ": sample " << s;
    }
    pak_.entries.pop_back();  // the next case brings its own film file
  }
  EXPECT_EQ(SampleLastChannel[1], 2) << "channel 0 plays on channel 1 and then on 2";
}

TEST_F(SceneFilmsTest, APausedGameHoldsTheFilm) {
  File("A.PBM", Solid8(4, 4, 0x1111));
  File("B.PBM", Solid8(4, 4, 0x2222));
  File("C.PBM", Solid8(4, 4, 0x3333));
  AppState.soundAvailable = 1;
  SetSamples(1);
  LoadFilms("[F] 10 A.PBM EFFECT S0.SND 1 0 30 B.PBM C.PBM");
  PlayState.macrosPaused = 1;
  int yields = 0;
  std::vector<uint16_t> paused, running;
  bool effectWhilePaused = false;
  onYield = [&] {
    if (++yields == 200) PlayState.macrosPaused = 0;
    if (PlayState.macrosPaused) {
      paused.push_back(Screen(318, 238));
      effectWhilePaused |= SampleLastChannel[0] != 0;
      EXPECT_EQ(FilmPlayback.currentFrame, 0) << "no frame is passed while paused";
    } else {
      running.push_back(Screen(318, 238));
    }
  };
  PlayFilmInScene("F", 320, 240, 0);
  ASSERT_FALSE(paused.empty());
  for (uint16_t p : paused) EXPECT_EQ(p, 0x1111) << "the first frame stays";
  EXPECT_FALSE(effectWhilePaused) << "ticks do not advance while paused";
  EXPECT_NE(SampleLastChannel[0], 0) << "the effect plays once the pause is released";
  EXPECT_NE(std::find(running.begin(), running.end(), 0x2222), running.end());
  EXPECT_EQ(running.back(), 0x3333) << "the last frame is held at the end";
}

// Frame files are outside data: each is checked against the frame buffer, the staging
// buffer and the screen before anything is written.
TEST_F(SceneFilmsTest, CorruptFramesTakeTheDataErrorPath) {
  std::vector<uint8_t> claimsTooMuch = Solid8(20, 10, 0x1234);
  datakit::SetLe16At(claimsTooMuch, 0, 400);
  datakit::SetLe16At(claimsTooMuch, 2, 400);
  std::vector<uint8_t> stripes(200);
  for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t(2 + 2 * (i % 2));
  std::vector<uint8_t> cut = datakit::WritePackedPicture8(20, 10, PaletteWith(0, 0x1234), stripes);
  ASSERT_EQ(cut.size(), 460u) << "every pixel a byte of its own";
  cut.resize(300);
  std::vector<uint8_t> huge(1000002, 0);
  StoreLe16(huge.data(), 10);
  StoreLe16(huge.data() + 2, 10);
  struct Case {
    std::vector<uint8_t> bad;
    const char* film;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {claimsTooMuch, "[F] 10 BAD.PBM", "Picture too large: BAD.PBM", "400 x 400 does not fit the staging buffer"},
      {cut, "[F] 10 BAD.PBM", "Bad picture BAD.PBM", "the runs end before the pixels do"},
      {std::vector<uint8_t>(100, 0), "[F] 10 BAD.PBM", "Bad picture BAD.PBM", "shorter than its header"},
      {Solid8(630, 2, 0x1234), "[F] 10 BAD.PBM", "Film window too large: BAD.PBM", "wider than the view allows"},
      {Solid8(10, 470, 0x1234), "[F] 10 BAD.PBM", "Film window too large: BAD.PBM", "higher than the view allows"},
      {huge, "[F] 10 BAD.PBM", "Picture too large: BAD.PBM", "larger than the frame buffer"},
      {claimsTooMuch, "[F] 10 OK.PBM BAD.PBM", "Picture too large: BAD.PBM", "a later frame"},
  };
  for (const Case& c : cases) {
    CloseAllPaks();
    pak_ = {};
    File("OK.PBM", Solid8(20, 10, 0x1234));
    File("BAD.PBM", c.bad);
    LoadFilms(c.film);
    const Outcome o = RunFatal([] { PlayFilmInScene("F", 320, 240, 0); });
    EXPECT_EQ(o.code, 1) << c.why;
    EXPECT_NE(o.printed.find(c.message), std::string::npos) << c.why << ": " << o.printed;
    ASSERT_EQ(InitTimers(&TestYield), 0);  // the fatal path stopped them
  }
}

// ---------------------------------------------------------------- the window film

TEST_F(SceneFilmsTest, WindowFilmWithoutASecondFrameIsRefused) {
  File("A.PBM", Solid8(10, 10, 0x1111));
  LoadFilms("[ONE] 10 A.PBM\r\n[NONE] 10\r\n");
  for (const char* film : {"ONE", "NONE"}) {
    platform::TraceLog().clear();
    PlayFilmInWindow(film, 320, 240, 2, 0);
    EXPECT_FALSE(Traced("PakLookup A.PBM")) << film << ": nothing is read";
    EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
    EXPECT_EQ(Screen(320, 240), kScene) << film << ": nothing is drawn";
  }
  platform::TraceLog().clear();
  PlayFilmInWindow("NOTHERE", 320, 240, 0, 1);
  EXPECT_EQ(Screen(320, 240), kScene) << "a global film GLOBAL.FCM lacks is not shown";
}

// A window film pans over its first frame by the offsets of each later frame; mirrored,
// the background is mirrored and the offsets count from its right edge.
TEST_F(SceneFilmsTest, GlobalWindowFilmPansOverItsBackground) {
  // The background: 40 x 10, each column its own colour.
  datakit::Palette128 columns{};
  std::vector<uint8_t> pixels(400);
  for (int x = 0; x < 40; ++x) {
    columns[size_t(x)] = uint16_t(0x0100 + x);
    for (int y = 0; y < 10; ++y) pixels[size_t(y) * 40 + x] = uint8_t(2 * x);
  }
  global_.entries.push_back(datakit::PakEntry("GB.PBM", datakit::WritePackedPicture8(40, 10, columns, pixels)));
  global_.entries.push_back(datakit::PakEntry("GF.PBM", Clear8(10, 10)));
  global_.entries.push_back(datakit::PakEntry("BOOM.S16", std::vector<uint8_t>(16, 1)));
  GlobalText("GLOBAL.FCM", "[PAN] -10 GB.PBM GF.PBM 0 0 EFFECT BOOM.SND 1 0 40 GF.PBM 5 0\r\n");
  LoadFilms("[SCENE] 10 X.PBM\r\n");
  AppState.soundAvailable = 1;

  struct Case {
    int16_t mode;
    uint16_t first, last;
    const char* why;
  };
  const Case cases[] = {{0, 0x0105, 0x010E, "columns 5 to 14"},
                        {1, 0x010E, 0x0105, "mirrored: 40 - 10 - 5 = 25 into the mirrored background"}};
  for (const Case& c : cases) {
    platform::TraceLog().clear();
    uint16_t first = 0, last = 0;
    onYield = [&] {
      first = Screen(315, 235);
      last = Screen(324, 235);
    };
    PlayFilmInWindow("pan", 320, 240, c.mode, 1);
    onYield = nullptr;
    EXPECT_EQ(first, c.first) << c.why;
    EXPECT_EQ(last, c.last) << c.why;
    EXPECT_TRUE(Traced("PakLookup BOOM.S16")) << "a global film's effect is a sound file";
    EXPECT_EQ(Screen(315, 235), kScene);
  }
}

TEST_F(SceneFilmsTest, FramedWindowUsesItsStylesFramePictureAndCorners) {
  // IM240: 250 x 110, every pixel a palette colour of blue level 31 (full tint).
  datakit::PakLayout ui;
  ui.entries.push_back(datakit::PakEntry(
      "IM240.PBM", datakit::WritePackedPicture8(250, 110, PaletteWith(0x001F, 0), std::vector<uint8_t>(27500, 0))));
  ui.entries.push_back(datakit::PakEntry("IM260.PBM", Solid8(270, 110, 0x001F)));
  OpenInterface(ui);
  for (int r = 0; r < 160; ++r) {
    StoreLe16(InterfacePictures.cornerMasks[1] + 2 * r, r < 3 ? uint16_t(3 - r) : 0);  // CM240
    StoreLe16(InterfacePictures.cornerMasks[0] + 2 * r, 9);                            // CM220
  }
  File("BG.PBM", Solid8(300, 200, 0xF800));
  File("F.PBM", Clear8(240, 100));
  LoadFilms("[W] -10 BG.PBM F.PBM 0 0 F.PBM 0 0\r\n");

  // What the tint gives over the scene's colour at full level.
  std::vector<uint8_t> mask = datakit::WritePicture8(1, 1, PaletteWith(0x001F, 0), {0});
  uint16_t tinted = kScene;
  BlendMaskColour(BlendRGB565(0xFFFF, 0, 1.5f), mask.data(), &tinted);
  ASSERT_NE(tinted, kScene);

  // The window: 240 x 100 centred on (320, 240) at (200, 190); the frame 5 pixels round it.
  uint16_t corner = 0, nextToCorner = 0, row3 = 0, bottomCorner = 0, margin = 0;
  onYield = [&] {
    corner = Screen(200, 190);
    nextToCorner = Screen(203, 190);
    row3 = Screen(200, 193);
    bottomCorner = Screen(439, 289);
    margin = Screen(197, 240);
  };
  PlayFilmInWindow("W", 320, 240, 2, 0);
  EXPECT_EQ(corner, tinted) << "the corner is cut: the frame shows through";
  EXPECT_EQ(bottomCorner, tinted) << "at each end of the mirrored row too";
  EXPECT_EQ(nextToCorner, 0xF800) << "CM240's first entry cuts 3 pixels";
  EXPECT_EQ(row3, 0xF800) << "rows past the mask's cuts are whole";
  EXPECT_EQ(margin, tinted) << "the frame picture tints the scene round the window";
  EXPECT_TRUE(Traced("PakLookup IM240.PBM"));
  EXPECT_FALSE(Traced("PakLookup IM260.PBM"));
  EXPECT_EQ(Screen(197, 240), kScene) << "the frame goes with the film";
  EXPECT_EQ(Screen(200, 190), kScene);

  platform::TraceLog().clear();
  PlayFilmInWindow("W", 320, 240, 2, 0);
  EXPECT_FALSE(Traced("PakLookup IM240.PBM")) << "read once";
}

// The corners are cut only where the window pans: a framed film without offsets shows its
// whole window, corners included.
TEST_F(SceneFilmsTest, FramedWindowWithoutPanOffsetsKeepsItsCorners) {
  datakit::PakLayout ui;
  ui.entries.push_back(datakit::PakEntry(
      "IM240.PBM", datakit::WritePackedPicture8(250, 110, PaletteWith(0x001F, 0), std::vector<uint8_t>(27500, 0))));
  OpenInterface(ui);
  for (int r = 0; r < 160; ++r) StoreLe16(InterfacePictures.cornerMasks[1] + 2 * r, 3);  // CM240
  File("BG.PBM", Solid8(300, 200, 0xF800));
  File("F.PBM", Clear8(240, 100));
  LoadFilms("[W] 10 BG.PBM F.PBM F.PBM\r\n");
  ASSERT_TRUE(SelectFilm("W", 0));
  ASSERT_EQ(FilmPlayback.offsets, 0);

  // The window: 240 x 100 at (200, 190).
  uint16_t corner = 0, bottomCorner = 0, frame = 0;
  onYield = [&] {
    corner = Screen(200, 190);
    bottomCorner = Screen(439, 289);
    frame = Screen(197, 240);
  };
  PlayFilmInWindow("W", 320, 240, 2, 0);
  EXPECT_EQ(corner, 0xF800) << "the window's background, not the frame behind a cut corner";
  EXPECT_EQ(bottomCorner, 0xF800);
  EXPECT_NE(frame, kScene) << "the frame picture was drawn round the window";
  EXPECT_NE(frame, 0xF800);
}

// A frame picture lower than the film: what the film drew below the picture goes with it.
TEST_F(SceneFilmsTest, FramedWindowTallerThanItsFramePictureIsRestoredWhole) {
  datakit::PakLayout ui;
  ui.entries.push_back(datakit::PakEntry(
      "IM240.PBM", datakit::WritePackedPicture8(250, 60, PaletteWith(0x001F, 0), std::vector<uint8_t>(15000, 0))));
  OpenInterface(ui);
  File("BG.PBM", Solid8(300, 200, 0xF800));
  File("F.PBM", Clear8(240, 100));
  LoadFilms("[W] 10 BG.PBM F.PBM F.PBM\r\n");

  // The window: 240 x 100 at (200, 190); the picture covers rows 185 to 244 only.
  uint16_t low = 0;
  onYield = [&] { low = Screen(300, 285); };
  PlayFilmInWindow("W", 320, 240, 2, 0);
  EXPECT_EQ(low, 0xF800) << "the film showed below the frame picture";
  for (const auto& [x, y] : {std::pair{300, 285}, std::pair{200, 289}, std::pair{439, 250}})
    EXPECT_EQ(Screen(x, y), kScene) << x << "," << y;
}

TEST_F(SceneFilmsTest, OversizedFramePictureIsADataError) {
  datakit::PakLayout ui;
  ui.entries.push_back(datakit::PakEntry("IM240.PBM", std::vector<uint8_t>(10002, 0)));
  OpenInterface(ui);
  File("BG.PBM", Solid8(300, 200, 0xF800));
  File("F.PBM", Clear8(240, 100));
  LoadFilms("[W] -10 BG.PBM F.PBM 0 0\r\n");
  const Outcome o = RunFatal([] { PlayFilmInWindow("W", 320, 240, 3, 0); });
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.printed.find("IM240.PBM"), std::string::npos) << o.printed;
}

// ---------------------------------------------------------------- the scene redraw

class SceneRedrawTest : public SceneFilmsTest {
 protected:
  void SetUp() override {
    SceneFilmsTest::SetUp();
    SetBackground(640, 480, [](int, int) { return uint16_t(0xFFFF); });
    plain_ = AddElement("PLAIN", 16, SmallPicture16(4, 4));
    StoreColour(plain_, 0x07E0);
    SceneElements.e[size_t(plain_)].x = 100;
    SceneElements.e[size_t(plain_)].y = 100;
    hidden_ = AddElement("HIDDEN", 16, SmallPicture16(4, 4), 1);
    StoreColour(hidden_, 0x001F);
    SceneElements.e[size_t(hidden_)].x = 200;
    SceneElements.e[size_t(hidden_)].y = 100;
    AppState.active = 1;  // the pump does not wait for the window to be activated
  }
  static void StoreColour(int16_t element, uint16_t colour) {
    uint8_t* p = SceneElements.e[size_t(element)].picture;
    for (int i = 0; i < 16; ++i) StoreLe16(p + 4 + 2 * i, colour);
  }
  // The test backend's display in a window, presenting at every pass of the pump.
  static void StartDisplay() {
    AppState.AppWin = platform::CreateMainWindow("Vosk Quorvan", 640, 480, MainWndProc);
    platform::ShowMainWindow();
    ASSERT_EQ(EnumDirectDrawDevices(AppState.AppWin, nullptr), 0);
    ASSERT_EQ(SetupDisplay(1, 640, 480, 16, 1024, 480, 0), 0);
    AppState.active = 1;
    Pacing.period = 0;
    ProcessMessages();  // what showing the window queued
    platform::SleepMs(10);
    fake::ClearPresentedFrames();
  }
  int16_t plain_ = 0, hidden_ = 0;
};

TEST_F(SceneRedrawTest, PlainRedrawDrawsTheBackgroundAndPlacesTheElements) {
  // An animated element of kind 8, shown through its animation: frame 1, packed.
  std::vector<uint8_t> own = datakit::WritePicture8(2, 2, PaletteWith(0, 0x1111), {2, 2, 2, 2});
  const int16_t animated = AddElement("ANIM", 8, own);
  SceneElement& ae = SceneElements.e[size_t(animated)];
  ae.x = 300, ae.y = 100, ae.animated = 1;
  CreateSceneObjects();
  Anima& a = Animas.a[0];
  a.element = animated;
  a.objectId = ae.objectId;
  a.frames[0] = ae.picture;
  a.frameBytes[0] = ae.pictureBytes;
  const std::vector<uint8_t> packed = Solid8(3, 3, 0xF800);
  a.frames[1] = static_cast<uint8_t*>(std::malloc(packed.size()));
  std::memcpy(a.frames[1], packed.data(), packed.size());
  a.frameBytes[1] = uint32_t(packed.size());
  a.dx[1] = 5, a.dy[1] = 7;
  a.frameCount = 2;
  a.workBufferBytes = 402;
  a.workBuffer = static_cast<uint8_t*>(std::calloc(a.workBufferBytes, 1));
  Animas.count = 1;
  a.frame = 1;  // the frame the animation steps left it at

  ClearBytes(DisplayState.ScreenPixels, 1024u * 480u * 2u);
  SceneView.startScroll = 0;
  PlayState.macrosPaused = 0;
  RefreshScene();
  EXPECT_EQ(Screen(0, 0), 0xFFFF) << "the background";
  EXPECT_EQ(Screen(101, 101), 0x07E0) << "an element at its place";
  EXPECT_EQ(Screen(201, 101), 0xFFFF) << "a hidden-at-start element is not shown";
  EXPECT_EQ(Screen(306, 108), 0xF800) << "an animation shows its current frame at its offsets";
  EXPECT_EQ(Screen(300, 100), 0xFFFF) << "not the element's own picture at its own place";
  EXPECT_EQ(PlayState.macrosPaused.load(), 0) << "the pause is released";
  EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
}

TEST_F(SceneRedrawTest, RedrawStartsTheViewAtTheStartScroll) {
  SetBackground(1016, 480, [](int x, int) { return uint16_t(x < 500 ? 0xFFFF : 0x1234); });
  SceneView.startScroll = 120;
  SceneView.scrollPosition = 7;
  ClearBytes(DisplayState.ScreenPixels, 1024u * 480u * 2u);
  RefreshScene();
  EXPECT_EQ(SceneView.scrollPosition.load(), 120);
  EXPECT_EQ(DisplayState.ViewX.load(), 120);
  EXPECT_EQ(Screen(900, 10), 0x1234);
}

TEST_F(SceneRedrawTest, FadeInRunsThirtyTwoStepsToTheComposedScene) {
  CreateSceneObjects();
  StartDisplay();
  ClearBytes(DisplayState.ScreenPixels, 1024u * 480u * 2u);  // the old screen: black
  FadeInPending = 1;
  // When each present came: one a step, a step lasting 70 ms and the tick after them.
  std::vector<uint64_t> presentedAt;
  onYield = [&] {
    if (fake::PresentedFrames().size() > presentedAt.size()) presentedAt.push_back(fake::NowMs());
  };
  RefreshScene();
  onYield = nullptr;
  const std::vector<fake::PresentedFrame>& frames = fake::PresentedFrames();
  ASSERT_EQ(frames.size(), 32u) << "one present for every step";
  ASSERT_EQ(presentedAt.size(), 32u);
  for (size_t i = 1; i < presentedAt.size(); ++i) EXPECT_EQ(presentedAt[i] - presentedAt[i - 1], 75u) << i;
  EXPECT_EQ(frames[0].At(10, 10), 0x0841) << "the first step: one unit of each channel";
  EXPECT_NE(frames[30].At(10, 10), 0xFFFF) << "green needs all 32 steps to climb 63 units";
  EXPECT_EQ(frames[31].At(10, 10), 0xFFFF);
  EXPECT_EQ(frames[31].At(101, 101), 0x07E0) << "the elements fade in with the scene";
  EXPECT_EQ(frames[31].At(201, 101), 0xFFFF) << "hidden-at-start elements stay hidden";
  EXPECT_EQ(Screen(101, 101), 0x07E0);
  EXPECT_EQ(FadeInPending.load(), 0) << "the request is cleared";
  EXPECT_EQ(ScreenObjectList.CaptureSwitch.load(), 0);
  EXPECT_FALSE(Traced("PakLookup FIR00.BM")) << "no overlays without track 201";

  fake::ClearPresentedFrames();
  RefreshScene();
  EXPECT_TRUE(fake::PresentedFrames().empty()) << "without the request the scene is drawn at once";
  EXPECT_EQ(Screen(101, 101), 0x07E0);
}

TEST_F(SceneRedrawTest, FadeOverlaysComeWithTrack201Only) {
  for (int i = 0; i < 32; ++i) {
    char name[14];
    std::snprintf(name, sizeof name, "FIR%02d.bm", i);
    CopyText(FadeFrameNames[size_t(i)].data(), 14, name);
    std::snprintf(name, sizeof name, "FIR%02d.BM", i);
    global_.entries.push_back(datakit::PakEntry(name, datakit::WritePicture16(2, 2, std::vector<uint16_t>(4, uint16_t(0x0100 + i)))));
  }
  hasGlobal_ = true;
  Open();
  CreateSceneObjects();
  struct Case {
    const char* music;
    bool overlays;
  };
  for (const Case c : {Case{"TR201-22.PMS", true}, Case{"TR02-22.PMS", false}, Case{"TR2010-22.PMS", false}}) {
    platform::TraceLog().clear();
    CopyText(MusicState.currentMusic, c.music);
    FadeInPending = 1;
    RefreshScene();
    EXPECT_EQ(Traced("PakLookup FIR00.BM"), c.overlays) << c.music;
    EXPECT_EQ(Traced("PakLookup FIR31.BM"), c.overlays) << c.music;
    EXPECT_EQ(Screen(304, 61), c.overlays ? 0x011F : 0xFFFF) << c.music << ": the last overlay stays";
  }
}

TEST_F(SceneRedrawTest, QuittingDuringTheFadeEnds) {
  int yields = 0;
  onYield = [&] {
    if (++yields == 100) AppState.quit = 1;
  };
  AppState.active = 1;
  FadeInPending = 1;
  const Outcome o = RunFatal([] { RefreshScene(); });
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.printed.find("Oh!"), std::string::npos) << o.printed;
  EXPECT_GE(yields, 100) << "it ended during the fade";
}

// ---------------------------------------------------------------- element shadows

TEST_F(SceneFilmsTest, BlitClippedDarkensTheBackgroundUnderOpaquePixels) {
  // A 4 x 3 shadow picture: 0 bytes are transparent.
  const std::vector<uint8_t> bytes = {2, 0, 2, 2,  //
                                      0, 2, 0, 2,  //
                                      2, 2, 2, 2};
  const std::vector<uint8_t> shadow = datakit::WritePicture8(4, 3, PaletteWith(0, 0x1111), bytes);
  struct Case {
    int16_t x, y;
    const char* why;
  };
  const Case cases[] = {{2, 0, "inside"}, {-1, 2, "cut at the left and the bottom"},
                        {6, -1, "cut at the right and the top"}, {-4, 0, "wholly outside"},
                        {8, 4, "past the corner"}};
  for (const Case& c : cases) {
    SetBackground(8, 4, [](int x, int y) { return uint16_t(0x0841 * (x + 8 * y) + 0x2000); });
    ClearBytes(DisplayState.ScreenPixels, 1024u * 480u * 2u);
    BlitClipped(shadow.data(), c.x, c.y, 16);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        uint16_t want = uint16_t(0x0841 * (x + 8 * y) + 0x2000);
        const int px = x - c.x, py = y - c.y;
        if (px >= 0 && px < 4 && py >= 0 && py < 3 && bytes[size_t(py) * 4 + px] != 0)
          ShadeSpritePixel(want, 16);
        EXPECT_EQ(Background(x, y), want) << c.why << " at " << x << "," << y;
      }
    EXPECT_EQ(Screen(0, 0), 0) << "the screen is not redrawn";
  }
}

}  // namespace
