#include "datakit/scene_writer.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"
#include "datakit/text_writer.h"
#include "datakit/words.h"

namespace datakit {
namespace {

// One word of a data text: the reader splits at every byte of 32 or less, so such a byte
// (or an empty word) would change what the game reads.
std::string Word(std::string_view s, const char* what) {
  if (s.empty()) throw std::invalid_argument(std::string("empty word: ") + what);
  if (HasWordBreak(s))
    throw std::invalid_argument(std::string("a blank inside a word: ") + what + " \"" + std::string(s) + "\"");
  return std::string(s);
}

// A name the game compares exactly: upper case, and never a word that opens a section.
std::string Name(std::string_view s, const char* what) {
  std::string w = AsciiUpper(Word(s, what));
  if (w[0] == '[') throw std::invalid_argument(std::string("a name that opens a section: ") + what + " " + w);
  return w;
}

// A section word "[NAME]": the game takes the text between the brackets.
std::string Section(std::string_view s, const char* what) {
  std::string w = Name(s, what);
  if (w.find(']') != std::string::npos) throw std::invalid_argument(std::string("a ']' inside a section name: ") + w);
  return "[" + w + "]";
}

// A text whose blanks are stored as "_".
std::string BlankText(std::string_view s, const char* what) {
  std::string w(s);
  std::replace(w.begin(), w.end(), ' ', '_');
  return Word(w, what);
}

std::string Num(int32_t v) { return std::to_string(v); }

// The shortest text that reads back as the same float, with ".0" on whole numbers so the
// files look like the ones people write.
std::string Flt(float f) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

// Words joined by single blanks.
class Line {
 public:
  Line& operator<<(const std::string& w) {
    if (!text_.empty()) text_ += ' ';
    text_ += w;
    return *this;
  }
  Line& operator<<(int32_t v) { return *this << Num(v); }
  const std::string& str() const { return text_; }

 private:
  std::string text_;
};

void Put(std::string& out, const Line& line) {
  out += line.str();
  out += '\n';
}
void Put(std::string& out, const std::string& line) {
  out += line;
  out += '\n';
}

void PutEntry(std::string& out, const CcgEntry& e) {
  Line l;
  l << Name(e.name, "element name") << e.kind << e.x << e.y << Flt(e.scale) << Flt(e.unused);
  for (const ScenePoint& c : e.corner) l << c.x << c.y;
  Put(out, l);
}

void PutTriangle(Line& l, const SceneTriangle& t) { l << t.x0 << t.y0 << t.x1 << t.y1 << t.x2 << t.y2; }

void PutInsertionEffect(Line& l, const InsertionEffectEntry& e) {
  l << "EFFECT" << Name(e.sample, "insertion effect sample") << e.channel << e.unused << e.volume;
}
void PutFilmEffect(Line& l, const FilmEffectEntry& e) {
  l << "EFFECT" << Name(e.sample, "film effect sample") << e.channel << e.unused << e.volume;
}

}  // namespace

// ---------------------------------------------------------------- .CCG

SceneTriangle WalkOrdered(const SceneTriangle& t) {
  std::array<ScenePoint, 3> v = {{{t.x0, t.y0}, {t.x1, t.y1}, {t.x2, t.y2}}};
  std::stable_sort(v.begin(), v.end(), [](const ScenePoint& a, const ScenePoint& b) { return a.x < b.x; });
  return {v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y};
}

std::string WriteCcg(const CcgFile& f) {
  std::string out;
  Put(out, "[grafiki]");
  {
    std::string bg = Name(f.background, "background");
    if (f.wide) {
      Put(out, Line() << bg + "+" << int32_t{f.startScroll});
    } else {
      Put(out, bg);
    }
  }
  for (const CcgEntry& e : f.pictures) PutEntry(out, e);
  if (f.elements) {
    Put(out, "[elementy]");
    for (const CcgEntry& e : *f.elements) PutEntry(out, e);
  }
  if (f.perspective) {
    Put(out, "[perspektywa]");
    const CcgPerspective& p = *f.perspective;
    Put(out, Line() << p.first << p.horizon << p.baseY << Flt(p.factor));
  }
  if (f.lights) {
    Put(out, "[swiatlo]");
    for (const ScenePoint& p : *f.lights) Put(out, Line() << p.x << p.y);
  }
  if (f.walk) {
    Put(out, "[obszar_chodu]");
    Put(out, Num(static_cast<int32_t>(f.walk->size())));
    for (const SceneTriangle& t : *f.walk) {
      Line l;
      PutTriangle(l, f.sortTriangleVertices ? WalkOrdered(t) : t);
      Put(out, l);
    }
  }
  if (f.colours) {
    Put(out, "[kolor_liter]");
    Line l;
    for (uint16_t c : *f.colours) l << int32_t{c};
    Put(out, l);
  }
  return out;
}

// ---------------------------------------------------------------- .DCN

DcnItem DcnLine(int16_t id, std::string text, int16_t width, std::string voice) {
  DcnItem item;
  item.id = id;
  item.lines.push_back({std::move(text), width, std::move(voice)});
  return item;
}

DcnItem DcnGroup(int16_t baseId, std::vector<DialogText> lines, char opener) {
  DcnItem item;
  item.opener = opener;
  item.id = baseId;
  item.lines = std::move(lines);
  return item;
}

std::string WriteDcn(const DcnFile& f) {
  std::string out;
  for (const DcnItem& item : f.items) {
    auto text = [&](const DialogText& t) {
      return Line() << BlankText(t.text, "dialogue text") << t.width << Name(t.voice, "voice file");
    };
    if (item.opener == 0) {
      if (item.lines.size() != 1) throw std::invalid_argument("a single dialogue line holds one text");
      Put(out, Line() << item.id << text(item.lines[0]).str());
    } else {
      if (item.opener != 'Q' && item.opener != 'R') throw std::invalid_argument("a group opens with Q or R");
      Put(out, Line() << std::string(1, item.opener) << item.id << static_cast<int32_t>(item.lines.size()));
      for (const DialogText& t : item.lines) Put(out, text(t));
    }
  }
  return out;
}

// ---------------------------------------------------------------- .FCC

std::string WriteFcc(const FccFile& f) {
  std::string out;
  for (const FaceEntry& face : f.faces) {
    Line l;
    l << Section(face.name, "face name") << Name(face.picture, "face picture") << face.eyeX << face.eyeY;
    for (const std::string& e : face.eyes) l << Name(e, "eye picture");
    l << face.mouthX << face.mouthY;
    for (const std::string& m : face.mouths) l << Name(m, "mouth picture");
    Put(out, l);
  }
  return out;
}

// ---------------------------------------------------------------- .PCS

std::string WritePcs(const PcsFile& f) {
  std::string out;
  for (const PersonEntry& p : f.persons) {
    Put(out, Line() << Section(p.name, "person name") << p.bufferSize << p.framesPerDirection << p.shadow
                    << Flt(p.scale) << p.softwareScaled);
    for (const PersonDirectionLine& d : p.directions) {
      // The reader takes exactly N frames per line; any other number shifts every word after.
      if (d.frames.size() != static_cast<size_t>(std::max<int16_t>(p.framesPerDirection, 0)))
        throw std::invalid_argument("a direction line of " + p.name + " does not list N frames");
      Line l;
      l << d.direction;
      for (const PersonFrameEntry& fr : d.frames)
        l << Name(fr.file, "person frame") << fr.xAnchor << fr.xAnchorMirrored << fr.yAnchor;
      Put(out, l);
    }
  }
  return out;
}

// ---------------------------------------------------------------- .ACE

std::string WriteAce(const AceFile& f) {
  std::string out;
  Put(out, Num(f.count ? *f.count : static_cast<int32_t>(f.areas.size())));
  for (const AreaEntry& a : f.areas) {
    Line l;
    l << Section(a.name, "area name") << static_cast<int32_t>(a.triangles.size());
    for (const SceneTriangle& t : a.triangles) PutTriangle(l, t);
    Put(out, l);
  }
  return out;
}

// ---------------------------------------------------------------- .ACI

std::string WriteAci(const AciFile& f) {
  std::string out;
  for (const AnimaEntry& a : f.animas) {
    Put(out, Line() << Section(a.element, "animated element") << a.bufferSize);
    for (const AnimaFrameEntry& fr : a.frames) {
      Line l;
      for (const std::vector<int16_t>& track : fr.recGroups) {
        l << "REC";
        for (int16_t v : track) l << v;
        l << "END";
      }
      std::string file = Name(fr.file, "animation frame");
      if (file == "REC" || file == "END") throw std::invalid_argument("a frame named REC or END");
      l << file << fr.dx << fr.dy;
      Put(out, l);
    }
  }
  for (const ShadowListEntry& s : f.shadows) {
    if (s.number < 0 || s.number > 9) throw std::invalid_argument("a shadow list is numbered by one digit");
    Line l;
    l << "[SHAD" + Num(s.number) + "]";
    for (const ScenePoint& p : s.points) l << p.x << p.y;
    Put(out, l);
  }
  return out;
}

// ---------------------------------------------------------------- .SSD

std::string WriteSsd(const SsdFile& f) {
  std::string out;
  for (const std::string& s : f.samples) Put(out, Name(s, "sample"));
  return out;
}

// ---------------------------------------------------------------- .ICS

std::string WriteIcs(const IcsFile& f) {
  std::string out;
  for (const InsertionEntry& ins : f.insertions) {
    Put(out, Section(ins.name, "insertion name"));
    for (const InsertionLineEntry& line : ins.lines) {
      Line l;
      if (line.effect) PutInsertionEffect(l, *line.effect);
      std::string frame = Name(line.frame, "insertion frame");
      if (frame == "EFFECT") throw std::invalid_argument("an insertion frame named EFFECT");
      l << frame << line.xRight << line.xLeft << line.y << line.shadow1X << line.shadow1Y << line.shadow2X
        << line.shadow2Y;
      Put(out, l);
    }
  }
  return out;
}

// ---------------------------------------------------------------- .FCM

std::string WriteFcm(const FcmFile& f) {
  std::string out;
  if (f.include) Put(out, Line() << "INCLUDE" << Word(*f.include, "included name"));
  for (const FilmEntry& film : f.films) {
    if (film.delay < 0) throw std::invalid_argument("a film delay is given positive; offsets make it negative");
    Put(out, Line() << Section(film.name, "film name") << (film.offsets ? -film.delay : film.delay));
    for (size_t i = 0; i < film.frames.size(); ++i) {
      const FilmFrameEntry& fr = film.frames[i];
      const bool plain = !film.offsets || i == 0;  // the first frame of an offsets film has none
      if (film.offsets && i == 0 && !fr.effects.empty())
        throw std::invalid_argument("the first frame of a film with offsets follows its delay directly");
      Line l;
      for (const FilmEffectEntry& e : fr.effects) PutFilmEffect(l, e);
      std::string file = Name(fr.file, "film frame");
      if (file == "EFFECT") throw std::invalid_argument("a film frame named EFFECT");
      l << file;
      if (!plain) l << fr.dx << fr.dy;
      Put(out, l);
    }
    if (film.offsets && film.frames.empty()) throw std::invalid_argument("a film with offsets needs a first frame");
    for (const FilmEffectEntry& e : film.trailingEffects) {
      Line l;
      PutFilmEffect(l, e);
      Put(out, l);
    }
  }
  return out;
}

// ---------------------------------------------------------------- ELEM.LST

std::string WriteElementList(const ElementListFile& f) {
  std::string out;
  for (const ElementNameEntry& e : f.names)
    Put(out, Line() << e.number << BlankText(e.display, "display name") << Name(e.key, "element key"));
  return out;
}

// ---------------------------------------------------------------- into archives

void AddSceneText(PakLayout& pak, std::string_view name, std::string_view plain) {
  AddScrambledText(pak, name, plain);
}
void AddSceneFile(PakLayout& pak, std::string_view name, const CcgFile& f) { AddSceneText(pak, name, WriteCcg(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const DcnFile& f) { AddSceneText(pak, name, WriteDcn(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const FccFile& f) { AddSceneText(pak, name, WriteFcc(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const PcsFile& f) { AddSceneText(pak, name, WritePcs(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const AceFile& f) { AddSceneText(pak, name, WriteAce(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const AciFile& f) { AddSceneText(pak, name, WriteAci(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const SsdFile& f) { AddSceneText(pak, name, WriteSsd(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const IcsFile& f) { AddSceneText(pak, name, WriteIcs(f)); }
void AddSceneFile(PakLayout& pak, std::string_view name, const FcmFile& f) { AddSceneText(pak, name, WriteFcm(f)); }

void AddElementList(PakLayout& pak, const ElementListFile& f) {
  pak.entries.push_back(PakEntry("ELEM.LST", std::string_view(WriteElementList(f))));
}

// ---------------------------------------------------------------- the fixture scene

namespace {

// Pictures drawn by code: bands of colour, so each is recognisable and packs into runs.
Palette128 FixturePalette(uint16_t seed) {
  Palette128 p{};
  for (size_t i = 1; i < p.size(); ++i) p[i] = static_cast<uint16_t>((seed + i * 0x0841u) | 1u);
  return p;
}

std::vector<uint8_t> PackedPicture(uint16_t w, uint16_t h, uint16_t seed) {
  std::vector<uint8_t> pixels(size_t{w} * h);
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x)
      pixels[size_t{y} * w + x] = static_cast<uint8_t>(2 * (1 + (x / 8 + y / 4 + seed) % 16));
  return WritePackedPicture8(w, h, FixturePalette(seed), pixels);
}

std::vector<uint8_t> Picture(uint16_t w, uint16_t h, uint16_t seed) {
  std::vector<uint16_t> pixels(size_t{w} * h);
  for (uint16_t y = 0; y < h; ++y)
    for (uint16_t x = 0; x < w; ++x) {
      const uint16_t r = static_cast<uint16_t>((x * 31 / std::max<uint16_t>(w, 1)) & 31);
      const uint16_t g = static_cast<uint16_t>((y * 63 / std::max<uint16_t>(h, 1)) & 63);
      const uint16_t b = static_cast<uint16_t>((seed * 5 + 7) & 31);
      pixels[size_t{y} * w + x] = static_cast<uint16_t>(r << 11 | g << 5 | b | 1);
    }
  return WritePicture16(w, h, pixels);
}

// A short frame stream: a palette, one whole frame, one frame that changes a corner.
std::vector<uint8_t> FilmElementStream(uint16_t w, uint16_t h) {
  Palette256 palette{};
  for (size_t i = 1; i < palette.size(); ++i) palette[i] = static_cast<uint16_t>(i * 0x0821u | 1u);
  std::vector<uint8_t> blank(size_t{w} * h, 0), first(size_t{w} * h), second;
  for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(1 + i % 7);
  second = first;
  for (size_t i = 0; i < 4 && i < second.size(); ++i) second[i] = 9;
  FlxHeader header;
  header.width = w;
  header.height = h;
  header.mode = 2;
  return WriteFlxStream(header, {FlxPaletteChunk(palette), FlxDeltaChunk(WriteDeltaFrame(blank, first)),
                                 FlxDeltaChunk(WriteDeltaFrame(first, second))});
}

std::vector<uint8_t> Sample(int16_t level) {
  std::vector<int16_t> s(16);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i % 2 ? level : -level) * int16_t(i % 4 + 1));
  return PackedSampleFile(s);
}

CcgEntry Entry(std::string name, int16_t kind, int16_t x, int16_t y, float scale,
               std::array<ScenePoint, 4> corners = {}) {
  CcgEntry e;
  e.name = std::move(name);
  e.kind = kind;
  e.x = x;
  e.y = y;
  e.scale = scale;
  e.corner = corners;
  return e;
}

InsertionLineEntry InsLine(std::string frame, int16_t xr, int16_t xl, int16_t y) {
  InsertionLineEntry l;
  l.frame = std::move(frame);
  l.xRight = xr;
  l.xLeft = xl;
  l.y = y;
  return l;
}

FilmFrameEntry FilmFrame(std::string file, int16_t dx = 0, int16_t dy = 0) {
  FilmFrameEntry f;
  f.file = std::move(file);
  f.dx = dx;
  f.dy = dy;
  return f;
}

void AddBytes(PakLayout& pak, std::string name, std::vector<uint8_t> bytes) {
  pak.entries.push_back(PakEntry(std::move(name), std::move(bytes)));
}

}  // namespace

FixtureSceneSource FixtureSceneSources() {
  FixtureSceneSource s;

  // Narrow scene: a film element in [grafiki]; a clockwise table (an obstacle), a key with
  // an anticlockwise outline (not one) and a mask of kind -8 in [elementy].
  s.ccg.background = "TLO.BM";
  s.ccg.pictures = {Entry("FLX01", 16, 0, 0, 1.0f)};
  s.ccg.elements = std::vector<CcgEntry>{
      Entry("STOL.PBM", 8, 300, 300, 0.8f, {{{0, 0}, {60, 0}, {60, 20}, {0, 20}}}),
      Entry("KLUCZ.BM", 16, 320, 380, 1.0f, {{{0, 0}, {0, 10}, {20, 10}, {20, 0}}}),
      Entry("MASKA.PBM", -8, 100, 100, 1.0f),
  };
  s.ccg.perspective = CcgPerspective{320, 200, 480, 1.0f};
  s.ccg.lights = std::vector<ScenePoint>{{320, 100}};
  s.ccg.walk = std::vector<SceneTriangle>{{0, 300, 0, 479, 639, 479}, {0, 300, 639, 300, 639, 479}};
  s.ccg.colours = std::array<uint16_t, 6>{1, 65504, 1, 63480, 1, 63480};

  s.dcn.items = {DcnLine(12, "Hello there", 120, "D012.SND"),
                 DcnGroup(40, {{"Yes please", 100, "D040.SND"}, {"No thanks", 100, "D041.SND"}})};

  FaceEntry bob;
  bob.name = "BOB";
  bob.picture = "BOBF.PBM";
  bob.eyeX = 30;
  bob.eyeY = 40;
  bob.eyes = {"BE1.PBM", "BE2.PBM", "BE3.PBM"};
  bob.mouthX = 32;
  bob.mouthY = 70;
  bob.mouths = {"BM1.PBM", "BM2.PBM", "BM3.PBM", "BM4.PBM", "BM5.PBM"};
  s.fcc.faces = {bob};

  PersonEntry person;
  person.name = "BOB";
  person.bufferSize = 4000;
  person.framesPerDirection = 1;
  person.shadow = 1;
  person.scale = 1.0f;
  person.directions = {{0, {{"BOB0.PBM", 20, 20, 90}}}, {4, {{"BOB4.PBM", 20, 20, 90}}}};
  s.pcs.persons = {person};

  s.ace.areas = {
      {"WALKAREA", {{0, 300, 0, 479, 639, 479}, {0, 300, 639, 300, 639, 479}}},
      {"STOL", {{300, 300, 330, 330, 360, 300}}},
      {"LEWO", {{0, 200, 40, 340, 2, 479}}},
      {"STOL", {{300, 320, 330, 340, 360, 320}}},
  };

  // The table's animation: a frame, then two REC groups (one track each) before a frame.
  s.aci.animas = {
      {"STOL.PBM", 100, {{{}, "STOL1.PBM", 0, 0}, {{{-1, 2, -3}, {4}}, "STOL2.PBM", 2, -1}}},
      {"FLX01", 50, {{{}, "FLX01.FLX", 0, 0}}},
  };
  s.aci.shadows = {{0, {{10, 0}, {12, 0}, {14, 0}}}};

  s.ssd.samples = {"KROK1.SND", "KROK2.SND", "DRZWI.SND"};

  InsertionLineEntry withEffect = InsLine("VP2.PBM", 40, 40, 120);
  withEffect.effect = InsertionEffectEntry{"DRZWI.SND", 1, 0, 64};
  s.ics.insertions = {{"PODNIES", {InsLine("VP1.PBM", 40, 40, 120), withEffect}}};

  FilmEntry okno;
  okno.name = "OKNO";
  okno.delay = 80;
  okno.frames = {FilmFrame("OK1.PBM"), FilmFrame("OK2.PBM"), FilmFrame("OK3.PBM")};
  okno.frames[2].effects = {{"DRZWI.SND", 0, 0, 64}};
  FilmEntry pano;
  pano.name = "PANO";
  pano.delay = 100;
  pano.offsets = true;
  pano.frames = {FilmFrame("BG2.PBM"), FilmFrame("P1.PBM", 0, 0), FilmFrame("P2.PBM", 4, 0)};
  s.fcm.include = "GLOBAL.FCM";
  s.fcm.films = {okno, pano};

  s.mcc = "[PRE]\nUNLOCK\n[INIT]\nUNLOCK\n[POKAZANIE-STOL]\nUNLOCK\n";

  s.elementList.names = {{1, "Old table", "STOL.PBM"}, {2, "Key", "KLUCZ.BM"}};

  InsertionLineEntry globalEffect = InsLine("GW2.PBM", 30, 30, 100);
  globalEffect.effect = InsertionEffectEntry{"GLOS.SND", 0, 0, 64};
  s.globalIcs.insertions = {{"WSTAN", {InsLine("GW1.PBM", 30, 30, 100), globalEffect}}};

  FilmEntry global;
  global.name = "GLOBFILM";
  global.delay = 60;
  global.frames = {FilmFrame("GF1.PBM"), FilmFrame("GF2.PBM")};
  global.frames[1].effects = {{"BUM.SND", 0, 0, 50}};
  s.globalFcm.films = {global};
  return s;
}

FixtureSceneArchives FixtureScene() { return FixtureScene(FixtureSceneSources()); }

FixtureSceneArchives FixtureScene(const FixtureSceneSource& s) {
  FixtureSceneArchives a;
  PakLayout& p = a.scene;
  // The texts first, in the order the loader reads them; then what they name.
  AddSceneFile(p, "SC001.CCG", s.ccg);
  AddSceneFile(p, "SC001.DCN", s.dcn);
  AddSceneFile(p, "SC001.FCC", s.fcc);
  AddSceneFile(p, "SC001.PCS", s.pcs);
  AddSceneFile(p, "SC001.ACE", s.ace);
  AddSceneFile(p, "SC001.ACI", s.aci);
  AddSceneFile(p, "SC001.SSD", s.ssd);
  AddSceneFile(p, "SC001.ICS", s.ics);
  AddSceneFile(p, "SC001.FCM", s.fcm);
  AddSceneText(p, "SC001.MCC", s.mcc);

  AddBytes(p, "TLO.BM", Picture(640, 480, 1));
  AddBytes(p, "STOL.PBM", PackedPicture(60, 20, 2));
  AddBytes(p, "KLUCZ.BM", Picture(20, 10, 3));
  AddBytes(p, "MASKA.PBM", PackedPicture(32, 16, 4));
  AddBytes(p, "BOBF.PBM", PackedPicture(64, 80, 5));
  for (int i = 1; i <= 3; ++i) AddBytes(p, "BE" + std::to_string(i) + ".PBM", PackedPicture(16, 8, uint16_t(5 + i)));
  for (int i = 1; i <= 5; ++i) AddBytes(p, "BM" + std::to_string(i) + ".PBM", PackedPicture(16, 8, uint16_t(8 + i)));
  AddBytes(p, "BOB0.PBM", PackedPicture(40, 90, 14));
  AddBytes(p, "BOB4.PBM", PackedPicture(40, 90, 15));
  AddBytes(p, "STOL1.PBM", PackedPicture(60, 20, 16));
  AddBytes(p, "STOL2.PBM", PackedPicture(60, 20, 17));
  AddBytes(p, "FLX01.FLX", FilmElementStream(16, 8));
  AddBytes(p, "KROK1.PSD", Sample(1000));
  AddBytes(p, "KROK2.PSD", Sample(2000));
  AddBytes(p, "DRZWI.PSD", Sample(3000));
  for (int i = 1; i <= 3; ++i) AddBytes(p, "OK" + std::to_string(i) + ".PBM", PackedPicture(80, 60, uint16_t(17 + i)));
  AddBytes(p, "BG2.PBM", PackedPicture(160, 60, 21));
  AddBytes(p, "P1.PBM", PackedPicture(80, 60, 22));
  AddBytes(p, "P2.PBM", PackedPicture(80, 60, 23));
  AddBytes(p, "D012.S22", Sample(500));
  AddBytes(p, "D040.S22", Sample(600));
  AddBytes(p, "D041.S22", Sample(700));

  AddBytes(a.second, "VP1.PBM", PackedPicture(40, 120, 24));
  AddBytes(a.second, "VP2.PBM", PackedPicture(40, 120, 25));
  AddBytes(a.second, "GW1.PBM", PackedPicture(30, 100, 26));
  AddBytes(a.second, "GW2.PBM", PackedPicture(30, 100, 27));

  AddElementList(a.resource, s.elementList);

  AddSceneFile(a.global, "GLOBAL.ICS", s.globalIcs);
  AddSceneFile(a.global, "GLOBAL.FCM", s.globalFcm);
  AddBytes(a.global, "GF1.PBM", PackedPicture(80, 60, 28));
  AddBytes(a.global, "GF2.PBM", PackedPicture(80, 60, 29));
  AddBytes(a.global, "GLOS.S22", Sample(800));
  AddBytes(a.global, "BUM.S16", S16File({0, 100, -100, 200, -200, 100, 0, 0}));
  return a;
}

bool WriteFixtureScene(const std::string& folder) {
  const FixtureSceneArchives a = FixtureScene();
  const std::string base = folder.empty() ? std::string() : folder + "/";
  return WritePak(base + kFixtureSceneArchive, a.scene) && WritePak(base + kFixtureSecondArchive, a.second) &&
         WritePak(base + kFixtureResourceArchive, a.resource) && WritePak(base + kFixtureGlobalArchive, a.global);
}

}  // namespace datakit
