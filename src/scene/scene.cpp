// The scene loader: the .CCG reader with its element table and view values, the screen
// objects made from the elements, and LoadScene, which reads the other scene files in
// their fixed order and compiles the script last.
#include "scene/scene.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/filechecks.h"
#include "scene/people.h"
#include "scene/scenefiles.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "shell/bytes.h"
#include "shell/names.h"

SceneElementTable SceneElements;
FilmElementTable FilmElements;
SceneViewData SceneView;
ScenePerspectiveData ScenePerspective;
SceneLightTable SceneLights;
SceneFileNamesData SceneFileNames;
std::array<uint16_t, 6> SubtitleColours = {0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0001, 0xF7F8};

namespace {

using DisplayLock = std::lock_guard<std::recursive_mutex>;

constexpr int16_t kKindPacked = 8;
constexpr int16_t kKindPackedHidden = -8;  // stored as a fixed picture, hidden at start
constexpr int16_t kKindFixed = 16;
constexpr int16_t kSceneHeight = 480;
constexpr int16_t kPointerParkY = 500;  // below the screen while the scene loads
constexpr size_t kSceneNameMin = 5;     // "X.CCG"
// Room after the pixel bytes of an unpacked element picture: the 260-byte header and a few
// bytes that the drawing code may read past the last pixel.
constexpr uint64_t kPackedElementExtra = 268;
constexpr uint64_t kHiddenElementExtra = 264;

int16_t ElementCount() {
  return std::clamp<int16_t>(SceneElements.count, 0, kMaxSceneElements);
}

bool IsSectionWord(const char* word) { return word[0] == '['; }

[[noreturn]] void OutOfMemory(const char* name) {
  SceneDataError("Memory allocation error (%s)\nRemove residends or exit from Windows\n", name);
}

// The zeroed tail of a block grown from `have` to `bytes`; null when it cannot be had (the
// old block is then still valid).
uint8_t* GrowBlock(uint8_t* block, uint32_t have, uint32_t bytes) {
  auto* grown = static_cast<uint8_t*>(std::realloc(block, bytes));
  if (grown && bytes > have) std::memset(grown + have, 0, bytes - have);
  return grown;
}

// The next film element's record, holding the placeholder picture. The record may have
// been grown for an earlier scene's frames; it is wiped so none of them shows.
uint8_t* TakeFilmRecord(const char* file, uint32_t* bytes) {
  CheckSceneLimit(FilmElements.count, kMaxFilmElements, "film elements", file);
  FilmElementRecord& r = FilmElements.r[static_cast<size_t>(FilmElements.count++)];
  if (!r.picture || r.bytes < kFilmElementPlaceholderSize) {
    std::free(r.picture);
    r.bytes = 0;
    r.picture = static_cast<uint8_t*>(std::calloc(kFilmElementPlaceholderSize, 1));
    if (!r.picture) OutOfMemory(file);
    r.bytes = kFilmElementPlaceholderSize;
  }
  std::memset(r.picture, 0, r.bytes);
  StoreLe16(r.picture, 4);
  StoreLe16(r.picture + 2, 1);
  *bytes = r.bytes;
  return r.picture;
}

// A packed element picture, unpacked into a new block; null when the archive layer gave up
// on the file. A -8 element is drawn as a 16-bit picture of the same size, so its block
// holds that too.
uint8_t* ReadPackedElement(const char* name, const char* file, bool hidden, uint32_t* bytesOut) {
  const int64_t size = GetPakFileSize(GameArchives.scene, name);
  if (size < 0) return nullptr;
  if (size > int64_t{kStagingBufferSize})
    SceneDataError("Picture too large: %s in %s\n", name, file);
  if (LoadPakFile(GameArchives.scene, name, StagingBuffer.data(), kStagingBufferSize) < 0)
    return nullptr;
  // A header asking for more pixels than its items give cannot be unpacked, and must not
  // make the block huge either.
  PackedPicture8 packed;
  if (!ReadReachablePackedPicture(StagingBuffer.data(), size_t(size), packed))
    SceneDataError("Bad picture %s in %s\n", name, file);
  const uint64_t pixels = uint64_t(packed.Width) * packed.Height;
  uint64_t bytes = pixels / 2 * 2 + (hidden ? kHiddenElementExtra : kPackedElementExtra);
  if (hidden) bytes = std::max(bytes, Picture16Bytes(packed.Width, packed.Height));
  bytes = std::max(bytes, Picture8Bytes(packed.Width, packed.Height));
  auto* block = static_cast<uint8_t*>(std::calloc(size_t(bytes), 1));
  if (!block) OutOfMemory(name);
  if (!UnpackPicture(StagingBuffer.data(), size_t(size), block, size_t(bytes))) {
    std::free(block);
    SceneDataError("Bad picture %s in %s\n", name, file);
  }
  *bytesOut = uint32_t(bytes);
  return block;
}

// A 16-bit element picture read whole; null when the archive layer gave up on the file.
uint8_t* ReadFixedElement(const char* name, const char* file, uint32_t* bytesOut) {
  uint32_t fileBytes = 0;
  uint8_t* block = LoadSceneFileAlloc(GameArchives.scene, name, 0, bytesOut, &fileBytes);
  if (!block) return nullptr;
  Picture16 picture;
  if (!ReadPicture16(block, fileBytes, picture)) {
    std::free(block);
    SceneDataError("Bad picture %s in %s\n", name, file);
  }
  return block;
}

// One entry after its name: kind, picture, place, scales and outline.
void ReadEntry(SceneElement& e, const char* file, bool filmRule) {
  const char* text = TextReader.buffer;
  int16_t kind = 0;
  NextTokenInt(text, &kind);
  e.kind = kind;
  e.hiddenAtStart = e.filmElement = e.animated = 0;
  switch (kind) {
    case kKindPacked:
      e.picture = ReadPackedElement(e.name, file, false, &e.pictureBytes);
      break;
    case kKindPackedHidden:
      e.picture = ReadPackedElement(e.name, file, true, &e.pictureBytes);
      e.kind = kKindFixed;
      e.hiddenAtStart = 1;
      break;
    case kKindFixed:
      if (filmRule && std::strncmp(e.name, "FLX", 3) == 0) {
        e.filmElement = 1;
        e.picture = TakeFilmRecord(file, &e.pictureBytes);
      } else {
        e.picture = ReadFixedElement(e.name, file, &e.pictureBytes);
      }
      break;
    default:  // no picture of its own: the element shows nothing
      break;
  }
  if (!e.picture) e.pictureBytes = 0;
  NextTokenInt(text, &e.x);
  NextTokenInt(text, &e.y);
  NextTokenFloat(text, &e.scale);
  NextTokenFloat(text, &e.unused);
  for (PathPoint& c : e.corner) {
    NextTokenInt(text, &c.x);
    NextTokenInt(text, &c.y);
  }
  if (e.filmElement) e.corner = {};
  // The renderer takes a scale of exactly 16.0 for a fixed picture, so a packed element
  // given that scale is drawn as 16-bit pixels: its block must hold them.
  if (e.kind == kKindPacked && e.scale == kKeepScale && e.picture) {
    const uint64_t need = Picture16Bytes(Le16(e.picture), Le16(e.picture + 2));
    if (need > e.pictureBytes) {
      uint8_t* grown = GrowBlock(e.picture, e.pictureBytes, uint32_t(need));
      if (!grown) OutOfMemory(e.name);
      e.picture = grown;
      e.pictureBytes = uint32_t(need);
    }
  }
}

// The entries of the section the cursor stands in, appended to the element table. A name
// with nothing after it is not stored (there is nothing to read for it).
void ReadEntries(const char* file, bool filmRule) {
  char word[kReadTextWordSize];
  while (MoreText()) {
    word[0] = 0;
    NextToken(TextReader.buffer, word);
    if (IsSectionWord(word) || !MoreText()) break;
    const size_t length = std::strlen(word);
    if (length >= kElementNameSize) SceneDataError("Name too long in %s: %s\n", file, word);
    CheckSceneLimit(SceneElements.count, kMaxSceneElements, "elements", file);
    SceneElement& e = SceneElements.e[static_cast<size_t>(SceneElements.count)];
    e = SceneElement{};
    StrUpper(word);
    std::memcpy(e.name, word, length + 1);
    // Counted before its picture is read, so the table owns the block from the start.
    ++SceneElements.count;
    ReadEntry(e, file, filmRule);
  }
}

// The background into its region, checked against the region and its own header first. A
// background the archive layer gave up on is black, so no earlier scene's one shows.
void ReadBackground(const char* name, const char* file) {
  uint8_t* region = SceneRegions.background;
  const uint32_t capacity = SceneRegions.backgroundCapacity;
  const int64_t size = GetPakFileSize(GameArchives.scene, name);
  if (size > int64_t{capacity}) SceneDataError("Background too large: %s in %s\n", name, file);
  if (size < 0 || LoadPakFile(GameArchives.scene, name, region, capacity) < 0) {
    const uint16_t w = uint16_t(SceneView.sceneWidth);
    const bool fits = Picture16Bytes(w, kSceneHeight) <= capacity;
    std::memset(region, 0, fits ? size_t(Picture16Bytes(w, kSceneHeight)) : kPicture16HeaderBytes);
    StoreLe16(region, fits ? w : 0);
    StoreLe16(region + 2, fits ? kSceneHeight : 0);
    return;
  }
  Picture16 picture;
  if (!ReadPicture16(region, size_t(size), picture))
    SceneDataError("Bad background %s in %s\n", name, file);
}

void ReadGraphicsSection(const char* file) {
  const char* text = TextReader.buffer;
  char background[kPakNameSize] = {};
  NextNameWord(file, background);
  SceneView.wide = 0;
  SceneView.sceneWidth = kNarrowSceneWidth;
  SceneView.clipLeft = SceneView.clipTop = 0;
  SceneView.clipBottom = kSceneHeight;
  SceneView.minScroll = 0;
  SceneView.maxScroll = kMaxScroll;
  SceneView.startScroll = 0;

  const size_t length = std::strlen(background);
  if (length > 0 && background[length - 1] == '+') {
    background[length - 1] = 0;
    SceneView.wide = 1;
    SceneView.sceneWidth = kWideSceneWidth;
    int16_t word = 0;
    NextTokenInt(text, &word);
    const uint16_t start = uint16_t(word);
    SceneView.startScroll = start > kMaxScroll ? uint16_t(kMaxScroll) : uint16_t(start & ~3u);
  }

  ReadBackground(background, file);

  if (SceneView.wide) {
    const int16_t max = int16_t(int32_t{Le16(SceneRegions.background)} - kNarrowSceneWidth);
    SceneView.maxScroll = max > kMaxScroll ? kMaxScroll : int16_t(max / 4 * 4);
    // A background narrower than its start scroll needs: the view stays on the picture.
    const int32_t highest = std::max<int32_t>(SceneView.maxScroll, SceneView.minScroll);
    if (SceneView.startScroll > highest) SceneView.startScroll = uint16_t(highest);
  }

  ReadEntries(file, true);
}

void ReadLights(const char* file) {
  const char* text = TextReader.buffer;
  char word[kReadTextWordSize];
  SceneLights.count = 0;
  while (MoreText()) {
    const int32_t at = TextReader.cursor;
    word[0] = 0;
    NextToken(text, word);
    if (IsSectionWord(word)) break;
    TextReader.cursor = at;  // read again as a number
    CheckSceneLimit(SceneLights.count, kMaxSceneLights, "lights", file);
    PathPoint p{0, 0};
    NextTokenInt(text, &p.x);
    NextTokenInt(text, &p.y);
    SceneLights.p[static_cast<size_t>(SceneLights.count++)] = p;
  }
}

void ReadWalkFloor(const char* file) {
  const char* text = TextReader.buffer;
  int16_t n = 0;
  NextTokenInt(text, &n);
  CheckSceneLimit(n, kMaxWalkTriangles + 1, "walk triangles", file);
  if (n < 0) n = 0;
  for (int16_t i = 0; i < n; ++i) {
    // Values the text no longer holds are 0, never an earlier scene's.
    WalkTriangle& t = WalkTriangles.t[static_cast<size_t>(i)];
    t = WalkTriangle{};
    for (int16_t* v : {&t.x0, &t.y0, &t.x1, &t.y1, &t.x2, &t.y2}) NextTokenInt(text, v);
  }
  WalkTriangles.count = n;
}

}  // namespace

bool GrowElementPicture(int16_t index, uint32_t bytes) {
  if (index < 0 || index >= ElementCount()) return false;
  SceneElement& e = SceneElements.e[static_cast<size_t>(index)];
  FilmElementRecord* record = nullptr;
  if (e.filmElement) {
    for (FilmElementRecord& r : FilmElements.r)
      if (r.picture && r.picture == e.picture) record = &r;
    if (!record) return false;
  }
  const uint32_t have = record ? record->bytes : (e.picture ? e.pictureBytes : 0);
  if (bytes <= have && (e.picture || bytes == 0)) return true;
  // The element's screen object draws from the block, so it follows the block under the
  // renderer's lock.
  DisplayLock lock(DisplayMutex());
  uint8_t* old = e.picture;
  uint8_t* grown = GrowBlock(old, have, bytes);
  if (!grown) return false;
  const int16_t object = old ? FindSprite(e.objectId) : int16_t(-1);
  if (object >= 0) {
    ScreenObject& o = ScreenObjectList.Objects[static_cast<size_t>(object)];
    if (o.Image == old) o.Image = grown;
  }
  e.picture = grown;
  e.pictureBytes = bytes;
  if (record) {
    record->picture = grown;
    record->bytes = bytes;
  }
  return true;
}

bool SeekToken(char* word) {
  StrUpper(word);
  TextReader.cursor = 0;
  char read[kReadTextWordSize];
  while (MoreText()) {
    read[0] = 0;
    NextToken(TextReader.buffer, read);
    StrUpper(read);
    if (std::strcmp(read, word) == 0) return MoreText();
  }
  return false;
}

void FreeSceneElementPictures() {
  // Every slot, not only the counted ones: a read cut short by a data error leaves blocks
  // past the count too.
  for (SceneElement& e : SceneElements.e) {
    if (!e.filmElement) std::free(e.picture);
    e.picture = nullptr;
    e.pictureBytes = 0;
    std::free(e.blendedPicture);
    e.blendedPicture = nullptr;
    e.blendedPictureBytes = 0;
  }
  SceneElements.count = 0;
}

void ClearSceneElements() { SceneElements.count = 0; }

void ParseSceneDescription(const char* name) {
  EnsureSceneRegions();
  FreeSceneElementPictures();
  PlayState.scrollRequest = 0;
  FilmElements.count = 0;

  const int32_t length = LoadSceneText(GameArchives.scene, name);
  // A file the archive layer gave up on leaves nothing to read either.
  if (length <= 0) SceneDataError("Error dlugosci: %s \n", name);

  char graphics[] = "[grafiki]";
  if (!SeekToken(graphics)) SceneDataError("NO [graphisc] SECTION %s\n", name);
  ReadGraphicsSection(name);

  char elements[] = "[elementy]";
  if (SeekToken(elements)) ReadEntries(name, false);

  const char* text = TextReader.buffer;
  char perspective[] = "[perspektywa]";
  if (SeekToken(perspective)) {
    NextTokenInt(text, &ScenePerspective.first);
    NextTokenInt(text, &ScenePerspective.horizon);
    NextTokenInt(text, &ScenePerspective.baseY);
    NextTokenFloat(text, &ScenePerspective.factor);
  }

  char lights[] = "[swiatlo]";
  if (SeekToken(lights)) ReadLights(name);

  char floor[] = "[obszar_chodu]";
  if (SeekToken(floor)) ReadWalkFloor(name);
  UpdateWalkTriangleRanges();

  char colours[] = "[kolor_liter]";
  if (SeekToken(colours)) {
    for (uint16_t& c : SubtitleColours) {
      int16_t v = int16_t(c);
      NextTokenInt(text, &v);
      c = uint16_t(v);
    }
  }
}

void CreateSceneObjects() {
  for (int16_t i = 0; i < ElementCount(); ++i) {
    SceneElement& e = SceneElements.e[static_cast<size_t>(i)];
    const float scale = e.kind == kKindFixed ? kKeepScale : e.scale;
    e.objectId = AddSprite(e.picture, i, scale, SceneView.clipLeft, SceneView.clipTop,
                           SceneView.sceneWidth, SceneView.clipBottom, 0);
  }
}

void DestroySceneObjects() {
  for (int16_t i = 0; i < ElementCount(); ++i)
    DeleteSprite(SceneElements.e[static_cast<size_t>(i)].objectId);
}

namespace {

void SetPointerOverCapture(uint8_t value) {
  DisplayLock lock(DisplayMutex());
  ScreenObjectList.PointerOverCapture = value;
}

// The pointer off the screen, and the busy pointer off, while the scene is built.
void ParkPointer() {
  BusyPointerVisible = 0;
  MoveSpriteAlt(PointerSprite.objectId, 0, kPointerParkY, PointerSprite.picture, kKeepScale);
  SetPointerOverCapture(0);
}

// Clockwise on the screen (y down): the three turns from corner 0 are all positive. The
// turn back into corner 0 is not asked.
bool TurnsRight(const std::array<PathPoint, 4>& c) {
  return IsLeftOf(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y) &&
         IsLeftOf(c[1].x, c[1].y, c[2].x, c[2].y, c[3].x, c[3].y) &&
         IsLeftOf(c[2].x, c[2].y, c[3].x, c[3].y, c[0].x, c[0].y);
}

// The scene name (checked to fit) with its extension, the last three characters, replaced.
void MakeSceneFileName(char (&out)[kElementNameSize], const char* scene, size_t length,
                       const char* extension) {
  std::memcpy(out, scene, length + 1);
  std::memcpy(out + length - 3, extension, 3);
}

}  // namespace

void LoadScene(char* name) {
  const size_t length = name ? ::strnlen(name, kElementNameSize) : 0;
  // The name comes from scripts too; its extension is rewritten in place below.
  if (length < kSceneNameMin || length >= kElementNameSize)
    SceneDataError("Bad scene name %s\n", name ? name : "(null)");
  EnsureSceneRegions();

  const uint8_t overCapture = ScreenObjectList.PointerOverCapture.load();
  StrUpper(name);
  HeroState.x = 320.0f;
  HeroState.y = 240.0f;
  name[length - 2] = 'C';

  ParseSceneDescription(name);
  {
    DisplayLock lock(DisplayMutex());
    ScreenObjectList.ScreenBackground = SceneRegions.background;
    ScreenObjectList.CompositionBackground = SceneRegions.background;
  }

  for (int16_t i = 0; i < ElementCount(); ++i) {
    SceneElement& e = SceneElements.e[static_cast<size_t>(i)];
    auto& c = e.corner;
    // Parallel diagonals (an all-zero outline among them) give (0, 0).
    LineIntersection(c[0].x, c[0].y, c[2].x, c[2].y, c[1].x, c[1].y, c[3].x, c[3].y, &e.centreX,
                     &e.centreY);
    e.obstacle = !e.filmElement && TurnsRight(c) ? 1 : 0;
  }
  // Consecutive corners of an obstacle never share a coordinate, so no edge of it is
  // exactly vertical or horizontal for the route planner.
  for (int16_t i = 0; i < ElementCount(); ++i) {
    SceneElement& e = SceneElements.e[static_cast<size_t>(i)];
    if (!e.obstacle) continue;
    auto& c = e.corner;
    for (int k = 0; k < 4; ++k)
      if (c[size_t(k)].x == c[size_t((k + 1) & 3)].x)
        c[size_t((k + 1) & 3)].x = int16_t(c[size_t((k + 1) & 3)].x + 1);
    for (int k = 0; k < 4; ++k)
      if (c[size_t(k)].y == c[size_t((k + 1) & 3)].y)
        c[size_t((k + 1) & 3)].y = int16_t(c[size_t((k + 1) & 3)].y + 1);
  }

  ParkPointer();
  CreateSceneObjects();

  SceneFileNamesData& f = SceneFileNames;
  std::memcpy(f.ccg, name, length + 1);
  MakeSceneFileName(f.dcn, name, length, "DCN");
  MakeSceneFileName(f.fcc, name, length, "FCC");
  MakeSceneFileName(f.pcs, name, length, "PCS");
  MakeSceneFileName(f.ace, name, length, "ACE");
  MakeSceneFileName(f.aci, name, length, "ACI");
  MakeSceneFileName(f.ssd, name, length, "SSD");
  MakeSceneFileName(f.ics, name, length, "ICS");
  MakeSceneFileName(f.fcm, name, length, "FCM");
  MakeSceneFileName(f.mcc, name, length, "MCC");
  LoadDialogLines(f.dcn);
  LoadFaces(f.fcc);
  LoadPersons(f.pcs);
  LoadAreas(f.ace);

  // The busy pointer shows only while the animations load, and only where the caller had
  // it over the frozen screen.
  BusyPointerVisible = 1;
  SetPointerOverCapture(overCapture);
  LoadAnimas(f.aci);
  ParkPointer();

  for (int16_t channel = 1; channel <= 4; ++channel) StopChannel(channel);

  LoadSceneSounds(f.ssd);
  LoadInsertions(f.ics);
  LoadSceneFilms(f.fcm);
  // Last: the compiler resolves names against every table just filled.
  CompileMacros(f.mcc);

  StartSceneMusic(name, SaveJustLoaded);
  SaveJustLoaded = false;  // the saved music starts with the first scene after the load only
  SceneView.scrollPosition = 0;
}
