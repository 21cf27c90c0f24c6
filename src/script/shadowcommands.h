// The state the shadow and light commands keep for one scene.
#pragma once
#include <array>
#include <cstdint>

#include "scene/scenefiles.h"

// An animation that casts a character's shadow (ANIMASHADOW): the shadow record whose
// track places it, the value given with it and a counter that starts at 0.
struct AnimaShadowTie {
  uint8_t on = 0;
  int16_t figure = 0;  // 102 the hero, else a person
  int16_t record = 0;  // a shadow record: an index after the animations
  uint8_t value = 0;
  int16_t counter = 0;
};
// By animation index.
extern std::array<AnimaShadowTie, kMaxAnimas> AnimaShadowTies;

// Forgets what the previous scene's commands set: the persons' special shadow pictures
// (their copies are dropped), the script-placed marks, the animations' shadow ties and
// the element every shadow stays above. Called at every scene start.
void ResetScriptShadowsForScene();
