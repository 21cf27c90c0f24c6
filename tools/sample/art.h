// The sample game's drawing kit: an RGB565 canvas (0 is the transparent key) with filled
// shapes, shapes with a darker rim, gradients, the game's own fonts and the conversion to the
// 8-bit pictures the game reads; and the figure and face drawers shared by the hero, the
// persons and the talking heads.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"

namespace sample {

// 8-bit channels to RGB565. Never 0, which every picture format reads as "no pixel".
uint16_t Rgb(int r, int g, int b);
// Each channel times f (clamped), still never 0.
uint16_t Shade(uint16_t colour, double f);
// From a (t = 0) to b (t = 1).
uint16_t Mix(uint16_t a, uint16_t b, double t);

struct Pt {
  double x = 0, y = 0;
};

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 past the end
};

struct Canvas {
  int width = 0, height = 0;
  std::vector<uint16_t> px;

  Canvas() = default;
  Canvas(int w, int h, uint16_t fill = 0) : width(w), height(h), px(size_t(w) * size_t(h), fill) {}

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint16_t Get(int x, int y) const { return Inside(x, y) ? px[size_t(y) * size_t(width) + size_t(x)] : 0; }
  void Set(int x, int y, uint16_t c) {
    if (Inside(x, y)) px[size_t(y) * size_t(width) + size_t(x)] = c;
  }

  void Rect(int x, int y, int w, int h, uint16_t c);
  void Frame(int x, int y, int w, int h, uint16_t c, int thickness = 1);
  void VGradient(int x, int y, int w, int h, uint16_t top, uint16_t bottom);
  void Ellipse(double cx, double cy, double rx, double ry, uint16_t c);
  void Ring(double cx, double cy, double r0, double r1, uint16_t c);
  // A segment with round ends, r pixels either side of it.
  void Line(double x0, double y0, double x1, double y1, double r, uint16_t c);
  void Polygon(const std::vector<Pt>& points, uint16_t c);

  // The same shapes with a one-pixel rim in `edge` on their inside border.
  void EllipseRim(double cx, double cy, double rx, double ry, uint16_t fill, uint16_t edge);
  void LineRim(double x0, double y0, double x1, double y1, double r, uint16_t fill, uint16_t edge);
  void PolygonRim(const std::vector<Pt>& points, uint16_t fill, uint16_t edge);

  // Text in the game's font (0 big, 1 small): glyph outline pixels in `outline`, the body in
  // `body`. Returns the width drawn.
  int Text(int x, int y, const std::string& text, uint16_t body, uint16_t outline, int font);
  // Centred on cx.
  int TextCentred(int cx, int y, const std::string& text, uint16_t body, uint16_t outline, int font);

  // Every transparent pixel that touches an opaque one (4-neighbours) becomes `c`.
  void Outline(uint16_t c);
  // src over this canvas at (x, y), its transparent pixels skipped.
  void Blit(const Canvas& src, int x, int y);
  Canvas Crop(int x, int y, int w, int h) const;
  // The smallest box holding every opaque pixel; empty (x1 <= x0) for a blank canvas.
  Box OpaqueBox() const;

  // Fills where inside(x + 0.5, y + 0.5) holds within the box, with the rim pixels (those
  // with a neighbour outside) in `edge`.
  template <class Inside>
  void Shape(Box box, Inside inside, uint16_t fill, uint16_t edge);
};

int TextWidth(const std::string& text, int font);

// The distance from p to the segment a-b.
double SegmentDistance(Pt p, Pt a, Pt b);
// Even-odd inside test.
bool InPolygon(const std::vector<Pt>& points, double x, double y);
Box PolygonBox(const std::vector<Pt>& points);

template <class InsideFn>
void Canvas::Shape(Box box, InsideFn inside, uint16_t fill, uint16_t edge) {
  box.x0 = std::max(box.x0, 0);
  box.y0 = std::max(box.y0, 0);
  box.x1 = std::min(box.x1, width);
  box.y1 = std::min(box.y1, height);
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
  // One test per pixel into a mask with a border of "outside", then the rim from the mask.
  const int w = box.x1 - box.x0 + 2, h = box.y1 - box.y0 + 2;
  std::vector<uint8_t> mask(size_t(w) * size_t(h), 0);
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x)
      mask[size_t(y - box.y0 + 1) * size_t(w) + size_t(x - box.x0 + 1)] = inside(x + 0.5, y + 0.5) ? 1 : 0;
  for (int j = 1; j < h - 1; ++j)
    for (int i = 1; i < w - 1; ++i) {
      const size_t at = size_t(j) * size_t(w) + size_t(i);
      if (!mask[at]) continue;
      const bool rim = !mask[at - 1] || !mask[at + 1] || !mask[at - size_t(w)] || !mask[at + size_t(w)];
      Set(box.x0 + i - 1, box.y0 + j - 1, rim ? edge : fill);
    }
}

// ---------------------------------------------------------------- 8-bit pictures

struct IndexedPicture {
  uint16_t width = 0, height = 0;
  datakit::Palette128 palette{};
  std::vector<uint8_t> pixels;  // even bytes: 2 x palette entry
};
// The canvas's colours as a palette (entry 0 the transparent key). Throws when it holds more
// than 127 colours.
IndexedPicture ToIndexed(const Canvas& c, const std::string& name);
std::vector<uint8_t> PackedPictureFile(const Canvas& c, const std::string& name);
std::vector<uint8_t> Picture16File(const Canvas& c);

// ---------------------------------------------------------------- figures

// What a figure wears.
struct Outfit {
  uint16_t skin = 0, hair = 0, coat = 0, trousers = 0, shoes = 0;
  uint16_t hat = 0;                          // 0: bare head
  uint16_t hatBand = 0, shirt = 0, tie = 0;  // tie 0: none
  bool longHair = false;
  double hemDrop = 95;  // the coat's hem above the ground, at full height
};
Outfit HeroOutfit();
Outfit SecondOutfit();  // the hero's other costume: a uniform
Outfit WomanOutfit();
Outfit PasserbyOutfit();

// How it stands. Angles: 0 faces the viewer, 90 faces left, 180 away, 270 right.
struct Pose {
  double angle = 0;
  double walk = -1;       // the walk cycle's phase 0..1; negative: standing
  double raiseRight = 0;  // 0 hanging .. 1 the hand at the head
  double raiseLeft = 0;
  double reachRight = 0;  // 0 .. 1 the right forearm held forward (coin, gun)
  bool gun = false;       // a pistol in the right hand
  double coin = -1;       // a coin above the right hand, this high; negative: none
  double height = 256;    // ground to the top of the head (or the hat)
};

// Draws the figure with its feet's ground point at (gx, gy).
void DrawFigure(Canvas& c, double gx, double gy, const Outfit& outfit, const Pose& pose);

// A figure alone in a canvas cut to its size, with the ground point's place in it.
struct FigureFrame {
  Canvas picture;
  int anchorX = 0, anchorY = 0;
};
FigureFrame RenderFigure(const Outfit& outfit, const Pose& pose);
// The same with the anchor fixed by the game: the picture is cut so that the ground point
// lies at (anchorX, anchorY); a figure reaching past the left edge is moved right within it.
FigureFrame RenderFigureAt(const Outfit& outfit, const Pose& pose, int anchorX, int anchorY);

// A talking head in three-quarter view: the face, and the eye and mouth pictures that the
// game lays over it at the given places (measured in the face picture, which fills the
// portrait's frame).
struct FaceLook {
  uint16_t skin = 0, hair = 0, hat = 0, hatBand = 0, collar = 0, coat = 0;
  bool longHair = false;
};
FaceLook HeroFace();
FaceLook SecondFace();
FaceLook WomanFace();
FaceLook PasserbyFace();
// The inside of the 132 x 132 portrait's 2-pixel frame, and the eye and mouth pictures' sizes.
constexpr int kFaceSize = 128;
constexpr int kEyesWidth = 20, kEyesHeight = 8, kMouthWidth = 20, kMouthHeight = 10;
// The face picture, kFaceSize square, with the open eyes (eye picture 0) at eyeX/eyeY and the
// shut mouth (mouth picture 0) at mouthX/mouthY.
Canvas DrawFace(const FaceLook& look, int eyeX, int eyeY, int mouthX, int mouthY);
// The whites of the eyes, and the lips of a face.
uint16_t EyeWhite();
uint16_t Lips(const FaceLook& look);
// Eye picture n: 0 open, 1 half shut, 2 shut; w x h.
Canvas DrawEyes(const FaceLook& look, int n, int w, int h);
// Mouth picture n: 0 shut .. 4 wide open; w x h.
Canvas DrawMouth(const FaceLook& look, int n, int w, int h);

}  // namespace sample
