// The scene's animations and films, drawn by the renderer into a memory screen over a
// full-width scene: one animation step of 60 running animations of packed 8-bit frames (each
// frame unpacked into its work buffer and its object moved), one film-element step of a full
// 640 x 480 delta frame with the fade on (the frame composed, copied into the element's
// picture and blended over the scene), and one step of the fade-in after a scene change (the
// screen picture moved one step towards the scene, then drawn). The frames and films are
// made in memory; neither video nor sound is started. Figures only.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "memory_screen.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/animasteps.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gamerun.h"

namespace {

constexpr int16_t kFramesPerAnima = 8;
constexpr uint16_t kFrameW = 64, kFrameH = 64;

// A w x h 8-bit frame of a few colours with a transparent edge, packed as a scene file holds it.
std::vector<uint8_t> PackedFrame(uint16_t w, uint16_t h, int seed) {
  datakit::Palette128 palette{};
  for (size_t c = 1; c < palette.size(); ++c) palette[c] = uint16_t(0x1111 * (c % 15) + 0x0841);
  std::vector<uint8_t> pixels(size_t(w) * h);
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x)
      pixels[size_t(y) * w + x] =
          (x < 2 || x + 2 > w) ? 0 : uint8_t(2 * (1 + (x / 4 + y / 8 + seed) % 12));
  return datakit::WritePackedPicture8(w, h, palette, pixels);
}

void ResetScene() {
  Animas.a = {};
  Animas.count = 0;
  SceneElements = {};
  ScreenObjectList.Count = 0;
  ResetAnimasForScene();
}

// 60 elements of kind 8, each with an animation of 8 packed frames repeating forwards.
struct SixtyAnimas {
  MemoryScreen memory;
  std::vector<std::vector<uint8_t>> frames;  // [anima * 8 + frame]
  std::vector<std::vector<uint8_t>> work, own;

  SixtyAnimas() {
    ResetScene();
    frames.reserve(size_t(kMaxAnimas) * kFramesPerAnima);
    work.assign(size_t(kMaxAnimas), std::vector<uint8_t>(size_t(Picture8Bytes(kFrameW, kFrameH)), 0));
    own = work;
    for (int16_t i = 0; i < kMaxAnimas; ++i) {
      SceneElement& e = SceneElements.e[size_t(i)];
      e.kind = 8;
      e.x = int16_t(20 + 70 * (i % 14));
      e.y = int16_t(20 + 90 * (i / 14));
      Anima& a = Animas.a[size_t(i)];
      a.element = i;
      a.kind = 8;
      a.frameCount = kFramesPerAnima;
      a.workBuffer = work[size_t(i)].data();
      a.workBufferBytes = uint32_t(work[size_t(i)].size());
      for (int16_t f = 0; f < kFramesPerAnima; ++f) {
        frames.push_back(PackedFrame(kFrameW, kFrameH, i + f));
        a.frameBytes[size_t(f)] = uint32_t(frames.back().size());
      }
      a.running = 1;
      a.runKind = 2;
      a.direction = 1;
      a.delay = 1;
    }
    // Frame 0 is the element's own picture, kept unpacked.
    for (int16_t i = 0; i < kMaxAnimas; ++i) {
      Anima& a = Animas.a[size_t(i)];
      for (int16_t f = 0; f < kFramesPerAnima; ++f)
        a.frames[size_t(f)] = frames[size_t(i * kFramesPerAnima + f)].data();
      SceneElement& e = SceneElements.e[size_t(i)];
      std::vector<uint8_t>& picture = own[size_t(i)];
      UnpackPicture(a.frames[0], a.frameBytes[0], picture.data(), picture.size());
      e.picture = picture.data();
      e.pictureBytes = uint32_t(picture.size());
      a.frames[0] = e.picture;
      a.frameBytes[0] = e.pictureBytes;
      e.objectId = AddSprite(e.picture, i, 1.0f, 0, 0, kSceneWidth, 479, 0);
      a.objectId = e.objectId;
    }
    SceneElements.count = kMaxAnimas;
    Animas.count = kMaxAnimas;
  }
  ~SixtyAnimas() { ResetScene(); }
};

void BM_StepSixtyPackedAnimations(benchmark::State& state) {
  SixtyAnimas scene;
  for (auto _ : state) {
    for (auto& c : GameClock.animaCountdowns) c = 0;
    StepAnimasAndFilms();
    benchmark::DoNotOptimize(ScreenObjectList.CoveringIds.Count);
  }
  int running = 0;
  for (int16_t i = 0; i < kMaxAnimas; ++i) running += Animas.a[size_t(i)].running;
  state.counters["running"] = running;
  state.counters["objects"] = ScreenObjectList.Count;
}
BENCHMARK(BM_StepSixtyPackedAnimations)->Unit(benchmark::kMicrosecond);

// A film element playing a looping film of one full 640 x 480 delta frame, fading in.
struct FullFrameFilm {
  MemoryScreen memory;
  std::vector<uint8_t> composition = std::vector<uint8_t>(kArenaSecondPictureOffset, 0);
  std::vector<uint8_t> stream, elementPicture;
  uint8_t* savedComposition = GameArena.compositionPicture;

  FullFrameFilm() {
    ResetScene();
    datakit::Palette256 palette{};
    for (size_t k = 0; k < palette.size(); ++k) palette[k] = uint16_t(0x0841 * (k % 31) + k);
    std::vector<uint8_t> previous(size_t(640) * 480, 0), next(previous.size());
    for (size_t p = 0; p < next.size(); ++p) next[p] = uint8_t(1 + (p / 7 + p / 640) % 255);
    datakit::FlxHeader header;
    header.width = 640;
    header.height = 480;
    stream = datakit::WriteFlxStream(
        header, {datakit::FlxPaletteChunk(palette), datakit::FlxRectChunk(0, 0, 640, 480),
                 datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(previous, next))});
    composition[0] = uint8_t(640 & 0xFF);
    composition[1] = uint8_t(640 >> 8);
    composition[2] = uint8_t(480 & 0xFF);
    composition[3] = uint8_t(480 >> 8);
    GameArena.compositionPicture = composition.data();

    elementPicture.assign(size_t(Picture16Bytes(640, 480)), 0);
    SceneElement& e = SceneElements.e[0];
    e.kind = 16;
    e.filmElement = 1;
    e.picture = elementPicture.data();
    e.pictureBytes = uint32_t(elementPicture.size());
    e.objectId = AddSprite(nullptr, 10, 16.0f, 0, 0, kSceneWidth, 479, 0);
    Anima& a = Animas.a[0];
    a.element = 0;
    a.objectId = e.objectId;
    a.kind = 16;
    a.filmElement = 1;
    a.frameCount = 2;
    a.frames[0] = e.picture;
    a.frameBytes[0] = e.pictureBytes;
    a.frames[1] = stream.data();
    a.frameBytes[1] = uint32_t(stream.size());
    SceneElements.count = 1;
    Animas.count = 1;
    ok = StartAnimaFilm(0, 1);
    a.running = 1;
    a.runKind = 6;
  }
  ~FullFrameFilm() {
    ResetScene();
    GameArena.compositionPicture = savedComposition;
  }
  bool ok = false;
};

void BM_FilmElementFullDeltaFrameFading(benchmark::State& state) {
  FullFrameFilm film;
  if (!film.ok) {
    state.SkipWithError("the film did not start");
    return;
  }
  for (auto _ : state) {
    // Half way through the fade-in, every step: the blend is drawn each time.
    AnimaFilm.fading = 1;
    AnimaFilm.fadeLevel = 15;
    AnimaFilm.fadeStep = 1;
    GameClock.animaCountdowns[0] = 0;
    StepAnimasAndFilms();
    benchmark::DoNotOptimize(film.elementPicture.data());
  }
  state.counters["running"] = Animas.a[0].running;
  state.counters["level"] = AnimaFilm.fadeLevel;
}
BENCHMARK(BM_FilmElementFullDeltaFrameFading)->Unit(benchmark::kMicrosecond);

// The fade-in's step: the screen picture one step towards the scene, drawn to the screen;
// at the view's width and at the widest scene's.
void BM_SceneFadeInStep(benchmark::State& state) {
  MemoryScreen memory;
  const auto w = uint16_t(state.range(0));
  std::vector<uint16_t> scene(size_t(w) * 480), shown(scene.size());
  for (size_t p = 0; p < scene.size(); ++p) {
    scene[p] = uint16_t(0xF81F ^ (p * 37));
    shown[p] = uint16_t(p * 11);
  }
  const std::vector<uint8_t> target = datakit::WritePicture16(w, 480, scene);
  std::vector<uint8_t> picture = datakit::WritePicture16(w, 480, shown);
  const std::vector<uint8_t> start = picture;
  int steps = 0;
  for (auto _ : state) {
    // 32 steps reach the scene; start again from the old screen so every step moves pixels.
    if (++steps > 31) {
      state.PauseTiming();
      picture = start;
      steps = 0;
      state.ResumeTiming();
    }
    FadeStep(target.data(), picture.data());
    DrawPicture16(0, 0, picture.data());
    benchmark::DoNotOptimize(memory.screen.data());
  }
}
BENCHMARK(BM_SceneFadeInStep)->Arg(640)->Arg(kSceneWidth)->Unit(benchmark::kMicrosecond);

}  // namespace
