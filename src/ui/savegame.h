// Save games: the scene-start save, full saves and copies of the scene-start save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The hero's place, scale, pose set and facing.
struct SaveSnapshotData {
  float x = 320.0f, y = 240.0f;
  float scale = 1.0f;
  int16_t poseSet = 0;
  int16_t facing = 1;
};
// The hero as the next save writes it; the frames take it from the live hero.
extern SaveSnapshotData SaveSnapshot;
// The hero as the save reader found him; the next scene pass puts him there. Apart from the
// snapshot, which a frame between the load and the scene change would overwrite.
extern SaveSnapshotData HeroRestore;

// The answers of the menus: a game was loaded, a new game was chosen.
struct MenuAnswersData {
  uint8_t load = 0;
  uint8_t newGame = 0;
};
extern MenuAnswersData MenuAnswers;

// A save file: 1,135 bytes, and one record of 3,556 bytes per held item.
inline constexpr size_t kSaveFixedBytes = 1135;
inline constexpr size_t kSaveItemRecordBytes = 3556;  // u16 slot, 14 name, 3,540 icon

// What a save file holds once every check passed: the texts, values and records point
// into the checked bytes.
struct CheckedSave {
  bool light = false;                 // byte 15 is 'l'
  const uint8_t* music = nullptr;     // 13 bytes, zero-terminated
  const uint8_t* scene = nullptr;     // 15 bytes, zero-terminated
  int16_t variableCount = 0;
  const uint8_t* values = nullptr;    // 500 little-endian words
  int16_t itemCount = 0;
  const uint8_t* items = nullptr;     // itemCount records in file order
  int16_t autoLow = 0, autoHigh = 0, autoIndex = -1;
  uint8_t midScene = 0;
  SaveSnapshotData hero;
};

// The save reader's checks, changing nothing: null when a build of that version may
// restore the file, else the reason it is refused (as the trace log gets it).
const char* CheckSaveBytes(const uint8_t* data, size_t size, bool easyVersion, CheckedSave& out);

// Mode 1: the scene-start save; mode 0: the current state, with an item held on the pointer
// stored where its return to the strip would put it. The file is replaced whole or not at
// all; a missing save folder is made. Null when written, else why not, as the player reads
// it ("no space left on the device").
const char* WriteSaveGame(const char* path, int16_t mode);
// The scene-start save of the scene being entered, "SAVEGAME\tempvs" of the install folder,
// with one line on standard error when it is not written. Null when written, else why not.
// Until the next one is written CopyTempSave refuses: the file there, kept whole by the
// failed write, holds an earlier scene's start.
const char* WriteSceneStartSave();
// Restores a save of this build's version and sets the load answer; a file that cannot be
// read, is of the other version or does not hold a whole valid save changes nothing.
// True when the save was restored; else why (when asked), as the player reads it after "The
// game could not be loaded: " ("the file is damaged").
bool ReadSaveGame(const char* path, const char** why = nullptr);
// A save file whose body is the scene-start save's. Null when written, else why not; refused
// while the scene-start save of the scene being played could not be written.
const char* CopyTempSave(const char* path);
// A player's save: the current state when the scene allows it, else the scene-start save's
// copy. Null when written, else why not.
const char* SaveCurrentGame(const char* path);
// One line on standard error for a save the game makes by itself that was not written;
// nothing when why is null.
void ReportAutomaticSaveFailure(const char* path, const char* why);
// The quick save's file name, without its folder, for the local time now, or for the time
// given: "Quick Save 2001-03-07 09-05.sav". Cut to the buffer's size.
void MakeSaveFileName(char* buffer, size_t size);
void MakeSaveFileName(char* buffer, size_t size, const std::tm& when);
