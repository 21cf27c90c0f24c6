// One film frame as the player decodes it: a full 640 x 480 delta frame with its palette
// chunk, into the back buffer and the 8-bit copy, and its sound block (a 15 fps frame's
// 11,760 bytes of PCM) decoded into the ring. A 15 fps film has 66 ms for all of it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "datakit/avx_writer.h"
#include "memory_screen.h"
#include "movie/movie_internal.h"
#include "shell/bytes.h"

namespace {

datakit::AvxFrame FullFrame(uint32_t seed) {
  datakit::AvxFrame f;
  f.full = true;
  f.indices.resize(640 * 480);
  for (size_t i = 0; i < f.indices.size(); ++i) f.indices[i] = uint8_t((i * 13 + seed * 7 + i / 640) % 256);
  f.palette.emplace();
  for (size_t i = 0; i < 768; ++i) (*f.palette)[i] = uint8_t(i * 5 + seed);
  f.sound.resize(2 * (44100 / 15));
  for (size_t i = 0; i < f.sound.size(); ++i) f.sound[i] = int16_t(int32_t((i * 977 + seed) % 20000) - 10000);
  return f;
}

void BM_MovieFrame(benchmark::State& state) {
  MemoryScreen screen;
  datakit::AvxFilm film;
  datakit::AvxPart part;
  part.width = 640;
  part.frames = {FullFrame(1), FullFrame(2)};
  film.parts = {part};
  const std::vector<uint8_t> file = datakit::WriteAvxFilm(film);
  // The part's data as the player holds it; the second record is the one measured.
  const size_t partStart = datakit::kAvxPartsOffset + 4;
  std::vector<uint8_t> data(file.begin() + long(partStart), file.end());
  const uint32_t second = Le32(data.data());
  const uint32_t end = second + Le32(data.data() + second);
  std::vector<uint8_t> framePicture(kMovieFramePictureBytes), ring(kMovieRingBytes), decode(kMovieDecodeBytes),
      copy(kMovieFrameCopyBytes);

  Movie = MovieState{};
  Movie.buffers = MovieBuffersData{data.data(), uint32_t(data.size()), nullptr, 0,
                                   framePicture.data(), uint32_t(framePicture.size()), ring.data(),
                                   uint32_t(ring.size()), decode.data(), uint32_t(decode.size()),
                                   copy.data(), uint32_t(copy.size())};
  std::memcpy(Movie.partHeader, data.data() + 4, kMoviePartHeaderBytes);
  Movie.decodeLength = uint32_t(data.size());
  Movie.sound.header.codedLength = 0xFFFFFFF8u;  // never wraps here
  Movie.sound.codedPosition = 8;
  Movie.ringWrite = kMovieRingStart;
  for (auto _ : state) {
    Movie.cursor = second + 4;
    Movie.framesDecoded = 1;
    if (DecodeMovieFrame(end) < 0 || StreamMovieAudio(end) < 0) {
      state.SkipWithError("the frame did not decode");
      break;
    }
    benchmark::DoNotOptimize(screen.screen.data());
    benchmark::DoNotOptimize(ring.data());
    benchmark::ClobberMemory();
  }
  Movie = MovieState{};
}
BENCHMARK(BM_MovieFrame)->Unit(benchmark::kMillisecond);

}  // namespace
