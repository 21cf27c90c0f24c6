// State of the hero, the pointer, the verbs, talk, insertions, saves and menus that the
// scripts and the game loop read and write; the code of each of them fills it as it comes.
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "script/gameloop.h"
#include "script/menus.h"
#include "ui/frontend.h"
#include "ui/savegame.h"

HeroMotionData HeroMotion;
GameMousePointData GameMousePoint;
std::array<int16_t, kMaxAnswerGroups> GroupAnswers{};
PlayScreenData PlayScreen;
PlayStateData PlayState;
SceneChangeRequestData SceneChangeRequest;
char LanguageVersion = 'E';
VerbStateData VerbState;
std::atomic<uint8_t> PointerIdle{1};
uint8_t ClickArmed = 0, WalkAreaClicked = 0, HeldItemUsed = 0, DefaultReplyWanted = 0, VoskIsMenu = 0;
const char* PointingVerbName = "POKAZANIE";
CaptionStateData CaptionState;
TalkingHeadStateData TalkingHeadState;
DialogChoiceData DialogChoice;
SubtitleStateData SubtitleState;
InsertionPlaybackData InsertionPlayback;
HeroWalkData HeroWalk;
