// Films inside scenes, the full redraw of a scene with its fade-in, and element shadows
// painted into the background.
//
// Every frame file is outside data: it is checked against the frame buffer it is read
// into, its picture against the staging buffer it is unpacked into, and the window it
// makes against the buffers and the screen. Going past one is a fatal data error naming
// the file.
#pragma once
#include <atomic>
#include <cstdint>

// Set when the next RefreshScene is to fade the scene in; cleared by it.
extern std::atomic<int32_t> FadeInPending;

// The film being played (one at a time), as SelectFilm set it.
struct FilmPlaybackData {
  int16_t currentFrame = 0;  // index into the film frame-name table
  int16_t endFrame = 0;      // first frame + frame count
  int16_t delay = 0;         // milliseconds per frame
  uint8_t offsets = 0;       // the frames carry offsets that pan the window
  int16_t record = 0;        // the FilmRecord whose effects play
};
extern FilmPlaybackData FilmPlayback;

// Global 0: the scene film of that name (a missing one is fatal); else the global slot.
bool SelectFilm(const char* name, int16_t global);
// RUNFILM: a scene film centred on (x, y), blocking until it ends; mode 1 mirrors.
void PlayFilmInScene(const char* name, int16_t x, int16_t y, int16_t mode);
// RUNFILMP / RUNGLOBALFILMP: a film over its first frame in a window; mode 0 plain,
// 1 mirrored, 2 framed, 3 framed and mirrored.
void PlayFilmInWindow(const char* name, int16_t x, int16_t y, int16_t mode, int16_t global);
// Draws the loaded scene; with FadeInPending set, fades it in over 32 steps.
void RefreshScene();
// SHADOWBY: darkens the scene background where the picture's opaque pixels fall.
void BlitClipped(const void* picture, int16_t x, int16_t y, int16_t level);

// The top-left corner of a w x h film window centred on (x, y): kept 6 pixels inside the
// left, top and bottom of the screen and 10 inside the right of the visible view.
struct FilmWindowPlace {
  int16_t left = 0, top = 0;
};
FilmWindowPlace PlaceFilmWindow(int16_t x, int16_t y, int16_t w, int16_t h);

// The largest film window: with its border it stays inside the screen.
inline constexpr int16_t kMaxFilmWindowWidth = 624;
inline constexpr int16_t kMaxFilmWindowHeight = 464;
// The framed windows' frame pictures (IM240.PBM .. IM312.PBM), each read whole from the
// interface archive into a slot of this size the first time a framed film needs it.
inline constexpr uint32_t kFilmFramePictureBytes = 10000;
// Forgets the frame pictures read so far, so the next framed film reads its own again.
void ForgetFilmFramePictures();

// The frame an animation shows now (the animation steps keep it).
int16_t AnimaCurrentFrame(int16_t anima);
