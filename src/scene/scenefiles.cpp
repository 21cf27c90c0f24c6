// The scene files read after the pictures: clickable areas (.ACE), element animations and
// shadow point lists (.ACI), the sound list (.SSD), insertions (.ICS) and films (.FCM),
// and the one insertion and one film at a time that GLOBAL.ICS and GLOBAL.FCM add.
//
// Every count and index these files choose is checked against its table before anything
// is written, and every file read into a fixed region against that region: a file that
// goes past one ends the game with a data error naming the file.
#include "scene/scenefiles.h"

#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "codecs/codecs.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/filechecks.h"
#include "scene/scene.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/names.h"

SceneAreaTable SceneAreas;
const std::array<std::array<char, kExitNameSize>, kExitNameSlots> ExitAreaNames = {
    {{"LEWO"}, {"PRAWO"}, {"DOL"}, {"TO_IN"}, {"UP"}, {"TO_OUT"}, {}, {}, {}, {}}};
AnimaTable Animas;
SceneSampleTable SceneSamples;
InsertionTable Insertions;
FilmTable Films;

namespace {

using Word = char[kReadTextWordSize];

const char kGlobalInsertionFile[] = "GLOBAL.ICS";
const char kGlobalFilmFile[] = "GLOBAL.FCM";

// Reads the file whole into the text reader when the archive holds it: its length, -1 when
// it is missing, 0 when it is empty or could not be read (the archive's hook has been told).
int32_t LoadOptionalText(int32_t archive, const char* name) {
  if (archive < 0 || PakFileExists(archive, name) <= 0) return -1;
  int32_t length = LoadSceneText(archive, name);
  return length < 0 ? 0 : length;
}

// The next word; false at the end of the text (the word is then empty).
bool NextWord(Word& word) {
  word[0] = 0;
  if (!MoreText()) return false;
  NextToken(TextReader.buffer, word);
  return word[0] != 0;
}

bool NextUpperWord(Word& word) {
  bool got = NextWord(word);
  StrUpper(word);
  return got;
}

int16_t NextInt() {
  int16_t v = 0;
  NextTokenInt(TextReader.buffer, &v);
  return v;
}

// A word read as NextTokenInt reads one: atoi's value saturated to 32 bits, low 16 kept.
int16_t WordInt(const char* word) {
  const char* p = word;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > (int64_t{1} << 32)) v = int64_t{1} << 32;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(int32_t(v)) & 0xFFFFu));
}

// A word into a name field; one that does not fit ends the game (cutting it could make
// two names equal).
void CopyName(const char* file, const char* word, char* dest, size_t size) {
  if (std::strlen(word) >= size) SceneDataError("Name too long in %s: %s\n", file, word);
  CopyText(dest, size, word);
}

// The text between "[" and "]" of a section word (empty when it has no "[").
void BracketName(const char* file, const char* word, char* dest, size_t size) {
  Word inner;
  GetBetween(inner, sizeof inner, word, '[', ']');
  if (std::strlen(inner) >= size) SceneDataError("Name too long in %s: %s\n", file, word);
  CopyText(dest, size, inner);
}

[[noreturn]] void MemoryError(const char* name) {
  SceneDataError("Memory allocation error (%s)\nRemove residends or exit from Windows\n", name);
}

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

std::span<const SampleName> SceneSampleNames() {
  int16_t n = SceneSamples.count;
  if (n < 0) n = 0;
  if (n > kMaxSceneSampleCount) n = kMaxSceneSampleCount;
  return {SceneSamples.name.data(), size_t(n)};
}

}  // namespace

// ---------------------------------------------------------------- areas

bool IsExitAreaName(const char* name) {
  // The empty slots would otherwise make every unnamed area an exit.
  if (!name || !name[0]) return false;
  for (const auto& exit : ExitAreaNames)
    if (exit[0] && std::strncmp(name, exit.data(), kExitNameSize) == 0) return true;
  return false;
}

void LoadAreas(const char* fileName) {
  // No exit may point at an area of the previous scene, whether or not the file is there.
  SceneAreas.highest = -1;
  SceneAreas.exitCount = 0;
  if (LoadOptionalText(GameArchives.scene, fileName) <= 0) return;

  int16_t count = NextInt();
  if (count > kMaxAreas) SceneDataError("Too many areas in %s\n", fileName);
  if (count < 0) count = 0;
  SceneAreas.highest = int16_t(count - 1);

  Word word = {};
  for (int16_t i = 0; i < count; ++i) {
    SceneArea& area = SceneAreas.a[i];
    area = SceneArea{};
    NextWord(word);
    BracketName(fileName, word, area.name, sizeof area.name);
    if (IsExitAreaName(area.name)) SceneAreas.exits[SceneAreas.exitCount++] = i;
    for (int16_t j = 0; j < i; ++j)
      if (std::strcmp(SceneAreas.a[j].name, area.name) == 0) ++area.occurrence;
    int16_t triangles = NextInt();
    if (triangles > kMaxAreaTriangles)
      SceneDataError("Too many triangles in %s (area %s)\n", fileName, area.name);
    if (triangles < 0) triangles = 0;
    area.triangleCount = triangles;
    for (int16_t t = 0; t < triangles; ++t) {
      AreaTriangle& tr = area.t[t];
      tr.x0 = NextInt();
      tr.y0 = NextInt();
      tr.x1 = NextInt();
      tr.y1 = NextInt();
      tr.x2 = NextInt();
      tr.y2 = NextInt();
    }
  }
}

// ---------------------------------------------------------------- animations

void ClearAnimas() {
  for (Anima& a : Animas.a) {
    a.frames.fill(nullptr);
    a.frameBytes.fill(0);
    a.workBuffer = nullptr;
    a.workBufferBytes = 0;
  }
  Animas.count = 0;
  Animas.shadowCount = 0;
}

AnimaFrameForm FrameFormOf(int16_t kind, uint8_t hiddenAtStart, uint8_t filmElement) {
  if (kind == 8) return AnimaFrameForm::Packed;
  if (hiddenAtStart) return AnimaFrameForm::Mask;
  if (filmElement) return AnimaFrameForm::FilmStream;
  return AnimaFrameForm::Picture16;
}

void FreeAnimas() {
  // Every record, not only the counted ones: a load that ended half-way may have left
  // frames in the record it was filling.
  for (Anima& a : Animas.a) {
    for (int16_t f = 1; f < kMaxAnimaFrames; ++f) {
      std::free(a.frames[f]);
      a.frames[f] = nullptr;
      a.frameBytes[f] = 0;
    }
    std::free(a.workBuffer);
    a.workBuffer = nullptr;
    a.workBufferBytes = 0;
  }
  Animas.count = 0;
  Animas.shadowCount = 0;
}

namespace {

// One animation of element e into the next record; the cursor stands after its section
// word.
void ReadAnimation(const char* file, int16_t e) {
  CheckSceneLimit(Animas.count, kMaxAnimas, "animations", file);
  SceneElement& element = SceneElements.e[e];
  Anima& a = Animas.a[Animas.count];
  a = Anima{};
  element.animated = 1;
  CopyText(a.name, element.name);
  a.element = e;
  a.objectId = element.objectId;
  a.kind = element.kind;
  a.hiddenAtStart = element.hiddenAtStart;
  a.filmElement = StartsWith(element.name, "FLX") ? 1 : 0;
  a.frameCount = 1;
  a.bufferSize = NextInt();

  // Sizes the frames need: the unpacked form of a packed frame or mask for the work buffer,
  // and a whole 16-bit picture for an element whose own block the frame steps draw into.
  const int32_t asRead = int32_t(a.bufferSize) * 200 + 2;
  uint64_t workBytes = asRead > 2 ? uint64_t(asRead) : 2;
  uint64_t elementBytes = 0;
  const AnimaFrameForm form = FrameFormOf(a);

  Word word = {};
  while (NextWord(word)) {
    if (word[0] == '[') break;
    if (std::strcmp(word, "REC") == 0) {
      // Groups of tracks; a group is always followed by a frame line.
      int16_t t = 0;
      bool more = true;
      for (;;) {
        CheckSceneLimit(t, kMaxTracks, "tracks", file);
        while ((more = NextWord(word)) && std::strcmp(word, "END") != 0) {
          int16_t& length = a.trackLength[t];
          if (length >= kMaxTrackValues) SceneDataError("Too many positions in %d REC section\n", t);
          int32_t v = WordInt(word);
          if (length == 0 && v < 0) v = -v;
          a.tracks[t][length++] = int16_t(v);
        }
        if (!more || !NextWord(word)) {
          more = false;
          break;
        }
        if (std::strcmp(word, "REC") != 0) break;
        ++t;
      }
      if (!more) break;
    }

    // A frame line: the file, then its offsets.
    char name[kFrameNameSize];
    CopyName(file, word, name, sizeof name);
    int16_t dx = NextInt();
    int16_t dy = NextInt();
    CheckSceneLimit(a.frameCount, kMaxAnimaFrames, "frames", file);
    uint32_t blockBytes = 0, fileBytes = 0;
    uint8_t* block = LoadSceneFileAlloc(GameArchives.scene, name, 0, &blockBytes, &fileBytes);
    if (!block) continue;  // the archive's hook has had its say; the frame is left out
    int16_t f = a.frameCount;
    a.frames[f] = block;
    a.frameBytes[f] = blockBytes;
    a.dx[f] = dx;
    a.dy[f] = dy;
    a.frameCount = int16_t(f + 1);

    switch (form) {
      case AnimaFrameForm::FilmStream: {
        // The film's frames are composed into the composition picture, so a stream larger
        // than that picture is none this element can show (and must not size its block).
        FlxStream stream;
        if (!ReadFlxStream(block, fileBytes, stream))
          SceneDataError("Bad frame stream %s in %s\n", name, file);
        if (stream.Width == 0 || stream.Height == 0)
          SceneDataError("Bad picture %s in %s\n", name, file);
        if (stream.Width > kBackBufferWidth || stream.Height > kBackBufferHeight)
          SceneDataError("Picture too large: %s in %s\n", name, file);
        uint64_t need = Picture16Bytes(stream.Width, stream.Height);
        if (need > elementBytes) elementBytes = need;
        break;
      }
      case AnimaFrameForm::Packed:
      case AnimaFrameForm::Mask: {
        // Unpacked once here, so a frame whose runs end before its pixels do stops the
        // load with its name rather than drawing nothing later.
        PackedPicture8 packed;
        if (!ReadReachablePackedPicture(block, fileBytes, packed))
          SceneDataError("Bad picture %s in %s\n", name, file);
        const uint64_t need = Picture8Bytes(packed.Width, packed.Height);
        std::vector<uint8_t> unpacked(size_t(need), 0);
        if (!UnpackPicture(block, fileBytes, unpacked.data(), unpacked.size()))
          SceneDataError("Bad picture %s in %s\n", name, file);
        if (need > workBytes) workBytes = need;
        // The scene under a mask is composed into the element's own block.
        if (form == AnimaFrameForm::Mask) {
          if (packed.Width > kBackBufferWidth || packed.Height > kBackBufferHeight)
            SceneDataError("Picture too large: %s in %s\n", name, file);
          const uint64_t picture = Picture16Bytes(packed.Width, packed.Height);
          if (picture > elementBytes) elementBytes = picture;
        }
        break;
      }
      case AnimaFrameForm::Picture16: {
        Picture16 picture;
        if (!ReadPicture16(block, fileBytes, picture))
          SceneDataError("Bad picture %s in %s\n", name, file);
        break;
      }
    }
  }

  if (elementBytes > 0 &&
      (elementBytes > UINT32_MAX || !GrowElementPicture(e, uint32_t(elementBytes))))
    MemoryError(element.name);
  // The element's block may have moved.
  a.frames[0] = element.picture;
  a.frameBytes[0] = element.pictureBytes;

  if (workBytes > UINT32_MAX) MemoryError(file);
  a.workBuffer = static_cast<uint8_t*>(std::calloc(size_t(workBytes), 1));
  if (!a.workBuffer) MemoryError(file);
  a.workBufferBytes = uint32_t(workBytes);
  ++Animas.count;
}

void ReadShadowList(const char* file, int16_t n) {
  int16_t index = int16_t(Animas.count + Animas.shadowCount);
  CheckSceneLimit(index, kMaxAnimas, "animations", file);
  Anima& a = Animas.a[index];
  a = Anima{};
  char name[] = "SHAD0";
  name[4] = char('0' + n);
  CopyText(a.name, name);
  int16_t points = 0;
  Word word = {};
  while (NextWord(word) && word[0] != '[') {
    CheckSceneLimit(points, kMaxAnimaFrames, "shadow points", file);
    a.dx[points] = WordInt(word);
    a.dy[points] = NextInt();
    ++points;
  }
  a.frameCount = points;
  ++Animas.shadowCount;
}

}  // namespace

void LoadAnimas(const char* fileName) {
  FreeAnimas();
  if (LoadOptionalText(GameArchives.scene, fileName) <= 0) return;

  int16_t elements = SceneElements.count;
  if (elements > kMaxSceneElements) elements = kMaxSceneElements;
  for (int16_t e = 0; e < elements; ++e) {
    char section[kElementNameSize + 2] = "[";
    AppendText(section, SceneElements.e[e].name);
    AppendText(section, "]");
    if (SeekToken(section)) ReadAnimation(fileName, e);
  }

  Animas.shadowCount = 0;
  for (int16_t n = 0; n < kMaxShadowRecords; ++n) {
    char section[] = "[SHAD0]";
    section[5] = char('0' + n);
    if (SeekToken(section)) ReadShadowList(fileName, n);
  }
}

// ---------------------------------------------------------------- sounds

void ClearSceneSounds() {
  SceneSamples.block.fill(nullptr);
  SceneSamples.record.fill(SoundRecord{});
  SceneSamples.count = 0;
}

void FreeSceneSounds() {
  for (int16_t i = 0; i < kMaxSceneSampleCount; ++i) {
    std::free(SceneSamples.block[i]);
    SceneSamples.block[i] = nullptr;
    SceneSamples.record[i] = SoundRecord{};
    SceneSamples.name[i] = SampleName{};
  }
  SceneSamples.count = 0;
}

namespace {

// The packed file is read into a scratch region and unpacked into a staging record, both
// allocated once and kept for the next scene.
uint8_t* SampleFileRegion() {
  static uint8_t* region = nullptr;
  if (!region) region = static_cast<uint8_t*>(std::malloc(kSampleFileRegion));
  if (!region) MemoryError("sample file region");
  return region;
}

uint8_t* SampleRecordRegion() {
  static uint8_t* region = nullptr;
  if (!region) region = static_cast<uint8_t*>(std::malloc(kSampleRecordRegion));
  if (!region) MemoryError("sample record region");
  return region;
}

// Sample i from the packed file; nothing when the archive cannot give it (its hook has
// been told), so the name stays with an empty record.
void ReadSample(const char* file, int16_t i, const char* packedName) {
  int64_t size = GetPakFileSize(GameArchives.scene, packedName);
  if (size < 0) return;
  if (size > kSampleFileRegion) SceneDataError("File too large: %s\n", packedName);
  uint8_t* packed = SampleFileRegion();
  uint8_t* staging = SampleRecordRegion();
  if (LoadPakFile(GameArchives.scene, packedName, packed, kSampleFileRegion) < 0) return;
  uint32_t written = UnpackSample(packed, size_t(size), staging, kSampleRecordRegion);
  if (!SoundRecordFits(staging, written)) SceneDataError("Bad sound %s in %s\n", packedName, file);
  const uint32_t length = Le32(staging);
  size_t bytes = kSoundRecordHeaderSize + size_t(length);
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (!block) MemoryError(packedName);
  std::memcpy(block, staging, bytes);
  SceneSamples.block[i] = block;
  SceneSamples.record[i] = {length, Le32(block + 4), Le32(block + 8), block + kSoundRecordHeaderSize};
}

}  // namespace

void LoadSceneSounds(const char* fileName) {
  FreeSceneSounds();
  SceneSamples.step1 = -1;
  SceneSamples.step2 = -1;
  if (LoadOptionalText(GameArchives.scene, fileName) <= 0) return;

  Word word = {};
  while (NextUpperWord(word)) {
    CheckSceneLimit(SceneSamples.count, kMaxSceneSampleCount, "samples", fileName);
    char name[kFrameNameSize];
    CopyName(fileName, word, name, sizeof name);
    // Scripts name the samples "X.SND"; the archive holds them packed as "X.PSD".
    char packedName[kFrameNameSize + 4];
    CopyText(packedName, name);
    ReplaceExtension(packedName, sizeof packedName, "PSD");
    char soundName[kFrameNameSize + 4];
    CopyText(soundName, name);
    ReplaceExtension(soundName, sizeof soundName, "SND");
    if (std::strlen(soundName) >= kFrameNameSize)
      SceneDataError("Name too long in %s: %s\n", fileName, soundName);

    int16_t i = SceneSamples.count;
    ReadSample(fileName, i, packedName);
    SampleName& stored = SceneSamples.name[i];
    stored = SampleName{};
    CopyText(stored.data(), stored.size(), soundName);
    if (std::strcmp(soundName, "KROK1.SND") == 0) SceneSamples.step1 = i;
    if (std::strcmp(soundName, "KROK2.SND") == 0) SceneSamples.step2 = i;
    SceneSamples.count = int16_t(i + 1);
  }
}

// ---------------------------------------------------------------- insertions

namespace {

// The lines of one insertion from the word after its section word, appended at `next`;
// stops at a section word (left in `word`) or the end of the text. The scene's words are
// upper-cased and their EFFECT names looked up among the scene's samples; the global
// file's words are taken as written and its EFFECT names kept in the one name slot.
void ReadInsertionLines(const char* file, bool global, int16_t& next, Word& word) {
  auto read = [&](Word& w) { return global ? NextWord(w) : NextUpperWord(w); };
  while (read(word)) {
    InsertionLine& line = Insertions.line[next];
    line.effect = -1;
    if (std::strcmp(word, "EFFECT") == 0) {
      Word sample = {};
      if (!read(sample)) break;
      if (global) {
        CopyName(file, sample, Insertions.globalEffect, sizeof Insertions.globalEffect);
        line.effect = 0;
      } else {
        int16_t index = FindSampleByName(sample, SceneSampleNames());
        if (index < 0) SceneDataError("No SOUND %s in INS file\n", sample);
        line.effect = index;
      }
      line.effectChannel = NextInt();
      NextInt();  // read, not used
      line.effectVolume = NextInt();
      // The effect belongs to the frame line that follows it.
      if (!read(word)) break;
    }
    if (word[0] == '[') return;

    if (next >= kMaxInsertionLines - 1) FatalError("Too many lines in INS file");
    CopyName(file, word, line.frame, sizeof line.frame);
    line.xRight = NextInt();
    line.xLeft = NextInt();
    line.y = NextInt();
    line.shadow1X = NextInt();
    line.shadow1Y = NextInt();
    line.shadow2X = NextInt();
    line.shadow2Y = NextInt();
    ++next;
  }
  word[0] = 0;
}

}  // namespace

void LoadInsertions(const char* fileName) {
  // Without the file the previous scene's insertions stay in place.
  int32_t length = LoadOptionalText(GameArchives.scene, fileName);
  if (length < 0) return;
  Insertions.count = 0;
  Insertions.lineTotal = 0;
  if (length == 0) return;

  int16_t lines = 0;
  Word word = {};
  NextUpperWord(word);
  while (word[0]) {
    Insertion& ins = Insertions.i[Insertions.count];
    ins = Insertion{};
    BracketName(fileName, word, ins.name, sizeof ins.name);
    ins.firstLine = lines;
    ReadInsertionLines(fileName, false, lines, word);
    ins.lineCount = int16_t(lines - ins.firstLine);
    // The slot after the scene's insertions holds the global one.
    if (++Insertions.count >= kMaxInsertions) FatalError("Too many insertions in INS file");
  }
  Insertions.line[lines].effect = -1;
  Insertions.lineTotal = lines;
}

void LoadGlobalInsertion(const char* name) {
  // Whatever happens below, the slot never shows an earlier insertion.
  if (Insertions.count < 0 || Insertions.count >= kMaxInsertions) return;
  Insertion& ins = Insertions.i[Insertions.count];
  ins = Insertion{};
  ins.firstLine = Insertions.lineTotal;
  Insertions.globalEffect[0] = 0;
  if (!name || !name[0] || std::strlen(name) >= kInsertionNameSize) return;
  if (LoadOptionalText(GameArchives.global, kGlobalInsertionFile) <= 0) return;

  char section[kInsertionNameSize + 2] = "[";
  AppendText(section, name);
  AppendText(section, "]");
  if (!SeekToken(section)) return;
  int16_t lines = Insertions.lineTotal;
  Word word = {};
  ReadInsertionLines(kGlobalInsertionFile, true, lines, word);
  CopyText(ins.name, name);
  StrUpper(ins.name);
  ins.lineCount = int16_t(lines - ins.firstLine);
  Insertions.line[lines].effect = -1;
}

// ---------------------------------------------------------------- films

namespace {

// One film from the word after its section word, its frames stored from k on; stops at a
// section word (left in `word`) or the end of the text. Scene films look their effects up
// among the scene's samples; the global film's effects are sound files ("X.S16").
void ReadFilm(const char* file, bool global, FilmRecord& film, int16_t& k, Word& word) {
  film.firstFrame = k;
  film.offsets = 0;
  film.frameCount = 0;
  int32_t delay = NextInt();
  auto storeFrame = [&](const char* frameName, int16_t x, int16_t y) {
    CheckSceneLimit(k, kMaxFilmFrames, "frames", file);
    CopyName(file, frameName, Films.frame[k].data(), kFrameNameSize);
    Films.dx[k] = x;
    Films.dy[k] = y;
    ++k;
    ++film.frameCount;
  };
  if (delay < 0) {
    film.offsets = 1;
    delay = -delay;
    if (delay > INT16_MAX) delay = INT16_MAX;
    // The first frame has no offsets.
    if (NextWord(word)) storeFrame(word, 0, 0);
  }
  film.delay = int16_t(delay);

  int16_t effects = 0;
  while (NextWord(word)) {
    if (word[0] == '[') return;
    if (std::strcmp(word, "EFFECT") == 0) {
      CheckSceneLimit(effects, kMaxFilmEffects, "effects", file);
      FilmEffect& effect = film.effects[effects++];
      Word sample = {};
      NextWord(sample);
      if (global) {
        char soundFile[kFrameNameSize + 4];
        CopyName(file, sample, soundFile, sizeof soundFile);
        ReplaceExtension(soundFile, sizeof soundFile, "S16");
        CopyName(file, soundFile, effect.sample, sizeof effect.sample);
        effect.sampleIndex = -1;
      } else {
        CopyName(file, sample, effect.sample, sizeof effect.sample);
        effect.sampleIndex = FindSampleByName(effect.sample, SceneSampleNames());
      }
      effect.channel = NextInt();
      NextInt();  // read, not used
      effect.volume = uint8_t(NextInt());
      // It plays with the frame that follows it.
      effect.frame = film.frameCount;
      continue;
    }
    Word frameName;
    CopyText(frameName, word);
    int16_t x = 0, y = 0;
    if (film.offsets) {
      x = NextInt();
      y = NextInt();
    }
    storeFrame(frameName, x, y);
  }
  word[0] = 0;
}

}  // namespace

void LoadSceneFilms(const char* fileName) {
  for (FilmRecord& film : Films.f) film = FilmRecord{};
  Films.count = 0;
  Films.frameTotal = 0;
  if (LoadOptionalText(GameArchives.scene, fileName) <= 0) return;

  int16_t k = 0;
  Word word = {};
  NextWord(word);
  if (std::strcmp(word, "INCLUDE") == 0) {
    NextWord(word);
    NextWord(word);
  }
  while (word[0]) {
    // The slot after the scene's films holds the global one.
    CheckSceneLimit(Films.count, kMaxFilms, "films", fileName);
    FilmRecord& film = Films.f[Films.count];
    BracketName(fileName, word, film.name, sizeof film.name);
    StrUpper(film.name);
    ReadFilm(fileName, false, film, k, word);
    ++Films.count;
  }
  Films.frameTotal = k;
}

void LoadFilm(const char* name) {
  // Whatever happens below, the slot never shows an earlier film.
  if (Films.count < 0 || Films.count > kMaxFilms) return;
  FilmRecord& film = Films.f[Films.count];
  film = FilmRecord{};
  film.firstFrame = Films.frameTotal;
  if (!name || !name[0]) return;
  if (LoadOptionalText(GameArchives.global, kGlobalFilmFile) <= 0) return;

  Word wanted;
  CopyText(wanted, name);
  StrUpper(wanted);
  Word word = {};
  Word inner;
  for (;;) {
    if (!NextWord(word)) return;
    GetBetween(inner, sizeof inner, word, '[', ']');
    StrUpper(inner);
    if (std::strcmp(inner, wanted) == 0) break;
  }
  CopyName(kGlobalFilmFile, inner, film.name, sizeof film.name);
  int16_t k = Films.frameTotal;
  ReadFilm(kGlobalFilmFile, true, film, k, word);
}
