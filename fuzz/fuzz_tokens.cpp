// The tokenizer over any bytes: every read stays inside the text and its field, the cursor
// only moves forward, and the text always comes to an end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/textreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > static_cast<size_t>(kTextBufferSize) + 1) return 0;
  // The first byte picks the field size and whether the text is unscrambled first; the
  // rest, copied to a block of exactly its size, is the text.
  const uint8_t control = data[0];
  std::vector<char> text(data + 1, data + size);
  TextReader.buffer = text.data();
  TextReader.length = static_cast<int32_t>(text.size());
  TextReader.cursor = 0;
  if (control & 0x80) DescrambleText(TextReader.buffer, TextReader.length);

  const size_t fieldSize = 1 + (control & 0x3F);
  std::vector<char> field(fieldSize);
  for (uint32_t step = 0; TextReader.cursor < TextReader.length; ++step) {
    const int32_t before = TextReader.cursor;
    switch ((step + control) % 3) {
      case 0:
        // Filled with a separator byte, which no word holds: a written word shows in the
        // first byte and must end inside the field.
        std::memset(field.data(), 0x01, field.size());
        NextToken(TextReader.buffer, field.data(), field.size());
        if (field[0] != 0x01 && std::memchr(field.data(), 0, field.size()) == nullptr) __builtin_trap();
        break;
      case 1: {
        int16_t v = 0;
        NextTokenInt(TextReader.buffer, &v);
        break;
      }
      default: {
        float f = 0;
        NextTokenFloat(TextReader.buffer, &f);
        break;
      }
    }
    if (TextReader.cursor <= before || TextReader.cursor > TextReader.length) __builtin_trap();
  }
  TextReader = TextReaderData{};
  return 0;
}
