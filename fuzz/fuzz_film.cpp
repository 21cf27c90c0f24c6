// The film player over damaged films: the input is the film without its pre-roll codes
// (its 4-byte file header, the pre-roll's 24-byte codec header, then the parts), and the
// 110,248 codes go in between as silence, so mutations land on what varies. The film is
// opened and played to its end on the test backend (manual time, the fake sound device),
// with each of the caller's buffers a block of exactly the game's size: every part,
// palette, frame and audio block is read from the file and must stay inside them. It ends
// playing, finished or with its read error, or is cut off after a bound of steps (a film of
// thousands of one-per-second frames is no fault).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/sound.h"
#include "common/memory_screen.h"
#include "files/pak.h"
#include "fuzz_common.h"
#include "graphics/display.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "script/scenechange.h"
#include "shell/timers.h"

namespace {

using fuzz::Require;

constexpr size_t kHeadBytes = kMovieFileHeaderBytes + kSoundCodecHeaderSize;
// The part buffer the game gives the player (the arena's start).
constexpr uint32_t kDataBytes = kFilmDataBytes;

fuzz::Folder* folder = nullptr;
MemoryScreen screen;

struct Buffers {
  std::vector<uint8_t> data, overlay, framePicture, ring, decode, copy;
} buffers;

bool Prepare() {
  platform::SetTracing(false);
  folder = new fuzz::Folder("film");
  if (InitTimers(nullptr) != 0 || InitSound(1, nullptr, 44100) != 0) std::abort();
  AppState.soundAvailable = 1;
  Options.MusicVol = 40;
  Options.DialogOnOff = 1;
  screen.Attach(0);
  buffers.data.assign(kDataBytes, 0);
  buffers.overlay.assign(kMovieOverlayBytes, 0);
  buffers.framePicture.assign(kMovieFramePictureBytes, 0);
  buffers.ring.assign(kMovieRingBytes, 0);
  buffers.decode.assign(kMovieDecodeBytes, 0);
  buffers.copy.assign(kMovieFrameCopyBytes, 0);
  return true;
}

void Attach() {
  Buffers& b = buffers;
  MovieBuffers = MovieBuffersData{b.data.data(),         uint32_t(b.data.size()),
                                  b.overlay.data(),      uint32_t(b.overlay.size()),
                                  b.framePicture.data(), uint32_t(b.framePicture.size()),
                                  b.ring.data(),         uint32_t(b.ring.size()),
                                  b.decode.data(),       uint32_t(b.decode.size()),
                                  b.copy.data(),         uint32_t(b.copy.size())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool prepared = Prepare();
  (void)prepared;
  if (size < kHeadBytes) return 0;
  std::vector<uint8_t> film(data, data + kHeadBytes);
  film.resize(kHeadBytes + kMoviePreRollCodedBytes, 0);
  film.insert(film.end(), data + kHeadBytes, data + size);
  folder->Write("F.AVX", film);

  Attach();
  folder->Enter();
  const int32_t opened = OpenMovie("F.AVX", kMovieModeScene);
  folder->Leave();
  if (opened == 1) {
    int32_t r = 1;
    for (uint32_t i = 0; i < 4000 && r == 1; ++i) {
      if (Movie.openingState == 0) {
        fake::Advance(5);
        fake::AdvanceAudio(220);
      }
      r = MovieStep();
    }
    Require(r >= -1 && r <= 1);
  }
  CloseMovie();
  fake::ClearAudioHeard();
  fake::ClearFileCounts();
  return 0;
}
