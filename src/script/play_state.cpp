// State of the hero, the pointer, the dialogue answers and the play screen that the scripts
// read and write; the hero, verb and game-loop code fill it as they come.
#include "scene/hero.h"
#include "scene/verbs.h"
#include "script/gameloop.h"

HeroMotionData HeroMotion;
GameMousePointData GameMousePoint;
std::array<int16_t, kMaxAnswerGroups> GroupAnswers{};
PlayScreenData PlayScreen;
PlayStateData PlayState;
SceneChangeRequestData SceneChangeRequest;
