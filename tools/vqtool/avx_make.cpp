// vqtool avx make: small films written by datakit, one sound and several damaged ones, for
// trying out the film commands and the player.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "datakit/avx_writer.h"
#include "datakit/picture_writer.h"
#include "vqtool.h"

namespace vqtool {
namespace {

using datakit::AvxFilm;
using datakit::AvxFrame;
using datakit::AvxPart;
using datakit::AvxVideo;

constexpr uint16_t kWidth = 8, kRows = 4;
constexpr uint16_t kEndBackground = 0x1234;

datakit::AvxPalette Colours() {
  datakit::AvxPalette p{};
  const uint8_t rgb[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) p[size_t(3 * i + c)] = rgb[i][c];
  return p;
}

// A frame of one index all over, with `values` interleaved samples of a ramp.
AvxFrame Frame(AvxVideo video, uint8_t index, size_t values) {
  AvxFrame f;
  f.video = video;
  f.indices.assign(size_t(kWidth) * kRows, index);
  for (size_t i = 0; i < values; ++i) f.sound.push_back(int16_t((i % 64) * 256 - 8192));
  return f;
}

// Two parts: at 15 fps in RGB triples a delta (with the palette), its packed form and a
// repeat; at 25 fps in RGB565 words a delta (with the palette) and a repeat behind a chunk
// the player skips, with no sound.
AvxFilm Sound() {
  AvxFilm film;
  film.preRoll.assign(2000, 1000);
  AvxPart a;
  a.width = kWidth;
  a.fps = 15;
  a.paletteKind = 0;
  a.frames = {Frame(AvxVideo::Delta, 1, 16), Frame(AvxVideo::Rle, 2, 32), Frame(AvxVideo::Repeat, 0, 16)};
  a.frames[0].palette = Colours();
  a.frames[0].full = true;
  AvxPart b;
  b.width = kWidth;
  b.fps = 25;
  b.paletteKind = 1;
  b.frames = {Frame(AvxVideo::Delta, 3, 1024), Frame(AvxVideo::Repeat, 0, 0)};
  b.frames[0].palette = Colours();
  b.frames[1].otherChunkType = 7;
  b.frames[1].otherChunkPayload = {1, 2, 3};
  film.parts = {a, b};
  return film;
}

// Subtitles: a green pair of pixels at (10, 20) over frames 1 to 2, then a white pixel at
// (0, 0) from the next frame 1, which is part 1's first.
std::vector<datakit::DlgRecord> Subtitles() {
  datakit::DlgRecord r0;
  r0.first = 1;
  r0.last = 2;
  r0.x = 10;
  r0.y = 20;
  r0.w = 2;
  r0.h = 1;
  r0.pixels = {0x07E0, 0x07E0};
  datakit::DlgRecord r1;
  r1.first = 1;
  r1.last = 1;
  r1.w = 1;
  r1.h = 1;
  r1.pixels = {0xFFFF};
  return {r0, r1};
}

bool Write(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) {
  return WriteHostFile(folder + "/" + name, bytes, error);
}

bool Make(const std::string& folder, std::string& error) {
  const std::vector<uint8_t> dlg = datakit::WriteDlgFile(Subtitles());
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  files.emplace_back("FILM.AVX", datakit::WriteAvxFilm(Sound()));
  files.emplace_back("FILM.DLG", dlg);

  AvxFilm f = Sound();
  f.mark = 0x11;
  files.emplace_back("MARK.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.truncateTo = datakit::WriteAvxFilm(f).size() - 10;
  files.emplace_back("CUT.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.truncateTo = 1000;
  files.emplace_back("PREROLL.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.parts[1].length = 1000000;
  files.emplace_back("PARTLEN.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.parts[0].fps = 0;
  files.emplace_back("FPS0.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.parts[1].frames[0].paletteExtraBytes = 2;
  files.emplace_back("PALETTE.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  // 22,056 coded bytes: 88,224 bytes of sound, beyond the 88,200-byte decode buffer.
  f.parts[0].frames[2] = Frame(AvxVideo::Repeat, 0, 44112);
  files.emplace_back("AUDIO.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.parts[0].frames[1].recordLength = 4;
  files.emplace_back("RECORD.AVX", datakit::WriteAvxFilm(f));
  f = Sound();
  f.parts[0].frameCount = 4;
  files.emplace_back("COUNT.AVX", datakit::WriteAvxFilm(f));
  // The skipped chunk before part 1's repeat followed by a chunk of type 3 in its place.
  std::vector<uint8_t> video = datakit::WriteAvxFilm(Sound());
  {
    AvxFilm one = Sound();
    one.parts.pop_back();
    one.partCount = 2;
    const size_t part1 = datakit::WriteAvxFilm(one).size();
    const uint32_t first = uint32_t(video[part1 + 4]) | uint32_t(video[part1 + 5]) << 8 |
                           uint32_t(video[part1 + 6]) << 16 | uint32_t(video[part1 + 7]) << 24;
    const size_t second = part1 + 4 + first;    // part 1's second record
    video.at(second + 4 + 6 + 3) = 3;           // past its length and the 9-byte skipped chunk
  }
  files.emplace_back("VIDEO.AVX", video);
  files.emplace_back("DLGCUT.AVX", datakit::WriteAvxFilm(Sound()));
  files.emplace_back("DLGCUT.DLG", datakit::WriteDlgFile(Subtitles(), dlg.size() - 1));

  for (const auto& [name, bytes] : files)
    if (!Write(folder, name, bytes, error)) return false;

  // The end film with what the credits mode reads beside it: its first row is colour 0, where
  // the background picture shows through.
  const std::string end = folder + "/END";
  if (mkdir(end.c_str(), 0777) != 0 && errno != EEXIST) {
    error = end + ": cannot make the folder (" + std::strerror(errno) + ")";
    return false;
  }
  f = Sound();
  for (uint16_t x = 0; x < kWidth; ++x) f.parts[0].frames[0].indices[x] = 0;
  datakit::Palette128 grey{};
  grey.fill(0x8410);
  const std::vector<uint8_t> cycle(size_t(4) * 2, 2);
  if (!Write(end, "END.AVX", datakit::WriteAvxFilm(f), error) ||
      !Write(end, "END.BM", datakit::WritePicture16(640, 480, std::vector<uint16_t>(size_t(640) * 480, kEndBackground)), error) ||
      !Write(end, "credits.pbm", datakit::WritePackedPicture8(4, 2, grey, std::vector<uint8_t>(8, 2)), error))
    return false;
  for (const char* name : {"cykl1.bm", "cykl2.bm", "cykl3.bm"})
    if (!Write(end, name, datakit::WritePicture8(4, 2, grey, cycle), error)) return false;
  return true;
}

}  // namespace

int AvxMake(const std::string& folder) {
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return Fail(folder + ": cannot make the folder (" + std::strerror(errno) + ")");
  std::string error;
  try {
    if (!Make(folder, error)) return Fail(error);
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return kExitOk;
}

}  // namespace vqtool
