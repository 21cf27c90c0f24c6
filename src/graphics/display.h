// The display: the 1024x480 back buffer and its 640x480 view on the screen.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/window.h"

struct DisplayStateData {
  std::atomic<uint32_t> ModeFlags{0};   // 1 in a window, 2 full screen
  std::atomic<int32_t> SetupState{0};   // 0 none; 1, 2... set-ups; 100 a new set-up is pending
  std::atomic<int32_t> ViewX{0}, ViewY{0};
  std::atomic<int32_t> PresentBusy{0};
  int32_t Is555 = 0;                    // the screen's pixels are RGB555, not RGB565
  uint16_t* ScreenPixels = nullptr;     // the locked back buffer; null when there is none
  int32_t ScreenPitch = 0;              // its row length in pixels
  std::atomic<platform::WindowHandle> FileDialogWindow{0};
};
extern DisplayStateData DisplayState;

using DisplayReadyFn = void (*)();
int32_t EnumDirectDrawDevices(platform::WindowHandle window, DisplayReadyFn onReady);
int32_t SetupDisplay(uint32_t flags, int32_t width, int32_t height, int32_t depth,
                     int32_t backWidth, int32_t backHeight, int32_t device);
void CloseDisplay();
int32_t ShowScreen(int32_t wait);
void LockPrimary();
void UnlockPrimary();
uint64_t MeasureFramePeriod();
void EmptyPresentHook();
