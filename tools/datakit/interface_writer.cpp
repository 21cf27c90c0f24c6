// The interface archive: one table of names, kinds and slots, and the files made from it.
#include "datakit/interface_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <stdexcept>
#include <system_error>

#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"

namespace datakit {
namespace {

using Kind = InterfaceFileKind;

// One row: `count` numbered files from `first` by `step`, named stem + number (with a
// leading "0" below 10 when digits is 2) + extension; count 0 names the stem itself.
struct SetRow {
  const char* stem;
  int first, count, step, digits;
  const char* extension;
  Kind kind;
  uint32_t slot;
  uint16_t w, h;  // 0 x 0: the largest square the slot takes
  const char* group;
};

// A row that names one file: the numbering fields left empty.
constexpr SetRow OneFile(const char* name, Kind kind, uint32_t slot, uint16_t w, uint16_t h,
                         const char* group) {
  return {name, 0, 0, 0, 0, "", kind, slot, w, h, group};
}

std::string Numbered(const std::string& stem, int n, int digits, const std::string& ext) {
  std::string s = stem;
  if (digits == 2 && n < 10) s += '0';
  return s + std::to_string(n) + ext;
}

// The largest square picture of the kind that fits the slot.
uint16_t SquareSide(Kind kind, uint32_t slot) {
  const uint32_t header = kind == Kind::Picture16 ? 4 : 260;
  const uint32_t perPixel = kind == Kind::Picture16 ? 2 : 1;
  if (slot <= header) return 1;
  return uint16_t(std::sqrt(double((slot - header) / perPixel)));
}

void AddRow(std::vector<InterfaceFileEntry>& out, const SetRow& r) {
  uint16_t w = r.w, h = r.h;
  if (w == 0 && h == 0) w = h = SquareSide(r.kind, r.slot);
  if (r.count == 0) {
    out.push_back({r.stem, r.kind, r.slot, w, h, r.group, 0, 0});
    return;
  }
  for (int i = 0; i < r.count; ++i)
    out.push_back({Numbered(r.stem, r.first + i * r.step, r.digits, r.extension), r.kind, r.slot,
                   w, h, r.group, int16_t(i), 0});
}

constexpr uint32_t kHeap = 0;

// Everything up to the hero's costume, in the order a game run reads it.
constexpr SetRow kInterfaceRows[] = {
    {"CD", 0, 20, 2, 2, ".BM", Kind::Picture16, 1800, 0, 0, "busy"},
    OneFile("WSK.BM", Kind::Picture16, 4108, 24, 24, "pointer"),
    OneFile("ELEM.LST", Kind::ElementList, 3000, 0, 0, "text"),
    OneFile("FACEV.PBM", Kind::PackedPicture8, kHeap, 64, 72, "face"),
    {"OCVO", 1, 3, 1, 1, ".PBM", Kind::PackedPicture8, kHeap, 20, 8, "face.eyes"},
    {"USVO", 1, 5, 1, 1, ".PBM", Kind::PackedPicture8, kHeap, 20, 10, "face.mouth"},
    OneFile("FACEVOW.PBM", Kind::PackedPicture8, kHeap, 64, 72, "face"),
    {"OVOW", 1, 3, 1, 1, ".PBM", Kind::PackedPicture8, kHeap, 20, 8, "face.eyes"},
    {"UVOW", 1, 5, 1, 1, ".PBM", Kind::PackedPicture8, kHeap, 20, 10, "face.mouth"},
    OneFile("TOPMGR.BM", Kind::Picture16, 51204, 64, 16, "playscreen"),
    OneFile("OPTGR.BM", Kind::Picture16, 8196, 32, 16, "playscreen"),
    OneFile("L_ARROW.BM", Kind::Picture16, 4100, 16, 16, "playscreen"),
    OneFile("R_ARROW.BM", Kind::Picture16, 4100, 16, 16, "playscreen"),
    OneFile("BELKA.BM", Kind::Picture16, 76036, 792, 48, "strip"),
    OneFile("RAMKA.BM", Kind::Picture16, 8196, 32, 32, "pointer.frame"),
    OneFile("SPLUWA_2.BM", Kind::Picture16, 8196, 32, 32, "cursor.shoot"),
    {"KOLT", 1, 4, 1, 2, ".BM", Kind::Picture16, 4108, 24, 24, "cursor.shoot"},
    OneFile("CIEN1.BM", Kind::Picture8, 12000, 40, 16, "shadow"),
    {"SH_FR", 1, 12, 1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.walk"},
    {"SH_PR", 1, 12, 1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.walk"},
    {"SH_BA", 1, 12, 1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.walk"},
    {"SHSFR", 1, 12, 1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.walk"},
    {"SHSBA", 1, 12, 1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.walk"},
    {"SHROT", 16, 16, -1, 2, ".PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.turn"},
    OneFile("SHROT17.PBM", Kind::PackedPicture8, kHeap, 24, 8, "shadow.turn"),
    OneFile("SFX.S16", Kind::SoundRecord, kHeap, 0, 0, "sound"),
    OneFile("TALK.S16", Kind::SoundRecord, kHeap, 0, 0, "sound"),
    {"WSK0", 0, 9, 1, 1, ".BM", Kind::Picture16, 920, 0, 0, "cursor.pointing"},
    {"FIS", 0, 10, 1, 2, ".BM", Kind::Picture16, 4108, 0, 0, "cursor.hit"},
    {"HAN", 1, 10, 1, 2, ".BM", Kind::Picture16, 3304, 0, 0, "cursor.take"},
    {"LUPA0", 1, 9, 1, 1, ".BM", Kind::Picture16, 1812, 0, 0, "cursor.look"},
    {"BLIR0", 0, 5, 1, 1, ".BM", Kind::Picture16, 1812, 0, 0, "cursor.look"},
    {"MASKA0", 1, 9, 1, 1, ".BM", Kind::Picture8, 460, 0, 0, "cursor.lens"},
    {"M0", 0, 5, 1, 1, ".BM", Kind::Picture8, 460, 0, 0, "cursor.lens"},
    {"STDN00", 1, 15, 1, 2, ".BM", Kind::Picture16, 880, 0, 0, "cursor.exit"},
    {"STUP00", 1, 15, 1, 2, ".BM", Kind::Picture16, 1000, 0, 0, "cursor.exit"},
    {"LEFT0", 1, 15, 1, 2, ".BM", Kind::Picture16, 1744, 0, 0, "cursor.exit"},
    {"RIGHT", 1, 15, 1, 2, ".BM", Kind::Picture16, 1868, 0, 0, "cursor.exit"},
    {"TOIN00", 1, 15, 1, 2, ".BM", Kind::Picture16, 1640, 0, 0, "cursor.exit"},
    {"TOUT00", 1, 15, 1, 2, ".BM", Kind::Picture16, 1100, 0, 0, "cursor.exit"},
    {"SCLF00", 1, 15, 1, 2, ".BM", Kind::Picture16, 1100, 0, 0, "cursor.scroll"},
    {"SCRG00", 1, 15, 1, 2, ".BM", Kind::Picture16, 920, 0, 0, "cursor.scroll"},
    OneFile("RAMA.BM", Kind::Picture16, 8196, 64, 8, "slider"),
    OneFile("SUWAK.BM", Kind::Picture16, 816, 14, 29, "slider"),
    OneFile("CM220.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM240.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM260.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM280.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM300.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM310.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
    OneFile("CM316.BIN", Kind::CornerMask, 320, 0, 0, "corners"),
};

// After the costume.
constexpr SetRow kLaterRows[] = {
    OneFile("VARIABLE.ALL", Kind::VariableList, 200000, 0, 0, "text"),
    OneFile("POCISK.BM", Kind::Picture16, kHeap, 24, 24, "icons"),
    OneFile("STRZA_1.BM", Kind::Picture16, kHeap, 24, 24, "icons"),
    OneFile("REKA_1.BM", Kind::Picture16, kHeap, 24, 24, "icons"),
    OneFile("PIESC_1.BM", Kind::Picture16, kHeap, 24, 24, "icons"),
    OneFile("LUPA_1.BM", Kind::Picture16, kHeap, 24, 24, "icons"),
    OneFile("POCISK2.BM", Kind::Picture16, kHeap, 24, 24, "icons.gun"),
    OneFile("STRZA_2.BM", Kind::Picture16, kHeap, 24, 24, "icons.gun"),
    OneFile("REKA_2.BM", Kind::Picture16, kHeap, 24, 24, "icons.gun"),
    OneFile("PIESC_2.BM", Kind::Picture16, kHeap, 24, 24, "icons.gun"),
    OneFile("LUPA_2.BM", Kind::Picture16, kHeap, 24, 24, "icons.gun"),
};

// The window-film frames: mostly transparent, so they pack well below their slot.
constexpr SetRow kExtraRows[] = {
    OneFile("IM240.PBM", Kind::PackedPicture8, 10000, 240, 40, "window.frame"),
    OneFile("IM260.PBM", Kind::PackedPicture8, 10000, 260, 40, "window.frame"),
    OneFile("IM280.PBM", Kind::PackedPicture8, 10000, 280, 40, "window.frame"),
    OneFile("IM300.PBM", Kind::PackedPicture8, 10000, 300, 40, "window.frame"),
    OneFile("IM312.PBM", Kind::PackedPicture8, 10000, 312, 40, "window.frame"),
};

void AddCostume(std::vector<InterfaceFileEntry>& out, int costume) {
  int16_t index = 0;
  for (const CostumeFile& c : CostumeFileList(costume)) {
    InterfaceFileEntry f;
    f.name = c.name;
    f.group = costume == 0 ? "costume" : "costume.w";
    f.index = index++;
    f.costume = int16_t(costume);
    const bool anchors = c.kind == CostumeFileKind::WalkAnchors ||
                         c.kind == CostumeFileKind::TurnAnchors ||
                         c.kind == CostumeFileKind::RotationAnchors;
    if (anchors) {
      f.kind = Kind::AnchorTable;
      f.entries = uint16_t(SfbEntryCount(c.kind));
    } else {
      f.kind = Kind::PackedPicture8;
      const CostumePicture tiny = TinyCostumePicture(c);
      f.width = tiny.width;
      f.height = tiny.height;
      if (c.kind == CostumeFileKind::StandingPose) f.slotBytes = 14000;
    }
    out.push_back(f);
  }
}

CostumeFile FindCostumeFile(const InterfaceFileEntry& info) {
  for (const CostumeFile& c : CostumeFileList(info.costume))
    if (c.name == info.name) return c;
  throw std::invalid_argument(info.name + ": no such costume file");
}

uint16_t Rgb565(int r, int g, int b) {
  return uint16_t(((r & 31) << 11) | ((g & 63) << 5) | (b & 31));
}

}  // namespace

std::vector<InterfaceFileEntry> InterfaceFiles(const InterfaceTableOptions& options) {
  std::vector<InterfaceFileEntry> out;
  for (const SetRow& r : kInterfaceRows) AddRow(out, r);
  AddCostume(out, 0);
  if (options.secondCostume) AddCostume(out, 1);
  for (const SetRow& r : kLaterRows) AddRow(out, r);
  if (options.extras)
    for (const SetRow& r : kExtraRows) AddRow(out, r);
  return out;
}

void InterfaceCanvas::Resize(uint16_t w, uint16_t h, uint16_t fill) {
  width = w;
  height = h;
  pixels.assign(size_t(w) * h, fill);
}

void InterfaceCanvas::FillRect(int x, int y, int w, int h, uint16_t colour) {
  for (int j = std::max(0, y); j < std::min<int>(height, y + h); ++j)
    for (int i = std::max(0, x); i < std::min<int>(width, x + w); ++i)
      At(uint16_t(i), uint16_t(j)) = colour;
}

void PaintIdentity(const InterfaceFileEntry& file, InterfaceCanvas& c) {
  uint32_t hash = 2166136261u;
  for (char ch : file.group) hash = (hash ^ uint8_t(ch)) * 16777619u;
  const uint16_t base = Rgb565(int(4 + hash % 28), int(8 + (hash >> 8) % 56), int(4 + (hash >> 16) % 28));
  const int shade = 31 - (file.index * 2) % 28;
  const uint16_t border = Rgb565(shade, shade * 2, shade);
  c.FillRect(0, 0, c.width, c.height, base);
  if (c.width > 2 && c.height > 2) {
    c.FillRect(0, 0, c.width, 1, border);
    c.FillRect(0, c.height - 1, c.width, 1, border);
    c.FillRect(0, 0, 1, c.height, border);
    c.FillRect(c.width - 1, 0, 1, c.height, border);
  }
  if (c.width >= 4 && c.height >= 4) c.FillRect(0, 0, 2, 2, 0);
}

std::vector<VariablePair> StandardGameVariables() {
  return {{"SCRATCH", 0}, {"GUN", 0},    {"LAST", 0},     {"RAND", 0},       {"MOUSEX", 0},
          {"MOUSEY", 0},  {"VOSKX", 0},  {"VOSKY", 0},    {"MENU", 0},       {"SHOOT", 0},
          {"SLAP", 0},    {"SHIFTX", 0}, {"LANVER", 0},   {"ISSOUND", 0},    {"LIGHTVER", 0},
          {"VOSKISMENU", 0}, {"VOSKISWOJ", 0}, {"MARZECZY", 1}, {"OCHR", 0}};
}

namespace {

struct Indexed {
  Palette128 palette{};
  std::vector<uint8_t> bytes;
};

Indexed ToIndexed(const InterfaceFileEntry& file, const InterfaceCanvas& c) {
  Indexed out;
  std::map<uint16_t, uint8_t> index;
  size_t used = 1;  // entry 0 is the transparent colour
  out.bytes.reserve(c.pixels.size());
  for (uint16_t colour : c.pixels) {
    if (colour == 0) {
      out.bytes.push_back(0);
      continue;
    }
    auto it = index.find(colour);
    if (it == index.end()) {
      if (used >= 128)
        throw std::invalid_argument(file.name + ": more than 127 colours in an 8-bit picture");
      out.palette[used] = colour;
      it = index.emplace(colour, uint8_t(used++)).first;
    }
    out.bytes.push_back(uint8_t(2 * it->second));
  }
  return out;
}

std::vector<uint8_t> PaintedPicture(const InterfaceFileEntry& file, const InterfacePainter& painter) {
  if (file.costume >= 0 && !painter) {
    const CostumePicture p = TinyCostumePicture(FindCostumeFile(file));
    return WritePackedPicture8(p.width, p.height, p.palette, p.pixels);
  }
  InterfaceCanvas canvas;
  canvas.Resize(file.width, file.height);
  if (painter)
    painter(file, canvas);
  else
    PaintIdentity(file, canvas);
  if (canvas.pixels.size() != size_t(canvas.width) * canvas.height)
    throw std::invalid_argument(file.name + ": the painter left a canvas of the wrong size");
  if (file.kind == Kind::Picture16) return WritePicture16(canvas.width, canvas.height, canvas.pixels);
  Indexed p = ToIndexed(file, canvas);
  if (file.kind == Kind::Picture8) return WritePicture8(canvas.width, canvas.height, p.palette, p.bytes);
  return WritePackedPicture8(canvas.width, canvas.height, p.palette, p.bytes);
}

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

std::vector<uint8_t> Tone(double hertz) {
  std::vector<int16_t> samples(2205);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = int16_t(6000.0 * std::sin(2.0 * std::numbers::pi * hertz * double(i) / 22050.0));
  return S16File(samples);
}

ElementListFile SampleElementList() {
  return {{{1, "door", "DOOR"}, {2, "old key", "KEY"}, {3, "Vosk", "VOSK"}}};
}

}  // namespace

std::vector<uint8_t> InterfaceFileBytes(const InterfaceFileEntry& file,
                                        const InterfaceArchiveOptions& options) {
  std::vector<uint8_t> bytes;
  switch (file.kind) {
    case Kind::Picture16:
    case Kind::Picture8:
    case Kind::PackedPicture8:
      bytes = PaintedPicture(file, options.painter);
      break;
    case Kind::AnchorTable: {
      const CostumeFile c = FindCostumeFile(file);
      std::vector<SfbEntry> entries;
      for (int16_t i = 0; i < int16_t(file.entries); ++i)
        entries.push_back(options.anchor ? options.anchor(c, i) : CostumeAnchor(c, i));
      bytes = WriteSfb(entries);
      break;
    }
    case Kind::CornerMask:
      // Rounded corners of radius 8.
      for (int r = 0; r < 160; ++r)
        PutLe16(bytes, uint16_t(r < 8 ? 8 - int(std::sqrt(double(r * (16 - r)))) : 0));
      break;
    case Kind::SoundRecord:
      bytes = Tone(file.name == "SFX.S16" ? 440.0 : 660.0);
      break;
    case Kind::ElementList: {
      const std::string text = WriteElementList(options.elementList.names.empty()
                                                    ? SampleElementList()
                                                    : options.elementList);
      bytes.assign(text.begin(), text.end());
      break;
    }
    case Kind::VariableList: {
      const std::string text = WriteVariableList(options.variables.empty()
                                                     ? StandardGameVariables()
                                                     : options.variables);
      bytes.assign(text.begin(), text.end());
      break;
    }
  }
  if (file.slotBytes && bytes.size() > file.slotBytes)
    throw std::length_error(file.name + ": " + std::to_string(bytes.size()) +
                            " bytes for a slot of " + std::to_string(file.slotBytes));
  return bytes;
}

PakLayout InterfaceArchive(const InterfaceArchiveOptions& options) {
  PakLayout pak;
  for (const InterfaceFileEntry& f : InterfaceFiles(options.table))
    pak.entries.push_back(PakEntry(f.name, InterfaceFileBytes(f, options)));
  return pak;
}

PakLayout EmptyGlobalArchive() { return PakLayout{}; }

bool WriteInterfaceArchives(const std::string& folder, const InterfaceArchiveOptions& options) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder) / "RESOURCE", ec);
  if (ec) return false;
  return WritePak((std::filesystem::path(folder) / "RESOURCE" / "RESOURCE.PAK").string(),
                  InterfaceArchive(options)) &&
         WritePak((std::filesystem::path(folder) / "GLOBAL.PAK").string(), EmptyGlobalArchive());
}

}  // namespace datakit
