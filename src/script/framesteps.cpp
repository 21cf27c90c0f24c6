// The frame step of the hero and the persons: each figure advances one animation frame
// whenever its game-step countdown has run out. The hero turns, walks or plays his
// insertion; each person walks or plays its own. A moved figure is re-sorted against the
// objects covering it, and its shadow is drawn with it.
//
// Every figure is drawn at its scale held within its bounds, whatever a script stored, so
// no frame outgrows its buffer; a table indexed by a pose set, a direction or a frame is
// read only inside its bounds.
#include "script/framesteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "audio/effects.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/primitives.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/talk.h"
#include "scene/walk.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/settings.h"

namespace {

constexpr float kHeroMinScale = 0.1f, kPersonMinScale = 0.01f, kMaxScale = 1.0f;
constexpr int16_t kNoTarget = 10000;
constexpr float kLookAheadSteps = 4.0f;
constexpr int32_t kSteppingAsideCountdown = 2;
constexpr float kPersonArrivalX = 10.0f, kPersonArrivalY = 5.0f;

// The position shift at the end of a turn row, in units of the scale (x also times the
// turn's facing), and the walk frame the hero goes on with: -1 keeps it, -2 is 3 for a turn
// facing -1 and 9 otherwise. Rows 11 to 20 shift nothing.
struct TurnShift {
  int16_t x, y;
  int8_t walkFrame;
};
constexpr TurnShift kTurnShifts[] = {
    {-40, 2, 3},  {-38, 14, -2}, {12, 25, 9},  {45, 10, 9},  {43, -6, 3},  {28, -23, -2},
    {-26, -18, 9}, {-37, -13, 3}, {85, 0, 6},  {-50, -10, 0}, {50, 5, 0},
};
constexpr int16_t kShiftedRows = int16_t(std::size(kTurnShifts));

// Frames a turn row shows: rows 15 and 16 are cut short while the hero walks.
int16_t TurnRowFrames(int16_t row, bool walking) {
  if (row >= 8 && row <= 12) return 8;
  if (row == 15) return walking ? 2 : 4;
  if (row == 16) return walking ? 3 : 4;
  return 4;
}

bool ValidPerson(int16_t i) { return i >= 0 && i < Persons.count && i < kMaxPersons; }
bool ValidPoseSet(int16_t p) { return p >= 0 && p < kHeroPoseSets; }

float HeldScale(float s, float low) {
  if (!(s >= low)) return low;  // NaN too
  return std::min(s, kMaxScale);
}

int32_t WalkSpeedOption() { return int32_t(Options.WalkSpeed); }

std::span<const SoundRecord> SceneSampleRecords() {
  return {SceneSamples.record.data(),
          size_t(std::clamp<int16_t>(SceneSamples.count, 0, kMaxSceneSampleCount))};
}

int32_t Scroll() { return int32_t(SceneView.scrollPosition.load(std::memory_order_relaxed)); }

bool OwnerActive(MacroOwner o) {
  return o.macro >= 0 && o.macro < kMaxMacros && o.macro < Macros.count &&
         Macros.m[size_t(o.macro)].active && MacroRunState.slot[size_t(o.macro)].run == o.run;
}

// ---------------------------------------------------------------- re-sorting

// The y of the figure (hero or another person than `self`) whose object is id.
bool OtherFigureY(uint16_t id, int16_t self, float* y) {
  if (self >= 0 && id == HeroMotion.heroObject) {
    *y = HeroState.y;
    return true;
  }
  const int16_t n = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t j = 0; j < n; ++j)
    if (j != self && Persons.p[size_t(j)].objectId == id) {
      *y = Persons.p[size_t(j)].y;
      return true;
    }
  return false;
}

int16_t ElementOfObject(uint16_t id) {
  const int16_t n = std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
  for (int16_t e = 0; e < n; ++e)
    if (SceneElements.e[size_t(e)].objectId == id) return e;
  return -1;
}

bool HasFloorOutline(const SceneElement& e) {
  return std::any_of(e.corner.begin(), e.corner.end(),
                     [](const PathPoint& c) { return c.x != 0 || c.y != 0; });
}

void MoveObject(uint16_t id, int32_t places) {
  for (int32_t k = 0; k < places; ++k) SpriteBackward(id);
  for (int32_t k = 0; k > places; --k) SpriteForward(id);
}

// ---------------------------------------------------------------- the hero

void HeadForTarget() { WalkHeroTowardPoint(HeroWalk.targetX, HeroWalk.targetY); }

// The queued entry k becomes the current turn row; false when none is left.
bool LoadTurnEntry(int16_t k) {
  HeroMotionData& h = HeroMotion;
  const int16_t count = std::min<int16_t>(h.turnCount, kMaxTurnEntries);
  if (k < 0 || k >= count) return false;
  const HeroTurnEntry& e = h.turnQueue[size_t(k)];
  h.turnIndex = k;
  h.turnRow = e.row;
  h.turnFrame = e.frame;
  h.turnFacing = e.facing == -1 ? -1 : 1;
  return true;
}

bool TurnRowPlayable(int16_t row) {
  return row >= 0 && row < kHeroTurnRows && HeroCostume.turns[size_t(row)].frameCount > 0;
}

void EndTurn() {
  HeroMotionData& h = HeroMotion;
  h.turning = 0;
  const MacroOwner turnOwner = h.turnOwner;
  h.turnOwner = {};
  ReleaseOwner(turnOwner);
  if (h.walking) {
    // A click walk whose waiting macro still runs lets it go on at the turn's end.
    if (!HeroWalk.ownerWaits && OwnerActive(HeroWalk.owner)) ReleaseOwner(HeroWalk.owner);
    HeadForTarget();
  }
}

// The next playable entry, or the end of the turn.
void NextTurnEntry() {
  HeroMotionData& h = HeroMotion;
  for (int16_t k = int16_t(h.turnIndex + 1);; ++k) {
    if (!LoadTurnEntry(k)) {
      EndTurn();
      return;
    }
    if (TurnRowPlayable(h.turnRow)) return;
  }
}

void EndTurnRow() {
  HeroMotionData& h = HeroMotion;
  const int16_t row = h.turnRow;
  if (row >= 0 && row < kShiftedRows) {
    const TurnShift& t = kTurnShifts[size_t(row)];
    const float s = h.scale, f = float(h.turnFacing);
    HeroState.x += float(t.x) * s * f;
    HeroState.y += float(t.y) * s;
    if (t.walkFrame == -2)
      h.walkFrame = h.turnFacing == -1 ? 3 : 9;
    else if (t.walkFrame >= 0)
      h.walkFrame = t.walkFrame;
  }
  if (!h.fixedScale) h.scale = HeroPerspectiveScale(HeroState.y);
  NextTurnEntry();
}

void HeroTurnStep() {
  HeroMotionData& h = HeroMotion;
  const float delay = float(h.frameDelay) * 1.3f;
  GameClock.heroFrameCountdown = h.tempoFixed
                                     ? TruncToI16(delay)
                                     : std::max<int32_t>(1, TruncToI16(delay - float(WalkSpeedOption())));
  // A row the costume has no frames for is passed over.
  if (!TurnRowPlayable(h.turnRow)) {
    NextTurnEntry();
    if (!h.turning) return;
  }
  const int16_t row = h.turnRow;
  const int16_t frame = h.turnFrame;
  if (frame >= 0 && frame < kHeroTurnFrames) {
    const CostumeFrame picture = TurnFramePicture(row, frame);
    if (picture.picture) {
      const SpriteAnchor& a = HeroCostume.turns[size_t(row)].frames[size_t(frame)].anchor;
      const float s = HeldScale(h.scale * HeroCostume.scaleCorrection[size_t(row)][size_t(frame)],
                                kHeroMinScale);
      // Lit with the brightness the hero has now.
      ScreenObjectList.ScreenReady = 0;
      DrawHeroFrameTinted(picture.picture, int16_t(h.turnFacing == -1 ? a.xMirrored : a.x),
                          int16_t(a.y), picture.size, s);
      ScreenObjectList.ScreenReady = 1;
      ResortFigure(-1);
    }
  }
  if (ShadowSettings.on) {
    const int16_t x = TruncToI16(HeroState.x), y = TruncToI16(HeroState.y);
    if (row < 11)
      DrawHeroShadow(h.poseSet, h.facing, x, y, 0, row == 8 ? 6 : 3, -1, 0);
    else if (row >= kFirstRotationRow)
      DrawHeroShadow(h.poseSet, h.turnFacing, x, y, 0, 3, row, frame);
  }
  if (frame == 2 && h.footstepAtTurn) {
    PlayFootstep(h.scale / 2.0f, TruncToI16(HeroState.x), Scroll(), SceneSamples.step1,
                 SceneSamples.step2, SceneSampleRecords());
    h.footstepAtTurn = 0;
  }
  h.turnFrame = int16_t(frame + 1);
  if (h.turnFrame >= TurnRowFrames(row, h.walking != 0)) EndTurnRow();
}

// The waypoint being approached is the route's current point with more to come.
bool OnRouteBeforeItsEnd() {
  const int16_t c = WalkPath.current;
  if (c < 0 || c + 1 >= WalkPath.count || c + 1 >= int16_t(WalkPath.p.size())) return false;
  const PathPoint& p = WalkPath.p[size_t(c)];
  return p.x == HeroWalk.targetX && p.y == HeroWalk.targetY;
}

void RequestScroll() {
  const float view = float(DisplayState.ViewX.load(std::memory_order_relaxed));
  const float x = HeroState.x, tx = float(HeroWalk.targetX);
  const float left = view + float(PlayState.scrollLeftMargin);
  const float right = view + 640.0f - float(PlayState.scrollRightMargin);
  if (x < left && tx < left)
    PlayState.scrollRequest = -1;
  else if (x > right && tx > right)
    PlayState.scrollRequest = 1;
}

// False when the step reached a waypoint with more to come: nothing more of the hero then.
bool HeroWalkStep() {
  HeroMotionData& h = HeroMotion;
  HeroWalkData& w = HeroWalk;
  int32_t countdown = std::max<int32_t>(1, h.frameDelay - WalkSpeedOption());
  if (h.tempoFixed) countdown = h.frameDelay;
  if (w.steppingAside) countdown = kSteppingAsideCountdown;
  GameClock.heroFrameCountdown = countdown;
  PlayState.idleFrames = 0;

  const float tx = float(w.targetX), ty = float(w.targetY);
  const int32_t dx = std::abs(int32_t(TruncToI16(HeroState.x - tx)));
  const int32_t dy = std::abs(int32_t(TruncToI16(HeroState.y - ty)));
  const float ahead = kLookAheadSteps * h.scale;
  const int32_t ax = std::abs(int32_t(TruncToI16(HeroState.x + w.vx * ahead - tx)));
  const int32_t ay = std::abs(int32_t(TruncToI16(HeroState.y + w.vy * ahead - ty)));

  bool standing = false;
  if (ax > w.previousDistanceX || ay > w.previousDistanceY) {
    if (OnRouteBeforeItsEnd()) {
      ++WalkPath.current;
      const PathPoint& next = WalkPath.p[size_t(WalkPath.current)];
      WalkHeroTowardPoint(next.x, next.y);
      GameClock.heroFrameCountdown = 0;
      return false;
    }
    w.previousDistanceX = w.previousDistanceY = kNoTarget;
    const MacroOwner owner = w.owner;
    if (w.ownerWaits && OwnerActive(owner)) ReleaseOwner(owner);
    HeroState.x = tx;
    HeroState.y = ty;
    // A macro that waits for the walk goes on with the hero from here (a turn, an insertion,
    // its own end). Any other walk ends standing, also while some other macro holds the
    // input: the neon's once a round, say, would leave him frozen mid-stride.
    if (!OwnerActive(owner)) {
      ShowHeroStanding(h.poseSet);
      h.standingShadowMark = 1;
      standing = true;
    }
    h.walking = 0;
    w.steppingAside = 0;
    h.turnAtWaypoints = h.turnAtWaypointsSaved;
    // The walk is over: its macro no longer waits for it.
    w.owner = {};
    w.ownerWaits = 0;
  }

  if (h.walking) {
    w.previousDistanceX = int16_t(std::min<int32_t>(dx, INT16_MAX));
    w.previousDistanceY = int16_t(std::min<int32_t>(dy, INT16_MAX));
    if (!h.fixedScale) h.scale = HeroPerspectiveScale(HeroState.y);
    HeroState.x += w.vx * h.scale;
    HeroState.y += w.vy * h.scale;
    WriteVariable(WellKnownVariables.voskX, TruncToI16(HeroState.x));
    WriteVariable(WellKnownVariables.voskY, TruncToI16(HeroState.y));
    RequestScroll();
  }
  if (standing) return true;

  if (h.walkFrame < 0 || h.walkFrame >= kHeroWalkFrames) h.walkFrame = 0;
  const int16_t wf = int16_t(h.walkFrame);
  if ((wf == 0 && SceneSamples.step1 >= 0) || (wf == 6 && SceneSamples.step2 >= 0))
    PlayFootstep(h.scale, TruncToI16(HeroState.x), Scroll(), SceneSamples.step1,
                 SceneSamples.step2, SceneSampleRecords());
  if (ValidPoseSet(h.poseSet)) {
    const CostumeFrame& frame = HeroCostume.walk[size_t(h.poseSet)][size_t(wf)];
    const SpriteAnchor& a = HeroCostume.walkAnchors[size_t(h.poseSet)][size_t(wf)];
    if (frame.picture) {
      ScreenObjectList.ScreenReady = 0;
      LightHeroWalking();
      DrawHeroFrame(frame.picture, frame.size, int16_t(h.facing == -1 ? a.xMirrored : a.x),
                    int16_t(a.y), HeldScale(h.scale, kHeroMinScale), h.facing == -1 ? -1 : 1);
      ScreenObjectList.ScreenReady = 1;
      ResortFigure(-1);
    }
  }
  h.walkFrame = wf >= kHeroWalkFrames - 1 ? 0 : wf + 1;
  if (ShadowSettings.on)
    DrawHeroShadow(h.poseSet, h.facing, TruncToI16(HeroState.x), TruncToI16(HeroState.y), 0, -1,
                   -1, 0);
  return true;
}

// A standing hero keeps his shadows drawn where they were, so that their fades go on.
void RedrawStandingShadows() {
  HeroMotionData& h = HeroMotion;
  const HeroShadowSlot& main = HeroShadows.slot[0];
  h.standingPoseMark = 1;
  DrawHeroShadow(h.poseSet, h.facing, main.lastX, main.lastY, 0, 3, -1, 0);
  h.standingPoseMark = 0;
  const int16_t second = FindSprite(h.insertionShadowObject);
  if (h.insertionShadowObject != 0 && second >= 0 &&
      ScreenObjectList.Objects[size_t(second)].Shown) {
    const HeroShadowSlot& s = HeroShadows.slot[1];
    ShadowSettings.insertionMode = 1;
    DrawHeroShadow(h.poseSet, h.facing, s.lastX, s.lastY, 1, 3, -1, 0);
    ShadowSettings.insertionMode = 0;
  }
}

// A hidden figure casts no shadow: its standing shadow waits until the figure is drawn again.
bool FigureShown(uint16_t id) {
  const int16_t i = FindSprite(id);
  return id != 0 && i >= 0 && ScreenObjectList.Objects[size_t(i)].Shown != 0;
}

void StepHero() {
  HeroMotionData& h = HeroMotion;
  auto due = [] { return GameClock.heroFrameCountdown.load(std::memory_order_relaxed) <= 0; };
  if (h.turning && due() && !InsertionPlayback.active) HeroTurnStep();
  if (h.walking && due() && !InsertionPlayback.active && !h.turning && !HeroWalkStep()) return;
  if (InsertionPlayback.active && due()) StepHeroInsertion();
  if (h.standingShadowMark && !InsertionPlayback.active && ShadowSettings.on && !h.walking &&
      FigureShown(h.heroObject))
    RedrawStandingShadows();
}

// ---------------------------------------------------------------- the persons

// A footstep the script gave the frame: louder on the side of the screen where the person is.
void PlayPersonFootstep(int16_t i, int16_t frame) {
  if (frame < 0 || frame >= kMaxPersonFrames) return;
  const PersonFootstep& step = PersonFootsteps.p[size_t(i)][size_t(frame)];
  if (step.sample < 0) return;
  const double level = double(step.volume) * double(PersonShadows.p[size_t(i)].perspectiveScale);
  const double width = double(Scroll()) + 640.0;
  const double x = double(TruncToI16(Persons.p[size_t(i)].x));
  auto volume = [](double v) { return int16_t(std::clamp(std::trunc(v), -1.0, 65.0)); };
  PlayEffect(2, step.sample, volume(level * x / width), 1, SceneSampleRecords());
  PlayEffect(1, step.sample, volume(level * (640.0 - x + double(Scroll())) / width), 1,
             SceneSampleRecords());
}

void PersonWalkStep(int16_t i) {
  Person& p = Persons.p[size_t(i)];
  PersonShadowData& shadow = PersonShadows.p[size_t(i)];
  const bool forced = p.forcedUpdate != 0;
  const int16_t frame = p.frame;
  GameClock.personCountdowns[size_t(i)] = int16_t(std::clamp<int32_t>(p.frameDelay, INT16_MIN, INT16_MAX));

  if (!forced && std::fabs(p.x - float(p.targetX)) < kPersonArrivalX &&
      std::fabs(p.y - float(p.targetY)) < kPersonArrivalY) {
    p.targetX = p.targetY = kNoTarget;
    p.walking = 0;
    const MacroOwner owner = p.owner;
    p.owner = {};
    ReleaseOwner(owner);
    return;
  }

  if (p.scaleOne)
    shadow.perspectiveScale = 1.0f;
  else if (!p.fixedScale)
    shadow.perspectiveScale = std::clamp(PerspectiveScale(p.y, p.horizon, p.baseY, p.factor),
                                         kPersonMinScale, kMaxScale);
  const float s = shadow.perspectiveScale;
  if (!forced) {
    p.x += p.vx * s;
    p.y += p.vy * s;
    if (!PlayState.inputLocked && p.nearnessCheck)
      StepAsideFromPerson(TruncToI16(p.x), TruncToI16(p.y), i);
  }

  bool drawn = false;
  const int16_t frames = std::clamp<int16_t>(p.framesPerDirection, 0, kMaxPersonFrames);
  if (p.direction >= 0 && p.direction < kPersonDirections && frame >= 0 && frame < frames) {
    const PersonFrame& f = p.frames[size_t(p.direction)][size_t(frame)];
    const int16_t facing = p.mirror == -1 ? -1 : 1;
    // A frame the person lacks is not drawn; the walk goes on.
    if (f.picture)
      drawn = DrawPersonFrame(i, f.picture, f.size, facing == -1 ? f.xAnchorMirrored : f.xAnchor,
                              f.yAnchor, s, facing, nullptr);
  }
  PlayPersonFootstep(i, frame);
  if (drawn) ResortFigure(i);
  if (ShadowSettings.on) {
    p.shadowPointX = TruncToI16(p.x + float(p.shadowOffsetX) * s);
    p.shadowPointY = TruncToI16(p.y + float(p.shadowOffsetY) * s);
    p.shadowMark = 1;
    DrawPersonShadow(i, p.shadowPointX, p.shadowPointY);
  }

  // SETDIRWALK -1 plays the frames backwards.
  if (p.walkDirectionFlag == -1)
    p.frame = frame <= 0 ? int16_t(std::max<int16_t>(frames - 1, 0)) : int16_t(frame - 1);
  else
    p.frame = frame + 1 >= frames ? int16_t(0) : int16_t(frame + 1);
  p.forcedUpdate = 0;
}

void StepPersons() {
  const int16_t n = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < n; ++i) {
    Person& p = Persons.p[size_t(i)];
    auto due = [i] {
      return GameClock.personCountdowns[size_t(i)].load(std::memory_order_relaxed) <= 0;
    };
    if ((p.walking && due() && !p.insertionActive) || p.forcedUpdate) PersonWalkStep(i);
    if (p.insertionActive && due()) StepPersonInsertion(i);
    if (!p.walking && !p.insertionActive && ShadowSettings.on && p.shadowMark &&
        FigureShown(p.objectId))
      DrawPersonShadow(i, p.shadowPointX, p.shadowPointY);
  }
}

// ---------------------------------------------------------------- drawing buffers

alignas(4) std::array<uint8_t, kFrameCopyBytes> personCopy;
alignas(4) std::array<uint8_t, kHeroUnpackBytes> personUnpacked;

}  // namespace

// ---------------------------------------------------------------- shared with insertions

float FigureBrightness(float x, float y, float s) {
  float b = HeroMotion.ambient;
  LightFromScene(x, y, s, &b);
  return b;
}

bool DrawPersonFrame(int16_t i, const uint8_t* frame, uint32_t size, int16_t ax, int16_t ay,
                     float s, int16_t facing, const char* fileName) {
  if (!ValidPerson(i) || frame == nullptr || size == 0) return false;
  Person& p = Persons.p[size_t(i)];
  auto refuse = [fileName](bool tooLarge) {
    if (fileName) SceneDataError(tooLarge ? "Picture too large: %s\n" : "Bad picture: %s\n", fileName);
    return false;
  };
  if (size > personCopy.size()) return refuse(true);
  PackedPicture8 packed;
  if (!ReadPackedPicture8(frame, size, packed)) return refuse(false);
  const uint64_t unpackedBytes = Picture8Bytes(packed.Width, packed.Height);
  const bool soft = p.softwareScaled != 0;
  if (p.frameBuffer == nullptr ||
      unpackedBytes > (soft ? uint64_t(personUnpacked.size()) : uint64_t(p.frameBufferBytes)))
    return refuse(true);
  s = HeldScale(s, kPersonMinScale);
  const SpriteStep step = HeroStep(packed.Width, packed.Height, s, facing);
  if (soft && Picture16Bytes(uint16_t(std::max<int16_t>(step.Width, 0)),
                             uint16_t(std::max<int16_t>(step.Height, 0))) > p.frameBufferBytes)
    return refuse(true);

  ScreenObjectList.ScreenReady = 0;
  std::copy_n(frame, size, personCopy.data());
  DarkenPicturePalette(personCopy.data(), size, FigureBrightness(p.x, p.y, s));
  uint8_t* unpacked = soft ? personUnpacked.data() : p.frameBuffer;
  const size_t room = soft ? personUnpacked.size() : p.frameBufferBytes;
  bool ok = UnpackPicture(personCopy.data(), size, unpacked, room);
  const int16_t x = TruncToI16(p.x - float(ax) * s), y = TruncToI16(p.y - float(ay) * s);
  if (ok && !soft) {
    MoveSprite(p.objectId, x, y, p.frameBuffer, facing == -1 ? -s : s);
  } else if (ok && step.Width > 0 && step.Height > 0) {
    auto* out = reinterpret_cast<uint16_t*>(p.frameBuffer);
    out[0] = uint16_t(step.Width);
    out[1] = uint16_t(step.Height);
    Downscale8(step.Width, step.Height, step.StepFrac, step.StepInt, unpacked, out + 2);
    MoveSprite(p.objectId, x, y, p.frameBuffer, kKeepScale);
  } else {
    ok = false;
  }
  ScreenObjectList.ScreenReady = 1;
  return ok;
}

void ResortFigure(int16_t person) {
  const bool hero = person < 0;
  if (hero ? !HeroMotion.depthSorting
           : !ValidPerson(person) || !Persons.p[size_t(person)].depthSorting)
    return;
  const uint16_t id = hero ? HeroMotion.heroObject : Persons.p[size_t(person)].objectId;
  if (id == 0) return;
  const float y = hero ? HeroState.y : Persons.p[size_t(person)].y;
  // A copy: the moves below compose nothing, but the list must not change under us.
  const CoveringIdList covering = ScreenObjectList.CoveringIds;
  const uint16_t n = std::min<uint16_t>(covering.Count, uint16_t(kMaxScreenObjects));
  for (uint16_t k = 0; k < n; ++k) {
    const uint16_t other = covering.Ids[k];
    if (other == 0 || other == id) continue;
    const int16_t pf = FindSprite(id), pc = FindSprite(other);
    if (pf < 0 || pc < 0) continue;
    float otherY = 0.0f;
    if (OtherFigureY(other, person, &otherY)) {
      if (y < otherY && pc < pf)
        MoveObject(id, pf - pc);
      else if (y > otherY && pc > pf)
        MoveObject(id, pf - pc);
      continue;
    }
    const int16_t e = ElementOfObject(other);
    if (e < 0) continue;
    const SceneElement& el = SceneElements.e[size_t(e)];
    if (hero) {
      // As a standing hero is sorted: against the obstacles only.
      if (!el.obstacle) continue;
      const int16_t hx = TruncToI16(HeroState.x), hy = TruncToI16(HeroState.y);
      bool back = false, front = false;
      if (IsAboveOutline(hy, el)) {
        back = true;
      } else if (IsBelowOutline(hy, el)) {
        front = true;
      } else {
        const bool top = TestOutlineTopEdges(hx, hy, el), bottom = TestOutlineBottomEdges(hx, hy, el);
        back = top && !bottom;
        front = bottom && !top;
      }
      if (back && pc < pf) MoveObject(id, pf - pc);
      if (front && pc > pf) MoveObject(id, pf - pc);
    } else {
      if (!HasFloorOutline(el)) continue;
      if (y < float(el.y + el.corner[0].y) && pc < pf)
        MoveObject(id, pf - pc);
      else if (y > float(el.y + el.corner[2].y) && pc > pf)
        MoveObject(id, pf - pc);
    }
  }
}

// ---------------------------------------------------------------- scene start and frame

void CreateHeroAndPersonObjects() {
  const SceneViewData& v = SceneView;
  auto add = [&v](int16_t depth, float scale, int8_t shadowFlag) {
    return AddSprite(nullptr, depth, scale, v.clipLeft, v.clipTop, v.sceneWidth, v.clipBottom,
                     shadowFlag);
  };
  HeroMotion.heroObject = add(900, kKeepScale, 0);
  // The scene's tear-down removes the shadow objects only while shadows are on.
  HeroMotion.shadowObject = ShadowSettings.on ? add(0, kKeepScale, 1) : 0;
  const int16_t n = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < n; ++i) {
    Person& p = Persons.p[size_t(i)];
    p.objectId = add(2, p.softwareScaled ? kKeepScale : 1.0f, 0);
    PersonShadows.p[size_t(i)].objectId = ShadowSettings.on ? add(0, kKeepScale, 1) : 0;
  }
}

void ResetPersonsForScene() {
  for (int16_t i = 0; i < kMaxPersons; ++i) {
    Person& p = Persons.p[size_t(i)];
    p.x = p.y = 0.0f;
    p.targetX = p.targetY = kNoTarget;
    p.previousDistanceX = p.previousDistanceY = 0;
    p.shadowMark = 0;
    p.nearnessCheck = 0;
    p.shadowOffsetX = p.shadowOffsetY = 0;
    p.walking = 0;
    p.forcedUpdate = 0;
    p.walkDirectionFlag = 0;
    p.insertionActive = 0;
    p.insertionStop = 0;
    p.owner = {};
  }
  const int16_t n = std::clamp<int16_t>(Persons.count, 0, kMaxPersons);
  for (int16_t i = 0; i < n; ++i) {
    Person& p = Persons.p[size_t(i)];
    GameClock.personCountdowns[size_t(i)] =
        int16_t(std::clamp<int32_t>(p.frameDelay, INT16_MIN, INT16_MAX));
    PersonShadows.p[size_t(i)].shadeLevel = kDefaultShadeLevel;
    p.depthSorting = 1;
  }
  ClearPersonFootsteps();
}

void StepHeroAndPersons() {
  StepHero();
  StepPersons();
}
