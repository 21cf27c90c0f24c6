// The game-variable list "VARIABLE.ALL": one "NAME VALUE" pair a line, stored plain (not
// scrambled) in the interface archive.
//
// An empty name or one with a byte of 32 or less throws std::invalid_argument (it could not
// be read back as one word); the 500-pair and 29-character limits are not checked, so tests
// can write lists past the game's table.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datakit/pak_writer.h"

namespace datakit {

inline constexpr const char* kVariableListName = "VARIABLE.ALL";

// Values are written as given: a value beyond 16 bits shows how the game cuts it.
using VariablePair = std::pair<std::string, int32_t>;

std::string WriteVariableList(const std::vector<VariablePair>& variables);
// The archive entry "VARIABLE.ALL" holding the list, plain.
PakLayoutEntry VariableListEntry(const std::vector<VariablePair>& variables);
// Appends that entry to an archive being made.
void AddVariableList(PakLayout& pak, const std::vector<VariablePair>& variables);

}  // namespace datakit
