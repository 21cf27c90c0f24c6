// The commands of shadows and light, each run from compiled script text over a small scene
// with a background, the hero's two shadow objects, a person with a shadow buffer and
// elements shown by objects: the switch and the two fades (also over no frames), the
// extra shadow of the play screen and a person's placed shadow, the script-placed marks,
// the shadow offset, the special shadow picture and its life, the shadows kept above an
// element, an element's shadow on the background, the shadow painted by PUTSHADOW, the
// ambient light, the element palettes and an animation's darkening colour.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/display.h"
#include "graphics/fonts.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/scene_fixture.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"
#include "script/shadowcommands.h"
#include "shell/bytes.h"

using namespace macro_fixture;

namespace {

constexpr uint16_t kBackgroundColour = 0x4208;
// Elements LAMP 0, DOOR 1, GLASS 2; persons Ann 0, Bob 1; animations FLICK 0, WAVE 1.
constexpr int16_t kLamp = 0, kDoor = 1, kAnn = 0;

uint16_t Shaded(uint16_t colour, int16_t level) {
  ShadeSpritePixel(colour, level);
  return colour;
}

class ShadowCommandTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    ResetSceneTables();
    ResetShadowState();
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    EnsureSceneRegions();
    auto* words = reinterpret_cast<uint16_t*>(SceneRegions.background);
    words[0] = 640;
    words[1] = 480;
    std::fill(words + 2, words + 2 + 640 * 480, kBackgroundColour);
    ScreenObjectList.ScreenBackground = SceneRegions.background;
    ScreenObjectList.CompositionBackground = SceneRegions.background;

    compile_scene::FillScene({
        .persons = {"Ann", "Bob"},
        .elements = {"LAMP", "DOOR", "GLASS"},
        .animas = {"FLICK", "WAVE"},
        .shadows = {"SH1"},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {},
        .areas = {},
        .insertion = "",
        .variables = {"SCRATCH"},
    });
    for (SceneElement& e : SceneElements.e) e.objectId = 0;

    HeroMotion.scale = 0.5f;
    HeroMotion.shadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    HeroMotion.insertionShadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);

    // The single shadow picture: 100 x 10, every pixel opaque.
    datakit::Palette128 palette{};
    palette[1] = 0x001F;
    single_ = datakit::WritePicture8(100, 10, palette, std::vector<uint8_t>(1000, 2));
    HeroShadowSets.single = single_.data();
    HeroShadowSets.singleBytes = uint32_t(single_.size());

    Person& ann = Persons.p[kAnn];
    ann.ownScale = 1.0f;
    ann.shadowBufferBytes = 12000;
    ann.shadowBuffer = static_cast<uint8_t*>(std::calloc(12000, 1));  // FreePersons frees it
    PersonShadows.p[kAnn].objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    PersonShadows.p[kAnn].perspectiveScale = 0.5f;
  }
  void TearDown() override {
    ResetScriptShadowsForScene();
    ResetSceneTables();
    ResetShadowState();
    DisplayState.ScreenPixels = nullptr;
    MacroTest::TearDown();
  }
  static void ResetShadowState() {
    Renew(HeroMotion);
    Renew(HeroShadowSets);
    Renew(ShadowSettings);
    Renew(HeroShadows);
    Renew(ExtraShadow);
    Renew(PersonShadows);
  }

  // The script's macro compiled and run command by command.
  static void Run(const std::string& lines, int commands = 1) {
    CompileScriptAndStart("[M] " + lines, "M");
    Frames(commands);
  }

  // Element e shows a heap copy of the picture block from an object of its own (kind 16
  // when the block is a Picture16).
  static uint8_t* ShowElement(int16_t e, const std::vector<uint8_t>& block, bool picture16,
                              int16_t x, int16_t y, int16_t depth = 5) {
    SceneElement& element = SceneElements.e[size_t(e)];
    element.picture = static_cast<uint8_t*>(std::malloc(block.size()));  // freed with the scene
    std::memcpy(element.picture, block.data(), block.size());
    element.pictureBytes = uint32_t(block.size());
    element.kind = picture16 ? 16 : 8;
    element.x = x;
    element.y = y;
    element.objectId =
        AddSprite(element.picture, depth, picture16 ? kKeepScale : 1.0f, 0, 0, 1016, 480, 0);
    return element.picture;
  }

  static const ScreenObject& Object(uint16_t id) {
    const int16_t i = FindSprite(id);
    EXPECT_GE(i, 0) << "object " << id;
    return ScreenObjectList.Objects[size_t(i < 0 ? 0 : i)];
  }
  static uint16_t BackgroundPixel(int x, int y) {
    return reinterpret_cast<const uint16_t*>(SceneRegions.background)[2 + y * 640 + x];
  }
  // Shows an object with a 2 x 2 picture, so hiding it can be seen.
  void ShowObject(uint16_t id) {
    MoveSprite(id, 10, 10, tiny_.data(), kKeepScale);
    ASSERT_EQ(Object(id).Shown, 1);
  }

  std::vector<uint16_t> screen_;
  std::vector<uint8_t> single_;
  std::vector<uint16_t> tiny_ = {2, 2, 0x1111, 0x1111, 0x1111, 0x1111};
};

// ---------------------------------------------------------------- the switch and the fades

TEST_F(ShadowCommandTest, SetShadowSwitchesAndEndsTheFadesInProgress) {
  struct Row {
    const char* script;
    bool hero;
    uint8_t enabled;  // both hero slots, or Ann's switch
    bool hidden;
  } rows[] = {
      {"MAXSHADOW VOSK 0 4 SETSHADOW VOSK 0", true, 0, true},  // a fade-in stopped, left off
      {"MAXSHADOW VOSK 1 4 SETSHADOW VOSK 0", true, 0, true},
      {"MINSHADOW VOSK 0 4 SETSHADOW VOSK 3", true, 3, false},
      {"SETSHADOW VOSK 256", true, 1, false},  // on, whatever its byte reads
      {"MAXSHADOW Ann 0 4 SETSHADOW Ann 0", false, 0, true},
      {"MINSHADOW Ann 0 4 SETSHADOW Ann 2", false, 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    Renew(HeroShadows);
    HeroShadows.slot[0].enabled = HeroShadows.slot[1].enabled = 1;
    Persons.p[kAnn].shadow = 1;
    PersonShadows.p[kAnn].fadingIn = PersonShadows.p[kAnn].fadingOut = 0;
    ShowObject(HeroMotion.shadowObject);
    ShowObject(HeroMotion.insertionShadowObject);
    ShowObject(PersonShadows.p[kAnn].objectId);
    Run(r.script, 2);
    if (r.hero) {
      for (const HeroShadowSlot& s : HeroShadows.slot) {
        EXPECT_EQ(s.enabled, r.enabled);
        EXPECT_EQ(s.fadingIn, 0);
        EXPECT_EQ(s.fadingOut, 0);
      }
      EXPECT_EQ(Object(HeroMotion.shadowObject).Shown, r.hidden ? 0 : 1);
      EXPECT_EQ(Object(HeroMotion.insertionShadowObject).Shown, r.hidden ? 0 : 1);
      EXPECT_EQ(Persons.p[kAnn].shadow, 1);
    } else {
      EXPECT_EQ(Persons.p[kAnn].shadow, r.enabled);
      EXPECT_EQ(PersonShadows.p[kAnn].fadingIn, 0);
      EXPECT_EQ(PersonShadows.p[kAnn].fadingOut, 0);
      EXPECT_EQ(Object(PersonShadows.p[kAnn].objectId).Shown, r.hidden ? 0 : 1);
      EXPECT_EQ(HeroShadows.slot[0].enabled, 1);
    }
  }
  // A name that did not resolve, and the hero given to a person's command, change nothing.
  Persons.p[kAnn].shadow = 1;
  Run("SETSHADOW Nobody 0");
  EXPECT_EQ(Persons.p[kAnn].shadow, 1);
  EXPECT_EQ(Persons.p[1].shadow, 0);
}

TEST_F(ShadowCommandTest, FadesStepTheShadowOverItsFrames) {
  // The single shadow (pose 16) at scale 0.5 is 50 wide; a fade over 4 frames scales it by
  // 4/4, 3/4, ... (out) or 0/4, 1/4, ... (in). 0: nothing drawn yet.
  struct Row {
    const char* script;
    int slot;  // 0, 1 the hero's; -1 Ann's
    uint8_t startOn;
    std::vector<int> widths;
    uint8_t endOn;
  } rows[] = {
      {"MINSHADOW VOSK 0 4", 0, 1, {50, 37, 25, 12, 12}, 0},
      {"MINSHADOW VOSK 1 4", 1, 1, {50, 37, 25, 12, 12}, 0},
      {"MAXSHADOW VOSK 0 4", 0, 0, {0, 12, 25, 37, 35}, 1},  // then the normal 0.7 of 50
      {"MAXSHADOW VOSK 7 4", 1, 0, {0, 12, 25, 37, 35}, 1},
      {"MINSHADOW Ann 0 4", -1, 1, {50, 37, 25, 12, 12}, 0},
      {"MAXSHADOW Ann 0 4", -1, 0, {0, 12, 25, 37, 50}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    Renew(HeroShadows);
    for (uint16_t id : {HeroMotion.shadowObject, HeroMotion.insertionShadowObject,
                        PersonShadows.p[kAnn].objectId})
      RemoveSprite(id);
    HeroMotion.shadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    HeroMotion.insertionShadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    PersonShadows.p[kAnn].objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    if (r.slot >= 0)
      HeroShadows.slot[size_t(r.slot)].enabled = r.startOn;
    else
      Persons.p[kAnn].shadow = r.startOn;
    Run(r.script);
    const uint16_t object = r.slot == 0   ? HeroMotion.shadowObject
                            : r.slot == 1 ? HeroMotion.insertionShadowObject
                                          : PersonShadows.p[kAnn].objectId;
    std::vector<int> widths;
    for (size_t k = 0; k < r.widths.size(); ++k) {
      if (r.slot >= 0)
        DrawHeroShadow(16, 1, 300, 200, uint8_t(r.slot), -1, -1, 0);
      else
        DrawPersonShadow(kAnn, 300, 200);
      widths.push_back(Object(object).Width);
    }
    EXPECT_EQ(widths, r.widths);
    const uint8_t on = r.slot >= 0 ? HeroShadows.slot[size_t(r.slot)].enabled : Persons.p[kAnn].shadow;
    EXPECT_EQ(on, r.endOn);
  }
}

TEST_F(ShadowCommandTest, FadesOverNoFramesSwitchAtOnce) {
  struct Row {
    const char* script;
    int slot;  // -1 Ann
    uint8_t startOn, on;
  } rows[] = {
      {"MINSHADOW VOSK 0 0", 0, 1, 0}, {"MINSHADOW VOSK 1 -2", 1, 1, 0},
      {"MAXSHADOW VOSK 0 0", 0, 0, 1}, {"MAXSHADOW VOSK 1 -5", 1, 0, 1},
      {"MINSHADOW Ann 0 0", -1, 1, 0}, {"MAXSHADOW Ann 0 -1", -1, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    Renew(HeroShadows);
    PersonShadows.p[kAnn].fadingIn = PersonShadows.p[kAnn].fadingOut = 0;
    if (r.slot >= 0)
      HeroShadows.slot[size_t(r.slot)].enabled = r.startOn;
    else
      Persons.p[kAnn].shadow = r.startOn;
    Run(r.script);
    // Switched before any frame is drawn, with no fade left to divide by zero.
    if (r.slot >= 0) {
      const HeroShadowSlot& s = HeroShadows.slot[size_t(r.slot)];
      EXPECT_EQ(s.enabled, r.on);
      EXPECT_EQ(s.fadingIn, 0);
      EXPECT_EQ(s.fadingOut, 0);
      EXPECT_TRUE(std::isfinite(s.fadeFactor));
    } else {
      const PersonShadowData& s = PersonShadows.p[kAnn];
      EXPECT_EQ(Persons.p[kAnn].shadow, r.on);
      EXPECT_EQ(s.fadingIn, 0);
      EXPECT_EQ(s.fadingOut, 0);
      EXPECT_TRUE(std::isfinite(s.fadeInFactor));
      EXPECT_TRUE(std::isfinite(s.fadeOutFactor));
    }
  }
}

// ---------------------------------------------------------------- placed shadows

TEST_F(ShadowCommandTest, ShowAndHideShadowExtraMoveThePlayScreensExtraShadow) {
  Run("SHOWSHADOW EXTRA 300 200 1.0");
  ASSERT_EQ(ExtraShadow.objectId, HeroMotion.insertionShadowObject);
  const ScreenObject& shown = Object(ExtraShadow.objectId);
  EXPECT_EQ(shown.Shown, 1);
  EXPECT_EQ(shown.X, 300 - 60);
  EXPECT_EQ(shown.Y, 200 - 15);
  EXPECT_EQ(shown.Width, 100);
  EXPECT_EQ(shown.Height, 10);

  // Moved out of the picture, not deleted.
  Run("HIDESHADOW EXTRA");
  const ScreenObject& parked = Object(HeroMotion.insertionShadowObject);
  EXPECT_EQ(parked.X, 0);
  EXPECT_EQ(parked.Y, 500);
  EXPECT_EQ(parked.Scale, 1.0f);
}

TEST_F(ShadowCommandTest, OnlyTheWordExtraNamesTheExtraShadow) {
  // A misspelt person compiles to the extra shadow's -1 too: it draws nothing.
  Run("SHOWSHADOW Nobody 300 200 1.0");
  EXPECT_EQ(Object(HeroMotion.insertionShadowObject).Shown, 0);
  ShowObject(HeroMotion.insertionShadowObject);
  Run("HIDESHADOW Nobody");
  EXPECT_EQ(Object(HeroMotion.insertionShadowObject).X, 10);
  EXPECT_EQ(Object(HeroMotion.insertionShadowObject).Y, 10);
  // The hero is no person here.
  Run("SHOWSHADOW VOSK 300 200 1.0");
  EXPECT_EQ(Object(HeroMotion.shadowObject).Shown, 0);
}

TEST_F(ShadowCommandTest, APersonsPlacedShadowIsMarkedAndParked) {
  Run("SHOWSHADOW Ann 300 200 0.5");
  const PersonShadowData& s = PersonShadows.p[kAnn];
  EXPECT_EQ(s.scriptPlaced, 1);
  EXPECT_EQ(Object(s.objectId).Shown, 1);
  EXPECT_EQ(Object(s.objectId).X, 270);  // 300 - 60 x 0.5
  EXPECT_EQ(Object(s.objectId).Y, 192);  // 200 - 15 x 0.5, truncated
  EXPECT_EQ(Object(s.objectId).Width, 50);

  Run("HIDESHADOW Ann");
  EXPECT_EQ(s.scriptPlaced, 0);
  EXPECT_EQ(Object(s.objectId).X, 0);
  EXPECT_EQ(Object(s.objectId).Y, 500);
  EXPECT_EQ(Object(s.objectId).Scale, 1.0f);
}

TEST_F(ShadowCommandTest, ShadowStatusAndShiftShadowTable) {
  struct Row {
    const char* script;
    uint8_t before, after;
  } status[] = {
      {"SHADOWSTATUS Ann 1", 0, 1}, {"SHADOWSTATUS Ann 0", 1, 0},
      {"SHADOWSTATUS Ann 2", 1, 1}, {"SHADOWSTATUS Ann -1", 0, 0},
      {"SHADOWSTATUS Nobody 1", 0, 0}, {"SHADOWSTATUS VOSK 1", 0, 0},
  };
  for (const Row& r : status) {
    SCOPED_TRACE(r.script);
    PersonShadows.p[kAnn].scriptPlaced = r.before;
    Run(r.script);
    EXPECT_EQ(PersonShadows.p[kAnn].scriptPlaced, r.after);
  }

  Run("SHIFTSHADOWP Ann 5 -7");
  EXPECT_EQ(Persons.p[kAnn].shadowOffsetX, 5);
  EXPECT_EQ(Persons.p[kAnn].shadowOffsetY, -7);
  for (const char* script : {"SHIFTSHADOWP VOSK 9 9", "SHIFTSHADOWP Nobody 9 9"}) {
    SCOPED_TRACE(script);
    Run(script);
    EXPECT_EQ(Persons.p[kAnn].shadowOffsetX, 5);
    EXPECT_EQ(Persons.p[1].shadowOffsetX, 0);
  }
}

TEST_F(ShadowCommandTest, PutShadowPaintsTheBackground) {
  Run("PUTSHADOW 300 200 1.0");  // 100 x 10 at (245, 186)
  const uint16_t dark = Shaded(kBackgroundColour, ShadowSettings.shadeLevel);
  EXPECT_EQ(BackgroundPixel(245, 186), dark);
  EXPECT_EQ(BackgroundPixel(344, 195), dark);
  EXPECT_EQ(BackgroundPixel(244, 190), kBackgroundColour);
  EXPECT_EQ(BackgroundPixel(300, 196), kBackgroundColour);
}

TEST_F(ShadowCommandTest, AnimaShadowTiesAndMarksTheCharacter) {
  constexpr int16_t kFlick = 0, kWave = 1, kSh1 = 2;
  Run("ANIMASHADOW FLICK VOSK SH1 5");
  EXPECT_EQ(AnimaShadowTies[kFlick].on, 1);
  EXPECT_EQ(AnimaShadowTies[kFlick].figure, 102);
  EXPECT_EQ(AnimaShadowTies[kFlick].record, kSh1);
  EXPECT_EQ(AnimaShadowTies[kFlick].value, 5);
  EXPECT_EQ(AnimaShadowTies[kFlick].counter, 0);
  EXPECT_EQ(HeroShadows.scriptPlaced, 1);

  AnimaShadowTies[kWave].counter = 9;
  Run("ANIMASHADOW WAVE Ann SH1 3");
  EXPECT_EQ(AnimaShadowTies[kWave].figure, kAnn);
  EXPECT_EQ(AnimaShadowTies[kWave].counter, 0);
  EXPECT_EQ(PersonShadows.p[kAnn].scriptPlaced, 1);

  // Names that did not resolve change nothing; NULL removes the tie and the mark.
  for (const char* script : {"ANIMASHADOW WAVE Ann Nobody 0", "ANIMASHADOW Nobody Ann NULL 0",
                             "ANIMASHADOW WAVE Nobody NULL 0", "ANIMASHADOW SH1 Ann NULL 0",
                             "ANIMASHADOW WAVE Ann WAVE 0"}) {
    SCOPED_TRACE(script);
    Run(script);
    EXPECT_EQ(AnimaShadowTies[kWave].on, 1);
    EXPECT_EQ(AnimaShadowTies[kWave].record, kSh1);
    EXPECT_EQ(PersonShadows.p[kAnn].scriptPlaced, 1);
  }
  Run("ANIMASHADOW WAVE Ann NULL 0");
  EXPECT_EQ(AnimaShadowTies[kWave].on, 0);
  EXPECT_EQ(PersonShadows.p[kAnn].scriptPlaced, 0);
  EXPECT_EQ(AnimaShadowTies[kFlick].on, 1);
  EXPECT_EQ(HeroShadows.scriptPlaced, 1);

  ResetScriptShadowsForScene();
  EXPECT_EQ(AnimaShadowTies[kFlick].on, 0);
  EXPECT_EQ(HeroShadows.scriptPlaced, 0);
}

// ---------------------------------------------------------------- the special picture

TEST_F(ShadowCommandTest, SpecialShadowIsACopyThatTheSceneStartDrops) {
  datakit::Palette128 palette{};
  palette[1] = 0xF800;
  uint8_t* shown = ShowElement(kLamp, datakit::WritePicture8(40, 6, palette, std::vector<uint8_t>(240, 2)),
                               false, 100, 100);
  Persons.p[kAnn].shadow = 1;
  Run("SETSPECSHADOW Ann LAMP");
  const PersonShadowData& s = PersonShadows.p[kAnn];
  ASSERT_EQ(s.ownPicture, 1);
  EXPECT_NE(s.picture, shown) << "a copy of its own";

  // The element's picture replaced afterwards: the shadow keeps the picture it was given.
  StoreLe16(shown, 200);
  DrawPersonShadow(kAnn, 300, 200);
  EXPECT_EQ(Object(s.objectId).Width, 20);  // 40 x 0.5

  ResetScriptShadowsForScene();
  EXPECT_EQ(s.ownPicture, 0);
  EXPECT_EQ(s.picture, nullptr);
  DrawPersonShadow(kAnn, 300, 200);
  EXPECT_EQ(Object(s.objectId).Width, 50) << "the single shadow again";
}

TEST_F(ShadowCommandTest, SpecialShadowFromAPicture16IsItsSilhouette) {
  std::vector<uint16_t> pixels(30 * 4, 0x1234);
  pixels[0] = 0;
  ShowElement(kDoor, datakit::WritePicture16(30, 4, pixels), true, 0, 0);
  Persons.p[kAnn].shadow = 1;
  Run("SETSPECSHADOW Ann DOOR");
  const PersonShadowData& s = PersonShadows.p[kAnn];
  ASSERT_EQ(s.ownPicture, 1);
  ASSERT_GE(s.pictureBytes, Picture8Bytes(30, 4));
  Picture8 view;
  ASSERT_TRUE(ReadPicture8(s.picture, s.pictureBytes, view));
  EXPECT_EQ(view.PixelColour(0, 0), 0);
  EXPECT_NE(view.PixelColour(1, 0), 0);
  DrawPersonShadow(kAnn, 300, 200);
  EXPECT_EQ(Object(s.objectId).Width, 15);

  // An element without a picture, a missing element or the hero: nothing.
  for (const char* script : {"SETSPECSHADOW Bob GLASS", "SETSPECSHADOW Bob Nobody",
                             "SETSPECSHADOW VOSK DOOR"}) {
    SCOPED_TRACE(script);
    Run(script);
    EXPECT_EQ(PersonShadows.p[1].ownPicture, 0);
  }
}

// ---------------------------------------------------------------- shadows above an element

TEST_F(ShadowCommandTest, ShadowOneKeepsTheShadowsAboveTheElement) {
  datakit::Palette128 palette{};
  palette[1] = 0xF800;
  ShowElement(kDoor, datakit::WritePicture8(4, 4, palette, std::vector<uint8_t>(16, 2)), false, 0, 0);
  const uint16_t last = AddSprite(nullptr, 3000, kKeepScale, 0, 0, 1016, 480, 0);
  Persons.p[kAnn].shadow = 1;
  const uint16_t shadow = PersonShadows.p[kAnn].objectId;
  ASSERT_LT(FindSprite(shadow), FindSprite(SceneElements.e[kDoor].objectId));

  Run("SHADOWONE Nobody");
  EXPECT_EQ(ShadowSettings.clipWindowElement, -1);
  Run("SHADOWONE DOOR");
  EXPECT_EQ(ShadowSettings.clipWindowElement, kDoor);
  DrawPersonShadow(kAnn, 300, 200);
  EXPECT_EQ(FindSprite(shadow), FindSprite(SceneElements.e[kDoor].objectId) + 1);

  // The element in the last place, where no object can be moved: the hero's shadows go
  // as far as the list lets them, and the moves stop.
  RemoveSprite(last);
  SpriteBackward(shadow);
  const int16_t door = FindSprite(SceneElements.e[kDoor].objectId);
  ASSERT_EQ(door, ScreenObjectList.Count - 1);
  HeroShadows.slot[0].enabled = 1;
  DrawHeroShadow(16, 1, 300, 200, 0, -1, -1, 0);
  EXPECT_GE(FindSprite(HeroMotion.shadowObject), door - 3);
  EXPECT_GE(FindSprite(HeroMotion.insertionShadowObject), door - 3);
  EXPECT_EQ(FindSprite(SceneElements.e[kDoor].objectId), door);

  ResetScriptShadowsForScene();
  EXPECT_EQ(ShadowSettings.clipWindowElement, -1) << "for the rest of the scene only";
}

// ---------------------------------------------------------------- an element's shadow

TEST_F(ShadowCommandTest, ShadowByDarkensTheBackgroundUnderTheElement) {
  // A 4 x 3 Picture8 at (10, 20): 0 bytes are transparent.
  const std::vector<uint8_t> bytes = {2, 0, 2, 2,  //
                                      0, 2, 0, 2,  //
                                      2, 2, 2, 2};
  datakit::Palette128 palette{};
  palette[1] = 0x07E0;
  const std::vector<uint8_t> lamp = datakit::WritePicture8(4, 3, palette, bytes);
  const uint8_t* shown = ShowElement(kLamp, lamp, false, 10, 20);
  // A 3 x 2 Picture16 at (100, 50): its non-zero pixels are the silhouette.
  const std::vector<uint16_t> doorPixels = {0, 0xF800, 0x07E0, 0x001F, 0, 0};
  ShowElement(kDoor, datakit::WritePicture16(3, 2, doorPixels), true, 100, 50);

  Run("SHADOWBY LAMP 5 6 16 SHADOWBY DOOR 0 0 8 SHADOWBY Nobody 0 0 16", 3);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      uint16_t want = kBackgroundColour;
      const int lx = x - 15, ly = y - 26, dx = x - 100, dy = y - 50;
      if (lx >= 0 && lx < 4 && ly >= 0 && ly < 3 && bytes[size_t(ly * 4 + lx)] != 0)
        want = Shaded(kBackgroundColour, 16);
      if (dx >= 0 && dx < 3 && dy >= 0 && dy < 2 && doorPixels[size_t(dy * 3 + dx)] != 0)
        want = Shaded(kBackgroundColour, 8);
      ASSERT_EQ(BackgroundPixel(x, y), want) << x << "," << y;
    }
  EXPECT_EQ(std::memcmp(shown, lamp.data(), lamp.size()), 0) << "the element's picture is left alone";
}

// ---------------------------------------------------------------- light and colours

TEST_F(ShadowCommandTest, BrightnessSetsTheAmbientLight) {
  Run("BRIGHTNESS 0.25");
  EXPECT_FLOAT_EQ(HeroMotion.ambient, 0.25f);
}

TEST_F(ShadowCommandTest, BrightnessEScalesThePaletteOfTheShownPicture) {
  // Colours (r, g, b): 0, white, (1, 2, 1), (15, 31, 15), (16, 32, 16), pure red.
  const std::vector<uint16_t> colours = {0, 0xFFFF, 0x0841, 0x7BEF, 0x8410, 0xF800};
  struct Row {
    const char* script;
    int commands;
    std::vector<uint16_t> want;
  } rows[] = {
      {"BRIGHTNESSE LAMP 0.0", 1, {0, 0x0821, 0x0821, 0x0821, 0x0821, 0x0821}},
      {"BRIGHTNESSE LAMP 0.5 BRIGHTNESSE LAMP 0.5", 2, {0, 0x39E7, 0x0821, 0x18E3, 0x2104, 0x3821}},
      {"BRIGHTNESSE LAMP 1.0", 1, {0, 0xFFFF, 0x0841, 0x7BEF, 0x8410, 0xF821}},
      // Each field held at its largest value rather than spilling into its neighbour.
      {"BRIGHTNESSE LAMP 1.5", 1, {0, 0xFFFF, 0x0861, 0xB5D6, 0xC618, 0xF821}},
      {"BRIGHTNESSE Nobody 0.0", 1, {0, 0xFFFF, 0x0841, 0x7BEF, 0x8410, 0xF800}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    FreeSceneElementPictures();
    SceneElements.count = 3;
    datakit::Palette128 palette{};
    std::copy(colours.begin(), colours.end(), palette.begin());
    const std::vector<uint8_t> pixels = {2, 4, 6, 0};
    uint8_t* shown = ShowElement(kLamp, datakit::WritePicture8(2, 2, palette, pixels), false, 0, 0);
    Run(r.script, r.commands);
    std::vector<uint16_t> got;
    for (size_t k = 0; k < colours.size(); ++k) got.push_back(Le16(shown + kPicture8PaletteOffset + 2 * k));
    EXPECT_EQ(got, r.want);
    EXPECT_EQ(std::memcmp(shown + kPicture8HeaderBytes, pixels.data(), pixels.size()), 0);
  }
  // A Picture16 has no palette to change.
  const std::vector<uint8_t> door = datakit::WritePicture16(1, 1, {0x1234});
  const uint8_t* picture16 = ShowElement(kDoor, door, true, 0, 0);
  Run("BRIGHTNESSE DOOR 0.0");
  EXPECT_EQ(std::memcmp(picture16, door.data(), door.size()), 0);
}

TEST_F(ShadowCommandTest, SetDarknessAnimaBlendsWhiteToBlack) {
  struct Row {
    const char* script;
    uint16_t tint;
  } rows[] = {
      {"SETDARKNESSANIMA FLICK 0.0", 0xFFFF}, {"SETDARKNESSANIMA FLICK 1.0", 31727},
      {"SETDARKNESSANIMA FLICK 2.0", 0},      {"SETDARKNESSANIMA FLICK 3.5", 0},
      {"SETDARKNESSANIMA FLICK -1.0", 0xFFFF},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.script);
    Animas.a[0].tint = 0x1234;
    Run(r.script);
    EXPECT_EQ(Animas.a[0].tint, r.tint);
  }
  // Neither a missing animation nor the shadow record after the animations.
  for (const char* script : {"SETDARKNESSANIMA Nobody 1.0", "SETDARKNESSANIMA SH1 1.0"}) {
    SCOPED_TRACE(script);
    Animas.a[2].tint = 0x1234;
    Run(script);
    EXPECT_EQ(Animas.a[2].tint, 0x1234);
    EXPECT_EQ(Animas.a[1].tint, 0xFFFF);
  }
}

}  // namespace
