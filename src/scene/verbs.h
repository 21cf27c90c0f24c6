// Verbs and the pointer: the game's mouse point, the verb state and the cursor services.
#pragma once
#include <array>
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
  // A taken element's picture as an item's icon, for heldIcon.
  alignas(4) std::array<uint8_t, 3540> heldPicture{};
  char exitName[kHeldNameSize] = {};  // the exit area under the pointer, for the caption
  std::atomic<uint8_t> pointerEnabled{0};  // the after-present hook reads it
  // A macro command asked to keep the pointer although input is locked.
  uint8_t keepPointer = 0;
};
extern VerbStateData VerbState;
// 1 when nothing under the pointer answers the current verb; set by the after-present hook.
extern std::atomic<uint8_t> PointerIdle;

// The pointer's own state: the animation indices, the verb-change zoom and what the
// after-present hook drew last. Main thread only, apart from the countdown (GameClock).
inline constexpr int16_t kPointerRestFrame = 4;  // the plain pointer's upright frame
inline constexpr float kZoomStep = 0.08f;
inline constexpr float kZoomTurn = 0.25f;
// The largest cursor picture a slot can hold (4 + 32 x 64 x 2): the zoom's own buffer.
inline constexpr size_t kZoomPictureBytes = 4108;
// The look cursor is a magnifier frame with the lensed scene in it.
inline constexpr size_t kLookPictureBytes = 1812;
inline constexpr size_t kLensPixels = 200;  // a 460-byte Picture8 lens

struct PointerStateData {
  int16_t pointerFrame = kPointerRestFrame;  // 0 .. 8
  int32_t lastMouseX = 0;
  int16_t frame = 0;  // the other verbs' frame index
  int16_t step = 1;
  int16_t lookIndex = 9;  // 9 .. 13
  int16_t lookStep = 1;
  int32_t stepCounter = 0;
  uint32_t hookCalls = 0;
  uint8_t verbMenuOpen = 0;
  // The verb-change zoom: the old pointer shrinks to a quarter, the new one grows back.
  uint8_t zoomRunning = 0;
  float zoomFactor = 1.0f;
  float zoomStep = 0.0f;
  const void* zoomSource = nullptr;
  // A taken item grows in on the pointer: tenths of its size, from 2 up to 10.
  uint8_t growRunning = 0;
  int16_t growTenths = 10;
  int16_t lastVerb = 0;
  const void* lastPicture = nullptr;
  alignas(4) std::array<uint8_t, kZoomPictureBytes> zoomPicture{};
  alignas(4) std::array<uint8_t, kLookPictureBytes> lookPicture{};
  std::array<uint16_t, kLensPixels> lensWork{};
};
extern PointerStateData PointerState;

// The verb icons of the play screen's verb bar: POCISK, STRZA, REKA, PIESC and LUPA, plain
// or with the gun; each a heap block of the file's own size.
struct CursorSetData {
  std::array<uint8_t*, 5> icon{};
  std::array<int32_t, 5> bytes{};
};
extern CursorSetData CursorSet;

void DrawCursor();
// The game's mouse point := the mouse plus the current verb's hot spot, and the game
// variables MOUSEX and MOUSEY := that point (the first thing DrawCursor does each frame).
void UpdateGameMousePoint();
void AnimateCursor();
void SetVerbName(int16_t verb);
// Back to the plain pointer when the verb is the pointing one; enables the pointer.
void RefreshPointerCursor();
void ResetVerb();
// The plain set of verb icons; GUN := 0.
void LoadVerbIconsNormal();
// The gun set of verb icons; GUN := 1.
void LoadVerbIconsGun();
// The verb pop-up menu at (x, y): the chosen verb becomes the current and the chosen one.
void ShowVerbMenu(int16_t x, int16_t y);
// The pointer frame index one step after the mouse's horizontal motion, toward 4 at rest.
void TiltPointer();
// The item just taken grows in on the pointer from a fifth of its size, a tenth more per
// present, in place of the verb-change zoom.
void StartPointerGrowth();
