// The launcher: one form that finds the installed game through the game's settings key,
// starts it, and chooses whether it runs in a window. The form is a model (the controls'
// states and the event handlers) drawn by the launcher itself into a 385 x 200 picture with
// the game's own primitives.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/keyboard.h"
#include "platform/window.h"

// The install folder, taken from "Directory" once the game program was found in it.
extern std::string GameDir;
// The desktop's depth lets the game run in a window.
extern bool CanRunInWindow;
// Mirrors of "InWindow" and "EasyVer" and of the two boxes.
extern bool RunInWindow;
extern bool EasyVersion;

inline constexpr const char* kGameProgram = "VoskQuorvan";
inline constexpr const char* kSetupProgram = "Setup";
inline constexpr const char* kLauncherTitle = "Vosk Quorvan";
inline constexpr const char* kFormTitle = "Vosk Quorvan Demo Episode I";
inline constexpr const char* kOpenError = "Error while opening file!";
inline constexpr int32_t kFormWidth = 385, kFormHeight = 200;
inline constexpr uint32_t kTimerIntervalMs = 500;

struct LauncherControl {
  int16_t left = 0, top = 0, width = 0, height = 0;
  std::string caption;
  bool enabled = true;
  bool visible = true;
  bool Contains(int32_t x, int32_t y) const {
    return x >= left && y >= top && x < left + width && y < top + height;
  }
};

struct LauncherButton : LauncherControl {
  bool isDefault = false, isCancel = false;
  void (*onClick)() = nullptr;
};

struct LauncherCheckBox : LauncherControl {
  bool checked = false;
  void (*onClick)() = nullptr;
};

struct LauncherTimer {
  uint32_t interval = kTimerIntervalMs;
  bool enabled = false;
  uint64_t dueNs = 0;  // the next tick, on platform::NowNs()
};

// The press the mouse is holding: which control took the left button, and whether the
// pointer is over it now.
enum class Pressed : uint8_t { None, Button1, Button2, CheckBox1 };

struct TFMain {
  std::string caption;
  LauncherControl Image1;
  LauncherButton Button1, Button2;
  LauncherCheckBox CheckBox1, CheckBox2;
  LauncherTimer Timer1;
  Pressed pressed = Pressed::None;
  bool pressInside = false;
  bool altHeld = false;  // either Alt key
  bool closed = false;
  bool dirty = true;  // the picture must be drawn again
};
extern TFMain FMain;

struct TApplication {
  std::string title;
};
extern TApplication Application;

// ---- the model
bool IsGameInstalled();
void LoadLauncherOptions();
void SaveLauncherOptions();
// The form as stored: places, sizes, default captions, events; the globals cleared.
void InitLauncherForm();
void FormCreate();
void Timer1Timer();
void Button1Click();
void Button2Click();
void CheckBox1Click();
void CheckBox2Click();
// Sets the box's state; a change runs its click event, as a click would.
void SetChecked(LauncherCheckBox& box, bool checked);

// ---- input: the form's answers to window messages and keys
void FormMessage(const platform::Message& msg);
void FormKey(const platform::KeyEvent& key);

// ---- the picture
using FormPicture = std::array<uint16_t, size_t(kFormWidth) * size_t(kFormHeight)>;
void DrawForm(FormPicture& picture);

// ---- the program
// The window, the display, the keyboard and the form; false when the window cannot be made.
bool LauncherOpen();
// One round of the loop: messages, keys, a due tick, the picture. False once the form closed.
bool LauncherPump();
void LauncherClose();
// The whole program: the form until it closes; the exit code (0).
int LauncherMain();
