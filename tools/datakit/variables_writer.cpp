#include "datakit/variables_writer.h"

#include <stdexcept>

#include "datakit/words.h"

namespace datakit {

std::string WriteVariableList(const std::vector<VariablePair>& variables) {
  std::string out;
  for (const auto& [name, value] : variables) {
    if (name.empty()) throw std::invalid_argument("VARIABLE.ALL: an empty name");
    if (HasWordBreak(name)) throw std::invalid_argument("VARIABLE.ALL: a separator in the name \"" + name + "\"");
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
  }
  return out;
}

PakLayoutEntry VariableListEntry(const std::vector<VariablePair>& variables) {
  return PakEntry(kVariableListName, WriteVariableList(variables));
}

void AddVariableList(PakLayout& pak, const std::vector<VariablePair>& variables) {
  pak.entries.push_back(VariableListEntry(variables));
}

}  // namespace datakit
