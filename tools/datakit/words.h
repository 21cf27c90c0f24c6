// Word helpers shared by the data-text writers.
#pragma once
#include <string>
#include <string_view>

namespace datakit {

// ASCII letters upper-cased, other bytes as they are: the game's own case folding of names.
inline std::string AsciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// The game's text reader splits at every byte of 32 or less, so a word holding one would
// read back as more than one.
inline bool HasWordBreak(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= 32) return true;
  return false;
}

}  // namespace datakit
