// One frame step of the hero and 17 walking persons, every one with its shadow, drawn by
// the renderer into a memory screen over a full-width scene: the share of the 10 ms frame
// the figures take. Twelve persons are scalable 8-bit objects, five are shrunk in software.
// The figures are made in memory; neither video nor sound is started. Figures only.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "datakit/picture_writer.h"
#include "memory_screen.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "script/framesteps.h"
#include "script/gameclock.h"

namespace {

constexpr int kSoftwareScaled = 5;

// A w x h frame of a few colours, as a costume or person file holds it.
std::vector<uint8_t> Frame(uint16_t w, uint16_t h) {
  datakit::Palette128 palette{};
  for (size_t c = 1; c < palette.size(); ++c) palette[c] = uint16_t(0x1111 * (c % 15) + 0x0841);
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] = (x < 3 || x + 3 > w) ? 0 : uint8_t(2 * (1 + (x / 4 + y / 8) % 12));
  return datakit::WritePackedPicture8(w, h, palette, pixels);
}

uint8_t* HeapCopy(const std::vector<uint8_t>& bytes) {
  auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

struct Scene {
  MemoryScreen memory;
  std::vector<uint8_t> single;
  std::vector<std::vector<uint8_t>> walkShadows;

  Scene() {
    ScreenObjectList.Count = 0;
    for (int16_t p = 0; p < kHeroPoseSets; ++p)
      for (int16_t f = 0; f < kHeroWalkFrames; ++f) {
        const std::vector<uint8_t> bytes = Frame(uint16_t(70 + f), 150);
        HeroCostume.walk[size_t(p)][size_t(f)] = {HeapCopy(bytes), uint16_t(bytes.size())};
        HeroCostume.walkAnchors[size_t(p)][size_t(f)] = {35, 35, 148};
        walkShadows.push_back(Frame(uint16_t(90 + f), 30));
      }
    for (int16_t p = 0; p < kHeroPoseSets; ++p)
      for (int16_t f = 0; f < kHeroWalkFrames; ++f) {
        const std::vector<uint8_t>& s = walkShadows[size_t(p * kHeroWalkFrames + f)];
        HeroShadowSets.walk[size_t(p)][size_t(f)] = {const_cast<uint8_t*>(s.data()), uint32_t(s.size())};
      }
    datakit::Palette128 palette{};
    palette[1] = 0x0001;
    single = datakit::WritePicture8(100, 30, palette, std::vector<uint8_t>(3000, 2));
    HeroShadowSets.single = single.data();
    HeroShadowSets.singleBytes = uint32_t(single.size());
    HeroShadows.slot[0].enabled = 1;
    HeroMotion.fixedScale = 1;
    HeroMotion.scale = 0.8f;
    HeroMotion.ambient = 0.8f;  // every frame is darkened a little

    Persons.count = kMaxPersons;
    for (int16_t i = 0; i < kMaxPersons; ++i) {
      Person& p = Persons.p[size_t(i)];
      p.framesPerDirection = 8;
      p.softwareScaled = i < kSoftwareScaled ? 1 : 0;
      for (int16_t k = 0; k < p.framesPerDirection; ++k) {
        const std::vector<uint8_t> bytes = Frame(uint16_t(44 + k), 110);
        p.frames[0][size_t(k)] = {HeapCopy(bytes), uint16_t(bytes.size()), 22, 22, 108};
      }
      p.frameBufferBytes = uint32_t(Picture16Bytes(52, 110));
      p.frameBuffer = static_cast<uint8_t*>(std::calloc(p.frameBufferBytes, 1));
      p.shadow = 1;
      p.ownScale = 1.0f;
      p.shadowBufferBytes = 12000;
      p.shadowBuffer = static_cast<uint8_t*>(std::calloc(p.shadowBufferBytes, 1));
      p.fixedScale = 1;
      p.frameDelay = 4;
      PersonShadows.p[size_t(i)].perspectiveScale = 0.8f;
    }
    CreateHeroAndPersonObjects();
  }
  ~Scene() {
    FreePersons();
    FreeHeroSprites();
  }

  // Every figure walks one step more, from the same places each frame.
  static void Prepare() {
    HeroState.x = 500.0f;
    HeroState.y = 420.0f;
    HeroMotion.walking = 1;
    HeroWalk.targetX = 1000;
    HeroWalk.targetY = 420;
    HeroWalk.vx = 8.0f;
    HeroWalk.vy = 0.0f;
    HeroWalk.previousDistanceX = HeroWalk.previousDistanceY = 10000;
    GameClock.heroFrameCountdown = 0;
    for (int16_t i = 0; i < kMaxPersons; ++i) {
      Person& p = Persons.p[size_t(i)];
      p.x = float(60 + 55 * i);
      p.y = float(260 + 10 * (i % 8));
      p.vx = 6.0f;
      p.vy = 0.5f;
      p.targetX = p.targetY = 10000;
      p.walking = 1;
      GameClock.personCountdowns[size_t(i)] = 0;
    }
  }
};

void BM_StepHeroAndSeventeenPersons(benchmark::State& state) {
  Scene scene;  // its own objects only, whatever ran before
  for (auto _ : state) {
    Scene::Prepare();
    StepHeroAndPersons();
    benchmark::DoNotOptimize(ScreenObjectList.CoveringIds.Count);
  }
  state.counters["objects"] = ScreenObjectList.Count;
}

BENCHMARK(BM_StepHeroAndSeventeenPersons)->Unit(benchmark::kMicrosecond);

}  // namespace
