// Talking heads, lip-sync, subtitles and dialogue choices: the state the game loop steps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "scene/people.h"
#include "script/macros.h"

struct TalkingHeadSide {
  int16_t face = -1;         // the face shown; -1 none
  uint8_t blinking = 0;      // the idle blink runs
  int16_t blinkFrame = 0;    // 0 to 24
  uint8_t speaking = 0;      // set by SetTalkingSide, cleared by UpdateTalkingHeads
};
struct TalkingHeadStateData {
  uint8_t lipSync = 0;         // a spoken line moves a portrait's mouth
  uint16_t mouthLength = 0;    // entries of the mouth sequence
  float duration = 0.0f;       // seconds; set by BuildMouthSequenceSimple
  float mouthInterval = 0.0f;  // game steps per mouth entry
  float nextMouthTime = 0.0f;  // in game steps of the speech clock
  TalkingHeadSide right, left;
};
extern TalkingHeadStateData TalkingHeadState;

// A DIALOG command waits for the player's choice.
struct DialogChoiceData {
  uint8_t pending = 0;
  int16_t group = 0;                  // the answer group offered
  char side[kCommandTextSize] = {};   // "LEFT" speaks the answer on the left portrait
};
extern DialogChoiceData DialogChoice;

struct SubtitleStateData {
  uint8_t textShown = 0;
  char speechText[kDialogTextSize] = {};
};
extern SubtitleStateData SubtitleState;

inline constexpr uint16_t kNoDialogChoice = 0xFFFF;
// The chosen line's offset in its group, or kNoDialogChoice.
uint16_t PickDialogChoice(uint16_t outline, uint16_t letter, uint16_t pressedOutline,
                          uint16_t pressedLetter);
void BuildMouthSequence(const char* text);
void BuildMouthSequenceSimple(const char* text);
void ShowSubtitle(int16_t x, int16_t y, int16_t width, const char* text);
void SetTalkingSide(char side);
void UpdateTalkingHeads();
void ClearTextSprites();
// Eye picture `eye` of the side's face into its portrait at the idle-blink place, and the
// portrait's object moved to the head's place.
void DrawIdleBlink(char side, int16_t eye);
