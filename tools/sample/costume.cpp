// The hero's costume and idle gestures, drawn with the figure drawer: walk cycles for the
// five pose sets, the turn rows between them, the rotation pictures, the standing poses with
// the anchors the game fixes for them; and the gestures he plays when left standing.
#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>

#include "datakit/costume_writer.h"
#include "sample/build.h"

namespace sample {
namespace {

// The direction each pose set faces when drawn unmirrored: front, profile (to the left),
// back, diagonal front (down-left), diagonal back (up-right).
constexpr double kPoseAngle[5] = {0, 90, 180, 45, 225};

// The standing poses' anchors are the game's own: (x for facing +1, y) per pose set, for
// each costume.
constexpr int kStandingAnchor[2][5][2] = {{{46, 264}, {23, 262}, {50, 266}, {36, 264}, {46, 260}},
                                          {{47, 268}, {24, 262}, {46, 264}, {39, 266}, {49, 263}}};

// Turn rows 0 to 10 as the angles they sweep, from the pose set left to the one reached.
struct TurnSweep {
  double from, to;
};
constexpr TurnSweep kTurnRows[11] = {{90, 45},   {45, 0},   {0, 45},   {45, 90}, {90, 135}, {135, 180},
                                     {180, 135}, {135, 90}, {90, -90}, {180, 0}, {0, 180}};

Pose CostumePose(const datakit::CostumeFile& f) {
  Pose p;
  switch (f.kind) {
    case datakit::CostumeFileKind::WalkFrame:
      p.angle = kPoseAngle[f.group];
      p.walk = (f.number - 1) / 12.0;
      break;
    case datakit::CostumeFileKind::TurnFrame: {
      const int frames = f.group < 8 ? 4 : 8;
      const TurnSweep& s = kTurnRows[f.group];
      p.angle = s.from + (s.to - s.from) * f.number / frames;
      break;
    }
    case datakit::CostumeFileKind::RotationFrame:
      p.angle = (f.number - 1) * 180.0 / 16;
      break;
    case datakit::CostumeFileKind::StandingPose:
      p.angle = kPoseAngle[f.group];
      break;
    default:
      break;
  }
  return p;
}

datakit::SfbEntry AnchorOf(const FigureFrame& f) {
  return {uint16_t(f.anchorX), uint16_t(f.picture.width - f.anchorX), uint16_t(f.anchorY)};
}

}  // namespace

CostumeArt::CostumeArt(int costume) {
  const Outfit outfit = costume == 0 ? HeroOutfit() : SecondOutfit();
  std::map<int, std::vector<datakit::SfbEntry>> walk, turn;
  std::vector<datakit::SfbEntry> rotation(17);
  const std::vector<datakit::CostumeFile> files = datakit::CostumeFileList(costume);
  for (const datakit::CostumeFile& f : files) {
    const Pose pose = CostumePose(f);
    FigureFrame frame;
    switch (f.kind) {
      case datakit::CostumeFileKind::StandingPose:
        frame = RenderFigureAt(outfit, pose, kStandingAnchor[costume][f.group][0],
                               kStandingAnchor[costume][f.group][1]);
        break;
      case datakit::CostumeFileKind::WalkFrame:
      case datakit::CostumeFileKind::TurnFrame:
      case datakit::CostumeFileKind::RotationFrame:
        frame = RenderFigure(outfit, pose);
        break;
      default:
        continue;
    }
    if (f.kind == datakit::CostumeFileKind::WalkFrame) walk[f.group].push_back(AnchorOf(frame));
    if (f.kind == datakit::CostumeFileKind::TurnFrame) turn[f.group].push_back(AnchorOf(frame));
    if (f.kind == datakit::CostumeFileKind::RotationFrame) rotation[size_t(f.number - 1)] = AnchorOf(frame);
    frames_.emplace(f.name, std::move(frame));
  }
  // Each anchor table holds its pictures' anchors in their order.
  for (const datakit::CostumeFile& f : files) {
    if (f.kind == datakit::CostumeFileKind::WalkAnchors) tables_[f.name] = walk.at(f.group);
    if (f.kind == datakit::CostumeFileKind::TurnAnchors) tables_[f.name] = turn.at(f.group);
    if (f.kind == datakit::CostumeFileKind::RotationAnchors) tables_[f.name] = rotation;
  }
}

const FigureFrame& CostumeArt::Frame(const std::string& name) const {
  auto it = frames_.find(name);
  if (it == frames_.end()) throw std::invalid_argument(name + ": not a picture of the costume");
  return it->second;
}

datakit::SfbEntry CostumeArt::Anchor(const datakit::CostumeFile& table, int16_t entry) const {
  auto it = tables_.find(table.name);
  if (it == tables_.end() || it->second.empty())
    throw std::invalid_argument(table.name + ": not an anchor table");
  // A turn row of four frames keeps its last anchor in the entries the game never shows.
  const size_t i = std::min(size_t(std::max<int16_t>(entry, 0)), it->second.size() - 1);
  return it->second[i];
}

// ---------------------------------------------------------------- idle gestures

namespace {

struct Gesture {
  const char* name;
  bool second;  // the other costume
  double angle;
  enum Kind { Scratch, ScratchNear, Draw, Holster, Coin, Wave, PickUp } kind;
};

constexpr Gesture kGestures[] = {
    {"KLFR", false, 0, Gesture::Scratch},       {"KOLT", false, 0, Gesture::Draw},
    {"KLPRO", false, 90, Gesture::ScratchNear}, {"KLTYL", false, 180, Gesture::Scratch},
    {"MONETA", false, 45, Gesture::Coin},       {"34PKL", false, 45, Gesture::ScratchNear},
    {"34TKL", false, 225, Gesture::Scratch},    {"MOW34", true, 45, Gesture::Wave},
    {"BOPRO1", false, 90, Gesture::Holster},    {"BO34P1", false, 45, Gesture::Holster},
    {"BO34T1", false, 225, Gesture::Holster},   {"BWPRO1", true, 90, Gesture::Holster},
    {"BW34P1", true, 45, Gesture::Holster},     {"BW34T1", true, 225, Gesture::Holster},
    // PICKUP 0 by pose set (down, profile, up, the two diagonals), for each costume: the
    // hero picks the key and the tin up in the clothes of the wardrobe too.
    {"PP_D0", false, 0, Gesture::PickUp},       {"PP_L0", false, 90, Gesture::PickUp},
    {"PP_U0", false, 180, Gesture::PickUp},     {"SC34P0", false, 45, Gesture::PickUp},
    {"PP_RU0", false, 225, Gesture::PickUp},
    {"PM_D0", true, 0, Gesture::PickUp},        {"PM_L0", true, 90, Gesture::PickUp},
    {"PM_U0", true, 180, Gesture::PickUp},      {"PM_LD0", true, 45, Gesture::PickUp},
    {"PM_RU0", true, 225, Gesture::PickUp},
};

// The gesture's distinct pictures, and the order its lines show them in. Every gesture ends
// on the hero at rest, his arms down as in his standing pose, so that its last line does not
// leave a hand raised.
std::vector<Pose> GesturePictures(const Gesture& g, std::vector<int>& order) {
  std::vector<Pose> poses;
  auto pose = [&](auto set) {
    Pose p;
    p.angle = g.angle;
    set(p);
    poses.push_back(p);
  };
  switch (g.kind) {
    case Gesture::Scratch:
    case Gesture::ScratchNear:
      for (double r : {0.35, 0.7, 1.0, 0.9}) {
        pose([&](Pose& p) { (g.kind == Gesture::Scratch ? p.raiseRight : p.raiseLeft) = r; });
      }
      order = {0, 1, 2, 3, 2, 3, 2, 3, 2, 1, 0};
      break;
    case Gesture::Draw:
    case Gesture::Holster:
      for (double r : {0.3, 0.65, 1.0}) pose([&](Pose& p) { p.reachRight = r, p.gun = r > 0.5; });
      order = g.kind == Gesture::Draw ? std::vector<int>{0, 1, 2, 2, 2, 2, 1, 0} : std::vector<int>{2, 1, 0};
      break;
    case Gesture::Coin:
      for (double h : {0.0, 12.0, 26.0, 34.0}) pose([&](Pose& p) { p.reachRight = 0.8, p.coin = h; });
      order = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0};
      break;
    case Gesture::Wave:
      for (double r : {0.4, 0.8, 1.0}) pose([&](Pose& p) { p.reachRight = r; });
      order = {0, 1, 2, 1, 2, 1, 0};
      break;
    case Gesture::PickUp:
      // He stoops with his hand reaching down to the floor, and straightens again.
      for (double k : {0.0, 0.5, 1.0})
        pose([&](Pose& p) { p.height = 256 - 40 * k, p.reachRight = 0.3 + 0.5 * k; });
      order = {0, 1, 2, 2, 1, 0};
      break;
  }
  pose([](Pose&) {});
  order.push_back(int(poses.size()) - 1);
  return poses;
}

std::string Numbered(const std::string& stem, int n) {
  return stem + (n < 10 ? "0" : "") + std::to_string(n) + ".PBM";
}

}  // namespace

GestureSet IdleGestures() {
  GestureSet set;
  for (const Gesture& g : kGestures) {
    std::vector<int> order;
    const std::vector<Pose> poses = GesturePictures(g, order);
    const Outfit outfit = g.second ? SecondOutfit() : HeroOutfit();
    // Frame names stay within the game's 13 characters: the stem cut to 5, two digits.
    const std::string stem = std::string(g.name).substr(0, 5);
    std::vector<FigureFrame> frames;
    for (size_t i = 0; i < poses.size(); ++i) {
      frames.push_back(RenderFigure(outfit, poses[i]));
      set.frames.push_back(datakit::PakEntry(
          Numbered(stem, int(i) + 1), PackedPictureFile(frames.back().picture, Numbered(stem, int(i) + 1))));
    }
    datakit::InsertionEntry ins;
    ins.name = g.name;
    for (int k : order) {
      const FigureFrame& fr = frames[size_t(k)];
      datakit::InsertionLineEntry line;
      line.frame = Numbered(stem, k + 1);
      line.xRight = int16_t(fr.anchorX);
      line.xLeft = int16_t(fr.picture.width - fr.anchorX);
      line.y = int16_t(fr.anchorY);
      line.shadow1X = 1000;  // the gestures cast no shadow of their own
      line.shadow2X = 1000;
      // The coin rings as it leaves the hand the first time; the game plays a global line's
      // sound as a file of the global archive.
      if (g.kind == Gesture::Coin && ins.lines.size() == 3)
        line.effect = datakit::InsertionEffectEntry{kCoinSound, 0, 0, 60};
      ins.lines.push_back(line);
    }
    set.ics.insertions.push_back(ins);
  }
  return set;
}

GestureSet RoomInsertions() {
  GestureSet set;
  // The hero from behind, facing the door, his right fist raised to it and rapping: once in
  // each costume, so that the knock shows the clothes he wears (the script picks by costume).
  const struct {
    const char* name;
    const char* stem;
    Outfit outfit;
  } knocks[] = {{kKnockInsertion, "PUK", HeroOutfit()}, {kKnockInsertionSecond, "PUKM", SecondOutfit()}};
  for (const auto& knock : knocks) {
    std::vector<FigureFrame> frames;
    for (double r : {0.4, 0.8, 0.65}) {
      Pose p;
      p.angle = 180;
      p.raiseRight = r;
      p.reachRight = r > 0.5 ? 0.6 : 0.2;
      frames.push_back(RenderFigure(knock.outfit, p));
      const std::string name = Numbered(knock.stem, int(frames.size()));
      set.frames.push_back(datakit::PakEntry(name, PackedPictureFile(frames.back().picture, name)));
    }
    datakit::InsertionEntry ins;
    ins.name = knock.name;
    const int order[] = {0, 1, 2, 1, 2, 1, 2, 1, 0};
    for (size_t i = 0; i < std::size(order); ++i) {
      const FigureFrame& fr = frames[size_t(order[i])];
      datakit::InsertionLineEntry line;
      line.frame = Numbered(knock.stem, order[i] + 1);
      line.xRight = int16_t(fr.anchorX);
      line.xLeft = int16_t(fr.picture.width - fr.anchorX);
      line.y = int16_t(fr.anchorY);
      line.shadow1X = 0;  // his own shadow at his feet, no second one
      line.shadow1Y = 0;
      line.shadow2X = 1000;
      // The three raps of the sample start with the first blow.
      if (i == 2) line.effect = datakit::InsertionEffectEntry{kKnockSample, 0, 0, 64};
      ins.lines.push_back(line);
    }
    set.ics.insertions.push_back(ins);
  }
  return set;
}

}  // namespace sample
