// Mask animations from the scene files to the screen: an element of kind -8 (kept as 16,
// hidden at start) whose .ACI frames are packed 8-bit masks loads through LoadScene, its
// script's SETDARKNESSANIMA and ANIMA run, and the frame step draws the scene under each
// mask tinted through it; read back from the drawn screen. The scenes come from datakit's
// writers and from bytes spelled out here by hand. A damaged mask frame ends the load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "graphics/pictures.h"
#include "scene/scene_fixture.h"
#include "script/animasteps.h"
#include "script/executor.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "shell/bytes.h"
#include "shell/names.h"

namespace {

// The mask levels the tests use: the blue of the palette colour a pixel byte points at.
constexpr uint8_t kClear = 0, kFull = 2, kHalf = 4;  // levels 0, 31 and 16
datakit::Palette128 MaskPalette() {
  datakit::Palette128 p{};
  p[1] = 0x001F;
  p[2] = 0x0010;
  return p;
}
constexpr int32_t LevelOf(uint8_t pixel) { return pixel == kFull ? 31 : pixel == kHalf ? 16 : 0; }

// Scrambled bytes of these plain texts (each byte b stored as (0x16A - b) mod 256):
//   SC004.CCG: "[grafiki]\r\nBG.BM\r\nCIEN.PBM\t-8 10 20 1.0 0.0 0 0 0 0 0 0 0 0\r\n"
//   SC004.ACI: "[CIEN.PBM] 0\r\nCIEN1.PBM\t2 3\r\n"
const std::vector<uint8_t> kHandCcg = {
    0x0F, 0x03, 0xF8, 0x09, 0x04, 0x01, 0xFF, 0x01, 0x0D, 0x5D, 0x60, 0x28,
    0x23, 0x3C, 0x28, 0x1D, 0x5D, 0x60, 0x27, 0x21, 0x25, 0x1C, 0x3C, 0x1A,
    0x28, 0x1D, 0x61, 0x3D, 0x32, 0x4A, 0x39, 0x3A, 0x4A, 0x38, 0x3A, 0x4A,
    0x39, 0x3C, 0x3A, 0x4A, 0x3A, 0x3C, 0x3A, 0x4A, 0x3A, 0x4A, 0x3A, 0x4A,
    0x3A, 0x4A, 0x3A, 0x4A, 0x3A, 0x4A, 0x3A, 0x4A, 0x3A, 0x4A, 0x3A, 0x5D,
    0x60,
};
const std::vector<uint8_t> kHandAci = {
    0x0F, 0x27, 0x21, 0x25, 0x1C, 0x3C, 0x1A, 0x28, 0x1D, 0x0D, 0x4A, 0x3A,
    0x5D, 0x60, 0x27, 0x21, 0x25, 0x1C, 0x39, 0x3C, 0x1A, 0x28, 0x1D, 0x61,
    0x38, 0x4A, 0x37, 0x5D, 0x60,
};
// A packed 4 x 2 picture by hand: width and height, the 128-colour palette (colour 1 blue
// 31, colour 2 blue 16, the rest 0), then the packed pixels.
std::vector<uint8_t> HandPacked(const std::vector<uint8_t>& packedPixels) {
  std::vector<uint8_t> b = {0x04, 0x00, 0x02, 0x00};
  std::vector<uint8_t> palette(256, 0);
  palette[2] = 0x1F;
  palette[4] = 0x10;
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), packedPixels.begin(), packedPixels.end());
  return b;
}
// CIEN.PBM: all 0, a run of eight 0 bytes. CIEN1.PBM: row 0 a run of two 0s, then the
// literals 2 and 4; row 1 a run of four 2s.
const std::vector<uint8_t> kHandElement = HandPacked({0x01, 0x08});
const std::vector<uint8_t> kHandMask = HandPacked({0x01, 0x02, 0x02, 0x04, 0x03, 0x04});
const std::vector<uint8_t> kHandMaskPixels = {kClear, kClear, kFull, kHalf, kFull, kFull, kFull, kFull};

// The script both scenes share, for element NAME: a tint of 20 % white, then the mask
// animation once forward (frame 0, the element's own picture, then frame 1).
std::string Script(const std::string& element) {
  return "[INIT]\nSETDARKNESSANIMA " + element + " 1.6\nANIMA " + element + " 0 0 1 +\n";
}
constexpr float kTintWeight = 1.6f;

class MaskAnimaTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    Renew(Animas);
    Renew(GameClock);
    Renew(PlayState);
    InstallMacroHandlers();
    ResetAnimasForScene();
    ScreenObjectList.RedrawOnMove = 1;
    ScreenObjectList.ScreenReady = 1;
  }
  void TearDown() override {
    ResetAnimasForScene();
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    SceneTest::TearDown();
  }

  // The datakit fixture scene, its kind -8 element MASKA.PBM (at (100, 100)) animated by
  // the 100 x 80 mask MASKA1.PBM placed at offset (3, 4): thirds clear, full and half.
  static datakit::FixtureSceneArchives WrittenScene(std::vector<uint8_t> maskFile = {},
                                                    const std::string& script = Script("MASKA.PBM")) {
    datakit::FixtureSceneSource source = datakit::FixtureSceneSources();
    source.mcc = script;
    source.aci.animas.push_back({"MASKA.PBM", 0, {{{}, "MASKA1.PBM", 3, 4}}});
    datakit::FixtureSceneArchives a = datakit::FixtureScene(source);
    if (maskFile.empty()) maskFile = WrittenMask();
    a.scene.entries.push_back(datakit::PakEntry("MASKA1.PBM", std::move(maskFile)));
    return a;
  }
  static std::vector<uint8_t> WrittenMaskPixels() {
    std::vector<uint8_t> pixels(100 * 80);
    for (size_t i = 0; i < pixels.size(); ++i) {
      const size_t x = i % 100;
      pixels[i] = x < 33 ? kClear : x < 66 ? kFull : kHalf;
    }
    return pixels;
  }
  static std::vector<uint8_t> WrittenMask(const datakit::PictureDamage& damage = {}) {
    return datakit::WritePackedPicture8(100, 80, MaskPalette(), WrittenMaskPixels(), damage);
  }
  void OpenWritten(const datakit::FixtureSceneArchives& a) {
    OpenArchive(a.scene, datakit::kFixtureSceneArchive);
    OpenArchive(a.second, datakit::kFixtureSecondArchive, &GameArchives.second);
    OpenArchive(a.resource, datakit::kFixtureResourceArchive, &GameArchives.interface);
    OpenArchive(a.global, datakit::kFixtureGlobalArchive, &GameArchives.global);
  }
  void OpenHandWritten() {
    datakit::PakLayout pak;
    pak.entries = {datakit::PakEntry("SC004.CCG", kHandCcg), datakit::PakEntry("SC004.ACI", kHandAci),
                   datakit::PakEntry("BG.BM", datakit::WritePicture16(640, 480, Gradient())),
                   datakit::PakEntry("CIEN.PBM", kHandElement), datakit::PakEntry("CIEN1.PBM", kHandMask)};
    datakit::AddSceneText(pak, "SC004.MCC", Script("CIEN.PBM"));
    OpenArchive(pak, "SC004.PHK");
  }
  // A background whose every pixel differs from its neighbours', so a misplaced copy shows.
  static std::vector<uint16_t> Gradient() {
    std::vector<uint16_t> p(640 * 480);
    for (size_t i = 0; i < p.size(); ++i) {
      const uint16_t x = uint16_t(i % 640), y = uint16_t(i / 640);
      p[i] = uint16_t(((x & 31) << 11) | ((y & 63) << 5) | ((x + y) & 31));
    }
    return p;
  }
  static void Load(const char* scene) {
    char name[16] = {};
    std::strncpy(name, scene, sizeof name - 1);
    LoadScene(name);
  }
  // The scene's INIT run command by command, then the frame step with every countdown run
  // out, as often as asked.
  static void RunInitAndStep(int steps) {
    ASSERT_TRUE(StartEventMacro("INIT"));
    for (int k = 0; k < 4; ++k)
      for (int16_t i = 0; i < Macros.count; ++i)
        if (Macros.m[size_t(i)].active && MacroRunState.slot[size_t(i)].enabled) ExecMacroCommand(i);
    for (int k = 0; k < steps; ++k) {
      for (auto& c : GameClock.animaCountdowns) c = 0;
      StepAnimasAndFilms();
    }
  }
  // The tables and the screen as a new game has them, between cases.
  void Fresh() {
    ResetAll();
    EnsureSceneRegions();
    DisplayState.ScreenPixels = screen_.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    ResetAnimasForScene();
    ScreenObjectList.RedrawOnMove = 1;
    ScreenObjectList.ScreenReady = 1;
  }
  uint16_t ScreenAt(int x, int y) const { return screen_[size_t(y) * kBackBufferWidth + size_t(x)]; }
  static uint16_t BackgroundAt(int x, int y) {
    return Le16(SceneRegions.background + 4 + 2 * (size_t(y) * Le16(SceneRegions.background) + size_t(x)));
  }
};

struct Channels {
  int r, g, b;
};
Channels Split(uint16_t c) { return {c >> 11, (c >> 5) & 63, c & 31}; }

TEST_F(MaskAnimaTest, AMaskFrameTintsTheSceneUnderItOnTheScreen) {
  struct Case {
    const char* what;
    const char* scene;
    const char* element;
    int16_t x, y;  // the frame's place: the element's plus the frame's offset
    uint16_t w, h;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"written by datakit, a 100 x 80 mask", "SC001.CCG", "MASKA.PBM", 103, 104, 100, 80, WrittenMaskPixels()},
      {"written by hand", "SC004.CCG", "CIEN.PBM", 12, 23, 4, 2, kHandMaskPixels},
  };
  const uint16_t tint = BlendRGB565(0xFFFF, 0, kTintWeight);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::fill(screen_.begin(), screen_.end(), 0);
    if (std::strcmp(c.scene, "SC001.CCG") == 0)
      OpenWritten(WrittenScene());
    else
      OpenHandWritten();
    fake::Stdout().clear();
    ASSERT_EQ(ExitCodeOf([&] { Load(c.scene); }), -1) << fake::Stdout();

    int16_t e = -1;
    for (int16_t i = 0; i < SceneElements.count; ++i)
      if (std::strcmp(SceneElements.e[size_t(i)].name, c.element) == 0) e = i;
    ASSERT_GE(e, 0);
    const SceneElement& el = SceneElements.e[size_t(e)];
    EXPECT_EQ(el.kind, 16);
    EXPECT_EQ(el.hiddenAtStart, 1);
    int16_t n = -1;
    for (int16_t i = 0; i < Animas.count; ++i)
      if (Animas.a[size_t(i)].element == e) n = i;
    ASSERT_GE(n, 0) << "the mask animation loads";
    const Anima& a = Animas.a[size_t(n)];
    ASSERT_EQ(a.frameCount, 2);
    EXPECT_EQ(FrameFormOf(a), AnimaFrameForm::Mask);
    EXPECT_GE(a.workBufferBytes, Picture8Bytes(c.w, c.h)) << "the mask unpacks into the work buffer";
    EXPECT_GE(el.pictureBytes, Picture16Bytes(c.w, c.h)) << "the scene under it fits the element's block";

    const std::vector<uint16_t> before = screen_;
    RunInitAndStep(3);
    EXPECT_EQ(a.tint, tint);
    EXPECT_EQ(a.running, 0) << "once forward, then ended";
    EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
    // The element's picture: the frame's size, at the frame's place, shown.
    ASSERT_NE(el.picture, nullptr);
    EXPECT_EQ(Le16(el.picture), c.w);
    EXPECT_EQ(Le16(el.picture + 2), c.h);
    const int16_t k = FindSprite(a.objectId);
    ASSERT_GE(k, 0);
    const ScreenObject& o = ScreenObjectList.Objects[size_t(k)];
    EXPECT_EQ(o.Image, el.picture);
    EXPECT_EQ(o.X, c.x);
    EXPECT_EQ(o.Y, c.y);
    EXPECT_EQ(o.Shown, 1);

    // The drawn screen: the background where the mask is clear, the tint mixed in by the
    // mask's level elsewhere; a full level is the tint within a step of rounding.
    int wrong = 0;
    for (uint16_t j = 0; j < c.h; ++j)
      for (uint16_t i = 0; i < c.w; ++i) {
        const int sx = c.x + i, sy = c.y + j;
        const uint16_t bg = BackgroundAt(sx, sy), shown = ScreenAt(sx, sy);
        const int32_t level = LevelOf(c.pixels[size_t(j) * c.w + i]);
        const Channels s = Split(shown), b = Split(bg), t = Split(tint);
        bool ok = true;
        if (level == 0) {
          ok = shown == bg;
        } else {
          // Each channel moved from the background toward the tint by level / 32.
          auto near = [level](int got, int from, int to, int max) {
            const int want = from + (to - from) * level / 32;
            return std::abs(got - want) <= 1 + max / 32;
          };
          ok = near(s.r, b.r, t.r, 31) && near(s.g, b.g, t.g, 63) && near(s.b, b.b, t.b, 31);
          if (level == 31) ok = ok && std::abs(s.r - t.r) <= 1 + b.r / 32 && std::abs(s.b - t.b) <= 1 + b.b / 32;
        }
        if (!ok && wrong++ < 5)
          ADD_FAILURE() << "pixel (" << sx << ", " << sy << ") level " << level << ": shown 0x" << std::hex
                        << shown << ", background 0x" << bg << ", tint 0x" << tint;
      }
    EXPECT_EQ(wrong, 0);
    // Nothing drawn outside the frame.
    for (const auto& [x, y] : {std::pair<int, int>{c.x - 1, c.y}, std::pair<int, int>{c.x + c.w, c.y + c.h - 1}}) {
      const size_t at = size_t(y) * kBackBufferWidth + size_t(x);
      EXPECT_EQ(screen_[at], before[at]) << x << ", " << y;
    }
  }
}

// SHOWANIMAFRAME of a mask frame draws it as the frame step does, never the packed bytes
// as a picture.
TEST_F(MaskAnimaTest, ShowAnimaFrameDrawsAMaskAsAMask) {
  OpenWritten(WrittenScene({}, "[INIT]\nSETDARKNESSANIMA MASKA.PBM 1.6\nSHOWANIMAFRAME MASKA.PBM 1\n"));
  ASSERT_EQ(ExitCodeOf([] { Load("SC001.CCG"); }), -1) << fake::Stdout();
  RunInitAndStep(0);
  const SceneElement& el = SceneElements.e[3];
  ASSERT_STREQ(el.name, "MASKA.PBM");
  EXPECT_EQ(Le16(el.picture), 100);
  EXPECT_EQ(Le16(el.picture + 2), 80);
  EXPECT_EQ(ScreenAt(103 + 10, 104 + 10), BackgroundAt(103 + 10, 104 + 10)) << "clear";
  EXPECT_NE(ScreenAt(103 + 50, 104 + 10), BackgroundAt(103 + 50, 104 + 10)) << "tinted";
}

// Damaged mask frames end the load through the reader's error path, naming the frame.
TEST_F(MaskAnimaTest, ADamagedMaskFrameEndsTheLoadNamingIt) {
  // A header its items could fill, but its runs of 100 end 1,600 pixels short of 8,000.
  std::vector<uint8_t> shortRuns(260, 0);
  shortRuns[0] = 100;
  shortRuns[2] = 80;
  for (int k = 0; k < 64; ++k) shortRuns.insert(shortRuns.end(), {0x01, 100});
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  const Case cases[] = {
      {"sizes past what its items can give", WrittenMask([] {
         datakit::PictureDamage d;
         d.width = d.height = 4000;
         return d;
       }())},
      {"cut short", WrittenMask([] {
         datakit::PictureDamage d;
         d.truncateTo = 300;
         return d;
       }())},
      {"runs that end before its pixels do", shortRuns},
      {"no whole header", std::vector<uint8_t>{0x10, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    OpenWritten(WrittenScene(c.file));
    fake::Stdout().clear();
    const int code = ExitCodeOf([] { Load("SC001.CCG"); });
    EXPECT_EQ(code, 1);
    EXPECT_NE(fake::Stdout().find("Bad picture MASKA1.PBM in SC001.ACI"), std::string::npos) << fake::Stdout();
  }
}

}  // namespace
