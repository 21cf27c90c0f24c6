// The shadows of the hero and the persons and the shadows the script places: which picture
// a hero shadow takes and where it goes, the 0.99 cap, fades that end (or start at 0),
// the fallback that prints "!!!!!", the exact shaded area, mirroring, the clip window, the
// buffers that script scales must not overrun, and a picture blended into the scene.
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "costume_fixture.h"
#include "graphics/fonts.h"

namespace {

uint16_t Shaded(uint16_t colour, int16_t level) {
  ShadeSpritePixel(colour, level);
  return colour;
}

// Every pixel byte opaque (palette colour 1 red).
std::vector<uint8_t> OpaquePbm(uint16_t w, uint16_t h) {
  datakit::Palette128 palette{};
  palette[1] = 0xF800;
  return datakit::WritePackedPicture8(w, h, palette, std::vector<uint8_t>(size_t(w) * h, 2));
}

class ShadowTest : public CostumeFixture {
 protected:
  // Walk shadow (p, f) is 20 + 2 (12 p + f) wide, rotation picture n 160 + 2 n, the single
  // shadow 100: at a size factor of 0.5 each is told apart by its width.
  static int WalkWidth(int p, int f) { return 20 + 2 * (12 * p + f); }
  static int RotationWidth(int index) { return 160 + 2 * (index + 1); }

  void SetUp() override {
    CostumeFixture::SetUp();
    HeroState.x = 300.0f, HeroState.y = 200.0f;
    HeroMotion.scale = 0.5f;
    HeroShadows.slot[0].enabled = 1;
    HeroShadows.slot[1].enabled = 1;
    for (int p = 0; p < 5; ++p)
      for (int f = 0; f < 12; ++f) SetWalkShadow(p, f, OpaquePbm(uint16_t(WalkWidth(p, f)), 8));
    for (int n = 0; n < 17; ++n) {
      const std::vector<uint8_t>& b = Keep(OpaquePbm(uint16_t(RotationWidth(n)), 6));
      HeroShadowSets.rotationPictures[size_t(n)] = {const_cast<uint8_t*>(b.data()), uint32_t(b.size())};
    }
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k) HeroShadowSets.rotation[size_t(r)][size_t(k)] = int8_t((4 * r + k + 3) % 17);
    SetSingleShadow(100, 10);
  }

  const std::vector<uint8_t>& Keep(std::vector<uint8_t> bytes) {
    blocks_.push_back(std::move(bytes));
    return blocks_.back();
  }
  void SetWalkShadow(int p, int f, std::vector<uint8_t> bytes) {
    const std::vector<uint8_t>& b = Keep(std::move(bytes));
    HeroShadowSets.walk[size_t(p)][size_t(f)] = {const_cast<uint8_t*>(b.data()), uint32_t(b.size())};
  }
  void SetSingleShadow(uint16_t w, uint16_t h) {
    datakit::Palette128 palette{};
    palette[1] = 0x001F;
    const std::vector<uint8_t>& b =
        Keep(datakit::WritePicture8(w, h, palette, std::vector<uint8_t>(size_t(w) * h, 2)));
    HeroShadowSets.single = b.data();
    HeroShadowSets.singleBytes = uint32_t(b.size());
  }

  // A person with a shadow buffer of `bytes` and its shadow object.
  void AddPerson(uint32_t bytes, float perspectiveScale = 0.5f) {
    Person& p = Persons.p[0];
    Persons.count = 1;
    p.shadow = 1;
    p.ownScale = 1.0f;
    p.shadowBufferBytes = bytes;
    p.shadowBuffer = static_cast<uint8_t*>(std::calloc(bytes, 1));  // FreePersons frees it
    PersonShadows.p[0].objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    PersonShadows.p[0].perspectiveScale = perspectiveScale;
  }
  static const uint16_t* Words(const void* picture) { return static_cast<const uint16_t*>(picture); }
  // The hero at full size on walk frame (2, 5), so the fade tests read widths off the factor.
  static HeroShadowSlot& FullSizeWalkSlot() {
    HeroMotion.scale = 1.0f;
    HeroMotion.poseSet = 2, HeroMotion.walkFrame = 5;
    return HeroShadows.slot[0];
  }

  int CountScreen(uint16_t colour) const {
    int n = 0;
    for (uint16_t p : screen_) n += p == colour;
    return n;
  }

  std::deque<std::vector<uint8_t>> blocks_;
};

// ---------------------------------------------------------------- the hero's shadow

TEST_F(ShadowTest, SourceAndPlaceFollowPoseFrameAndMarks) {
  struct Case {
    const char* what;
    int16_t p, f, wf, row, tf;
    uint8_t standing, insertion;
    int width, height, x, y;
  };
  const int rotation00 = RotationWidth(3) / 2, rotation12 = RotationWidth((4 + 2 + 3) % 17) / 2;
  const Case cases[] = {
      {"current walk frame, code 0 (48, 20)", 0, 1, -1, -1, 0, 0, 0, WalkWidth(2, 5) / 2, 4, 276, 190},
      {"code 1 (60, 15)", 3, 1, -1, -1, 0, 0, 0, WalkWidth(2, 5) / 2, 4, 270, 192},
      {"code 3 (40, 25)", 4, -1, -1, -1, 0, 0, 0, WalkWidth(2, 5) / 2, 4, 280, 187},
      {"pose 16: the single picture at 0.7 of the factor", 16, 1, -1, -1, 0, 0, 0, 35, 3, 280, 195},
      {"pose 16 in an insertion: full factor", 16, 1, -1, -1, 0, 0, 1, 50, 5, 272, 193},
      {"standing: the walk shadow at frame wf, offsets by code 2", 1, 1, 3, -1, 0, 1, 0, WalkWidth(1, 3) / 2, 4, 270, 192},
      {"standing, code 5 (65, 23)", 4, 1, 3, -1, 0, 1, 0, WalkWidth(4, 3) / 2, 4, 267, 188},
      {"wf given, not standing: the single picture", 1, 1, 3, -1, 0, 0, 0, 35, 3, 280, 195},
      {"wf given, standing in an insertion: single, full factor", 1, 1, 3, -1, 0, 1, 1, 50, 5, 272, 193},
      {"turn row 14 frame 2", 0, 1, -1, 14, 2, 0, 0, rotation12, 3, 276, 190},
      {"a row outside 13..20: the first rotation shadow", 0, 1, -1, 5, 0, 0, 0, rotation00, 3, 276, 190},
      {"a frame outside 0..3: the first rotation shadow", 0, 1, -1, 14, 7, 0, 0, rotation00, 3, 276, 190},
      {"standing with wf out of range: pose 0 frame 3", 0, 1, 20, -1, 0, 1, 0, WalkWidth(0, 3) / 2, 4, 276, 187},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeroMotion.poseSet = c.p == 16 ? 0 : c.p;
    if (c.wf == -1 && c.row == -1 && c.p != 16) HeroMotion.poseSet = 2;
    HeroMotion.walkFrame = 5;
    HeroMotion.standingPoseMark = c.standing;
    ShadowSettings.insertionMode = c.insertion;
    DrawHeroShadow(c.p, c.f, 300, 200, 0, c.wf, c.row, c.tf);
    const ScreenObject& o = Object(HeroMotion.shadowObject);
    EXPECT_EQ(o.Width, c.width);
    EXPECT_EQ(o.Height, c.height);
    EXPECT_EQ(o.X, c.x);
    EXPECT_EQ(o.Y, c.y);
    EXPECT_EQ(HeroShadows.slot[0].lastX, 300);
  }
}

TEST_F(ShadowTest, TheSizeFactorIsCappedAt099) {
  HeroMotion.scale = 1.0f;
  ShadowSettings.heroScale = 1.2f;
  HeroMotion.poseSet = 2, HeroMotion.walkFrame = 5;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  const ScreenObject& o = Object(HeroMotion.shadowObject);
  EXPECT_EQ(o.Width, 77) << "78 x 0.99";
  EXPECT_EQ(o.Height, 7);
  EXPECT_EQ(o.X, 252) << "300 - 48 x 0.99";
}

TEST_F(ShadowTest, AFadeOutShrinksItsShadowAndThenDisablesTheSlot) {
  HeroShadowSlot& s = FullSizeWalkSlot();
  s.fadingOut = 1, s.countdown = 3, s.fadeFactor = 1.0f / 3.0f;
  std::vector<int> widths, xs;
  for (int i = 0; i < 4; ++i) {
    DrawHeroShadow(0, 1, int16_t(300 + i), 200, 0, -1, -1, 0);
    widths.push_back(Object(HeroMotion.shadowObject).Width);
    xs.push_back(Object(HeroMotion.shadowObject).X);
  }
  EXPECT_EQ(widths, (std::vector<int>{77, 52, 26, 26})) << "1.0 capped at 0.99, 2/3, 1/3, then none";
  EXPECT_EQ(xs[3], xs[2]) << "the fourth call drew nothing";
  EXPECT_EQ(xs[2], 302 - 16);
  EXPECT_EQ(s.enabled, 0);
  EXPECT_EQ(s.fadingOut, 0);
}

TEST_F(ShadowTest, ACountdownOfOneDrawsOnceAtItsShadeAndThenStops) {
  HeroShadowSlot& s = FullSizeWalkSlot();
  s.fadingOut = 1, s.countdown = 1, s.fadeFactor = 0.5f;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  const ScreenObject& o = Object(HeroMotion.shadowObject);
  EXPECT_EQ(o.Width, 39);
  EXPECT_EQ(Words(s.picture.data())[2], Shaded(kBackgroundColour, 4)) << "level 8 x 1 x 0.5";
  EXPECT_EQ(s.enabled, 0);
  EXPECT_EQ(s.fadingOut, 0);
  EXPECT_EQ(s.countdown, 0);
}

TEST_F(ShadowTest, AFadeInFromCounterZeroDrawsNothingFirstThenGrows) {
  HeroShadowSlot& s = FullSizeWalkSlot();
  s.enabled = 0, s.fadingIn = 1, s.counter = 0, s.limit = 2, s.fadeFactor = 0.5f;
  DrawHeroShadow(0, 1, 300, 200, 0, 3, -1, 0);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Shown, 0) << "a factor of 0 draws nothing";
  EXPECT_EQ(s.counter, 1);
  DrawHeroShadow(0, 1, 300, 200, 0, 3, -1, 0);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Width, WalkWidth(2, 3) / 2) << "frame wf, walking offsets";
  EXPECT_EQ(Object(HeroMotion.shadowObject).X, 276);
  EXPECT_EQ(s.enabled, 1);
  EXPECT_EQ(s.fadingIn, 0);
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Width, 77);
}

TEST_F(ShadowTest, AWalkShadowOutOfRangePrintsAndFallsBack) {
  struct Case {
    int16_t poseSet;
    int32_t walkFrame;
    int16_t wf;
    bool printed;
  };
  SceneView.scrollPosition = 100;
  for (const Case& c : {Case{7, 3, -1, true}, Case{0, 12, -1, true}, Case{-1, 0, -1, true},
                        Case{2, 5, -1, false}, Case{7, 3, 40, false}}) {
    SCOPED_TRACE(testing::Message() << c.poseSet << "/" << c.walkFrame << " wf " << c.wf);
    std::fill(screen_.begin(), screen_.end(), uint16_t(0));
    HeroMotion.poseSet = c.poseSet;
    HeroMotion.walkFrame = c.walkFrame;
    HeroMotion.standingPoseMark = 1;
    DrawHeroShadow(0, 1, 300, 200, 0, c.wf, -1, 0);
    int lit = 0, left = 0;
    for (int y = 330; y < 353; ++y)
      for (int x = 0; x < 200; ++x) (x < 100 ? left : lit) += ScreenPixel(x, y) != 0;
    EXPECT_EQ(lit > 0, c.printed) << "\"!!!!!\" at (view, 330)";
    EXPECT_EQ(left, 0);
    const int want = c.printed || c.wf == 40 ? WalkWidth(0, 3) / 2 : WalkWidth(2, 5) / 2;
    EXPECT_EQ(Object(HeroMotion.shadowObject).Width, want);
  }
}

TEST_F(ShadowTest, AFourByFourSourceAtHalfShadesExactlyTwoByTwo) {
  SetWalkShadow(0, 0, OpaquePbm(4, 4));
  HeroMotion.poseSet = 0, HeroMotion.walkFrame = 0;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  const uint16_t dark = Shaded(kBackgroundColour, 8);
  ASSERT_NE(dark, kBackgroundColour);
  EXPECT_EQ(CountScreen(dark), 4);
  for (int y = 190; y < 192; ++y)
    for (int x = 276; x < 278; ++x) EXPECT_EQ(ScreenPixel(x, y), dark) << x << "," << y;
  for (uint16_t p : screen_) EXPECT_TRUE(p == 0 || p == dark || p == kBackgroundColour);
}

TEST_F(ShadowTest, FacingMinusOneMirrorsTheShadow) {
  // 8 x 2, the left half opaque: at 0.5 the left two of four pixels are dark, mirrored the
  // right two.
  datakit::Palette128 palette{};
  palette[1] = 0xF800;
  std::vector<uint8_t> pixels(16, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) pixels[size_t(y * 8 + x)] = 2;
  SetWalkShadow(2, 5, datakit::WritePackedPicture8(8, 2, palette, pixels));
  HeroMotion.poseSet = 2, HeroMotion.walkFrame = 5;
  const uint16_t dark = Shaded(kBackgroundColour, 8), bg = kBackgroundColour;
  for (int16_t f : {1, -1}) {
    DrawHeroShadow(1, f, 300, 200, 0, -1, -1, 0);
    const uint16_t* w = Words(HeroShadows.slot[0].picture.data());
    ASSERT_EQ(w[0], 4);
    const std::vector<uint16_t> row(w + 2, w + 6);
    EXPECT_EQ(row, f == 1 ? (std::vector<uint16_t>{dark, dark, bg, bg}) : (std::vector<uint16_t>{bg, bg, dark, dark}));
  }
}

TEST_F(ShadowTest, WithAClipWindowTheShadowsStandAboveItsElementAndDarkenIt) {
  std::vector<uint16_t> element = {200, 40};
  element.resize(2 + 200 * 40, 0x07E0);
  const uint16_t id = AddSprite(element.data(), 5, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(id, 200, 170, element.data(), kKeepScale);
  SceneElements.count = 1;
  SceneElements.e[0].objectId = id;
  HeroMotion.poseSet = 2, HeroMotion.walkFrame = 5;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  EXPECT_EQ(Words(HeroShadows.slot[0].picture.data())[2], Shaded(kBackgroundColour, 8))
      << "without a clip window, only what lies under the shadow objects";
  EXPECT_LT(FindSprite(HeroMotion.shadowObject), FindSprite(id));

  ShadowSettings.clipWindowElement = 0;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  EXPECT_GT(FindSprite(HeroMotion.shadowObject), FindSprite(id));
  EXPECT_GT(FindSprite(HeroMotion.insertionShadowObject), FindSprite(id)) << "both hero shadows";
  EXPECT_EQ(Words(HeroShadows.slot[0].picture.data())[2], Shaded(0x07E0, 8))
      << "the element under the shadow is darkened with it";
}

// ---------------------------------------------------------------- persons

TEST_F(ShadowTest, APersonShadowSizesAndPlacesByItsScale) {
  AddPerson(12000);
  DrawPersonShadow(0, 300, 200);
  const ScreenObject& o = Object(PersonShadows.p[0].objectId);
  EXPECT_EQ(o.Width, 50);
  EXPECT_EQ(o.Height, 5);
  EXPECT_EQ(o.X, 272) << "300 - 55 x 0.5";
  EXPECT_EQ(o.Y, 193) << "200 - 14 x 0.5";
  PersonShadows.p[0].ownPicture = 1;
  const std::vector<uint8_t>& own = Keep(OpaquePbm(8, 4));
  PersonShadows.p[0].picture = own.data();
  PersonShadows.p[0].pictureBytes = uint32_t(own.size());
  DrawPersonShadow(0, 300, 200);
  EXPECT_EQ(Object(PersonShadows.p[0].objectId).Width, 4) << "its own picture";
}

TEST_F(ShadowTest, APersonShadowFadesAndObeysTheSwitch) {
  AddPerson(12000);
  PersonShadowData& s = PersonShadows.p[0];
  s.fadingOut = 1, s.countdown = 1, s.fadeOutFactor = 1.0f;
  DrawPersonShadow(0, 300, 200);
  EXPECT_EQ(Object(s.objectId).Width, 50);
  EXPECT_EQ(Persons.p[0].shadow, 0) << "the countdown ended";
  DrawPersonShadow(0, 310, 200);
  EXPECT_EQ(Object(s.objectId).X, 272) << "off: nothing drawn";

  s.fadingIn = 1, s.counter = 0, s.limit = 1, s.fadeInFactor = 1.0f;
  DrawPersonShadow(0, 300, 200);
  EXPECT_EQ(Persons.p[0].shadow, 1) << "a fade-in from 0 is safe and ends at its limit";
  EXPECT_EQ(s.fadingIn, 0);

  ShadowSettings.on = 0;
  DrawPersonShadow(0, 320, 200);
  EXPECT_EQ(Object(s.objectId).X, 272);
}

// The buffers the shadows are drawn into, at scales the script may ask for (ASan watches).
TEST_F(ShadowTest, ScriptScalesAreCutToTheBufferTheyDrawInto) {
  SetSingleShadow(100, 30);
  AddPerson(6);  // a .PCS K of 3
  DrawPersonShadow(0, 300, 200);
  const uint16_t* tiny = Words(Persons.p[0].shadowBuffer);
  EXPECT_EQ(tiny[0] * tiny[1], 1) << "six bytes hold one pixel";
  ShowPersonShadow(0, 300, 200, 3.0f);
  EXPECT_EQ(tiny[0] * tiny[1], 1);

  Persons.p[0].shadowBufferBytes = 4;  // K = 2: not even one pixel
  std::fill(screen_.begin(), screen_.end(), uint16_t(0));
  ShowPersonShadow(0, 310, 200, 3.0f);
  EXPECT_EQ(Object(PersonShadows.p[0].objectId).X, 300 - 180) << "nothing drawn";

  DeleteSprite(PersonShadows.p[0].objectId);  // as a scene change does before the buffers go
  FreePersons();
  AddPerson(12000);
  ShowPersonShadow(0, 300, 200, 3.0f);
  const uint16_t* person = Words(Persons.p[0].shadowBuffer);
  EXPECT_EQ(person[0], 300);
  EXPECT_EQ(person[1], 19) << "5,998 pixels of 300 x 90";
  EXPECT_EQ(Object(PersonShadows.p[0].objectId).X, 300 - 180);
  EXPECT_EQ(Object(PersonShadows.p[0].objectId).Y, 200 - 45);

  ExtraShadow.objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
  ShowExtraShadow(0, 300, 200, 3.0f);
  EXPECT_EQ(Object(ExtraShadow.objectId).Width, 300);
  EXPECT_EQ(Object(ExtraShadow.objectId).Height, 23) << "14,000 bytes";
}

TEST_F(ShadowTest, PutHeroShadowPaintsTheBackgroundCutToItsEdges) {
  SetSingleShadow(100, 30);
  PutHeroShadow(100, 30, 3.0f);  // 300 x 90 at (-65, -12), cut to 300 x 49 by the slot
  const uint16_t dark = Shaded(kBackgroundColour, 8);
  EXPECT_EQ(BackgroundPixel(0, 0), dark);
  EXPECT_EQ(BackgroundPixel(234, 36), dark);
  EXPECT_EQ(BackgroundPixel(235, 0), kBackgroundColour);
  EXPECT_EQ(BackgroundPixel(0, 37), kBackgroundColour);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Shown, 0) << "painted, not shown";
}

TEST_F(ShadowTest, ScalesThatAreNotPositiveDrawNothing) {
  AddPerson(12000);
  ExtraShadow.objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
  for (float s : {0.0f, -1.0f, NAN}) {
    SCOPED_TRACE(s);
    PutHeroShadow(300, 200, s);
    ShowExtraShadow(0, 300, 200, s);
    ShowPersonShadow(0, 300, 200, s);
    EXPECT_EQ(BackgroundPixel(280, 195), kBackgroundColour);
    EXPECT_EQ(Object(ExtraShadow.objectId).Shown, 0);
    EXPECT_EQ(Object(PersonShadows.p[0].objectId).Shown, 0);
  }
  HeroMotion.scale = 0.0f;
  HeroMotion.poseSet = 2, HeroMotion.walkFrame = 5;
  DrawHeroShadow(0, 1, 300, 200, 0, -1, -1, 0);
  EXPECT_EQ(Object(HeroMotion.shadowObject).Shown, 0);
}

// ---------------------------------------------------------------- a picture blended in

TEST_F(ShadowTest, DrawPictureObjectBlendsOverTheBackgroundAndItsDepthZeroObjects) {
  std::vector<uint16_t> low = {4, 4}, high = {2, 2};
  low.resize(2 + 16, 0xF800);
  high.resize(2 + 4, 0x07E0);
  const uint16_t lowId = AddSprite(low.data(), 0, kKeepScale, 0, 0, 1016, 480, 0);
  const uint16_t highId = AddSprite(high.data(), 5, kKeepScale, 0, 0, 1016, 480, 0);
  MoveSprite(lowId, 10, 10, low.data(), kKeepScale);
  MoveSprite(highId, 14, 10, high.data(), kKeepScale);
  auto picture = [] {
    std::vector<uint16_t> p = {8, 8};
    p.resize(2 + 64, 0x001F);
    p[2] = 0;  // (0, 0) transparent
    return p;
  };
  struct Case {
    int16_t level;
    uint16_t atLow, atHigh, atTransparent;
  };
  for (const Case& c : {Case{0, 0xF800, kBackgroundColour, kBackgroundColour},
                        Case{32, 0x001F, 0x001F, kBackgroundColour}}) {
    SCOPED_TRACE(c.level);
    std::vector<uint16_t> p = picture();
    DrawPictureObject(c.level, p.data(), 8, 8);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(p[2 + 2 * 8 + 2], c.atLow) << "the depth-0 object at (10, 10) is part of the background";
    EXPECT_EQ(p[2 + 2 * 8 + 6], c.atHigh) << "the depth-5 object at (14, 10) is not";
    EXPECT_EQ(p[2], c.atTransparent);
  }
}

}  // namespace
