// The window and control toolkit: modal windows drawn with the screen-object renderer.
// Window numbers run from 1 to the open-window count; every operation ignores any other
// number (RunGuiWindow answers "/0" for it).
#pragma once
#include <cstdint>

#include "shell/timers.h"

// Clears the ten windows and stores the yield procedure; once at start-up.
int32_t InitGuiWindows(YieldFn yield);

// (outer - inner) / 2, or 0 when inner >= outer.
uint16_t CentreOffset(uint16_t outer, uint16_t inner);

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
