#include "datakit/text_writer.h"

#include "datakit/words.h"
#include "files/scramble.h"

namespace datakit {

std::vector<uint8_t> ScrambleText(std::string_view plain) {
  std::vector<uint8_t> out(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) out[i] = ScrambleByte(static_cast<uint8_t>(plain[i]));
  return out;
}

std::vector<uint8_t> ScrambleBytes(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = ScrambleByte(bytes[i]);
  return out;
}

PakLayoutEntry ScrambledTextEntry(std::string_view name, std::string_view plain) {
  return PakEntry(AsciiUpper(name), ScrambleText(plain));
}

void AddScrambledText(PakLayout& pak, std::string_view name, std::string_view plain) {
  pak.entries.push_back(ScrambledTextEntry(name, plain));
}

}  // namespace datakit
