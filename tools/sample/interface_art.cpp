// The pictures of the interface archive: the busy clock, the pointer and every verb's cursor
// frames, the play screen's bars and buttons, the strip, the sliders, the aim wheel and its
// highlights, the hero's talking heads and shadows, the window-film frames.
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "sample/build.h"

namespace sample {
namespace {

// Paints the interface pictures as shapes, strokes and text on 16-bit canvases. PaintInterface is
// the way in: it picks a painter by the entry's group and name, passes the entry's index on as the
// animation frame where the picture moves, and copies the finished canvas to the output. Some
// painters scale their shape to the canvas they get, while others work in fixed pixel positions
// and need a canvas of a set size, which either the dispatcher or the painter itself creates. The
// wheel and its highlights share one table of chamber boxes, so the two must change together.
// Entries that match no case go to datakit's own painter.
constexpr double kPi = std::numbers::pi;

const uint16_t kInk = Rgb(24, 20, 18);
const uint16_t kWhite = Rgb(248, 248, 244);
const uint16_t kYellow = Rgb(250, 210, 60);
const uint16_t kOrange = Rgb(236, 140, 40);
const uint16_t kSkin = Rgb(232, 184, 148);
const uint16_t kMetal = Rgb(150, 156, 166);

// Since y grows downward, a positive angle turns clockwise on screen: (1, 0) turned 90 degrees
// about the origin lands on (0, 1), below it.
Pt Rotate(Pt p, Pt about, double degrees) {
  const double a = degrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  const double dx = p.x - about.x, dy = p.y - about.y;
  return {about.x + dx * c - dy * s, about.y + dx * s + dy * c};
}

// Turns, then scales about the same point, then moves, so `move` is in final pixels and is neither
// turned nor scaled. The points come by value, which leaves the caller's shape as it was.
std::vector<Pt> Transform(std::vector<Pt> pts, Pt about, double degrees, double scale = 1, Pt move = {}) {
  for (Pt& p : pts) {
    p = Rotate(p, about, degrees);
    p.x = about.x + (p.x - about.x) * scale + move.x;
    p.y = about.y + (p.y - about.y) * scale + move.y;
  }
  return pts;
}

// The classic arrow, its tip at (0, 0), pointing up and a little left.
std::vector<Pt> ArrowShape(double s) {
  // At scale 1 the shape spans 12 by 18 pixels; VerbIcon centres it by those two numbers.
  return {{0, 0},
          {0, 15 * s},
          {4 * s, 11.5 * s},
          {7 * s, 18 * s},
          {10 * s, 16.8 * s},
          {7 * s, 10.5 * s},
          {12 * s, 10.5 * s}};
}

void Busy(Canvas& c, int index) {
  // Pixel centres lie on whole coordinates, so the middle of a canvas 20 wide is 9.5, not 10.
  const double cx = (c.width - 1) / 2.0, cy = (c.height - 1) / 2.0, r = std::min(cx, cy) - 0.5;
  c.EllipseRim(cx, cy, r, r, kWhite, kInk);
  c.Ring(cx, cy, r - 2.2, r - 1.2, Rgb(160, 40, 40));
  // Angles here start at twelve o'clock and run clockwise, hence sine for x and minus cosine for
  // y.
  for (int h = 0; h < 12; ++h) {
    const double a = h * kPi / 6;
    c.Line(cx + std::sin(a) * (r - 3.5), cy - std::cos(a) * (r - 3.5), cx + std::sin(a) * (r - 5),
           cy - std::cos(a) * (r - 5), 0.6, kInk);
  }
  // The long hand goes round once every ten frames, the short one every hundred.
  const double minute = (index % 10) * 2 * kPi / 10, hour = index * 2 * kPi / 100 + 1.0;
  // The added 1.0 radian starts the short hand about 57 degrees past twelve, so on frame 0 it does
  // not lie under the long one.
  c.Line(cx, cy, cx + std::sin(hour) * r * 0.45, cy - std::cos(hour) * r * 0.45, 1.3, kInk);
  c.Line(cx, cy, cx + std::sin(minute) * r * 0.78, cy - std::cos(minute) * r * 0.78, 0.8, Rgb(180, 30, 30));
  c.Ellipse(cx, cy, 1.3, 1.3, kInk);
}

void Pointer(Canvas& c, double tilt, double scale) {
  // The tilt turns about the tip, and the move comes after it, so the tip stays at (1.5, 0.5)
  // whatever the tilt and only the tail swings.
  const std::vector<Pt> arrow = Transform(ArrowShape(scale), {0, 0}, tilt, 1, {1.5, 0.5});
  c.PolygonRim(arrow, kWhite, kInk);
  c.Outline(kInk);
}

// A fist seen from the back of the hand, knuckles up-left, `push` pixels toward the hit.
void Fist(Canvas& c, double push) {
  // The shape is laid out for a canvas 36 wide and `k` scales it to others. `push` is not scaled,
  // so it counts real pixels at any size.
  const double k = c.width / 36.0;
  const double x = 16 * k - push, y = 16 * k - push * 0.8;
  const uint16_t sleeve = Rgb(182, 146, 92);
  c.LineRim(x + 9 * k, y + 9 * k, x + 18 * k, y + 18 * k, 6 * k, sleeve, Shade(sleeve, 0.55));
  c.EllipseRim(x + 2 * k, y + 2 * k, 10 * k, 9 * k, kSkin, Shade(kSkin, 0.55));
  // The knuckles come after the back of the hand so that they lie over it, each 4 units right of
  // and 1.5 below the last.
  for (int f = 0; f < 4; ++f)
    c.EllipseRim(x - 6 * k + f * 4 * k, y - 5 * k + f * 1.5 * k, 3 * k, 3.5 * k, kSkin, Shade(kSkin, 0.55));
  c.LineRim(x - 8 * k, y + 3 * k, x - 2 * k, y + 6 * k, 2.5 * k, kSkin, Shade(kSkin, 0.55));
  // The streaks show only once the fist is well on its way: with the 0.6 a frame that
  // PaintInterface passes, frame 3 gives 1.8 and has none, frame 4 gives 2.4 and has them.
  if (push > 2)
    for (int i = 0; i < 3; ++i) c.Line(2 + i * 4, 1, 1 + i * 3, 4, 0.6, kOrange);
  c.Outline(kInk);
}

// A hand reaching to take: fingers spread open, curling shut as `grip` goes 0 to 1.
void Hand(Canvas& c, double grip) {
  const double k = c.width / 36.0;
  const Pt palm{20 * k, 22 * k};
  const uint16_t sleeve = Rgb(182, 146, 92);
  c.LineRim(palm.x + 5 * k, palm.y + 6 * k, palm.x + 13 * k, palm.y + 14 * k, 5.5 * k, sleeve,
            Shade(sleeve, 0.55));
  for (int f = 0; f < 4; ++f) {
    // The four fingers sit round the palm at -70, -48, -26 and -4 degrees, which is its upper
    // right side.
    const double a = (-70 + f * 22) * kPi / 180;
    // A closed grip leaves 45 percent of the length: the first finger goes from 11 units to 4.95.
    const double len = (11 - f * 0.7) * k * (1 - 0.55 * grip);
    const Pt base{palm.x + std::cos(a) * 5 * k, palm.y + std::sin(a) * 5 * k};
    const double bend = grip * 1.3;
    // An open finger points a quarter turn anticlockwise from its place on the palm, and a full
    // grip bends it 1.3 radians, about 74 degrees, further the same way.
    const Pt tip{base.x + std::cos(a - kPi / 2 - bend) * len, base.y + std::sin(a - kPi / 2 - bend) * len};
    c.LineRim(base.x, base.y, tip.x, tip.y, 2.3 * k, kSkin, Shade(kSkin, 0.55));
  }
  // Painted after the fingers so that it hides their roots, which start 5 units from its centre.
  c.EllipseRim(palm.x, palm.y, 7 * k, 6.5 * k, kSkin, Shade(kSkin, 0.55));
  // The thumb swings from 150 to 190 degrees, from a little below the horizontal to a little above
  // it.
  const double ta = (150 + grip * 40) * kPi / 180;
  c.LineRim(palm.x - 4 * k, palm.y + 2 * k, palm.x - 4 * k + std::cos(ta) * 8 * k,
            palm.y + 2 * k + std::sin(ta) * 8 * k, 2.4 * k, kSkin, Shade(kSkin, 0.55));
  c.Outline(kInk);
}

// The magnifier round the lens (the lens itself stays clear, the game puts the scene there),
// its handle tilted by `tilt` degrees, and a glint at `glint` (negative: none).
void Magnifier(Canvas& c, double tilt, double glint) {
  // The lens centre and all sizes are fixed pixels, so a larger canvas gives more room but not a
  // larger magnifier.
  const Pt lens{10, 10};
  const double a = (45 + tilt) * kPi / 180;
  const uint16_t wood = Rgb(120, 70, 36);
  // The handle comes before the rings, which then cover the end where it meets them.
  c.LineRim(lens.x + std::cos(a) * 10, lens.y + std::sin(a) * 10, lens.x + std::cos(a) * 19,
            lens.y + std::sin(a) * 19, 2.6, wood, Shade(wood, 0.5));
  c.Ring(lens.x, lens.y, 7.2, 9.6, Rgb(196, 170, 80));
  c.Ring(lens.x, lens.y, 9.6, 10.4, kInk);
  c.Ring(lens.x, lens.y, 6.6, 7.2, kInk);
  if (glint >= 0) {
    // The glint rides at radius 8.4, the middle of the brass ring that runs from 7.2 to 9.6.
    const double g = glint * kPi / 180;
    c.Ellipse(lens.x + std::cos(g) * 8.4, lens.y + std::sin(g) * 8.4, 1.6, 1.6, kWhite);
  }
}

// The lens: a pale disc the game blends over what lies under it.
void Lens(Canvas& c, bool glint) {
  const double r = std::min(c.width, c.height) / 2.0;
  c.Ellipse(r - 0.5, r - 0.5, r - 0.2, r - 0.2, Rgb(200, 226, 255));
  if (glint) c.Ellipse(r - 3, r - 3.5, 1.6, 1.2, kWhite);
}

void Crosshair(Canvas& c, int frame) {
  // The ring is one pixel smaller on odd frames, which makes it pulse.
  const double cx = (c.width - 1) / 2.0, cy = (c.height - 1) / 2.0, r = std::min(cx, cy) - 3 - frame % 2;
  const uint16_t red = Rgb(220, 40, 36);
  c.Ring(cx, cy, r - 1.2, r + 0.6, kInk);
  c.Ring(cx, cy, r - 0.7, r + 0.1, red);
  // Each frame turns the arms by 22.5 degrees. The four arms are 90 degrees apart, so the whole
  // picture, pulse included, repeats every four frames.
  const double a = frame * kPi / 8;
  for (int i = 0; i < 4; ++i) {
    const double b = a + i * kPi / 2;
    c.Line(cx + std::cos(b) * (r - 5), cy + std::sin(b) * (r - 5), cx + std::cos(b) * (r + 2.5),
           cy + std::sin(b) * (r + 2.5), 1.1, kInk);
  }
  c.Ellipse(cx, cy, 1.5, 1.5, red);
}

// A block arrow pointing in `degrees` (0 right, 90 down), moved by `shift` along it.
void BlockArrow(Canvas& c, double degrees, double shift, double scale, uint16_t colour) {
  const Pt centre{(c.width - 1) / 2.0, (c.height - 1) / 2.0};
  // The arrow is laid out for a square of 22 pixels and sized by the shorter side.
  const double s = std::min(c.width, c.height) / 22.0 * scale;
  std::vector<Pt> arrow = {{-8 * s, -3 * s}, {1 * s, -3 * s}, {1 * s, -7.5 * s}, {9 * s, 0},
                           {1 * s, 7.5 * s}, {1 * s, 3 * s},  {-8 * s, 3 * s}};
  // The shift is added along x before the turn, so it ends up along the arrow's own direction: a
  // shift of 2 at -90 degrees moves it 2 pixels up.
  for (Pt& p : arrow) p.x += shift, p = Rotate({p.x + centre.x, p.y + centre.y}, centre, degrees);
  c.PolygonRim(arrow, colour, Shade(colour, 0.6));
  c.Outline(kInk);
}

// A door frame with an arrow going in (up, shrinking) or coming out (down, growing).
void DoorArrow(Canvas& c, int frame, bool in) {
  const uint16_t wood = Rgb(140, 90, 50);
  const int w = c.width, h = c.height;
  c.Frame(w / 5, 1, w - 2 * (w / 5), h - 3, wood, 2);
  c.Rect(w / 5, h - 3, w - 2 * (w / 5), 2, Shade(wood, 0.6));
  // Runs from 0 at frame 0 to 1 at frame 14. The two sizes mirror each other and meet at frame 7,
  // where both are 0.775.
  const double t = frame / 14.0;
  const double scale = in ? 1.0 - 0.45 * t : 0.55 + 0.45 * t;
  BlockArrow(c, in ? -90 : 90, (in ? 1 : -1) * (2 - 4 * t), scale, in ? kYellow : kOrange);
}

void Chevrons(Canvas& c, bool left, int frame) {
  const Pt centre{(c.width - 1) / 2.0, (c.height - 1) / 2.0};
  // The pair slides up to 3.2 pixels in its direction over five frames, then jumps back. The sign
  // that turns the shape to the left also turns the slide.
  const double s = std::min(c.width, c.height) / 21.0, shift = (frame % 5) * 0.8 * (left ? -1 : 1);
  for (int i = 0; i < 2; ++i) {
    const double x0 = centre.x + (i * 7 - 5) * s * (left ? -1 : 1) + shift;
    // The points go down the leading edge and back up the trailing one, so the polygon is a bent
    // band and not a filled triangle.
    std::vector<Pt> chevron = {{x0, centre.y - 7 * s},
                               {x0 + 6 * s * (left ? -1 : 1), centre.y},
                               {x0, centre.y + 7 * s},
                               {x0 - 3 * s * (left ? -1 : 1), centre.y + 7 * s},
                               {x0 + 3 * s * (left ? -1 : 1), centre.y},
                               {x0 - 3 * s * (left ? -1 : 1), centre.y - 7 * s}};
    c.PolygonRim(chevron, kYellow, Shade(kYellow, 0.6));
  }
  c.Outline(kInk);
}

// The dark edges come last and so win the two corners they share with the light ones, top right
// and bottom left.
void Bevel(Canvas& c, int x, int y, int w, int h, uint16_t face) {
  c.Rect(x, y, w, h, face);
  c.Rect(x, y, w, 1, Shade(face, 1.5));
  c.Rect(x, y, 1, h, Shade(face, 1.5));
  c.Rect(x, y + h - 1, w, 1, Shade(face, 0.45));
  c.Rect(x + w - 1, y, 1, h, Shade(face, 0.45));
}

void MenuBar(Canvas& c) {
  c.VGradient(0, 0, c.width, c.height, Rgb(96, 66, 40), Rgb(46, 30, 20));
  c.Rect(0, 0, c.width, 2, Rgb(150, 110, 70));
  c.Rect(0, c.height - 2, c.width, 2, Rgb(24, 16, 10));
  c.TextCentred(c.width / 2, 7, "VOSK QUORVAN", Rgb(240, 220, 170), kInk, 0);
  c.Text(10, 13, "F1 Items", Rgb(230, 210, 160), kInk, 1);
  // The start is worked back from the measured width so that the text ends 10 pixels from the
  // right edge.
  c.Text(c.width - 10 - TextWidth("F2 Save  F3 Load", 1), 13, "F2 Save  F3 Load", Rgb(230, 210, 160), kInk,
         1);
}

void Strip(Canvas& c) {
  const uint16_t leather = Rgb(110, 68, 40);
  c.VGradient(0, 0, c.width, c.height, Shade(leather, 1.25), Shade(leather, 0.8));
  for (int x = 0; x < c.width; x += 6) c.Rect(x, 2, 3, 1, Shade(leather, 1.4));  // stitching
  for (int x = 0; x < c.width; x += 6) c.Rect(x, c.height - 3, 3, 1, Shade(leather, 1.4));
  // Eighteen pockets, 44 pixels apart: the first centre is at 26, the last at 774, and its right
  // edge reaches 794, so the strip must be at least that wide.
  for (int i = 0; i < 18; ++i) {
    const int cx = 44 * i + 26;
    // Dark at the top and left with light at the bottom and right, the reverse of Bevel, makes the
    // pocket look sunk.
    c.Rect(cx - 20, 5, 40, 38, Shade(leather, 0.55));
    c.Rect(cx - 19, 6, 38, 36, Shade(leather, 0.7));
    c.Rect(cx - 20, 42, 40, 1, Shade(leather, 1.5));
    c.Rect(cx + 19, 5, 1, 38, Shade(leather, 1.5));
  }
}

void Brackets(Canvas& c) {
  const int w = c.width, h = c.height, l = 10;
  // The ink pass is 4 thick and the yellow one 2 thick, set in by 1, which leaves a dark line of
  // one pixel along both sides of each arm.
  for (int pass = 0; pass < 2; ++pass) {
    const uint16_t col = pass == 0 ? kInk : kYellow;
    const int t = pass == 0 ? 4 : 2, o = pass == 0 ? 0 : 1;
    c.Rect(o, o, l, t, col), c.Rect(o, o, t, l, col);
    c.Rect(w - l - o, o, l, t, col), c.Rect(w - t - o, o, t, l, col);
    c.Rect(o, h - t - o, l, t, col), c.Rect(o, h - l - o, t, l, col);
    c.Rect(w - l - o, h - t - o, l, t, col), c.Rect(w - t - o, h - l - o, t, l, col);
  }
}

void Pistol(Canvas& c, uint16_t metal) {
  // Only the width sets the scale. At 36 wide the grip ends at y 21, which fits the 23 rows of
  // both the cursor and the wheel's middle chamber.
  const double k = c.width / 36.0;
  c.PolygonRim({{3 * k, 4 * k},
                {33 * k, 4 * k},
                {33 * k, 10 * k},
                {16 * k, 10 * k},
                {13 * k, 21 * k},
                {6 * k, 21 * k},
                {8 * k, 10 * k},
                {3 * k, 10 * k}},
               metal, Shade(metal, 0.5));
  c.Ring(14 * k, 12 * k, 2 * k, 3.2 * k, Shade(metal, 0.5));
  c.Outline(kInk);
}

// The small pictures inside the wheel's chambers and on its highlights.
void VerbIcon(Canvas& c, int verb, Box r, uint16_t tint) {
  Canvas icon(r.x1 - r.x0, r.y1 - r.y0);
  switch (verb) {
    case 0: {
      // The arrow takes 80 percent of the tighter side. A 22 by 38 chamber gives a scale of about
      // 1.47, so the arrow is 17.6 wide and starts 2.2 from the left.
      const double s = std::min(icon.width / 12.0, icon.height / 19.0) * 0.8;
      std::vector<Pt> arrow = ArrowShape(s);
      for (Pt& p : arrow) p.x += (icon.width - 12 * s) / 2, p.y += (icon.height - 18 * s) / 2;
      icon.PolygonRim(arrow, kWhite, kInk);
      break;
    }
    case 1: {
      // Magnifier does not scale, so it is drawn on a small canvas of its own and centred from
      // there.
      Canvas m(21, 21);
      Magnifier(m, 0, 300);
      icon.Blit(m, (icon.width - 21) / 2, (icon.height - 21) / 2);
      break;
    }
    case 2: {
      // Fist scales by width alone, so it gets a square of the shorter side; on a wide box it
      // would otherwise run off the bottom. The hand below is treated the same way.
      Canvas f(std::min(icon.width, icon.height), std::min(icon.width, icon.height));
      Fist(f, 0);
      icon.Blit(f, (icon.width - f.width) / 2, (icon.height - f.height) / 2);
      break;
    }
    case 3:
      Pistol(icon, kMetal);
      break;
    default: {
      Canvas h(std::min(icon.width, icon.height), std::min(icon.width, icon.height));
      Hand(h, 0.2);
      icon.Blit(h, (icon.width - h.width) / 2, (icon.height - h.height) / 2);
      break;
    }
  }
  if (tint)
    for (uint16_t& p : icon.px)
      if (p) p = Mix(p, tint, 0.25);
  c.Blit(icon, r.x0, r.y0);
}

// The aim wheel: a revolver's cylinder with a chamber for each verb.
const Box kChambers[5] = {
    {54, 70, 76, 108}, {90, 111, 110, 137}, {74, 49, 116, 83}, {121, 90, 153, 122}, {71, 80, 107, 103}};
// Turns an index into kChambers into the verb number that VerbIcon switches on: chamber 2 shows
// the hand, chamber 3 the fist and chamber 4 the pistol.
const int kChamberVerb[5] = {0, 1, 4, 2, 3};

void Wheel(Canvas& c, bool gun) {
  // Replaces the caller's canvas, since the boxes in kChambers are positions on a picture of
  // exactly this size.
  c = Canvas(204, 190);
  const Pt centre{102, 93};
  c.EllipseRim(centre.x, centre.y, 66, 64, Shade(kMetal, 0.8), kInk);
  c.Ring(centre.x, centre.y, 56, 58, Shade(kMetal, 0.55));
  for (int i = 0; i < 6; ++i) {
    const double a = i * kPi / 3 + kPi / 6;
    c.Ellipse(centre.x + std::cos(a) * 62, centre.y + std::sin(a) * 60, 5, 5, Shade(kMetal, 0.5));
  }
  for (int i = 0; i < 5; ++i) {
    // Chamber 4 is the middle one and holds the pistol. Without the gun it is left out, and the
    // axle below fills the same spot, round (89, 91).
    if (i == 4 && !gun) continue;
    const Box& r = kChambers[i];
    c.EllipseRim((r.x0 + r.x1) / 2.0, (r.y0 + r.y1) / 2.0, (r.x1 - r.x0) / 2.0 + 3, (r.y1 - r.y0) / 2.0 + 3,
                 Shade(kMetal, 0.35), kInk);
    VerbIcon(c, kChamberVerb[i], r, 0);
  }
  if (!gun) c.EllipseRim(centre.x - 13, centre.y - 2, 8, 8, Shade(kMetal, 1.2), kInk);  // the axle
}

void Highlight(Canvas& c, int chamber, bool gun) {
  const Box& r = kChambers[chamber];
  // The canvas has just the size of the chamber's box, so it fits over the wheel when placed at
  // that box's corner. `gun` changes only the glow.
  c = Canvas(r.x1 - r.x0, r.y1 - r.y0);
  const uint16_t glow = gun ? Rgb(255, 170, 120) : Rgb(255, 236, 150);
  c.EllipseRim((c.width - 1) / 2.0, (c.height - 1) / 2.0, c.width / 2.0, c.height / 2.0, glow, kOrange);
  VerbIcon(c, kChamberVerb[chamber], Box{2, 2, c.width - 2, c.height - 2}, 0);
}

void SliderTrack(Canvas& c) {
  c = Canvas(216, 14);
  c.Rect(8, 4, 200, 6, Rgb(40, 34, 30));
  c.Rect(8, 4, 200, 1, Rgb(20, 16, 14));
  c.Rect(8, 9, 200, 1, Rgb(120, 110, 100));
  // Eleven ticks, from x 30 to x 200 in steps of 17. The first, middle and last start one row
  // higher, and all end on the same row.
  for (int i = 0; i <= 10; ++i)
    c.Rect(23 + i * 17 + 7, i % 5 == 0 ? 0 : 1, 1, i % 5 == 0 ? 3 : 2, Rgb(200, 190, 170));
}

void SliderKnob(Canvas& c) {
  Bevel(c, 0, 0, c.width, c.height, Rgb(176, 160, 130));
  for (int y = 9; y <= 19; y += 3) c.Rect(3, y, c.width - 6, 1, Rgb(90, 80, 64));
}

void WindowFrame(Canvas& c) {
  const uint16_t wood = Rgb(120, 80, 44);
  // The three frames nest without a gap: one pixel of ink, three of wood, one of shade. The border
  // is thus five pixels wide and the inside is not painted.
  c.Frame(0, 0, c.width, c.height, kInk, 1);
  c.Frame(1, 1, c.width - 2, c.height - 2, wood, 3);
  c.Frame(4, 4, c.width - 8, c.height - 8, Shade(wood, 0.5), 1);
}

// The shadow the hero casts: a soft-edged ellipse round the feet, a little longer on one
// side while the legs are apart.
void FloorShadow(Canvas& c, int index, bool walk) {
  c = Canvas(96, 40);
  // A walk repeats every six frames: the half-width is 36 at index 0 and 44 at index 3. A turn
  // holds 0.5, so its frames all get 40.
  const double stride = walk ? std::abs(std::sin(index * kPi / 6)) : 0.5;
  c.Ellipse(48, 20, 36 + 8 * stride, 12, Rgb(20, 20, 20));
}

}  // namespace

// The order of the tests matters: those on a file's name stand before the group tests they must
// override, so a new special case belongs above its group's branch.
void PaintInterface(const datakit::InterfaceFileEntry& f, datakit::InterfaceCanvas& out) {
  // This size holds only for branches that do not assign `c` anew; the output takes its size from
  // the final canvas.
  Canvas c(f.width, f.height);
  const std::string& g = f.group;
  const std::string& n = f.name;
  const int i = f.index;
  if (g == "busy") {
    Busy(c, i);
  } else if (n == "WSK.BM") {
    Pointer(c, 0, 1.0);
  } else if (g == "cursor.pointing") {
    // Index 4 stands straight, and each step to either side tilts it 5 degrees more, so index 0
    // leans by -20.
    Pointer(c, (i - 4) * 5.0, 1.0);
  } else if (g == "cursor.hit") {
    c = Canvas(36, 36);
    Fist(c, i * 0.6);
  } else if (g == "cursor.take") {
    c = Canvas(36, 36);
    Hand(c, i / 9.0);
  } else if (g == "cursor.look") {
    c = Canvas(30, 30);
    // One set of frames rocks the handle round index 4 without a glint; the other keeps it still
    // while the glint moves on 30 degrees a frame.
    if (n.starts_with("LUPA"))
      Magnifier(c, (i - 4) * 6.0, -1);
    else
      Magnifier(c, 0, 200 + i * 30.0);
  } else if (g == "cursor.lens") {
    c = Canvas(14, 14);
    Lens(c, n.starts_with("M0"));
  } else if (n == "SPLUWA_2.BM") {
    // Tested ahead of "cursor.shoot", whose frames would otherwise give this picture a crosshair.
    c = Canvas(36, 23);
    Pistol(c, Rgb(250, 210, 120));
  } else if (g == "cursor.shoot") {
    c = Canvas(32, 32);
    Crosshair(c, i);
  } else if (g == "cursor.exit") {
    const double bounce = (i % 5) * 0.8;
    if (n.starts_with("STDN"))
      BlockArrow(c, 90, bounce, 1, kYellow);
    else if (n.starts_with("STUP"))
      BlockArrow(c, -90, bounce, 1, kYellow);
    else if (n.starts_with("LEFT"))
      BlockArrow(c, 180, bounce, 1, kYellow);
    else if (n.starts_with("RIGHT"))
      BlockArrow(c, 0, bounce, 1, kYellow);
    else
      DoorArrow(c, i, n.starts_with("TOIN"));
  } else if (g == "cursor.scroll") {
    Chevrons(c, n.starts_with("SCLF"), i);
  } else if (n == "TOPMGR.BM") {
    c = Canvas(640, 40);
    MenuBar(c);
  } else if (n == "OPTGR.BM") {
    c = Canvas(64, 24);
    Bevel(c, 0, 0, 64, 24, Rgb(120, 84, 52));
    c.TextCentred(32, 6, "Options", Rgb(250, 230, 180), kInk, 1);
  } else if (n == "L_ARROW.BM" || n == "R_ARROW.BM") {
    c = Canvas(24, 24);
    c.EllipseRim(11.5, 11.5, 11.5, 11.5, Rgb(120, 84, 52), kInk);
    BlockArrow(c, n[0] == 'L' ? 180 : 0, 0, 0.8, kYellow);
  } else if (g == "strip") {
    Strip(c);
  } else if (g == "pointer.frame") {
    c = Canvas(48, 40);
    Brackets(c);
  } else if (n == "CIEN1.BM") {
    c = Canvas(110, 28);
    c.Ellipse(55, 14, 52, 13, Rgb(20, 20, 20));
  } else if (g == "shadow.walk" || g == "shadow.turn") {
    FloorShadow(c, i, g == "shadow.walk");
  } else if (n == "RAMA.BM") {
    SliderTrack(c);
  } else if (n == "SUWAK.BM") {
    SliderKnob(c);
  } else if (n == "POCISK.BM" || n == "POCISK2.BM") {
    Wheel(c, n == "POCISK2.BM");
  } else if (g == "icons" || g == "icons.gun") {
    const bool gun = g == "icons.gun";
    // These are chamber indexes, not verb numbers; Highlight looks the verb up. A name with none
    // of the three prefixes gets chamber 3, the fist.
    const int chamber = n.starts_with("STRZA")  ? 0
                        : n.starts_with("LUPA") ? 1
                        : n.starts_with("REKA") ? 2
                                                : 3;
    Highlight(c, chamber, gun);
  } else if (g == "window.frame") {
    WindowFrame(c);
  } else if (g == "face") {
    c = n == "FACEV.PBM" ? DrawFace(HeroFace(), 34, 48, 35, 72) : DrawFace(SecondFace(), 37, 45, 35, 71);
  } else if (g == "face.eyes") {
    c = DrawEyes(n.starts_with("OCVO") ? HeroFace() : SecondFace(), i, kEyesWidth, kEyesHeight);
  } else if (g == "face.mouth") {
    c = DrawMouth(n.starts_with("USVO") ? HeroFace() : SecondFace(), i, kMouthWidth, kMouthHeight);
  } else {
    // This painter writes to `out` itself, so the return must skip the copy below, which would
    // replace its picture with the blank canvas.
    datakit::PaintIdentity(f, out);
    return;
  }
  out.Resize(uint16_t(c.width), uint16_t(c.height));
  out.pixels = c.px;
}

}  // namespace sample
