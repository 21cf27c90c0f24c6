// Talking heads, lip-sync, subtitles and dialogue choices: the state the game loop steps.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "scene/people.h"
#include "script/executor.h"
#include "script/macros.h"

// One portrait. Its screen object is PlayScreen.rightHead or leftHead, its 132 x 132
// picture GameArena.rightHead or leftHead.
struct TalkingHeadSide {
  int16_t face = -1;         // the face shown; -1 none
  uint8_t blinking = 0;      // the idle blink runs
  int16_t blinkFrame = 0;    // 0 to 24
  uint8_t speaking = 0;      // set by SetTalkingSide, cleared by UpdateTalkingHeads
  // Where the idle blink draws: the size of the face's eye picture 0, the eye's x within
  // the portrait (mirrored on a mirrored left side) and the portrait's y.
  int16_t eyeWidth = 0, eyeHeight = 0;
  int16_t eyeX = 0, y = 2;
};
inline constexpr int16_t kPortraitSize = 132;
// A spoken text has at most 259 characters: 2 + 2 x 259 + 10 shapes.
inline constexpr size_t kMouthSequenceSize = 530;
struct TalkingHeadStateData {
  char speakingSide = 'L';     // 'L' or 'R'
  uint8_t lipSync = 0;         // a line is being spoken (talk active)
  std::array<uint8_t, kMouthSequenceSize> mouth{};  // shapes 0 to 4
  uint16_t mouthLength = 0;    // entries of the mouth sequence
  int16_t mouthPosition = 0;   // the entry shown next
  uint8_t blinkRunning = 0;    // the blink while speaking
  uint8_t blinkStep = 0;       // 0 to 4
  float duration = 0.0f;       // seconds; set by BuildMouthSequenceSimple
  float mouthInterval = 0.0f;  // game steps per mouth entry
  float nextMouthTime = 0.0f;  // in game steps of the speech clock
  TalkingHeadSide right, left;
  // A line of the hero, a person or a fixed point: the sequence runs, no portrait moves.
  uint8_t textOnly = 0;
  // The macro that spoke the line; it goes on at the line's end unless releaseFlag is set
  // (a line spoken without waiting).
  MacroOwner owner;
  uint8_t releaseFlag = 1;
  // The macro whose dialogue choice is offered; it goes on when the chosen line has ended.
  MacroOwner dialogOwner;
  uint8_t dialogWaiting = 0;
  // One of the hero's two faces shows on that side.
  uint8_t heroFaceLeft = 0, heroFaceRight = 0;
  // The line now spoken comes from that side's portrait.
  uint8_t portraitLineLeft = 0, portraitLineRight = 0;
  // The portrait of closeSide ('L' or other: right) closes when the current line ends.
  uint8_t closeAfterLine = 0;
  char closeSide = 0;
  uint8_t leftNotMirrored = 0;  // the left portrait is drawn as stored
};
extern TalkingHeadStateData TalkingHeadState;

// Where a line spoken by "POS" stands (SETPOSXY), x less the view offset of that moment.
struct SpeakerPointData {
  int16_t x = 0, y = 0;
};
extern SpeakerPointData SpeakerPoint;

// The footsteps a script gave a person's walk frames (WALKEFFECT): when the person shows
// that frame, the sample plays at the volume scaled by the person's perspective scale.
// A sample of -1 is no footstep.
struct PersonFootstep {
  int16_t sample = -1;
  int16_t volume = 0;
};
struct PersonFootstepTable {
  std::array<std::array<PersonFootstep, kMaxPersonFrames>, kMaxPersons> p{};
};
extern PersonFootstepTable PersonFootsteps;
// No person has a footstep (each scene's persons start without).
void ClearPersonFootsteps();

// The line ended (its sequence ran out or the player clicked it away): the macro that
// waits for it goes on; so does the one whose dialogue choice it answered.
void ReleaseTalkOwner();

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
  uint16_t objectId = 0;      // the subtitle's text sprite
  uint8_t* picture = nullptr;  // its Picture16 (heap), null when none
};
extern SubtitleStateData SubtitleState;

// Letter colours of a portrait's subtitle, by face.
inline constexpr size_t kSpeakerColourCount = 17;
extern const std::array<uint16_t, kSpeakerColourCount> SpeakerColours;

// The dialogue choices shown, as text sprites.
inline constexpr size_t kChoiceTextSize = 80;
inline constexpr int16_t kNoChoicePressed = 100;
struct TextChoice {
  uint16_t object = 0;
  int16_t x = 0, y = 0;        // back-buffer place
  int16_t offset = 0;          // the line's place in its answer group
  uint8_t* picture = nullptr;  // its Picture16 (heap), width x 25
  char text[kChoiceTextSize] = {};
};
struct DialogChoiceListData {
  std::array<TextChoice, 8> c{};
  int16_t count = 0;
  int16_t pressed = kNoChoicePressed;
};
extern DialogChoiceListData DialogChoiceList;

// A subtitle broken into lines: at most 5 lines of at most 79 bytes.
inline constexpr int16_t kMaxSubtitleLines = 5;
inline constexpr size_t kSubtitleLineSize = 80;
struct WrappedText {
  std::array<std::array<char, kSubtitleLineSize>, kMaxSubtitleLines> line{};
  int16_t count = 0;
};
// The text broken at blanks so that each line stays narrower than width in the font.
void WrapSubtitleText(int16_t width, const char* text, int16_t font, WrappedText& out);
int16_t CountWrappedLines(int16_t width, const char* text, int16_t font);
// The subtitle sprite, width wide, its top-left corner at back-buffer x and view y, its
// letters outlined in `outline` and filled in `letter`; it takes the place of the last one.
void RenderTextSpriteAlt(int16_t x, int16_t y, int16_t width, uint16_t outline,
                         uint16_t letter, const char* text, int16_t font);
// The choice's text drawn into its object's picture: with its shadow, or pressed.
void RenderTextSprite(uint16_t object, uint8_t shadow, int16_t x, int16_t y, uint16_t outline,
                      uint16_t letter, const char* text);
// 1 + the index of the first choice under the pointer, 0 for none.
int16_t HitTestTextSprites(const TextChoice* list, int16_t count);

inline constexpr uint16_t kNoDialogChoice = 0xFFFF;
// The chosen line's offset in its group, or kNoDialogChoice.
uint16_t PickDialogChoice(uint16_t outline, uint16_t letter, uint16_t pressedOutline,
                          uint16_t pressedLetter);
void BuildMouthSequence(const char* text);
void BuildMouthSequenceSimple(const char* text);
// Plays a line's voice on the channel and paces its mouth sequence by it: the sequence of
// the spoken text, stepped over the sound's length, or without sound the simple sequence
// over its own duration. The voice name is copied (the speech layer renames the file it
// plays). mouthStep is the seconds of one mouth step the line was timed on. True when the
// voice plays.
bool SpeakLineVoice(int16_t channel, const char* text, const char* voice, int16_t volume,
                    float mouthStep);
void ShowSubtitle(int16_t x, int16_t y, int16_t width, const char* text);
void SetTalkingSide(char side);
void UpdateTalkingHeads();
void ClearTextSprites();
// The dialogue-choice objects still shown go and their pictures are freed.
void RemoveDialogChoices();
// Eye picture `eye` of the side's face into its portrait at the idle-blink place, and the
// portrait's object moved to the head's place.
void DrawIdleBlink(char side, int16_t eye);
// Opens face `face`'s portrait on side 'L' or 'R'; the left one is drawn mirrored unless
// notMirrored is set.
void StartTalkingHead(int16_t face, char side, uint8_t notMirrored);
// Hides that side's portrait ('L' or 'R'; any other side changes nothing).
void StopTalkingHead(char side);
// A subtitle in the plain colour, centred on x and standing on y.
void ShowSubtitlePlain(int16_t x, int16_t y, int16_t width, const char* text);
// The lines first .. first + count - 1 not marked used, as a column of choices from (x, y).
void ShowDialogChoices(int16_t x, int16_t y, int16_t first, int16_t count, uint16_t outline,
                       uint16_t letter);
inline constexpr int16_t kMaxDialogChoices = 8;
// The screen object of person `person` (0 while it has none).
inline uint16_t PersonObjectId(int16_t person) {
  return person >= 0 && person < Persons.count && person < kMaxPersons
             ? Persons.p[size_t(person)].objectId
             : uint16_t(0);
}
