// Scripted input for the window toolkit: a yield procedure that, at each call, puts the next
// frame's mouse, buttons, last character and Esc into the input state and moves the pointer
// object there (as the after-present hook does), so the pointer's hit list is fresh. When
// the script has run out it answers 1, so every waiting loop ends.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "graphics/sprites.h"
#include "shell/input.h"
#include "ui/gui.h"

struct GuiInputFrame {
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;  // 1 left
  uint8_t key = 0;       // the last character
  bool esc = false;      // Esc held
  int32_t answer = 0;    // what this call of the yield returns
};

struct GuiInputScript {
  std::vector<GuiInputFrame> frames;
  size_t next = 0;
  uint16_t pointer = 0;              // the pointer object, or 0 for none
  const void* pointerPicture = nullptr;
  size_t calls = 0;
  std::function<void()> onYield;  // called at every yield, before the frame is applied

  static GuiInputScript& Get() {
    static GuiInputScript script;
    return script;
  }
  static void Apply(const GuiInputFrame& f) {
    InputState.mouseX = f.x;
    InputState.mouseY = f.y;
    InputState.buttons = f.buttons;
    InputState.left = int32_t(f.buttons & 1);
    // A new character is a key-down: it is typed, as the poll records it.
    if (f.key != 0 && f.key != InputState.lastCharacter) RecordTyped(f.key);
    InputState.lastCharacter = f.key;
    InputState.held[1] = f.esc ? 0x80 : 0;
    const GuiInputScript& s = Get();
    if (s.pointer != 0)
      MoveSpriteAlt(s.pointer, int16_t(f.x), int16_t(f.y), s.pointerPicture, kKeepScale);
  }
  // Starts a script; the state before the first yield is `start`.
  static void Start(std::vector<GuiInputFrame> frames, GuiInputFrame start = {}) {
    GuiInputScript& s = Get();
    s.frames = std::move(frames);
    s.next = 0;
    s.calls = 0;
    s.onYield = nullptr;
    Apply(start);
  }
  static int32_t Yield() {
    GuiInputScript& s = Get();
    ++s.calls;
    if (s.onYield) s.onYield();
    if (s.next >= s.frames.size()) return 1;
    const GuiInputFrame f = s.frames[s.next++];
    Apply(f);
    return f.answer;
  }
};

// A press and a release at one place.
inline std::vector<GuiInputFrame> ClickAt(int32_t x, int32_t y) {
  return {GuiInputFrame{x, y, 1}, GuiInputFrame{x, y, 0}};
}

// The toolkit driven by the script, its pointer the given object, resting at (600, 470) off
// every window until the script moves it.
inline void StartScriptedToolkit(uint16_t pointer, const void* pointerPicture) {
  InitGuiWindows(GuiInputScript::Yield);
  GuiInputScript::Start({}, GuiInputFrame{600, 470});
  GuiInputScript::Get().pointer = pointer;
  GuiInputScript::Get().pointerPicture = pointerPicture;
}
// Every window closed, the toolkit without a yield, the script empty.
inline void StopScriptedToolkit() {
  while (GuiState.windowCount > 0) CloseGuiWindow(GuiState.windowCount);
  InitGuiWindows(nullptr);
  GuiInputScript::Get().pointer = 0;
  GuiInputScript::Start({});
}
