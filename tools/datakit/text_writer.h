// Scrambled data texts: the inverse of the game's DescrambleText, for fixtures and the
// sample game.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datakit/pak_writer.h"

namespace datakit {

// The bytes of a plain text as the game stores it scrambled.
std::vector<uint8_t> ScrambleText(std::string_view plain);
// The same transform on raw bytes; applied to scrambled bytes it gives the plain text back.
std::vector<uint8_t> ScrambleBytes(const std::vector<uint8_t>& bytes);

// An archive entry holding the text scrambled, under its name upper-cased (ASCII letters),
// as the game looks names up.
PakLayoutEntry ScrambledTextEntry(std::string_view name, std::string_view plain);
// Appends such an entry to an archive being made.
void AddScrambledText(PakLayout& pak, std::string_view name, std::string_view plain);

}  // namespace datakit
