// The scene loader: the scene picture file (.CCG) with the element table, the view, the
// perspective, the lights, the walk floor and the subtitle colours, and LoadScene, which
// reads every file of a scene in a fixed order and compiles its script last.
//
// Every scene file is outside data: each count and index it chooses is checked against
// its table, and every picture is checked against the region it is read into, before
// anything is written. Going past one is a fatal data error that names the file.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "scene/walk.h"

// ---------------------------------------------------------------- limits
inline constexpr int16_t kMaxSceneElements = 60;
inline constexpr int16_t kMaxFilmElements = 10;
inline constexpr int16_t kMaxSceneLights = 15;
inline constexpr size_t kElementNameSize = 14;          // 13 characters
inline constexpr size_t kStagingBufferSize = 128000;    // packed pictures are read here whole
inline constexpr uint32_t kSceneBackgroundSize = 975364;  // 4 + 1016 x 480 x 2
inline constexpr size_t kFilmElementPlaceholderSize = 14;  // width 4, height 1, ten zeros
inline constexpr int16_t kNarrowSceneWidth = 640;
inline constexpr int16_t kWideSceneWidth = 1016;
inline constexpr int16_t kMaxScroll = 376;

// ---------------------------------------------------------------- archives
// The archives a game has open; the game run set-up opens them. -1 = not open.
struct GameArchivesData {
  int32_t scene = -1;      // ACTION\SCnnn.PHK: every scene file and picture
  int32_t second = -1;     // DATA\SCnnn.PH2: insertion frames
  int32_t interface = -1;  // RESOURCE\RESOURCE.PAK: ELEM.LST and the interface pictures
  int32_t global = -1;     // GLOBAL.PAK: GLOBAL.ICS and GLOBAL.FCM
};
extern GameArchivesData GameArchives;

// ---------------------------------------------------------------- regions
// The fixed regions the loader reads into. They start as the loader's own storage; the
// game run set-up may point them into its arena (same sizes).
struct SceneRegionsData {
  uint8_t* background = nullptr;  // the scene background Picture16
  uint32_t backgroundCapacity = kSceneBackgroundSize;
};
extern SceneRegionsData SceneRegions;
extern std::array<uint8_t, kStagingBufferSize> StagingBuffer;
// Points the background region and the text reader's buffer at the loader's own storage
// where nobody has set them yet.
void EnsureSceneRegions();

// ---------------------------------------------------------------- the element table
struct SceneElement {
  char name[kElementNameSize] = {};
  int16_t kind = 0;  // 8 packed (kept unpacked, drawn scaled) or 16 (natural size)
  int16_t x = 0, y = 0;
  float scale = 1.0f;
  float unused = 0.0f;
  std::array<PathPoint, 4> corner{};  // floor outline, relative to (x, y)
  int16_t centreX = 0, centreY = 0;   // relative; the crossing of the diagonals
  uint8_t obstacle = 0;
  uint8_t* picture = nullptr;  // heap block, or a film-element record
  uint32_t pictureBytes = 0;   // the block's size
  uint16_t objectId = 0;
  uint8_t hiddenAtStart = 0;
  uint8_t filmElement = 0;
  uint8_t animated = 0;
  // The blended copy of a picture this element's object shows (SETPOSITIONEMIX): heap,
  // sized to that picture, freed with the element pictures at the next scene.
  uint8_t* blendedPicture = nullptr;
  uint32_t blendedPictureBytes = 0;
};
struct SceneElementTable {
  std::array<SceneElement, kMaxSceneElements> e{};
  int16_t count = 0;
};
extern SceneElementTable SceneElements;

// The film elements' pictures: a 14-byte placeholder each until the element's frame
// stream is known; then large enough for its frames drawn as 16-bit pictures.
struct FilmElementRecord {
  uint8_t* picture = nullptr;  // heap block, never smaller than the placeholder
  uint32_t bytes = 0;
};
struct FilmElementTable {
  std::array<FilmElementRecord, kMaxFilmElements> r{};
  int16_t count = 0;
};
extern FilmElementTable FilmElements;

// Makes the picture block of element `index` (a film element's record, or a kind -8
// element's block) at least `bytes` long, keeping what it holds; false when the block
// cannot be had (the caller ends with its data error).
bool GrowElementPicture(int16_t index, uint32_t bytes);

// ---------------------------------------------------------------- view values
struct SceneViewData {
  // The 14 ms tick reads the wide flag and the limits while the loader and the scripts
  // change them.
  std::atomic<uint8_t> wide{0};
  int16_t sceneWidth = kNarrowSceneWidth;
  uint16_t startScroll = 0;
  std::atomic<uint16_t> scrollPosition{0};  // the 14 ms tick moves it
  std::atomic<int16_t> minScroll{0};
  std::atomic<int16_t> maxScroll{kMaxScroll};
  // The scroll direction the tick follows is PlayState.scrollRequest (script/gameloop.h).
  int16_t clipLeft = 0, clipTop = 0, clipBottom = 480;
  // Where the scroll walks send the hero (SETPOSSCROLL); an x of -1000 or less is unset.
  PathPoint scrollPointLeft{-1000, -1000}, scrollPointRight{-1000, -1000};
};
extern SceneViewData SceneView;

struct ScenePerspectiveData {
  int16_t first = 320;  // read, not used
  int16_t horizon = 240;
  int16_t baseY = 480;
  float factor = 1.0f;
};
extern ScenePerspectiveData ScenePerspective;

struct SceneLightTable {
  std::array<PathPoint, kMaxSceneLights> p{};
  int16_t count = 0;
};
extern SceneLightTable SceneLights;

// 0: dialogue choices; 4: second colour of every subtitle; 5: plain subtitle text.
extern std::array<uint16_t, 6> SubtitleColours;

// ---------------------------------------------------------------- the hero's place
// The part of the hero's state the loader sets; the hero code adds the rest.
struct HeroStateData {
  float x = 320.0f, y = 240.0f;
};
extern HeroStateData HeroState;

// ---------------------------------------------------------------- the pointer
// The pointer object and picture (set by the game run set-up), and the busy flag that the
// after-present hook and the 14 ms tick read.
struct PointerSpriteData {
  uint16_t objectId = 0;
  std::atomic<const void*> picture{nullptr};  // the 14 ms tick swaps in the busy frames
};
extern PointerSpriteData PointerSprite;
extern std::atomic<uint8_t> BusyPointerVisible;

// The flag a loaded save game raises, so that the scene's music resumes the saved tune.
extern bool SaveJustLoaded;

// ---------------------------------------------------------------- loading
// The names of the current scene's files, each the .CCG name with its extension replaced;
// LoadScene builds them and hands them to the readers.
struct SceneFileNamesData {
  char ccg[kElementNameSize] = {}, dcn[kElementNameSize] = {}, fcc[kElementNameSize] = {},
       pcs[kElementNameSize] = {}, ace[kElementNameSize] = {}, aci[kElementNameSize] = {},
       ssd[kElementNameSize] = {}, ics[kElementNameSize] = {}, fcm[kElementNameSize] = {},
       mcc[kElementNameSize] = {};
};
extern SceneFileNamesData SceneFileNames;

// Loads the scene whose .CCG has that name ("SC001.CCG"); the name is changed in place
// (upper-cased, its second-to-last character made 'C'). A name shorter than "X.CCG" or
// longer than an element name is a fatal data error.
void LoadScene(char* name);
void ParseSceneDescription(const char* name);
void CreateSceneObjects();
void DestroySceneObjects();
void FreeSceneElementPictures();
void ClearSceneElements();

// Upper-cases the word in place and searches it, upper-cased, from the start of the
// reader's text; true when found with text still after it.
bool SeekToken(char* word);

// ---------------------------------------------------------------- reader helpers
// The fatal data error of the scene readers: orderly release, the formatted message on
// standard output, exit code 1.
[[noreturn]] void SceneDataError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends with "Too many <what> in <file>\n" when count has reached limit.
void CheckSceneLimit(int32_t count, int32_t limit, const char* what, const char* file);
// The next word into a name field of `size` bytes; a longer word ends with
// "Name too long in <file>: <word>\n" (cutting it could make two names equal).
void NextNameWord(const char* file, char* dest, size_t size);
template <size_t N>
void NextNameWord(const char* file, char (&dest)[N]) { NextNameWord(file, dest, N); }
// True while the reader's cursor is before the end of its text.
bool MoreText();
// Reads a whole file of the archive into a new heap block of (size / 2) x 2 + 2 bytes,
// at least `minimum` bytes (zero-filled past the file); the block and its size, or null
// when the archive layer gave up on it (its hook has been told). A block that cannot be
// allocated is the data error "Memory allocation error (<name>)\n".
uint8_t* LoadSceneFileAlloc(int32_t archive, const char* name, uint32_t minimum,
                            uint32_t* blockBytes, uint32_t* fileBytes);
// The scene's text file into the reader's buffer, unscrambled: its length (0 empty), or a
// negative archive code (the hook has been told). A file larger than the buffer is a fatal
// data error.
int32_t LoadSceneText(int32_t archive, const char* name);
