// The save and load dialogs, drawn with the window toolkit so they work full screen.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Name buffers of the file boxes hold this many characters.
constexpr size_t kFileBoxNameSize = 250;

// Non-zero exactly when a name was chosen; name then holds initial folder, "\" and the name
// (".\SAVEGAME\Case one.SAV"), otherwise it is empty.
int ShowOpenFileBox(const char* title, const char* initialFolder, char* name);
int ShowSaveFileBox(const char* title, const char* initialFolder, char* name);

// Asks for a name and saves: the current state when a full save is allowed, else a copy of
// the scene-start save. A save that fails is shown (ShowSaveFailure).
void SaveGameDialog();
// The message window of a player's save that failed: "The game could not be saved: " and
// why, with one button.
void ShowSaveFailure(const char* why);
// Asks for a name and loads it (MenuAnswers.load on success). A chosen file that cannot be
// loaded is shown (ShowLoadFailure) and changes nothing.
void LoadGameDialog();
// The message window of a load that failed: "The game could not be loaded: " and why, with
// one button.
void ShowLoadFailure(const char* why);

// The regular files of a folder (a data name), sorted by name compared case-insensitively,
// as the player's system listed them; empty when the folder cannot be read.
std::vector<std::string> SortedFolderFiles(const char* folder);
