#include "script/variables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/textreader.h"
#include "scene/scene.h"

GameVariableTableData GameVariableTable;
WellKnownVariablesData WellKnownVariables;
AutoIncrementData AutoIncrement;

namespace {

struct WellKnownName {
  const char* name;
  int16_t WellKnownVariablesData::*index;
};
constexpr WellKnownName kWellKnown[] = {
    {"GUN", &WellKnownVariablesData::gun},       {"LAST", &WellKnownVariablesData::last},
    {"RAND", &WellKnownVariablesData::rand},     {"MOUSEX", &WellKnownVariablesData::mouseX},
    {"MOUSEY", &WellKnownVariablesData::mouseY}, {"VOSKX", &WellKnownVariablesData::voskX},
    {"VOSKY", &WellKnownVariablesData::voskY},   {"MENU", &WellKnownVariablesData::menu},
    {"SHOOT", &WellKnownVariablesData::shoot},   {"SLAP", &WellKnownVariablesData::slap},
    {"SHIFTX", &WellKnownVariablesData::shiftX},
};

bool InTable(int16_t index) { return index >= 0 && index < kMaxGameVariables; }

// The loaded count, never trusted beyond the table.
int16_t LoadedCount() {
  return std::clamp<int16_t>(GameVariableTable.count, 0, kMaxGameVariables);
}

bool NameIs(int16_t index, const char* name) {
  return std::strncmp(GameVariableTable.names[index].data(), name, kVariableNameSize) == 0;
}

std::atomic_ref<int16_t> Slot(int16_t index) {
  return std::atomic_ref<int16_t>(GameVariableTable.values[index]);
}

// The file says it must define every engine name, and duplicates make the scripts (first
// entry) and the engine (last entry) use different slots: both are worth a line, never
// a stop.
void ReportDoubtfulNames(const bool (&found)[std::size(kWellKnown)]) {
  for (size_t k = 0; k < std::size(kWellKnown); ++k) {
    if (found[k]) continue;
    int16_t index = WellKnownVariables.*kWellKnown[k].index;
    if (index < 0)
      std::fprintf(stderr, "warning: %s does not define %s; the engine leaves it alone\n",
                   kVariableFileName, kWellKnown[k].name);
    else
      std::fprintf(stderr, "warning: %s does not define %s; the engine uses slot %d\n",
                   kVariableFileName, kWellKnown[k].name, index);
  }
  int16_t count = LoadedCount();
  for (int16_t i = 0; i < count; ++i) {
    const char* name = GameVariableTable.names[i].data();
    if (FindGameVariable(name) != i) continue;  // reported with its first entry
    int times = 0;
    int16_t last = i;
    for (int16_t j = i; j < count; ++j)
      if (NameIs(j, name)) {
        ++times;
        last = j;
      }
    if (times > 1)
      std::fprintf(stderr,
                   "warning: %s defines %s %d times; scripts use entry %d, the engine entry %d\n",
                   kVariableFileName, name, times, i, last);
  }
  std::fflush(stderr);
}

}  // namespace

void LoadGameVariables() {
  GameVariableTable.count = 0;
  WellKnownVariables.mouseX = WellKnownVariables.mouseY = kLastVariableSlot;
  WellKnownVariables.voskX = WellKnownVariables.voskY = kLastVariableSlot;
  // An engine index that this file does not give is not carried over from another file.
  WellKnownVariables.gun = WellKnownVariables.last = WellKnownVariables.shiftX = kAbsentVariable;

  EnsureSceneRegions();
  int32_t length = LoadDataText(GameArchives.interface, kVariableFileName, false);
  if (length == kTextTooLarge) SceneDataError("File too large: %s\n", kVariableFileName);
  if (length < 0) return;  // the archive layer's hook has dealt with it

  // Blanks before the first word are no entry.
  while (TextReader.cursor < TextReader.length &&
         static_cast<unsigned char>(TextReader.buffer[TextReader.cursor]) <= 32)
    ++TextReader.cursor;

  bool found[std::size(kWellKnown)] = {};
  while (MoreText()) {
    int16_t i = GameVariableTable.count;
    CheckSceneLimit(i, kMaxGameVariables, "variables", kVariableFileName);
    NextNameWord(kVariableFileName, GameVariableTable.names[i].data(), kVariableNameSize);
    // A name at the very end has no value: the slot keeps the one it had.
    int16_t value = ReadVariable(i);
    NextTokenInt(TextReader.buffer, &value);
    WriteVariable(i, value);
    for (size_t k = 0; k < std::size(kWellKnown); ++k)
      if (NameIs(i, kWellKnown[k].name)) {
        WellKnownVariables.*kWellKnown[k].index = i;  // a later entry wins
        found[k] = true;
      }
    GameVariableTable.count = static_cast<int16_t>(i + 1);
  }
  ReportDoubtfulNames(found);
}

void SetGameVariable(const char* name, int16_t value) {
  int16_t index = FindGameVariable(name);
  if (index >= 0) WriteVariable(index, value);
}

int16_t GetGameVariable(const char* name) {
  if (!name) return 0;
  for (int16_t i = static_cast<int16_t>(LoadedCount() - 1); i >= 0; --i)
    if (NameIs(i, name)) return ReadVariable(i);
  return 0;
}

int16_t FindGameVariable(const char* name) {
  if (!name) return kAbsentVariable;
  int16_t count = LoadedCount();
  for (int16_t i = 0; i < count; ++i)
    if (NameIs(i, name)) return i;
  return kAbsentVariable;
}

int16_t ReadVariable(int16_t index) {
  if (!InTable(index)) return 0;
  return Slot(index).load(std::memory_order_relaxed);
}

void WriteVariable(int16_t index, int16_t value) {
  if (InTable(index)) Slot(index).store(value, std::memory_order_relaxed);
}

void StepAutoIncrement() {
  int16_t index = AutoIncrement.index.load(std::memory_order_acquire);
  if (!InTable(index)) return;
  int16_t phase = static_cast<int16_t>(AutoIncrement.phase.load(std::memory_order_relaxed) + 1);
  if (phase % kAutoIncrementPeriod != 0) {
    AutoIncrement.phase.store(phase, std::memory_order_relaxed);
    return;
  }
  AutoIncrement.phase.store(0, std::memory_order_relaxed);
  int16_t minimum = AutoIncrement.minimum.load(std::memory_order_relaxed);
  int16_t maximum = AutoIncrement.maximum.load(std::memory_order_relaxed);
  // Compare-and-swap, so a value the main thread sets meanwhile is stepped from, not lost.
  std::atomic_ref<int16_t> slot = Slot(index);
  int16_t value = slot.load(std::memory_order_relaxed);
  int16_t next;
  do {
    next = static_cast<int16_t>(static_cast<uint16_t>(value) + 1u);
    if (next > maximum) next = minimum;
  } while (!slot.compare_exchange_weak(value, next, std::memory_order_relaxed));
}

bool ArmAutoIncrement(int16_t index, int16_t minimum, int16_t maximum) {
  bool accepted = index == kAbsentVariable || (index >= 0 && index < LoadedCount());
  // The range first, so the tick never steps a new variable over the old range.
  AutoIncrement.index.store(kAbsentVariable, std::memory_order_release);
  AutoIncrement.minimum.store(minimum, std::memory_order_relaxed);
  AutoIncrement.maximum.store(maximum, std::memory_order_relaxed);
  if (accepted) AutoIncrement.index.store(index, std::memory_order_release);
  return accepted;
}

bool SetAutoIncrementFromSave(int16_t minimum, int16_t maximum, int16_t index) {
  return ArmAutoIncrement(index, minimum, maximum);
}
