// LoadScene of the fixture scene: its archives written to a temporary folder once, then the
// scene loaded again and again from there (every text read, unscrambled and parsed, every
// picture, frame and sample read and unpacked, the screen objects made and removed). The
// renderer draws into a memory screen; neither video nor sound is started. Figures only.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datakit/scene_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"

namespace {

int failures = 0;
uint8_t CountingGiveUpHook(int8_t, const char*) {
  ++failures;
  return 0;
}

// The fixture's archives in a folder of their own, open in their game slots; the folder
// goes when the program ends.
class FixtureArchives {
 public:
  FixtureArchives() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "vq_scene_bench.XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) return;
    folder_ = pattern;
    if (!datakit::WriteFixtureScene(folder_)) return;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder_);  // the archive layer opens names from here
    PakDefaultHook = &CountingGiveUpHook;
    GameArchives.scene = OpenPak(datakit::kFixtureSceneArchive, &CountingGiveUpHook);
    GameArchives.second = OpenPak(datakit::kFixtureSecondArchive, &CountingGiveUpHook);
    GameArchives.interface = OpenPak(datakit::kFixtureResourceArchive, &CountingGiveUpHook);
    GameArchives.global = OpenPak(datakit::kFixtureGlobalArchive, &CountingGiveUpHook);
    std::filesystem::current_path(previous);  // the open archives keep their descriptors
    ok_ = GameArchives.scene >= 0;
  }
  ~FixtureArchives() {
    CloseAllPaks();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return ok_; }

 private:
  std::string folder_;
  bool ok_ = false;
};

void BM_LoadFixtureScene(benchmark::State& state) {
  static FixtureArchives archives;
  if (!archives.ok()) {
    state.SkipWithError("the fixture archives could not be written or opened");
    return;
  }
  static std::vector<uint16_t> screen(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
  DisplayState.ScreenPixels = screen.data();
  DisplayState.ScreenPitch = kBackBufferWidth;
  EnsureSceneRegions();
  failures = 0;
  for (auto _ : state) {
    char name[] = "SC001.CCG";
    LoadScene(name);
    benchmark::DoNotOptimize(SceneElements.count);
    DestroySceneObjects();  // as the game does before the next scene
  }
  if (failures) state.SkipWithError("the archive layer gave up on a file of the fixture");
  state.counters["elements"] = SceneElements.count;
  state.counters["animas"] = Animas.count.load(std::memory_order_relaxed);
  state.counters["samples"] = SceneSamples.count;
}

BENCHMARK(BM_LoadFixtureScene)->Unit(benchmark::kMicrosecond);

}  // namespace
