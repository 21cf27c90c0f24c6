// Inside the SDL backend: what the window and the display share. The window owns the
// SDL window; the display draws into it through its renderer.
#pragma once
#include <SDL.h>

namespace platform::sdl {

// The game window, or null before it exists and after it is destroyed.
SDL_Window* MainSdlWindow();

// Makes the window's renderer, which lasts as long as the window; false when there is none
// (the display then has no screen).
bool CreateRenderer();
// Render resets, which lose the screen's texture, and the window's events after which the
// window has to be shown again (an expose, a show, a restore, a new size or display).
void HandleDisplayEvent(const SDL_Event& e);
// The window is about to go: its renderer goes first, and the display stays unavailable.
void WindowDestroyed();

}  // namespace platform::sdl
