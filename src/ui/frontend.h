// The front end: logos, main menu, choices.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window.h"
#include "shell/app.h"

FrontEndChoice FrontEnd(int32_t soundOn, platform::WindowHandle window, YieldFn yield);
void MenuDrawHook();

// The build's language letter: 'E', 'D' or 'P'.
extern char LanguageVersion;

// The front end's texts, filled for LanguageVersion at every entry (0-4, 12 and 14 used).
inline constexpr size_t kLanguageTextCount = 17;
inline constexpr size_t kLanguageTextSize = 255;
extern char LanguageTexts[kLanguageTextCount][kLanguageTextSize];
void SetLanguageTexts();

// Where the front end's pictures go and how much each place holds.
inline constexpr uint32_t kMenuAnimationBytes = 830000;
inline constexpr uint32_t kMenuWorkBytes = 400000;
inline constexpr uint32_t kMenuScreenBlockBytes = 1230000;
inline constexpr uint32_t kMenuLogoBytes = 614404;
inline constexpr uint32_t kMenuFrameBytes = 66000;
inline constexpr uint32_t kMenuCarBytes = 614404;
inline constexpr uint32_t kMenuLoadingBytes = 614404;
inline constexpr uint32_t kMenuPointerBytes = 1000;
inline constexpr size_t kMenuPointerSlots = 9;
inline constexpr uint32_t kMenuExtraBytes = 1800;
inline constexpr size_t kMenuExtraSlots = 40;
inline constexpr int16_t kMenuWindowX = 205, kMenuWindowY = 190;
inline constexpr uint16_t kMenuWindowW = 230, kMenuWindowH = 235;
inline constexpr int16_t kMenuAnimationX = 309, kMenuAnimationY = 39;
inline constexpr int16_t kMenuCarX = 0, kMenuCarY = 323;
inline constexpr uint32_t kMenuAnimationStart = 20;  // the first chunk of the stream
inline constexpr int32_t kMenuBlendWaitMs = 100;     // a present that never comes is not waited for

// What the 17 ms menu tick shares with the main thread; all atomic, since the tick runs on
// the timer thread.
struct FrontEndStateData {
  std::atomic<int32_t> blinkCount{0};
  std::atomic<int32_t> carShown{0};
  std::atomic<int32_t> animationCountdown{10};
  std::atomic<int32_t> pointerPhase{0};
  std::atomic<int32_t> pointerLean{0};  // 0 .. 8, 4 upright
  std::atomic<int32_t> lastMouseX{0};
  std::atomic<int32_t> menuReady{0};
  std::atomic<int32_t> redrawRequest{0};
  std::atomic<const void*> pointerPicture{nullptr};

  // The animation stream (main thread only).
  uint32_t streamPosition = kMenuAnimationStart;
  uint32_t streamSize = 0;
  uint16_t framesShown = 0, frameCount = 0;
  uint16_t framePalette[256] = {};

  int32_t soundOn = 0;
  platform::WindowHandle window = 0;
  YieldFn yield = nullptr;
  int32_t archive = -1;
  uint16_t menuWindow = 0;
  uint16_t pointerObject = 0, carObject = 0, animationObject = 0, loadingObject = 0;
  int32_t carDrawn = 0;  // what the hook last made of the car

  // Heap buffers of one run; null outside it.
  uint8_t* animation = nullptr;
  uint8_t* work = nullptr;
  uint8_t* screenBlock = nullptr;
  uint8_t* logo = nullptr;
};
extern FrontEndStateData FrontEndState;

// Static pictures of the front end (each a Picture16 block).
extern uint8_t MenuFramePicture[kMenuFrameBytes];
extern uint8_t MenuPointerPictures[kMenuPointerSlots][kMenuPointerBytes];
// The 640 x 480 black picture the renderer is left on when the screen picture goes.
extern const uint16_t* const BlackScreenPicture;

// The steps of the front end, each usable on its own.
void CurtainWipe();
void DissolveInScreen();
void MenuTimerTick();
void StepMenuAnimation();
// Reads D1.FLX's header from the animation buffer (size bytes loaded) and sizes the frame
// picture; a frame too big for it is a data error.
void StartMenuAnimation(uint32_t size);
void FadeToMusic(const char* path, const char* name, int32_t outStep, int32_t inStep);
void FadeOutMusic(int32_t step);
