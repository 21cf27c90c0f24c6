// The hero's sprite sets (two costumes of packed 8-bit frames), the light that darkens the
// hero, the drawing of a hero frame, the shadows of the hero and the persons, and the
// blending of a picture into the scene behind it.
//
// Every costume file is outside data: a frame that the work buffers cannot hold, a standing
// pose larger than its slot or an anchor table of the wrong length is a fatal data error
// that names the file, raised while the costume loads. Shadow sizes that the script chooses
// are cut to the buffer they are drawn into.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/people.h"

// ---------------------------------------------------------------- sizes
inline constexpr int16_t kHeroPoseSets = 5;       // front, profile, back, diagonal front, back
inline constexpr int16_t kHeroWalkFrames = 12;
inline constexpr int16_t kHeroTurnRows = 21;
inline constexpr int16_t kHeroTurnFrames = 8;
inline constexpr int16_t kFirstRotationRow = 13;  // rows 13 to 20 play the rotation pictures
inline constexpr int16_t kRotationRows = 8;
inline constexpr int16_t kRotationPictures = 17;
inline constexpr int16_t kRotationFrames = 4;     // frames per rotation row
inline constexpr uint32_t kSfbEntryBytes = 6;     // u16 x (+1), u16 x (-1), u16 y
inline constexpr uint32_t kStandingSlotBytes = 14000;
// The hero work picture: the frame as drawn (a Picture16 no larger than this).
inline constexpr uint32_t kHeroPictureBytes = 300000;
// A packed frame is copied here to be lit; costume sizes are 16-bit.
inline constexpr uint32_t kFrameCopyBytes = 65536;
// The unpacked frame: every frame whose drawn picture fits the work picture fits here.
inline constexpr uint32_t kHeroUnpackBytes =
    uint32_t(kPicture8HeaderBytes) + (kHeroPictureBytes - uint32_t(kPicture16HeaderBytes)) / 2;
inline constexpr uint32_t kHeroShadowPictureBytes = 30000;  // each hero shadow slot
inline constexpr uint32_t kExtraShadowBytes = 14000;
inline constexpr uint32_t kShadowSourceBytes = 100000;      // a shadow picture, unpacked
inline constexpr uint8_t kDefaultShadeLevel = 8;
inline constexpr int16_t kSingleShadowDirection = 16;       // the pose value of the single shadow

// ---------------------------------------------------------------- the costume
// One .SFB entry: where the picture hangs from the figure's feet.
struct SpriteAnchor {
  uint16_t x = 0;          // facing +1
  uint16_t xMirrored = 0;  // facing -1
  uint16_t y = 0;
};

// A packed frame: the .PBM as stored and its size. Inside HeroCostume a walk frame or a turn
// frame of rows 0 to 10 owns its block; TurnFramePicture hands out views.
struct CostumeFrame {
  uint8_t* picture = nullptr;  // null: none
  uint16_t size = 0;
};

struct TurnFrame {
  CostumeFrame own;     // rows 0 to 10
  int8_t rotation = -1; // rows 13 to 20: the rotation picture shown (0 to 16), -1 none
  SpriteAnchor anchor;
};
struct TurnRow {
  int16_t frameCount = 0;
  std::array<TurnFrame, kHeroTurnFrames> frames{};
};

struct StandingPose {
  std::array<uint8_t, kStandingSlotBytes> picture{};  // the .PBM as stored
  uint32_t bytes = 0;                                  // the file's size; 0 = none
  int16_t xAnchor = 0, xAnchorMirrored = 0, yAnchor = 0;
};

struct HeroCostumeData {
  uint8_t costume = 0;  // 0 first, 1 second
  std::array<std::array<CostumeFrame, kHeroWalkFrames>, kHeroPoseSets> walk{};
  std::array<std::array<SpriteAnchor, kHeroWalkFrames>, kHeroPoseSets> walkAnchors{};
  std::array<TurnRow, kHeroTurnRows> turns{};
  // The rotation pictures n = 1..17 at index n - 1; rows 13 to 20 share them.
  std::array<CostumeFrame, kRotationPictures> rotation{};
  std::array<StandingPose, kHeroPoseSets> standing{};
  std::array<std::array<float, kHeroTurnFrames>, kHeroTurnRows> scaleCorrection{};
};
extern HeroCostumeData HeroCostume;

// Load the first (second) costume from the interface archive: costume := 0 (1) and the game
// variable "VOSKISWOJ" := 0 (1). The heap copies of the costume before are freed as they
// are replaced.
void LoadHeroSprites();
void LoadHeroSpritesW();
// Frees every heap copy of the costume (the end of the process, tests).
void FreeHeroSprites();
// The picture a turn frame shows (a view; nothing for a row, frame or picture not there).
CostumeFrame TurnFramePicture(int16_t row, int16_t frame);

// ---------------------------------------------------------------- light
// The brightness the scene's lights give a figure at (x, y) drawn at scale s: true and the
// brightness when a light point is nearer than s x 300 (vertical distance counting three
// times), false when none is.
bool LightFromScene(float x, float y, float s, float* brightness);
// The hero's brightness for a walking or insertion step: the lights', else the ambient one.
void LightHeroWalking();
// For a standing pose: the lights' brightness, else the last one stays.
void LightHeroStanding();
// One palette colour darkened: 0 stays 0; each channel times b, truncated, at least 1.
uint16_t DarkenColour(uint16_t colour, float b);
// Darkens the 128 palette words of a packed or unpacked 8-bit picture in place; nothing
// for a brightness of 1.0 or more or a block too short for the palette.
void DarkenPicturePalette(uint8_t* picture, size_t bytes, float b);

// ---------------------------------------------------------------- drawing the hero
// Where the hero's frames are drawn: the game run points it into its arena; until then the
// drawing code's own storage serves. At an even address.
struct HeroPictureData {
  uint8_t* picture = nullptr;
  uint32_t capacity = kHeroPictureBytes;
};
extern HeroPictureData HeroPicture;
void EnsureHeroPicture();

// The drawn size and 16.16 step of a w x h picture at scale s (s > 0): the sizes are
// trunc(w x s) and trunc(h x s) in single precision (held at 32767), the step that of
// ScaleToStep, its whole part negated for facing -1.
SpriteStep HeroStep(uint16_t w, uint16_t h, float s, int16_t facing);

// Draws one packed frame lit with the hero's brightness, shrunk to the scale and mirrored
// for facing -1, as the hero's object at (trunc(hero x - ax x s), trunc(hero y - ay x s)).
// The walking step and the standing poses use it. False when nothing was drawn (no frame,
// a frame larger than the work buffers, a scale that is not positive).
bool DrawHeroFrame(const uint8_t* frame, uint32_t size, int16_t ax, int16_t ay, float s,
                   int16_t facing);
// A turn frame: the scale capped at 1.0 and the turn's facing.
void DrawHeroFrameTinted(const uint8_t* frame, int16_t ax, int16_t ay, uint16_t size, float s);

// ---------------------------------------------------------------- shadow pictures
// The shadow pictures, loaded once per process by the game run set-up (which owns the
// blocks) with their sizes. A walk or rotation shadow is a .PBM as stored; the single
// shadow a Picture8.
struct ShadowPicture {
  uint8_t* picture = nullptr;
  uint32_t bytes = 0;
};
struct HeroShadowSetsData {
  // By pose set (SH_FR, SH_PR, SH_BA, SHSFR, SHSBA) and walk frame (numbers 01 to 12).
  std::array<std::array<ShadowPicture, kHeroWalkFrames>, kHeroPoseSets> walk{};
  // SHROT01 to SHROT17 at index n - 1, each block owned here once.
  std::array<ShadowPicture, kRotationPictures> rotationPictures{};
  // Turn rows 13 to 20, four frames each: indices into rotationPictures, -1 none.
  std::array<std::array<int8_t, kRotationFrames>, kRotationRows> rotation = [] {
    std::array<std::array<int8_t, kRotationFrames>, kRotationRows> rows{};
    for (auto& r : rows) r.fill(-1);
    return rows;
  }();
  // "CIEN1.BM" where the set-up read it (at an even address) and the bytes it holds.
  const uint8_t* single = nullptr;
  uint32_t singleBytes = 0;
};
extern HeroShadowSetsData HeroShadowSets;

// ---------------------------------------------------------------- shadow state
// The switches the script sets (every game starts with shadows on, every game loop with
// level 8, every scene with the hero's shadow scale 1.0).
struct ShadowSettingsData {
  uint8_t on = 1;                          // the shadows switch
  uint8_t shadeLevel = kDefaultShadeLevel; // how dark the shadows are
  float heroScale = 1.0f;                  // the hero's shadow scale
  uint8_t insertionMode = 0;               // an insertion draws the hero's shadows
  // The clip-window mark: the element whose object every shadow stays above (SHADOWONE);
  // -1 none.
  int16_t clipWindowElement = -1;
};
extern ShadowSettingsData ShadowSettings;

// A hero shadow slot: 0 the main shadow (object HeroMotion.shadowObject), 1 the second
// shadow of insertions (HeroMotion.insertionShadowObject).
struct HeroShadowSlot {
  std::array<uint16_t, kHeroShadowPictureBytes / 2> picture{};  // Picture16: w, h, pixels
  uint8_t enabled = 0;
  uint8_t fadingOut = 0;
  int16_t countdown = 0;
  float fadeFactor = 0.0f;  // both fades
  uint8_t fadingIn = 0;
  int16_t counter = 0, limit = 0;
  int16_t lastX = 0, lastY = 0;
};
struct HeroShadowsData {
  std::array<HeroShadowSlot, 2> slot{};
  uint8_t scriptPlaced = 0;  // an animation casts it (ANIMASHADOW): HIDE leaves it shown
};
extern HeroShadowsData HeroShadows;

// The extra shadow of the script (a play-screen object).
struct ExtraShadowData {
  uint16_t objectId = 0;
  std::array<uint16_t, kExtraShadowBytes / 2> picture{};
};
extern ExtraShadowData ExtraShadow;

// The shadow of each person, by person index; the drawing goes into the person's shadow
// buffer (Person::shadowBuffer), and Person::shadow is its on switch.
struct PersonShadowData {
  uint16_t objectId = 0;
  uint8_t ownPicture = 0;            // draw from `picture` rather than the single shadow
  const uint8_t* picture = nullptr;  // packed or unpacked 8-bit picture
  uint32_t pictureBytes = 0;
  uint8_t shadeLevel = kDefaultShadeLevel;
  uint8_t fadingOut = 0;
  int16_t countdown = 0;
  float fadeOutFactor = 0.0f;
  uint8_t fadingIn = 0;
  int16_t counter = 0, limit = 0;
  float fadeInFactor = 0.0f;
  int16_t lastX = 0, lastY = 0;
  float perspectiveScale = 1.0f;     // the person's scale where it stands
  uint8_t scriptPlaced = 0;          // placed by the script or an animation: HIDE leaves it shown
};
struct PersonShadowTable {
  std::array<PersonShadowData, kMaxPersons> p{};
};
extern PersonShadowTable PersonShadows;

// Shadow offsets by direction code, subtracted (times the size factor) from the figure.
struct ShadowOffset {
  int16_t x, y;
};
inline constexpr std::array<ShadowOffset, 8> kWalkingShadowOffsets = {
    {{48, 20}, {60, 15}, {60, 15}, {40, 25}, {50, 19}, {60, 23}, {60, 15}, {45, 21}}};
inline constexpr std::array<ShadowOffset, 8> kStandingShadowOffsets = {
    {{48, 25}, {55, 20}, {60, 15}, {42, 22}, {50, 30}, {65, 23}, {60, 15}, {55, 20}}};
inline constexpr ShadowOffset kSingleShadowOffset = {55, 14};
inline constexpr ShadowOffset kScriptShadowOffset = {60, 15};
inline constexpr float kMaxShadowFactor = 0.99f;
inline constexpr float kSingleShadowReduction = 0.7f;

// ---------------------------------------------------------------- shadows
// The hero's shadow for pose p and facing f at the hero's point (x, y) in slot 0 or 1:
// walk frame wf (-1: the hero's current one), turn row (-1: none) and turn frame tf.
void DrawHeroShadow(int16_t p, int16_t f, int16_t x, int16_t y, uint8_t slot, int16_t wf,
                    int16_t row, int16_t tf);
// A person's shadow for this frame at its shadow point (x, y).
void DrawPersonShadow(int16_t i, int16_t x, int16_t y);
// The single shadow picture at scale s painted into the scene background at (x, y).
void PutHeroShadow(int16_t x, int16_t y, float s);
// A person's shadow at a point and scale chosen by the script.
void ShowPersonShadow(int16_t i, int16_t x, int16_t y, float s);
// The extra shadow (the single shadow picture) at a point and scale.
void ShowExtraShadow(int16_t slot, int16_t x, int16_t y, float s);

// Replaces the Picture16 (which must hold its header's pixels) by itself blended at
// level / 32 over the scene behind it at (x, y): the background and the objects of depth 0
// and below.
void DrawPictureObject(int16_t level, void* picture, int16_t x, int16_t y);
