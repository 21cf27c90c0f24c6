// The front end's archive MENU.PAK (the logos, the menu background, the blinking car, the
// menu animation, the leaning pointer, the turning disc and the loading plaque) and the
// about box's files of the interface archive (its two pictures and the scrambled credits).
// Every file is checked against the place the game reads it into, so a picture drawn too big
// stops the build instead of the game.
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>
#include <string>

#include "datakit/text_writer.h"
#include "sample/build.h"

namespace sample {
namespace {

constexpr double kPi = std::numbers::pi;

void Add(datakit::PakLayout& pak, const std::string& name, std::vector<uint8_t> bytes, size_t limit) {
  if (bytes.size() > limit)
    throw std::runtime_error(name + " is " + std::to_string(bytes.size()) + " bytes, more than its " +
                             std::to_string(limit) + "-byte buffer");
  pak.entries.push_back(datakit::PakEntry(name, std::move(bytes)));
}

// ---------------------------------------------------------------- the menu screen

// Where the front end puts its pieces on the 640 x 480 menu screen.
constexpr int kCarX = 0, kCarY = 323, kCarW = 180, kCarH = 80;
constexpr int kAnimX = 309, kAnimY = 39, kAnimW = 160, kAnimH = 120;
constexpr int kAnimFrames = 12;

// The car parked at the kerb, its lamps lit or dark: the background holds it dark, the
// blinking picture lit, so that the lamps flash when the picture is shown and hidden.
Canvas Car(bool lit) {
  Canvas c(kCarW, kCarH);
  const uint16_t body = Rgb(120, 24, 30), dark = Rgb(40, 10, 14), glass = Rgb(60, 80, 110);
  c.Polygon({{6, 44}, {40, 40}, {60, 18}, {120, 16}, {146, 40}, {176, 46}, {176, 66}, {4, 66}}, body);
  c.Polygon({{66, 22}, {90, 21}, {90, 40}, {52, 40}}, glass);
  c.Polygon({{96, 21}, {118, 20}, {138, 40}, {96, 40}}, glass);
  c.Rect(4, 60, 172, 6, dark);
  for (double x : {38.0, 142.0}) {
    c.EllipseRim(x, 66, 13, 13, Rgb(30, 30, 34), Rgb(10, 10, 12));
    c.Ellipse(x, 66, 5, 5, Rgb(170, 170, 176));
  }
  c.Ellipse(172, 50, 4, 4, lit ? Rgb(255, 250, 200) : Rgb(110, 100, 70));  // head lamp
  c.Ellipse(6, 50, 3, 3, lit ? Rgb(255, 60, 40) : Rgb(90, 20, 20));        // rear lamp
  if (lit)
    for (int y = 44; y <= 56; ++y) c.Rect(177, y, 3, 1, Rgb(255, 240, 170));
  return c;
}

Canvas MenuBackground() {
  Canvas c(640, 480);
  c.VGradient(0, 0, 640, 330, Rgb(16, 18, 54), Rgb(90, 50, 80));
  for (int i = 0; i < 40; ++i) c.Set((i * 151 + 17) % 640, 4 + (i * 53) % 150, Rgb(250, 250, 220));
  c.Ellipse(580, 60, 22, 22, Rgb(246, 240, 210));
  c.Ellipse(570, 54, 20, 20, Rgb(40, 32, 70));
  // Roofs against the sky, windows here and there.
  const int roofs[][3] = {{0, 200, 90}, {90, 170, 70}, {160, 230, 120}, {480, 190, 90}, {570, 150, 70}};
  for (const auto& r : roofs) {
    c.Rect(r[0], r[1], r[2], 330 - r[1], Rgb(30, 26, 40));
    for (int y = r[1] + 12; y < 310; y += 26)
      for (int x = r[0] + 8; x + 12 < r[0] + r[2]; x += 22)
        c.Rect(x, y, 12, 14, ((x + y) / 22) % 3 == 0 ? Rgb(230, 190, 100) : Rgb(46, 42, 60));
  }
  // The hotel front the animation sits in: a dark board at the animation's place.
  c.Rect(kAnimX - 14, kAnimY - 14, kAnimW + 28, 330 - kAnimY + 14, Rgb(52, 40, 46));
  c.Rect(kAnimX - 4, kAnimY - 4, kAnimW + 8, kAnimH + 8, Rgb(20, 16, 20));
  for (int y = kAnimY + kAnimH + 24; y < 300; y += 30)
    for (int x = kAnimX + 6; x + 16 < kAnimX + kAnimW; x += 26)
      c.Rect(x, y, 16, 18, ((x / 26 + y / 30) % 4) == 0 ? Rgb(240, 200, 110) : Rgb(60, 50, 64));
  // The title, on the left.
  c.TextCentred(150, 40, "VOSK QUORVAN", Rgb(250, 224, 120), Rgb(40, 20, 10), 0);
  c.TextCentred(150, 70, "a sample case", Rgb(220, 210, 230), Rgb(30, 20, 40), 1);
  c.TextCentred(150, 90, "drawn and played by code", Rgb(200, 190, 210), Rgb(30, 20, 40), 1);
  // Pavement and road.
  c.Rect(0, 330, 640, 60, Rgb(110, 108, 112));
  c.Rect(0, 390, 640, 8, Rgb(160, 160, 156));
  c.Rect(0, 398, 640, 82, Rgb(44, 44, 52));
  for (int x = 10; x < 640; x += 80) c.Rect(x, 444, 44, 5, Rgb(220, 210, 140));
  c.Blit(Car(false), kCarX, kCarY);
  return c;
}

// The animation: the hotel's sign lighting its letters one by one, then dark again, as
// palette indices: 1 the board, 2 its rim, 3 a lit letter, 4 a dark one, 5 the glow.
std::vector<uint8_t> SignFrame(int lit) {
  std::vector<uint8_t> f(size_t(kAnimW) * kAnimH, 1);
  auto rect = [&](int x, int y, int w, int h, uint8_t v) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        if (i >= 0 && j >= 0 && i < kAnimW && j < kAnimH) f[size_t(j) * kAnimW + size_t(i)] = v;
  };
  rect(0, 0, kAnimW, 3, 2), rect(0, kAnimH - 3, kAnimW, 3, 2), rect(0, 0, 3, kAnimH, 2);
  rect(kAnimW - 3, 0, 3, kAnimH, 2);
  // Five letter blocks over two rows, each a frame with a bar that moves with the count.
  for (int k = 0; k < 10; ++k) {
    const int x = 14 + (k % 5) * 28, y = 20 + (k / 5) * 50;
    const uint8_t ink = k < lit ? 3 : 4;
    if (k < lit) rect(x - 2, y - 2, 24, 38, 5);
    rect(x, y, 20, 4, ink), rect(x, y + 30, 20, 4, ink), rect(x, y, 4, 34, ink);
    rect(x + 16, y + (k * 7) % 20, 4, 14, ink);
  }
  return f;
}

std::vector<uint8_t> WholeDelta(const std::vector<uint8_t>& pixels) {
  std::vector<datakit::DeltaRun> runs;
  for (size_t i = 0; i < pixels.size(); i += 255)
    runs.push_back({0, std::vector<uint8_t>(pixels.begin() + long(i),
                                            pixels.begin() + long(std::min(pixels.size(), i + 255)))});
  return datakit::WriteDeltaFrame(0, runs);
}

// D1.FLX: the palette, the first frame packed whole (RLE), then delta frames, with one chunk
// of a type the menu does not use among them.
std::vector<uint8_t> MenuAnimation() {
  datakit::Palette256 palette{};
  palette[1] = Rgb(26, 20, 30);
  palette[2] = Rgb(120, 96, 80);
  palette[3] = Rgb(255, 80, 160);
  palette[4] = Rgb(70, 40, 60);
  palette[5] = Rgb(120, 40, 90);
  std::vector<datakit::FlxChunkBytes> chunks = {datakit::FlxPaletteChunk(palette)};
  std::vector<uint8_t> shown = SignFrame(0);
  chunks.push_back(datakit::FlxRleChunk(datakit::WriteRleFrame(WholeDelta(shown))));
  for (int k = 1; k < kAnimFrames; ++k) {
    const std::vector<uint8_t> next = SignFrame(k <= 10 ? k : 0);
    chunks.push_back(datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(shown, next)));
    shown = next;
    if (k == 5) chunks.push_back(datakit::FlxRawChunk(9, {'S', 'A', 'M', 'P', 'L', 'E'}));
  }
  datakit::FlxHeader header;
  header.width = kAnimW;
  header.height = kAnimH;
  std::vector<uint8_t> out = datakit::WriteFlxStream(header, chunks);
  // A delta chunk's frame reads two bytes past the chunk: the last one's closing pair.
  out.push_back(0);
  out.push_back(0);
  return out;
}

// The pointer, an arrow whose tip stays at (10, 1) while it leans: lean 0 far left, 4
// upright, 8 far right.
Canvas Pointer(int lean) {
  Canvas c(21, 22);
  const double a = (lean - 4) * 7.0 * kPi / 180.0;
  const Pt tip{10.5, 1};
  auto at = [&](double x, double y) {  // a point of the upright arrow, turned round the tip
    return Pt{tip.x + x * std::cos(a) - y * std::sin(a), tip.y + x * std::sin(a) + y * std::cos(a)};
  };
  c.PolygonRim({at(0, 0), at(7, 11), at(2.5, 10), at(2.5, 19), at(-2.5, 19), at(-2.5, 10), at(-7, 11)},
               Rgb(250, 236, 170), Rgb(40, 26, 10));
  return c;
}

// A disc turning, one phase of 40.
Canvas Disc(int phase) {
  Canvas c(28, 28);
  c.EllipseRim(13.5, 13.5, 13.5, 13.5, Rgb(196, 200, 210), Rgb(90, 94, 110));
  const double a = phase * 2 * kPi / 40;
  c.Line(13.5, 13.5, 13.5 + 11 * std::cos(a), 13.5 + 11 * std::sin(a), 2, Rgb(240, 200, 250));
  c.Ellipse(13.5, 13.5, 3, 3, Rgb(30, 30, 40));
  return c;
}

Canvas LoadingPlaque() {
  Canvas c(210, 60);
  c.Rect(0, 0, 210, 60, Rgb(30, 40, 90));
  c.Frame(0, 0, 210, 60, Rgb(250, 224, 120), 3);
  c.TextCentred(105, 18, "LOADING...", Rgb(250, 250, 250), Rgb(10, 10, 30), 0);
  return c;
}

// The title cards shown before the menu.
Canvas Logo(const std::string& top, const std::string& big, const std::string& below, uint16_t from,
            uint16_t to) {
  Canvas c(640, 480);
  c.VGradient(0, 0, 640, 480, from, to);
  c.Frame(40, 40, 560, 400, Rgb(250, 240, 200), 2);
  c.TextCentred(320, 170, top, Rgb(220, 220, 230), Rgb(20, 20, 30), 1);
  c.TextCentred(320, 220, big, Rgb(250, 230, 140), Rgb(30, 20, 10), 0);
  c.TextCentred(320, 270, below, Rgb(220, 220, 230), Rgb(20, 20, 30), 1);
  return c;
}

// ---------------------------------------------------------------- the about box

Canvas AboutTitle() {
  Canvas c(380, 70);
  c.VGradient(0, 0, 380, 70, Rgb(40, 30, 70), Rgb(90, 60, 110));
  c.Frame(0, 0, 380, 70, Rgb(250, 224, 120), 2);
  c.TextCentred(190, 14, "VOSK QUORVAN", Rgb(250, 224, 120), Rgb(30, 20, 10), 0);
  c.TextCentred(190, 44, "private investigations", Rgb(230, 226, 240), Rgb(30, 20, 40), 1);
  return c;
}

Canvas AboutNote() {
  Canvas c(300, 28);
  c.Rect(0, 0, 300, 28, Rgb(30, 30, 44));
  c.TextCentred(150, 8, "a sample game, made by code", Rgb(210, 210, 220), Rgb(10, 10, 20), 1);
  return c;
}

// The credits, as the scroller reads them: a line of at most 41 bytes, its first byte '='
// for the big font, its second '1' for yellow or '!' (small font only) for a pause; the
// text from the third byte must fit the scroller's 400 pixels. Checked here, so that a
// line too long is not cut short in the game.
std::string CheckedCredits() {
  const std::string_view text = SourceText("TEKST.COD");
  int pauses = 0;
  size_t i = 0, number = 0;
  while (i < text.size()) {
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 14) ++i;
    const size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 14) ++i;
    if (i == start) break;
    ++number;
    const std::string line(text.substr(start, i - start));
    const std::string where = "TEKST.COD line " + std::to_string(number) + ": ";
    if (line.size() > 41) throw std::runtime_error(where + "longer than 41 bytes");
    if (line.size() < 3) throw std::runtime_error(where + "no text after its two control bytes");
    const int font = line[0] == '=' ? 0 : 1;
    if (line[1] == '!' && font == 1) ++pauses;
    if (TextWidth(line.substr(2), font) > 400) throw std::runtime_error(where + "wider than the scroller");
  }
  if (pauses != 1) throw std::runtime_error("TEKST.COD: not one pause line");
  return std::string(text);
}

}  // namespace

std::vector<TitleCard> TitleCards() {
  return {{"LOGOQX.BM", "a sample game", "MADE BY CODE", "every picture drawn, every sound synthesised"},
          {"LOGO.BM", "the case of", "VOSK QUORVAN", "a point-and-click sample"},
          {"LOGOKZ.BM", "built for this project", "THE SAMPLE FOLDER", "an office, a street, films and voices"}};
}

datakit::PakLayout MenuArchive() {
  datakit::PakLayout pak;
  // The logos and the background fill the logo picture and the screen picture; the car, the
  // loading plaque and the animation's frame picture fill static buffers.
  constexpr size_t kFullScreen = 614404, kFramePicture = 66000, kAnimationFile = 830000;
  Add(pak, "VOSK2.BM", Picture16File(MenuBackground()), kFullScreen);
  Add(pak, "_SAMOCH1.BM", Picture16File(Car(true)), kSampleCarBytes);
  if (size_t(kAnimW) * kAnimH * 2 + 4 > kFramePicture) throw std::runtime_error("D1.FLX: frames too big");
  Add(pak, "D1.FLX", MenuAnimation(), kAnimationFile);
  for (int k = 0; k <= 8; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "WSK%02d.BM", k);
    Add(pak, name, Picture16File(Pointer(k)), 1000);
  }
  for (int k = 0; k < 40; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "CD%02d.BM", k);
    Add(pak, name, Picture16File(Disc(k)), 1800);
  }
  Add(pak, "LADEN.BM", Picture16File(LoadingPlaque()), kSampleLoadingBytes);
  const uint16_t shades[3][2] = {{Rgb(20, 30, 60), Rgb(60, 90, 140)},
                                  {Rgb(50, 20, 30), Rgb(120, 60, 50)},
                                  {Rgb(20, 50, 30), Rgb(70, 120, 80)}};
  const std::vector<TitleCard> cards = TitleCards();
  for (size_t k = 0; k < cards.size() && k < std::size(shades); ++k)
    Add(pak, cards[k].file,
        Picture16File(Logo(cards[k].top, cards[k].big, cards[k].below, shades[k][0], shades[k][1])), kFullScreen);
  return pak;
}

void AddAboutBox(datakit::PakLayout& pak) {
  Add(pak, "VOSBM.BM", Picture16File(AboutTitle()), 78000);
  Add(pak, "COPBM.BM", Picture16File(AboutNote()), 20000);
  const std::string credits = CheckedCredits();
  if (credits.size() > 24000) throw std::runtime_error("TEKST.COD is more than 24,000 bytes");
  pak.entries.push_back(datakit::ScrambledTextEntry("TEKST.COD", credits));
}

}  // namespace sample
