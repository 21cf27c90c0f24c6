// The hero's two costumes, the light on the hero and the drawing of a hero frame.
#include "scene/costume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/pak.h"
#include "graphics/primitives.h"
#include "platform/trace.h"
#include "graphics/sprites.h"
#include "scene/hero.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "script/variables.h"
#include "shell/bytes.h"
#include "shell/names.h"

HeroCostumeData HeroCostume;
HeroPictureData HeroPicture;

namespace {

// ---------------------------------------------------------------- the costumes' files

constexpr const char* kWalkStems[2][kHeroPoseSets] = {
    {"FRON", "PROF", "BACK", "SKFR", "SKBA"},
    {"FRONW", "PROFW", "BACKW", "SKFRW", "SKBAW"},
};
// Walk frames of the first costume are numbered 1 to 12 as they are, the second's 01 to 12.
constexpr int8_t kWalkDigits[2] = {1, 2};
constexpr const char* kTurnStems[3] = {"PROPRO", "OBPLBF", "OBPLFB"};  // rows 8, 9, 10
constexpr int16_t kObplRows = 8;         // rows 0 to 7, four frames each
constexpr int16_t kObplFrames = 4;
constexpr int16_t kObplTableEntries = 8; // of which the first four are used
constexpr int16_t kLongTurnFrames = 8;   // rows 8 to 10
constexpr const char* kRotationStems[2] = {"ROTP", "ROTW"};
constexpr const char* kStandingNames[2][kHeroPoseSets] = {
    {"SSFR2.PBM", "SSPR2.PBM", "SSBA2.PBM", "SSSP2.PBM", "SSST2.PBM"},
    {"STFRW13.PBM", "STPRW13.PBM", "STBAW13.PBM", "STSFW13.PBM", "STSBW13.PBM"},
};
// The standing poses' x anchor (facing +1) and y anchor.
constexpr int16_t kStandingAnchors[2][kHeroPoseSets][2] = {
    {{46, 264}, {23, 262}, {50, 266}, {36, 264}, {46, 260}},
    {{47, 268}, {24, 262}, {46, 264}, {39, 266}, {49, 263}},
};
// The rotation pictures (numbers 1 to 17) that rows 13 to 20 play.
constexpr int8_t kRotationRowPictures[kRotationRows][kRotationFrames] = {
    {16, 15, 14, 13}, {12, 11, 10, 9}, {8, 7, 6, 5},     {4, 3, 2, 1},
    {2, 3, 4, 5},     {6, 7, 8, 9},    {10, 11, 12, 13}, {14, 15, 16, 17},
};

// Frames 1 to 4 of the rows that are not all 1.0, by costume.
struct CorrectionRow {
  int16_t row;
  float first[4];
  float second[4];
};
constexpr CorrectionRow kCorrections[] = {
    {1, {1.0f, 1.02f, 1.04f, 1.08f}, {1.0f, 1.02f, 1.04f, 1.08f}},
    {2, {1.05f, 1.06f, 1.07f, 1.08f}, {1.05f, 1.06f, 1.07f, 1.08f}},
    {3, {1.02f, 1.03f, 1.04f, 1.05f}, {1.02f, 1.03f, 1.04f, 1.05f}},
    {5, {1.02f, 1.02f, 1.02f, 1.02f}, {1.02f, 1.02f, 1.02f, 1.02f}},
    {6, {1.045f, 1.02f, 1.0f, 0.98f}, {1.045f, 1.02f, 1.0f, 0.98f}},
    {7, {1.0f, 0.99f, 0.98f, 0.97f}, {1.0f, 0.99f, 0.98f, 0.97f}},
    {13, {1.0f, 1.0f, 1.0f, 1.0f}, {0.98f, 0.98f, 0.985f, 0.99f}},
    {14, {0.98f, 0.98f, 0.975f, 0.97f}, {0.98f, 0.98f, 0.975f, 0.97f}},
    {15, {0.97f, 0.98f, 0.975f, 0.97f}, {0.96f, 0.955f, 0.95f, 0.945f}},
    {16, {0.977f, 0.977f, 0.977f, 0.977f}, {0.98f, 0.98f, 0.98f, 0.98f}},
    {17, {0.985f, 0.987f, 0.99f, 0.99f}, {1.0f, 1.0f, 1.0f, 1.0f}},
    {18, {0.99f, 0.98f, 0.97f, 0.97f}, {0.97f, 0.97f, 0.97f, 0.97f}},
    {19, {0.97f, 0.98f, 0.99f, 1.0f}, {0.97f, 0.977f, 0.98f, 0.99f}},
    {20, {1.0f, 1.0f, 1.0f, 1.0f}, {0.98f, 0.976f, 0.976f, 1.0f}},
};

// ---------------------------------------------------------------- reading them

enum class FrameCheck { Fits, Bad, TooLarge };

// Whether a packed frame can be drawn: a readable header, and an unpacked picture and a
// drawn picture (at scale 1.0 or less) that the work buffers hold.
FrameCheck CheckFrame(const uint8_t* bytes, size_t size) {
  PackedPicture8 packed;
  if (!ReadPackedPicture8(bytes, size, packed)) return FrameCheck::Bad;
  if (size > kFrameCopyBytes || Picture8Bytes(packed.Width, packed.Height) > kHeroUnpackBytes ||
      Picture16Bytes(packed.Width, packed.Height) > kHeroPictureBytes)
    return FrameCheck::TooLarge;
  return FrameCheck::Fits;
}

[[noreturn]] void FrameError(FrameCheck check, const char* name) {
  if (check == FrameCheck::TooLarge) SceneDataError("Picture too large: %s\n", name);
  SceneDataError("Bad picture: %s\n", name);
}

// A frame file into a new heap block of (size / 2) x 2 + 2 bytes, replacing (and freeing)
// the slot's old one. The slot stays empty when the archive layer gave up on the file.
void LoadFrame(const char* name, CostumeFrame& slot) {
  std::free(slot.picture);
  slot = CostumeFrame{};
  const int32_t archive = GameArchives.interface;
  const int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return;
  // Sizes are kept in 16 bits; a larger file could not be copied to be lit either.
  if (uint64_t(size) >= kFrameCopyBytes) SceneDataError("Picture too large: %s\n", name);
  const size_t blockBytes = size_t(size) / 2 * 2 + 2;
  auto* block = static_cast<uint8_t*>(std::calloc(blockBytes, 1));
  if (!block)
    SceneDataError("Memory allocation error (%s)\nRemove residends or exit from Windows\n", name);
  if (LoadPakFile(archive, name, block, uint32_t(size)) < 0) {
    std::free(block);
    return;
  }
  const FrameCheck check = CheckFrame(block, size_t(size));
  if (check != FrameCheck::Fits) {
    std::free(block);  // the error path ends the process; nothing may be left behind
    FrameError(check, name);
  }
  slot.picture = block;
  slot.size = uint16_t(size);
}

void LoadNumberedFrame(const char* stem, int16_t number, int8_t digits, CostumeFrame& slot) {
  char name[32];
  CopyText(name, MakeNumberedName(stem, number, ".PBM", digits));
  LoadFrame(name, slot);
}

// A whole .SFB of exactly `count` entries; left as it was when the archive gave up on it.
void LoadAnchorTable(const char* name, SpriteAnchor* out, int16_t count) {
  const int32_t archive = GameArchives.interface;
  const int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return;
  if (uint64_t(size) != uint64_t(count) * kSfbEntryBytes)
    SceneDataError("Bad anchor table %s\n", name);
  uint8_t bytes[kRotationPictures * kSfbEntryBytes];
  if (LoadPakFile(archive, name, bytes, uint32_t(size)) < 0) return;
  for (int16_t i = 0; i < count; ++i) {
    const uint8_t* e = bytes + size_t(i) * kSfbEntryBytes;
    out[i] = SpriteAnchor{Le16(e), Le16(e + 2), Le16(e + 4)};
  }
}

void LoadStandingPose(StandingPose& pose, const char* name, int16_t xAnchor, int16_t yAnchor) {
  pose.bytes = 0;
  pose.xAnchor = xAnchor;
  pose.xAnchorMirrored = xAnchor;
  pose.yAnchor = yAnchor;
  const int32_t archive = GameArchives.interface;
  const int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return;
  if (uint64_t(size) > kStandingSlotBytes) SceneDataError("Picture too large: %s\n", name);
  if (LoadPakFile(archive, name, pose.picture.data(), kStandingSlotBytes) < 0) return;
  const FrameCheck check = CheckFrame(pose.picture.data(), size_t(size));
  if (check != FrameCheck::Fits) FrameError(check, name);
  pose.bytes = uint32_t(size);
  pose.xAnchorMirrored = int16_t(int32_t(Le16(pose.picture.data())) - xAnchor);
}

void FreeFrame(CostumeFrame& f) {
  std::free(f.picture);
  f = CostumeFrame{};
}

void LoadWalkCycles(int costume) {
  for (int16_t p = 0; p < kHeroPoseSets; ++p)
    for (int16_t n = 1; n <= kHeroWalkFrames; ++n)
      LoadNumberedFrame(kWalkStems[costume][p], n, kWalkDigits[costume],
                        HeroCostume.walk[size_t(p)][size_t(n - 1)]);
  for (int16_t p = 0; p < kHeroPoseSets; ++p) {
    char name[32];
    CopyText(name, kWalkStems[costume][p]);
    AppendText(name, ".SFB");
    LoadAnchorTable(name, HeroCostume.walkAnchors[size_t(p)].data(), kHeroWalkFrames);
  }
}

// Rows 0 to 10 of the first costume, each owning its frames.
void LoadTurnRows() {
  std::array<SpriteAnchor, kLongTurnFrames> anchors{};
  for (int16_t r = 0; r < kObplRows; ++r) {
    TurnRow& row = HeroCostume.turns[size_t(r)];
    row.frameCount = kObplFrames;
    for (int16_t f = 0; f < kObplFrames; ++f)
      LoadNumberedFrame("OBPL", int16_t(kObplFrames * r + f + 1), 2, row.frames[size_t(f)].own);
    char name[32];
    CopyText(name, MakeNumberedName("OBPL_", r, ".SFB", 1));
    anchors = {};
    LoadAnchorTable(name, anchors.data(), kObplTableEntries);
    for (int16_t f = 0; f < kObplFrames; ++f) row.frames[size_t(f)].anchor = anchors[size_t(f)];
  }
  for (int16_t k = 0; k < 3; ++k) {
    TurnRow& row = HeroCostume.turns[size_t(kObplRows + k)];
    row.frameCount = kLongTurnFrames;
    for (int16_t f = 0; f < kLongTurnFrames; ++f)
      LoadNumberedFrame(kTurnStems[k], int16_t(f + 1), 1, row.frames[size_t(f)].own);
    char name[32];
    CopyText(name, kTurnStems[k]);
    AppendText(name, ".SFB");
    anchors = {};
    LoadAnchorTable(name, anchors.data(), kLongTurnFrames);
    for (int16_t f = 0; f < kLongTurnFrames; ++f) row.frames[size_t(f)].anchor = anchors[size_t(f)];
  }
}

// The 17 rotation pictures, in the order rows 13 to 16 play them and then the seventeenth;
// rows 13 to 20 only name them, so each block is freed once.
void LoadRotationRows(int costume) {
  for (CostumeFrame& f : HeroCostume.rotation) FreeFrame(f);
  for (int16_t r = 0; r < 4; ++r)
    for (int16_t k = 0; k < kRotationFrames; ++k) {
      const int16_t n = kRotationRowPictures[r][k];
      LoadNumberedFrame(kRotationStems[costume], n, 2, HeroCostume.rotation[size_t(n - 1)]);
    }
  LoadNumberedFrame(kRotationStems[costume], kRotationPictures, 2,
                    HeroCostume.rotation[size_t(kRotationPictures - 1)]);

  std::array<SpriteAnchor, kRotationPictures> anchors{};
  char name[32];
  CopyText(name, kRotationStems[costume]);
  AppendText(name, ".SFB");
  LoadAnchorTable(name, anchors.data(), kRotationPictures);
  for (int16_t r = 0; r < kRotationRows; ++r) {
    TurnRow& row = HeroCostume.turns[size_t(kFirstRotationRow + r)];
    row.frameCount = kRotationFrames;
    for (int16_t k = 0; k < kRotationFrames; ++k) {
      const int16_t n = kRotationRowPictures[r][k];
      TurnFrame& frame = row.frames[size_t(k)];
      frame.rotation = int8_t(n - 1);
      frame.anchor = anchors[size_t(n - 1)];
    }
  }
}

void SetScaleCorrections(int costume) {
  for (auto& row : HeroCostume.scaleCorrection) row.fill(1.0f);
  for (const CorrectionRow& c : kCorrections)
    for (int16_t f = 0; f < 4; ++f)
      HeroCostume.scaleCorrection[size_t(c.row)][size_t(f)] = costume == 0 ? c.first[f] : c.second[f];
}

void LoadCostume(int costume) {
  if (platform::TracingOn()) platform::Trace(costume == 0 ? "LoadHeroSprites" : "LoadHeroSpritesW");
  LoadWalkCycles(costume);
  if (costume == 0) LoadTurnRows();
  for (int16_t r = kObplRows + 3; r < kFirstRotationRow; ++r) HeroCostume.turns[size_t(r)].frameCount = 0;
  LoadRotationRows(costume);
  for (int16_t p = 0; p < kHeroPoseSets; ++p)
    LoadStandingPose(HeroCostume.standing[size_t(p)], kStandingNames[costume][p],
                     kStandingAnchors[costume][p][0], kStandingAnchors[costume][p][1]);
  SetScaleCorrections(costume);
  SetGameVariable("VOSKISWOJ", int16_t(costume));
  HeroCostume.costume = uint8_t(costume);
}

// ---------------------------------------------------------------- drawing buffers

alignas(4) std::array<uint8_t, kFrameCopyBytes> frameCopy;
alignas(4) std::array<uint8_t, kHeroUnpackBytes> unpackedFrame;

}  // namespace

void LoadHeroSprites() { LoadCostume(0); }
void LoadHeroSpritesW() { LoadCostume(1); }

void FreeHeroSprites() {
  for (auto& pose : HeroCostume.walk)
    for (CostumeFrame& f : pose) FreeFrame(f);
  for (TurnRow& row : HeroCostume.turns)
    for (TurnFrame& f : row.frames) FreeFrame(f.own);
  for (CostumeFrame& f : HeroCostume.rotation) FreeFrame(f);
}

CostumeFrame TurnFramePicture(int16_t row, int16_t frame) {
  if (row < 0 || row >= kHeroTurnRows) return {};
  const TurnRow& r = HeroCostume.turns[size_t(row)];
  if (frame < 0 || frame >= r.frameCount || frame >= kHeroTurnFrames) return {};
  const TurnFrame& f = r.frames[size_t(frame)];
  if (row >= kFirstRotationRow) {
    if (f.rotation < 0 || f.rotation >= kRotationPictures) return {};
    return HeroCostume.rotation[size_t(f.rotation)];
  }
  return f.own;
}

// ---------------------------------------------------------------- light

bool LightFromScene(float x, float y, float s, float* brightness) {
  int32_t nearest = 1000;
  const int16_t count = std::clamp<int16_t>(SceneLights.count, 0, kMaxSceneLights);
  for (int16_t i = 0; i < count; ++i) {
    const PathPoint& light = SceneLights.p[size_t(i)];
    const int64_t dx = TruncToI16(x - float(light.x));
    // A step up or down counts three times a step to the side.
    const int64_t dy = TruncToI16((y - float(light.y)) * 3.0f);
    const int32_t d = TruncToI16(float(std::sqrt(double(dx * dx + dy * dy))));
    nearest = std::min(nearest, d);
  }
  const int32_t reach = TruncToI16(s * 300.0f);
  if (nearest >= reach) return false;
  *brightness = float(reach - nearest) / float(reach) + HeroMotion.ambient;
  return true;
}

void LightHeroWalking() {
  float b = HeroMotion.ambient;
  LightFromScene(HeroState.x, HeroState.y, HeroMotion.scale, &b);
  HeroMotion.brightness = b;
}

void LightHeroStanding() {
  float b = 0.0f;
  if (LightFromScene(HeroState.x, HeroState.y, HeroMotion.scale, &b)) HeroMotion.brightness = b;
}

uint16_t DarkenColour(uint16_t colour, float b) {
  if (colour == 0 || !(b < 1.0f)) return colour;
  // A channel never goes to 0, so a darkened colour never turns transparent.
  auto channel = [b](int32_t v) {
    const int32_t c = TruncToI16(float(v) * b);
    return c < 1 ? 1 : c;
  };
  const int32_t r = channel(colour >> 11), g = channel((colour >> 5) & 63), bl = channel(colour & 31);
  return uint16_t((r << 11) | (g << 5) | bl);
}

void DarkenPicturePalette(uint8_t* picture, size_t bytes, float b) {
  if (picture == nullptr || !(b < 1.0f) || bytes < kPicture8HeaderBytes) return;
  for (size_t k = 0; k < kPicture8PaletteColours; ++k) {
    uint8_t* word = picture + kPicture8PaletteOffset + 2 * k;
    StoreLe16(word, DarkenColour(Le16(word), b));
  }
}

// ---------------------------------------------------------------- drawing the hero

void EnsureHeroPicture() {
  alignas(4) static std::array<uint8_t, kHeroPictureBytes> own;
  if (HeroPicture.picture == nullptr) {
    HeroPicture.picture = own.data();
    HeroPicture.capacity = kHeroPictureBytes;
  }
}

SpriteStep HeroStep(uint16_t w, uint16_t h, float s, int16_t facing) {
  SpriteStep step = ScaleToStep(w, h, facing < 0 ? -s : s);
  // The sizes as the figures have always been measured: in single precision.
  step.Width = TruncToI16(std::min(float(w) * s, 32767.0f));
  step.Height = TruncToI16(std::min(float(h) * s, 32767.0f));
  return step;
}

bool DrawHeroFrame(const uint8_t* frame, uint32_t size, int16_t ax, int16_t ay, float s,
                   int16_t facing) {
  if (frame == nullptr || size == 0 || size > kFrameCopyBytes || !(s > 0.0f)) return false;
  EnsureHeroPicture();
  // Lit in a copy, so a frame drawn again is not darkened again.
  std::memcpy(frameCopy.data(), frame, size);
  DarkenPicturePalette(frameCopy.data(), size, HeroMotion.brightness);
  PackedPicture8 packed;
  if (!ReadPackedPicture8(frameCopy.data(), size, packed)) return false;
  if (!UnpackPicture(frameCopy.data(), size, unpackedFrame.data(), unpackedFrame.size())) return false;
  const SpriteStep step = HeroStep(packed.Width, packed.Height, s, facing);
  if (step.Width <= 0 || step.Height <= 0) return false;
  if (Picture16Bytes(uint16_t(step.Width), uint16_t(step.Height)) > HeroPicture.capacity) return false;

  ScreenObjectList.ScreenReady = 0;
  auto* out = reinterpret_cast<uint16_t*>(HeroPicture.picture);
  out[0] = uint16_t(step.Width);
  out[1] = uint16_t(step.Height);
  Downscale8(step.Width, step.Height, step.StepFrac, step.StepInt, unpackedFrame.data(), out + 2);
  MoveSprite(HeroMotion.heroObject, TruncToI16(HeroState.x - float(ax) * s),
             TruncToI16(HeroState.y - float(ay) * s), HeroPicture.picture, kKeepScale);
  ScreenObjectList.ScreenReady = 1;
  return true;
}

void DrawHeroFrameTinted(const uint8_t* frame, int16_t ax, int16_t ay, uint16_t size, float s) {
  DrawHeroFrame(frame, size, ax, ay, std::min(s, 1.0f), HeroMotion.turnFacing);
}
