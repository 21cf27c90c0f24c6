// Inside the SDL backend: how SDL's key events become the keyboard device's events. The
// translation runs on the main thread, where SDL delivers events; the poll reads the buffer
// from its own thread.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/keyboard.h"

namespace platform::sdl {

// The scan code of the key tables for an SDL key position; 0 for keys they do not know.
uint8_t ToKeyScanCode(SDL_Scancode code);

// One typed character in UTF-8 as Windows-1252, the code page of the built-in fonts; 0 for
// none, for more than one, for one outside the code page and for bad UTF-8.
uint8_t Utf8ToWindows1252(const char* text);

// The character of a key-down that follows from the key itself rather than from typed text:
// the keypad by the Num Lock state of the event, Return, Backspace, Tab and Esc.
struct KeyCharacter {
  bool decided = false;
  uint8_t character = 0;
};
KeyCharacter CharacterOfKey(SDL_Scancode code, uint16_t mod);

// Key downs and ups, their typed text and focus changes, in the order SDL gives them. A
// key-down waits for the text that follows it before it goes into the buffer.
void HandleKeyboardEvent(const SDL_Event& e);
// The end of a pump: a key-down still waiting for its text goes without a character.
void EndKeyboardPump();

}  // namespace platform::sdl
