// Verb-object dispatch over a small scene built straight into the tables: areas and their
// triangle test, figures and elements under the pointer (both passes, the exact pixel of
// scaled and mirrored pictures), held items and their fallback, the default replies,
// WALKAREA, the out-macros a click ends, the hover against the click, and the look-ups.
//
// Macros have no commands of their own: a started macro is simply active. The talk
// services answer through the placeholders, so their calls show in the call log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/talk.h"
#include "script/executor_fixture.h"
#include "script/gameclock.h"
#include "script/gamerun.h"

using namespace macro_fixture;
using Strings = std::vector<std::string>;

namespace {

uint8_t GiveUp(int8_t, const char*) { return 0; }

// A triangle over every point of the scene, one of 40 x 40 round a point.
constexpr AreaTriangle kWholeScene = {-5000, -100, 500, 20000, 6000, -100};
constexpr AreaTriangle Around(int16_t x, int16_t y) {
  return {int16_t(x - 20), int16_t(y - 20), x, int16_t(y + 20), int16_t(x + 20), int16_t(y - 20)};
}

// Pictures as rows: '#' an opaque white pixel, '.' a transparent one.
std::vector<uint8_t> Picture8(const Strings& rows) {
  datakit::Palette128 palette{};
  palette[1] = 0xFFFF;
  std::vector<uint8_t> bytes;
  for (const std::string& r : rows)
    for (char c : r) bytes.push_back(c == '#' ? 2 : 0);
  return datakit::WritePicture8(uint16_t(rows[0].size()), uint16_t(rows.size()), palette, bytes);
}
std::vector<uint8_t> Picture16(const Strings& rows) {
  std::vector<uint16_t> pixels;
  for (const std::string& r : rows)
    for (char c : r) pixels.push_back(c == '#' ? 0xFFFF : 0);
  return datakit::WritePicture16(uint16_t(rows[0].size()), uint16_t(rows.size()), pixels);
}
const Strings kSolid = {"########", "########", "########", "########", "########", "########"};
// Left half opaque, right half clear; the columns tell a mirrored picture from a plain one.
const Strings kHalf = {"####....", "####....", "####....", "####....", "####....", "####...."};

class DispatchTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetDispatchState();
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    platform::TraceLog().clear();
  }
  void TearDown() override {
    ResetDispatchState();
    DisplayState.ScreenPixels = nullptr;
    MacroTest::TearDown();
  }
  static void ResetDispatchState() {
    ClearTextSprites();
    Renew(SceneAreas);
    Renew(Faces);
    Renew(SceneElements);
    Renew(Animas);
    Renew(VerbState);
    Renew(PlayState);
    Renew(DefaultReplies);
    Renew(TalkingHeadState);
    Renew(SubtitleState);
    Renew(GameClock);
    Renew(ShadowSettings);
    Renew(PersonShadows);
    Renew(ScreenObjectList);
    HeroCostume.costume = 0;
    ClickArmed = 1;
    WalkAreaClicked = HeldItemUsed = DefaultReplyWanted = DefaultReplyBusy = 0;
    PointerOverTarget = VoskIsMenu = 0;
    LineDuration = 0.0f;
  }

  static void Area(int16_t i, const char* name, AreaTriangle t = kWholeScene) {
    SceneArea& a = SceneAreas.a[size_t(i)];
    CopyText(a.name, name);
    a.triangleCount = 1;
    a.t[0] = t;
    if (SceneAreas.highest < i) SceneAreas.highest = i;
    if (IsExitAreaName(name)) SceneAreas.exits[size_t(SceneAreas.exitCount++)] = i;
  }
  static void Hold(const char* item) {
    VerbState.held = 1;
    VerbState.verb = kVerbHeld;
    CopyText(VerbState.heldName, item);
  }
  static void Verb(int16_t verb, const char* name = "POKAZANIE") {
    VerbState.verb = verb;
    VerbState.verbName = name;
  }
  static void Mouse(int16_t x, int16_t y) {
    GameMousePoint.x = x;
    GameMousePoint.y = y;
  }
  static bool Started(const char* name) {
    for (int16_t i = 0; i < Macros.count; ++i)
      if (std::strcmp(Macros.m[size_t(i)].name, name) == 0)
        return Macros.m[size_t(i)].active && Run(i).enabled;
    return false;
  }
  static Strings ActiveMacros() {
    Strings out;
    for (int16_t i = 0; i < Macros.count; ++i)
      if (Macros.m[size_t(i)].active) out.push_back(Macros.m[size_t(i)].name);
    return out;
  }
  static void AddMacros(const Strings& names) {
    for (const std::string& n : names) AddMacro(n.c_str(), {});
  }

  // A picture object placed at (x, y) as the renderer draws it; 16.0 keeps a 16-bit
  // picture at its size.
  uint16_t Show(const std::vector<uint8_t>& picture, int16_t x, int16_t y, float scale,
                int16_t depth = 100) {
    pictures_.push_back(picture);
    const void* image = pictures_.back().data();
    const uint16_t id = AddSprite(image, depth, scale, 0, 0, 1016, 480, 0);
    MoveSprite(id, x, y, image, scale);
    return id;
  }
  uint16_t Element(int16_t i, const char* name, const std::vector<uint8_t>& picture, int16_t x,
                   int16_t y, float scale = 1.0f, int16_t depth = 100) {
    SceneElement& e = SceneElements.e[size_t(i)];
    CopyText(e.name, name);
    e.x = x;
    e.y = y;
    e.objectId = Show(picture, x, y, scale, depth);
    if (SceneElements.count <= i) SceneElements.count = int16_t(i + 1);
    return e.objectId;
  }
  // The pointer's hit list, bottom first: each object and its hit value.
  static void UnderPointer(std::initializer_list<std::pair<uint16_t, uint16_t>> objects) {
    PointerHitListData& l = ScreenObjectList.PointerHitList;
    l.Count = 0;
    for (const auto& [id, hit] : objects) {
      l.Ids[l.Count] = id;
      l.Hits[l.Count] = hit;
      ++l.Count;
    }
  }
  static const ScreenObject& Object(uint16_t id) {
    return ScreenObjectList.Objects[size_t(FindSprite(id))];
  }
  uint16_t ScreenAt(int32_t x, int32_t y) const {
    return screen_[size_t(y) * kBackBufferWidth + size_t(x)];
  }

  std::vector<uint16_t> screen_;
  std::deque<std::vector<uint8_t>> pictures_;
};

// ---------------------------------------------------------------- areas

TEST_F(DispatchTest, PointInAreaOnEdgesForBothOrientationsAndAVerticalEdge) {
  struct Row {
    AreaTriangle t;
    int16_t x, y;
    bool inside;
    const char* why;
  };
  // B below AC: the edge AC is in, AB and BC are out. B above AC: AC is out, AB and BC in.
  constexpr AreaTriangle below = {0, 0, 10, 10, 20, 0}, above = {0, 0, 10, -10, 20, 0};
  // A vertical edge AB (x = 0), B below the diagonal AC.
  constexpr AreaTriangle vertical = {0, 0, 0, 20, 20, 20};
  const Row rows[] = {
      {below, 10, 5, true, "inside"},           {below, 10, 0, true, "on AC"},
      {below, 5, 5, false, "on AB"},            {below, 15, 5, false, "on BC"},
      {below, 10, 10, false, "on B"},           {below, 0, 0, false, "on A"},
      {below, 10, -1, false, "above AC"},       {below, 30, 5, false, "right of it"},
      {above, 10, -5, true, "inside"},          {above, 10, 0, false, "on AC"},
      {above, 5, -5, true, "on AB"},            {above, 15, -5, true, "on BC"},
      {above, 10, -10, true, "on B"},           {above, 10, -11, false, "above B"},
      {above, 10, 1, false, "below AC"},        {vertical, 5, 10, true, "inside"},
      {vertical, 1, 10, true, "just right of the vertical edge"},
      {vertical, 0, 10, false, "on the vertical edge"},
      {vertical, -1, 10, false, "left of it"},  {vertical, 5, 5, true, "on AC"},
      {vertical, 5, 20, false, "on BC"},
  };
  Area(0, "STOL");
  for (const Row& r : rows) {
    SceneAreas.a[0].t[0] = r.t;
    EXPECT_EQ(PointInArea(0, r.x, r.y), r.inside)
        << r.why << " (" << r.x << ", " << r.y << ") in " << r.t.x0 << "," << r.t.y0 << " "
        << r.t.x1 << "," << r.t.y1 << " " << r.t.x2 << "," << r.t.y2;
  }
}

TEST_F(DispatchTest, PointInAreaTakesAnyTriangleAndObeysTheAreasFlags) {
  Area(0, "STOL", Around(100, 100));
  SceneAreas.a[0].t[1] = Around(300, 300);
  SceneAreas.a[0].triangleCount = 2;
  EXPECT_TRUE(PointInArea(0, 300, 300)) << "the second triangle holds it";
  EXPECT_FALSE(PointInArea(0, 200, 200));
  EXPECT_FALSE(PointInArea(1, 100, 100)) << "no such area";
  EXPECT_FALSE(PointInArea(-1, 100, 100));

  SceneAreas.a[0].pointable = 0;
  EXPECT_FALSE(PointInArea(0, 100, 100)) << "not pointable: not for the pointing verb";
  Verb(2, "UDERZENIE");
  EXPECT_TRUE(PointInArea(0, 100, 100)) << "but for the others";
  SceneAreas.a[0].enabled = 0;
  EXPECT_FALSE(PointInArea(0, 100, 100)) << "disabled: for none";

  SceneAreas.a[0] = {};
  SceneAreas.a[0].triangleCount = 500;  // a count past the table is held to it
  EXPECT_FALSE(PointInArea(0, 100, 100));
}

TEST_F(DispatchTest, OverlappingAreasAndExitVerbs) {
  struct Row {
    int16_t verb;
    int16_t x, y;
    const char* started;  // null: the click finds no area
    const char* why;
  };
  // Area 0 the exit LEWO round (100, 100); area 1 STOL over the whole scene; area 2 the
  // exit UP round (400, 100), not pointable; area 3 KRZESLO round (100, 100) again.
  const Row rows[] = {
      {0, 100, 100, "POKAZANIE-KRZESLO", "the highest area holding the point wins"},
      {0, 300, 300, "POKAZANIE-STOL", "the one area there"},
      {10, 100, 100, "POKAZANIE-LEWO", "an exit verb falls through to the exit below"},
      {10, 300, 300, nullptr, "an exit verb on ordinary areas alone finds nothing"},
      {15, 400, 100, nullptr, "an exit that may not be pointed at is no exit"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(Macros);
    Renew(MacroRunState);
    Renew(SceneAreas);
    AddMacros({"POKAZANIE-LEWO", "POKAZANIE-STOL", "POKAZANIE-UP", "POKAZANIE-KRZESLO"});
    Area(0, "LEWO", Around(100, 100));
    Area(1, "STOL");
    Area(2, "UP", Around(400, 100));
    SceneAreas.a[2].pointable = 0;
    Area(3, "KRZESLO", Around(100, 100));
    Verb(r.verb);
    ClickArmed = 1;
    EXPECT_EQ(ClickArea(r.x, r.y), r.started != nullptr);
    EXPECT_EQ(ActiveMacros(), r.started ? Strings{r.started} : Strings{});
    EXPECT_EQ(ClickArmed, r.started ? 0 : 1) << "a press that started a macro is used up";
  }
}

TEST_F(DispatchTest, TheExitAreaUnderTheMouse) {
  Area(0, "LEWO", Around(100, 100));
  Area(1, "TO_OUT", Around(110, 100));
  Area(2, "STOL");  // an ordinary area on top hides no exit
  Mouse(110, 100);
  EXPECT_STREQ(AreaNameUnderMouse(), "TO_OUT") << "the highest exit";
  Mouse(95, 90);
  EXPECT_STREQ(AreaNameUnderMouse(), "LEWO");
  Mouse(500, 300);
  EXPECT_STREQ(AreaNameUnderMouse(), "            ") << "none: 12 blanks";
  SceneAreas.a[0].enabled = 0;
  Mouse(95, 90);
  EXPECT_STREQ(AreaNameUnderMouse(), "            ");
}

TEST_F(DispatchTest, SpecialVerbsAndTheMouseRectangle) {
  for (const auto& [verb, special] : {std::pair{0, false}, {5, false}, {9, false}, {10, true},
                                      {17, true}, {19, true}, {20, false}, {21, false}})
    EXPECT_EQ(IsSpecialVerb(int16_t(verb)), special) << verb;

  struct Row {
    int16_t x, y;
    bool inside;
  };
  for (const Row& r : {Row{15, 15, true}, Row{11, 11, true}, Row{19, 19, true}, Row{10, 15, false},
                       Row{20, 15, false}, Row{15, 10, false}, Row{15, 20, false}}) {
    Mouse(r.x, r.y);
    EXPECT_EQ(MouseInRect(10, 10, 20, 20), r.inside) << r.x << ", " << r.y << ": strictly inside";
  }
}

// ---------------------------------------------------------------- held items, on areas and sprites

TEST_F(DispatchTest, HeldItemsTheirFallbackAndTheDefaultReplyWish) {
  struct Row {
    Strings macros;
    bool blockedOwn;      // the item's own macro exists but is blocked
    const char* started;  // null: none
    uint8_t used, wanted;
  };
  const Row rows[] = {
      {{"KLUCZ-STOL", "PIERDOLA-STOL"}, false, "KLUCZ-STOL", 1, 0},
      {{"PIERDOLA-STOL"}, false, "PIERDOLA-STOL", 1, 0},
      {{"KLUCZ-STOL", "PIERDOLA-STOL"}, true, "PIERDOLA-STOL", 1, 0},
      {{}, false, nullptr, 0, 1},
      {{"POKAZANIE-STOL"}, false, nullptr, 0, 1},  // the verb's macro is not the item's
  };
  for (bool onSprite : {false, true}) {
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(onSprite ? "element" : "area") + ", started " +
                   (r.started ? r.started : "none"));
      Renew(Macros);
      Renew(MacroRunState);
      Renew(SceneAreas);
      Renew(SceneElements);
      Renew(ScreenObjectList);
      ResetDispatchState();
      AddMacros(r.macros);
      if (r.blockedOwn) Run(0).blocked = 1;
      Hold("KLUCZ");
      Mouse(104, 103);
      bool result;
      if (onSprite) {
        UnderPointer({{Element(0, "STOL", Picture8(kSolid), 100, 100), 0}});
        result = ClickSprite();
        EXPECT_TRUE(result) << "an object was hit, with or without a macro";
      } else {
        Area(0, "STOL");
        result = ClickArea(104, 103);
        EXPECT_EQ(result, r.started != nullptr);
      }
      EXPECT_EQ(ActiveMacros(), r.started ? Strings{r.started} : Strings{});
      if (r.started) {
        EXPECT_TRUE(Started(r.started)) << "an event macro runs at once";
      }
      EXPECT_EQ(HeldItemUsed, r.used);
      EXPECT_EQ(DefaultReplyWanted, r.wanted);
      EXPECT_EQ(ClickArmed, r.started ? 0 : 1);
    }
  }
}

TEST_F(DispatchTest, WithoutAnItemNothingIsWishedForAndTheFlagsStartClear) {
  Area(0, "STOL");
  HeldItemUsed = 1;
  WalkAreaClicked = 1;
  EXPECT_FALSE(ClickArea(100, 100));
  EXPECT_EQ(HeldItemUsed, 0) << "every area click starts with the flags clear";
  EXPECT_EQ(WalkAreaClicked, 0);
  EXPECT_EQ(DefaultReplyWanted, 0) << "the verbs have no fallback";
}

// ---------------------------------------------------------------- WALKAREA

TEST_F(DispatchTest, AWalkAreaStartsItsMacroOnceAndEndsNoOtherMacro) {
  AddMacros({"POKAZANIE-WALKAREA", "ROZMOWA"});
  Macros.m[1].active = 1;
  Macros.m[1].outMacro = 1;
  Area(0, "WALKAREA");
  EXPECT_FALSE(ClickArea(200, 200)) << "a walk area never counts as taken";
  EXPECT_EQ(WalkAreaClicked, 1);
  EXPECT_TRUE(Started("POKAZANIE-WALKAREA"));
  EXPECT_EQ(ClickArmed, 0) << "one press starts it once, not again in every frame it is held";
  EXPECT_TRUE(Active(1)) << "the running out-macro goes on";

  Renew(Macros);
  Renew(MacroRunState);
  ClickArmed = 1;
  EXPECT_FALSE(ClickArea(200, 200));
  EXPECT_EQ(WalkAreaClicked, 1) << "without a macro the walk is suppressed all the same";
  EXPECT_EQ(ClickArmed, 1);

  Hold("KLUCZ");
  EXPECT_FALSE(ClickArea(200, 200));
  EXPECT_EQ(DefaultReplyWanted, 0) << "a walk area tries no fallback and wishes no reply";
}

// ---------------------------------------------------------------- out-macros

TEST_F(DispatchTest, AClickEndsTheOtherOutMacrosAndStartsTheirDestructors) {
  AddMacros({"POKAZANIE-STOL", "ROZMOWA", "~ROZMOWA", "KLOTNIA", "SPRZATANIE", "SPACER"});
  for (int16_t m : {1, 3, 5}) {
    Macros.m[size_t(m)].active = 1;
    Macros.m[size_t(m)].outMacro = 1;
  }
  Run(3).customDestructor = 1;
  CopyText(Run(3).destructorName, "SPRZATANIE");
  Macros.m[5].outMacro = 0;  // an ordinary macro running
  Area(0, "STOL");
  ASSERT_TRUE(ClickArea(100, 100));
  EXPECT_EQ(ActiveMacros(), (Strings{"POKAZANIE-STOL", "~ROZMOWA", "SPRZATANIE", "SPACER"}));
  EXPECT_TRUE(Started("~ROZMOWA"));
  EXPECT_EQ(Macros.m[1].outMacro, 0);
  EXPECT_EQ(HeroMotion.frameDelay, 5);

  // Clicked again while it is itself an out-macro: it is the one kept.
  Macros.m[0].outMacro = 1;
  ClickArmed = 1;
  ASSERT_TRUE(ClickArea(100, 100));
  EXPECT_EQ(Macros.m[0].outMacro, 1);
  EXPECT_TRUE(Active(0));
}

// ---------------------------------------------------------------- sprites

TEST_F(DispatchTest, TheFirstPassTestsThePixelAsDrawnAtEveryScaleAndMirrored) {
  const Strings shape = {"#######", "##.....", "##..#..", "#####..", "......#", ".##.##."};
  struct Row {
    bool sixteen;
    float scale;
  };
  const Row rows[] = {{false, 1.0f},  {false, -1.0f}, {false, 0.5f}, {false, -0.5f},
                      {false, 0.7f},  {false, -0.7f}, {false, 1.6f}, {false, -1.6f},
                      {true, kKeepScale}};
  AddMacro("POKAZANIE-STOL", {});
  for (const Row& r : rows) {
    SCOPED_TRACE((r.sixteen ? "16-bit" : "8-bit at scale ") + std::to_string(r.scale));
    Renew(ScreenObjectList);
    ScreenObjectList.SoftenSpriteEdges = 0;  // the screen shows each pixel as it is
    std::fill(screen_.begin(), screen_.end(), 0);
    const uint16_t id =
        Element(0, "STOL", r.sixteen ? Picture16(shape) : Picture8(shape), 200, 100, r.scale);
    const ScreenObject o = Object(id);
    ASSERT_GT(o.Width, 2);
    ASSERT_GT(o.Height, 2);
    UnderPointer({{id, 0}});
    int opaque = 0, clear = 0;
    for (int32_t y = o.Y - 1; y <= o.Y + o.Height; ++y) {
      for (int32_t x = o.X - 1; x <= o.X + o.Width; ++x) {
        const int32_t dx = x - o.X, dy = y - o.Y;
        const bool drawn = dx >= 0 && dy >= 0 && dx < o.Width && dy < o.Height && ScreenAt(x, y);
        const bool expected = drawn && dx > 0 && dy > 0;
        opaque += expected;
        clear += !drawn && dx > 0 && dy > 0 && dx < o.Width && dy < o.Height;
        Mouse(int16_t(x), int16_t(y));
        ClickArmed = 1;
        EXPECT_EQ(ClickSprite(), expected) << "at (" << dx << ", " << dy << ")";
      }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0) << "both kinds of pixel were tried";
  }
}

TEST_F(DispatchTest, TheTopRowAndLeftColumnNeverHit) {
  const uint16_t id = Element(0, "STOL", Picture8(kSolid), 100, 100);
  UnderPointer({{id, 1}});
  struct Row {
    int16_t x, y;
    bool hit;
  };
  for (const Row& r : {Row{100, 103, false}, Row{104, 100, false}, Row{100, 100, false},
                       Row{101, 101, true}, Row{107, 105, true}, Row{108, 103, false},
                       Row{104, 106, false}}) {
    Mouse(r.x, r.y);
    EXPECT_EQ(ClickSprite(), r.hit) << r.x - 100 << ", " << r.y - 100;
  }
}

TEST_F(DispatchTest, TransparentPixelsInBothPasses) {
  struct Row {
    int16_t verb;
    uint16_t hitValue;  // what the pointer's picture saw of the object
    bool hit;
    const char* why;
  };
  const Row rows[] = {
      {0, 0x1234, false, "pointing: only the pixel under the point counts"},
      {1, 0x1234, false, "look: the same"},
      {2, 0x1234, true, "hit: the second pass takes any covered pixel of the pointer"},
      {3, 0x1234, true, "shoot"},
      {4, 0x1234, true, "take"},
      {2, 0, false, "nothing of it under the pointer"},
  };
  AddMacro("UDERZENIE-STOL", {});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(ScreenObjectList);
    const uint16_t id = Element(0, "STOL", Picture8(kHalf), 100, 100);
    UnderPointer({{id, r.hitValue}});
    Mouse(106, 103);  // the clear half
    Verb(r.verb);
    EXPECT_EQ(ClickSprite(), r.hit);
  }
}

TEST_F(DispatchTest, TheFirstPassRunsOverTheWholeListBeforeTheSecond) {
  AddMacros({"UDERZENIE-STOL", "UDERZENIE-LAMPA"});
  const uint16_t lower = Element(0, "STOL", Picture8(kSolid), 100, 100, 1.0f, 100);
  const uint16_t upper = Element(1, "LAMPA", Picture8(kHalf), 100, 100, 1.0f, 200);
  UnderPointer({{lower, 0xFFFF}, {upper, 0xFFFF}});
  Mouse(106, 103);  // the lamp is clear there, the table is not
  Verb(2, "UDERZENIE");
  ASSERT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{"UDERZENIE-STOL"});
  Mouse(102, 103);  // both opaque: the upper one
  Renew(MacroRunState);
  for (Macro& m : Macros.m) m.active = 0;
  ClickArmed = 1;
  ASSERT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{"UDERZENIE-LAMPA"});
}

TEST_F(DispatchTest, TargetsTheHeroPersonsAndElements) {
  AddMacros({"POKAZANIE-VOSK", "POKAZANIE-ZOFIA", "POKAZANIE-STOL.BM", "KLUCZ-VOSK"});
  const auto pic = Picture8(kSolid);
  HeroMotion.heroObject = Show(pic, 100, 100, 1.0f);
  CopyText(Persons.p[0].name, "ADAM");
  CopyText(Persons.p[1].name, "ZOFIA");
  Persons.count = 2;
  Persons.p[0].objectId = Persons.p[1].objectId = Show(pic, 200, 100, 1.0f);
  const uint16_t element = Element(0, "STOL.BM", pic, 300, 100);
  struct Row {
    uint16_t id;
    int16_t x;
    uint8_t menu;
    const char* started;
    uint8_t pauseRequest;
  };
  const Row rows[] = {
      {HeroMotion.heroObject, 103, 0, "POKAZANIE-VOSK", 0},
      {HeroMotion.heroObject, 103, 1, "POKAZANIE-VOSK", 1},
      {Persons.p[0].objectId, 203, 1, "POKAZANIE-ZOFIA", 0},  // of two persons, the last
      {element, 303, 1, "POKAZANIE-STOL.BM", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.started);
    Renew(MacroRunState);
    for (Macro& m : Macros.m) m.active = 0;
    PlayState.pauseMenuRequest = 0;
    VoskIsMenu = r.menu;
    UnderPointer({{r.id, 0}});
    Mouse(r.x, 103);
    ASSERT_TRUE(ClickSprite());
    EXPECT_EQ(ActiveMacros(), Strings{r.started});
    EXPECT_EQ(PlayState.pauseMenuRequest, r.pauseRequest);
  }
  // With an item held the hero opens no menu.
  Renew(MacroRunState);
  for (Macro& m : Macros.m) m.active = 0;
  PlayState.pauseMenuRequest = 0;
  VoskIsMenu = 1;
  Hold("KLUCZ");
  UnderPointer({{HeroMotion.heroObject, 0}});
  Mouse(103, 103);
  ASSERT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{"KLUCZ-VOSK"});
  EXPECT_EQ(PlayState.pauseMenuRequest, 0);
}

TEST_F(DispatchTest, AClickPassesThroughObjectsThatAreNoTarget) {
  AddMacro("POKAZANIE-STOL", {});
  const uint16_t element = Element(0, "STOL", Picture8(kSolid), 100, 100);
  const uint16_t subtitle = Show(Picture16(kSolid), 100, 100, kKeepScale, 990);
  UnderPointer({{element, 1}, {subtitle, 1}});
  Mouse(103, 103);
  ASSERT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{"POKAZANIE-STOL"}) << "the subtitle on top is passed over";

  // The pointer's own second object neither.
  Renew(MacroRunState);
  Macros.m[0].active = 0;
  ClickArmed = 1;
  const uint16_t pointerShadow = Show(Picture16(kSolid), 100, 100, kKeepScale, 1999);
  HeroMotion.heroObject = pointerShadow;  // even were it named
  UnderPointer({{element, 1}, {pointerShadow, 1}});
  ASSERT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{"POKAZANIE-STOL"});

  UnderPointer({{subtitle, 1}});
  EXPECT_FALSE(ClickSprite()) << "only nameless objects: nothing hit";
}

// ---------------------------------------------------------------- hover

TEST_F(DispatchTest, HoverCountsBlockedMacrosWhileClicksSkipThem) {
  AddMacro("POKAZANIE-STOL", {});
  AddMacro("POKAZANIE-LAMPA", {});
  Run(0).blocked = 1;
  Run(1).blocked = 1;
  Area(0, "STOL");
  EXPECT_TRUE(HoverArea(100, 100)) << "the hover sees a blocked macro as a handler";
  EXPECT_FALSE(ClickArea(100, 100)) << "a click cannot start it";
  EXPECT_EQ(ActiveMacros(), Strings{});

  const uint16_t id = Element(0, "LAMPA", Picture8(kSolid), 100, 100);
  UnderPointer({{id, 1}});
  Mouse(103, 103);
  EXPECT_TRUE(HoverSprite());
  EXPECT_TRUE(ClickSprite()) << "hit all the same";
  EXPECT_EQ(ActiveMacros(), Strings{});
  EXPECT_EQ(ClickArmed, 1);
}

TEST_F(DispatchTest, HoverLooksBelowAnObjectWithoutAHandlerWhileTheClickStopsAtIt) {
  AddMacro("POKAZANIE-STOL", {});
  const uint16_t lower = Element(0, "STOL", Picture8(kSolid), 100, 100, 1.0f, 100);
  const uint16_t upper = Element(1, "LAMPA", Picture8(kSolid), 100, 100, 1.0f, 200);
  UnderPointer({{lower, 1}, {upper, 1}});
  Mouse(103, 103);
  EXPECT_TRUE(HoverSprite());
  EXPECT_EQ(PointerOverTarget, 1);
  EXPECT_EQ(ActiveMacros(), Strings{}) << "the hover starts nothing";
  EXPECT_TRUE(ClickSprite());
  EXPECT_EQ(ActiveMacros(), Strings{}) << "the click ends at the lamp, which has no macro";
}

TEST_F(DispatchTest, HoverPassesAndFlags) {
  struct Row {
    int16_t verb;
    const char* verbName;
    Strings macros;
    const char* held;
    bool handler;
    uint8_t overTarget;
    const char* why;
  };
  // The pointer lies over the clear half of the table: only the second pass sees it.
  const Row rows[] = {
      {0, "POKAZANIE", {"POKAZANIE-STOL"}, nullptr, true, 1, "pointing hovers in both passes"},
      {1, "PATRZENIE", {"PATRZENIE-STOL"}, nullptr, false, 0, "look only in the first"},
      {2, "UDERZENIE", {}, nullptr, false, 1, "hit, no handler: over a target still"},
      {5, "POKAZANIE", {"PIERDOLA-STOL"}, "KLUCZ", true, 1, "a held item's fallback counts"},
      {5, "POKAZANIE", {"KLUCZ-STOL"}, "KLUCZ", true, 1, "its own macro"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    Renew(Macros);
    Renew(MacroRunState);
    Renew(VerbState);
    Renew(ScreenObjectList);
    AddMacros(r.macros);
    Verb(r.verb, r.verbName);
    if (r.held) Hold(r.held);
    PointerOverTarget = 0;
    UnderPointer({{Element(0, "STOL", Picture8(kHalf), 100, 100), 1}});
    Mouse(106, 103);
    EXPECT_EQ(HoverSprite(), r.handler);
    EXPECT_EQ(PointerOverTarget, r.overTarget);
    EXPECT_EQ(ActiveMacros(), Strings{});
    EXPECT_EQ(HeldItemUsed, 0);
    EXPECT_EQ(ClickArmed, 1);
  }
}

TEST_F(DispatchTest, HoverOverAreas) {
  AddMacro("POKAZANIE-STOL", {});
  AddMacro("PIERDOLA-STOL", {});
  Area(0, "STOL");
  EXPECT_TRUE(HoverArea(100, 100));
  EXPECT_EQ(PointerOverTarget, 1);

  PointerOverTarget = 0;
  SceneAreas.a[0].hoverIgnored = 1;
  EXPECT_FALSE(HoverArea(100, 100)) << "taken out of the hover for the pointing verb";
  EXPECT_EQ(PointerOverTarget, 0);
  Verb(2, "UDERZENIE");
  PointerOverTarget = 0;
  EXPECT_FALSE(HoverArea(100, 100)) << "found for the other verbs, but UDERZENIE-STOL is none";
  EXPECT_EQ(PointerOverTarget, 1);

  Hold("KLUCZ");
  EXPECT_FALSE(HoverArea(100, 100)) << "areas try no fallback";
  EXPECT_FALSE(HoverArea(100, -500)) << "nothing there";
}

// ---------------------------------------------------------------- the default reply

class DefaultReplyTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    ASSERT_TRUE(folder_.Enter("vq_dispatch_test"));
    DisplayState.ViewX = 100;
    // As the game run's set-up leaves them in English.
    DefaultReplies.r[0] = {"That won't amount to anythin'.", 280, "N010.SND"};
    DefaultReplies.r[1] = {"A guy could do somethin' good with that.", 275, "N020.SND"};
    DefaultReplies.r[2] = {"Bad idea.", 80, "N030.SND"};
  }
  void TearDown() override {
    CloseAllPaks();
    GameArchives = {};
    ResetEffectsAndMusic();
    AppState.soundAvailable = 0;
    folder_.Leave();
    DispatchTest::TearDown();
  }
  // The sound device on, the replies' voices (one second each) in the global archive only.
  void WithSpeech() {
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    ResetEffectsAndMusic();
    AppState.soundAvailable = 1;
    Options.TalkVol = 64;
    datakit::PakLayout scene, global;
    scene.entries.push_back(datakit::PakEntry("OTHER.S22", datakit::PackedSampleFile({1, 2, 3})));
    for (const char* name : {"N010.S22", "N020.S22", "N030.S22"})
      global.entries.push_back(
          datakit::PakEntry(name, datakit::PackedSampleFile(std::vector<int16_t>(22050, 300))));
    ASSERT_TRUE(datakit::WritePak("SCENE.PHK", scene));
    ASSERT_TRUE(datakit::WritePak("GLOBAL.PAK", global));
    PakDefaultHook = &GiveUp;
    GameArchives.scene = OpenPak("SCENE.PHK", &GiveUp);
    GameArchives.global = OpenPak("GLOBAL.PAK", &GiveUp);
    ASSERT_GE(GameArchives.scene, 0);
    ASSERT_GE(GameArchives.global, 0);
  }
  // What the mouth builders leave for a text: the simple one its length and a tenth of a
  // second per character.
  static void MouthOf(const char* text) {
    TalkingHeadState.mouthLength = uint16_t(std::strlen(text));
    TalkingHeadState.duration = float(std::strlen(text)) / 10.0f;
  }
  static void Say() {
    ClickArmed = 1;
    DefaultReplyBusy = 0;
    SayDefaultReply();
  }

  ScratchFolder folder_;
};

TEST_F(DefaultReplyTest, TheRepliesComeSecondThirdFirstAndNotWhileOneIsBusy) {
  const int16_t expected[] = {1, 2, 0, 1};
  for (int16_t k : expected) {
    Say();
    const DefaultReply& r = DefaultReplies.r[size_t(k)];
    EXPECT_STREQ(SubtitleState.speechText, r.text);
    EXPECT_EQ(GameClock.textTimeout, int16_t(3 * std::strlen(r.text) + 200));
    EXPECT_EQ(DefaultReplyBusy, 1);
    EXPECT_EQ(HeldItemUsed, 1);
    EXPECT_EQ(ClickArmed, 0);
  }

  platform::TraceLog().clear();
  DefaultReplyWanted = 1;
  ClickArmed = 1;
  SayDefaultReply();  // still busy
  EXPECT_EQ(DefaultReplies.index, 1) << "no new reply while one runs";
  EXPECT_EQ(ClickArmed, 1);
  EXPECT_EQ(DefaultReplyWanted, 1);
  EXPECT_TRUE(platform::TraceLog().empty());

  DefaultReplyBusy = 0;
  ClickArmed = 0;
  SayDefaultReply();
  EXPECT_EQ(DefaultReplies.index, 1) << "nor without an armed click";

  ClickArmed = 1;
  SayDefaultReply();
  EXPECT_EQ(DefaultReplies.index, 2);
  EXPECT_EQ(DefaultReplyWanted, 0);
}

TEST_F(DefaultReplyTest, TheHeadShowsOnTheSideAwayFromTheClick) {
  CopyText(Faces.f[0].name, "VOSK");
  CopyText(Faces.f[1].name, "VOSKWOJ");
  Faces.count = 2;
  Options.DialogOnOff = 1;
  struct Row {
    int16_t mouseX;
    uint8_t costume;
    char side;
    int16_t face;
  };
  const Row rows[] = {{421, 0, 'L', 0}, {420, 0, 'R', 0}, {500, 1, 'L', 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mouseX);
    ClearTextSprites();
    Renew(TalkingHeadState);
    DefaultReplies.index = 0;
    HeroCostume.costume = r.costume;
    Mouse(r.mouseX, 300);
    Say();
    const TalkingHeadStateData& t = TalkingHeadState;
    const bool left = r.side == 'L';
    EXPECT_EQ(t.speakingSide, r.side);
    EXPECT_EQ((left ? t.left : t.right).face, r.face) << "the hero's face of his costume";
    EXPECT_EQ((left ? t.right : t.left).face, -1);
    EXPECT_EQ(t.heroFaceLeft, left ? 1 : 0) << "the reply's end closes the hero's side";
    EXPECT_EQ(t.heroFaceRight, left ? 0 : 1);
    EXPECT_EQ(SubtitleState.textShown, 1);
    const int16_t subtitle = FindSprite(SubtitleState.objectId);
    ASSERT_GE(subtitle, 0) << "a subtitle shows";
    const ScreenObject& o = ScreenObjectList.Objects[size_t(subtitle)];
    EXPECT_EQ(o.X + o.Width / 2 < 100 + 320, left) << "at the head's edge of the view";
  }

  // The subtitle shown before goes, even when the new one is not shown.
  const uint16_t before = SubtitleState.objectId;
  Options.DialogOnOff = 0;
  Say();
  EXPECT_LT(FindSprite(before), 0);
}

TEST_F(DefaultReplyTest, TheEndOfAReplyClosesTheHerosPortraitAndNoOther) {
  CopyText(Faces.f[0].name, "VOSK");
  CopyText(Faces.f[1].name, "VOSKWOJ");
  CopyText(Faces.f[2].name, "ZOFIA");
  Faces.count = 3;
  StartTalkingHead(2, 'R', 0);  // Zofia's portrait is up on the right
  ASSERT_EQ(TalkingHeadState.right.face, 2);
  Mouse(500, 300);  // the hero answers on the left
  Say();
  ASSERT_EQ(TalkingHeadState.left.face, 0);
  for (int i = 0; i < 1000 && (TalkingHeadState.lipSync || DefaultReplyBusy); ++i)
    UpdateTalkingHeads();
  EXPECT_EQ(DefaultReplyBusy, 0) << "the reply has ended";
  EXPECT_EQ(TalkingHeadState.left.face, -1) << "the hero's portrait closes";
  EXPECT_EQ(TalkingHeadState.right.face, 2) << "Zofia's stays";
}

TEST_F(DispatchTest, ExitAndScrollCursorsPoint) {
  AddMacro("POKAZANIE-LEWO", {});
  Area(0, "LEWO");
  for (int16_t verb : {10, 20, 21}) {
    Renew(MacroRunState);
    Macros.m[0].active = 0;
    Verb(verb, "UDERZENIE");  // whatever name the verb before left
    ClickArmed = 1;
    EXPECT_TRUE(ClickArea(100, 100)) << verb;
    EXPECT_TRUE(Started("POKAZANIE-LEWO")) << verb;
  }
}

TEST_F(DefaultReplyTest, AReplyWithoutSpeechIsTimedByItsOwnSequence) {
  // The last line that played was long; this reply finds no sound.
  LineDuration = 9.0f;
  MouthOf(DefaultReplies.r[1].text);
  Say();
  const TalkingHeadStateData& t = TalkingHeadState;
  ASSERT_GT(t.mouthLength, 0);
  ASSERT_NE(t.duration, LineDuration);
  const float expected = t.duration / (float(t.mouthLength) * 0.013f);
  EXPECT_FLOAT_EQ(t.mouthInterval, expected) << "characters / 10 s, not the stale duration";
  EXPECT_FLOAT_EQ(t.nextMouthTime, expected);

  // An empty text has no pace at all.
  CopyText(DefaultReplies.r[2].text, "");
  TalkingHeadState.mouthLength = 0;
  TalkingHeadState.duration = 0.0f;
  Say();
  EXPECT_EQ(TalkingHeadState.mouthInterval, 0.0f);
}

TEST_F(DefaultReplyTest, ASpokenReplyComesFromTheGlobalArchiveAndKeepsItsVoiceName) {
  WithSpeech();
  Mouse(500, 300);  // the left head, channel 1
  MouthOf(DefaultReplies.r[1].text);
  Say();
  EXPECT_NE(IsChannelPlaying(1), 0) << "the scene archive lacks it: the global one has it";
  EXPECT_EQ(IsChannelPlaying(2), 0);
  EXPECT_NEAR(LineDuration, 1.0f, 0.01f);
  const TalkingHeadStateData& t = TalkingHeadState;
  ASSERT_GT(t.mouthLength, 0);
  EXPECT_FLOAT_EQ(t.mouthInterval, LineDuration / (float(t.mouthLength) * 0.013f));
  EXPECT_STREQ(DefaultReplies.r[1].voice, "N020.SND") << "the reply's own name is not renamed";

  // Round the three replies and back: the second is still found.
  Say();
  Say();
  LineDuration = 0.0f;
  Mouse(300, 300);  // the right head, channel 2
  Say();
  EXPECT_EQ(DefaultReplies.index, 1);
  EXPECT_NE(IsChannelPlaying(2), 0);
  EXPECT_NEAR(LineDuration, 1.0f, 0.01f);
}

// ---------------------------------------------------------------- look-ups

TEST_F(DispatchTest, LookUpsAndTheirMisses) {
  CopyText(Persons.p[0].name, "ADAM");
  CopyText(Persons.p[1].name, "ZOFIA");
  CopyText(Persons.p[2].name, "ZOFIA");
  Persons.count = 3;
  CopyText(SceneElements.e[0].name, "STOL.BM");
  CopyText(SceneElements.e[1].name, "LAMPA.BM");
  SceneElements.e[0].objectId = 700;
  SceneElements.e[1].objectId = 701;
  SceneElements.count = 2;
  CopyText(Animas.a[0].name, "OGIEN");
  CopyText(Animas.a[1].name, "WODA");
  CopyText(Animas.a[2].name, "CIEN");  // the shadow records follow the animations
  CopyText(Animas.a[3].name, "OGIEN");
  Animas.count = 2;
  Animas.shadowCount = 2;
  CopyText(Persons.p[5].name, "EWA");  // past the count

  struct Row {
    int16_t got, expected;
    const char* what;
  };
  const Row rows[] = {
      {FindPerson("VOSK"), 102, "the hero"},
      {FindPerson("ZOFIA"), 1, "the first of two"},
      {FindPerson("zofia"), -1, "case counts"},
      {FindPerson("EWA"), -1, "past the count"},
      {FindPerson(""), -1, "empty"},
      {FindPerson(nullptr), -1, "none"},
      {FindSceneElement("LAMPA.BM"), 1, "element"},
      {FindSceneElement("LAMPA"), -1, "the extension belongs to the name"},
      {FindAnima("WODA"), 1, "animation"},
      {FindAnima("CIEN"), -1, "a shadow record is no animation"},
      {FindShadowRecord("CIEN"), 2, "shadow record, after the animations"},
      {FindShadowRecord("OGIEN"), 3, "only the records are searched"},
      {FindShadowRecord("WODA"), -1, "an animation is no shadow record"},
      {FindElementByDisplayId(701), 1, "by its object"},
      {FindElementByDisplayId(702), -1, "no element has it"},
      {FindElementByDisplayId(0), -1, "no object at all"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;

  Persons.count = 500;
  SceneElements.count = -4;
  Animas.count = 59;
  Animas.shadowCount = 30;
  EXPECT_EQ(FindPerson("NIKT"), -1) << "a count past the table is held to it";
  EXPECT_EQ(FindSceneElement("STOL.BM"), -1);
  EXPECT_EQ(FindShadowRecord("NIKT"), -1);
}

TEST_F(DispatchTest, ElementPicturesAndClipWindowsByName) {
  const auto pic = Picture8(kSolid);
  const uint16_t element = Element(0, "STOL.BM", pic, 120, 130);
  const void* picture = &element;
  int16_t x = 1, y = 2;
  GetElementPicture("STOL.BM", &picture, &x, &y);
  EXPECT_EQ(picture, Object(element).Image);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 130);
  picture = &element;
  GetElementPicture("NIKT", &picture, &x, &y);
  EXPECT_EQ(picture, &element) << "nothing written for a miss";
  EXPECT_EQ(x, 120);

  HeroMotion.heroObject = Show(pic, 0, 0, 1.0f);
  HeroMotion.shadowObject = Show(pic, 0, 0, 1.0f);
  HeroMotion.insertionShadowObject = Show(pic, 0, 0, 1.0f);
  CopyText(Persons.p[0].name, "ZOFIA");
  Persons.count = 1;
  Persons.p[0].objectId = Show(pic, 0, 0, 1.0f);
  PersonShadows.p[0].objectId = Show(pic, 0, 0, 1.0f);
  const uint16_t ids[] = {HeroMotion.heroObject, HeroMotion.shadowObject,
                          HeroMotion.insertionShadowObject, element, Persons.p[0].objectId,
                          PersonShadows.p[0].objectId};
  struct Row {
    const char* name;
    uint8_t shadows;
    std::vector<bool> clipped;  // in the order of ids
  };
  const Row rows[] = {
      {"VOSK", 1, {true, true, true, false, false, false}},
      {"VOSK", 0, {true, false, false, false, false, false}},
      {"STOL.BM", 1, {false, false, false, true, false, false}},
      {"ZOFIA", 1, {false, false, false, false, true, true}},
      {"ZOFIA", 0, {false, false, false, false, true, false}},
      {"NIKT", 1, {false, false, false, false, false, false}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + (r.shadows ? " with shadows" : " without"));
    for (uint16_t id : ids) SetSpriteClip(id, 0, 0, 1016, 480);
    ShadowSettings.on = r.shadows;
    SetClipWindowByName(r.name, 10, 20, 300, 400);
    for (size_t k = 0; k < std::size(ids); ++k) {
      const ScreenObject& o = Object(ids[k]);
      EXPECT_EQ(o.ClipX0 == 10 && o.ClipY0 == 20 && o.ClipX1 == 300 && o.ClipY1 == 400,
                r.clipped[k])
          << "object " << k;
    }
  }
}

}  // namespace
