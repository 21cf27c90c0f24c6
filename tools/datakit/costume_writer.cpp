// The hero's costume files: anchor tables, file names and identity pictures.
#include "datakit/costume_writer.h"

#include <stdexcept>

namespace datakit {
namespace {

const char* const kWalkStems[2][5] = {{"FRON", "PROF", "BACK", "SKFR", "SKBA"},
                                      {"FRONW", "PROFW", "BACKW", "SKFRW", "SKBAW"}};
const char* const kLongTurnStems[3] = {"PROPRO", "OBPLBF", "OBPLFB"};
const char* const kRotationStems[2] = {"ROTP", "ROTW"};
const char* const kStandingNames[2][5] = {
    {"SSFR2.PBM", "SSPR2.PBM", "SSBA2.PBM", "SSSP2.PBM", "SSST2.PBM"},
    {"STFRW13.PBM", "STPRW13.PBM", "STBAW13.PBM", "STSFW13.PBM", "STSBW13.PBM"}};

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

void PutLe16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

std::vector<uint8_t> WriteSfb(const std::vector<SfbEntry>& entries) {
  std::vector<uint8_t> out;
  for (const SfbEntry& e : entries) {
    PutLe16(out, e.x);
    PutLe16(out, e.xMirrored);
    PutLe16(out, e.y);
  }
  return out;
}

std::vector<CostumeFile> CostumeFileList(int costume) {
  if (costume != 0 && costume != 1) throw std::invalid_argument("costume 0 or 1");
  std::vector<CostumeFile> files;
  auto add = [&](std::string name, CostumeFileKind kind, int group, int number) {
    files.push_back({std::move(name), kind, int16_t(group), int16_t(number),
                     uint16_t(0x1000 * (costume + 1) + files.size() + 1)});
  };
  for (int p = 0; p < 5; ++p)
    for (int n = 1; n <= 12; ++n)
      add(kWalkStems[costume][p] + (costume == 0 ? std::to_string(n) : TwoDigits(n)) + ".PBM",
          CostumeFileKind::WalkFrame, p, n);
  for (int p = 0; p < 5; ++p)
    add(std::string(kWalkStems[costume][p]) + ".SFB", CostumeFileKind::WalkAnchors, p, -1);
  if (costume == 0) {
    for (int r = 0; r < 8; ++r) {
      for (int f = 1; f <= 4; ++f) add("OBPL" + TwoDigits(4 * r + f) + ".PBM", CostumeFileKind::TurnFrame, r, f);
      add("OBPL_" + std::to_string(r) + ".SFB", CostumeFileKind::TurnAnchors, r, -1);
    }
    for (int k = 0; k < 3; ++k) {
      for (int f = 1; f <= 8; ++f)
        add(kLongTurnStems[k] + std::to_string(f) + ".PBM", CostumeFileKind::TurnFrame, 8 + k, f);
      add(std::string(kLongTurnStems[k]) + ".SFB", CostumeFileKind::TurnAnchors, 8 + k, -1);
    }
  }
  for (int n = 16; n >= 1; --n)
    add(kRotationStems[costume] + TwoDigits(n) + ".PBM", CostumeFileKind::RotationFrame, -1, n);
  add(std::string(kRotationStems[costume]) + "17.PBM", CostumeFileKind::RotationFrame, -1, 17);
  add(std::string(kRotationStems[costume]) + ".SFB", CostumeFileKind::RotationAnchors, -1, -1);
  for (int p = 0; p < 5; ++p) add(kStandingNames[costume][p], CostumeFileKind::StandingPose, p, -1);
  return files;
}

int16_t SfbEntryCount(CostumeFileKind kind) {
  switch (kind) {
    case CostumeFileKind::WalkAnchors: return 12;
    case CostumeFileKind::TurnAnchors: return 8;
    case CostumeFileKind::RotationAnchors: return 17;
    default: return 0;
  }
}

SfbEntry CostumeAnchor(const CostumeFile& file, int16_t entry) {
  const auto base = uint16_t(file.id & 0x0FFF);
  return SfbEntry{uint16_t(base + entry), uint16_t(200 + base + entry), uint16_t(400 + 10 * entry)};
}

CostumePicture TinyCostumePicture(const CostumeFile& file) {
  CostumePicture p;
  const bool standing = file.kind == CostumeFileKind::StandingPose;
  p.width = standing ? uint16_t(40 + 3 * file.group) : uint16_t(4 + file.id % 5);
  p.height = 6;
  p.palette[1] = file.id;
  p.palette[2] = 0x8410;
  p.pixels.assign(size_t(p.width) * p.height, 0);
  for (uint16_t x = 0; x < p.width; ++x) p.pixels[x] = 2;  // a run
  for (uint16_t y = 1; y < p.height; ++y)
    for (uint16_t x = 0; x < p.width; ++x) p.pixels[size_t(y) * p.width + x] = ((x + y) % 3 == 0) ? 0 : 4;
  return p;
}

uint16_t CostumePictureId(const uint8_t* picture, size_t bytes) {
  if (picture == nullptr || bytes < 8) return 0;
  return uint16_t(picture[6] | (picture[7] << 8));
}

std::vector<PakLayoutEntry> CostumeFiles(int costume, const CostumePainter& paint) {
  std::vector<PakLayoutEntry> out;
  for (const CostumeFile& f : CostumeFileList(costume)) {
    const int16_t entries = SfbEntryCount(f.kind);
    if (entries > 0) {
      std::vector<SfbEntry> table;
      for (int16_t e = 0; e < entries; ++e) table.push_back(CostumeAnchor(f, e));
      out.push_back(PakEntry(f.name, WriteSfb(table)));
    } else {
      const CostumePicture p = paint(f);
      out.push_back(PakEntry(f.name, WritePackedPicture8(p.width, p.height, p.palette, p.pixels)));
    }
  }
  return out;
}

}  // namespace datakit
