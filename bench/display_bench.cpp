// One present of the SDL backend (copy of the 640x480 view into the streaming texture and
// the present itself) under SDL's dummy video driver, beside a plain memcpy of the view's
// bytes; the present also times that copy in the same run and prints the ratio as
// `x_memcpy`. Figures only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/display.h"
#include "platform/window.h"
#include "shell/app.h"

namespace {

intptr_t Proc(const platform::Message& msg) { return platform::DefWindowProc(msg); }

bool SetUpOnce() {
  static bool ok = [] {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (platform::CreateMainWindow("Vosk Quorvan", 640, 480, Proc) == 0) return false;
    platform::ShowMainWindow();
    AppState.active = 1;
    if (EnumDirectDrawDevices(1, nullptr) != 0) return false;
    return SetupDisplay(1, 640, 480, 16, 1024, 480, 0) == 0 && DisplayState.ScreenPixels;
  }();
  return ok;
}

void BM_ShowScreen(benchmark::State& state) {
  if (!SetUpOnce()) {
    state.SkipWithError("no display under the dummy driver");
    return;
  }
  DisplayState.ViewX = int32_t(state.range(0));
  for (int i = 0; i < 1024 * 480; ++i) DisplayState.ScreenPixels[i] = uint16_t(i * 37);
  // Wall time: the present waits on SDL's own threads too.
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  // Every row drawn on, as by a film's frames: the present compares the whole view.
  for (auto _ : state) {
    MarkScreenRows(0, 480);
    benchmark::DoNotOptimize(ShowScreen(20));
  }
  const auto t1 = Clock::now();
  // The view's rows copied as many times, for the ratio.
  std::vector<uint16_t> view(640 * 480);
  const uint16_t* back = DisplayState.ScreenPixels + DisplayState.ViewX;
  const auto t2 = Clock::now();
  for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
    for (int y = 0; y < 480; ++y)
      std::memcpy(&view[size_t(y) * 640], back + size_t(y) * size_t(DisplayState.ScreenPitch),
                  640 * 2);
    benchmark::ClobberMemory();
  }
  const auto t3 = Clock::now();
  const double copy = std::chrono::duration<double>(t3 - t2).count();
  state.counters["x_memcpy"] =
      copy > 0 ? std::chrono::duration<double>(t1 - t0).count() / copy : 0.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_ShowScreen)->Arg(0)->Arg(200);

void BM_MemcpyView(benchmark::State& state) {
  std::vector<uint16_t> src(1024 * 480, 0x1234), dst(640 * 480);
  for (auto _ : state) {
    for (int y = 0; y < 480; ++y)
      std::memcpy(&dst[size_t(y) * 640], &src[size_t(y) * 1024], 640 * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480 * 2);
}
BENCHMARK(BM_MemcpyView);

}  // namespace
