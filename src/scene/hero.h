// The hero's walking, facing and standing: the part of the hero's state that the scripts
// read and set, and the services they call.
#pragma once
#include <array>
#include <cstdint>

#include "script/executor.h"

// One queued step of a turn animation.
struct HeroTurnEntry {
  int16_t row = 0;    // turn row 0 to 20
  int16_t frame = 0;  // the frame it starts at
  int16_t facing = 1;
};
inline constexpr int16_t kMaxTurnEntries = 4;

// The hero's pose, drawing and turns. The place is HeroState (scene/scene.h), the walk
// under way HeroWalk (scene/herowalk.h); each field lives in one of the three.
struct HeroMotionData {
  int16_t poseSet = 0;  // 0 front, 1 profile, 2 back, 3 diagonal front, 4 diagonal back
  int16_t facing = 1;   // +1 as drawn, -1 mirrored
  int16_t previousFacing = 1;  // the facing before the last heading change
  uint8_t walking = 0;
  // The turn queue the frame step plays: entries, how many, which one plays.
  std::array<HeroTurnEntry, kMaxTurnEntries> turnQueue{};
  uint8_t turnCount = 0;
  int16_t turnIndex = 0;
  uint8_t turning = 0;       // a turn animation is queued or plays
  int16_t turnRow = 0;       // the turn row playing and its frame
  int16_t turnFrame = 0;
  uint8_t footstepAtTurn = 0;  // the turn plays one footstep at its frame 2
  MacroOwner turnOwner;      // the macro that waits for the turn
  // Set whenever the hero is drawn standing or turned; the walk and turn commands read it
  // to know whether the hero has been shown in this scene.
  uint8_t shownInScene = 0;
  int32_t frameDelay = 4;    // game ticks per hero frame
  uint8_t turnAtWaypoints = 0;
  uint8_t turnAtWaypointsSaved = 0;  // restored by every StopOtherMacros
  uint16_t insertionShadowObject = 0;  // the second shadow shown during insertions
  // What the sprite drawing reads of the hero (scene/costume.h).
  int32_t walkFrame = 3;          // 0 to 11 into the walk cycle; 3 when standing
  float scale = 1.0f;             // the perspective scale, 0.1 to 1.0; saved with the game
  float brightness = 1.0f;        // the last computed brightness
  float ambient = 0.0f;           // the scene's ambient brightness, set by the script
  int16_t turnFacing = 1;         // the facing of the turn frame being played
  uint8_t standingPoseMark = 0;   // set while a standing pose draws its shadow
  uint16_t heroObject = 0;        // the hero's screen object
  uint16_t shadowObject = 0;      // the main shadow's screen object
  // A frozen scale, a full-size hero. The horizon the hero's scale counts from is
  // WalkDepth.horizon (scene/walk.h), its base y and factor ScenePerspective's.
  uint8_t fixedScale = 0;
  uint8_t scaleOne = 0;
  // The last standing pose shown: its anchor (x for its facing, y), pose set and facing.
  int16_t standingAnchorX = 0, standingAnchorY = 0;
  int16_t standingPose = 0, standingFacing = 1;
  // ---- the frame step's (script/framesteps.cpp), each reset at every scene start.
  uint8_t tempoFixed = 0;          // VOSKTEMPO: the frame delay is not shortened by "WalkSpeed"
  uint8_t depthSorting = 1;        // SETCHKPRIOR: a moved hero is re-sorted
  uint8_t standingShadowMark = 0;  // a walk ended standing: his shadow stays drawn
};
extern HeroMotionData HeroMotion;

// ---------------------------------------------------------------- pure mappings
// Angles are whole degrees with y down: 0 right, 90 down, 180 left, 270 up.
inline constexpr std::array<int16_t, 8> kHeadingLimits{22, 67, 112, 157, 202, 248, 292, 338};
// A screen pixel of height counts 1 / 0.3 of one of width in a heading.
inline constexpr float kHeadingYFactor = 0.3f;
inline constexpr float kHeadingPi = 3.141592f;

struct HeroPose {
  int16_t poseSet = 0;
  int16_t facing = 1;
  bool operator==(const HeroPose&) const = default;
};

// The heading of target (tx, ty) seen from (rx, ry), in whole degrees 0 to 360; the angle
// in radians as computed (before the cut to degrees) goes to radians. A target at the
// reference point itself has heading 0 and angle 0.
int16_t HeadingToPoint(float rx, float ry, float tx, float ty, float* radians = nullptr);
// The hero's pose set and facing for a heading, by the eight limits.
HeroPose PoseFromHeading(int16_t heading, const std::array<int16_t, 8>& limits = kHeadingLimits);
// A forced direction code (pose set times facing) as pose set and facing.
HeroPose PoseFromForcedCode(int16_t code);
// "L", "R", "U", "D", "LU", "RU", "LD", "RD"; any other name gives the front (0, +1).
HeroPose PoseFromName(const char* name);
// The perspective scale at y (not clamped); a perspective whose base y equals its horizon
// gives 1.0.
float PerspectiveScale(float y, int16_t horizon, int16_t baseY, float factor);
// The same for the hero (WalkDepth.horizon, ScenePerspective's base y and factor), held
// within 0.1 .. 1.0.
float HeroPerspectiveScale(float y);
// 0.978 .. 1.015 by pose set and costume; 1.0 for any other pose value.
float PoseScaleCorrection(int16_t poseSet);

// ---------------------------------------------------------------- turns
// The first (moving) variant of the turn table is for a hero walking or just moved, with
// the turn-at-waypoints option clear, in the first costume; every other turn takes the
// second. The answer is the variant flag TurnHero takes.
uint8_t HeroTurnVariantFirst();
// The entries the transition table gives for a change from (old pose set, g) to (new pose
// set, f): nothing for an unchanged pose or a change the table lacks. fromWalk picks the
// walk's four entries over the turn's three for 4 -> 3 with an unchanged facing.
struct HeroTurnSequence {
  std::array<HeroTurnEntry, kMaxTurnEntries> e{};
  int16_t count = 0;
};
HeroTurnSequence TurnSequence(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet,
                              int16_t oldFacing, uint8_t firstVariant, bool fromWalk);
// Replaces the turn queue with count entries (at most 4) and starts the first.
void QueueHeroTurn(int16_t count, const HeroTurnEntry* entries);
// Queues the table's entries for the change, leaving out the rows the costume has no frames
// for (the second costume has none in rows 0 to 10); nothing when none is left.
void QueueTurnFromTable(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet,
                        int16_t oldFacing, uint8_t firstVariant, bool fromWalk);
// Queues the turn animation between two poses (nothing when both are equal) and ends the
// walk; firstVariant chooses the table's first variant (HeroTurnVariantFirst).
void TurnHero(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet, int16_t oldFacing,
              uint8_t firstVariant);

// ---------------------------------------------------------------- facing and standing
// Pose set and facing toward the point, judged from the hero's feet (feet set) or from his
// head; nothing is drawn.
void FaceHeroToPoint(int16_t x, int16_t y, uint8_t feet);
// Pose set and facing from "L", "R", "U", "D", "LU", "RU", "LD" or "RD"; with redraw the
// standing pose is drawn.
void FaceHeroByName(const char* name, uint8_t redraw);
// Draws the standing pose of the pose set at the hero's place and ends the walk.
void ShowHeroStanding(int16_t poseSet);
