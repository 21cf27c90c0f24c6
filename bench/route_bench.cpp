// Route planning round the objects: RouteAroundObjects over a long zigzag route past a row of
// obstacles, and a player's click in the sample game's office (the route search and the
// planning round the crate and the rug), on the office as the game loads it. Figures only.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/pak_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "sample/build.h"
#include "scene/herowalk.h"
#include "scene/route.h"
#include "scene/scene.h"
#include "scene/walk.h"

namespace {

// The timer service does not run here; the path search's 14 ms tick comes from the
// monotonic clock.
uint32_t MonotonicTick() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<uint32_t>(ms / 14);
}

// ---------------------------------------------------------------- a long route

constexpr int kObstacles = 20;
constexpr int kRoutePoints = 100;

// One floor of two triangles over the lower half of the screen; 20 squares of 16 px on a
// row across it, each an obstacle (its corners clockwise on the screen) with the centre and
// the corners moved apart as the loader leaves them.
void BuildRowOfObstacles() {
  WalkTriangles.count = 2;
  WalkTriangles.t[0] = {0, 240, 0, 479, 639, 479, 0, 0};
  WalkTriangles.t[1] = {0, 240, 639, 240, 639, 479, 0, 0};
  UpdateWalkTriangleRanges();
  SceneElements.count = kObstacles;
  for (int k = 0; k < kObstacles; ++k) {
    SceneElement& e = SceneElements.e[size_t(k)];
    e = SceneElement{};
    e.x = int16_t(30 + 30 * k - 8);
    e.y = 352;
    e.corner = {MakePathPoint(0, 0), MakePathPoint(16, 1), MakePathPoint(17, 16), MakePathPoint(1, 17)};
    e.centreX = 8;
    e.centreY = 8;
    e.obstacle = 1;
  }
  ScenePerspective.horizon = 0;
  ScenePerspective.baseY = 480;
  ScenePerspective.factor = 1.0f;
  WalkDepth.horizon = 0;
}

// 100 points from left to right, 12 px above and below the row's middle in turn, so that no
// point lies close to its neighbours' line and every square stands across the route.
std::array<PathPoint, kRoutePoints> ZigzagRoute() {
  std::array<PathPoint, kRoutePoints> r{};
  for (int i = 0; i < kRoutePoints; ++i)
    r[size_t(i)] = MakePathPoint(int16_t(12 + i * 6.2), int16_t(i % 2 ? 372 : 348));
  return r;
}

void BM_RouteAroundObjectsLongRoute(benchmark::State& state) {
  BuildRowOfObstacles();
  const std::array<PathPoint, kRoutePoints> route = ZigzagRoute();
  for (auto _ : state) {
    for (int i = 0; i < kRoutePoints; ++i) WalkPath.p[size_t(i)] = route[size_t(i)];
    WalkPath.count = kRoutePoints;
    RouteAroundObjects(1);
    benchmark::DoNotOptimize(WalkPath.count);
  }
  state.counters["points_in"] = kRoutePoints;
  state.counters["points_out"] = WalkPath.count;
  state.counters["obstacles"] = kObstacles;
  SceneElements.count = 0;
}
BENCHMARK(BM_RouteAroundObjectsLongRoute)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- a click in the office

int failures = 0;
std::string firstFailure;
uint8_t CountingGiveUpHook(int8_t, const char* name) {
  if (!failures++) firstFailure = name ? name : "?";
  return 0;
}

// The sample game's office archive, built by the sample builder into a folder of its own and
// loaded by LoadScene; the folder goes when the program ends.
class OfficeScene {
 public:
  OfficeScene() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vq_route_bench.XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return;
    folder_ = pattern;
    const std::string archive = folder_ + "/SC001.PHK";
    if (!datakit::WritePak(archive, sample::RoomScene())) return;
    static std::vector<uint16_t> screen(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen.data();
    DisplayState.ScreenPitch = kBackBufferWidth;
    EnsureSceneRegions();
    PakDefaultHook = &CountingGiveUpHook;
    // The archive layer opens names relative to the current folder only.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    GameArchives.scene = OpenPak("SC001.PHK", &CountingGiveUpHook);
    std::filesystem::current_path(previous);  // the open archive keeps its descriptor
    opened_ = GameArchives.scene >= 0;
  }
  ~OfficeScene() {
    CloseAllPaks();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  // The office's tables, loaded anew: another benchmark may have set its own since.
  bool Load() {
    if (!opened_) return false;
    if (loaded_) DestroySceneObjects();
    char name[] = "SC001.CCG";
    LoadScene(name);
    loaded_ = true;
    return failures == 0 && WalkTriangles.count > 0;
  }

 private:
  std::string folder_;
  bool opened_ = false, loaded_ = false;
};

// The hero by the palm, a click on the floor beyond the crate: the path search's line runs
// through the crate, the planning takes the walk round it.
void BM_OfficeClickRoute(benchmark::State& state) {
  static OfficeScene office;
  if (!office.Load()) {
    state.SkipWithError(("the office could not be built or loaded: " + firstFailure).c_str());
    return;
  }
  SetPathTickSource(&MonotonicTick);
  bool found = false;
  for (auto _ : state) {
    found = FindPath(MakePathPoint(110, 450), MakePathPoint(500, 450));
    if (found) RouteAroundObjects(1);
    benchmark::DoNotOptimize(WalkPath.count);
  }
  SetPathTickSource(nullptr);
  state.counters["found"] = found ? 1 : 0;
  state.counters["points"] = WalkPath.count;
  state.counters["triangles"] = WalkTriangles.count;
  state.counters["elements"] = SceneElements.count;
}
BENCHMARK(BM_OfficeClickRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
