// The film player on the test backend: a memory back buffer, the fake sound device opened by
// the sound layer, the timer service on the manual time line, the caller's six buffers, and
// films written by datakit into a scratch folder.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "codecs/codecs.h"
#include "common/memory_screen.h"
#include "common/scratch_folder.h"
#include "datakit/avx_writer.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/fake/fake.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/timers.h"

namespace movie_fixture {

inline uint8_t GiveUp(int8_t, const char*) { return 0; }

inline datakit::AvxPalette RampPalette(uint8_t seed = 0) {
  datakit::AvxPalette p{};
  for (size_t i = 0; i < 256; ++i) {
    p[3 * i] = uint8_t(i + seed);
    p[3 * i + 1] = uint8_t(255 - i);
    p[3 * i + 2] = uint8_t(i * 7 + seed);
  }
  return p;
}

// The colour a palette entry has on the display, as the player converts it.
inline uint16_t Colour(const datakit::AvxPalette& p, uint8_t index, uint8_t kind) {
  const uint8_t* rgb = &p[3 * size_t(index)];
  const uint16_t c565 = uint16_t((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
  uint16_t c = 0;
  if (kind == 0) {
    RgbToPixels(rgb, &c, 1);
  } else {
    c = c565;
    if (DisplayState.Is555) Convert565To555(&c, &c, 1);
  }
  return c;
}

// Index bytes of w x rows that differ from frame to frame (never all equal).
inline std::vector<uint8_t> Indices(uint16_t w, uint16_t rows, uint32_t seed) {
  std::vector<uint8_t> v(size_t(w) * rows);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t((i * 31 + seed * 17 + (i / w) * 5) % 251 + 1);
  return v;
}

// Interleaved stereo that is never silent.
inline std::vector<int16_t> Tone(size_t stereoFrames, uint32_t seed) {
  std::vector<int16_t> v(2 * stereoFrames);
  for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(int32_t((i * 977 + seed * 131) % 16000) - 8000);
  return v;
}

// A 15 fps frame's sound: 44,100 x 4 / 15 bytes.
inline constexpr size_t kFrameSoundFrames = 44100 / 15;

inline datakit::AvxFrame Frame(uint16_t w, uint16_t rows, uint32_t seed,
                               datakit::AvxVideo video = datakit::AvxVideo::Delta,
                               bool palette = false, size_t soundFrames = 64) {
  datakit::AvxFrame f;
  f.video = video;
  if (video != datakit::AvxVideo::Repeat) f.indices = Indices(w, rows, seed);
  if (palette) f.palette = RampPalette();
  f.sound = Tone(soundFrames, seed);
  return f;
}

// A part of `frames` frames, the first with the palette.
inline datakit::AvxPart Part(uint16_t w, uint16_t rows, size_t frames, uint32_t seed = 0,
                             uint16_t fps = 15, uint8_t kind = 0) {
  datakit::AvxPart p;
  p.width = w;
  p.fps = fps;
  p.paletteKind = kind;
  for (size_t i = 0; i < frames; ++i) p.frames.push_back(Frame(w, rows, seed + uint32_t(i), datakit::AvxVideo::Delta, i == 0));
  return p;
}

inline datakit::AvxFilm Film(std::vector<datakit::AvxPart> parts) {
  datakit::AvxFilm f;
  f.preRoll = Tone(datakit::kAvxPreRollSoundBytes / 4, 99);
  f.parts = std::move(parts);
  return f;
}

// One decode of coded film sound from the pre-roll's codec header, as the ring must hold it.
inline std::vector<uint8_t> DecodeFilmSound(const uint8_t* header, const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> pcm(4 * codes.size());
  ImaStreamState s;
  ReadSoundCodecHeader(header, 24, s.header);
  s.source = codes.data();
  s.sourceEnd = codes.data() + codes.size();
  s.destination = pcm.data();
  s.destinationEnd = pcm.data() + pcm.size();
  s.bytesToProduce = uint32_t(pcm.size());
  ImaDecodeStereo(s, 0);
  return pcm;
}

inline void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The caller's buffers, each of the size the game gives it.
struct Buffers {
  std::vector<uint8_t> data, overlay, framePicture, ring, decode, copy;
  void Attach(uint32_t dataBytes = 1u << 21) {
    data.assign(dataBytes, 0);
    overlay.assign(kMovieOverlayBytes, 0);
    framePicture.assign(kMovieFramePictureBytes, 0);
    ring.assign(kMovieRingBytes, 0);
    decode.assign(kMovieDecodeBytes, 0);
    copy.assign(kMovieFrameCopyBytes, 0);
    MovieBuffers = MovieBuffersData{data.data(),   uint32_t(data.size()),   overlay.data(),
                                    uint32_t(overlay.size()), framePicture.data(), uint32_t(framePicture.size()),
                                    ring.data(),   uint32_t(ring.size()),   decode.data(),
                                    uint32_t(decode.size()), copy.data(),   uint32_t(copy.size())};
  }
};

inline void ResetAll() {
  CloseMovie();
  ShutdownSound();
  CloseAllFiles();
  CloseTimers();
  fake::Reset();
  Options = OptionsRecord{};
  AppState.soundAvailable = 0;
  DisplayState.ScreenPixels = nullptr;
  DisplayState.ScreenPitch = 0;
  DisplayState.Is555 = 0;
  DisplayState.ViewX = 0;
  MovieBuffers = MovieBuffersData{};
  SetFileErrorHandler(nullptr);
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    ASSERT_TRUE(folder.Enter("vq_movie"));
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    AppState.soundAvailable = 1;
    Options.MusicVol = 40;
    Options.DialogOnOff = 1;
    screen.Attach(0);
    buffers.Attach();
  }
  void TearDown() override {
    ResetAll();
    folder.Leave();
  }

  // Writes the film (and its DLG file when given) and opens it.
  int32_t Open(const datakit::AvxFilm& film, int32_t mode = 0, const std::string& name = "F.AVX") {
    WriteBytes(name, datakit::WriteAvxFilm(film));
    return OpenMovie(name.c_str(), mode);
  }

  // One call of the loop the scene change runs: a tick of time and of sound, then a step.
  static int32_t Step() {
    fake::Advance(5);
    fake::AdvanceAudio(220);
    return MovieStep();
  }
  // Steps through the opening states (the call of state 5 included, which plays the first
  // frame); the answer of that call.
  static int32_t OpenAll() {
    int32_t r = 1;
    for (int i = 0; i < 64 && r == 1; ++i) {
      const bool last = Movie.openingState == 5;
      r = MovieStep();
      if (last) break;
    }
    return r;
  }
  // Steps until the player answers 0 or -1; the answer, and the frames decoded in all.
  static int32_t RunToEnd(uint32_t* frames = nullptr, uint32_t limit = 200000) {
    uint32_t n = 0;
    int32_t r = 1;
    for (uint32_t i = 0; i < limit && r == 1; ++i) {
      const uint16_t before = Movie.framesDecoded;
      const uint16_t parts = Movie.partsFinished;
      r = Movie.openingState != 0 ? MovieStep() : Step();
      if (Movie.framesDecoded != before || Movie.partsFinished != parts) ++n;
    }
    if (frames) *frames = n;
    return r;
  }

  uint16_t Pixel(uint32_t x, uint32_t y) const { return screen.screen[size_t(y) * kBackBufferWidth + x]; }

  ScratchFolder folder;
  MemoryScreen screen;
  Buffers buffers;
};

}  // namespace movie_fixture
