// The animations of the scene's elements at run time: the film state the film elements
// share, the frame triggers, and the start and pause of an animation that the commands and
// the frame step share.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "graphics/pictures.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"

// One film plays at a time: every film element of the scene shares this state.
struct AnimaFilmState {
  const uint8_t* data = nullptr;  // the stream: the film element's frame block
  size_t size = 0;
  size_t position = 0;
  int16_t anima = -1;  // the animation whose film it is
  int16_t frameCounter = 0, frameCount = 0, width = 0, height = 0, drawWidth = 0;
  uint8_t mode = 0;
  uint16_t palette[kFramePaletteColours] = {};
  FlxRect rect;
  int16_t drawX = 0, drawY = 0;  // the element's draw offset
  int16_t fadeLevel = 0, fadeStep = 0;
  uint8_t fading = 0, fadeOutAtEnd = 0;
};
extern AnimaFilmState AnimaFilm;

// The frame triggers of ACTIVEMACROANIMA, numbered in the order the commands ran.
inline constexpr int16_t kMaxAnimaTriggers = 60;
inline constexpr size_t kAnimaTriggerNameSize = 60;
struct AnimaTrigger {
  int16_t track = 0;
  char macro[kAnimaTriggerNameSize] = {};
};
struct AnimaTriggerTable {
  std::array<AnimaTrigger, kMaxAnimaTriggers> t{};
  int16_t count = 0;
};
extern AnimaTriggerTable AnimaTriggers;

// Shows mask frame f (1 ..) of an animation whose frames are masks: the scene under it,
// tinted through it with the animation's tint colour, becomes element e's picture, and the
// element's object moves to the frame's place with it.
void ShowMaskFrame(Anima& a, SceneElement& e, int16_t f);
// The frame an animation of element kind 8 shows from its packed frame f: frame 0 is the
// element's own (unpacked) picture, the others are unpacked into the work buffer. Null when
// f is not one of its frames or does not unpack, and for a mask frame, which is drawn only
// through ShowMaskFrame.
const uint8_t* AnimaFramePicture(Anima& a, int16_t f);
// The film of frame block `frame` (1 ..) of animation i set up from its header; false, with
// nothing changed, when the block is no film this player can show.
bool StartAnimaFilm(int16_t i, int16_t frame);
// What of the composition picture the film element's film builds its next frames on: the
// picture's size words and the film's pixels. Empty while no film element has a film.
std::span<uint8_t> AnimaFilmPicture();
// The pause state saved: STOPANIMA, and the stops at a position or a mark.
void SaveAnimaRunState(int16_t i, int16_t frame);
// The animation ended: it stops and its owner, when it counted, is released.
void EndAnima(int16_t i);
