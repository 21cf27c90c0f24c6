// The people of a scene: the persons file (.PCS) with each person's frames per direction,
// the talking faces (.FCC), the dialogue lines and answer groups (.DCN), and the shared
// element-name list ELEM.LST.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "script/executor.h"

inline constexpr int16_t kMaxPersons = 17;
inline constexpr int16_t kPersonDirections = 8;
inline constexpr int16_t kMaxPersonFrames = 18;   // per direction
inline constexpr int16_t kMaxFaces = 16;          // slots 0 and 1 are the hero's
inline constexpr int16_t kFirstSceneFace = 2;
inline constexpr int16_t kMaxDialogLines = 800;
inline constexpr int16_t kMaxAnswerGroups = 250;
inline constexpr size_t kPersonNameSize = 20;
inline constexpr size_t kFaceNameSize = 20;
inline constexpr size_t kDialogTextSize = 260;   // 259 characters
inline constexpr size_t kVoiceNameSize = 14;
inline constexpr uint32_t kElementListSize = 3000;
inline constexpr uint32_t kDefaultShadowBytes = 12000;

struct PersonFrame {
  uint8_t* picture = nullptr;  // the PackedPicture8 file as stored; null = no frame
  uint16_t size = 0;
  int16_t xAnchor = 0, xAnchorMirrored = 0, yAnchor = 0;
};

struct Person {
  char name[kPersonNameSize] = {};
  uint8_t* frameBuffer = nullptr;  // the current frame, unpacked or scaled
  uint32_t frameBufferBytes = 0;   // P x 20, raised to hold the largest frame
  int16_t framesPerDirection = 0;
  uint8_t* shadowBuffer = nullptr;
  uint32_t shadowBufferBytes = 0;
  uint8_t shadow = 0;
  float ownScale = 1.0f;
  uint8_t softwareScaled = 0;
  int16_t horizon = 240;
  std::array<std::array<PersonFrame, kMaxPersonFrames>, kPersonDirections> frames{};
  uint16_t objectId = 0;  // the person's screen object, made by each scene pass
  // ---- run time: set by the person commands, StartPersonWalk and the frame step; every
  // scene start resets them (ResetPersonsForScene). The perspective scale where the person
  // stands is PersonShadows.p[i].perspectiveScale (scene/costume.h).
  float x = 0.0f, y = 0.0f;
  float vx = 0.0f, vy = 0.0f;       // per step, before the scale
  int16_t targetX = 10000, targetY = 10000;
  int16_t previousDistanceX = 10000, previousDistanceY = 10000;
  uint16_t speed = 0;               // the step length (SETPERSONDATA)
  int32_t frameDelay = 4;           // game ticks per frame
  int16_t baseY = 480;              // the perspective (SETPERSONDATA, SETPERSPY)
  float factor = 1.0f;
  uint8_t fixedScale = 0;           // frozen: never recomputed
  uint8_t scaleOne = 0;             // full size
  uint8_t walking = 0;
  int16_t direction = 0;            // 0 down, 1 down-left, ... 6 right, 7 down-right
  int16_t mirror = 1;               // -1: the direction's frames mirrored
  int16_t mirrorBeforeWalk = 1;
  uint8_t forcedDirection = 0;      // WALKTODIR: the walk takes forcedCode
  int16_t forcedCode = 0;
  int16_t frame = 0;                // the frame index within the direction
  int16_t walkDirectionFlag = 0;    // SETDIRWALK: -1 steps the frames backwards
  uint8_t forcedUpdate = 0;         // one frame drawn without moving
  uint8_t nearnessCheck = 0;        // CHKDISTANCE: the hero steps aside from this person
  int16_t shadowOffsetX = 0, shadowOffsetY = 0;  // SHIFTSHADOWP
  uint8_t depthSorting = 1;         // SETCHKPRIOR
  uint8_t active = 0;               // shown in the scene
  MacroOwner owner;                 // the macro that waits for its walk or insertion
  // The insertion the person plays (RUNINSERTION, INITFIRST): the line shown next, the end
  // (first line + count), its facing, and a request to end it at its next line.
  uint8_t insertionActive = 0;
  int16_t insertionLine = 0, insertionEnd = 0;
  int16_t insertionFacing = 1;
  uint8_t insertionStop = 0;
  // Where the frame step last drew the person's shadow; while the mark is set a person
  // standing still keeps it drawn there.
  uint8_t shadowMark = 0;
  int16_t shadowPointX = 0, shadowPointY = 0;
};
struct PersonTable {
  std::array<Person, kMaxPersons> p{};
  int16_t count = 0;
};
extern PersonTable Persons;

struct Face {
  char name[kFaceNameSize] = {};
  uint8_t* picture = nullptr;
  int16_t eyeX = 0, eyeY = 0;
  std::array<uint8_t*, 3> eyes{};
  int16_t mouthX = 0, mouthY = 0;
  std::array<uint8_t*, 5> mouths{};
  // The stored (packed) sizes of the pictures above, which bound their unpacking.
  uint32_t pictureBytes = 0;
  std::array<uint32_t, 3> eyeBytes{};
  std::array<uint32_t, 5> mouthBytes{};
};
struct FaceTable {
  std::array<Face, kMaxFaces> f{};
  int16_t count = kFirstSceneFace;
};
extern FaceTable Faces;

struct DialogLine {
  char text[kDialogTextSize] = {};
  char voice[kVoiceNameSize] = {};
  int16_t width = 0;
  int16_t id = 0;
  uint8_t used = 0;
};
struct DialogLineTable {
  std::array<DialogLine, kMaxDialogLines> l{};
  int16_t count = 0;
};
extern DialogLineTable DialogLines;

struct AnswerGroup {
  int32_t baseId = 0;
  int16_t count = 0;
  int16_t firstIndex = 0;
};
struct AnswerGroupTable {
  std::array<AnswerGroup, kMaxAnswerGroups> g{};
  int16_t count = 0;
};
extern AnswerGroupTable AnswerGroups;

// ELEM.LST as read (plain text), and its length.
struct ElementListData {
  std::array<char, kElementListSize> text{};
  int32_t length = 0;
};
extern ElementListData ElementList;

void LoadPersons(const char* fileName);
void ClearPersons();
void FreePersons();
void LoadFaces(const char* fileName);
// Frees the scene's faces (slots 2 and up); count := 2.
void FreeFaces();
void LoadDialogLines(const char* fileName);
// Reads ELEM.LST from the interface archive (at most its buffer; a longer file is a fatal
// data error).
void LoadElementList();
// The display name for a key, "_" as blanks, or "???"; written into out (size bytes).
void GetElementName(const char* key, char* out, size_t outSize);
