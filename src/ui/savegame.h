// Save games: the scene-start save, full saves and copies of the scene-start save.
#pragma once
#include <cstdint>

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
void CopyTempSave(const char* path);
