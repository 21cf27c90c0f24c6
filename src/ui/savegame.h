// Save games: the scene-start save, full saves and copies of the scene-start save.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

// The hero as the next save writes it, and as the save reader restored it.
struct SaveSnapshotData {
  float x = 320.0f, y = 240.0f;
  float scale = 1.0f;
  int16_t poseSet = 0;
  int16_t facing = 1;
};
extern SaveSnapshotData SaveSnapshot;

// The answers of the menus: a game was loaded, a new game was chosen.
struct MenuAnswersData {
  uint8_t load = 0;
  uint8_t newGame = 0;
};
extern MenuAnswersData MenuAnswers;

// Mode 1: the scene-start save; mode 0: the current state.
void WriteSaveGame(const char* path, int16_t mode);
// Restores a save of this build's version and sets the load answer; a file that cannot be
// read, is of the other version or does not hold a whole valid save changes nothing.
// True when the save was restored.
bool ReadSaveGame(const char* path);
// A save file whose body is the scene-start save's.
void CopyTempSave(const char* path);
// The quick save's file name, without its folder, for the local time now, or for the time
// given: "Quick Save 2001-03-07 09-05.sav". Cut to the buffer's size.
void MakeSaveFileName(char* buffer, size_t size);
void MakeSaveFileName(char* buffer, size_t size, const std::tm& when);
