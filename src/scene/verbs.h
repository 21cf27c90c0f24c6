// Verbs and the pointer: the game's mouse point, the verb state and the cursor services.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

// The mouse position with the current verb's hot spot, in back-buffer coordinates; the
// cursor drawing sets it every frame and the 14 ms tick shifts it while the view scrolls.
struct GameMousePointData {
  std::atomic<int16_t> x{0};
  std::atomic<int16_t> y{0};
};
extern GameMousePointData GameMousePoint;

// ---------------------------------------------------------------- the verb state
inline constexpr int16_t kVerbPointing = 0;
inline constexpr int16_t kVerbLook = 1;
inline constexpr int16_t kVerbHit = 2;
inline constexpr int16_t kVerbShoot = 3;
inline constexpr int16_t kVerbTake = 4;
inline constexpr int16_t kVerbHeld = 5;  // an item held on the pointer
inline constexpr int16_t kVerbScrollLeft = 20;
inline constexpr int16_t kVerbScrollRight = 21;
inline constexpr size_t kHeldNameSize = 14;

struct VerbStateData {
  int16_t verb = 0;
  int16_t chosenVerb = 0;  // the verb last chosen in the verb menu
  const char* verbName = "POKAZANIE";
  uint8_t held = 0;
  char heldName[kHeldNameSize] = {};
  const void* heldIcon = nullptr;
  char exitName[kHeldNameSize] = {};  // the exit area under the pointer, for the caption
  std::atomic<uint8_t> pointerEnabled{0};  // the after-present hook reads it
  // A macro command asked to keep the pointer although input is locked.
  uint8_t keepPointer = 0;
};
extern VerbStateData VerbState;
// 1 when nothing under the pointer answers the current verb; set by the after-present hook.
extern std::atomic<uint8_t> PointerIdle;

void DrawCursor();
// The game's mouse point := the mouse plus the current verb's hot spot, and the game
// variables MOUSEX and MOUSEY := that point (the first thing DrawCursor does each frame).
void UpdateGameMousePoint();
// What the after-present hook does with the pointer when no verb change is being shown:
// the pointer object centred on the mouse (so that the renderer lists what lies under it
// for the clicks on figures), the hover tests, and PointerIdle from them. While the system
// pointer is outside the window the pointer object is hidden.
void PlacePointerAtMouse();
void AnimateCursor();
void SetVerbName(int16_t verb);
// Back to the plain pointer when the verb is the pointing one; enables the pointer.
void RefreshPointerCursor();
void ResetVerb();
// The plain set of verb icons; GUN := 0.
void LoadVerbIconsNormal();
// The gun set of verb icons; GUN := 1.
void LoadVerbIconsGun();
