// fontgen: renders the two built-in fonts from DejaVu Sans Bold and writes them as the C++
// table src/graphics/font_data.cpp. Run by hand; the game never needs FreeType.
//
//   fontgen [--ttf FILE] [--out FILE] [--preview FILE.ppm]
//
// Each font is a 256-entry directory (u16 offset, u8 width, u8 height) followed by the glyph
// rows, one byte a pixel: 0 nothing, 1 outline, 2 body. The letters are rasterised from the
// outline font, thresholded into a body, and ringed with a one-pixel outline. Widths are
// forced per glyph: the few fixed ones (A, 0, i, m, B) exactly, the rest from one horizontal
// scale per font, chosen together with the rounding of every width so that the blob comes
// out at its fixed size. Symbols and the title picture are drawn here.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kNothing = 0, kOutline = 1, kBody = 2;

const char* kDefaultTtf = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The blobs' sizes, which the game's layouts depend on.
constexpr size_t kBigBytes = 39224;
constexpr size_t kSmallBytes = 21023;

// ---------------------------------------------------------------- pixel masks

struct Mask {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Mask() = default;
  Mask(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_), 0) {}
  uint8_t At(int x, int y) const {
    return x >= 0 && y >= 0 && x < w && y < h ? px[size_t(y) * size_t(w) + size_t(x)] : 0;
  }
  void Set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * size_t(w) + size_t(x)] = v;
  }
};

// Body pixels become 2 and every empty pixel touching one (eight neighbours) becomes 1.
void AddOutline(Mask& m) {
  Mask out = m;
  for (int y = 0; y < m.h; ++y)
    for (int x = 0; x < m.w; ++x) {
      if (m.At(x, y) == kBody) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = m.At(x + dx, y + dy) == kBody;
      out.Set(x, y, near ? kOutline : kNothing);
    }
  m = out;
}

// ---------------------------------------------------------------- rasterising letters

struct Ink {
  int w = 0, h = 0;  // trimmed box
  int top = 0;       // rows from the first ink row down to the base line
  std::vector<uint8_t> on;
  bool At(int x, int y) const { return on[size_t(y) * size_t(w) + size_t(x)] != 0; }
};

class Rasteriser {
 public:
  explicit Rasteriser(const char* path) {
    if (FT_Init_FreeType(&lib_) != 0 || FT_New_Face(lib_, path, 0, &face_) != 0) {
      std::fprintf(stderr, "fontgen: cannot open %s\n", path);
      std::exit(1);
    }
  }
  ~Rasteriser() {
    FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }

  // The font file's family, style and version and the FreeType release, so that a change in
  // the generated table can be traced to its inputs.
  std::string Describe() const {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(lib_, &major, &minor, &patch);
    std::string version;
    if (FT_SfntName name; [&] {
          for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face_); ++i)
            if (FT_Get_Sfnt_Name(face_, i, &name) == 0 &&
                name.name_id == TT_NAME_ID_VERSION_STRING &&
                name.platform_id == TT_PLATFORM_MACINTOSH)
              return true;
          return false;
        }())
      version.assign(reinterpret_cast<const char*>(name.string), name.string_len);
    char text[256];
    std::snprintf(text, sizeof text, "%s %s (%s) with FreeType %d.%d.%d", face_->family_name,
                  face_->style_name, version.c_str(), major, minor, patch);
    return text;
  }

  // Width of the glyph's outline in em units (no hinting, no emboldening).
  double UnitWidth(char32_t cp) {
    Load(cp, 64.0, 64.0, 0.0, false);
    FT_BBox box;
    FT_Outline_Get_CBox(&face_->glyph->outline, &box);
    return double(box.xMax - box.xMin) / 64.0 / 64.0;
  }

  // The glyph at xPx by yPx pixels per em, its strokes widened by embolden pixels, as the
  // pixels whose coverage reaches the threshold. The outline is moved so that its left edge
  // falls on a pixel boundary, so equal shapes give equal pixels.
  // With hinting, the font's own instructions fit the outline to the pixel grid and the
  // glyph is rendered in two levels; without, the coverage is thresholded.
  Ink Render(char32_t cp, double xPx, double yPx, double embolden, int threshold,
             bool hinted = false) {
    Load(cp, xPx, yPx, embolden, hinted);
    FT_Outline* outline = &face_->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    FT_Outline_Translate(outline, hinted ? -(box.xMin & ~63) : -box.xMin, 0);
    if (FT_Render_Glyph(face_->glyph, hinted ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
      Fail(cp, "render");
    const FT_Bitmap& bm = face_->glyph->bitmap;
    auto on = [&](int x, int y) {
      const unsigned char* row = bm.buffer + y * bm.pitch;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) return ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0;
      return row[x] >= threshold;
    };
    int x0 = int(bm.width), x1 = -1, y0 = int(bm.rows), y1 = -1;
    for (int y = 0; y < int(bm.rows); ++y)
      for (int x = 0; x < int(bm.width); ++x)
        if (on(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    Ink ink;
    if (x1 < 0) return ink;
    ink.w = x1 - x0 + 1;
    ink.h = y1 - y0 + 1;
    ink.top = face_->glyph->bitmap_top - y0;
    ink.on.resize(size_t(ink.w) * size_t(ink.h));
    for (int y = 0; y < ink.h; ++y)
      for (int x = 0; x < ink.w; ++x)
        ink.on[size_t(y) * size_t(ink.w) + size_t(x)] = on(x + x0, y + y0);
    return ink;
  }

 private:
  void Load(char32_t cp, double xPx, double yPx, double embolden, bool hinted) {
    const FT_UInt index = FT_Get_Char_Index(face_, cp);
    if (index == 0) Fail(cp, "missing");
    if (FT_Set_Char_Size(face_, FT_F26Dot6(std::lround(xPx * 64.0)),
                         FT_F26Dot6(std::lround(yPx * 64.0)), 72, 72) != 0)
      Fail(cp, "size");
    const FT_Int32 flags =
        hinted ? FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP : FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face_, index, flags) != 0) Fail(cp, "load");
    if (embolden > 0.0)
      FT_Outline_EmboldenXY(&face_->glyph->outline, FT_Pos(std::lround(embolden * 64.0)), 0);
  }
  [[noreturn]] static void Fail(char32_t cp, const char* what) {
    std::fprintf(stderr, "fontgen: U+%04X: %s\n", unsigned(cp), what);
    std::exit(1);
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

// ---------------------------------------------------------------- the character set

// The letters, digits, punctuation and accented letters taken from the outline font, by
// code. Codes 192 to 255 follow Windows-1252 but for the Central European capitals at 200
// and 222 (and their small letters at 232 and 254) and the d with stroke at 240, which
// follow Windows-1250, as do most of the letters from 138 to 191.
std::vector<std::pair<int, char32_t>> FontLetters() {
  std::vector<std::pair<int, char32_t>> v;
  for (int c = 33; c <= 122; ++c) {
    if (c == '/' || c == '@' || c == '[' || c == '^' || c == '=') continue;
    v.push_back({c, char32_t(c)});
  }
  const std::pair<int, char32_t> upper[] = {
      {138, 0x0160}, {140, 0x015A}, {141, 0x0164}, {142, 0x017D}, {143, 0x0179}, {154, 0x0161},
      {156, 0x015B}, {157, 0x0165}, {158, 0x017E}, {159, 0x017A}, {161, 0x00A1}, {163, 0x0141},
      {165, 0x0104}, {169, 0x00A9}, {170, 0x015E}, {175, 0x017B}, {179, 0x0142}, {181, 0x00B5},
      {185, 0x0105}, {186, 0x015F}, {188, 0x013D}, {190, 0x013E}, {191, 0x00BF}};
  v.insert(v.end(), std::begin(upper), std::end(upper));
  for (int c = 192; c <= 255; ++c) {
    if (c == 215 || c == 247) continue;  // the multiplication and division signs stay out
    char32_t cp = char32_t(c);
    switch (c) {
      case 200:
        cp = 0x010C;
        break;  // C caron
      case 222:
        cp = 0x0162;
        break;  // T cedilla
      case 232:
        cp = 0x010D;
        break;  // c caron, beside its capital
      case 240:
        cp = 0x0111;
        break;  // d stroke
      case 254:
        cp = 0x0163;
        break;  // t cedilla, beside its capital
      default:
        break;
    }
    v.push_back({c, cp});
  }
  return v;
}

// ---------------------------------------------------------------- per-font plans

struct FontPlan {
  const char* name;
  int height;        // rows of an ordinary glyph: body down to the base line, then outline
  int descHeight;    // rows of a glyph with a descender
  double em;         // vertical pixels per em
  double embolden;   // extra horizontal stroke weight, pixels
  int threshold;     // coverage from which a pixel belongs to the body
  size_t blobBytes;  // directory and glyph bytes
  std::vector<std::pair<int, int>> fixedWidths;  // code, width
  int symbolScale;                               // 0 small, 1 big
  bool title;
  bool hinted = false;
  int spaceWidth = 5, thinWidth = 3;
};

// ---------------------------------------------------------------- symbols

// Symbols are drawn here as bodies on the pixel grid and outlined. Their rows stop at their
// outline, so a symbol that sits above the base line is shorter than a letter.
Mask Symbol(int code, int scale, int height) {
  // Vertical placement: the middle of the capitals, which run from capTop to the base line.
  const int base = height - 2;  // last body row of a letter
  const int capTop = scale ? 5 : 3;
  const int mid = (capTop + base) / 2;
  auto finish = [](Mask m) {
    AddOutline(m);
    int last = 0;
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x)
        if (m.At(x, y) != kNothing) last = y;
    Mask t(m.w, last + 1);
    std::copy(m.px.begin(), m.px.begin() + ptrdiff_t(t.px.size()), t.px.begin());
    return t;
  };
  switch (code) {
    case 4: {  // diamond
      const int r = scale ? 5 : 3;
      Mask m(2 * r + 3, height);
      for (int y = mid - r; y <= mid + r; ++y)
        for (int x = -r; x <= r; ++x)
          if (std::abs(x) + std::abs(y - mid) <= r) m.Set(x + r + 1, y, kBody);
      return finish(m);
    }
    case 7: {  // dot
      const double r = scale ? 2.6 : 1.6;
      const int d = scale ? 5 : 3;
      Mask m(d + 2, height);
      const double c = (d - 1) / 2.0;
      for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x)
          if ((x - c) * (x - c) + (y - c) * (y - c) <= r * r) m.Set(x + 1, mid - d / 2 + y, kBody);
      return finish(m);
    }
    case 16:
    case 17: {                      // triangles pointing right and left
      const int r = scale ? 5 : 3;  // half height
      Mask m(r + 1 + 2, height);
      for (int y = -r; y <= r; ++y)
        for (int x = 0; x <= r - std::abs(y); ++x)
          m.Set(code == 16 ? x + 1 : r + 1 - x, mid + y, kBody);
      return finish(m);
    }
    case 24:
    case 25: {                          // arrows up and down
      const int head = scale ? 4 : 3;   // half width of the head
      const int shaft = scale ? 1 : 0;  // half width of the shaft
      const int top = capTop, bottom = base;
      Mask m(2 * head + 3, height);
      for (int y = top; y <= bottom; ++y) {
        const int i = code == 24 ? y - top : bottom - y;  // distance from the tip
        const int half = i <= head ? i : shaft;
        for (int x = -half; x <= half; ++x) m.Set(x + head + 1, y, kBody);
      }
      return finish(m);
    }
    case 26:
    case 27: {  // arrows right and left
      const int head = scale ? 4 : 3;
      const int shaft = scale ? 1 : 0;
      const int len = scale ? 12 : 8;
      Mask m(len + 2, height);
      for (int i = 0; i < len; ++i) {  // i: distance from the tip
        const int half = i <= head ? i : shaft;
        const int x = code == 26 ? len - i : i + 1;
        for (int y = -half; y <= half; ++y) m.Set(x, mid + y, kBody);
      }
      return finish(m);
    }
    default:
      std::fprintf(stderr, "fontgen: no symbol %d\n", code);
      std::exit(1);
  }
}

// ---------------------------------------------------------------- glyphs

struct Glyph {
  int code = 0;
  char32_t cp = 0;
  Mask mask;
  bool shared = false;  // the glyph of every code without a letter
};

// Places an ink box into a glyph of the given width: one column of outline at each side
// (and any extra columns split around it), the base line under row baseRow - 1.
Mask PlaceInk(const Ink& ink, int width, int rows, int baseRow) {
  Mask m(width, rows);
  const int spare = width - 2 - ink.w;
  const int left = 1 + spare / 2;
  for (int y = 0; y < ink.h; ++y)
    for (int x = 0; x < ink.w; ++x)
      // A tail too long for the glyph is cut one row short of its end, so the outline
      // still closes it.
      if (ink.At(x, y) && baseRow - ink.top + y <= rows - 2)
        m.Set(left + x, baseRow - ink.top + y, kBody);
  AddOutline(m);
  return m;
}

// Renders a letter with its ink exactly inkW columns wide: the smallest horizontal size at
// which the ink reaches inkW. Where hinting makes the ink jump past inkW, the largest size
// below is taken and the glyph keeps a blank column.
Ink FitWidth(Rasteriser& r, char32_t cp, int inkW, double yPx, const FontPlan& plan) {
  double lo = 0.05 * yPx, hi = 4.0 * yPx;
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (r.Render(cp, mid, yPx, plan.embolden, plan.threshold, plan.hinted).w >= inkW)
      hi = mid;
    else
      lo = mid;
  }
  Ink ink = r.Render(cp, hi, yPx, plan.embolden, plan.threshold, plan.hinted);
  if (ink.w != inkW) {
    ink = r.Render(cp, lo, yPx, plan.embolden, plan.threshold, plan.hinted);
    std::fprintf(stderr, "fontgen: %s U+%04X: ink %d for %d columns\n", plan.name, unsigned(cp),
                 ink.w, inkW);
  }
  return ink;
}

// The letter at a given glyph width: the descender class follows the ink; a letter too tall
// for the rows above the base line (accented capitals of the small font) is rendered
// shorter until it fits under the top line.
Mask LetterGlyph(Rasteriser& r, char32_t cp, int width, const FontPlan& plan) {
  const int baseRow = plan.height - 1;
  for (double yPx = plan.em; yPx > plan.em * 0.5; yPx -= 0.25) {
    const Ink ink = FitWidth(r, cp, width - 2, yPx, plan);
    if (ink.top > baseRow - 1) continue;  // its outline would leave the glyph at the top
    Ink placed = ink;
    int bottom = baseRow - ink.top + ink.h - 1;  // last body row
    // A mark that hangs lower than a descender (the underscore) is lifted while there is
    // room above it; whatever still hangs out is cut.
    const int lift = std::min(bottom - (plan.descHeight - 2), baseRow - 1 - ink.top);
    if (lift > 0) {
      placed.top += lift;
      bottom -= lift;
    }
    const int rows = bottom <= plan.height - 2 ? plan.height : plan.descHeight;
    if (bottom > plan.descHeight - 2)
      std::fprintf(stderr, "fontgen: %s U+%04X: %d rows cut at the bottom\n", plan.name,
                   unsigned(cp), bottom - (plan.descHeight - 2));
    if (yPx != plan.em)
      std::fprintf(stderr, "fontgen: %s U+%04X: drawn at %.2f pixels per em\n", plan.name,
                   unsigned(cp), yPx);
    return PlaceInk(placed, width, rows, baseRow);
  }
  std::fprintf(stderr, "fontgen: %s U+%04X does not fit\n", plan.name, unsigned(cp));
  std::exit(1);
}

// The rows a letter takes at the font's size (19 or 23 in the big font).
int LetterRows(Rasteriser& r, char32_t cp, const FontPlan& plan) {
  const Ink ink = r.Render(cp, plan.em, plan.em, plan.embolden, plan.threshold, plan.hinted);
  const int bottom = plan.height - 1 - ink.top + ink.h - 1;
  return bottom <= plan.height - 2 ? plan.height : plan.descHeight;
}

// ---------------------------------------------------------------- fitting the blob size

struct WidthChoice {
  double scale = 0;
  std::map<int, int> widths;  // code -> glyph width
  double cost = 0;
};

// Chooses the horizontal scale and the rounding of every free width so that the free glyphs
// take exactly `budget` bytes. Each free glyph's width is its ink width at the scale plus
// the outline, rounded down or up; the rounding that strays least from the exact widths
// wins (a 0/1 knapsack on the rows of the glyphs rounded up).
bool FitBudget(const std::vector<std::pair<int, double>>& unitWidths,  // code, ink per px/em
               const std::map<int, int>& rows, const FontPlan& plan, long budget,
               WidthChoice& best) {
  auto exact = [&](double unit, double scale) {
    return unit * plan.em * scale + plan.embolden + 2.0;
  };
  // The scale at which the exact widths fill the budget.
  double lo = 0.2, hi = 3.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2;
    double sum = 0;
    for (auto& [code, unit] : unitWidths) sum += exact(unit, mid) * rows.at(code);
    (sum < double(budget) ? lo : hi) = mid;
  }
  const double centre = lo;
  best.cost = std::numeric_limits<double>::infinity();
  const size_t n = unitWidths.size();
  for (double scale = centre * 0.97; scale <= centre * 1.03; scale += centre * 0.0005) {
    std::vector<int> floorW(n), weight(n);
    std::vector<double> frac(n);
    long base = 0;
    for (size_t i = 0; i < n; ++i) {
      const double e = exact(unitWidths[i].second, scale);
      floorW[i] = std::max(3, int(std::floor(e)));
      frac[i] = std::clamp(e - floorW[i], 0.0, 1.0);
      weight[i] = rows.at(unitWidths[i].first);
      base += long(floorW[i]) * weight[i];
    }
    const long d = budget - base;
    if (d < 0) continue;
    long most = 0;
    for (int w : weight) most += w;
    if (d > most) continue;
    // cost[s]: least rounding error that rounds glyphs with rows summing to s up.
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> cost(size_t(d) + 1, inf);
    std::vector<std::vector<bool>> take(n, std::vector<bool>(size_t(d) + 1, false));
    cost[0] = 0;
    for (size_t i = 0; i < n; ++i)
      for (long s = d; s >= weight[i]; --s) {
        const double c = cost[size_t(s - weight[i])] + (1.0 - 2.0 * frac[i]);
        if (c < cost[size_t(s)]) {
          cost[size_t(s)] = c;
          take[i][size_t(s)] = true;
        }
      }
    if (cost[size_t(d)] == inf) continue;
    double total = cost[size_t(d)];
    for (double f : frac) total += f;
    if (total < best.cost) {
      best.cost = total;
      best.scale = scale;
      best.widths.clear();
      std::vector<bool> up(n, false);
      long s = d;
      for (size_t i = n; i-- > 0;)
        if (s >= weight[i] && take[i][size_t(s)]) {
          up[i] = true;
          s -= weight[i];
        }
      for (size_t i = 0; i < n; ++i) best.widths[unitWidths[i].first] = floorW[i] + (up[i] ? 1 : 0);
    }
  }
  return best.cost != std::numeric_limits<double>::infinity();
}

// ---------------------------------------------------------------- the title picture

// Codes 123 to 126 of the big font: four pieces of one 28-row picture, meant to be drawn
// side by side with no spacing ("/0"): the name in outlined capitals over the first three,
// a solid block to close it.
std::vector<Mask> TitlePieces(Rasteriser& r) {
  const int rows = 28;
  const int widths[4] = {86, 64, 42, 20};
  const char* words[3] = {"VOSK", "QUOR", "VAN"};
  const double yPx = 29.0;
  const int baseRow = rows - 3;  // the letters stand on the bar's outline
  const int letterGap = 2;
  const FontPlan letters{"title", rows, rows, yPx, 1.0, 128, 0, {}, 1, false};
  std::vector<Mask> pieces;
  for (int p = 0; p < 3; ++p) {
    // Each word fills its piece but for the outline columns at its ends (and, after the
    // first word, the room of a word space), its letters sharing the width as they would
    // at their natural size.
    Mask m(widths[p], rows);
    const std::string word = words[p];
    std::vector<double> units;
    double unitSum = 0;
    for (char ch : word) {
      units.push_back(r.UnitWidth(char32_t(ch)));
      unitSum += units.back();
    }
    const int wordSpace = p == 0 ? 10 : 0;
    const int room = widths[p] - 2 - wordSpace - (int(word.size()) - 1) * letterGap;
    int x = 1, used = 0;
    for (size_t i = 0; i < word.size(); ++i) {
      const int inkW =
          i + 1 == word.size() ? room - used : int(std::lround(room * units[i] / unitSum));
      used += inkW;
      const Ink ink = FitWidth(r, char32_t(word[i]), inkW, yPx, letters);
      for (int y = 0; y < ink.h; ++y)
        for (int k = 0; k < ink.w; ++k)
          if (ink.At(k, y)) m.Set(x + k, baseRow - ink.top + y, kBody);
      x += inkW + letterGap;
    }
    // A bar under the name, running on into the block that closes the picture.
    for (int y = rows - 2; y < rows; ++y)
      for (int k = (p == 0 ? 1 : 0); k < widths[p]; ++k) m.Set(k, y, kBody);
    AddOutline(m);
    pieces.push_back(m);
  }
  Mask block(widths[3], rows);
  std::fill(block.px.begin(), block.px.end(), kBody);
  pieces.push_back(block);
  return pieces;
}

// ---------------------------------------------------------------- one font

struct BuiltFont {
  const FontPlan* plan;
  std::vector<uint8_t> blob;
  std::array<Glyph, 256> glyphs;
  double scale = 0;
};

BuiltFont BuildFont(Rasteriser& r, const FontPlan& plan) {
  BuiltFont font;
  font.plan = &plan;
  for (int c = 0; c < 256; ++c) font.glyphs[size_t(c)].code = c;

  std::map<int, int> fixedW(plan.fixedWidths.begin(), plan.fixedWidths.end());
  const auto letters = FontLetters();

  // Everything but the free letters has a fixed size.
  std::map<int, Mask> fixedMasks;
  for (int code : {4, 7, 16, 17, 24, 25, 26, 27})
    fixedMasks[code] = Symbol(code, plan.symbolScale, plan.height);
  if (plan.title) {
    const auto pieces = TitlePieces(r);
    for (int i = 0; i < 4; ++i) fixedMasks[123 + i] = pieces[size_t(i)];
  }
  long symbolBytes = 6;  // the shared 6 x 1 glyph
  for (auto& [code, m] : fixedMasks) symbolBytes += long(m.w) * m.h;

  std::vector<std::pair<int, double>> unitWidths;
  std::map<int, int> rows;
  for (auto& [code, cp] : letters) {
    rows[code] = LetterRows(r, cp, plan);
    if (!fixedW.count(code)) unitWidths.push_back({code, r.UnitWidth(cp)});
  }

  // A letter's rows (with or without descender) can change with its final width; the fit is
  // then made again with the rows found.
  WidthChoice choice;
  for (int round = 0;; ++round) {
    long fixedBytes = symbolBytes;
    for (auto& [code, w] : fixedW) fixedBytes += long(w) * rows[code];
    // The two blanks are as high as a letter unless the letters' rows cannot add up to the
    // budget (all of them even, say); then the blanks' heights take up the difference.
    bool fitted = false;
    for (int extra = 0; extra <= 4 && !fitted; ++extra)
      for (int spaceRows = plan.height - extra; spaceRows <= plan.height + extra && !fitted;
           ++spaceRows)
        for (int thinRows = plan.height - extra; thinRows <= plan.height + extra && !fitted;
             ++thinRows) {
          if (std::max(std::abs(spaceRows - plan.height), std::abs(thinRows - plan.height)) !=
              extra)
            continue;
          const long blanks = long(plan.spaceWidth) * spaceRows + long(plan.thinWidth) * thinRows;
          const long budget = long(plan.blobBytes) - 1024 - fixedBytes - blanks;
          if (FitBudget(unitWidths, rows, plan, budget, choice)) {
            fitted = true;
            fixedMasks[32] = Mask(plan.spaceWidth, spaceRows);
            fixedMasks['='] = Mask(plan.thinWidth, thinRows);
          }
        }
    if (!fitted) {
      std::fprintf(stderr, "fontgen: %s: no widths fill the blob\n", plan.name);
      std::exit(1);
    }
    font.scale = choice.scale;
    for (auto& [code, w] : fixedW) choice.widths[code] = w;

    bool changed = false;
    for (auto& [code, cp] : letters) {
      Glyph& g = font.glyphs[size_t(code)];
      g.cp = cp;
      g.mask = LetterGlyph(r, cp, choice.widths[code], plan);
      if (g.mask.h != rows[code]) {
        rows[code] = g.mask.h;
        changed = true;
      }
    }
    if (!changed) break;
    if (round == 5) {
      std::fprintf(stderr, "fontgen: %s: the rows do not settle\n", plan.name);
      std::exit(1);
    }
  }
  for (auto& [code, m] : fixedMasks) {
    font.glyphs[size_t(code)].mask = m;
    font.glyphs[size_t(code)].cp = code == 32 || code == '=' ? char32_t(code) : 0;
  }
  for (Glyph& g : font.glyphs)
    if (g.mask.w == 0) {
      g.shared = true;
      g.mask = Mask(6, 1);
    }

  // The blob: directory, then each glyph in code order, the shared one stored once.
  font.blob.assign(1024, 0);
  long sharedOffset = -1;
  for (Glyph& g : font.glyphs) {
    long offset = long(font.blob.size());
    if (g.shared && sharedOffset >= 0) {
      offset = sharedOffset;
    } else {
      if (g.shared) sharedOffset = offset;
      font.blob.insert(font.blob.end(), g.mask.px.begin(), g.mask.px.end());
    }
    if (offset > 0xFFFF || g.mask.w > 255 || g.mask.h > 255) {
      std::fprintf(stderr, "fontgen: %s: glyph %d does not fit the directory\n", plan.name, g.code);
      std::exit(1);
    }
    uint8_t* e = &font.blob[size_t(g.code) * 4];
    e[0] = uint8_t(offset);
    e[1] = uint8_t(offset >> 8);
    e[2] = uint8_t(g.mask.w);
    e[3] = uint8_t(g.mask.h);
  }
  if (font.blob.size() != plan.blobBytes) {
    std::fprintf(stderr, "fontgen: %s: %zu bytes, not %zu\n", plan.name, font.blob.size(),
                 plan.blobBytes);
    std::exit(1);
  }
  std::fprintf(stderr, "fontgen: %s: %zu bytes, horizontal scale %.4f, rounding error %.1f\n",
               plan.name, font.blob.size(), choice.scale, choice.cost);
  return font;
}

// ---------------------------------------------------------------- output

std::string Utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

std::string GlyphName(const Glyph& g) {
  static const std::map<int, const char*> symbols = {
      {4, "diamond"},   {7, "dot"},         {16, "triangle right"}, {17, "triangle left"},
      {24, "arrow up"}, {25, "arrow down"}, {26, "arrow right"},    {27, "arrow left"},
      {32, "space"},    {61, "thin space"}, {123, "title 1"},       {124, "title 2"},
      {125, "title 3"}, {126, "title 4"}};
  if (auto it = symbols.find(g.code); it != symbols.end()) return it->second;
  if (g.cp == 0) return "";
  std::string s = "'";
  s += Utf8(g.cp);
  s += "'";
  return s;
}

const char* kLicence =
    "// The letters are rendered from DejaVu Sans Bold (Debian package fonts-dejavu-core), which\n"
    "// carries this notice:\n"
    "//\n"
    "//   Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is a\n"
    "//   trademark of Bitstream, Inc. DejaVu changes are in public domain.\n"
    "//\n"
    "//   Permission is hereby granted, free of charge, to any person obtaining a copy of the\n"
    "//   fonts accompanying this license (\"Fonts\") and associated documentation files (the\n"
    "//   \"Font Software\"), to reproduce and distribute the Font Software, including without\n"
    "//   limitation the rights to use, copy, merge, publish, distribute, and/or sell copies of\n"
    "//   the Font Software, and to permit persons to whom the Font Software is furnished to do\n"
    "//   so, subject to the following conditions:\n"
    "//\n"
    "//   The above copyright and trademark notices and this permission notice shall be\n"
    "//   included in all copies of one or more of the Font Software typefaces.\n"
    "//\n"
    "//   The Font Software may be modified, altered, or added to, and in particular the designs\n"
    "//   of glyphs or characters in the Fonts may be modified and additional glyphs or\n"
    "//   characters may be added to the Fonts, only if the fonts are renamed to names not\n"
    "//   containing either the words \"Bitstream\" or the word \"Vera\".\n"
    "//\n"
    "//   This License becomes null and void to the extent applicable to Fonts or Font Software\n"
    "//   that has been modified and is distributed under the \"Bitstream Vera\" names.\n"
    "//\n"
    "//   The Font Software may be sold as part of a larger software package but no copy of one\n"
    "//   or more of the Font Software typefaces may be sold by itself.\n"
    "//\n"
    "//   THE FONT SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
    "//   IMPLIED, INCLUDING BUT NOT LIMITED TO ANY WARRANTIES OF MERCHANTABILITY, FITNESS FOR A\n"
    "//   PARTICULAR PURPOSE AND NONINFRINGEMENT OF COPYRIGHT, PATENT, TRADEMARK, OR OTHER\n"
    "//   RIGHT. IN NO EVENT SHALL BITSTREAM OR THE GNOME FOUNDATION BE LIABLE FOR ANY CLAIM,\n"
    "//   DAMAGES OR OTHER LIABILITY, INCLUDING ANY GENERAL, SPECIAL, INDIRECT, INCIDENTAL, OR\n"
    "//   CONSEQUENTIAL DAMAGES, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING\n"
    "//   FROM, OUT OF THE USE OR INABILITY TO USE THE FONT SOFTWARE OR FROM OTHER DEALINGS IN\n"
    "//   THE FONT SOFTWARE.\n"
    "//\n"
    "//   Except as contained in this notice, the names of Gnome, the Gnome Foundation, and\n"
    "//   Bitstream Inc., shall not be used in advertising or otherwise to promote the sale, use\n"
    "//   or other dealings in this Font Software without prior written authorization from the\n"
    "//   Gnome Foundation or Bitstream Inc., respectively.\n"
    "//\n"
    "// The bitmaps here are a modified, renamed derivative: rasterised, thresholded, outlined\n"
    "// and fitted to fixed widths. The symbols and the title picture are drawn by the "
    "generator.\n";

void WriteFont(std::ostream& out, const BuiltFont& f, const char* sizeName) {
  out << "const uint8_t " << f.plan->name << "[" << sizeName << "] = {\n";
  out << "    // directory: offset (low, high), width, height\n";
  for (const Glyph& g : f.glyphs) {
    const uint8_t* e = &f.blob[size_t(g.code) * 4];
    char line[96];
    std::snprintf(line, sizeof line, "    %u, %u, %u, %u,", e[0], e[1], e[2], e[3]);
    out << line;
    const std::string name = g.shared ? "" : GlyphName(g);
    out << std::string(std::max<size_t>(1, 26 - std::strlen(line)), ' ') << "// " << g.code;
    if (!name.empty()) out << " " << name;
    out << " at " << unsigned(e[0] | (e[1] << 8)) << "\n";
  }
  bool sharedDone = false;
  for (const Glyph& g : f.glyphs) {
    if (g.shared) {
      if (sharedDone) continue;
      sharedDone = true;
    }
    const uint8_t* e = &f.blob[size_t(g.code) * 4];
    const unsigned offset = unsigned(e[0] | (e[1] << 8));
    out << "    // "
        << (g.shared ? std::string("every code without a glyph")
                     : std::to_string(g.code) + " " + GlyphName(g))
        << ", " << g.mask.w << " x " << g.mask.h << " at " << offset << "\n";
    for (int y = 0; y < g.mask.h; ++y) {
      out << "    ";
      for (int x = 0; x < g.mask.w; ++x) out << int(g.mask.At(x, y)) << ",";
      out << "\n";
    }
  }
  out << "};\n";
}

void WriteTable(const char* path, const std::string& source, const BuiltFont& big,
                const BuiltFont& small) {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", path);
    std::exit(1);
  }
  out << "// The built-in fonts. Generated by tools/fontgen; edit the generator, not this file.\n";
  out << "// Made from " << source << ".\n";
  out << "//\n" << kLicence << "\n";
  out << "#include \"graphics/fonts.h\"\n\n";
  out << "// clang-format off\n";
  WriteFont(out, big, "kBigFontBytes");
  out << "\n";
  WriteFont(out, small, "kSmallFontBytes");
  out << "// clang-format on\n";
}

// ---------------------------------------------------------------- preview

// Every glyph of a font on a grid of 16 columns (codes without a glyph left out) and a few
// sample lines, enlarged.
void WritePreview(const std::string& path, const BuiltFont& f, int scale) {
  const char* sample[] = {"Vosk Quorvan: \"Zazolc gesla jazn!\" 0123456789 (fig. 7) - OK?",
                          "The quick brown fox jumps over the lazy dog; gypsy jig.",
                          "Sp\xe9"
                          "cialit\xe9 \xc4"
                          "rger \xfc"
                          "ber Stra\xdf"
                          "e, \xa3\xf3"
                          "d\x9f, \xaf\xf3\xb3w, \xd1o\xf1o \xbf"
                          "Qu\xe9?"};
  int cellW = 0, cellH = 0;
  for (const Glyph& g : f.glyphs)
    cellW = std::max(cellW, g.mask.w), cellH = std::max(cellH, g.mask.h);
  cellW = std::min(cellW, 24) + 3;
  cellH += 3;
  int count = 0;
  for (const Glyph& g : f.glyphs) count += g.shared ? 0 : 1;
  const int gridRows = (count + 15) / 16;
  const int lineH = f.plan->descHeight + 6;
  const int width = std::max(16 * cellW, 420);
  const int height = gridRows * cellH + 3 * lineH + 4 + (f.plan->title ? 32 : 0);
  std::vector<uint8_t> px(size_t(width) * size_t(height), 9);
  auto put = [&](int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[size_t(y) * size_t(width) + size_t(x)] = v;
  };
  auto drawGlyph = [&](const Glyph& g, int x, int y) {
    for (int j = 0; j < g.mask.h; ++j)
      for (int i = 0; i < g.mask.w; ++i)
        if (g.mask.At(i, j) != kNothing) put(x + i, y + j, g.mask.At(i, j));
  };
  int k = 0;
  for (const Glyph& g : f.glyphs) {
    if (g.shared) continue;
    const int x = (k % 16) * cellW + 1, y = (k / 16) * cellH + 2;
    for (int i = 0; i < g.mask.w; ++i) put(x + i, y - 1, 3);  // the glyph's width
    drawGlyph(g, x, y);
    ++k;
  }
  for (int l = 0; l < 3; ++l) {
    int x = 2;
    const int y = gridRows * cellH + l * lineH + 4;
    for (const char* s = sample[l]; *s; ++s) {
      const Glyph& g = f.glyphs[uint8_t(*s)];
      drawGlyph(g, x, y);
      x += g.mask.w + 1;
    }
  }
  if (f.plan->title) {  // the title picture, its pieces joined
    int x = 2;
    for (int c = 123; c <= 126; ++c) {
      drawGlyph(f.glyphs[size_t(c)], x, height - 30);
      x += f.glyphs[size_t(c)].mask.w;
    }
  }
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width * scale << " " << height * scale << "\n255\n";
  for (int y = 0; y < height * scale; ++y)
    for (int x = 0; x < width * scale; ++x) {
      const uint8_t v = px[size_t(y / scale) * size_t(width) + size_t(x / scale)];
      const uint8_t rgb[3] = {uint8_t(v == kBody      ? 250
                                      : v == kOutline ? 20
                                      : v == 3        ? 200
                                                      : 110),
                              uint8_t(v == kBody      ? 240
                                      : v == kOutline ? 20
                                      : v == 3        ? 60
                                                      : 120),
                              uint8_t(v == kBody      ? 170
                                      : v == kOutline ? 80
                                      : v == 3        ? 60
                                                      : 115)};
      out.write(reinterpret_cast<const char*>(rgb), 3);
    }
}

}  // namespace

int main(int argc, char** argv) {
  const char* ttf = kDefaultTtf;
  const char* outPath = nullptr;
  const char* preview = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--ttf" && i + 1 < argc)
      ttf = argv[++i];
    else if (a == "--out" && i + 1 < argc)
      outPath = argv[++i];
    else if (a == "--preview" && i + 1 < argc)
      preview = argv[++i];
    else {
      std::fprintf(stderr, "usage: fontgen [--ttf FILE] [--out FILE.cpp] [--preview PREFIX]\n");
      return 2;
    }
  }
  Rasteriser r(ttf);

  // Big font: capitals 13 rows, four rows of descender, one row under the base line for the
  // outline; accents fit in the rows above. Small font: capitals 8 rows and two rows of
  // descender; accented capitals are drawn a little smaller to keep their accents inside.
  // Both are hinted by the font's own instructions and rendered in two levels, which gives
  // cleaner strokes at these sizes than thresholded coverage.
  FontPlan big{"BigFont", 19,  23, 17.8, 0.0, 128, kBigBytes, {{'A', 10}, {'0', 10}, {'i', 5}},
               1,         true};
  FontPlan small{"SmallFont", 12,   14,          11.0,
                 0.0,         128,  kSmallBytes, {{'A', 10}, {'0', 10}, {'m', 12}, {'B', 10}},
                 0,           false};
  big.hinted = small.hinted = true;
  const BuiltFont b = BuildFont(r, big);
  const BuiltFont s = BuildFont(r, small);
  if (preview) {
    WritePreview(std::string(preview) + ".big.ppm", b, 3);
    WritePreview(std::string(preview) + ".small.ppm", s, 4);
  }
  if (outPath) WriteTable(outPath, r.Describe(), b, s);
  return 0;
}
