// The canvas and its shapes, text in the game's fonts, and the 8-bit conversion.
#include "sample/art.h"

#include <map>
#include <stdexcept>

#include "graphics/fonts.h"

namespace sample {

uint16_t Rgb(int r, int g, int b) {
  r = std::clamp(r, 0, 255);
  g = std::clamp(g, 0, 255);
  b = std::clamp(b, 0, 255);
  const uint16_t c = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return c ? c : uint16_t(0x0821);
}

namespace {
void Channels(uint16_t c, int& r, int& g, int& b) {
  r = ((c >> 11) & 31) * 255 / 31;
  g = ((c >> 5) & 63) * 255 / 63;
  b = (c & 31) * 255 / 31;
}
}  // namespace

uint16_t Shade(uint16_t colour, double f) {
  int r, g, b;
  Channels(colour, r, g, b);
  return Rgb(int(r * f), int(g * f), int(b * f));
}

uint16_t Mix(uint16_t a, uint16_t b, double t) {
  int r0, g0, b0, r1, g1, b1;
  Channels(a, r0, g0, b0);
  Channels(b, r1, g1, b1);
  return Rgb(int(r0 + (r1 - r0) * t + 0.5), int(g0 + (g1 - g0) * t + 0.5), int(b0 + (b1 - b0) * t + 0.5));
}

double SegmentDistance(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

bool InPolygon(const std::vector<Pt>& pts, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
    const Pt& a = pts[i];
    const Pt& b = pts[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}

Box PolygonBox(const std::vector<Pt>& pts) {
  Box b{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
  for (const Pt& p : pts) {
    b.x0 = std::min(b.x0, int(std::floor(p.x)));
    b.y0 = std::min(b.y0, int(std::floor(p.y)));
    b.x1 = std::max(b.x1, int(std::ceil(p.x)) + 1);
    b.y1 = std::max(b.y1, int(std::ceil(p.y)) + 1);
  }
  return b;
}

namespace {
Box EllipseBox(double cx, double cy, double rx, double ry) {
  return {int(std::floor(cx - rx)) - 1, int(std::floor(cy - ry)) - 1, int(std::ceil(cx + rx)) + 2,
          int(std::ceil(cy + ry)) + 2};
}
Box LineBox(double x0, double y0, double x1, double y1, double r) {
  return {int(std::floor(std::min(x0, x1) - r)) - 1, int(std::floor(std::min(y0, y1) - r)) - 1,
          int(std::ceil(std::max(x0, x1) + r)) + 2, int(std::ceil(std::max(y0, y1) + r)) + 2};
}
auto InEllipse(double cx, double cy, double rx, double ry) {
  return [=](double x, double y) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  };
}
auto InLine(double x0, double y0, double x1, double y1, double r) {
  return [=](double x, double y) { return SegmentDistance({x, y}, {x0, y0}, {x1, y1}) <= r; };
}
}  // namespace

void Canvas::Rect(int x, int y, int w, int h, uint16_t c) {
  for (int j = std::max(0, y); j < std::min(height, y + h); ++j)
    for (int i = std::max(0, x); i < std::min(width, x + w); ++i)
      px[size_t(j) * size_t(width) + size_t(i)] = c;
}

void Canvas::Frame(int x, int y, int w, int h, uint16_t c, int t) {
  Rect(x, y, w, t, c);
  Rect(x, y + h - t, w, t, c);
  Rect(x, y, t, h, c);
  Rect(x + w - t, y, t, h, c);
}

void Canvas::VGradient(int x, int y, int w, int h, uint16_t top, uint16_t bottom) {
  for (int j = 0; j < h; ++j) Rect(x, y + j, w, 1, Mix(top, bottom, h > 1 ? double(j) / (h - 1) : 0));
}

void Canvas::Ellipse(double cx, double cy, double rx, double ry, uint16_t c) {
  Shape(EllipseBox(cx, cy, rx, ry), InEllipse(cx, cy, rx, ry), c, c);
}

void Canvas::Ring(double cx, double cy, double r0, double r1, uint16_t c) {
  Shape(
      EllipseBox(cx, cy, r1, r1),
      [=](double x, double y) {
        const double d = std::hypot(x - cx, y - cy);
        return d >= r0 && d <= r1;
      },
      c, c);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double r, uint16_t c) {
  Shape(LineBox(x0, y0, x1, y1, r), InLine(x0, y0, x1, y1, r), c, c);
}

void Canvas::Polygon(const std::vector<Pt>& points, uint16_t c) {
  Shape(
      PolygonBox(points), [&](double x, double y) { return InPolygon(points, x, y); }, c, c);
}

void Canvas::EllipseRim(double cx, double cy, double rx, double ry, uint16_t fill, uint16_t edge) {
  Shape(EllipseBox(cx, cy, rx, ry), InEllipse(cx, cy, rx, ry), fill, edge);
}

void Canvas::LineRim(double x0, double y0, double x1, double y1, double r, uint16_t fill, uint16_t edge) {
  Shape(LineBox(x0, y0, x1, y1, r), InLine(x0, y0, x1, y1, r), fill, edge);
}

void Canvas::PolygonRim(const std::vector<Pt>& points, uint16_t fill, uint16_t edge) {
  Shape(
      PolygonBox(points), [&](double x, double y) { return InPolygon(points, x, y); }, fill, edge);
}

int TextWidth(const std::string& text, int font) { return FontTextWidth(int16_t(font), text.c_str()); }

int Canvas::Text(int x, int y, const std::string& text, uint16_t body, uint16_t outline, int font) {
  if (width > 0 && height > 0)
    DrawFontText(int16_t(x), int16_t(y), outline, body, uint16_t(width), int16_t(font), text.c_str(),
                 px.data(), uint16_t(height));
  return TextWidth(text, font);
}

int Canvas::TextCentred(int cx, int y, const std::string& text, uint16_t body, uint16_t outline, int font) {
  return Text(cx - TextWidth(text, font) / 2, y, text, body, outline, font);
}

void Canvas::Outline(uint16_t c) {
  std::vector<uint16_t> out = px;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (Get(x, y)) continue;
      if (Get(x - 1, y) || Get(x + 1, y) || Get(x, y - 1) || Get(x, y + 1))
        out[size_t(y) * size_t(width) + size_t(x)] = c;
    }
  px.swap(out);
}

void Canvas::Blit(const Canvas& src, int x, int y) {
  for (int j = 0; j < src.height; ++j)
    for (int i = 0; i < src.width; ++i)
      if (uint16_t c = src.Get(i, j)) Set(x + i, y + j, c);
}

Canvas Canvas::Crop(int x, int y, int w, int h) const {
  Canvas out(w, h);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) out.Set(i, j, Get(x + i, y + j));
  return out;
}

Box Canvas::OpaqueBox() const {
  Box b{width, height, 0, 0};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (Get(x, y)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x + 1);
        b.y1 = std::max(b.y1, y + 1);
      }
  return b;
}

IndexedPicture ToIndexed(const Canvas& c, const std::string& name) {
  IndexedPicture out;
  out.width = uint16_t(c.width);
  out.height = uint16_t(c.height);
  out.pixels.reserve(c.px.size());
  std::map<uint16_t, uint8_t> index;
  size_t used = 1;
  for (uint16_t colour : c.px) {
    if (colour == 0) {
      out.pixels.push_back(0);
      continue;
    }
    auto it = index.find(colour);
    if (it == index.end()) {
      if (used >= out.palette.size()) throw std::invalid_argument(name + ": more than 127 colours");
      out.palette[used] = colour;
      it = index.emplace(colour, uint8_t(used++)).first;
    }
    out.pixels.push_back(uint8_t(2 * it->second));
  }
  return out;
}

std::vector<uint8_t> PackedPictureFile(const Canvas& c, const std::string& name) {
  const IndexedPicture p = ToIndexed(c, name);
  return datakit::WritePackedPicture8(p.width, p.height, p.palette, p.pixels);
}

std::vector<uint8_t> Picture16File(const Canvas& c) {
  return datakit::WritePicture16(uint16_t(c.width), uint16_t(c.height), c.px);
}

}  // namespace sample
