// The game variables: a flat table of named 16-bit values filled from "VARIABLE.ALL",
// addressed by index by the compiled scripts and by name by a few engine routines, and the
// indexes of the names the engine knows itself.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

inline constexpr int16_t kMaxGameVariables = 500;
inline constexpr size_t kVariableNameSize = 30;  // 29 characters
inline constexpr int16_t kAbsentVariable = -1;
inline constexpr int16_t kLastVariableSlot = 499;
inline constexpr const char* kVariableFileName = "VARIABLE.ALL";
inline constexpr int16_t kAutoIncrementPeriod = 64;  // game steps per value

struct GameVariableTableData {
  std::array<std::array<char, kVariableNameSize>, kMaxGameVariables> names{};
  std::array<int16_t, kMaxGameVariables> values{};
  int16_t count = 0;
};
extern GameVariableTableData GameVariableTable;

// -1 = the file did not name it: writes through it are dropped, reads give 0.
struct WellKnownVariablesData {
  int16_t gun = -1, last = -1, rand = 0, mouseX = 0, mouseY = 0, voskX = 0, voskY = 0,
          menu = 0, shoot = 0, slap = 0, shiftX = -1;
};
extern WellKnownVariablesData WellKnownVariables;

// The variable the game tick advances every 64 steps through its range; -1 = none. The
// tick runs on the timer thread, so the slot itself is touched through ReadVariable and
// WriteVariable, which access it atomically.
struct AutoIncrementData {
  std::atomic<int16_t> index{-1};
  std::atomic<int16_t> minimum{0};
  std::atomic<int16_t> maximum{0};
  std::atomic<int16_t> phase{0};
};
extern AutoIncrementData AutoIncrement;

// Fills the table from "VARIABLE.ALL" of the interface archive. More than 500 pairs, a
// name of 30 or more characters or a file larger than the text buffer is a fatal data
// error; missing engine names and duplicate names are reported on standard error.
void LoadGameVariables();
void SetGameVariable(const char* name, int16_t value);  // first match; silent when absent
int16_t GetGameVariable(const char* name);              // last match; 0 when absent
// The index of the first variable of that name, or -1.
int16_t FindGameVariable(const char* name);
// Access by index: an index outside 0 .. 499 reads 0 and is not written. Every slot is
// read and written as a relaxed atomic, so whatever the tick thread is advancing never
// races with the main thread; copy the values through these, never by memcpy.
int16_t ReadVariable(int16_t index);
void WriteVariable(int16_t index, int16_t value);

// One game step of the auto-increment variable (the 5 ms tick's thread): the phase rises,
// and every 64th step the variable rises by 1, back to the minimum once above the maximum.
void StepAutoIncrement();
// Makes index the auto-increment variable over minimum .. maximum (the phase runs on). -1
// means none; any other index outside 0 .. count-1 is refused and leaves none. False when
// refused.
bool ArmAutoIncrement(int16_t index, int16_t minimum, int16_t maximum);
// The three words a save game stores: the range, and the index taken only in -1 .. count-1
// (anything else leaves none, and false).
bool SetAutoIncrementFromSave(int16_t minimum, int16_t maximum, int16_t index);
