// The people of a scene: the persons file (.PCS) with each person's frames per direction,
// the talking faces (.FCC), the dialogue lines and answer groups (.DCN), and the shared
// element-name list ELEM.LST.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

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
