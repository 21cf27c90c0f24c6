// The route search on a full floor of 100 triangles (10 x 5 cells of 60 x 30 cut along
// their diagonals): a far reachable target, and a target on a cell moved out of reach,
// which the search must rule out over the whole floor. Beside each, the search as it was before its floor
// tests were cached (the yardstick of the equivalence test), on the same floor and query:
// the ratio of the two is the figure to quote. Figures only.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "scene/walk.h"
#include "../tests/scene/findpath_reference.h"

namespace {

// The timer service does not run here; a thread of its own raises the search's tick every
// 14 ms as the scroll-and-fade tick does, and the search reads it as it reads the game's.
std::atomic<uint32_t> ticks{0};
uint32_t ReadTicks() { return ticks.load(std::memory_order_relaxed); }
class TickThread {
 public:
  TickThread()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stop_.wait_for(lock, std::chrono::milliseconds(14), [this] { return done_; }))
            ticks.fetch_add(1, std::memory_order_relaxed);
        }) {}
  ~TickThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    stop_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable stop_;
  bool done_ = false;
  std::thread thread_;
};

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
  TickThread tick;
  SetPathTickSource(&ReadTicks);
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

// The yardstick has no clock: it runs each search to its end.
void RunReference(benchmark::State& state, bool island, PathPoint start, PathPoint target) {
  BuildGrid(island);
  static reference_search::Search search;
  bool found = false;
  for (auto _ : state) {
    found = search.Run(start, target);
    benchmark::DoNotOptimize(search.routeCount);
  }
  state.counters["found"] = found ? 1 : 0;
  state.counters["points"] = search.routeCount;
  state.counters["routes_stored"] = static_cast<double>(search.storedRoutes);
  state.counters["steps"] = static_cast<double>(search.steps);
}

void BM_PathFarCorner(benchmark::State& state) { Run(state, false, {15, 445}, {605, 305}); }
void BM_PathFarCornerReference(benchmark::State& state) {
  RunReference(state, false, {15, 445}, {605, 305});
}
void BM_PathUnreachable(benchmark::State& state) { Run(state, true, {15, 305}, {930, 440}); }
void BM_PathUnreachableReference(benchmark::State& state) {
  RunReference(state, true, {15, 305}, {930, 440});
}

BENCHMARK(BM_PathFarCorner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathFarCornerReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathUnreachable)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PathUnreachableReference)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
