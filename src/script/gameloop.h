// The game loop's state that the macro commands read and set.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "scene/people.h"
#include "script/macros.h"

// The one delayed start of a macro (ACTIVEMACROAT): counted from the frame after it was
// armed, the macro starts in the frame whose count equals `count`.
struct DelayedMacroData {
  uint8_t armed = 0;
  char name[kCommandTextSize] = {};
  int16_t count = 0;
  int16_t frames = 0;
};
extern DelayedMacroData DelayedMacro;
// The frame's step of the delayed start.
void StepDelayedMacro();

// The answer stored for each answer-group slot: the position in its group of the line the
// player chose in the group's last dialogue; -1 while a choice is waited for. Never
// cleared, not even between scenes.
extern std::array<int16_t, kMaxAnswerGroups> GroupAnswers;

// The play screen's aim wheel (depth 950) and its five highlights (951 to 955).
struct PlayScreenData {
  uint16_t aimWheel = 0;
  std::array<uint16_t, 5> aimHighlights{};  // look, pointer, take, hit, shoot
  uint8_t aimWheelOpen = 0;  // the wheel and its highlights are shown
  // The rest of the play screen, created once per game by GameLoop.
  uint16_t menuBar = 0, optionsButton = 0, leftArrow = 0, rightArrow = 0;
  uint16_t inventoryStrip = 0;
  uint16_t rightHead = 0, leftHead = 0;
  // The wheel picture of the current cursor set, kept with the set.
  const void* aimWheelPicture = nullptr;
};
extern PlayScreenData PlayScreen;

// The game loop's flags. Those the 14 ms tick or the after-present hook read are atomic.
struct PlayStateData {
  std::atomic<uint8_t> macrosPaused{0};
  uint8_t inputLocked = 0;
  std::atomic<uint8_t> pointerHold{0};
  std::atomic<uint8_t> pointerParked{0};
  std::atomic<uint8_t> menuOpen{0};
  std::atomic<uint8_t> pauseMenuOpen{0};
  uint8_t quitAsked = 0;
  uint8_t quitConfirmedNow = 0;
  uint8_t noSaveScene = 0;
  uint8_t fullSaveAllowed = 1;
  uint8_t heroShown = 0;
  uint8_t restoreFromSave = 0;
  uint8_t positionRestored = 0;
  uint8_t automaticSaveDone = 0;
  uint8_t pauseMenuRequest = 0;
  int32_t idleFrames = 0;
  std::atomic<int16_t> scrollRequest{0};
  int16_t scrollLeftMargin = 120;
  int16_t scrollRightMargin = 120;
  uint8_t walkingAllowed = 1;
  std::atomic<uint8_t> scrollAllowed{1};  // the scene's: the tick scrolls only while set
};
extern PlayStateData PlayState;

inline constexpr size_t kSceneNameSize = 15;  // "SC001.CCG", up to 14 characters
struct SceneChangeRequestData {
  uint8_t leaveScene = 0;
  char sceneName[kSceneNameSize] = "SC001.CCG";
  uint8_t filmRequested = 0;
  char filmName[kSceneNameSize] = {};
  uint8_t endOfGame = 0;
};
extern SceneChangeRequestData SceneChangeRequest;
// The fade-in of the next scene is FadeInPending (scene/scenefilms.h).

// ---------------------------------------------------------------- the game loop
// The frame loop's own counters and memories that live from one frame to the next.
struct GameLoopStateData {
  uint8_t soundAtStart = 0;        // sound was available when the game loop began
  int32_t lastMouseX = 0, lastMouseY = 0;  // for the idle count: the mouse moved
  uint8_t frameAway = 0;           // the pointer's frame object was moved out of sight
  int16_t verbBeforeScroll = 0;    // the verb a scroll cursor replaced
  uint8_t scrolledBefore = 0;      // the view scrolled in the tick before the last frame
  uint32_t rightBlinkCounter = 0, leftBlinkCounter = 0;
  uint32_t preYields = 0;          // passes of the scene's "PRE" that waited
  uint8_t rightSeenUp = 0;         // the right button was up in a frame of this game
};
extern GameLoopStateData GameLoopState;

// Passes of a waiting "PRE" after which the rest of it is left to the frames.
inline constexpr uint32_t kPreWaitLimit = 100000;
inline constexpr int16_t kPeriodicMacroReload = 3000;
inline constexpr int32_t kIdleFramesBeforeGesture = 1500;
inline constexpr int32_t kIdleFramesAfterGesture = 700;

// The whole game: play screen, then one scene pass and its frames per scene, until the
// game ends or the program is to end.
void GameLoop();
// Its pieces, for the game run and the tests.
void StartGameLoop();  // once per game: the play screen and the game-start values
void RunScenePass();   // the prologue of a scene: run state, saves, "PRE", draw, "INIT"
enum class FrameEnd : uint8_t { Continue, LeaveScene, ProgramEnding };
FrameEnd RunFrame();   // one frame; whether the frame loop goes on
void EndGameLoop(bool programEnding);
// The step of the macro pass: one command of every active and enabled macro, in slot order.
void RunMacroPass();
// The periodic macros "CO60", "CO30" and "CO10" for the countdown's value in this frame.
void StartPeriodicMacros();
// The view offset, and all three of its copies set at once: the scene's scroll position,
// the present offset and the one the pointer code reads.
int32_t View();
void SetView(int32_t offset);
// Waits, taking in key events only, until the tick has scrolled the view back to 0; a view
// that stays put for 100 ms (no scrolling here, a limit above 0) is set to 0.
void WaitForViewAtZero();
// The scene names with rules of their own.
bool IsNoSaveScene(const char* sceneName);
bool FullSaveAllowedIn(const char* sceneName, int16_t last);
