// The rest of a scene's files: the clickable areas (.ACE), the element animations and
// shadow point lists (.ACI), the sound list (.SSD), the insertions (.ICS) and the films
// (.FCM), with the global insertion and film that GLOBAL.ICS and GLOBAL.FCM add on request.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/effects.h"

inline constexpr int16_t kMaxAreas = 30;
inline constexpr int16_t kMaxAreaTriangles = 15;
inline constexpr size_t kAreaNameSize = 30;
inline constexpr int16_t kExitNameSlots = 10;
inline constexpr size_t kExitNameSize = 12;
inline constexpr int16_t kMaxAnimas = 60;          // animations and shadow records together
inline constexpr int16_t kMaxShadowRecords = 4;
inline constexpr int16_t kMaxAnimaFrames = 300;
inline constexpr int16_t kMaxTracks = 15;
inline constexpr int16_t kMaxTrackValues = 299;
inline constexpr size_t kAnimaNameSize = 60;
inline constexpr int16_t kMaxSceneSampleCount = 100;
inline constexpr int16_t kMaxInsertions = 60;      // the last slot holds the global one
inline constexpr int16_t kMaxInsertionLines = 1000;
inline constexpr size_t kInsertionNameSize = 30;
inline constexpr size_t kFrameNameSize = 14;
inline constexpr int16_t kMaxFilms = 20;           // the slot after the scene's holds the global one
inline constexpr int16_t kMaxFilmEffects = 20;
inline constexpr int16_t kMaxFilmFrames = 600;
inline constexpr size_t kFilmNameSize = 30;
// The scratch region a packed sample is read into, and the record it unpacks to.
inline constexpr uint32_t kSampleFileRegion = 1000000;
inline constexpr uint32_t kSampleRecordRegion = 1230000;

struct AreaTriangle {
  int16_t x0, y0, x1, y1, x2, y2;
};
struct SceneArea {
  char name[kAreaNameSize] = {};
  int16_t occurrence = 0;
  int16_t triangleCount = 0;
  std::array<AreaTriangle, kMaxAreaTriangles> t{};
  uint8_t pointable = 1;
  uint8_t enabled = 1;
  uint8_t hoverIgnored = 0;  // no handler cursor over it for the pointing verb (IGNOREAREA)
};
struct SceneAreaTable {
  std::array<SceneArea, kMaxAreas> a{};
  int16_t highest = -1;  // count - 1
  std::array<int16_t, kMaxAreas> exits{};
  int16_t exitCount = 0;
};
extern SceneAreaTable SceneAreas;
extern const std::array<std::array<char, kExitNameSize>, kExitNameSlots> ExitAreaNames;

// The pause state of an animation: what STOPANIMA keeps and CONTINUEANIMA restores.
struct AnimaRunState {
  int16_t delay = 0, startDelay = 0, countdown = 0, kind = 0, direction = 1, frame = 0;
  int16_t track = 0, position = 0;
};
// A sound played when the animation reaches a step while on a track.
struct AnimaEffect {
  int16_t track = 0, step = 0, sample = -1, channel = 0, volume = 0;
};
inline constexpr int16_t kMaxAnimaEffects = 30;

struct Anima {
  char name[kAnimaNameSize] = {};
  int16_t element = 0;
  uint16_t objectId = 0;
  int16_t kind = 0;
  uint8_t hiddenAtStart = 0;
  uint8_t filmElement = 0;
  uint8_t* workBuffer = nullptr;  // N x 200 + 2, raised to hold the largest unpacked frame
  uint32_t workBufferBytes = 0;
  int16_t bufferSize = 0;         // N as read
  std::array<uint8_t*, kMaxAnimaFrames> frames{};  // 0: the element's own picture
  std::array<uint32_t, kMaxAnimaFrames> frameBytes{};
  int16_t frameCount = 0;
  std::array<int16_t, kMaxAnimaFrames> dx{}, dy{};
  std::array<std::array<int16_t, kMaxTrackValues>, kMaxTracks> tracks{};
  std::array<int16_t, kMaxTracks> trackLength{};
  int16_t playMode = 3;
  uint16_t tint = 0xFFFF;
  uint8_t flag = 0;

  // Run-time values, set by the animation commands and moved on by the frame step.
  uint8_t running = 0;
  int16_t delay = 0, startDelay = 0;
  int16_t runKind = 0;    // 1, 3, 5 once; 2, 4, 6 repeating; 1-2 frames, 3-4 tracks, 5-6 film
  int16_t direction = 1;  // +1 forward, -1 backward
  int16_t frame = 0;
  int16_t lastDrawn = -1;
  int16_t track = 0, position = 0;
  int16_t ownerMacro = -1;  // the macro that started it, and the run it belongs to
  uint32_t ownerRun = 0;
  uint8_t ownerCounted = 0;  // the start counted as a pending action of the owner
  uint8_t stopAtPosition = 0;
  int16_t stopPosition = 0;
  uint8_t stopAtMark = 0;
  uint8_t markReached = 0;  // the track reached a mark while a stop was pending: it stops on
                            // the mark's frame once that frame is drawn
  AnimaRunState saved;
  std::array<AnimaEffect, kMaxAnimaEffects> effects{};
  int16_t effectCount = 0;
  std::array<int16_t, kMaxAnimaFrames> triggerAt{};  // by film frame: trigger number + 1, 0 none
};

// What an animation's own frames (1 ..) are, by the element it animates, tested in this
// order: the .ACI reader checks and sizes them by it, and the frame step and the animation
// commands draw and play them by it.
enum class AnimaFrameForm : uint8_t {
  Packed,      // kind 8: packed 8-bit pictures, unpacked into the work buffer and drawn scaled
  Mask,        // hidden at start (kind -8 in the file): packed 8-bit masks, unpacked into the
               // work buffer; the scene under one, tinted through it, becomes the element's
               // 16-bit picture
  FilmStream,  // a film element (its name begins "FLX"): frame streams played into the scene
  Picture16,   // otherwise: 16-bit pictures drawn as stored
};
AnimaFrameForm FrameFormOf(int16_t kind, uint8_t hiddenAtStart, uint8_t filmElement);
inline AnimaFrameForm FrameFormOf(const Anima& a) {
  return FrameFormOf(a.kind, a.hiddenAtStart, a.filmElement);
}
struct AnimaTable {
  std::array<Anima, kMaxAnimas> a{};
  std::atomic<int16_t> count{0};  // animations; shadow records follow them (the game tick reads it)
  int16_t shadowCount = 0;
};
extern AnimaTable Animas;

struct SceneSampleTable {
  std::array<SampleName, kMaxSceneSampleCount> name{};
  std::array<uint8_t*, kMaxSceneSampleCount> block{};  // 12-byte header, then samples
  std::array<SoundRecord, kMaxSceneSampleCount> record{};  // views of the blocks
  int16_t count = 0;
  int16_t step1 = -1;  // "KROK1.SND"
  int16_t step2 = -1;  // "KROK2.SND"
};
extern SceneSampleTable SceneSamples;

struct Insertion {
  char name[kInsertionNameSize] = {};
  int16_t firstLine = 0;
  int16_t lineCount = 0;
};
struct InsertionLine {
  char frame[kFrameNameSize] = {};
  int16_t xRight = 0, xLeft = 0, y = 0;
  int16_t shadow1X = 0, shadow1Y = 0, shadow2X = 0, shadow2Y = 0;  // x >= 1000: none
  int16_t effect = -1;
  int16_t effectChannel = 0;
  int16_t effectVolume = 0;
};
struct InsertionTable {
  std::array<Insertion, kMaxInsertions> i{};
  int16_t count = 0;
  std::array<InsertionLine, kMaxInsertionLines + 1> line{};  // one past the last is cleared
  int16_t lineTotal = 0;  // the scene's lines; the global insertion's follow
  char globalEffect[kFrameNameSize] = {};
};
extern InsertionTable Insertions;

struct FilmEffect {
  int16_t frame = -1;  // -1 = free slot
  char sample[kFrameNameSize] = {};
  int16_t channel = 0;
  int16_t sampleIndex = -1;
  uint8_t volume = 0;
};
struct FilmRecord {
  char name[kFilmNameSize] = {};
  uint8_t offsets = 0;
  int16_t delay = 0;
  int16_t firstFrame = 0;
  int16_t frameCount = 0;
  std::array<FilmEffect, kMaxFilmEffects> effects{};
};
struct FilmTable {
  std::array<FilmRecord, kMaxFilms + 1> f{};
  int16_t count = 0;
  std::array<std::array<char, kFrameNameSize>, kMaxFilmFrames> frame{};
  std::array<int16_t, kMaxFilmFrames> dx{}, dy{};
  int16_t frameTotal = 0;
};
extern FilmTable Films;

void LoadAreas(const char* fileName);
bool IsExitAreaName(const char* name);
void LoadAnimas(const char* fileName);
void ClearAnimas();
void FreeAnimas();
void LoadSceneSounds(const char* fileName);
void ClearSceneSounds();
void FreeSceneSounds();
void LoadInsertions(const char* fileName);
void LoadGlobalInsertion(const char* name);
void LoadSceneFilms(const char* fileName);
void LoadFilm(const char* name);
