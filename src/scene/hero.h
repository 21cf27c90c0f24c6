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
};
extern HeroMotionData HeroMotion;

// Pose set and facing from "L", "R", "U", "D", "LU", "RU", "LD" or "RD"; with redraw the
// standing pose is drawn.
void FaceHeroByName(const char* name, uint8_t redraw);
// Queues the turn animation between two poses (nothing when both are equal); moving
// chooses the variant of a hero on the move.
void TurnHero(int16_t newPoseSet, int16_t newFacing, int16_t oldPoseSet, int16_t oldFacing,
              uint8_t moving);
// Draws the standing pose of the pose set at the hero's place and ends the walk.
void ShowHeroStanding(int16_t poseSet);
