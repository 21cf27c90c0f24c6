// Figures and talking heads. A figure is a simple person seen from any side: legs and arms
// as rounded segments swung in the figure's own forward direction and projected onto the
// screen, a torso whose width follows the turn, a head whose hair, eyes, nose and mouth come
// round with it, and a dark outline. The walk cycle swings legs and arms in turn and bends
// the leg that moves forward, so the feet lift in every view.
#include <numbers>
#include <stdexcept>

#include "sample/art.h"

namespace sample {
namespace {

constexpr double kPi = std::numbers::pi;
double Rad(double degrees) { return degrees * kPi / 180.0; }

uint16_t Rim(uint16_t c) { return Shade(c, 0.55); }

// The screen place of a point given in the figure's own frame: `out` along a side vector,
// `down`, and `fwd` along the facing. Depth grows toward the viewer.
struct Frame3 {
  double fx, fz;                           // facing, as (x, z)
  double rx, rz;                           // the figure's right side, as (x, z)
  static constexpr double kGround = 0.15;  // nearer feet stand a little lower on the screen
};

struct Projected {
  Pt p;
  double z = 0;
};

Projected Project(const Frame3& f, Pt origin, double originZ, double side, double out, double down,
                  double fwd) {
  Projected r;
  r.p.x = origin.x + out * side * f.rx + fwd * f.fx;
  r.p.y = origin.y + down + fwd * f.fz * Frame3::kGround;
  r.z = originZ + out * side * f.rz + fwd * f.fz;
  return r;
}

double Projection(double a, double b, double angle) {
  const double c = std::cos(angle) * a, s = std::sin(angle) * b;
  return std::sqrt(c * c + s * s);
}

struct Limb {
  Pt a, b, c;  // root, joint, end
  double z = 0;
};

}  // namespace

// Named fields keep each outfit a single readable value, in the order Outfit declares them.
Outfit HeroOutfit() {
  return {.skin = Rgb(232, 184, 148), .hair = Rgb(74, 48, 32), .coat = Rgb(182, 146, 92),
          .trousers = Rgb(62, 64, 82), .shoes = Rgb(44, 32, 26), .hat = Rgb(92, 82, 70),
          .hatBand = Rgb(36, 30, 28), .shirt = Rgb(236, 236, 228), .tie = Rgb(168, 36, 40),
          .hemDrop = 95};
}

Outfit SecondOutfit() {
  Outfit o = HeroOutfit();
  o.coat = Rgb(92, 104, 64);
  o.trousers = Rgb(80, 88, 56);
  o.hat = Rgb(84, 96, 58);
  o.hatBand = Rgb(150, 40, 36);
  o.tie = 0;
  o.hemDrop = 118;
  return o;
}

Outfit PasserbyOutfit() {
  return {.skin = Rgb(222, 176, 140), .hair = Rgb(120, 120, 116), .coat = Rgb(92, 98, 112),
          .trousers = Rgb(52, 48, 46), .shoes = Rgb(30, 26, 24), .hat = Rgb(42, 42, 46),
          .hatBand = Rgb(120, 30, 30), .shirt = Rgb(222, 222, 212), .tie = Rgb(40, 62, 120),
          .hemDrop = 80};
}

Outfit WomanOutfit() {
  return {.skin = Rgb(238, 196, 166), .hair = Rgb(150, 62, 34), .coat = Rgb(58, 124, 100),
          .trousers = Rgb(196, 160, 140),  // stockings
          .shoes = Rgb(128, 30, 40), .longHair = true, .hemDrop = 62};
}

void DrawFigure(Canvas& c, double gx, double gy, const Outfit& o, const Pose& pose) {
  const double u = pose.height / 256.0;
  const double th = Rad(pose.angle);
  Frame3 f{-std::sin(th), std::cos(th), -std::cos(th), -std::sin(th)};
  const bool walking = pose.walk >= 0;
  const double phi = walking ? 2 * kPi * pose.walk : 0;

  // Legs in their own plane: the swing forward, the knee bent on the leg that moves forward.
  const double thigh = 62 * u, shin = 58 * u, foot = 8 * u;
  double legFwd[2][2], legDown[2][2];  // [leg][knee, ankle]
  double drop = 0;
  for (int i = 0; i < 2; ++i) {
    const double s = i == 0 ? 1.0 : -1.0;  // right, left
    const double swing = walking ? s * Rad(24) * std::sin(phi) : 0;
    const double bend = walking ? Rad(38) * std::max(0.0, s * std::cos(phi)) : 0;
    legFwd[i][0] = thigh * std::sin(swing);
    legDown[i][0] = thigh * std::cos(swing);
    legFwd[i][1] = legFwd[i][0] + shin * std::sin(swing - bend);
    legDown[i][1] = legDown[i][0] + shin * std::cos(swing - bend);
    drop = std::max(drop, legDown[i][1]);
  }
  const double hipY = gy - foot - drop;
  const Pt hipCentre{gx, hipY};

  Limb legs[2];
  for (int i = 0; i < 2; ++i) {
    const double s = i == 0 ? 1.0 : -1.0;
    const Projected hip = Project(f, hipCentre, 0, s, 12 * u, 0, 0);
    const Projected knee = Project(f, hip.p, hip.z, s, 0, legDown[i][0], legFwd[i][0]);
    const Projected ankle = Project(f, hip.p, hip.z, s, 0, legDown[i][1], legFwd[i][1]);
    legs[i] = {hip.p, knee.p, ankle.p, hip.z + legFwd[i][1] * f.fz * 0.01};
  }

  // Arms: the walk swings them against the legs; a raise lifts the hand sideways to the
  // head, a reach holds the forearm forward.
  const double ys = hipY - 70 * u;
  const double upper = 50 * u, fore = 46 * u;
  Limb arms[2];
  for (int i = 0; i < 2; ++i) {
    const double s = i == 0 ? 1.0 : -1.0;
    const double raise = i == 0 ? pose.raiseRight : pose.raiseLeft;
    const double reach = i == 0 ? pose.reachRight : 0.0;
    const Projected shoulder = Project(f, {gx, ys + 5 * u}, 0, s, 22 * u, 0, 0);
    double uo, ud, uf, fo, fd, ff;  // directions in (out, down, fwd)
    if (raise > 0) {
      // Sideways where the viewer sees the figure's front or back, forward in profile, so
      // the lifted arm always shows.
      const double side = std::abs(f.fz), ahead = std::abs(f.fx), norm = std::hypot(side, ahead);
      const double a1 = raise * Rad(120), a2 = a1 + raise * Rad(115);
      uo = std::sin(a1) * side / norm, ud = std::cos(a1), uf = std::sin(a1) * ahead / norm;
      fo = std::sin(a2) * side / norm, fd = std::cos(a2), ff = std::sin(a2) * ahead / norm;
    } else if (reach > 0) {
      const double a1 = reach * Rad(40), a2 = reach * Rad(95);
      uo = std::sin(Rad(6)), ud = std::cos(a1), uf = std::sin(a1);
      fo = 0, fd = std::cos(a2), ff = std::sin(a2);
    } else {
      const double beta = walking ? -s * Rad(18) * std::sin(phi) : 0;
      const double bendE = Rad(12) + (walking ? Rad(12) * std::max(0.0, -s * std::sin(phi)) : 0);
      uo = std::sin(Rad(7)), ud = std::cos(beta), uf = std::sin(beta);
      fo = std::sin(Rad(4)), fd = std::cos(beta + bendE), ff = std::sin(beta + bendE);
    }
    const Projected elbow = Project(f, shoulder.p, shoulder.z, s, upper * uo, upper * ud, upper * uf);
    const Projected hand = Project(f, elbow.p, elbow.z, s, fore * fo, fore * fd, fore * ff);
    arms[i] = {shoulder.p, elbow.p, hand.p, shoulder.z};
  }

  auto drawLeg = [&](const Limb& l) {
    c.LineRim(l.a.x, l.a.y, l.b.x, l.b.y, 9 * u, o.trousers, Rim(o.trousers));
    c.LineRim(l.b.x, l.b.y, l.c.x, l.c.y, 7.5 * u, o.trousers, Rim(o.trousers));
    c.EllipseRim(l.c.x + f.fx * 6 * u, l.c.y + 3 * u, (6 + 7 * std::abs(f.fx)) * u, 5 * u, o.shoes,
                 Rim(o.shoes));
  };
  auto drawArm = [&](const Limb& l, bool right) {
    c.LineRim(l.a.x, l.a.y, l.b.x, l.b.y, 7 * u, o.coat, Rim(o.coat));
    c.LineRim(l.b.x, l.b.y, l.c.x, l.c.y, 6 * u, o.coat, Rim(o.coat));
    const double dx = l.c.x - l.b.x, dy = l.c.y - l.b.y, len = std::max(1e-6, std::hypot(dx, dy));
    const Pt hand{l.c.x + dx / len * 4 * u, l.c.y + dy / len * 4 * u};
    if (right && pose.gun) {
      const uint16_t steel = Rgb(52, 54, 60);
      c.LineRim(hand.x, hand.y, hand.x + dx / len * 18 * u, hand.y + dy / len * 18 * u, 3 * u, steel,
                Rim(steel));
      c.LineRim(hand.x, hand.y, hand.x, hand.y + 8 * u, 3 * u, steel, Rim(steel));
    }
    c.EllipseRim(hand.x, hand.y, 6 * u, 6 * u, o.skin, Rim(o.skin));
    if (right && pose.coin >= 0) {
      const uint16_t gold = Rgb(240, 200, 60);
      c.EllipseRim(hand.x, hand.y - 8 * u - pose.coin * u, 4.5 * u, 2.5 * u, gold, Rim(gold));
    }
  };

  const double farLimit = -2 * u;
  for (int i = 0; i < 2; ++i)
    if (arms[i].z < farLimit) drawArm(arms[i], i == 0);
  const int nearLeg = legs[0].z >= legs[1].z ? 0 : 1;
  drawLeg(legs[1 - nearLeg]);
  drawLeg(legs[nearLeg]);

  // Head place, then the neck under the collar.
  const double hr = 17 * u;
  const Pt head{gx + f.fx * 3 * u, hipY - 95 * u};
  c.LineRim(head.x, head.y + 10 * u, gx + f.fx * 2 * u, ys + 6 * u, 7 * u, o.skin, Rim(o.skin));

  // Torso with the coat's belt, and the shirt and tie seen from the front.
  const double ws = Projection(27 * u, 13 * u, th), ww = Projection(21 * u, 13 * u, th);
  const double wh = Projection(21 * u, 14 * u, th), whem = Projection(25 * u, 17 * u, th);
  const double yw = hipY - 30 * u, yh = hipY + 2 * u, yhem = gy - o.hemDrop * u;
  const std::vector<Pt> torso = {{gx - ws, ys + 8 * u}, {gx - ws + 7 * u, ys}, {gx + ws - 7 * u, ys},
                                 {gx + ws, ys + 8 * u}, {gx + ww, yw},         {gx + wh, yh},
                                 {gx + whem, yhem},     {gx - whem, yhem},     {gx - wh, yh},
                                 {gx - ww, yw}};
  c.PolygonRim(torso, o.coat, Rim(o.coat));
  if (o.hemDrop > 80) {
    const uint16_t belt = Shade(o.coat, 0.72);
    c.Shape(
        PolygonBox(torso),
        [&](double x, double y) { return y >= yw - 3 * u && y <= yw + 3 * u && InPolygon(torso, x, y); },
        belt, Rim(belt));
  }
  const double front = f.fz;  // how much of the chest faces the viewer
  if (front > 0.25 && o.shirt) {
    const double cx = gx + f.fx * 13 * u, k = front;
    c.PolygonRim({{cx - 8 * u * k, ys + 1 * u}, {cx + 8 * u * k, ys + 1 * u}, {cx, ys + 26 * u}}, o.shirt,
                 Rim(o.shirt));
    if (o.tie)
      c.PolygonRim({{cx - 2.5 * u * k, ys + 3 * u},
                    {cx + 2.5 * u * k, ys + 3 * u},
                    {cx + 4 * u * k, ys + 30 * u},
                    {cx, ys + 36 * u},
                    {cx - 4 * u * k, ys + 30 * u}},
                   o.tie, Rim(o.tie));
  }
  if (front > 0.3) {
    const double cx = gx + f.fx * 14 * u;
    for (double by : {yw + 12 * u, yw + 26 * u}) c.Ellipse(cx, by, 1.8 * u, 1.8 * u, Rim(o.coat));
  }

  for (int i = 0; i < 2; ++i)
    if (arms[i].z >= farLimit) drawArm(arms[i], i == 0);

  // The head: skin, then hair where the head turns away or at its top.
  if (o.longHair) c.EllipseRim(head.x - f.fx * 5 * u, head.y + 13 * u, 19 * u, 26 * u, o.hair, Rim(o.hair));
  c.EllipseRim(head.x, head.y, hr, hr * 1.05, o.skin, Rim(o.skin));
  const double backLimit = o.longHair ? 0.05 : 0.25;
  auto hairAt = [&](double x, double y) {
    const double nx = (x - head.x) / hr, ny = (y - head.y) / (hr * 1.05);
    const double d = nx * nx + ny * ny;
    if (d > 1) return false;
    const double nz = std::sqrt(1 - d);
    const double away = -(nx * f.fx + nz * f.fz);  // the normal against the facing
    return away > backLimit || ny < -0.55 + 0.25 * std::max(0.0, -away);
  };
  c.Shape(Box{int(head.x - hr) - 1, int(head.y - hr * 1.05) - 1, int(head.x + hr) + 2,
              int(head.y + hr * 1.05) + 2},
          hairAt, o.hair, Rim(o.hair));

  // The ears stand out of the head's sides; one turned well away is hidden behind it.
  for (double s : {1.0, -1.0}) {
    const double ex = s * f.rx, ez = s * f.rz;
    if (ez < -0.15 || (o.longHair && std::abs(f.fx) < 0.9)) continue;
    c.EllipseRim(head.x + ex * hr * 0.97, head.y + 2 * u, (1.6 + 1.8 * std::abs(ez)) * u, 4.5 * u, o.skin,
                 Rim(o.skin));
  }

  const uint16_t dark = Rgb(34, 26, 22);
  for (int i = 0; i < 2; ++i) {
    const double s = i == 0 ? 1.0 : -1.0;
    double nx = f.fx * 0.93 + s * f.rx * 0.37, nz = f.fz * 0.93 + s * f.rz * 0.37;
    const double len = std::hypot(nx, nz);
    nx /= len, nz /= len;
    if (nz < 0.12) continue;
    const double ex = head.x + hr * nx * 0.96, ey = head.y - 2 * u;
    c.Ellipse(ex, ey, (0.8 + 1.2 * nz) * u, 2.3 * u, dark);
    c.Line(ex - 3 * u * nz, ey - 5 * u, ex + 3 * u * nz, ey - 5.5 * u, 0.8 * u, o.hair);
  }
  if (std::abs(f.fx) > 0.35 && f.fz > -0.6) {
    c.PolygonRim({{head.x + f.fx * (hr - 3 * u), head.y - 3 * u},
                  {head.x + f.fx * (hr + 5 * u), head.y + 5 * u},
                  {head.x + f.fx * (hr - 3 * u), head.y + 7 * u}},
                 o.skin, Rim(o.skin));
  } else if (f.fz > 0.35) {
    c.Line(head.x + hr * f.fx * 0.9, head.y + 1 * u, head.x + hr * f.fx * 0.9 + 1 * u, head.y + 5 * u,
           1.1 * u, Rim(o.skin));
  }
  if (f.fz > 0.05) {
    const double mx = head.x + hr * f.fx * 0.8, my = head.y + 9 * u, half = 4 * u * (0.35 + 0.65 * f.fz);
    c.Line(mx - half, my, mx + half, my, 0.9 * u, o.longHair ? Rgb(170, 40, 50) : Rgb(120, 60, 50));
  }

  if (o.hat) {
    const double bx = head.x + f.fx * 2 * u, by = head.y - 12 * u;
    c.EllipseRim(bx, by, 24 * u, 4.5 * u, o.hat, Rim(o.hat));
    const std::vector<Pt> crown = {{head.x - 15 * u, by - 1 * u},  {head.x - 13 * u, by - 18 * u},
                                   {head.x - 9 * u, by - 21 * u},  {head.x + 9 * u, by - 21 * u},
                                   {head.x + 13 * u, by - 18 * u}, {head.x + 15 * u, by - 1 * u}};
    c.PolygonRim(crown, o.hat, Rim(o.hat));
    c.Shape(
        PolygonBox(crown), [&](double x, double y) { return y >= by - 6 * u && InPolygon(crown, x, y); },
        o.hatBand, Rim(o.hatBand));
  }
}

FigureFrame RenderFigure(const Outfit& outfit, const Pose& pose) {
  const double u = pose.height / 256.0;
  const int w = int(240 * u) + 8, h = int(pose.height + 40 * u);
  const int gx = w / 2, gy = h - int(12 * u) - 2;
  Canvas c(w, h);
  DrawFigure(c, gx, gy, outfit, pose);
  c.Outline(Rgb(30, 24, 20));
  const Box b = c.OpaqueBox();
  if (b.x1 <= b.x0) throw std::logic_error("an empty figure");
  FigureFrame out;
  out.picture = c.Crop(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
  out.anchorX = gx - b.x0;
  out.anchorY = gy - b.y0;
  return out;
}

FigureFrame RenderFigureAt(const Outfit& outfit, const Pose& pose, int anchorX, int anchorY) {
  const double u = pose.height / 256.0;
  const int w = int(240 * u) + 8, h = int(pose.height + 40 * u);
  const int gx = w / 2, gy = h - int(12 * u) - 2;
  Canvas c(w, h);
  DrawFigure(c, gx, gy, outfit, pose);
  c.Outline(Rgb(30, 24, 20));
  const Box b = c.OpaqueBox();
  const int top = gy - anchorY;
  if (b.y0 < top) throw std::logic_error("a standing figure taller than its anchor");
  const int left = std::min(b.x0, gx - anchorX);
  FigureFrame out;
  out.picture = c.Crop(left, top, b.x1 - left, std::max(b.y1, gy + 1) - top);
  out.anchorX = anchorX;
  out.anchorY = anchorY;
  return out;
}

// ---------------------------------------------------------------- faces

FaceLook HeroFace() {
  const Outfit o = HeroOutfit();
  return {o.skin, o.hair, o.hat, o.hatBand, o.shirt, o.coat, false};
}
FaceLook SecondFace() {
  const Outfit o = SecondOutfit();
  return {o.skin, o.hair, o.hat, o.hatBand, Rgb(200, 196, 170), o.coat, false};
}
FaceLook PasserbyFace() {
  const Outfit o = PasserbyOutfit();
  return {o.skin, o.hair, o.hat, o.hatBand, o.shirt, o.coat, false};
}
FaceLook WomanFace() {
  const Outfit o = WomanOutfit();
  return {o.skin, o.hair, 0, 0, Rgb(238, 230, 214), o.coat, true};
}

Canvas DrawFace(const FaceLook& l, int eyeX, int eyeY, int mouthX, int mouthY) {
  // The whole inside of the portrait's frame: the game hangs the picture from the frame's
  // bottom-right corner and lays the eye and mouth pictures at their places plus the 2-pixel
  // frame, so a place in the face file is a place in this picture.
  const int w = kFaceSize, h = kFaceSize;
  Canvas c(w, h);
  const double cx = eyeX + 10, cy = eyeY + 10;
  // Shoulders and collar under the head, then the neck, hair behind, the head.
  const double left = cx - 42, right = cx + 43;
  c.PolygonRim({{left, h - 1.0},
                {left + 8, h - 16.0},
                {cx - 14, h - 24.0},
                {cx + 16, h - 24.0},
                {right - 7, h - 16.0},
                {right, h - 1.0}},
               l.coat, Rim(l.coat));
  c.PolygonRim({{cx - 12, h - 24.0}, {cx + 14, h - 24.0}, {cx + 1, h - 6.0}}, l.collar, Rim(l.collar));
  c.LineRim(cx, cy + 30, cx, h - 22.0, 10, l.skin, Rim(l.skin));
  if (l.longHair) c.EllipseRim(cx - 2, cy + 16, 34, 44, l.hair, Rim(l.hair));
  c.EllipseRim(cx, cy + 4, 26, 35, l.skin, Rim(l.skin));
  c.EllipseRim(cx - 25, cy + 6, 5, 8, l.skin, Rim(l.skin));  // the ear
  // Hair over the forehead.
  c.Shape(
      Box{int(cx) - 30, int(cy) - 35, int(cx) + 30, int(cy) - 4},
      [&](double x, double y) {
        const double dx = (x - cx) / 26, dy = (y - cy - 4) / 35;
        return dx * dx + dy * dy <= 1 && y < cy - 14 + 5 * std::sin((x - cx) / 7);
      },
      l.hair, Rim(l.hair));
  if (l.hat) {
    c.EllipseRim(cx, cy - 22, 38, 7, l.hat, Rim(l.hat));
    c.PolygonRim({{cx - 23, cy - 22},
                  {cx - 20, cy - 44},
                  {cx - 12, cy - 48},
                  {cx + 12, cy - 48},
                  {cx + 20, cy - 44},
                  {cx + 23, cy - 22}},
                 l.hat, Rim(l.hat));
    c.Rect(int(cx) - 22, int(cy) - 31, 45, 6, l.hatBand);
  }
  // Eyebrows and nose; the eyes and mouth come from their own pictures.
  c.Line(eyeX + 1, eyeY - 4, eyeX + 7, eyeY - 5, 1.2, l.hair);
  c.Line(eyeX + 13, eyeY - 5, eyeX + 19, eyeY - 4, 1.2, l.hair);
  c.PolygonRim({{cx + 1, double(eyeY) + 6}, {cx + 6, double(mouthY) - 5}, {cx - 3, double(mouthY) - 4}},
               Shade(l.skin, 0.93), Rim(l.skin));
  // The eyes open and the mouth shut, where their pictures go: the game draws an eye picture
  // only while the eyes blink.
  c.Rect(eyeX, eyeY, kEyesWidth, kEyesHeight, l.skin);
  c.Rect(mouthX, mouthY, kMouthWidth, kMouthHeight, l.skin);
  c.Blit(DrawEyes(l, 0, kEyesWidth, kEyesHeight), eyeX, eyeY);
  c.Blit(DrawMouth(l, 0, kMouthWidth, kMouthHeight), mouthX, mouthY);
  c.Outline(Rgb(30, 24, 20));
  return c;
}

uint16_t EyeWhite() { return Rgb(248, 248, 240); }
uint16_t Lips(const FaceLook& l) { return l.longHair ? Rgb(176, 42, 54) : Rgb(150, 80, 70); }

Canvas DrawEyes(const FaceLook& l, int n, int w, int h) {
  Canvas c(w, h, l.skin);
  const uint16_t white = EyeWhite(), iris = Rgb(60, 90, 120), dark = Rgb(30, 24, 20);
  for (double ex : {w * 0.25, w * 0.75}) {
    const double ey = h / 2.0;
    if (n == 2) {
      c.Line(ex - 3.5, ey, ex + 3.5, ey, 0.8, dark);
      continue;
    }
    c.EllipseRim(ex, ey, 3.8, n == 1 ? 1.6 : 2.8, white, dark);
    c.Ellipse(ex + 0.5, ey + (n == 1 ? 0.3 : 0), 1.6, n == 1 ? 1.0 : 1.8, iris);
    if (n == 1) c.Line(ex - 4, ey - 1.6, ex + 4, ey - 1.6, 0.8, dark);
  }
  return c;
}

Canvas DrawMouth(const FaceLook& l, int n, int w, int h) {
  Canvas c(w, h, l.skin);
  const uint16_t lips = Lips(l), inside = Rgb(70, 20, 24);
  const double cx = w / 2.0, cy = h / 2.0;
  static const double kOpen[5][2] = {{0, 0}, {5, 1.2}, {6, 2.4}, {7.5, 3.6}, {3.2, 3.6}};
  if (n <= 0) {
    c.Line(cx - 6, cy, cx + 6, cy, 1.0, lips);
  } else {
    const int k = std::min(n, 4);
    c.EllipseRim(cx, cy, kOpen[k][0] + 1.2, kOpen[k][1] + 1.2, inside, lips);
  }
  return c;
}

}  // namespace sample
