// The films between scenes, in MOVIES/: "NIGHT16.AVX", the street at night that the cafe's
// sign shows, with its two subtitles in "NIGHT16.DLG", and "OUTRO16.AVX", the end film, with
// the pictures its credits compose: "credits.pbm", "cykl1.bm" .. "cykl3.bm" and "OUTRO16.BM".
// The frames are 640 x 480 index pictures; after the first full one each frame changes only a
// few small places, so the films stay small and quick to decode.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "datakit/picture_writer.h"
#include "sample/build.h"

namespace sample {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kFilmWidth = 640, kFilmHeight = 480;
constexpr uint16_t kFilmFps = 15;
// One frame's sound at 15 fps: 44,100 / 15 stereo frames.
constexpr size_t kFrameSoundFrames = 44100 / kFilmFps;

struct Index8 {
  int width = kFilmWidth, height = kFilmHeight;
  std::vector<uint8_t> px = std::vector<uint8_t>(size_t(kFilmWidth) * kFilmHeight, 0);
  void Set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[size_t(y) * size_t(width) + size_t(x)] = v;
  }
  void Rect(int x, int y, int w, int h, uint8_t v) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, v);
  }
  // The opaque pixels of a canvas, all in one index.
  void Stamp(const Canvas& c, int x, int y, uint8_t v) {
    for (int j = 0; j < c.height; ++j)
      for (int i = 0; i < c.width; ++i)
        if (c.Get(i, j)) Set(x + i, y + j, v);
  }
};

void SetColour(datakit::AvxPalette& p, size_t i, int r, int g, int b) {
  p[3 * i] = uint8_t(std::clamp(r, 0, 255));
  p[3 * i + 1] = uint8_t(std::clamp(g, 0, 255));
  p[3 * i + 2] = uint8_t(std::clamp(b, 0, 255));
}

struct Noise {
  uint32_t state;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  double Signed() { return double(Next()) / double(1 << 24) * 2 - 1; }
};

int16_t Clip(double v) { return int16_t(std::lround(std::clamp(v, -32767.0, 32767.0))); }

// ---------------------------------------------------------------- the night film

// Indexes of the night palette.
constexpr uint8_t kSky = 1;         // 1 .. 64, top to horizon
constexpr uint8_t kHouse = 70, kHouseDark = 71, kRoof = 72;
constexpr uint8_t kWindowDark = 80, kWindowLit = 81;
constexpr uint8_t kStreet = 90;     // 90 .. 105, the wet road
constexpr uint8_t kRain = 120;
constexpr uint8_t kLampPost = 130, kLampGlow = 131;
constexpr uint8_t kNeon = 140;      // the cafe's sign; its colour is what blinks
constexpr uint8_t kMoon = 150;
constexpr int kHorizon = 300;

datakit::AvxPalette NightPalette(bool neonOn, bool lightning) {
  datakit::AvxPalette p{};
  for (int i = 0; i < 64; ++i) {
    const double t = i / 63.0;
    const double flash = lightning ? 1.9 : 1.0;
    SetColour(p, size_t(kSky + i), int((10 + 60 * t) * flash), int((12 + 30 * t) * flash),
              int((40 + 50 * t) * flash));
  }
  SetColour(p, kHouse, 36, 30, 40);
  SetColour(p, kHouseDark, 24, 20, 28);
  SetColour(p, kRoof, 18, 16, 22);
  SetColour(p, kWindowDark, 30, 34, 60);
  SetColour(p, kWindowLit, 250, 210, 110);
  for (int i = 0; i < 16; ++i) SetColour(p, size_t(kStreet + i), 30 + i * 3, 30 + i * 3, 38 + i * 3);
  SetColour(p, kRain, 150, 160, 200);
  SetColour(p, kLampPost, 40, 44, 50);
  SetColour(p, kLampGlow, 255, 236, 160);
  if (neonOn)
    SetColour(p, kNeon, 255, 80, 120);
  else
    SetColour(p, kNeon, 70, 30, 40);
  SetColour(p, kMoon, 246, 240, 200);
  return p;
}

struct Window {
  int x, y;
};
std::vector<Window> NightWindows() {
  std::vector<Window> w;
  for (int house = 0; house < 4; ++house)
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) w.push_back({20 + house * 160 + col * 40, 120 + row * 50});
  return w;
}

Index8 NightStreet(const std::vector<bool>& lit) {
  Index8 f;
  for (int y = 0; y < kHorizon; ++y) f.Rect(0, y, kFilmWidth, 1, uint8_t(kSky + y * 63 / (kHorizon - 1)));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if ((x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 56) f.Set(540 + x, 30 + y, kMoon);
  for (int house = 0; house < 4; ++house) {
    const int x = house * 160, top = 90 + (house % 2) * 14;
    f.Rect(x, top, 150, kHorizon - top, house % 2 ? kHouseDark : kHouse);
    f.Rect(x - 4, top - 8, 158, 8, kRoof);
  }
  const std::vector<Window> windows = NightWindows();
  for (size_t i = 0; i < windows.size(); ++i)
    f.Rect(windows[i].x, windows[i].y, 24, 30, lit[i] ? kWindowLit : kWindowDark);
  for (int y = kHorizon; y < kFilmHeight; ++y)
    f.Rect(0, y, kFilmWidth, 1, uint8_t(kStreet + (y - kHorizon) * 15 / (kFilmHeight - kHorizon - 1)));
  f.Rect(486, 140, 6, kHorizon + 40 - 140, kLampPost);
  f.Rect(476, 128, 26, 14, kLampGlow);
  Canvas sign(200, 24);
  sign.Text(0, 2, "CAFE NOIR", Rgb(255, 255, 255), Rgb(255, 255, 255), 0);
  f.Stamp(sign, 340, 250, kNeon);
  return f;
}

// Rain over the left of the street: short streaks that move down a little each frame.
void Rain(Index8& f, int frame) {
  Noise n{7};
  for (int k = 0; k < 36; ++k) {
    const int x = 30 + int(n.Next() % 280);
    const int y0 = int(n.Next() % 300);
    const int y = 20 + (y0 + frame * 23) % 420;
    for (int d = 0; d < 7; ++d) f.Set(x + d / 3, y + d, kRain);
  }
}

std::vector<int16_t> RainSound(size_t frame, bool thunder) {
  std::vector<int16_t> s(kFrameSoundFrames * 2);
  Noise n{uint32_t(101 + frame)};
  double l = 0, r = 0;
  for (size_t i = 0; i < kFrameSoundFrames; ++i) {
    l += 0.3 * (n.Signed() - l);
    r += 0.3 * (n.Signed() - r);
    double boom = 0;
    if (thunder) {
      const double t = double(i) / 44100.0;
      boom = std::sin(2 * kPi * 48 * t) * std::exp(-t * 6) * 12000;
    }
    s[2 * i] = Clip(3000 * l + boom);
    s[2 * i + 1] = Clip(3000 * r + boom);
  }
  return s;
}

// ---------------------------------------------------------------- the end film

constexpr uint8_t kOutroFigure = 10, kOutroHat = 11, kOutroShadow = 12, kOutroText = 13;

datakit::AvxPalette OutroPalette() {
  datakit::AvxPalette p{};
  SetColour(p, kOutroFigure, 60, 50, 40);
  SetColour(p, kOutroHat, 30, 26, 22);
  SetColour(p, kOutroShadow, 20, 20, 30);
  SetColour(p, kOutroText, 240, 226, 180);
  return p;
}

// The hero walking away down the street in the end film: a small figure, transparent (0)
// round it, that shrinks as it goes.
Index8 OutroFrame(int frame, int frames) {
  Index8 f;
  const double t = double(frame) / double(std::max(1, frames - 1));
  const int h = int(120 - 80 * t), w = std::max(6, h / 4);
  const int x = int(300 + 60 * t), foot = int(440 - 120 * t);
  f.Rect(x, foot - h, w, h, kOutroFigure);
  f.Rect(x - 2, foot - h - 4, w + 4, 5, kOutroHat);
  f.Rect(x - w / 2, foot, w * 2, 3, kOutroShadow);
  return f;
}

std::vector<int16_t> OutroSound(size_t frame) {
  // A slow falling tune, one note a part (three frames).
  static constexpr double kNotes[] = {392.0, 349.2, 329.6, 293.7, 261.6, 293.7, 329.6, 261.6};
  const double pitch = kNotes[(frame / 3) % 8];
  std::vector<int16_t> s(kFrameSoundFrames * 2);
  for (size_t i = 0; i < kFrameSoundFrames; ++i) {
    const double t = double(frame * kFrameSoundFrames + i) / 44100.0;
    const double v = std::sin(2 * kPi * pitch * t) * 5000 + std::sin(2 * kPi * pitch * 1.5 * t) * 1500;
    s[2 * i] = Clip(v);
    s[2 * i + 1] = Clip(v * 0.8);
  }
  return s;
}

std::vector<uint8_t> Picture8File(const Canvas& c, const std::string& name) {
  const IndexedPicture p = ToIndexed(c, name);
  return datakit::WritePicture8(p.width, p.height, p.palette, p.pixels);
}

}  // namespace

Canvas CreditsPicture() {
  Canvas c(kFilmWidth, kFilmHeight);
  const uint16_t body = Rgb(240, 226, 180), outline = Rgb(40, 30, 20);
  c.TextCentred(320, 60, "VOSK QUORVAN", body, outline, 0);
  c.TextCentred(320, 100, "a sample case", body, outline, 1);
  const char* lines[] = {"The office and the street", "drawn by code", "Sounds made by code",
                         "Thank you for playing"};
  for (int i = 0; i < 4; ++i) c.TextCentred(320, 360 + 22 * i, lines[i], body, outline, 1);
  return c;
}

// A film reel turning: three phases of its spokes.
Canvas CyclePicture(int phase) {
  Canvas c(120, 120);
  const uint16_t metal = Rgb(180, 180, 190), dark = Rgb(60, 60, 70);
  c.Ring(60, 60, 44, 56, metal);
  c.Ellipse(60, 60, 10, 10, metal);
  for (int k = 0; k < 3; ++k) {
    const double a = phase * 2 * kPi / 9 + k * 2 * kPi / 3;
    c.Line(60, 60, 60 + std::cos(a) * 46, 60 + std::sin(a) * 46, 3, metal);
    c.Ellipse(60 + std::cos(a + kPi / 3) * 28, 60 + std::sin(a + kPi / 3) * 28, 8, 8, dark);
  }
  return c;
}

namespace {

Canvas OutroBackground() {
  Canvas c(kFilmWidth, kFilmHeight);
  c.VGradient(0, 0, kFilmWidth, 300, Rgb(20, 24, 70), Rgb(210, 120, 90));
  c.VGradient(0, 300, kFilmWidth, 180, Rgb(70, 70, 76), Rgb(40, 40, 46));
  for (int i = 0; i < 6; ++i) {
    const int x = i * 110, top = 150 + (i % 3) * 30;
    c.Rect(x, top, 100, 300 - top, Rgb(30 + i * 4, 26, 36));
  }
  c.Polygon({{280, 300}, {360, 300}, {640, 480}, {0, 480}}, Rgb(90, 90, 96));
  return c;
}

}  // namespace

datakit::AvxFilm NightFilm() {
  datakit::AvxFilm film;
  // The pre-roll: rain, quieter than the frames' own.
  for (size_t k = 0; k < 15; ++k) {
    const std::vector<int16_t> s = RainSound(1000 + k, false);
    film.preRoll.insert(film.preRoll.end(), s.begin(), s.end());
  }
  const std::vector<Window> windows = NightWindows();
  std::vector<bool> lit(windows.size());
  for (size_t i = 0; i < lit.size(); ++i) lit[i] = (i * 7) % 3 == 0;

  // Three parts of four frames: the first a full picture with its palette, then deltas, a
  // packed delta and a repeat; the second part's palette (RGB565) puts the sign's light out;
  // the third flashes lightning by its palette and lights it again. A new palette colours
  // only the pixels a frame writes, so a frame that brings one codes every pixel.
  using datakit::AvxVideo;
  const AvxVideo videos[3][4] = {{AvxVideo::Rle, AvxVideo::Delta, AvxVideo::Rle, AvxVideo::Repeat},
                                 {AvxVideo::Rle, AvxVideo::Delta, AvxVideo::Repeat, AvxVideo::Delta},
                                 {AvxVideo::Rle, AvxVideo::Delta, AvxVideo::Rle, AvxVideo::Delta}};
  size_t frame = 0;
  for (int p = 0; p < 3; ++p) {
    datakit::AvxPart part;
    part.width = kFilmWidth;
    part.fps = kFilmFps;
    part.paletteKind = p == 1 ? 1 : 0;
    for (int k = 0; k < 4; ++k, ++frame) {
      datakit::AvxFrame f;
      f.video = videos[p][k];
      if (frame % 3 == 1) lit[(frame * 5) % lit.size()] = !lit[(frame * 5) % lit.size()];
      Index8 picture = NightStreet(lit);
      Rain(picture, int(frame));
      f.indices = std::move(picture.px);
      if (p == 0 && k == 0) f.palette = NightPalette(true, false);
      if (p == 1 && k == 0) f.palette = NightPalette(false, false);
      if (p == 2 && k == 0) f.palette = NightPalette(true, true);
      if (p == 2 && k == 1) f.palette = NightPalette(true, false);
      f.full = f.palette.has_value();
      f.sound = RainSound(frame, p == 2 && k == 0);
      part.frames.push_back(std::move(f));
    }
    film.parts.push_back(std::move(part));
  }
  return film;
}

std::vector<datakit::DlgRecord> NightSubtitles() {
  // Frame numbers count within a part: the first line over the first part's frames 1 to 3,
  // the second over frames 2 to 4, which a later part reaches.
  const char* lines[2] = {"The rain again. The city never sleeps.", "Somewhere out there, the letter's sender."};
  const uint16_t ranges[2][2] = {{1, 3}, {2, 4}};
  std::vector<datakit::DlgRecord> out;
  for (int i = 0; i < 2; ++i) {
    const int w = TextWidth(lines[i], 1) + 4;
    Canvas c(w + (w % 2), 18);
    c.Text(2, 2, lines[i], Rgb(250, 250, 240), Rgb(20, 20, 20), 1);
    datakit::DlgRecord r;
    r.first = ranges[i][0];
    r.last = ranges[i][1];
    r.w = uint16_t(c.width);
    r.h = uint16_t(c.height);
    r.x = uint16_t(320 - c.width / 2);
    r.y = 440;
    r.pixels = c.px;
    out.push_back(std::move(r));
  }
  return out;
}

datakit::AvxFilm OutroFilm() {
  datakit::AvxFilm film;
  for (size_t k = 0; k < 8; ++k) {
    const std::vector<int16_t> s = OutroSound(k);
    film.preRoll.insert(film.preRoll.end(), s.begin(), s.end());
  }
  // Twenty parts of three frames: the credits come in with part 4, the reel turns from part 7
  // and the sound fades over the last part. The pictures beside the film show where a frame
  // writes its transparent index, so the frames that should show them code every pixel: the
  // first of part 4 (the credits) and those of parts 8 to 18 (each reel phase); part 7's
  // frames are drawn without the key and stay small.
  constexpr int kParts = 20, kFramesEach = 3;
  size_t frame = 0;
  for (int p = 0; p < kParts; ++p) {
    datakit::AvxPart part;
    part.width = kFilmWidth;
    part.fps = kFilmFps;
    for (int k = 0; k < kFramesEach; ++k, ++frame) {
      datakit::AvxFrame f;
      f.full = frame == 0 || (p == 4 && k == 0) || (p >= 8 && p <= 18);
      f.video = f.full ? datakit::AvxVideo::Rle : datakit::AvxVideo::Delta;
      f.indices = OutroFrame(int(frame), kParts * kFramesEach).px;
      if (frame == 0) f.palette = OutroPalette();
      f.sound = OutroSound(frame);
      part.frames.push_back(std::move(f));
    }
    film.parts.push_back(std::move(part));
  }
  return film;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MovieFiles() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  out.emplace_back("NIGHT16.AVX", datakit::WriteAvxFilm(NightFilm()));
  out.emplace_back("NIGHT16.DLG", datakit::WriteDlgFile(NightSubtitles()));
  out.emplace_back("OUTRO16.AVX", datakit::WriteAvxFilm(OutroFilm()));
  out.emplace_back("credits.pbm", PackedPictureFile(CreditsPicture(), "credits.pbm"));
  for (int i = 0; i < 3; ++i) {
    const std::string name = "cykl" + std::to_string(i + 1) + ".bm";
    out.emplace_back(name, Picture8File(CyclePicture(i), name));
  }
  out.emplace_back("OUTRO16.BM", Picture16File(OutroBackground()));
  return out;
}

}  // namespace sample
