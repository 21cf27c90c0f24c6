// The reader of the data texts: one shared buffer that a loader fills with a whole file,
// unscrambles in place when the file is stored scrambled, and takes apart word by word.
// A word is a run of bytes above 32; every byte of 32 or less separates words.
#pragma once
#include <cstddef>
#include <cstdint>

// The file region of the game arena: no data text is longer.
inline constexpr int32_t kTextBufferSize = 200000;

struct TextReaderData {
  char* buffer = nullptr;  // the shared region every loader reads into
  int32_t cursor = 0;      // next byte to look at
  int32_t length = 0;      // valid bytes in the buffer
  // Bytes the region holds; a load never writes past it. The game run keeps the default.
  int32_t capacity = kTextBufferSize;
};
extern TextReaderData TextReader;

// Undoes the scrambling of the first length bytes in place (a negative length does nothing).
void DescrambleText(void* buffer, int32_t length);

// The next word of text (the reader's buffer) at the reader's cursor, zero-terminated into
// dest. A word longer than destSize - 1 is cut and its rest skipped, so the next call reads
// the following word. At the end of the text dest keeps its old value; after every call the
// cursor stands on the next word or at the length.
void NextToken(const char* text, char* dest, size_t destSize);
template <size_t N>
void NextToken(const char* text, char (&dest)[N]) { NextToken(text, dest, N); }

// The next word read as a decimal integer the way atoi reads it (sign and digits, stopping at
// the first other character; no digits gives 0), saturated to 32 bits, then cut to 16 bits.
void NextTokenInt(const char* text, int16_t* dest);

// The next word read as a floating-point number the way strtod reads it, in any locale,
// then rounded to single precision; a word that is no number gives 0.
void NextTokenFloat(const char* text, float* dest);

// What LoadDataText answers for a file that does not fit the reader's buffer.
inline constexpr int32_t kTextTooLarge = -100;

// A loader's first steps: the named file of the archive is read whole into the reader's
// buffer (never more than its capacity), unscrambled when stored so, and the cursor set to
// its start. Returns the length (0 for an empty file, the loader's own data error), or the
// archive layer's code when the file cannot be opened or read (its hook has been told), or
// kTextTooLarge with nothing read. On any failure the length is 0.
int32_t LoadDataText(int32_t archive, const char* name, bool scrambled);
