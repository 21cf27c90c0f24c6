// Common set-up of the costume and shadow tests: the scene fixture, a uniform background
// that the renderer composes from, the hero's object and its two shadow objects, fresh
// costume and shadow state, and the game variable the costumes set.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datakit/picture_writer.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene_fixture.h"
#include "script/variables.h"

class CostumeFixture : public SceneTest {
 protected:
  static constexpr uint16_t kBackgroundColour = 0x4208;

  void SetUp() override {
    SceneTest::SetUp();
    ResetCostumeState();
    GameVariableTable.count = 1;
    std::memcpy(GameVariableTable.names[0].data(), "VOSKISWOJ", 10);
    GameVariableTable.values[0] = 7;
    FillBackground(kBackgroundColour);
    ScreenObjectList.ScreenBackground = SceneRegions.background;
    ScreenObjectList.CompositionBackground = SceneRegions.background;
    HeroMotion.heroObject = AddSprite(nullptr, 900, kKeepScale, 0, 0, 1016, 480, 0);
    HeroMotion.shadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    HeroMotion.insertionShadowObject = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
  }
  void TearDown() override {
    ResetCostumeState();
    SceneTest::TearDown();
  }

  static void ResetCostumeState() {
    FreeHeroSprites();
    Renew(HeroCostume);
    Renew(HeroMotion);
    Renew(HeroShadowSets);
    Renew(ShadowSettings);
    Renew(HeroShadows);
    Renew(ExtraShadow);
    Renew(PersonShadows);
    Renew(GameVariableTable);
  }

  // A 640 x 480 background of one colour in the scene's background region.
  static void FillBackground(uint16_t colour) {
    auto* words = reinterpret_cast<uint16_t*>(SceneRegions.background);
    words[0] = 640;
    words[1] = 480;
    std::fill(words + 2, words + 2 + 640 * 480, colour);
  }
  static uint16_t BackgroundPixel(int x, int y) {
    return reinterpret_cast<const uint16_t*>(SceneRegions.background)[2 + y * 640 + x];
  }

  // The interface archive, written to the scratch folder and opened.
  static void OpenInterface(const std::vector<datakit::PakLayoutEntry>& entries) {
    datakit::PakLayout pak;
    pak.entries = entries;
    OpenArchive(pak, "RESOURCE.PAK", &GameArchives.interface);
  }

  // A 10 x 8 picture that reads differently mirrored, with runs: colour 1 white, 2 red,
  // 3 green, 0 transparent.
  static std::vector<uint8_t> TestFrame() {
    datakit::Palette128 palette{};
    palette[1] = 0xFFFF;
    palette[2] = 0xF800;
    palette[3] = 0x07E0;
    std::vector<uint8_t> pixels(80);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 10; ++x) pixels[size_t(y * 10 + x)] = uint8_t(2 * ((x < 3 ? 1 : x < 6 ? 2 : (x + y) % 4)));
    return datakit::WritePackedPicture8(10, 8, palette, pixels);
  }
  static std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
    PackedPicture8 p;
    EXPECT_TRUE(ReadPackedPicture8(packed.data(), packed.size(), p));
    std::vector<uint8_t> out(size_t(Picture8Bytes(p.Width, p.Height)) + 2);
    EXPECT_TRUE(UnpackPicture(packed.data(), packed.size(), out.data(), out.size()));
    return out;
  }

  static const uint16_t* HeroWords() { return reinterpret_cast<const uint16_t*>(HeroPicture.picture); }
  static int HeroWidth() { return HeroWords()[0]; }
  static int HeroHeight() { return HeroWords()[1]; }
  static uint16_t HeroPixel(int x, int y) { return HeroWords()[2 + y * HeroWidth() + x]; }
  static std::vector<uint16_t> HeroRow(int y) {
    return std::vector<uint16_t>(HeroWords() + 2 + y * HeroWidth(), HeroWords() + 2 + (y + 1) * HeroWidth());
  }
  static std::vector<uint16_t> HeroPixels() {
    return std::vector<uint16_t>(HeroWords() + 2, HeroWords() + 2 + HeroWidth() * HeroHeight());
  }

  static const ScreenObject& Object(uint16_t id) {
    const int16_t i = FindSprite(id);
    EXPECT_GE(i, 0) << "object " << id;
    return ScreenObjectList.Objects[size_t(i < 0 ? 0 : i)];
  }
  uint16_t ScreenPixel(int x, int y) const { return screen_[size_t(y) * kBackBufferWidth + size_t(x)]; }
};
