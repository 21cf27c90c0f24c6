// The scene's tear-down, the film between scenes and the change to the next scene: the
// tail of every scene pass in GameLoop. The next scene pass itself is GameLoop's.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Every time the frame loop ends: the pointer parked, the screen frozen, the hero's, the
// persons' and the talk's objects gone.
void TearDownScene();
// The film the script asked for, then "SC001.CCG" with the pause menu (or the end of the
// game after "OUTRO.AVX").
void PlayFilmBetweenScenes();
// Closes the scene's archives, opens the next scene's and loads it, macros paused.
void ChangeScene();

// The screen as it stands becomes the composition picture (the arena's second region), so
// that the renderer keeps showing it while the scene's objects go. The copy is as large as
// the scene background, cut to the back buffer and to the region.
void FreezeSceneScreen();
// Whether the scene's archive ("ACTION\\SCnnn.PHK") is there to be opened.
bool SceneArchiveExists(const char* scene);

// The buffers the film player is given, in the order they are taken from the heap: the
// overlay, the frame picture, the sound ring, the sound decode buffer and the frame copy.
inline constexpr std::array<uint32_t, 5> kFilmBufferBytes = {409600, 614404, 882000, 88200,
                                                             1228800};
// What of the arena, from its start, the film's data buffer may use: all of it.
inline constexpr uint32_t kFilmDataBytes = 4565332;
// Where the film buffers come from; null: the C heap. Blocks go back with std::free. A
// block that cannot be had skips the film.
extern void* (*FilmBufferAllocate)(size_t bytes);

// Passes of the music fade before a film, one volume step each: the whole range from the
// loudest. The fade tick may raise the volume meanwhile; past the bound the music is
// stopped as it is.
inline constexpr uint32_t kFilmMusicFadeLimit = 64;

struct SceneChangeStateData {
  uint32_t fadePasses = 0;  // passes of the last film's music fade
};
extern SceneChangeStateData SceneChangeState;
