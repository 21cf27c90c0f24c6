// A person's shadow over a scene loaded through the scene loader with its script compiled,
// read back from the whole screen redrawn: once a walk has ended, HIDE takes the shadow off
// with the figure and the standing shadow does not come back while the figure stays hidden;
// a shadow the script placed (SHOWSHADOW, SHADOWSTATUS 1) stays where it was put while the
// person walks, instead of following the feet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scene/figures_fixture.h"
#include "scene/scene.h"
#include "scene/scene_reset.h"

namespace {

constexpr int16_t kBob = 0;  // the fixture scene's one person, BOB

struct Rect {
  int16_t x = 0, y = 0, w = 0, h = 0;
};

class FigureShadowTest : public FiguresFixture {
 protected:
  void Load(const std::string& script) {
    CloseAllPaks();
    GameArchives = {};
    ResetSceneTables();
    Renew(MacroRunState);
    ScreenObjectList.Count = 0;
    datakit::FixtureSceneSource source = datakit::FixtureSceneSources();
    source.mcc = script;
    datakit::FixtureSceneArchives a = datakit::FixtureScene(source);
    sceneHookCalls.clear();
    OpenArchive(a.scene, datakit::kFixtureSceneArchive);
    OpenArchive(a.second, datakit::kFixtureSecondArchive, &GameArchives.second);
    OpenArchive(a.resource, datakit::kFixtureResourceArchive, &GameArchives.interface);
    OpenArchive(a.global, datakit::kFixtureGlobalArchive, &GameArchives.global);
    char name[] = "SC001.CCG";
    LoadScene(name);
    ASSERT_TRUE(sceneHookCalls.empty()) << sceneHookCalls[0].name;
    ASSERT_GT(Macros.count, 0);
    ShadowSettings.on = 1;
    CreateHeroAndPersonObjects();
    ASSERT_NE(PersonShadows.p[kBob].objectId, 0);
    ASSERT_EQ(Persons.p[kBob].shadow, 1);
    ScreenObjectList.RedrawOnMove = 1;
    Start("INIT");
  }

  // One frame: the macro pass, then the figures, every countdown run out.
  static void Frame() {
    const int16_t count = std::min<int16_t>(Macros.count, kMaxMacros);
    for (int16_t i = 0; i < count; ++i)
      if (Macros.m[size_t(i)].active && MacroRunState.slot[size_t(i)].enabled) ExecMacroCommand(i);
    for (auto& c : GameClock.personCountdowns) c = 0;
    HeroPass();
  }
  static void Frames(int n) {
    for (int k = 0; k < n; ++k) Frame();
  }
  static void Start(const char* macro) {
    ASSERT_TRUE(StartEventMacro(macro)) << macro;
  }
  // Frames until the script has started Bob's walk, then until it has ended.
  static void WalkEnds() {
    for (int k = 0; k < 20 && !Persons.p[kBob].walking; ++k) Frame();
    ASSERT_EQ(Persons.p[kBob].walking, 1);
    for (int k = 0; k < 400 && Persons.p[kBob].walking; ++k) Frame();
    ASSERT_EQ(Persons.p[kBob].walking, 0);
    Frames(2);
  }

  static Rect ShadowRect() {
    const ScreenObject& o = Object(PersonShadows.p[kBob].objectId);
    return {o.X, o.Y, o.Width, o.Height};
  }
  // The screen redrawn whole; the pixels of the rectangle that are not the background's.
  int Darkened(const Rect& r) {
    RedrawAllSprites(1000);
    int n = 0;
    for (int y = std::max<int>(r.y, 0); y < std::min<int>(r.y + r.h, 480); ++y)
      for (int x = std::max<int>(r.x, 0); x < std::min<int>(r.x + r.w, 640); ++x)
        n += ScreenPixel(x, y) != BackgroundPixel(x, y);
    return n;
  }
};

// After the walk the standing shadow is drawn each frame; HIDE takes it off with Bob, and it
// stays off however many frames go by.
TEST_F(FigureShadowTest, HideTakesAFinishedWalkersShadowOffForGood) {
  Load("[INIT]\nUNLOCK\nSETPERSONDATA BOB 1 2.0 400 4\nSETPOSITION BOB 300 300\nWALKTO BOB 300 360 -\n[H]\nHIDE BOB\n");
  WalkEnds();
  const Rect at = ShadowRect();
  ASSERT_GT(at.w, 0);
  ASSERT_GT(Darkened(at), 0) << "the standing shadow is drawn";
  ASSERT_TRUE(Shown(Persons.p[kBob].objectId));
  Start("H");
  Frames(1);
  EXPECT_FALSE(Shown(Persons.p[kBob].objectId));
  for (int k = 0; k < 5; ++k) {
    Frame();
    SCOPED_TRACE(k);
    EXPECT_FALSE(Shown(PersonShadows.p[kBob].objectId));
    EXPECT_EQ(Darkened(at), 0) << "no shadow on the floor of a hidden figure";
  }
}

// A placed shadow stays put while the person walks; SHADOWSTATUS 1 before the walk keeps
// the walk from drawing one at the feet.
TEST_F(FigureShadowTest, AScriptPlacedShadowIsNotMovedToTheFeet) {
  struct Row {
    const char* command;
    bool placed;  // a shadow drawn by the command at (100, 420) − (60, 15)
  } rows[] = {
      {"SHOWSHADOW BOB 100 420 1.0", true},
      {"SHADOWSTATUS BOB 1", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.command);
    Load(std::string("[INIT]\nUNLOCK\nSETPERSONDATA BOB 1 2.0 400 4\nSETPOSITION BOB 300 300\n") + r.command +
         "\nWALKTO BOB 500 300 -\n");
    Frames(4);  // up to the shadow command
    const Rect placed = ShadowRect();
    if (r.placed) {
      EXPECT_EQ(placed.x, 40);
      EXPECT_EQ(placed.y, 405);
      ASSERT_GT(Darkened(placed), 0);
    }
    Frames(20);
    ASSERT_EQ(Persons.p[kBob].walking, 1);
    // Where the walk would have drawn it: under Bob's feet.
    const Person& bob = Persons.p[kBob];
    const Rect feet = {int16_t(bob.x - 80), int16_t(bob.y - 40), 160, 60};
    EXPECT_EQ(Darkened(feet), 0) << "no shadow at the feet";
    const Rect now = ShadowRect();
    EXPECT_EQ(now.x, placed.x);
    EXPECT_EQ(now.y, placed.y);
    if (r.placed) {
      EXPECT_EQ(Darkened(placed), Darkened(now)) << "still drawn where placed";
      EXPECT_GT(Darkened(now), 0);
    }
  }
}

}  // namespace
