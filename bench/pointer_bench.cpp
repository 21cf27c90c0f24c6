// The after-present hook, which runs after every present: the pointer moved over a scene of
// 60 elements and 30 areas, with the hover tests that tell whether anything under it
// answers the verb (none does here, so both searches go all the way down). Memory screen,
// no video.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "datakit/picture_writer.h"
#include "memory_screen.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/pointer.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "shell/input.h"

namespace {

constexpr int kElements = 60, kAreas = 30, kMacros = 100;

struct Scene {
  MemoryScreen memory;
  std::vector<uint8_t> pointer;
  std::vector<std::vector<uint8_t>> pictures;

  Scene() {
    ScreenObjectList.Count = 0;
    // Elements of 40 x 40 in rows that overlap, so that several lie under the pointer.
    pictures.reserve(kElements);
    SceneElements.count = kElements;
    for (int i = 0; i < kElements; ++i) {
      std::vector<uint16_t> pixels(40 * 40, uint16_t(0x0841 * (1 + i % 30)));
      pictures.push_back(datakit::WritePicture16(40, 40, pixels));
      SceneElement& e = SceneElements.e[size_t(i)];
      std::snprintf(e.name, sizeof e.name, "ELEM%02d.BM", i);
      e.kind = 16;
      e.x = int16_t(200 + (i % 10) * 12);
      e.y = int16_t(150 + (i / 10) * 12);
      e.objectId = AddSprite(pictures.back().data(), int16_t(10 + i), kKeepScale, 0, 0,
                             kBackBufferWidth, kBackBufferHeight, 0);
      MoveSprite(e.objectId, e.x, e.y, pictures.back().data(), kKeepScale);
    }
    // Areas over the same place, each a triangle that holds the pointer's point.
    SceneAreas.highest = kAreas - 1;
    for (int i = 0; i < kAreas; ++i) {
      SceneArea& a = SceneAreas.a[size_t(i)];
      std::snprintf(a.name, sizeof a.name, "AREA%02d", i);
      a.triangleCount = 1;
      a.t[0] = {int16_t(100 + i), 100, 400, 400, int16_t(700 - i), 101};
    }
    // Macros for other things, which every look-up passes.
    Macros.count = kMacros;
    for (int i = 0; i < kMacros; ++i)
      std::snprintf(Macros.m[size_t(i)].name, sizeof Macros.m[size_t(i)].name, "PATRZENIE-X%02d", i);

    pointer = datakit::WritePicture16(24, 24, std::vector<uint16_t>(24 * 24, 0xFFFF));
    PointerSprite.picture = pointer.data();
    PointerSprite.objectId = AddSprite(pointer.data(), kPointerDepth, kKeepScale, 0, 0,
                                       kBackBufferWidth, kBackBufferHeight, 0);
    InputState.PointerInside = 1;
    VerbState.pointerEnabled = 1;
    VerbState.verb = kVerbPointing;
    PointerState.lastVerb = kVerbPointing;
    PlayState.pointerHold = 0;
  }
};

void BM_GameScreenHookOverSixtyElementsAndThirtyAreas(benchmark::State& state) {
  Scene scene;  // its own objects only, whatever ran before
  int32_t step = 0;
  for (auto _ : state) {
    // The mouse wanders a little over the elements, as a player's does.
    InputState.mouseX = 300 + (step & 15);
    InputState.mouseY = 200 + ((step >> 4) & 7);
    ++step;
    DrawCursor();
    GameScreenHook();
    benchmark::DoNotOptimize(ScreenObjectList.PointerHitList.Count);
  }
  state.counters["hits"] = ScreenObjectList.PointerHitList.Count;
  state.counters["objects"] = ScreenObjectList.Count;
}
BENCHMARK(BM_GameScreenHookOverSixtyElementsAndThirtyAreas);

}  // namespace
