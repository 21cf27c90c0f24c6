// Insertions: short runs of frame lines that replace a figure's own frames while they play
// (picking up, giving, hitting, the idle gestures). The hero plays one at a time, from the
// scene's insertions or from GLOBAL.ICS; each person plays its own from the scene's. The
// frame step (script/framesteps.cpp) shows one line per frame delay.
//
// Every line and frame is outside data: a line index outside the line table ends the
// insertion, and a frame file larger than the buffers it goes through is a fatal data
// error that names the file.
#pragma once
#include <array>
#include <cstdint>

#include "script/executor.h"

// The hero's running insertion.
struct InsertionPlaybackData {
  uint8_t active = 0;        // the hero's walk and turn frames are not drawn meanwhile
  int16_t currentLine = 0;   // the line shown next
  int16_t endLine = 0;       // first line + line count
  int16_t facing = 1;        // +1 as drawn, -1 mirrored
  float speedFactor = 1.0f;  // times the hero's scale for a global insertion
  uint8_t source = 1;        // 0 global (GLOBAL.ICS, frames from GLOBAL.PAK), 1 the scene's
  MacroOwner owner;          // a scene insertion's waiting macro
  uint8_t stopRequest = 0;   // ends the insertion at its next line and releases the owner
  std::array<uint8_t, 2> shadowShown{};  // the main and the second shadow show for it
  uint8_t idleGesture = 0;   // the running insertion is an idle gesture: no shadows
};
extern InsertionPlaybackData InsertionPlayback;

inline constexpr uint8_t kGlobalInsertion = 0;
inline constexpr uint8_t kSceneInsertion = 1;

// The hero's action state of PICKUP, GIVE, SHOOTF and SLAPF; 0 at every scene start.
inline constexpr int8_t kActionIdle = 0;
inline constexpr int8_t kActionRunning = 1;  // an action insertion runs, its command waits
inline constexpr int8_t kActionEnded = 2;    // that insertion has ended
inline constexpr int8_t kActionLooping = 3;  // a looping slap runs; nobody waits
struct HeroActionData {
  int8_t state = kActionIdle;
  MacroOwner waiter;  // the command that started the action in state 1 and waits for it
};
extern HeroActionData HeroAction;

// Loads the named insertion of GLOBAL.ICS into the global slot and starts it on the hero;
// its first line shows one frame delay later. A name the file lacks plays nothing and ends
// at the first pass.
void StartHeroInsertion(const char* name, int16_t facing, float factor);
// The scene insertion of that name becomes the hero's (isHero) or person `person`'s current
// line range; false, and nothing changes, when the scene has none of that name.
bool SelectInsertion(int16_t person, const char* name, bool isHero);
// Starts the hero's current line range as a scene insertion from its first line at the next
// frame step, for owner; an insertion that still runs is replaced (its owner goes on).
void StartSceneInsertionOnHero(int16_t facing, MacroOwner owner);
// The same for person i.
void StartInsertionOnPerson(int16_t person, int16_t facing, MacroOwner owner);

// One line of the hero's insertion (the frame step calls it when the hero's countdown has
// run out), and one of person i's.
void StepHeroInsertion();
void StepPersonInsertion(int16_t person);

