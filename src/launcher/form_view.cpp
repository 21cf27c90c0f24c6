// The launcher's picture: the form drawn with the game's primitives, its small font and the
// toolkit's control frames, as the system's dialogs look.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <string>

#include "graphics/fonts.h"
#include "launcher/launcher.h"
#include "ui/gui.h"

namespace {

constexpr uint16_t kFace = 0xC618;       // button face, 192 grey
constexpr uint16_t kFaceLight = 0xE71C;  // a button before its frame darkens it
constexpr uint16_t kBlack = 0x0000, kWhite = 0xFFFF, kGrey = 0x8410;
constexpr int16_t kSmall = 1;  // SmallFont
constexpr int16_t kBig = 0;    // BigFont
constexpr int32_t kBoxSize = 13;

uint16_t Rgb(int32_t r, int32_t g, int32_t b) {
  auto clamp = [](int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
  return uint16_t(((clamp(r) >> 3) << 11) | ((clamp(g) >> 2) << 5) | (clamp(b) >> 3));
}

struct Canvas {
  FormPicture& p;
  uint16_t* At(int32_t x, int32_t y) { return &p[size_t(y) * kFormWidth + size_t(x)]; }
  void Put(int32_t x, int32_t y, uint16_t c) {
    if (x >= 0 && y >= 0 && x < kFormWidth && y < kFormHeight) *At(x, y) = c;
  }
  void Fill(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t c) {
    for (int32_t j = 0; j < h; ++j)
      for (int32_t i = 0; i < w; ++i) Put(x + i, y + j, c);
  }
  void Row(int32_t x, int32_t y, int32_t w, uint16_t c) { Fill(x, y, w, 1, c); }
  void Column(int32_t x, int32_t y, int32_t h, uint16_t c) { Fill(x, y, 1, h, c); }
};

// The caption without its "&" marks, and where the underlined letter lies in it.
struct Caption {
  std::string text;
  int32_t underline = -1;  // index into text
};

Caption ParseCaption(const std::string& s) {
  Caption c;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      ++i;
      if (s[i] != '&' && c.underline < 0) c.underline = int32_t(c.text.size());
    }
    c.text += s[i];
  }
  return c;
}

// Captions show the letters' bodies only, packed close: the font's outlines make dialog
// text too heavy and too wide for the controls.
std::string Packed(const std::string& text) { return "/0" + text; }

int32_t TextWidth(const std::string& text) {
  return text.empty() ? 0 : int32_t(FontTextWidth(kSmall, Packed(text).c_str())) - 2;
}

// The height of a letter without a descender: where the letters' base line lies.
int32_t BaseLine() { return FontGlyph(FontByNumber(kSmall), 'A').Height; }

void Text(Canvas& cv, int32_t x, int32_t y, const Caption& c, uint16_t colour) {
  // Drawn with marks into a strip first; the bodies' pixels (2) take the colour.
  constexpr uint16_t kRows = 32;
  static uint16_t strip[size_t(kFormWidth) * kRows];
  std::fill(std::begin(strip), std::end(strip), uint16_t(0));
  DrawFontText(0, 0, 1, 2, kFormWidth, kSmall, Packed(c.text).c_str(), strip, kRows);
  for (int32_t j = 0; j < kRows; ++j)
    for (int32_t i = 0; i < kFormWidth; ++i)
      if (strip[size_t(j) * kFormWidth + size_t(i)] == 2) cv.Put(x - 1 + i, y + j, colour);
  if (c.underline < 0) return;
  const std::string before = c.text.substr(0, size_t(c.underline));
  const int32_t ux =
      x + (before.empty() ? 0 : int32_t(FontTextWidth(kSmall, Packed(before).c_str())));
  const GlyphInfo g =
      FontGlyph(FontByNumber(kSmall), static_cast<uint8_t>(c.text[size_t(c.underline)]));
  // Under the letter's body, which lies inside its outline.
  cv.Row(ux, y + BaseLine(), g.Width > 2 ? g.Width - 2 : g.Width, colour);
}

// A disabled control's text: grey, embossed over a white copy.
void ControlText(Canvas& cv, int32_t x, int32_t y, const Caption& c, bool enabled) {
  if (enabled) {
    Text(cv, x, y, c, kBlack);
    return;
  }
  Text(cv, x + 1, y + 1, c, kWhite);
  Text(cv, x, y, c, kGrey);
}

void DrawButton(Canvas& cv, const LauncherButton& b, bool pressed) {
  cv.Fill(b.left, b.top, b.width, b.height, kFaceLight);
  uint16_t* first = cv.At(b.left, b.top);
  if (pressed)
    DrawControlFramePressed(uint16_t(b.width), uint16_t(b.height), 1, kFormWidth, first);
  else
    DrawControlFrame(uint16_t(b.width), uint16_t(b.height), 1, kFormWidth, first);
  const Caption c = ParseCaption(b.caption);
  const int32_t shift = pressed ? 1 : 0;
  const int32_t x = b.left + (b.width - TextWidth(c.text)) / 2 + shift;
  const int32_t y = b.top + (b.height - BaseLine()) / 2 + shift;
  ControlText(cv, x, y, c, b.enabled);
}

void DrawCheckBox(Canvas& cv, const LauncherCheckBox& box, bool pressed) {
  const int32_t bx = box.left, by = box.top + (box.height - kBoxSize) / 2;
  // Sunken: grey and black above and to the left, white and face below and to the right.
  cv.Row(bx, by, kBoxSize - 1, kGrey);
  cv.Column(bx, by, kBoxSize - 1, kGrey);
  cv.Row(bx + 1, by + 1, kBoxSize - 3, kBlack);
  cv.Column(bx + 1, by + 1, kBoxSize - 3, kBlack);
  cv.Row(bx, by + kBoxSize - 1, kBoxSize, kWhite);
  cv.Column(bx + kBoxSize - 1, by, kBoxSize, kWhite);
  cv.Row(bx + 1, by + kBoxSize - 2, kBoxSize - 2, kFace);
  cv.Column(bx + kBoxSize - 2, by + 1, kBoxSize - 2, kFace);
  // The inside shows face colour while the box is held or cannot be used.
  cv.Fill(bx + 2, by + 2, kBoxSize - 4, kBoxSize - 4, (box.enabled && !pressed) ? kWhite : kFace);
  if (box.checked) {
    static constexpr const char* kTick[7] = {"......X", ".....XX", "X...XXX", "XX.XXX.",
                                             "XXXXX..", ".XXX...", "..X...."};
    const uint16_t colour = box.enabled ? kBlack : kGrey;
    for (int32_t j = 0; j < 7; ++j)
      for (int32_t i = 0; i < 7; ++i)
        if (kTick[j][i] == 'X') cv.Put(bx + 3 + i, by + 3 + j, colour);
  }
  const Caption c = ParseCaption(box.caption);
  ControlText(cv, bx + kBoxSize + 4, box.top + (box.height - BaseLine()) / 2, c, box.enabled);
}

void Centred(Canvas& cv, const LauncherControl& area, int32_t y, int16_t font, const char* text,
             uint16_t outline, uint16_t body) {
  const int32_t w = int32_t(FontTextWidth(font, text)) - 1;
  const int32_t x = area.left + (area.width - w) / 2;
  DrawFontText(int16_t(x), int16_t(y), outline, body, kFormWidth, font, text, cv.p.data(),
               kFormHeight);
}

// The picture beside the buttons, drawn here: a dusk sky over a moon and dark hills.
void DrawImage(Canvas& cv, const LauncherControl& im) {
  for (int32_t j = 0; j < im.height; ++j) {
    const int32_t t = j * 255 / (im.height - 1);
    cv.Row(im.left, im.top + j, im.width, Rgb(20 + t * 3 / 4, 24 + t / 3, 90 - t / 4));
  }
  const int32_t mx = im.left + im.width * 3 / 4, my = im.top + 84, r = 14;
  for (int32_t j = -r; j <= r; ++j)
    for (int32_t i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) cv.Put(mx + i, my + j, Rgb(236, 228, 196));
  for (int32_t i = 0; i < im.width; ++i) {
    const double x = double(i) / im.width;
    const int32_t ridge = int32_t(im.height * (0.72 + 0.07 * std::sin(x * 9.0) +
                                               0.04 * std::sin(x * 23.0 + 1.0)));
    cv.Column(im.left + i, im.top + ridge, im.height - ridge, Rgb(16, 22, 28));
  }
  const char* title = "Vosk Quorvan";
  const int16_t font = FontTextWidth(kBig, title) + 8 <= im.width ? kBig : kSmall;
  Centred(cv, im, im.top + 14, font, title, kBlack, kWhite);
  Centred(cv, im, im.top + 14 + FontGlyph(FontByNumber(font), 'A').Height + 8, kSmall,
          "Demo Episode I", Rgb(40, 24, 48), Rgb(236, 228, 196));
}

}  // namespace

void DrawForm(FormPicture& picture) {
  Canvas cv{picture};
  picture.fill(kFace);
  DrawImage(cv, FMain.Image1);
  auto held = [](Pressed which) { return FMain.pressed == which && FMain.pressInside; };
  if (FMain.Button1.visible) DrawButton(cv, FMain.Button1, held(Pressed::Button1));
  if (FMain.Button2.visible) DrawButton(cv, FMain.Button2, held(Pressed::Button2));
  if (FMain.CheckBox1.visible) DrawCheckBox(cv, FMain.CheckBox1, held(Pressed::CheckBox1));
  if (FMain.CheckBox2.visible) DrawCheckBox(cv, FMain.CheckBox2, false);
}
