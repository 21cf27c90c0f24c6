// The window and control toolkit: modal windows drawn with the screen-object renderer.
// Window numbers run from 1 to the open-window count; every operation ignores any other
// number (RunGuiWindow answers "/0" for it).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "shell/timers.h"

inline constexpr uint16_t kMaxGuiWindows = 10;
inline constexpr uint16_t kMaxGuiControls = 50;
inline constexpr size_t kGuiHotKeys = 10;

// Control kinds.
inline constexpr uint16_t kGuiButton = 0;
inline constexpr uint16_t kGuiEditLine = 1;  // the file dialogs' name line
inline constexpr uint16_t kGuiSlider = 2;
inline constexpr uint16_t kGuiToggle = 3;

// Field sizes, terminator included.
inline constexpr size_t kGuiCaptionSize = 51;
inline constexpr size_t kGuiOffCaptionSize = 20;
inline constexpr size_t kGuiOnCaptionSize = 30;
inline constexpr size_t kGuiNameSize = 21;
inline constexpr size_t kGuiMessageLineChars = 79;
inline constexpr size_t kGuiMessageLines = 24;

// Where window pictures live in a game run: window 1 at the start of the arena's window
// region, window 2 after it; a picture that does not fit, and every later window, takes a
// heap block, so that no two pictures share bytes.
inline constexpr uint32_t kGuiArenaWindow1Bytes = 500000;
inline constexpr uint32_t kGuiArenaWindow2Bytes = 730000;

// Slider geometry relative to the slider's x: the knob travels from +23 to +193.
inline constexpr int16_t kSliderLeft = 23;
inline constexpr int16_t kSliderTravel = 170;
inline constexpr int16_t kSliderKnobW = 14, kSliderKnobH = 29;

struct GuiControl {
  uint16_t object = 0;
  uint16_t id = 0;  // 1000 + 50 x window + index: also the object's depth
  int16_t x = 0, y = 0;  // in the window; a slider: its knob
  uint16_t w = 0, h = 0;  // a slider: value and maximum
  uint16_t kind = kGuiButton;
  uint16_t align = 0;  // 1 centres the caption; a slider: the knob's right limit
  int16_t state = 0;   // 0 raised, else pressed (a toggle: on); a slider: the left limit
  uint16_t font = 0;   // 0 big, 1 small
  char caption[kGuiCaptionSize] = {};  // an edit line's text
  char offCaption[kGuiOffCaptionSize] = {};
  char onCaption[kGuiOnCaptionSize] = {};
  uint8_t locked = 0;
  char name[kGuiNameSize] = {};
  uint16_t* pixels = nullptr;  // first pixel in the window picture; a slider: the knob's
};

struct GuiWindow {
  int16_t x = 0, y = 0;  // back-buffer coordinates
  uint16_t w = 0, h = 0;
  uint16_t depth = 0;
  uint16_t object = 0;
  uint16_t* picture = nullptr;  // w x h pixels, row length w
  uint16_t* heapPicture = nullptr;  // the picture's heap block, freed at close; else null
  uint16_t controlCount = 0;
  std::array<char, kGuiHotKeys> hotKeys{};
  uint8_t tintFlag = 0;
  uint16_t tintColour = 0, tintLevel = 0;
  std::array<GuiControl, kMaxGuiControls> controls{};  // index 1 is controls[0]
  // The typed characters (shell/input.h) the edit line has taken up to.
  uint32_t typedMark = 0;
};
// Slots 1 to 10 are GuiWindows[0] to [9].
extern std::array<GuiWindow, kMaxGuiWindows> GuiWindows;

struct GuiStateData {
  uint16_t windowCount = 0;
  YieldFn yield = nullptr;
  uint16_t preselected = 0;  // a control of the running window, treated as clicked at once
  // 1 on entry to RunGuiWindow, 0 when it returns "/0"; the dialogs set it back to 1.
  std::atomic<uint16_t> choiceFlag{0};
  // Set while RunGuiWindow shows or redraws objects; timer ticks skip their drawing.
  std::atomic<uint16_t> drawingFlag{0};
  int32_t heapPictures = 0;  // the front end's run: every picture from the heap
  uint16_t raisedColour1 = 0x001F, raisedColour2 = 0xFFFF;
  uint16_t pressedColour1 = 0x001F, pressedColour2 = 0xFFFF;
  // The audio options switched the music off: the music slider leaves channel 5 alone.
  int16_t musicOff = 0;
  // Set by TypeFrom: where the next window's edit line begins to take typed characters.
  bool typeFromSet = false;
  uint32_t typeFrom = 0;
  char keyResult[5] = {};  // "KEY" and the hot key
};
extern GuiStateData GuiState;

// A character that a save name may hold: 32 and above, none of / \ : * ? " < > |.
bool IsValidSaveNameCharacter(unsigned char c);
// A save name: 1 to 50 valid characters, not beginning with a blank or ".".
bool IsValidSaveName(const char* name);

// Clears the ten windows and stores the yield procedure; once at start-up.
int32_t InitGuiWindows(YieldFn yield);

// (outer - inner) / 2, or 0 when inner >= outer.
uint16_t CentreOffset(uint16_t outer, uint16_t inner);

// The next window opened types into its edit line the characters typed after `mark` (a
// count of TypedCount), so that keys pressed once a dialog was asked for reach it; without
// it a window takes those typed after it opened.
void TypeFrom(uint32_t mark);
// Where the window's edit line has taken the typed characters up to.
uint32_t WindowTypedMark(uint16_t window);

// The new window's slot, or 0 when ten windows are open. x, y are screen coordinates.
uint16_t OpenGuiWindow(int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t centred);
void AddButton(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t align,
               uint16_t font, const char* caption, const char* name);
void AddToggle(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, int16_t state,
               uint16_t align, uint16_t font, const char* offCaption, const char* onCaption,
               uint8_t locked, const char* name);
void AddSlider(uint16_t window, int16_t x, int16_t y, uint16_t maximum, uint16_t value,
               const char* name);
// The file dialogs' name line (control kind 1): its text is its caption.
void AddEditLine(uint16_t window, int16_t x, int16_t y, uint16_t w, uint16_t h, uint16_t font,
                 const char* name);
// One formatted line into the window picture.
void WindowText(uint16_t window, uint16_t centred, int16_t x, int16_t y, uint16_t colour1,
                uint16_t colour2, uint16_t font, const char* format, ...);
void TintWindow(uint16_t window, uint16_t colour, uint16_t level);
// Up to 10 characters, stopping at the first zero.
void SetWindowHotKeys(uint16_t window, const char* keys);
void DrawControl(uint16_t window, uint16_t control, int16_t state, uint16_t align);
// A track picture (Picture16), darkened scene under it, into the window picture.
void DrawSliderTrack(uint16_t window, int16_t x, int16_t y, const void* picture);
// Runs the window modally: the chosen control's name, "KEY" and the hot key, or "/0".
const char* RunGuiWindow(uint16_t window);
void CloseGuiWindow(uint16_t window);

// 1 when b begins with a (an empty a matches every b), 0 otherwise or for a null text.
int32_t ResultIs(uint16_t window, const char* a, const char* b);
// A slider's value or a toggle's state, of the last control whose name begins with name.
int32_t GetControlValue(uint16_t window, const char* name);
// The index of the first control whose name begins with name, or 0.
uint16_t FindControl(uint16_t window, const char* name);
uint16_t ControlAtMouse(uint16_t window);
// The text of an edit line (its caption), or null.
const char* ControlText(uint16_t window, uint16_t control);
void SetControlText(uint16_t window, uint16_t control, const char* text);

// Lines split at "|".
void MessageWindow(const char* text, uint16_t font, uint16_t centred, const char* caption,
                   uint16_t colour1, uint16_t colour2);
// 1 for the yes button, 0 otherwise.
int32_t QuestionWindow(const char* text, uint16_t font, uint16_t centred, const char* yesCaption,
                       const char* noCaption, uint16_t colour1, uint16_t colour2);
// A choice window of a "|"-separated option list and a title, with an "Exit" button.
uint16_t OpenChoiceWindow(int16_t x, int16_t y, const char* options, uint16_t centred,
                          const char* title);
// The same without the "Exit" button.
uint16_t OpenChoiceWindowPlain(int16_t x, int16_t y, const char* options, uint16_t centred,
                               const char* title);
// Runs a choice window: the chosen option's caption, or an empty text. The caller closes it.
const char* ChoiceResult(uint16_t window);

// Bevelled frames of border + 1 rings into a 16-bit buffer.
void DrawWindowFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch, uint16_t* buffer);
void DrawControlFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch, uint16_t* buffer);
void DrawControlFramePressed(uint16_t w, uint16_t h, uint16_t border, uint16_t pitch,
                             uint16_t* buffer);
// Without fill, row length w.
void DrawPanelFrame(uint16_t w, uint16_t h, uint16_t border, uint16_t* buffer);
