// What every scene reader shares: the data-error exit, the limit and name checks, and the
// whole-file reads into heap blocks.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/pak.h"
#include "files/textreader.h"
#include "scene/scene.h"
#include "shell/app.h"

void SceneDataError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DataErrorExit(text);
}

void CheckSceneLimit(int32_t count, int32_t limit, const char* what, const char* file) {
  if (count >= limit) SceneDataError("Too many %s in %s\n", what, file);
}

void NextNameWord(const char* file, char* dest, size_t size) {
  // One byte more than any field, so a word that does not fit shows as too long.
  char word[kReadTextWordSize];
  std::memcpy(word, dest, size < sizeof word ? size : sizeof word);
  word[sizeof word - 1] = 0;
  NextToken(TextReader.buffer, word, sizeof word);
  if (std::strlen(word) >= size) SceneDataError("Name too long in %s: %s\n", file, word);
  std::memcpy(dest, word, std::strlen(word) + 1);
}

bool MoreText() { return TextReader.cursor < TextReader.length; }

uint8_t* LoadSceneFileAlloc(int32_t archive, const char* name, uint32_t minimum,
                            uint32_t* blockBytes, uint32_t* fileBytes) {
  int64_t size = GetPakFileSize(archive, name);
  if (size < 0) return nullptr;
  uint64_t bytes = (uint64_t(size) / 2) * 2 + 2;
  if (bytes < minimum) bytes = minimum;
  auto* block = static_cast<uint8_t*>(bytes <= UINT32_MAX ? std::calloc(bytes, 1) : nullptr);
  if (!block)
    SceneDataError("Memory allocation error (%s)\nRemove residends or exit from Windows\n", name);
  if (LoadPakFile(archive, name, block, uint32_t(size)) < 0) {
    std::free(block);
    return nullptr;
  }
  if (blockBytes) *blockBytes = uint32_t(bytes);
  if (fileBytes) *fileBytes = uint32_t(size);
  return block;
}

int32_t LoadSceneText(int32_t archive, const char* name) {
  int32_t length = LoadDataText(archive, name, true);
  if (length == kTextTooLarge) SceneDataError("File too large: %s\n", name);
  return length;
}

GameArchivesData GameArchives;
SceneRegionsData SceneRegions;
std::array<uint8_t, kStagingBufferSize> StagingBuffer;
HeroStateData HeroState;
PointerSpriteData PointerSprite;
std::atomic<uint8_t> BusyPointerVisible{0};
bool SaveJustLoaded = false;

void EnsureSceneRegions() {
  static std::array<uint8_t, kSceneBackgroundSize> background;
  static std::array<char, kTextBufferSize> text;
  if (!SceneRegions.background) {
    SceneRegions.background = background.data();
    SceneRegions.backgroundCapacity = kSceneBackgroundSize;
  }
  if (!TextReader.buffer) {
    TextReader.buffer = text.data();
    TextReader.capacity = kTextBufferSize;
  }
}
