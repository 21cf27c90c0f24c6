// The route search on a full floor of 100 triangles (10 x 5 cells of 60 x 30 cut along
// their diagonals): a far reachable target, and a target on a cell moved out of reach,
// which runs until the give-up bound. Figures only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "scene/walk.h"

namespace {

// The timer service does not run here; the same 5 ms tick comes from the monotonic clock.
uint32_t MonotonicTick() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<uint32_t>(ms / 5);
}

void BuildGrid(bool island) {
  WalkTriangles.count = 0;
  for (int16_t cy = 0; cy < 5; ++cy)
    for (int16_t cx = 0; cx < 10; ++cx) {
      int16_t x = static_cast<int16_t>(10 + 60 * cx), y = static_cast<int16_t>(300 + 30 * cy);
      if (island && cx == 9 && cy == 4) x = 900;
      int16_t x2 = static_cast<int16_t>(x + 60), y2 = static_cast<int16_t>(y + 30);
      WalkTriangles.t[static_cast<size_t>(WalkTriangles.count++)] = {x, y, x, y2, x2, y2, 0, 0};
      WalkTriangles.t[static_cast<size_t>(WalkTriangles.count++)] = {x, y, x2, y, x2, y2, 0, 0};
    }
}

void Run(benchmark::State& state, bool island, PathPoint start, PathPoint target) {
  BuildGrid(island);
  SetPathTickSource(&MonotonicTick);
  bool found = false;
  for (auto _ : state) {
    found = FindPath(start, target);
    benchmark::DoNotOptimize(WalkPath.count);
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["points"] = WalkPath.count;
  state.counters["routes_stored"] = static_cast<double>(RouteSearch.storedRoutes);
  state.counters["gave_up"] = RouteSearch.gaveUp ? 1 : 0;
  SetPathTickSource(nullptr);
}

void BM_PathFarCorner(benchmark::State& state) { Run(state, false, {15, 445}, {605, 305}); }
void BM_PathUnreachable(benchmark::State& state) { Run(state, true, {15, 305}, {930, 440}); }

BENCHMARK(BM_PathFarCorner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathUnreachable)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
