// The save and load dialogs. The system's file boxes have no counterpart here and would not
// show over a full-screen game, so both are toolkit windows: a name line, the folder's save
// files as buttons, "Ok" and "Cancel". The game's own pointer stays the dialog's pointer.
#include "ui/filedialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/pak.h"
#include "graphics/display.h"
#include "platform/files.h"
#include "platform/trace.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "shell/app.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/timers.h"
#include "ui/gui.h"
#include "ui/savegame.h"

namespace {

constexpr uint32_t kBeforeDialogMs = 200;

// The window and its controls.
constexpr uint16_t kWidth = 480, kHeight = 400;
constexpr uint16_t kBigFont = 0, kSmallFont = 1;
constexpr int16_t kTitleY = 14, kPromptY = 52;
constexpr int16_t kEditX = 20, kEditY = 76, kEditW = 440, kEditH = 26;
constexpr int16_t kListX = 20, kListY = 112, kListW = 340, kRowH = 24, kRowStep = 28;
constexpr size_t kListRows = 8;
constexpr int16_t kPageX = 376, kPageW = 84;
constexpr int16_t kButtonY = 348, kButtonW = 110, kButtonH = 32, kOkX = 110, kCancelX = 260;
constexpr size_t kOkText = 35, kCancelText = 19, kOpenPrompt = 7, kSavePrompt = 8;
constexpr size_t kLoadTitle = 1, kSaveTitle = 2;

uint8_t Lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// Byte-wise with ASCII letters folded; names that differ only in case keep their byte order.
bool NameBefore(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = Lower(uint8_t(a[i])), y = Lower(uint8_t(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool EndsWithExtension(const std::string& name, const char* extension) {
  const size_t n = std::strlen(extension);
  if (name.size() <= n + 1 || name[name.size() - n - 1] != '.') return false;
  for (size_t i = 0; i < n; ++i)
    if (Lower(uint8_t(name[name.size() - n + i])) != Lower(uint8_t(extension[i]))) return false;
  return true;
}

const char* DefaultExtension() { return AppState.easyVersion ? "SVL" : "SAV"; }

// The folder's files the dialog lists: the build's extension in any letter case, names
// the name line can hold.
std::vector<std::string> ListedSaves(const char* folder) {
  std::vector<std::string> out;
  for (std::string& name : SortedFolderFiles(folder))
    if (EndsWithExtension(name, DefaultExtension()) && IsValidSaveName(name.c_str()))
      out.push_back(std::move(name));
  return out;
}

// The typed name as a file name: the build's extension unless it ends with it already (a
// dot elsewhere, "Mr. Smith", is part of the name), so that the dialogs list every save made
// through them; a dot at the end is the extension's. Empty when it is not a valid name.
std::string FileNameFor(const char* typed) {
  std::string name = typed ? typed : "";
  if (name.empty()) return {};
  if (!EndsWithExtension(name, DefaultExtension())) {
    if (name.back() != '.') name.append(".");
    name.append(DefaultExtension());
  }
  return IsValidSaveName(name.c_str()) ? name : std::string();
}

struct FileBox {
  const char* title;
  const char* folder;
  bool open;  // the open box takes only existing files
  std::vector<std::string> files;
  size_t first = 0;  // the first listed file shown
  uint16_t window = 0;
  uint16_t edit = 0;
};

std::string RowName(size_t row) { return "FILE" + std::to_string(row); }

void OpenBox(FileBox& b, const char* text) {
  b.window = OpenGuiWindow(0, 0, kWidth, kHeight, 1);
  if (b.window == 0) return;
  // Added first, so that Enter presses it.
  AddButton(b.window, kOkX, kButtonY, kButtonW, kButtonH, 1, kSmallFont,
            InterfaceTexts[kOkText].data(), "OK");
  AddButton(b.window, kCancelX, kButtonY, kButtonW, kButtonH, 1, kSmallFont,
            InterfaceTexts[kCancelText].data(), "CANCEL");
  AddEditLine(b.window, kEditX, kEditY, kEditW, kEditH, kSmallFont, "NAME");
  b.edit = FindControl(b.window, "NAME");
  SetControlText(b.window, b.edit, text);
  for (size_t row = 0; row < kListRows && b.first + row < b.files.size(); ++row)
    AddButton(b.window, kListX, int16_t(kListY + kRowStep * int16_t(row)), kListW, kRowH, 0,
              kSmallFont, b.files[b.first + row].c_str(), RowName(row).c_str());
  if (b.files.size() > kListRows) {
    AddButton(b.window, kPageX, kListY, kPageW, kRowH, 1, kSmallFont, "Up", "UP");
    AddButton(b.window, kPageX, int16_t(kListY + kRowStep * int16_t(kListRows - 1)), kPageW,
              kRowH, 1, kSmallFont, "Down", "DOWN");
  }
  const uint16_t c1 = GuiState.raisedColour1, c2 = GuiState.raisedColour2;
  WindowText(b.window, 1, 0, kTitleY, c1, c2, kBigFont, "%s", b.title);
  WindowText(b.window, 1, 0, kPromptY, c1, c2, kSmallFont, "%s",
             InterfaceTexts[b.open ? kOpenPrompt : kSavePrompt].data());
  SetWindowHotKeys(b.window, "\x1B");
}

void CloseBox(FileBox& b) {
  if (b.window) CloseGuiWindow(b.window);
  b.window = 0;
  b.edit = 0;
}

// Shown again from another first file, the typed text kept, and what is typed meanwhile.
void Page(FileBox& b, size_t first) {
  const std::string text = ControlText(b.window, b.edit) ? ControlText(b.window, b.edit) : "";
  const uint32_t typed = WindowTypedMark(b.window);
  CloseBox(b);
  TypeFrom(typed);
  b.first = first;
  OpenBox(b, text.c_str());
}

// The path chosen, or empty for a cancel.
std::string RunBox(FileBox& b) {
  OpenBox(b, "");
  std::string chosen;
  while (b.window) {
    const char* result = RunGuiWindow(b.window);
    const std::string r = result ? result : "/0";
    if (r == "/0" || r.rfind("KEY", 0) == 0 || r == "CANCEL") break;
    if (r == "OK") {
      const std::string name = FileNameFor(ControlText(b.window, b.edit));
      if (name.empty()) continue;
      const std::string path = std::string(b.folder) + "\\" + name;
      if (path.size() >= kFileBoxNameSize) continue;
      // The open box stays up until the name is one of the folder's files.
      if (b.open && !platform::IsRegularFile(path.c_str())) continue;
      chosen = path;
      break;
    }
    if (r == "UP") {
      if (b.first > 0) Page(b, b.first >= kListRows ? b.first - kListRows : 0);
      continue;
    }
    if (r == "DOWN") {
      if (b.first + kListRows < b.files.size()) Page(b, b.first + kListRows);
      continue;
    }
    for (size_t row = 0; row < kListRows; ++row)
      if (r == RowName(row) && b.first + row < b.files.size())
        SetControlText(b.window, b.edit, b.files[b.first + row].c_str());
  }
  CloseBox(b);
  return chosen;
}

int ShowFileBox(const char* title, const char* initialFolder, char* name, bool open) {
  if (!name) return 0;
  name[0] = 0;
  const char* folder = initialFolder ? initialFolder : ".";
  FileBox box{title ? title : "", folder, open, ListedSaves(folder)};
  const std::string chosen = RunBox(box);
  if (chosen.empty()) return 0;
  CopyText(name, kFileBoxNameSize, chosen.c_str());
  return 1;
}

// InstallDir + "SAVEGAME".
void SaveFolder(char (&folder)[kSharedNameSize]) {
  CopyText(folder, AppPaths.InstallDir);
  AppendText(folder, "SAVEGAME");
}

void TraceCall(const char* name) {
  if (platform::TracingOn()) platform::Trace(name);
}

// Keys pressed once a dialog was asked for reach its name line, also those pressed before
// it is drawn; a caller that knows when it was asked has said so already.
void TypeFromNow() {
  if (!GuiState.typeFromSet) TypeFrom(TypedCount());
}

}  // namespace

std::vector<std::string> SortedFolderFiles(const char* folder) {
  std::vector<std::string> names;
  if (!platform::ListFolderFiles(folder, names)) names.clear();
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

int ShowOpenFileBox(const char* title, const char* initialFolder, char* name) {
  return ShowFileBox(title, initialFolder, name, true);
}

int ShowSaveFileBox(const char* title, const char* initialFolder, char* name) {
  return ShowFileBox(title, initialFolder, name, false);
}

void SaveGameDialog() {
  TypeFromNow();
  TraceCall("SaveGameDialog");
  char folder[kSharedNameSize];
  SaveFolder(folder);
  Delay(kBeforeDialogMs);
  char name[kFileBoxNameSize];
  const int chosen = ShowSaveFileBox(InterfaceTexts[kSaveTitle].data(), folder, name);
  DisplayState.FileDialogWindow = 0;
  // The savers take the name in the shared buffer; a path that does not fit is not cut.
  if (!chosen || !CopyText(AppPaths.SharedName, name)) return;
  if (const char* why = SaveCurrentGame(AppPaths.SharedName)) ShowSaveFailure(why);
}

namespace {

// One line, "what" and why, in the toolkit's message window with its one button.
void ShowWhy(const char* caller, const char* what, const char* why) {
  char text[kGuiMessageLineChars + 1];
  std::snprintf(text, sizeof text, "%s: %s", what, why ? why : "");
  // A "|" of the reason would break the line.
  for (char* c = text; *c; ++c)
    if (*c == '|') *c = '/';
  if (platform::TracingOn()) platform::Trace(std::string(caller) + " " + text);
  MessageWindow(text, kSmallFont, 1, InterfaceTexts[kOkText].data(), GuiState.raisedColour1,
                GuiState.raisedColour2);
}

}  // namespace

void ShowSaveFailure(const char* why) {
  ShowWhy("ShowSaveFailure", "The game could not be saved", why);
}

void ShowLoadFailure(const char* why) {
  ShowWhy("ShowLoadFailure", "The game could not be loaded", why);
}

void LoadGameDialog() {
  TypeFromNow();
  TraceCall("LoadGameDialog");
  Delay(kBeforeDialogMs);
  char folder[kSharedNameSize];
  SaveFolder(folder);
  char name[kFileBoxNameSize];
  const int chosen = ShowOpenFileBox(InterfaceTexts[kLoadTitle].data(), folder, name);
  DisplayState.FileDialogWindow = 0;
  // The dialog takes only a file that is there; one gone since is said as any other failure.
  const char* why = nullptr;
  if (chosen && !ReadSaveGame(name, &why)) ShowLoadFailure(why);
}
