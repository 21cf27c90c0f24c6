// The hero's costumes, the light on the hero and the drawing of a hero frame: the names a
// costume asks the archive for, family by family; where each picture and anchor lands (the
// rotation rows share 17 pictures); the built-in standing anchors and their mirrored twins;
// the data errors of oversized or short files; the lighting rule; and the step arithmetic
// of a drawn frame, checked against the shrinking primitive called by hand.
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "costume_fixture.h"
#include "datakit/costume_writer.h"
#include "graphics/primitives.h"
#include "platform/trace.h"
#include "scene/hero.h"
#include "script/variables.h"

namespace {

using datakit::CostumeFile;
using datakit::CostumeFileKind;
using datakit::CostumeFileList;
using datakit::PakEntry;
using datakit::PakLayoutEntry;

class CostumeTest : public CostumeFixture {
 protected:
  // The interface archive with both costumes, some entries replaced.
  void OpenCostumes(const std::vector<PakLayoutEntry>& replaced = {}) {
    std::vector<PakLayoutEntry> entries;
    for (int c = 0; c < 2; ++c)
      for (PakLayoutEntry& e : datakit::CostumeFiles(c)) entries.push_back(std::move(e));
    for (const PakLayoutEntry& r : replaced)
      for (PakLayoutEntry& e : entries)
        if (e.name == r.name) e = r;
    OpenInterface(entries);
  }

  // The names the archive was asked for, a name asked for twice in a row counted once.
  static std::vector<std::string> Lookups() {
    std::vector<std::string> out;
    for (const std::string& e : platform::TraceLog())
      if (e.rfind("PakLookup ", 0) == 0 && (out.empty() || out.back() != e.substr(10)))
        out.push_back(e.substr(10));
    return out;
  }

  static const CostumeFile& File(int costume, const std::string& name) {
    static std::vector<CostumeFile> lists[2] = {CostumeFileList(0), CostumeFileList(1)};
    for (const CostumeFile& f : lists[costume])
      if (f.name == name) return f;
    throw std::runtime_error("no costume file " + name);
  }
  static uint16_t IdOf(const CostumeFrame& f) { return datakit::CostumePictureId(f.picture, f.size); }
  static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
};

// ---------------------------------------------------------------- the names asked for

TEST_F(CostumeTest, TheFirstCostumeAsksForEachFamilyInItsOrder) {
  OpenCostumes();
  platform::TraceLog().clear();
  LoadHeroSprites();
  ASSERT_TRUE(sceneHookCalls.empty()) << sceneHookCalls[0].name;
  const std::vector<std::string> asked = Lookups();
  ASSERT_EQ(asked.size(), 155u) << "60 walk frames, 5 walk tables, 56 turn frames and 11 turn "
                                   "tables, 17 rotation pictures and their table, 5 standing poses";

  std::vector<std::string> walk, walkTables, turns, rotation, standing;
  for (const char* stem : {"FRON", "PROF", "BACK", "SKFR", "SKBA"})
    for (int n = 1; n <= 12; ++n) walk.push_back(stem + std::to_string(n) + ".PBM");
  walkTables = {"FRON.SFB", "PROF.SFB", "BACK.SFB", "SKFR.SFB", "SKBA.SFB"};
  for (int r = 0; r < 8; ++r) {
    for (int f = 1; f <= 4; ++f) turns.push_back("OBPL" + Two(4 * r + f) + ".PBM");
    turns.push_back("OBPL_" + std::to_string(r) + ".SFB");
  }
  for (const char* stem : {"PROPRO", "OBPLBF", "OBPLFB"}) {
    for (int f = 1; f <= 8; ++f) turns.push_back(stem + std::to_string(f) + ".PBM");
    turns.push_back(std::string(stem) + ".SFB");
  }
  for (int n = 16; n >= 1; --n) rotation.push_back("ROTP" + Two(n) + ".PBM");
  rotation.push_back("ROTP17.PBM");
  rotation.push_back("ROTP.SFB");
  standing = {"SSFR2.PBM", "SSPR2.PBM", "SSBA2.PBM", "SSSP2.PBM", "SSST2.PBM"};

  auto family = [&](size_t from, size_t count) {
    return std::vector<std::string>(asked.begin() + ptrdiff_t(from), asked.begin() + ptrdiff_t(from + count));
  };
  EXPECT_EQ(family(0, 60), walk) << "numbers 1 to 12 without a leading zero";
  EXPECT_EQ(asked[0], "FRON1.PBM");
  EXPECT_EQ(asked[9], "FRON10.PBM");
  EXPECT_EQ(family(60, 5), walkTables);
  EXPECT_EQ(family(65, 67), turns) << "each row's frames, then its table";
  EXPECT_EQ(asked[65], "OBPL01.PBM");
  EXPECT_EQ(asked[69], "OBPL_0.SFB");
  EXPECT_EQ(family(132, 18), rotation) << "rows 13 to 16 play 16 down to 1; the 17th comes last";
  EXPECT_EQ(family(150, 5), standing);
}

TEST_F(CostumeTest, TheSecondCostumeAsksForTwoDigitWalkFramesAndNoTurnRows) {
  OpenCostumes();
  platform::TraceLog().clear();
  LoadHeroSpritesW();
  ASSERT_TRUE(sceneHookCalls.empty()) << sceneHookCalls[0].name;
  const std::vector<std::string> asked = Lookups();
  ASSERT_EQ(asked.size(), 88u);
  EXPECT_EQ(asked[0], "FRONW01.PBM");
  EXPECT_EQ(asked[11], "FRONW12.PBM");
  EXPECT_EQ(asked[59], "SKBAW12.PBM");
  EXPECT_EQ(std::vector<std::string>(asked.begin() + 60, asked.begin() + 65),
            (std::vector<std::string>{"FRONW.SFB", "PROFW.SFB", "BACKW.SFB", "SKFRW.SFB", "SKBAW.SFB"}));
  EXPECT_EQ(asked[65], "ROTW16.PBM");
  EXPECT_EQ(asked[80], "ROTW01.PBM");
  EXPECT_EQ(asked[81], "ROTW17.PBM");
  EXPECT_EQ(asked[82], "ROTW.SFB");
  EXPECT_EQ(std::vector<std::string>(asked.begin() + 83, asked.end()),
            (std::vector<std::string>{"STFRW13.PBM", "STPRW13.PBM", "STBAW13.PBM", "STSFW13.PBM",
                                      "STSBW13.PBM"}));
  for (const std::string& n : asked) EXPECT_EQ(n.find("OBPL"), std::string::npos) << n;
}

// ---------------------------------------------------------------- where things land

TEST_F(CostumeTest, WalkFramesAndTheirAnchorsLandByPoseSetAndFrame) {
  OpenCostumes();
  LoadHeroSprites();
  const char* stems[] = {"FRON", "PROF", "BACK", "SKFR", "SKBA"};
  for (int p = 0; p < 5; ++p)
    for (int n = 1; n <= 12; ++n) {
      const CostumeFile& f = File(0, stems[p] + std::to_string(n) + ".PBM");
      const CostumeFrame& frame = HeroCostume.walk[size_t(p)][size_t(n - 1)];
      EXPECT_EQ(IdOf(frame), f.id) << f.name;
      const SpriteAnchor a = HeroCostume.walkAnchors[size_t(p)][size_t(n - 1)];
      const datakit::SfbEntry want = datakit::CostumeAnchor(File(0, std::string(stems[p]) + ".SFB"), int16_t(n - 1));
      EXPECT_EQ(a.x, want.x) << f.name;
      EXPECT_EQ(a.xMirrored, want.xMirrored) << f.name;
      EXPECT_EQ(a.y, want.y) << f.name;
    }
  EXPECT_EQ(HeroCostume.walk[0][0].size,
            datakit::CostumeFiles(0)[0].data.size()) << "the size is the file's";
}

TEST_F(CostumeTest, TurnRowsTakeTheirFramesAndTheFirstEntriesOfTheirTables) {
  OpenCostumes();
  LoadHeroSprites();
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(HeroCostume.turns[size_t(r)].frameCount, 4);
    for (int f = 0; f < 4; ++f) {
      const CostumeFile& file = File(0, "OBPL" + Two(4 * r + f + 1) + ".PBM");
      EXPECT_EQ(IdOf(TurnFramePicture(int16_t(r), int16_t(f))), file.id) << file.name;
      const datakit::SfbEntry want = datakit::CostumeAnchor(File(0, "OBPL_" + std::to_string(r) + ".SFB"), int16_t(f));
      EXPECT_EQ(HeroCostume.turns[size_t(r)].frames[size_t(f)].anchor.xMirrored, want.xMirrored);
    }
  }
  const char* stems[] = {"PROPRO", "OBPLBF", "OBPLFB"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(HeroCostume.turns[size_t(8 + k)].frameCount, 8);
    EXPECT_EQ(IdOf(TurnFramePicture(int16_t(8 + k), 7)), File(0, stems[k] + std::string("8.PBM")).id);
    EXPECT_EQ(HeroCostume.turns[size_t(8 + k)].frames[7].anchor.y,
              datakit::CostumeAnchor(File(0, stems[k] + std::string(".SFB")), 7).y);
  }
  EXPECT_EQ(HeroCostume.turns[11].frameCount, 0);
  EXPECT_EQ(HeroCostume.turns[12].frameCount, 0);
  EXPECT_EQ(TurnFramePicture(11, 0).picture, nullptr);
  EXPECT_EQ(TurnFramePicture(4, 4).picture, nullptr) << "rows 0 to 7 have four frames";
  EXPECT_EQ(TurnFramePicture(21, 0).picture, nullptr);
}

TEST_F(CostumeTest, RotationRowsPlayTheSharedPicturesInTheirOrder) {
  const int rows[8][4] = {{16, 15, 14, 13}, {12, 11, 10, 9}, {8, 7, 6, 5},     {4, 3, 2, 1},
                          {2, 3, 4, 5},     {6, 7, 8, 9},    {10, 11, 12, 13}, {14, 15, 16, 17}};
  OpenCostumes();
  for (int costume : {0, 1}) {
    SCOPED_TRACE(costume);
    const std::string stem = costume == 0 ? "ROTP" : "ROTW";
    costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k) {
        const int n = rows[r][k];
        const CostumeFrame frame = TurnFramePicture(int16_t(13 + r), int16_t(k));
        EXPECT_EQ(IdOf(frame), File(costume, stem + Two(n) + ".PBM").id) << "row " << 13 + r << " frame " << k;
        EXPECT_EQ(frame.picture, HeroCostume.rotation[size_t(n - 1)].picture) << "not a copy";
        const datakit::SfbEntry want = datakit::CostumeAnchor(File(costume, stem + ".SFB"), int16_t(n - 1));
        EXPECT_EQ(HeroCostume.turns[size_t(13 + r)].frames[size_t(k)].anchor.x, want.x)
            << "entry n - 1 belongs to picture n";
      }
  }
}

TEST_F(CostumeTest, StandingPosesHaveBuiltInAnchorsAndMirroredOnesFromTheirWidth) {
  struct Case {
    int costume, pose;
    int16_t x, y;
  };
  const Case cases[] = {
      {0, 0, 46, 264}, {0, 1, 23, 262}, {0, 2, 50, 266}, {0, 3, 36, 264}, {0, 4, 46, 260},
      {1, 0, 47, 268}, {1, 1, 24, 262}, {1, 2, 46, 264}, {1, 3, 39, 266}, {1, 4, 49, 263},
  };
  OpenCostumes();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "costume " << c.costume << " pose " << c.pose);
    c.costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    const StandingPose& pose = HeroCostume.standing[size_t(c.pose)];
    const int width = 40 + 3 * c.pose;  // the generated pictures' widths
    EXPECT_EQ(pose.xAnchor, c.x);
    EXPECT_EQ(pose.yAnchor, c.y);
    EXPECT_EQ(pose.xAnchorMirrored, width - c.x) << "the -1 anchor is width minus the +1 anchor";
    EXPECT_EQ(datakit::CostumePictureId(pose.picture.data(), pose.bytes),
              CostumeFileList(c.costume)[size_t((c.costume == 0 ? 150 : 83) + c.pose)].id);
  }
}

// The whole table of both costumes, cell by cell: every row and frame not listed is 1.0.
TEST_F(CostumeTest, ScaleCorrectionsFollowTheCostume) {
  using Four = std::array<float, 4>;
  struct Row {
    int row;
    Four first, second;
  };
  const Row rows[] = {
      {1, {1.0f, 1.02f, 1.04f, 1.08f}, {1.0f, 1.02f, 1.04f, 1.08f}},
      {2, {1.05f, 1.06f, 1.07f, 1.08f}, {1.05f, 1.06f, 1.07f, 1.08f}},
      {3, {1.02f, 1.03f, 1.04f, 1.05f}, {1.02f, 1.03f, 1.04f, 1.05f}},
      {5, {1.02f, 1.02f, 1.02f, 1.02f}, {1.02f, 1.02f, 1.02f, 1.02f}},
      {6, {1.045f, 1.02f, 1.0f, 0.98f}, {1.045f, 1.02f, 1.0f, 0.98f}},
      {7, {1.0f, 0.99f, 0.98f, 0.97f}, {1.0f, 0.99f, 0.98f, 0.97f}},
      {13, {1.0f, 1.0f, 1.0f, 1.0f}, {0.98f, 0.98f, 0.985f, 0.99f}},
      {14, {0.98f, 0.98f, 0.975f, 0.97f}, {0.98f, 0.98f, 0.975f, 0.97f}},
      {15, {0.97f, 0.98f, 0.975f, 0.97f}, {0.96f, 0.955f, 0.95f, 0.945f}},
      {16, {0.977f, 0.977f, 0.977f, 0.977f}, {0.98f, 0.98f, 0.98f, 0.98f}},
      {17, {0.985f, 0.987f, 0.99f, 0.99f}, {1.0f, 1.0f, 1.0f, 1.0f}},
      {18, {0.99f, 0.98f, 0.97f, 0.97f}, {0.97f, 0.97f, 0.97f, 0.97f}},
      {19, {0.97f, 0.98f, 0.99f, 1.0f}, {0.97f, 0.977f, 0.98f, 0.99f}},
      {20, {1.0f, 1.0f, 1.0f, 1.0f}, {0.98f, 0.976f, 0.976f, 1.0f}},
  };
  OpenCostumes();
  for (int costume : {1, 0, 1}) {  // each costume loaded over the other
    SCOPED_TRACE(testing::Message() << "costume " << costume);
    costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    ASSERT_EQ(HeroCostume.scaleCorrection.size(), 21u);
    for (size_t r = 0; r < 21; ++r) {
      ASSERT_EQ(HeroCostume.scaleCorrection[r].size(), 8u);
      for (size_t f = 0; f < 8; ++f) {
        float want = 1.0f;
        for (const Row& row : rows)
          if (size_t(row.row) == r && f < 4) want = (costume == 0 ? row.first : row.second)[f];
        EXPECT_FLOAT_EQ(HeroCostume.scaleCorrection[r][f], want) << "row " << r << " frame " << f;
      }
    }
  }
}

// The standing poses' correction by pose set, in the costume the loader left.
TEST_F(CostumeTest, StandingPoseCorrectionsFollowTheCostume) {
  struct Case {
    int16_t pose;
    float first, second;
  } cases[] = {
      {0, 0.978f, 0.978f}, {1, 1.0f, 1.0f}, {2, 0.988f, 1.0f}, {3, 0.988f, 1.0f},
      {4, 1.015f, 1.014f}, {-1, 1.0f, 1.0f}, {5, 1.0f, 1.0f}, {16, 1.0f, 1.0f},
  };
  OpenCostumes();
  for (int costume : {1, 0, 1}) {
    costume == 0 ? LoadHeroSprites() : LoadHeroSpritesW();
    for (const Case& c : cases)
      EXPECT_FLOAT_EQ(PoseScaleCorrection(c.pose), costume == 0 ? c.first : c.second)
          << "costume " << costume << " pose " << c.pose;
  }
}

TEST_F(CostumeTest, EachCostumeSetsItsVariableAndByte) {
  OpenCostumes();
  LoadHeroSpritesW();
  EXPECT_EQ(GetGameVariable("VOSKISWOJ"), 1);
  EXPECT_EQ(HeroCostume.costume, 1);
  LoadHeroSprites();
  EXPECT_EQ(GetGameVariable("VOSKISWOJ"), 0);
  EXPECT_EQ(HeroCostume.costume, 0);
}

// Under ASan: the shared rotation pictures are freed once, and every replaced copy is freed.
TEST_F(CostumeTest, SwitchingCostumesBackAndForthFreesEachCopyOnce) {
  OpenCostumes();
  LoadHeroSprites();
  LoadHeroSpritesW();
  EXPECT_EQ(IdOf(HeroCostume.walk[2][4]), File(1, "BACKW05.PBM").id);
  EXPECT_EQ(IdOf(TurnFramePicture(20, 3)), File(1, "ROTW17.PBM").id);
  EXPECT_EQ(IdOf(TurnFramePicture(9, 0)), File(0, "OBPLBF1.PBM").id)
      << "the second costume has no rows 0 to 10; the first's stay";
  LoadHeroSprites();
  EXPECT_EQ(IdOf(HeroCostume.walk[2][4]), File(0, "BACK5.PBM").id);
  EXPECT_EQ(IdOf(TurnFramePicture(17, 0)), File(0, "ROTP02.PBM").id);
  EXPECT_EQ(TurnFramePicture(17, 0).picture, TurnFramePicture(16, 2).picture) << "rows 16 and 17 share picture 2";
}

// ---------------------------------------------------------------- data errors

std::vector<uint8_t> NoRunPicture(uint16_t w, uint16_t h) {
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 2) ? 4 : 2;
  return datakit::WritePackedPicture8(w, h, datakit::Palette128{}, pixels);
}

TEST_F(CostumeTest, FilesTheBuffersCannotHoldEndWithTheirName) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  const std::vector<uint8_t> huge = datakit::WritePackedPicture8(
      400, 400, datakit::Palette128{}, std::vector<uint8_t>(400 * 400, 2));  // runs: a small file
  const Case cases[] = {
      {"SSFR2.PBM", NoRunPicture(151, 91), "Picture too large: SSFR2.PBM\n"},  // 14,001 bytes
      {"FRON1.PBM", huge, "Picture too large: FRON1.PBM\n"},  // drawn, it outgrows the work picture
      {"ROTP05.PBM", std::vector<uint8_t>(20, 2), "Bad picture: ROTP05.PBM\n"},
      {"FRON.SFB", std::vector<uint8_t>(70, 1), "Bad anchor table FRON.SFB\n"},
      {"ROTP.SFB", std::vector<uint8_t>(16 * 6, 1), "Bad anchor table ROTP.SFB\n"},
      {"OBPL_3.SFB", std::vector<uint8_t>(9 * 6, 1), "Bad anchor table OBPL_3.SFB\n"},
  };
  ASSERT_EQ(cases[0].bytes.size(), 14001u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseAllPaks();
    OpenCostumes({PakEntry(c.name, c.bytes)});
    fake::Stdout().clear();
    EXPECT_EQ(ExitCodeOf([] { LoadHeroSprites(); }), 1);
    EXPECT_NE(fake::Stdout().find(c.message), std::string::npos) << fake::Stdout();
    FreeHeroSprites();
  }
}

TEST_F(CostumeTest, AStandingPoseOverTwelveThousandBytesIsDrawnWhole) {
  // 13,000 bytes; its last row (past byte 12,000) has its own colour.
  const uint16_t w = 130, h = 98;
  datakit::Palette128 palette{};
  palette[1] = 0x1111;
  palette[2] = 0xF800;
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 2) ? 2 : 0x10;
  for (size_t x = 0; x < w; ++x) pixels[size_t(h - 1) * w + x] = 4;
  const std::vector<uint8_t> file = datakit::WritePackedPicture8(w, h, palette, pixels, {}, 1000);
  ASSERT_EQ(file.size(), 13000u);
  OpenCostumes({PakEntry("SSBA2.PBM", file)});
  LoadHeroSprites();
  const StandingPose& pose = HeroCostume.standing[2];
  ASSERT_EQ(pose.bytes, 13000u);
  EXPECT_EQ(pose.xAnchorMirrored, 130 - 50);
  HeroMotion.brightness = 1.0f;
  ASSERT_TRUE(DrawHeroFrame(pose.picture.data(), pose.bytes, pose.xAnchor, pose.yAnchor, 1.0f, 1));
  EXPECT_EQ(HeroPixel(129, 97), 0xF800) << "the bottom row comes from the file, not from stale bytes";
  EXPECT_EQ(HeroPixel(1, 0), 0x1111);
}

// Bytes written out by hand: an anchor table and a standing pose with a run.
TEST_F(CostumeTest, HandWrittenAnchorTableAndPictureAreReadAsLaidOut) {
  std::vector<uint8_t> sfb = {0x2E, 0x00, 0x10, 0x00, 0x08, 0x01,   // 46, 16, 264
                              0x01, 0x02, 0x03, 0x04, 0x05, 0x06};  // 0x0201, 0x0403, 0x0605
  sfb.resize(72, 0);
  std::vector<uint8_t> pbm = {0x03, 0x00, 0x02, 0x00};  // 3 x 2
  pbm.resize(4 + 256, 0);
  pbm[6] = 0x00, pbm[7] = 0xF8;  // colour 1 = 0xF800
  for (uint8_t b : {0x03, 0x03, 0x00, 0x02, 0x00}) pbm.push_back(b);  // 2 2 2, then 0 2 0
  OpenCostumes({PakEntry("FRON.SFB", sfb), PakEntry("SSFR2.PBM", pbm)});
  LoadHeroSprites();
  const SpriteAnchor a = HeroCostume.walkAnchors[0][0], b = HeroCostume.walkAnchors[0][1];
  EXPECT_EQ(a.x, 46);
  EXPECT_EQ(a.xMirrored, 16);
  EXPECT_EQ(a.y, 264);
  EXPECT_EQ(b.x, 0x0201);
  EXPECT_EQ(b.xMirrored, 0x0403);
  EXPECT_EQ(b.y, 0x0605);
  const StandingPose& pose = HeroCostume.standing[0];
  EXPECT_EQ(pose.xAnchorMirrored, 3 - 46);
  HeroMotion.brightness = 1.0f;
  ASSERT_TRUE(DrawHeroFrame(pose.picture.data(), pose.bytes, 0, 0, 1.0f, 1));
  EXPECT_EQ(HeroRow(0), (std::vector<uint16_t>{0xF800, 0xF800, 0xF800}));
  EXPECT_EQ(HeroRow(1), (std::vector<uint16_t>{0, 0xF800, 0}));
}

// ---------------------------------------------------------------- light

TEST(Lighting, DarkenColourTable) {
  struct Case {
    uint16_t colour;
    float b;
    uint16_t want;
  };
  const Case cases[] = {
      {0xFFFF, 0.5f, 0x7BEF},   // 31, 63, 31 -> 15, 31, 15
      {0x0821, 0.5f, 0x0821},   // a channel of 1 at 0.5 is made 1 again
      {0xFFFF, 0.0f, 0x0821},   // no light: every colour (1, 1, 1)
      {0xF800, 0.0f, 0x0821},
      {0x0000, 0.0f, 0x0000},   // transparent stays transparent
      {0x8410, 0.25f, 0x2104},  // 16, 32, 16 -> 4, 8, 4
      {0x1234, 1.0f, 0x1234},   // 1.0 or more leaves it
      {0x1234, 1.5f, 0x1234},
  };
  for (const Case& c : cases) EXPECT_EQ(DarkenColour(c.colour, c.b), c.want) << std::hex << c.colour << " at " << c.b;
}

TEST_F(CostumeTest, LightPointsTable) {
  struct Case {
    const char* what;
    std::vector<PathPoint> lights;
    float scale, ambient;
    bool near;
    float brightness;
  };
  const Case cases[] = {
      {"none", {}, 1.0f, 0.0f, false, 0.0f},
      {"30 px to the side", {{330, 400}}, 1.0f, 0.0f, true, 0.9f},
      {"30 px to the other side", {{270, 400}}, 1.0f, 0.0f, true, 0.9f},
      {"30 px above counts three times", {{300, 370}}, 1.0f, 0.0f, true, 0.7f},
      {"half the reach: a float division", {{300, 350}}, 1.0f, 0.0f, true, 0.5f},
      {"ambient added", {{300, 400}}, 1.0f, 0.25f, true, 1.25f},
      {"the nearest counts", {{400, 400}, {320, 400}}, 1.0f, 0.0f, true, 280.0f / 300.0f},
      {"at the reach: not near", {{600, 400}}, 1.0f, 0.0f, false, 0.0f},
      {"the reach shrinks with the scale", {{330, 400}}, 0.1f, 0.0f, false, 0.0f},
      {"scale 0.5", {{330, 400}}, 0.5f, 0.0f, true, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneLights.count = int16_t(c.lights.size());
    for (size_t i = 0; i < c.lights.size(); ++i) SceneLights.p[i] = c.lights[i];
    HeroMotion.ambient = c.ambient;
    float b = -7.0f;
    EXPECT_EQ(LightFromScene(300.0f, 400.0f, c.scale, &b), c.near);
    if (c.near) {
      EXPECT_NEAR(b, c.brightness, 1e-5f);
    }
  }
}

TEST_F(CostumeTest, WalkingFallsBackToAmbientAndStandingKeepsItsLastBrightness) {
  HeroState.x = 300.0f, HeroState.y = 400.0f;
  HeroMotion.scale = 1.0f;
  HeroMotion.ambient = 0.3f;
  HeroMotion.brightness = 0.6f;
  LightHeroStanding();
  EXPECT_FLOAT_EQ(HeroMotion.brightness, 0.6f) << "no light near: the standing pose keeps it";
  LightHeroWalking();
  EXPECT_FLOAT_EQ(HeroMotion.brightness, 0.3f) << "no light near: walking takes the ambient";
  SceneLights.count = 1;
  SceneLights.p[0] = {330, 400};
  LightHeroStanding();
  EXPECT_FLOAT_EQ(HeroMotion.brightness, 0.9f + 0.3f);
}

// ---------------------------------------------------------------- drawing a frame

TEST_F(CostumeTest, TintedFrameStepsMatchTheShrinkingCalledByHand) {
  struct Case {
    float scale;
    int16_t facing;
    int16_t w, h;
    uint16_t frac;
    int16_t whole;
  };
  const Case cases[] = {
      {1.5f, 1, 10, 8, 0, 1},       // capped at 1.0
      {1.0f, 1, 10, 8, 0, 1},
      {0.7f, 1, 7, 5, 28086, 1},    // 65535 / 0.7 = 93621 = 1 x 65535 + 28086
      {0.7f, -1, 7, 5, 28086, -1},  // mirrored: the whole part negative
      {0.5f, 1, 5, 4, 0, 2},
  };
  const std::vector<uint8_t> frame = TestFrame();
  const std::vector<uint8_t> unpacked = Unpack(frame);
  HeroState.x = 300.0f, HeroState.y = 400.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " facing " << c.facing);
    HeroMotion.turnFacing = c.facing;
    DrawHeroFrameTinted(frame.data(), 20, 30, uint16_t(frame.size()), c.scale);
    std::vector<uint16_t> want(size_t(c.w) * c.h, 0xDEAD);
    Downscale8(c.w, c.h, c.frac, c.whole, unpacked.data(), want.data());
    ASSERT_EQ(HeroWidth(), c.w);
    ASSERT_EQ(HeroHeight(), c.h);
    EXPECT_EQ(HeroPixels(), want);
    const float s = std::min(c.scale, 1.0f);
    const ScreenObject& o = Object(HeroMotion.heroObject);
    EXPECT_EQ(o.X, int16_t(300.0f - 20.0f * s));
    EXPECT_EQ(o.Y, int16_t(400.0f - 30.0f * s));
    EXPECT_EQ(o.Width, c.w);
  }
  EXPECT_EQ(ScreenObjectList.ScreenReady.load(), 1);
}

TEST_F(CostumeTest, LightingWorksOnACopy) {
  const std::vector<uint8_t> frame = TestFrame();
  const std::vector<uint8_t> before = frame;
  HeroMotion.brightness = 0.5f;
  HeroMotion.turnFacing = 1;
  DrawHeroFrameTinted(frame.data(), 0, 0, uint16_t(frame.size()), 1.0f);
  const std::vector<uint16_t> first = HeroPixels();
  DrawHeroFrameTinted(frame.data(), 0, 0, uint16_t(frame.size()), 1.0f);
  EXPECT_EQ(HeroPixels(), first) << "drawn twice, darkened once";
  EXPECT_EQ(frame, before) << "the costume's frame keeps its palette";
  EXPECT_EQ(HeroPixel(0, 0), DarkenColour(0xFFFF, 0.5f));
}

TEST_F(CostumeTest, NoLightAndNoAmbientMakesEveryColourTheDarkest) {
  const std::vector<uint8_t> frame = TestFrame();
  HeroMotion.ambient = 0.0f;
  LightHeroWalking();
  ASSERT_TRUE(DrawHeroFrame(frame.data(), uint32_t(frame.size()), 0, 0, 1.0f, 1));
  int lit = 0;
  for (uint16_t p : HeroPixels())
    if (p != 0) {
      EXPECT_EQ(p, 0x0821);
      ++lit;
    }
  EXPECT_GT(lit, 0);
  HeroMotion.ambient = 1.0f;
  LightHeroWalking();
  ASSERT_TRUE(DrawHeroFrame(frame.data(), uint32_t(frame.size()), 0, 0, 1.0f, 1));
  EXPECT_EQ(HeroPixel(0, 0), 0xFFFF) << "ambient 1.0 darkens nothing";
}

TEST_F(CostumeTest, FramesThatCannotBeDrawnDrawNothing) {
  const std::vector<uint8_t> frame = TestFrame();
  std::vector<uint8_t> cut(frame.begin(), frame.begin() + 200);  // shorter than its palette
  std::vector<uint8_t> big(kFrameCopyBytes + 2, 0);
  EXPECT_FALSE(DrawHeroFrame(nullptr, 100, 0, 0, 1.0f, 1));
  EXPECT_FALSE(DrawHeroFrame(cut.data(), uint32_t(cut.size()), 0, 0, 1.0f, 1));
  EXPECT_FALSE(DrawHeroFrame(big.data(), uint32_t(big.size()), 0, 0, 1.0f, 1));
  EXPECT_FALSE(DrawHeroFrame(frame.data(), uint32_t(frame.size()), 0, 0, 0.0f, 1));
  EXPECT_FALSE(DrawHeroFrame(frame.data(), uint32_t(frame.size()), 0, 0, NAN, 1));
  EXPECT_EQ(Object(HeroMotion.heroObject).Shown, 0);
}

}  // namespace
