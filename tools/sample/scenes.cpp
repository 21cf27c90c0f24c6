// The two scenes: SC001, the detective's office (a door out that swings open, a window, a
// painting, a palm, a flickering lamp, a wall clock, a wardrobe, a rug, a crate and a key on
// the floor, and Zofia), and SC003, the street outside, wider than
// the screen (the door back in, a cafe sign, a hotel's neon sign that is a film element, a
// street lamp whose click plays the street's films, the way out at its right end and
// Roman, a passer-by). Roman walks in all eight directions; Zofia has directions 0 to 4 only,
// so her walks to the right show her left frames mirrored. Their
// pictures and the places in their scene files come from the same numbers below, so an area
// or an outline always lies over what it names.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <numbers>
#include <stdexcept>

#include "datakit/sound_writer.h"
#include "graphics/pictures.h"
#include "sample/build.h"

namespace sample {
namespace {

constexpr double kPi = std::numbers::pi;

struct Rect {
  int x, y, w, h;
};

// ---------------------------------------------------------------- SC001, the office

// The back wall's opening of the room: one-point perspective onto it.
constexpr int kBackLeft = 90, kBackRight = 550, kBackTop = 30, kBackBottom = 230;
constexpr int kSideFloor = 390;  // where the side walls meet the screen's edges
constexpr Rect kRoomDoor = {420, 70, 80, 160};
constexpr Rect kRoomWindow = {150, 70, 100, 90};
constexpr Rect kPainting = {300, 86, 72, 54};
constexpr Rect kPalm = {8, 222, 70, 170};  // the palm in the left corner

// The floor the hero walks on: the room's floor short of the walls and the palm, a fan of
// eight triangles round one inner point, so that routes across it cross triangle edges.
// The hero's place at a scene load, (320, 240), lies on it.
const std::vector<datakit::SceneTriangle> kRoomFloor = {
    {100, 233, 310, 233, 335, 340}, {310, 233, 540, 233, 335, 340}, {540, 233, 625, 420, 335, 340},
    {625, 420, 625, 472, 335, 340}, {625, 472, 300, 472, 335, 340}, {300, 472, 15, 472, 335, 340},
    {15, 472, 30, 420, 335, 340},   {30, 420, 100, 233, 335, 340}};

// The rug in the middle of the floor, painted into the background; its element holds the
// tassels at its two ends, and its floor outline runs anticlockwise on the screen, so it is
// an outline that is no obstacle.
constexpr double kRugX = 330, kRugY = 392, kRugRx = 150, kRugRy = 38;
constexpr Rect kRug = {170, 352, 322, 80};
const std::array<datakit::ScenePoint, 4> kRugOutline = {{{10, 2}, {10, 78}, {310, 78}, {310, 2}}};

// A wooden crate in the front of the room, between the hero's place on the left and the far
// right side: its floor outline (the foot of the crate) runs clockwise on the screen, so it is
// an obstacle that walks go round.
constexpr Rect kCrate = {350, 392, 84, 72};
const std::array<datakit::ScenePoint, 4> kCrateOutline = {{{4, 48}, {80, 48}, {82, 70}, {2, 70}}};

// The key on the floor between the window and the rug: small enough to be an item's icon.
constexpr Rect kKey = {176, 300, 36, 16};
// A locked tin on the floor under the window, the second item: as small as the key.
constexpr Rect kTin = {232, 246, 28, 18};

// The office's moving parts. The lamp hanging over the rug flickers (its shade and bulb, in
// three glows); the door swings open in three frames over the door painted on the wall; the
// wall clock's hand goes round on a track; the wardrobe on the right wall is where the hero
// changes his clothes, in the dark corner the lamp does not reach.
constexpr Rect kLampShade = {298, 52, 64, 34};
constexpr Rect kDoorLeaf = {420, 70, 80, 160};
constexpr Rect kClock = {380, 84, 28, 28};
constexpr Rect kWardrobe = {562, 150, 62, 210};
constexpr int kClockHands = 8;
// The floor outlines of what stands in the room, clockwise on the screen, so that each is an
// obstacle: the game draws the hero and the persons in front of an element when they stand
// below its outline, and behind it when above; an element without one is drawn over every
// person, and over the hero once he has been sorted behind a person. The door and the clock
// stand on the back wall's foot (y 222 .. 230, behind the floor, which starts at y 233);
// the palm's pot and the wardrobe on the floor at their own feet.
const std::array<datakit::ScenePoint, 4> kDoorOutline = {{{0, 152}, {80, 152}, {80, 160}, {0, 160}}};
const std::array<datakit::ScenePoint, 4> kClockOutline = {{{0, 138}, {28, 138}, {28, 146}, {0, 146}}};
const std::array<datakit::ScenePoint, 4> kPalmOutline = {{{12, 156}, {58, 156}, {54, 168}, {16, 168}}};
const std::array<datakit::ScenePoint, 4> kWardrobeOutline = {{{0, 196}, {62, 196}, {62, 210}, {0, 210}}};
// The light points: the spot under the lamp and round the room, so that the hero is lit as
// the room is drawn wherever he stands, except in the corner by the wardrobe, which they do
// not reach: there he has the ambient light the script sets, a little dimmer.
const std::vector<datakit::ScenePoint> kRoomLights = {{330, 300}, {330, 350}, {260, 320}, {400, 320},
                                                      {160, 410}, {330, 440}, {200, 270}, {460, 270}};

// An area over a rectangle, as two triangles the game's area hit test reads right: that test
// has no range check and takes a vertical line's slope as huge, so no edge is vertical (the
// foot is one pixel wider each side) and each triangle's second corner lies between the
// other two in x.
std::vector<datakit::SceneTriangle> RectTriangles(const Rect& r) {
  const int16_t x0 = int16_t(r.x), y0 = int16_t(r.y), x1 = int16_t(r.x + r.w), y1 = int16_t(r.y + r.h);
  return {{x0, y0, x1, y0, int16_t(x1 + 1), y1}, {int16_t(x0 - 1), y1, x0, y0, int16_t(x1 + 1), y1}};
}

void Planks(Canvas& c, const std::vector<Pt>& floor, uint16_t wood) {
  // Boards run toward the vanishing point; their joints are rows closer together far away.
  c.Polygon(floor, wood);
  const Pt vanish{320, -260};
  for (int i = -12; i <= 12; ++i) {
    const double bx = 320 + i * 27.0;  // where the line meets the back wall's foot
    const double t = (480.0 - kBackBottom) / (kBackBottom - vanish.y);
    const Pt a{bx, double(kBackBottom)}, b{bx + (bx - vanish.x) * t, 480};
    c.Shape(
        PolygonBox(floor),
        [&](double x, double y) {
          return InPolygon(floor, x, y) && SegmentDistance({x, y}, a, b) < 0.7;
        },
        Shade(wood, 0.7), Shade(wood, 0.7));
  }
  for (double y = kBackBottom + 8, gap = 10; y < 480; y += gap, gap *= 1.18)
    for (int x = 0; x < 640; ++x)
      if (InPolygon(floor, x + 0.5, y) && (int(x + y * 3) / 40) % 2 == 0) c.Set(x, int(y), Shade(wood, 0.78));
}

Canvas RoomBackground() {
  Canvas c(640, 480);
  const uint16_t wall = Rgb(196, 178, 140), sideWall = Rgb(170, 152, 118), ceiling = Rgb(222, 214, 196);
  c.Polygon({{0, 0}, {640, 0}, {kBackRight, kBackTop}, {kBackLeft, kBackTop}}, ceiling);
  c.Polygon({{0, 0}, {kBackLeft, kBackTop}, {kBackLeft, kBackBottom}, {0, kSideFloor}}, sideWall);
  c.Polygon({{640, 0}, {kBackRight, kBackTop}, {kBackRight, kBackBottom}, {640, kSideFloor}},
            Shade(sideWall, 0.92));
  c.Rect(kBackLeft, kBackTop, kBackRight - kBackLeft, kBackBottom - kBackTop, wall);
  // Striped wallpaper and a picture rail.
  for (int x = kBackLeft + 10; x < kBackRight; x += 20)
    c.Rect(x, kBackTop, 6, kBackBottom - kBackTop, Shade(wall, 0.94));
  c.Rect(kBackLeft, kBackTop + 26, kBackRight - kBackLeft, 3, Rgb(120, 84, 52));
  const std::vector<Pt> floor = {
      {kBackLeft, kBackBottom}, {kBackRight, kBackBottom}, {640, kSideFloor}, {640, 480}, {0, 480},
      {0, kSideFloor}};
  Planks(c, floor, Rgb(150, 98, 56));
  // Skirting boards along the back and side walls.
  c.Rect(kBackLeft, kBackBottom - 8, kBackRight - kBackLeft, 8, Rgb(110, 72, 40));
  c.Polygon({{0, kSideFloor - 14}, {kBackLeft, kBackBottom - 8}, {kBackLeft, kBackBottom}, {0, kSideFloor}},
            Rgb(100, 66, 38));
  c.Polygon(
      {{640, kSideFloor - 14}, {kBackRight, kBackBottom - 8}, {kBackRight, kBackBottom}, {640, kSideFloor}},
      Rgb(100, 66, 38));
  // The room's edges.
  const uint16_t edge = Rgb(90, 70, 50);
  c.Line(kBackLeft, kBackTop, kBackLeft, kBackBottom, 0.8, edge);
  c.Line(kBackRight, kBackTop, kBackRight, kBackBottom, 0.8, edge);
  c.Line(0, 0, kBackLeft, kBackTop, 0.8, edge);
  c.Line(640, 0, kBackRight, kBackTop, 0.8, edge);

  // The window: a night sky over roofs, curtains either side.
  const Rect& w = kRoomWindow;
  c.VGradient(w.x, w.y, w.w, w.h, Rgb(16, 20, 60), Rgb(60, 60, 110));
  for (int i = 0; i < 14; ++i)
    c.Set(w.x + 7 + (i * 37) % (w.w - 12), w.y + 5 + (i * 23) % 40, Rgb(250, 250, 210));
  c.Ellipse(w.x + 76, w.y + 18, 7, 7, Rgb(246, 240, 200));
  c.Polygon({{double(w.x), double(w.y + w.h)},
             {double(w.x), w.y + 58.0},
             {w.x + 22.0, w.y + 58.0},
             {w.x + 22.0, w.y + 44.0},
             {w.x + 48.0, w.y + 44.0},
             {w.x + 48.0, w.y + 62.0},
             {w.x + 72.0, w.y + 62.0},
             {w.x + 72.0, w.y + 50.0},
             {double(w.x + w.w), w.y + 50.0},
             {double(w.x + w.w), double(w.y + w.h)}},
            Rgb(24, 22, 34));
  for (int i = 0; i < 6; ++i) c.Rect(w.x + 6 + i * 15, w.y + 66 + (i % 2) * 6, 4, 5, Rgb(240, 200, 90));
  c.Frame(w.x - 4, w.y - 4, w.w + 8, w.h + 8, Rgb(236, 232, 220), 4);
  c.Rect(w.x + w.w / 2 - 2, w.y, 4, w.h, Rgb(236, 232, 220));
  c.Rect(w.x, w.y + w.h / 2 - 2, w.w, 4, Rgb(236, 232, 220));
  c.Rect(w.x - 10, w.y + w.h + 4, w.w + 20, 6, Rgb(210, 204, 190));  // the sill
  const uint16_t curtain = Rgb(140, 36, 44);
  for (int side = 0; side < 2; ++side) {
    const double x0 = side == 0 ? w.x - 22 : w.x + w.w + 2;
    c.PolygonRim({{x0, w.y - 12.0},
                  {x0 + 20, w.y - 12.0},
                  {x0 + 20 - side * 6.0 + 3, w.y + w.h + 30.0},
                  {x0 + side * 6.0 - 3, w.y + w.h + 30.0}},
                 curtain, Shade(curtain, 0.6));
    for (int k = 1; k < 4; ++k)
      c.Line(x0 + k * 5, w.y - 10.0, x0 + k * 5, w.y + w.h + 28.0, 0.6, Shade(curtain, 0.75));
  }
  c.Rect(w.x - 26, w.y - 16, w.w + 52, 4, Rgb(90, 60, 36));  // the rod

  // The door out, with its frame, panels, knob and a sign.
  const Rect& d = kRoomDoor;
  const uint16_t wood = Rgb(120, 72, 40);
  c.Rect(d.x - 7, d.y - 7, d.w + 14, d.h + 7, Rgb(236, 232, 220));
  c.Rect(d.x, d.y, d.w, d.h, wood);
  c.Frame(d.x + 10, d.y + 12, d.w - 20, 56, Shade(wood, 0.7), 2);
  c.Frame(d.x + 10, d.y + 80, d.w - 20, 66, Shade(wood, 0.7), 2);
  c.Ellipse(d.x + d.w - 10, d.y + 86, 4, 4, Rgb(220, 190, 80));
  c.Rect(d.x + 18, d.y + 26, d.w - 36, 14, Rgb(236, 226, 190));
  c.TextCentred(d.x + d.w / 2, d.y + 27, "EXIT", Rgb(40, 30, 20), Rgb(236, 226, 190), 1);
  // The cord of the lamp hanging from the ceiling (its shade is the element LAMPA.PBM), and
  // a rug under it.
  c.Line(330, 12, 330, 58, 0.8, Rgb(40, 34, 30));
  c.EllipseRim(kRugX, kRugY, kRugRx, kRugRy, Rgb(126, 36, 40), Rgb(90, 24, 28));
  c.Shape(
      Box{180, 354, 481, 431},
      [](double x, double y) {
        const double dx = (x - 330) / 130, dy = (y - 392) / 28;
        const double r = dx * dx + dy * dy;
        return r <= 1 && r >= 0.8;
      },
      Rgb(214, 170, 80), Rgb(214, 170, 80));
  return c;
}

Canvas Painting() {
  Canvas c(kPainting.w, kPainting.h);
  c.Rect(0, 0, c.width, c.height, Rgb(150, 110, 40));
  c.Frame(0, 0, c.width, c.height, Rgb(90, 60, 20), 2);
  c.VGradient(6, 6, c.width - 12, c.height - 12, Rgb(120, 170, 220), Rgb(220, 210, 170));
  c.Polygon({{6, c.height - 16.0},
             {24, 20},
             {40, 34},
             {52, 16},
             {c.width - 6.0, c.height - 20.0},
             {c.width - 6.0, c.height - 6.0},
             {6, c.height - 6.0}},
            Rgb(70, 110, 70));
  c.Polygon({{20, 26}, {24, 20}, {28, 26}}, Rgb(240, 240, 240));
  c.Ellipse(c.width - 16, 14, 5, 5, Rgb(250, 220, 120));
  return c;
}

// The rug's tassels: a fringe of short cords at its two ends, the rest transparent so the
// rug painted into the background shows through.
Canvas RugTassels() {
  Canvas c(kRug.w, kRug.h);
  const uint16_t cord = Rgb(214, 170, 80);
  for (int side = 0; side < 2; ++side) {
    const double end = side == 0 ? kRugX - kRugRx : kRugX + kRugRx;  // the ellipse's tip
    const double dir = side == 0 ? -1 : 1;
    for (int k = -4; k <= 4; ++k) {
      const double y = kRugY + k * 3.0;
      // Where the rug's rim is at this height, so each cord starts on it.
      const double t = (y - kRugY) / kRugRy;
      const double rim = kRugX + dir * kRugRx * std::sqrt(std::max(0.0, 1 - t * t));
      const double x0 = rim - kRug.x - dir * 2, x1 = (side == 0 ? end - 9 : end + 9) - kRug.x;
      c.Line(x0, y - kRug.y, x1, y - kRug.y + k * 0.4, 0.6, cord);
    }
  }
  return c;
}

// A crate of planks seen from the front and above, with its foot at the bottom of the
// picture.
Canvas Crate() {
  Canvas c(kCrate.w, kCrate.h);
  const uint16_t wood = Rgb(176, 128, 70), dark = Shade(wood, 0.6), light = Shade(wood, 1.2);
  // The top, seen from above, and the front.
  c.PolygonRim({{2, 24}, {82, 24}, {76, 4}, {8, 4}}, light, dark);
  c.Rect(2, 24, 80, 46, wood);
  c.Frame(2, 24, 80, 46, dark, 2);
  for (int y = 35; y < 70; y += 11) c.Rect(3, y, 78, 1, Shade(wood, 0.8));
  for (int x = 20; x < 80; x += 18) c.Line(x + 0.5 * (24 - 4), 5, x, 23, 0.4, Shade(light, 0.85));
  // Two cross braces on the front and a stencilled mark.
  c.Line(5, 27, 79, 67, 1.6, Shade(wood, 0.75));
  c.Line(79, 27, 5, 67, 1.6, Shade(wood, 0.75));
  c.TextCentred(42, 40, "FRAGILE", Rgb(60, 34, 20), Rgb(150, 100, 56), 1);
  c.Outline(Rgb(40, 26, 16));
  return c;
}

// The lamp's shade and bulb, glowing more or less: 0 full, 1 and 2 dimmer.
Canvas LampShade(int glow) {
  Canvas c(kLampShade.w, kLampShade.h);
  const double k = glow == 0 ? 1.0 : glow == 1 ? 0.8 : 0.62;
  const double ox = kLampShade.x, oy = kLampShade.y;
  if (glow == 0) c.Ellipse(330 - ox, 79 - oy, 24, 4, Rgb(255, 244, 190));
  c.PolygonRim({{314 - ox, 58 - oy}, {346 - ox, 58 - oy}, {356 - ox, 76 - oy}, {304 - ox, 76 - oy}},
               Shade(Rgb(226, 196, 110), k), Rgb(140, 110, 50));
  c.Ellipse(330 - ox, 78 - oy, 6, 3, Shade(Rgb(255, 250, 220), k));
  return c;
}

// The door's leaf: closed (0), then narrowing as it swings into the corridor (1 .. 3), the
// dark corridor showing where it was.
Canvas DoorLeaf(int open) {
  Canvas c(kDoorLeaf.w, kDoorLeaf.h);
  const uint16_t wood = Rgb(120, 72, 40);
  const int w = kDoorLeaf.w * (4 - open) / 4;
  if (open > 0) c.Rect(0, 0, c.width, c.height, Rgb(30, 26, 24));
  c.Rect(0, 0, w, c.height, Shade(wood, 1.0 - 0.08 * open));
  c.Frame(std::min(10, w / 4), 12, std::max(4, w - 20), 56, Shade(wood, 0.7), 2);
  c.Frame(std::min(10, w / 4), 80, std::max(4, w - 20), 66, Shade(wood, 0.7), 2);
  c.Ellipse(w - 10, 86, 4, 4, Rgb(220, 190, 80));
  if (open == 0) {
    c.Rect(18, 26, kDoorLeaf.w - 36, 14, Rgb(236, 226, 190));
    c.TextCentred(kDoorLeaf.w / 2, 27, "EXIT", Rgb(40, 30, 20), Rgb(236, 226, 190), 1);
  }
  return c;
}

// The wall clock with its hand at one of eight places (0 up, then clockwise).
Canvas WallClock(int hand) {
  Canvas c(kClock.w, kClock.h);
  const double r = kClock.w / 2.0 - 1;
  c.EllipseRim(r + 0.5, r + 0.5, r, r, Rgb(240, 234, 214), Rgb(90, 60, 30));
  for (int i = 0; i < 12; ++i) {
    const double a = i * kPi / 6;
    c.Set(int(r + 0.5 + std::sin(a) * (r - 3)), int(r + 0.5 - std::cos(a) * (r - 3)), Rgb(40, 30, 20));
  }
  const double a = hand * 2 * kPi / kClockHands;
  c.Line(r + 0.5, r + 0.5, r + 0.5 + std::sin(a) * (r - 4), r + 0.5 - std::cos(a) * (r - 4), 0.9,
         Rgb(30, 24, 20));
  return c;
}

// A tall wardrobe of dark wood with two doors.
Canvas Wardrobe() {
  Canvas c(kWardrobe.w, kWardrobe.h);
  const uint16_t wood = Rgb(92, 56, 34);
  c.Rect(0, 8, c.width, c.height - 8, wood);
  c.Rect(0, 0, c.width, 10, Shade(wood, 0.8));
  c.Frame(4, 16, c.width / 2 - 6, c.height - 28, Shade(wood, 0.7), 2);
  c.Frame(c.width / 2 + 2, 16, c.width / 2 - 6, c.height - 28, Shade(wood, 0.7), 2);
  c.Ellipse(c.width / 2 - 5, c.height / 2, 2, 2, Rgb(220, 190, 80));
  c.Ellipse(c.width / 2 + 5, c.height / 2, 2, 2, Rgb(220, 190, 80));
  c.Outline(Rgb(40, 24, 14));
  return c;
}

// A brass key lying on the floor: a solid bow with a dark mark, the shaft and two teeth.
Canvas Key() {
  Canvas c(kKey.w, kKey.h);
  const uint16_t brass = Rgb(214, 176, 70), dark = Rgb(120, 90, 30);
  c.EllipseRim(8, 8, 7, 7, brass, dark);
  c.Ellipse(8, 8, 2, 2, dark);
  c.Rect(14, 7, 20, 3, brass);
  c.Rect(26, 10, 3, 4, brass);
  c.Rect(31, 10, 3, 5, brass);
  c.Outline(Rgb(60, 44, 16));
  return c;
}

// A small tin box with a hinged lid and a keyhole, seen from the front and a little above.
Canvas Tin() {
  Canvas c(kTin.w, kTin.h);
  const uint16_t tin = Rgb(70, 110, 150), dark = Shade(tin, 0.55), light = Shade(tin, 1.35);
  c.PolygonRim({{3, 6}, {25, 6}, {22, 1}, {6, 1}}, light, dark);
  c.Rect(2, 6, 24, 11, tin);
  c.Frame(2, 6, 24, 11, dark, 1);
  c.Rect(3, 8, 22, 1, Shade(tin, 0.8));  // the lid's edge
  c.Rect(12, 10, 4, 4, Rgb(214, 176, 70));
  c.Rect(13, 11, 2, 2, Rgb(40, 30, 20));
  c.Outline(Rgb(20, 30, 44));
  return c;
}

Canvas Palm() {
  Canvas c(kPalm.w, kPalm.h);
  const uint16_t pot = Rgb(170, 90, 50), leaf = Rgb(60, 130, 60), trunk = Rgb(110, 80, 50);
  c.PolygonRim({{12, 128}, {58, 128}, {52, 168}, {18, 168}}, pot, Shade(pot, 0.6));
  c.Rect(10, 124, 50, 8, Shade(pot, 0.85));
  c.LineRim(35, 126, 33, 50, 4, trunk, Shade(trunk, 0.6));
  for (int i = 0; i < 7; ++i) {
    const double a = kPi * (0.1 + i * 0.8 / 6);
    const double len = 32 - std::abs(i - 3) * 3;
    c.LineRim(33, 50, 33 - std::cos(a) * len, 50 - std::sin(a) * len * 0.9 + len * 0.5, 4.5, leaf,
              Shade(leaf, 0.6));
  }
  c.Outline(Rgb(30, 24, 20));
  return c;
}

// ---------------------------------------------------------------- SC003, the street

// The street is wider than the screen: the view scrolls over it.
constexpr int kStreetWidth = 1016;
constexpr int kFacadeBottom = 236, kKerb = 330;
constexpr Rect kStreetDoor = {120, 96, 70, 140};
constexpr Rect kSign = {392, 70, 136, 36};
constexpr Rect kLamp = {584, 50, 44, 290};
// The way out of the street at its right end, where the road turns off behind the houses.
constexpr Rect kStreetEnd = {940, 244, 70, 226};
// A dark gateway in the narrow brick house past the bookshop: a dead end, whose click shows
// the game-over menu. High on the facade, clear of the floor and the way out below it.
constexpr Rect kDeadEnd = {900, 130, 40, 106};
// The pavement and the road from end to end, in three pairs of triangles.
const std::vector<datakit::SceneTriangle> kStreetFloor = {
    {5, 240, 575, 240, 575, 472},     {5, 240, 575, 472, 5, 472},
    {575, 240, 790, 240, 790, 472},   {575, 240, 790, 472, 575, 472},
    {790, 240, 1011, 240, 1011, 472}, {790, 240, 1011, 472, 790, 472}};

// The evening sky over the street, from the top down to the roofs' horizon.
constexpr int kSkyHeight = 110;
void PaintSky(Canvas& c) { c.VGradient(0, 0, kStreetWidth, kSkyHeight, Rgb(30, 32, 80), Rgb(190, 110, 90)); }

Canvas StreetBackground() {
  Canvas c(kStreetWidth, 480);
  PaintSky(c);
  c.Ellipse(560, 22, 9, 9, Rgb(246, 240, 200));
  for (int i = 0; i < 18; ++i) c.Set((i * 97 + 31) % kStreetWidth, 4 + (i * 37) % 30, Rgb(250, 250, 220));
  // Two houses: brick on the left with a chimney, plaster on the right.
  const uint16_t brick = Rgb(150, 70, 50), plaster = Rgb(200, 186, 150);
  c.Rect(60, 8, 26, 34, Rgb(120, 60, 44));
  c.Rect(56, 6, 34, 5, Rgb(90, 50, 40));
  c.Rect(0, 40, 350, kFacadeBottom - 40, brick);
  for (int y = 42; y < kFacadeBottom; y += 8)
    for (int x = (y / 8) % 2 * 10; x < 350; x += 20) c.Rect(x, y, 1, 8, Shade(brick, 0.75));
  for (int y = 48; y < kFacadeBottom; y += 8) c.Rect(0, y, 350, 1, Shade(brick, 0.75));
  c.Rect(350, 58, 290, kFacadeBottom - 58, plaster);
  c.Rect(0, 34, 354, 8, Rgb(90, 60, 50));
  c.Rect(346, 52, 294, 8, Rgb(120, 100, 80));
  // Windows, lit and dark.
  for (int i = 0; i < 3; ++i) {
    const int x = 30 + i * 100;
    if (x + 40 > kStreetDoor.x && x < kStreetDoor.x + kStreetDoor.w) continue;
    c.Rect(x - 3, 54, 46, 56, Rgb(230, 220, 200));
    c.Rect(x, 58, 40, 48, i == 2 ? Rgb(250, 210, 110) : Rgb(40, 44, 70));
    c.Rect(x + 19, 58, 2, 48, Rgb(230, 220, 200));
  }
  // The house door (the way back in), its steps and the house number.
  const Rect& d = kStreetDoor;
  c.Rect(d.x - 8, d.y - 10, d.w + 16, d.h + 10, Rgb(230, 220, 200));
  c.Rect(d.x, d.y, d.w, d.h, Rgb(60, 90, 70));
  c.Frame(d.x + 8, d.y + 10, d.w - 16, 50, Rgb(40, 62, 48), 2);
  c.Frame(d.x + 8, d.y + 72, d.w - 16, 56, Rgb(40, 62, 48), 2);
  c.Ellipse(d.x + d.w - 10, d.y + 74, 3.5, 3.5, Rgb(220, 190, 80));
  c.TextCentred(d.x + d.w / 2, d.y - 34, "13", Rgb(250, 240, 220), Rgb(40, 30, 20), 0);
  // The cafe's window.
  c.Rect(380, 110, 184, 110, Rgb(110, 80, 50));
  c.VGradient(386, 116, 172, 98, Rgb(250, 220, 140), Rgb(200, 140, 70));
  for (int i = 0; i < 4; ++i) c.Ellipse(410 + i * 42, 196, 12, 5, Rgb(130, 80, 40));
  c.Rect(472, 116, 4, 98, Rgb(110, 80, 50));
  // Past the cafe: a tall house of grey stone with a bookshop, a narrow one of brick, then
  // the corner where the road turns off to the right.
  const uint16_t stone = Rgb(132, 130, 140);
  c.Rect(640, 30, 250, kFacadeBottom - 30, stone);
  c.Rect(636, 24, 258, 8, Rgb(80, 80, 90));
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 4; ++col) {
      const int x = 660 + col * 58, y = 48 + row * 58;
      c.Rect(x - 2, y - 2, 40, 44, Rgb(220, 216, 206));
      c.Rect(x, y, 36, 40, (row + col) % 3 == 0 ? Rgb(250, 214, 120) : Rgb(40, 44, 70));
    }
  c.Rect(670, 168, 180, 60, Rgb(60, 80, 110));
  c.VGradient(676, 174, 168, 50, Rgb(150, 190, 220), Rgb(90, 120, 150));
  c.TextCentred(760, 154, "BOOKS", Rgb(250, 240, 220), Rgb(40, 30, 20), 1);
  c.Rect(890, 60, 60, kFacadeBottom - 60, Rgb(100, 70, 60));
  c.Rect(886, 54, 68, 8, Rgb(70, 50, 44));
  c.Rect(kDeadEnd.x - 4, kDeadEnd.y - 4, kDeadEnd.w + 8, kDeadEnd.h + 4, Rgb(70, 50, 44));
  c.Rect(kDeadEnd.x, kDeadEnd.y, kDeadEnd.w, kDeadEnd.h, Rgb(12, 10, 14));
  c.Rect(kDeadEnd.x + 2, kDeadEnd.y - 30, kDeadEnd.w - 4, 20, Rgb(200, 40, 30));
  c.TextCentred(kDeadEnd.x + kDeadEnd.w / 2, kDeadEnd.y - 26, "END", Rgb(250, 250, 240), Rgb(90, 10, 10), 1);
  // Pavement, kerb, road.
  c.Rect(0, kFacadeBottom, kStreetWidth, kKerb - kFacadeBottom, Rgb(150, 150, 146));
  for (int y = kFacadeBottom + 12, gap = 14; y < kKerb; y += gap, gap += 4)
    c.Rect(0, y, kStreetWidth, 1, Rgb(120, 120, 118));
  for (int i = -10; i <= 18; ++i) {
    const double top = 320 + i * 40, bottom = 320 + i * 40 * 1.5;
    c.Line(top, kFacadeBottom, bottom, kKerb, 0.6, Rgb(120, 120, 118));
  }
  c.Rect(0, kKerb, kStreetWidth, 8, Rgb(190, 190, 184));
  c.Rect(0, kKerb + 8, kStreetWidth, 480 - kKerb - 8, Rgb(56, 56, 62));
  for (int x = 10; x < kStreetWidth; x += 80)
    c.Polygon({{double(x), 410}, {x + 44.0, 410}, {x + 47.0, 416}, {x - 3.0, 416}}, Rgb(230, 220, 150));
  c.Rect(0, kKerb + 8, kStreetWidth, 3, Rgb(36, 36, 40));
  // The turning at the end: the road bends off behind the corner, an arrow painted on it.
  c.Polygon({{950, 110}, {1016, 110}, {1016, double(kKerb)}, {940, double(kKerb)}}, Rgb(70, 70, 80));
  c.PolygonRim({{962, 380}, {992, 380}, {992, 370}, {1008, 388}, {992, 406}, {992, 396}, {962, 396}},
               Rgb(236, 232, 220), Rgb(150, 150, 146));
  return c;
}

Canvas CafeSign() {
  Canvas c(kSign.w, kSign.h);
  c.Rect(0, 0, c.width, c.height, Rgb(40, 70, 50));
  c.Frame(0, 0, c.width, c.height, Rgb(200, 170, 90), 3);
  c.TextCentred(c.width / 2, 8, "CAFE NOIR", Rgb(250, 230, 160), Rgb(20, 30, 20), 0);
  return c;
}

Canvas StreetLamp() {
  Canvas c(kLamp.w, kLamp.h);
  const uint16_t iron = Rgb(40, 44, 50);
  c.Rect(18, 30, 8, c.height - 36, iron);
  c.Rect(12, c.height - 10, 20, 10, iron);
  c.PolygonRim({{8, 8}, {36, 8}, {30, 34}, {14, 34}}, Rgb(250, 230, 140), iron);
  c.Polygon({{4, 8}, {40, 8}, {22, 0}}, iron);
  c.Outline(Rgb(20, 20, 24));
  return c;
}

// The neon sign over the hotel across the street: a film element whose film lights its
// letters one by one, holds them lit and goes dark again, in a loop.
constexpr Rect kNeon = {230, 120, 96, 28};
constexpr int kNeonLetters = 5;  // "HOTEL"
// The film draws at the element's place, and fades in as MIXING asks.
constexpr uint8_t kNeonFilmMode = 3;

// A frame of the neon sign as palette indices: the board (1), its rim (2), the letters
// up to `lit` lit (3) and the others dark (4).
std::vector<uint8_t> NeonFrame(int lit) {
  Canvas c(kNeon.w, kNeon.h);
  const uint16_t codes[4] = {1, 2, 3, 4};
  c.Rect(0, 0, kNeon.w, kNeon.h, codes[0]);
  c.Frame(0, 0, kNeon.w, kNeon.h, codes[1], 2);
  for (int k = 0; k < kNeonLetters; ++k) {
    const uint16_t ink = k < lit ? codes[2] : codes[3];
    const int x = 8 + k * 17;
    c.Rect(x, 6, 12, 3, ink);
    c.Rect(x, 19, 12, 3, ink);
    c.Rect(x, 6, 3, 16, ink);
    c.Rect(x + 9, 6 + (k % 2) * 8, 3, 8, ink);
  }
  std::vector<uint8_t> out(c.px.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(c.px[i]);
  return out;
}

// A delta frame that writes every pixel, so the loop's first frame does not depend on
// the last one.
std::vector<uint8_t> WholeDeltaFrame(const std::vector<uint8_t>& pixels) {
  std::vector<datakit::DeltaRun> runs;
  for (size_t i = 0; i < pixels.size(); i += 255)
    runs.push_back({0, std::vector<uint8_t>(pixels.begin() + long(i),
                                            pixels.begin() + long(std::min(pixels.size(), i + 255)))});
  return datakit::WriteDeltaFrame(0, runs);
}

// The neon's film: the palette, the whole board as its rectangle, then the board dark,
// each letter lit in turn, two frames all lit (the second changes nothing) and dark again.
std::vector<uint8_t> NeonFilm() {
  datakit::Palette256 palette{};
  palette[1] = Rgb(30, 24, 36);
  palette[2] = Rgb(90, 80, 96);
  palette[3] = Rgb(255, 90, 170);
  palette[4] = Rgb(70, 40, 60);
  std::vector<datakit::FlxChunkBytes> chunks = {datakit::FlxPaletteChunk(palette),
                                                datakit::FlxRectChunk(0, 0, int16_t(kNeon.w), int16_t(kNeon.h))};
  std::vector<uint8_t> shown = NeonFrame(0);
  chunks.push_back(datakit::FlxDeltaChunk(WholeDeltaFrame(shown)));
  for (int lit : {1, 2, 3, 4, 5, 5, 0}) {
    const std::vector<uint8_t> next = NeonFrame(lit);
    chunks.push_back(datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(shown, next)));
    shown = next;
  }
  datakit::FlxHeader header;
  header.width = uint16_t(kNeon.w);
  header.height = uint16_t(kNeon.h);
  header.mode = kNeonFilmMode;
  return datakit::WriteFlxStream(header, chunks);
}

// The framed window film over the rooftops (RUNFILMP, 240 x 40): pigeons fly across while
// the window pans over a wider strip of sky and chimneys.
constexpr int kRoofStripWidth = 400;
Canvas RoofStrip() {
  Canvas c(kRoofStripWidth, 40);
  c.VGradient(0, 0, c.width, 40, Rgb(40, 44, 96), Rgb(170, 110, 100));
  for (int x = 0; x < c.width; x += 50) {
    c.Rect(x, 26 - (x / 50 % 3) * 4, 44, 40, Rgb(46, 40, 44));
    c.Rect(x + 30, 14 - (x / 50 % 2) * 4, 8, 14, Rgb(60, 50, 50));
  }
  return c;
}
Canvas PigeonsFrame(int k) {
  Canvas c(240, 40);
  for (int b = 0; b < 3; ++b) {
    const double x = 20 + b * 60 + k * 18, y = 10 + b * 7 - (k % 2) * 3;
    const uint16_t grey = Rgb(200, 200, 210);
    c.Ellipse(x, y, 6, 3, grey);
    c.Line(x - 8, y - 4 + (k % 2) * 6, x, y, 1.2, grey);
    c.Line(x + 8, y - 4 + (k % 2) * 6, x, y, 1.2, grey);
  }
  return c;
}
constexpr int kPigeonFrames = 5;

// The plain scene film (RUNFILM): a cat's eyes blink in the dark of a doorway.
Canvas CatFrame(int k) {
  Canvas c(80, 60);
  c.Rect(0, 0, 80, 60, Rgb(16, 16, 22));
  const int open = k == 1 ? 1 : k == 2 ? 0 : 4;
  c.Ellipse(30, 28, 6, open, Rgb(220, 230, 80));
  c.Ellipse(50, 28, 6, open, Rgb(220, 230, 80));
  return c;
}
constexpr int kCatFrames = 4;

datakit::FcmFile StreetFilms() {
  datakit::FcmFile fcm;
  fcm.include = "GLOBAL.FCM";
  datakit::FilmEntry pigeons;
  pigeons.name = kStreetFramedFilm;
  pigeons.delay = 90;
  pigeons.offsets = true;
  pigeons.frames.push_back({{}, "DACHY.PBM", 0, 0});
  for (int k = 0; k < kPigeonFrames; ++k)
    pigeons.frames.push_back({{}, "GOL" + std::to_string(k) + ".PBM", int16_t(k * 40), 0});
  datakit::FilmEntry cat;
  cat.name = kStreetPlainFilm;
  cat.delay = 120;
  for (int k = 0; k < kCatFrames; ++k) cat.frames.push_back({{}, "KOT" + std::to_string(k) + ".PBM", 0, 0});
  fcm.films = {pigeons, cat};
  return fcm;
}

// ---------------------------------------------------------------- persons

constexpr int kPersonFrames = 4;
// A person's direction d faces this way: 0 down, then round through left, up and right.
double DirectionAngle(int d) { return d * 45.0; }

// ---------------------------------------------------------------- archives

void AddPicture(datakit::PakLayout& pak, const std::string& name, const Canvas& c) {
  pak.entries.push_back(datakit::PakEntry(name, Picture16File(c)));
}
void AddPacked(datakit::PakLayout& pak, const std::string& name, const Canvas& c) {
  pak.entries.push_back(datakit::PakEntry(name, PackedPictureFile(c, name)));
}

datakit::CcgEntry Element(const std::string& name, int16_t kind, const Rect& r) {
  datakit::CcgEntry e;
  e.name = name;
  e.kind = kind;
  e.x = int16_t(r.x);
  e.y = int16_t(r.y);
  e.scale = 1.0f;
  return e;
}

// The street's films and its animations: the film element's and the ones given.
void AddStreetFilms(datakit::PakLayout& pak, const std::vector<datakit::AnimaEntry>& more) {
  datakit::AddSceneFile(pak, "SC003.FCM", StreetFilms());
  AddPacked(pak, "DACHY.PBM", RoofStrip());
  for (int k = 0; k < kPigeonFrames; ++k) AddPacked(pak, "GOL" + std::to_string(k) + ".PBM", PigeonsFrame(k));
  for (int k = 0; k < kCatFrames; ++k) AddPacked(pak, "KOT" + std::to_string(k) + ".PBM", CatFrame(k));
  datakit::AciFile aci;
  aci.animas = {{kStreetFilmElement, 0, {{{}, "NEON.FLX", 0, 0}}}};
  aci.animas.insert(aci.animas.end(), more.begin(), more.end());
  datakit::AddSceneFile(pak, "SC003.ACI", aci);
  pak.entries.push_back(datakit::PakEntry("NEON.FLX", NeonFilm()));
}

// The spoken lines' voices: one babble per line of the .DCN, at the speaker's pitch (the
// voice file's first letter: V the hero, Z Zofia, any other a passer-by).
void AddVoices(datakit::PakLayout& pak, std::string_view dcn) {
  std::vector<std::string> w;
  for (size_t i = 0; i < dcn.size();) {
    while (i < dcn.size() && static_cast<unsigned char>(dcn[i]) <= 32) ++i;
    const size_t s = i;
    while (i < dcn.size() && static_cast<unsigned char>(dcn[i]) > 32) ++i;
    if (i > s) w.emplace_back(dcn.substr(s, i - s));
  }
  auto line = [&](const std::string& text, const std::string& voice) {
    const size_t dot = voice.find('.');
    const double pitch = voice[0] == 'Z' ? 215 : voice[0] == 'V' ? 112 : 150;
    pak.entries.push_back(
        datakit::PakEntry(voice.substr(0, dot) + ".S22", datakit::PackedSampleFile(Voice(text, pitch))));
  };
  for (size_t i = 0; i < w.size();) {
    if (w[i][0] == 'Q' || w[i][0] == 'R') {
      if (i + 2 >= w.size()) throw std::runtime_error("a .DCN group cut short");
      const int n = std::stoi(w[i + 2]);
      i += 3;
      for (int k = 0; k < n; ++k, i += 3) {
        if (i + 2 >= w.size()) throw std::runtime_error("a .DCN group cut short");
        line(w[i], w[i + 2]);
      }
    } else {
      if (i + 3 >= w.size()) throw std::runtime_error("a .DCN line cut short");
      line(w[i + 1], w[i + 3]);
      i += 4;
    }
  }
}

void AddFootsteps(datakit::PakLayout& pak, datakit::SsdFile& ssd) {
  for (int i = 1; i <= 2; ++i) {
    const std::string stem = "KROK" + std::to_string(i);
    ssd.samples.push_back(stem + ".SND");
    pak.entries.push_back(datakit::PakEntry(stem + ".PSD", datakit::PackedSampleFile(Footstep(i))));
  }
}

// A person who walks in directions 0 .. directions - 1, four frames each, with a talking head;
// the frame buffer holds the largest frame unpacked. Files: STEM + direction + frame
// (ZOF01.PBM), NAME + F, E1..E3, M1..M5 for the face; SCENE.FCC and SCENE.PCS.
void AddPerson(datakit::PakLayout& pak, const std::string& scene, const std::string& name,
               const std::string& stem, const Outfit& outfit, const FaceLook& look, double height,
               int directions) {
  datakit::FaceEntry face;
  face.name = name;
  face.picture = name + "F.PBM";
  // The places of the hero's face, so that the two heads of a talk mirror each other: the
  // head toward the screen's middle on either side.
  face.eyeX = 34, face.eyeY = 48, face.mouthX = 35, face.mouthY = 72;
  AddPacked(pak, face.picture, DrawFace(look, face.eyeX, face.eyeY, face.mouthX, face.mouthY));
  for (int i = 0; i < 3; ++i) {
    face.eyes[size_t(i)] = name + "E" + std::to_string(i + 1) + ".PBM";
    AddPacked(pak, face.eyes[size_t(i)], DrawEyes(look, i, kEyesWidth, kEyesHeight));
  }
  for (int i = 0; i < 5; ++i) {
    face.mouths[size_t(i)] = name + "M" + std::to_string(i + 1) + ".PBM";
    AddPacked(pak, face.mouths[size_t(i)], DrawMouth(look, i, kMouthWidth, kMouthHeight));
  }
  datakit::AddSceneFile(pak, scene + ".FCC", datakit::FccFile{{face}});

  datakit::PersonEntry person;
  person.name = name;
  person.framesPerDirection = kPersonFrames;
  person.shadow = 1;
  person.scale = 1.0f;
  size_t largest = 0;
  for (int d = 0; d < directions; ++d) {
    datakit::PersonDirectionLine line;
    line.direction = int16_t(d);
    for (int f = 0; f < kPersonFrames; ++f) {
      Pose pose;
      pose.angle = DirectionAngle(d);
      pose.walk = double(f) / kPersonFrames;
      pose.height = height;
      const FigureFrame fr = RenderFigure(outfit, pose);
      largest = std::max(largest, size_t(fr.picture.width) * size_t(fr.picture.height));
      const std::string file = stem + std::to_string(d) + std::to_string(f + 1) + ".PBM";
      AddPacked(pak, file, fr.picture);
      line.frames.push_back(
          {file, int16_t(fr.anchorX), int16_t(fr.picture.width - fr.anchorX), int16_t(fr.anchorY)});
    }
    person.directions.push_back(line);
  }
  person.bufferSize = int16_t((260 + largest) / 20 + 2);
  datakit::AddSceneFile(pak, scene + ".PCS", datakit::PcsFile{{person}});
}

}  // namespace

datakit::PakLayout RoomScene() {
  datakit::PakLayout pak;
  datakit::CcgFile ccg;
  ccg.background = "POKOJ.BM";
  // The rug first, at the lowest depth, which the figures' shadows share: its picture is only
  // the tassels, so it hides next to nothing of them. The crate last.
  datakit::CcgEntry rug = Element("DYWAN.BM", 16, kRug);
  rug.corner = kRugOutline;
  datakit::CcgEntry crate = Element("SKRZYNIA.PBM", 8, kCrate);
  crate.corner = kCrateOutline;
  auto standing = [](const char* name, const Rect& r, const std::array<datakit::ScenePoint, 4>& outline) {
    datakit::CcgEntry e = Element(name, 8, r);
    e.corner = outline;
    return e;
  };
  ccg.pictures = {rug,
                  Element("OBRAZ.BM", 16, kPainting),
                  standing("PALMA.PBM", kPalm, kPalmOutline),
                  Element("KLUCZ.PBM", 8, kKey),
                  Element("PUSZKA.PBM", 8, kTin),
                  Element("LAMPA.PBM", 8, kLampShade),
                  standing("DRZWI.PBM", kDoorLeaf, kDoorOutline),
                  standing("ZEGAR.PBM", kClock, kClockOutline),
                  standing("SZAFA.PBM", kWardrobe, kWardrobeOutline),
                  crate};
  ccg.perspective = datakit::CcgPerspective{320, 0, 480, 1.0f};
  // The game darkens a figure by its distance to the nearest light point (a y difference
  // counting three times); past the points' reach the script's ambient light is all he has.
  ccg.lights = kRoomLights;
  ccg.walk = kRoomFloor;
  datakit::AddSceneFile(pak, "SC001.CCG", ccg);
  AddPicture(pak, "POKOJ.BM", RoomBackground());
  AddPicture(pak, "DYWAN.BM", RugTassels());
  AddPicture(pak, "OBRAZ.BM", Painting());
  AddPacked(pak, "PALMA.PBM", Palm());
  AddPacked(pak, "SKRZYNIA.PBM", Crate());
  AddPacked(pak, "KLUCZ.PBM", Key());
  AddPacked(pak, "PUSZKA.PBM", Tin());
  AddPacked(pak, "LAMPA.PBM", LampShade(0));
  AddPacked(pak, "DRZWI.PBM", DoorLeaf(0));
  AddPacked(pak, "ZEGAR.PBM", WallClock(0));
  AddPacked(pak, "SZAFA.PBM", Wardrobe());
  // The animations: frame 0 is each element's own picture, the rest follow in file order.
  datakit::AciFile aci;
  datakit::AnimaEntry lamp{"LAMPA.PBM", 0, {}};
  for (int g = 1; g <= 2; ++g) {
    const std::string name = "LAMPA" + std::to_string(g) + ".PBM";
    AddPacked(pak, name, LampShade(g));
    lamp.frames.push_back({{}, name, 0, 0});
  }
  datakit::AnimaEntry door{"DRZWI.PBM", 0, {}};
  for (int f = 1; f <= 3; ++f) {
    const std::string name = "DRZWI" + std::to_string(f) + ".PBM";
    AddPacked(pak, name, DoorLeaf(f));
    door.frames.push_back({{}, name, 0, 0});
  }
  // The clock's one track goes round the hands' frames; the hand at twelve (frame 0) is a
  // stop mark, where a STOPANIMANEG halts it.
  datakit::AnimaEntry clock{"ZEGAR.PBM", 0, {}};
  std::vector<int16_t> round;  // a frame's number plus one, from one past twelve round to it
  for (int h = 1; h < kClockHands; ++h) round.push_back(int16_t(h + 1));
  round.push_back(-1);
  for (int h = 1; h < kClockHands; ++h) {
    const std::string name = "ZEGAR" + std::to_string(h) + ".PBM";
    AddPacked(pak, name, WallClock(h));
    clock.frames.push_back({h == 1 ? std::vector<std::vector<int16_t>>{round} : std::vector<std::vector<int16_t>>{},
                            name, 0, 0});
  }
  aci.animas = {lamp, door, clock};
  datakit::AddSceneFile(pak, "SC001.ACI", aci);

  const std::string_view dcn = SourceText("SC001.DCN");
  datakit::AddSceneText(pak, "SC001.DCN", dcn);
  AddVoices(pak, dcn);

  // Zofia has the directions from down round through left to up; the game mirrors her left
  // frames for the right.
  AddPerson(pak, "SC001", "ZOFIA", "ZOF", WomanOutfit(), WomanFace(), 236, 5);

  datakit::AceFile ace;
  ace.areas = {{"OKNO", RectTriangles(kRoomWindow)}, {"TO_OUT", RectTriangles(kRoomDoor)}};
  datakit::AddSceneFile(pak, "SC001.ACE", ace);

  datakit::SsdFile ssd;
  AddFootsteps(pak, ssd);
  ssd.samples.push_back("DRZWI.SND");
  pak.entries.push_back(datakit::PakEntry("DRZWI.PSD", datakit::PackedSampleFile(DoorSound())));
  ssd.samples.push_back(kKnockSample);
  pak.entries.push_back(datakit::PakEntry("PUKANIE.PSD", datakit::PackedSampleFile(Knock())));
  datakit::AddSceneFile(pak, "SC001.SSD", ssd);
  // The insertions' frames live in the second archive (RoomSecondArchive).
  datakit::AddSceneFile(pak, "SC001.ICS", RoomInsertions().ics);

  datakit::AddSceneText(pak, "SC001.MCC", CheckedScript("SC001.MCC"));
  return pak;
}

datakit::PakLayout RoomSecondArchive() {
  datakit::PakLayout pak;
  for (datakit::PakLayoutEntry& e : RoomInsertions().frames) pak.entries.push_back(std::move(e));
  return pak;
}

// The global film (RUNGLOBALFILMP over the hero's head): notes rise from his whistle. Its
// first frame is the night sky the window shows, its effect the whistle's sound file.
void AddGlobalFilm(datakit::PakLayout& pak) {
  datakit::FcmFile fcm;
  datakit::FilmEntry film;
  film.name = kGlobalFilm;
  film.delay = 100;
  film.frames.push_back({{}, "GWZTLO.PBM", 0, 0});
  constexpr int kFrames = 4;
  for (int k = 0; k < kFrames; ++k) film.frames.push_back({{}, "GWZ" + std::to_string(k) + ".PBM", 0, 0});
  film.frames[2].effects = {{"GWIZD.SND", 0, 0, 60}};
  fcm.films = {film};
  datakit::AddSceneFile(pak, "GLOBAL.FCM", fcm);
  Canvas sky(100, 60);
  sky.VGradient(0, 0, 100, 60, Rgb(20, 22, 60), Rgb(60, 50, 90));
  AddPacked(pak, "GWZTLO.PBM", sky);
  for (int k = 0; k < kFrames; ++k) {
    Canvas c(100, 60);
    for (int n = 0; n <= k; ++n) {
      const double x = 30 + n * 14, y = 50 - (k - n) * 12;
      c.Ellipse(x, y, 4, 3, Rgb(250, 240, 180));
      c.Line(x + 3, y, x + 3, y - 10, 1, Rgb(250, 240, 180));
    }
    AddPacked(pak, "GWZ" + std::to_string(k) + ".PBM", c);
  }
  pak.entries.push_back(datakit::PakEntry("GWIZD.S16", datakit::S16File(Whistle())));
}

// The dusk over the street (NIEBO.PBM, kind -8: hidden at start, its frames masks): the
// sky darkens step by step, most at the top, and the upper walls and roofs with it, less,
// both fading out toward the mask's foot; the moon, the stars, the lit windows, the sign
// and the lamp keep level 0. The scene under the mask is composed whenever a
// mask is drawn, so the mask keeps above every figure's head (the floor starts at y 240).
constexpr int kDuskFrames = kDuskSteps;
constexpr int kDuskHeight = 100;
constexpr Rect kSkyArea = {380, 4, 220, 40};  // the sky over the cafe, the moon in it
Canvas DuskMask(int step) {
  Canvas sky(kStreetWidth, kSkyHeight);
  PaintSky(sky);
  const Canvas street = StreetBackground(), lamp = StreetLamp();
  const uint16_t lit[] = {Rgb(250, 210, 110), Rgb(250, 214, 120)};
  auto inside = [](const Rect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };
  Canvas mask(kStreetWidth, kDuskHeight);
  for (int y = 0; y < kDuskHeight; ++y) {
    // The blend level, 0 .. 31, is the mask colour's blue.
    const double f = double(y) / kDuskHeight, full = 28.0 * (1.0 - f * f) * step / kDuskFrames;
    for (int x = 0; x < kStreetWidth; ++x) {
      const uint16_t c = street.Get(x, y);
      if (inside(kSign, x, y) || lamp.Get(x - kLamp.x, y - kLamp.y) != 0 ||
          std::find(std::begin(lit), std::end(lit), c) != std::end(lit))
        continue;
      const bool open = c == sky.Get(x, y);
      // The moon and the stars, the brightest pixels up there, stay.
      if (!open && (c >> 11) >= 30) continue;
      const int level = int(std::lround(open ? full : full * 0.55));
      if (level > 0) mask.Set(x, y, Rgb(0, 0, level * 8));
    }
  }
  return mask;
}

datakit::PakLayout StreetScene() {
  datakit::PakLayout pak;
  datakit::CcgFile ccg;
  ccg.background = "ULICA.BM";
  ccg.wide = true;
  ccg.startScroll = 0;
  ccg.pictures = {Element("SZYLD.BM", 16, kSign), Element("LATARNIA.PBM", 8, kLamp),
                  Element(kStreetFilmElement, 16, kNeon),
                  Element(kDuskElement, -8, {0, 0, kStreetWidth, kDuskHeight})};
  ccg.perspective = datakit::CcgPerspective{320, 0, 480, 1.0f};
  // Spread over the pavement and the road, from end to end, as in the office.
  ccg.lights = std::vector<datakit::ScenePoint>{{260, 400}, {300, 300}, {460, 400}, {100, 320},
                                                {420, 270}, {140, 250}, {80, 420},  {500, 310},
                                                {320, 240}, {520, 260}, {400, 460}, {700, 300},
                                                {860, 420}, {980, 300}, {880, 260}};
  ccg.walk = kStreetFloor;
  datakit::AddSceneFile(pak, "SC003.CCG", ccg);
  AddPicture(pak, "ULICA.BM", StreetBackground());
  AddPicture(pak, "SZYLD.BM", CafeSign());
  AddPacked(pak, "LATARNIA.PBM", StreetLamp());
  // The dusk: its own picture is the clear mask (step 0), its frames the darker steps.
  AddPacked(pak, kDuskElement, DuskMask(0));
  datakit::AnimaEntry dusk{kDuskElement, 0, {}};
  for (int k = 1; k <= kDuskFrames; ++k) {
    const std::string name = "NIEBO" + std::to_string(k) + ".PBM";
    AddPacked(pak, name, DuskMask(k));
    dusk.frames.push_back({{}, name, 0, 0});
  }

  const std::string_view dcn = SourceText("SC003.DCN");
  datakit::AddSceneText(pak, "SC003.DCN", dcn);
  AddVoices(pak, dcn);

  AddPerson(pak, "SC003", "ROMAN", "ROM", PasserbyOutfit(), PasserbyFace(), 248, 8);

  datakit::AceFile ace;
  ace.areas = {{"TO_IN", RectTriangles(kStreetDoor)},
               {"PRAWO", RectTriangles(kStreetEnd)},
               {"BRAMA", RectTriangles(kDeadEnd)},
               {"NIEBO", RectTriangles(kSkyArea)}};
  datakit::AddSceneFile(pak, "SC003.ACE", ace);

  datakit::SsdFile ssd;
  AddFootsteps(pak, ssd);
  datakit::AddSceneFile(pak, "SC003.SSD", ssd);

  AddStreetFilms(pak, {dusk});
  datakit::AddSceneText(pak, "SC003.MCC", CheckedScript("SC003.MCC"));
  return pak;
}

// ---------------------------------------------------------------- the office's items

std::vector<uint8_t> ItemIcon(const std::string& element) {
  Canvas c;
  if (element == "KLUCZ.PBM")
    c = Key();
  else if (element == "PUSZKA.PBM")
    c = Tin();
  else
    throw std::runtime_error("no item " + element);
  // The packed picture as the scene holds it, unpacked, and its pixels through its palette,
  // as an element's picture becomes an item's icon.
  const std::vector<uint8_t> packed = PackedPictureFile(c, element);
  const uint16_t w = uint16_t(c.width), h = uint16_t(c.height);
  std::vector<uint8_t> picture(size_t(Picture8Bytes(w, h)));
  if (!UnpackPicture(packed.data(), packed.size(), picture.data(), picture.size()))
    throw std::runtime_error("cannot unpack " + element);
  std::vector<uint8_t> icon(4 + size_t(w) * h * 2);
  std::copy(picture.begin(), picture.begin() + 4, icon.begin());
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const size_t entry = 4 + (picture[kPicture8HeaderBytes + i] & 0xFE);
    icon[4 + 2 * i] = picture[entry];
    icon[5 + 2 * i] = picture[entry + 1];
  }
  return icon;
}

// ---------------------------------------------------------------- SC008B, the quit scene

namespace {

// The farewell: the office door at night with the lamp off, a line of thanks and the
// detective's card.
Canvas FarewellPicture() {
  Canvas c(640, 480);
  c.VGradient(0, 0, 640, 480, Rgb(14, 16, 40), Rgb(40, 30, 44));
  // The door, shut, a strip of light under it.
  const Rect d = {270, 150, 100, 200};
  c.Rect(d.x - 8, d.y - 8, d.w + 16, d.h + 8, Rgb(70, 64, 60));
  c.Rect(d.x, d.y, d.w, d.h, Rgb(70, 44, 28));
  c.Frame(d.x + 12, d.y + 16, d.w - 24, 70, Rgb(50, 30, 20), 2);
  c.Frame(d.x + 12, d.y + 100, d.w - 24, 84, Rgb(50, 30, 20), 2);
  c.Ellipse(d.x + d.w - 14, d.y + 108, 4, 4, Rgb(200, 170, 70));
  c.Rect(d.x + 12, d.y + 36, d.w - 24, 16, Rgb(200, 190, 160));
  c.TextCentred(d.x + d.w / 2, d.y + 37, "CLOSED", Rgb(40, 30, 20), Rgb(200, 190, 160), 1);
  c.Rect(d.x, d.y + d.h, d.w, 3, Rgb(250, 220, 140));
  c.Rect(0, d.y + d.h + 3, 640, 480 - d.y - d.h - 3, Rgb(34, 26, 24));
  c.TextCentred(320, 48, "Thank you for playing", Rgb(250, 236, 190), Rgb(30, 20, 16), 0);
  c.TextCentred(320, 84, "The case will wait for you.", Rgb(220, 214, 200), Rgb(30, 20, 16), 1);
  // The card.
  c.Rect(200, 394, 240, 56, Rgb(236, 230, 214));
  c.Frame(200, 394, 240, 56, Rgb(120, 100, 80), 2);
  c.TextCentred(320, 402, "VOSK QUORVAN", Rgb(40, 30, 24), Rgb(236, 230, 214), 0);
  c.TextCentred(320, 428, "private investigations", Rgb(80, 60, 50), Rgb(236, 230, 214), 1);
  return c;
}

}  // namespace

datakit::PakLayout QuitScene() {
  datakit::PakLayout pak;
  datakit::CcgFile ccg;
  ccg.background = "KONIEC.BM";
  ccg.perspective = datakit::CcgPerspective{320, 0, 480, 1.0f};
  const std::string scene = kQuitScene;
  datakit::AddSceneFile(pak, scene + ".CCG", ccg);
  AddPicture(pak, "KONIEC.BM", FarewellPicture());
  datakit::AddSceneText(pak, scene + ".MCC", CheckedScript(scene + ".MCC"));
  return pak;
}

// ---------------------------------------------------------------- the episode scenes

namespace {

// One screen each: a place, its title, a floor along the front and a door back to the office.
struct Episode {
  const char* scene;
  const char* title;
  const char* place;
  uint16_t skyTop, skyBottom, ground;
};
constexpr Rect kEpisodeDoor = {500, 96, 80, 140};
const std::vector<datakit::SceneTriangle> kEpisodeFloor = {{20, 240, 620, 240, 620, 472},
                                                           {20, 240, 620, 472, 20, 472}};

const Episode& FindEpisode(const std::string& scene) {
  static const Episode episodes[] = {
      {"SC032", "EPISODE 2", "The harbour at dawn", Rgb(60, 70, 120), Rgb(230, 170, 130), Rgb(90, 80, 70)},
      {"SC075", "EPISODE 3", "The railway station", Rgb(40, 40, 60), Rgb(120, 110, 120), Rgb(110, 100, 96)},
      {"SC100", "EPISODE 4", "The roofs of the old town", Rgb(14, 16, 50), Rgb(70, 50, 100),
       Rgb(80, 60, 56)}};
  for (const Episode& e : episodes)
    if (scene == e.scene) return e;
  throw std::runtime_error("no episode scene " + scene);
}

Canvas EpisodeBackground(const Episode& e) {
  Canvas c(640, 480);
  c.VGradient(0, 0, 640, 240, e.skyTop, e.skyBottom);
  c.Rect(0, 240, 640, 240, e.ground);
  for (int y = 260, gap = 12; y < 480; y += gap, gap += 4) c.Rect(0, y, 640, 1, Shade(e.ground, 0.8));
  // A wall with the door back (an exit area, so the pointer shows the way out) and its sign,
  // and the episode's title on a board.
  c.Rect(380, 60, 260, 180, Shade(e.ground, 1.3));
  const Rect& d = kEpisodeDoor;
  c.Rect(d.x - 6, d.y - 6, d.w + 12, d.h + 6, Rgb(220, 210, 190));
  c.Rect(d.x, d.y, d.w, d.h, Rgb(70, 50, 36));
  c.Ellipse(d.x + d.w - 12, d.y + 76, 4, 4, Rgb(220, 190, 80));
  c.TextCentred(d.x + d.w / 2, d.y - 28, "OFFICE", Rgb(250, 240, 220), Rgb(30, 20, 10), 1);
  c.Rect(40, 40, 300, 90, Rgb(30, 24, 20));
  c.Frame(40, 40, 300, 90, Rgb(250, 224, 120), 2);
  c.TextCentred(190, 58, e.title, Rgb(250, 224, 120), Rgb(20, 10, 4), 0);
  c.TextCentred(190, 96, e.place, Rgb(230, 226, 214), Rgb(20, 10, 4), 1);
  c.TextCentred(190, 150, "to be continued", Rgb(240, 240, 240), Rgb(20, 20, 20), 1);
  return c;
}

}  // namespace

datakit::PakLayout EpisodeScene(const std::string& scene) {
  const Episode& e = FindEpisode(scene);
  datakit::PakLayout pak;
  datakit::CcgFile ccg;
  ccg.background = scene + ".BM";
  ccg.perspective = datakit::CcgPerspective{320, 0, 480, 1.0f};
  ccg.lights = std::vector<datakit::ScenePoint>{{120, 300}, {320, 360}, {520, 300}, {320, 450}};
  ccg.walk = kEpisodeFloor;
  datakit::AddSceneFile(pak, scene + ".CCG", ccg);
  AddPicture(pak, scene + ".BM", EpisodeBackground(e));
  datakit::AceFile ace;
  ace.areas = {{"TO_IN", RectTriangles(kEpisodeDoor)}};
  datakit::AddSceneFile(pak, scene + ".ACE", ace);
  datakit::SsdFile ssd;
  AddFootsteps(pak, ssd);
  datakit::AddSceneFile(pak, scene + ".SSD", ssd);
  datakit::AddSceneText(pak, scene + ".MCC", CheckedScript(scene + ".MCC"));
  return pak;
}

}  // namespace sample
