// Costs of the renderer's hot paths, each beside a plain memcpy of the bytes it writes, so
// that its ratio to the memory bandwidth can be read: composing a whole scene area, the
// opaque and keyed rectangle copies, the 8-bit scaler, shading and blending. Each of them
// also times the memcpy itself in the same run and prints the ratio as `x_memcpy`.
// Figures only.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "graphics/display.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 480;
constexpr int kPicW = 640, kPicH = 480;

void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A Picture16 block whose pixels come from f(x, y).
template <class F>
std::vector<uint8_t> Picture16(int w, int h, F f) {
  std::vector<uint8_t> b(4 + size_t(w) * h * 2);
  PutLe16(b, 0, uint16_t(w));
  PutLe16(b, 2, uint16_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) PutLe16(b, 4 + 2 * (size_t(y) * w + x), f(x, y));
  return b;
}

// A Picture8 block: palette entry k = a colour (entry 0 transparent), pixel bytes from f.
template <class F>
std::vector<uint8_t> Picture8(int w, int h, F f) {
  std::vector<uint8_t> b(260 + size_t(w) * h);
  PutLe16(b, 0, uint16_t(w));
  PutLe16(b, 2, uint16_t(h));
  for (int k = 1; k < 128; ++k) PutLe16(b, 4 + 2 * k, uint16_t(0x0841 * k));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b[260 + size_t(y) * w + x] = uint8_t(f(x, y));
  return b;
}

// A disc in a square: about a fifth of the pixels transparent, in runs as sprites have.
bool InDisc(int x, int y, int size) {
  const int c = size / 2, dx = x - c, dy = y - c;
  return dx * dx + dy * dy < c * c;
}

// This thread's CPU time in seconds: on a loaded machine it counts only the time we ran.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs body for the benchmark's iterations, then a memcpy of `bytes` as many times, and
// reports how many times longer the body took: a ratio from one run, beside its reference.
template <class Body>
void BesideMemcpy(benchmark::State& state, size_t bytes, Body body) {
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
  std::memcpy(to.data(), from.data(), bytes);  // the pages are touched before the timing
  const double t0 = ThreadSeconds();
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
  const double t1 = ThreadSeconds();
  for (int64_t i = 0; i < int64_t(state.iterations()); ++i) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  const double copy = ThreadSeconds() - t1;
  state.counters["x_memcpy"] = copy > 0 ? (t1 - t0) / copy : 0.0;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BenchMemcpy(benchmark::State& state, size_t bytes) {
  std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// ---- composing a full scene area

void ComposeFullArea(benchmark::State& state) {
  static std::vector<uint16_t> screen(size_t(kScreenW) * kScreenH);
  static const std::vector<uint8_t> background =
      Picture16(1016, 480, [](int x, int y) { return uint16_t(1 + ((x * 7 + y * 3) & 0x7FFF)); });
  static const std::vector<uint8_t> sprite16 = Picture16(120, 120, [](int x, int y) {
    return InDisc(x, y, 120) ? uint16_t(0xF800 | x) : uint16_t(0);
  });
  static const std::vector<uint8_t> sprite8 = Picture8(
      120, 120, [](int x, int y) { return InDisc(x, y, 120) ? 2 * (1 + (x + y) % 100) : 0; });

  DisplayState.ScreenPixels = screen.data();
  DisplayState.ScreenPitch = kScreenW;
  ScreenObjectList.Count = 0;
  ScreenObjectList.ScreenBackground = background.data();
  ScreenObjectList.SoftenSpriteEdges = 0;
  ScreenObjectList.CaptureSwitch = 0;
  // 30 objects over the whole area, half of them scaled 8-bit pictures (at 1.0), the last
  // (the pointer's place) a 16-bit one.
  for (int i = 0; i < 30; ++i) {
    const bool kind16 = i % 2 == 1;
    const void* pic = kind16 ? sprite16.data() : sprite8.data();
    const float scale = kind16 ? kKeepScale : 1.0f;
    const uint16_t id = AddSprite(pic, int16_t(i), scale, 0, 0, 1024, 480, 0);
    MoveSprite(id, int16_t((i % 10) * 90), int16_t((i / 10) * 150), pic, scale);
  }
  ScreenObjectList.Current = 0;
  BesideMemcpy(state, 1016 * 480 * 2, [] { ComposeArea(0, 0, 1016, 480, 1); });
  DisplayState.ScreenPixels = nullptr;
  DisplayState.ScreenPitch = 0;
  ScreenObjectList.Count = 0;
}
BENCHMARK(ComposeFullArea)->Unit(benchmark::kMicrosecond);
void MemcpyComposeBytes(benchmark::State& state) { BenchMemcpy(state, 1016 * 480 * 2); }
BENCHMARK(MemcpyComposeBytes)->Unit(benchmark::kMicrosecond);

// ---- rectangle copies of a 640x480 picture

const std::vector<uint16_t>& PicturePixels() {
  static const std::vector<uint16_t> px = [] {
    std::vector<uint16_t> v(size_t(kPicW) * kPicH);
    for (int y = 0; y < kPicH; ++y)
      for (int x = 0; x < kPicW; ++x)
        v[size_t(y) * kPicW + x] = InDisc(x % 64, y % 64, 64) ? uint16_t(0x07E0 | (x & 31)) : 0;
    return v;
  }();
  return px;
}

void BlitOpaque640x480(benchmark::State& state) {
  const std::vector<uint16_t>& src = PicturePixels();
  std::vector<uint16_t> dst(src.size());
  BesideMemcpy(state, kPicW * kPicH * 2,
               [&] { BlitRect(0, 0, kPicW, kPicH, kPicW, src.data(), 0, 0, kPicW, dst.data()); });
}
BENCHMARK(BlitOpaque640x480)->Unit(benchmark::kMicrosecond);

void BlitKeyed640x480(benchmark::State& state) {
  const std::vector<uint16_t>& src = PicturePixels();
  std::vector<uint16_t> dst(src.size(), 0x1111);
  BesideMemcpy(state, kPicW * kPicH * 2, [&] {
    BlitRectKey(0, 0, kPicW, kPicH, kPicW, src.data(), 0, 0, kPicW, dst.data());
  });
}
BENCHMARK(BlitKeyed640x480)->Unit(benchmark::kMicrosecond);

// The pointer path's form, which also gathers what the picture covered.
void BlitKeyedHit640x480(benchmark::State& state) {
  const std::vector<uint16_t>& src = PicturePixels();
  std::vector<uint16_t> dst(src.size(), 0x1111);
  BesideMemcpy(state, kPicW * kPicH * 2, [&] {
    benchmark::DoNotOptimize(
        BlitRectKeyHit(0, 0, kPicW, kPicH, kPicW, src.data(), 0, 0, kPicW, dst.data()));
  });
}
BENCHMARK(BlitKeyedHit640x480)->Unit(benchmark::kMicrosecond);

void ShadeKeyed640x480(benchmark::State& state) {
  const std::vector<uint16_t>& src = PicturePixels();
  std::vector<uint16_t> dst(src.size(), 0x1111);
  BesideMemcpy(state, kPicW * kPicH * 2, [&] {
    ShadeRectKey(0, 0, kPicW, kPicH, 12, kPicW, src.data(), 0, 0, kPicW, dst.data());
  });
}
BENCHMARK(ShadeKeyed640x480)->Unit(benchmark::kMicrosecond);

void BlendPicture16At640x480(benchmark::State& state) {
  static const std::vector<uint8_t> pic = Picture16(kPicW, kPicH, [](int x, int y) {
    return InDisc(x % 64, y % 64, 64) ? uint16_t(0xF81F ^ x) : uint16_t(0);
  });
  std::vector<uint16_t> dst(size_t(kPicW) * kPicH, 0x4208);
  BesideMemcpy(state, kPicW * kPicH * 2, [&] { BlendPicture16(9, pic.data(), dst.data()); });
}
BENCHMARK(BlendPicture16At640x480)->Unit(benchmark::kMicrosecond);

void Memcpy640x480(benchmark::State& state) { BenchMemcpy(state, kPicW * kPicH * 2); }
BENCHMARK(Memcpy640x480)->Unit(benchmark::kMicrosecond);

// ---- the 8-bit scaler over a 640x480 picture; the figure counts the bytes written

void ScaleSprite8At(benchmark::State& state, uint16_t stepFrac, int16_t stepInt, int w, int h) {
  static const std::vector<uint8_t> pic =
      Picture8(kPicW, kPicH, [](int x, int y) { return 2 * (1 + (x * 3 + y) % 120); });
  std::vector<uint16_t> dst(size_t(w) * h);
  BesideMemcpy(state, size_t(w) * h * 2, [&] {
    ScaleSprite8(int16_t(w), int16_t(h), stepFrac, stepInt, 0, 0, pic.data(), uint16_t(w), 0, 0,
                 dst.data());
  });
}
void ScaleSprite8Half(benchmark::State& state) {
  ScaleSprite8At(state, 0, 2, kPicW / 2, kPicH / 2);
}
void ScaleSprite8One(benchmark::State& state) { ScaleSprite8At(state, 0, 1, kPicW, kPicH); }
BENCHMARK(ScaleSprite8Half)->Unit(benchmark::kMicrosecond);
void Memcpy320x240(benchmark::State& state) { BenchMemcpy(state, (kPicW / 2) * (kPicH / 2) * 2); }
BENCHMARK(Memcpy320x240)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScaleSprite8One)->Unit(benchmark::kMicrosecond);

// The keyed scaler as the renderer draws sprites: discs with transparent corners, at 1.0
// mirrored and at 0.7 (a step of 65535 / 0.7, as the renderer derives it).
void ScaleSprite8KeyAt(benchmark::State& state, uint16_t stepFrac, int16_t stepInt, int w, int h) {
  static const std::vector<uint8_t> pic = Picture8(kPicW, kPicH, [](int x, int y) {
    return InDisc(x % 64, y % 64, 64) ? 2 * (1 + (x + y) % 100) : 0;
  });
  std::vector<uint16_t> dst(size_t(w) * h, 0x1111);
  BesideMemcpy(state, size_t(w) * h * 2, [&] {
    ScaleSprite8Key(int16_t(w), int16_t(h), stepFrac, stepInt, 0, 0, pic.data(), uint16_t(w), 0, 0,
                    dst.data());
  });
}
void ScaleSprite8KeyMirrored(benchmark::State& state) {
  ScaleSprite8KeyAt(state, 0, -1, kPicW, kPicH);
}
BENCHMARK(ScaleSprite8KeyMirrored)->Unit(benchmark::kMicrosecond);
void ScaleSprite8KeyPoint7(benchmark::State& state) {
  ScaleSprite8KeyAt(state, uint16_t(93621 % 65535), int16_t(93621 / 65535), kPicW * 7 / 10,
                    kPicH * 7 / 10);
}
BENCHMARK(ScaleSprite8KeyPoint7)->Unit(benchmark::kMicrosecond);

}  // namespace
