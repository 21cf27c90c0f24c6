// The persons (.PCS), faces (.FCC) and dialogue (.DCN) readers, and the element-name list.
//
// Every count and index these files choose is checked against its table before anything
// is written, and every buffer sized from the data is sized from the frames actually read,
// so the drawing code never writes past it.
#include "scene/people.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/pictures.h"
#include "scene/filechecks.h"
#include "scene/scene.h"
#include "scene/walk.h"
#include "shell/names.h"

PersonTable Persons;
FaceTable Faces;
DialogLineTable DialogLines;
AnswerGroupTable AnswerGroups;
ElementListData ElementList;

namespace {

// Picture and frame file names are read through a word buffer of this size.
constexpr size_t kPictureNameSize = sizeof NumberBuffer;
constexpr uint32_t kFrameBufferUnit = 20;  // P is counted in 20-byte units
constexpr const char* kElementListName = "ELEM.LST";

// An optional scene file into the reader: false when it is absent (a negative answer,
// such as no archive open, counts as absent), could not be read, or is empty.
bool OpenSceneText(const char* fileName) {
  if (PakFileExists(GameArchives.scene, fileName) <= 0) return false;
  return LoadSceneText(GameArchives.scene, fileName) > 0;
}

void* CheckedCalloc(uint64_t bytes, const char* fileName) {
  void* block = bytes <= UINT32_MAX ? std::calloc(std::max<uint64_t>(bytes, 1), 1) : nullptr;
  if (!block)
    SceneDataError("Memory allocation error (%s)\nRemove residends or exit from Windows\n",
                   fileName);
  return block;
}

// The name between a section word's first and last characters, which must fit the field.
void StripSectionWord(const char* word, char* name, size_t size, const char* fileName) {
  size_t length = std::strlen(word);
  size_t inner = length >= 2 ? length - 2 : 0;
  if (inner >= size) SceneDataError("Name too long in %s: %s\n", fileName, word);
  std::memcpy(name, word + (length >= 2 ? 1 : 0), inner);
  name[inner] = 0;
}

// A packed picture named by the next word, read whole into a heap block kept in `slot`
// (null when the word is missing at the end of the text or the archive gave up on the
// file). It is kept as stored and unpacked only when drawn, so its header must fit it.
void LoadNamedPicture(const char* fileName, uint8_t*& slot, uint32_t& bytes) {
  slot = nullptr;
  bytes = 0;
  char name[kPictureNameSize] = {};
  NextNameWord(fileName, name);
  if (!name[0]) return;
  uint32_t fileBytes = 0;
  // In the slot before it is checked, so the data-error path frees it with the face.
  slot = LoadSceneFileAlloc(GameArchives.scene, name, 0, nullptr, &fileBytes);
  if (slot) CheckPictureHeader(name, slot, fileBytes, PictureKind::PackedPicture8);
  if (slot) bytes = fileBytes;
}

// The bytes the person's frame buffer needs for this frame: the unpacked Picture8, and
// for a software-scaled person also the shrunk 16-bit picture (at most natural size).
uint64_t FrameBufferNeed(const PersonFrame& frame, uint32_t fileBytes, bool softwareScaled,
                         const char* frameName, const char* fileName) {
  // A header that claims more pixels than its items can give is no picture of this file
  // (and must not size a buffer).
  PackedPicture8 packed;
  if (!ReadReachablePackedPicture(frame.picture, fileBytes, packed))
    SceneDataError("Bad picture %s in %s\n", frameName, fileName);
  uint64_t need = Picture8Bytes(packed.Width, packed.Height);
  if (softwareScaled) need = std::max(need, Picture16Bytes(packed.Width, packed.Height));
  return need;
}

// One direction line's N frames; frames the text no longer holds stay null.
uint64_t ReadDirectionFrames(Person& person, int16_t direction, const char* fileName) {
  uint64_t need = 0;
  for (int16_t f = 0; f < person.framesPerDirection && MoreText(); ++f) {
    char name[kPictureNameSize] = {};
    NextNameWord(fileName, name);
    StrUpper(name);
    PersonFrame& frame = person.frames[direction][f];
    if (frame.picture) {  // a direction listed twice: its newer line wins
      std::free(frame.picture);
      frame = PersonFrame{};
    }
    NextTokenInt(TextReader.buffer, &frame.xAnchor);
    NextTokenInt(TextReader.buffer, &frame.xAnchorMirrored);
    NextTokenInt(TextReader.buffer, &frame.yAnchor);
    if (!name[0]) continue;
    uint32_t fileBytes = 0;
    // Kept in the table before it is checked, so every exit path can free it.
    frame.picture = LoadSceneFileAlloc(GameArchives.scene, name, 0, nullptr, &fileBytes);
    if (!frame.picture) continue;
    if (fileBytes > UINT16_MAX) SceneDataError("Frame too large: %s in %s\n", name, fileName);
    frame.size = uint16_t(fileBytes);
    need = std::max(need, FrameBufferNeed(frame, fileBytes, person.softwareScaled != 0, name,
                                          fileName));
  }
  return need;
}

void FreeBlock(uint8_t*& block) {
  std::free(block);
  block = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- persons

void ClearPersons() {
  for (Person& person : Persons.p)
    for (auto& direction : person.frames)
      for (PersonFrame& frame : direction) frame = PersonFrame{};
  Persons.count = 0;
}

void FreePersons() {
  // Every slot, not only the counted ones: a person cut short by a data error holds
  // blocks too.
  for (Person& person : Persons.p) {
    FreeBlock(person.frameBuffer);
    person.frameBufferBytes = 0;
    FreeBlock(person.shadowBuffer);
    person.shadowBufferBytes = 0;
    for (auto& direction : person.frames)
      for (PersonFrame& frame : direction) {
        std::free(frame.picture);
        frame = PersonFrame{};
      }
  }
  Persons.count = 0;
}

void LoadPersons(const char* fileName) {
  FreePersons();
  WalkDepth.horizon = ScenePerspective.horizon;
  if (!OpenSceneText(fileName)) return;

  char word[kReadTextWordSize] = {};
  NextToken(TextReader.buffer, word);
  // The word that ends one person (a section word) starts the next.
  while (MoreText()) {
    CheckSceneLimit(Persons.count, kMaxPersons, "persons", fileName);
    Person& person = Persons.p[Persons.count];
    person = Person{};
    StripSectionWord(word, person.name, sizeof person.name, fileName);

    int16_t units = 0, frames = 0, k = 0, soft = 0;
    NextTokenInt(TextReader.buffer, &units);
    NextTokenInt(TextReader.buffer, &frames);
    if (frames < 0 || frames > kMaxPersonFrames)
      SceneDataError("Bad frame count %d in %s\n", frames, fileName);
    person.framesPerDirection = frames;
    NextTokenInt(TextReader.buffer, &k);
    if (k > 1) {
      person.shadowBufferBytes = 2u * uint32_t(k);
      person.shadow = k == 2 ? 0 : 1;
    } else {
      person.shadowBufferBytes = kDefaultShadowBytes;
      person.shadow = uint8_t(k);
    }
    person.shadowBuffer =
        static_cast<uint8_t*>(CheckedCalloc(person.shadowBufferBytes, fileName));
    NextTokenFloat(TextReader.buffer, &person.ownScale);
    NextTokenInt(TextReader.buffer, &soft);
    person.softwareScaled = uint8_t(soft);
    person.horizon = ScenePerspective.horizon;

    uint64_t need = uint64_t(std::max<int16_t>(units, 0)) * kFrameBufferUnit;
    while (MoreText()) {
      int32_t at = TextReader.cursor;
      NextToken(TextReader.buffer, word);
      if (word[0] == '[') break;
      TextReader.cursor = at;  // the same word again, read as a number
      int16_t direction = 0;
      NextTokenInt(TextReader.buffer, &direction);
      if (direction < 0 || direction >= kPersonDirections)
        SceneDataError("Bad direction %d in %s\n", direction, fileName);
      need = std::max(need, ReadDirectionFrames(person, direction, fileName));
    }
    person.frameBuffer = static_cast<uint8_t*>(CheckedCalloc(need, fileName));
    person.frameBufferBytes = uint32_t(need);
    ++Persons.count;
  }
}

// ---------------------------------------------------------------- faces

void FreeFaces() {
  // Every scene slot: a face cut short by a data error holds blocks too.
  for (int16_t i = kFirstSceneFace; i < kMaxFaces; ++i) {
    Face& face = Faces.f[i];
    FreeBlock(face.picture);
    for (uint8_t*& eye : face.eyes) FreeBlock(eye);
    for (uint8_t*& mouth : face.mouths) FreeBlock(mouth);
  }
  Faces.count = kFirstSceneFace;
}

void LoadFaces(const char* fileName) {
  FreeFaces();
  if (!OpenSceneText(fileName)) return;

  char word[kReadTextWordSize] = {};
  while (MoreText()) {
    NextToken(TextReader.buffer, word);
    if (!MoreText()) break;  // a last lone word
    CheckSceneLimit(Faces.count, kMaxFaces, "faces", fileName);
    Face& face = Faces.f[Faces.count];
    face = Face{};
    StripSectionWord(word, face.name, sizeof face.name, fileName);
    LoadNamedPicture(fileName, face.picture, face.pictureBytes);
    NextTokenInt(TextReader.buffer, &face.eyeX);
    NextTokenInt(TextReader.buffer, &face.eyeY);
    for (size_t i = 0; i < face.eyes.size(); ++i)
      LoadNamedPicture(fileName, face.eyes[i], face.eyeBytes[i]);
    NextTokenInt(TextReader.buffer, &face.mouthX);
    NextTokenInt(TextReader.buffer, &face.mouthY);
    for (size_t i = 0; i < face.mouths.size(); ++i)
      LoadNamedPicture(fileName, face.mouths[i], face.mouthBytes[i]);
    ++Faces.count;
  }
}

// ---------------------------------------------------------------- dialogue

namespace {

// Text, subtitle width and voice of one line; "_" stands for a blank. The text is cut at
// the field, in groups as in single lines.
void ReadDialogLine(DialogLine& line, int16_t id, const char* fileName) {
  line = DialogLine{};
  NextToken(TextReader.buffer, line.text);
  ReplaceCharBySpace(line.text, '_');
  NextTokenInt(TextReader.buffer, &line.width);
  NextNameWord(fileName, line.voice);
  line.id = id;
  line.used = 0;
}

}  // namespace

void LoadDialogLines(const char* fileName) {
  // The whole table is cleared: a missed look-up answers line 0, which must never show a
  // line of an earlier scene.
  for (DialogLine& line : DialogLines.l) line = DialogLine{};
  DialogLines.count = 0;
  for (AnswerGroup& group : AnswerGroups.g) group = AnswerGroup{};
  AnswerGroups.count = 0;
  if (!OpenSceneText(fileName)) return;

  char word[kPictureNameSize] = {};
  while (MoreText()) {
    int32_t at = TextReader.cursor;
    NextToken(TextReader.buffer, word);
    if (!MoreText()) break;  // a last lone word
    if (word[0] == 'Q' || word[0] == 'R') {
      CheckSceneLimit(AnswerGroups.count, kMaxAnswerGroups, "answer groups", fileName);
      int16_t base = 0, n = 0;
      NextTokenInt(TextReader.buffer, &base);
      NextTokenInt(TextReader.buffer, &n);
      if (n < 0) SceneDataError("Bad line count %d in %s\n", n, fileName);
      if (n > kMaxDialogLines - DialogLines.count)
        SceneDataError("Too many %s in %s\n", "dialogue lines", fileName);
      AnswerGroup& group = AnswerGroups.g[AnswerGroups.count];
      group.baseId = base;
      group.count = n;
      group.firstIndex = DialogLines.count;
      for (int16_t i = 0; i < n; ++i)
        ReadDialogLine(DialogLines.l[DialogLines.count + i], int16_t(base + i), fileName);
      DialogLines.count = int16_t(DialogLines.count + n);
      ++AnswerGroups.count;
    } else {
      CheckSceneLimit(DialogLines.count, kMaxDialogLines, "dialogue lines", fileName);
      TextReader.cursor = at;  // the same word again, read as the id
      int16_t id = 0;
      NextTokenInt(TextReader.buffer, &id);
      ReadDialogLine(DialogLines.l[DialogLines.count], id, fileName);
      ++DialogLines.count;
    }
  }
}

// ---------------------------------------------------------------- element names

void LoadElementList() {
  ElementList.length = 0;
  int64_t size = GetPakFileSize(GameArchives.interface, kElementListName);
  if (size < 0) return;
  if (size > int64_t(ElementList.text.size()))
    SceneDataError("File too large: %s\n", kElementListName);
  if (LoadPakFile(GameArchives.interface, kElementListName, ElementList.text.data(),
                  uint32_t(size)) < 0)
    return;
  ElementList.length = int32_t(size);
}

namespace {

// Words of the element list, by their own cursor: the shared reader may be in the middle
// of a scene file.
struct ListWord {
  const char* start = nullptr;
  size_t size = 0;
};

bool NextListWord(int32_t& cursor, ListWord& out) {
  const char* text = ElementList.text.data();
  int32_t end = std::clamp<int32_t>(ElementList.length, 0, int32_t(ElementList.text.size()));
  auto separator = [&](int32_t i) { return static_cast<unsigned char>(text[i]) <= 32; };
  while (cursor < end && separator(cursor)) ++cursor;
  if (cursor >= end) return false;
  int32_t start = cursor;
  while (cursor < end && !separator(cursor)) ++cursor;
  out = {text + start, size_t(cursor - start)};
  return true;
}

}  // namespace

void GetElementName(const char* key, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  size_t keyLength = key ? std::strlen(key) : 0;
  int32_t cursor = 0;
  ListWord ignored, display, candidate;
  while (NextListWord(cursor, ignored) && NextListWord(cursor, display) &&
         NextListWord(cursor, candidate)) {
    if (candidate.size != keyLength || std::memcmp(candidate.start, key, keyLength) != 0)
      continue;
    size_t n = std::min(display.size, outSize - 1);
    std::memcpy(out, display.start, n);
    out[n] = 0;
    ReplaceCharBySpace(out, '_');
    return;
  }
  CopyText(out, outSize, "???");
}
