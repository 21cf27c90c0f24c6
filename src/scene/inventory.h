// The inventory strip and the caption box.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- the inventory slots
inline constexpr size_t kInventorySlotCount = 84;
inline constexpr size_t kSecondInventorySection = 66;  // slots 0..65 and 66..83
inline constexpr size_t kItemNameSize = 14;
// A Picture16 of at most 1,768 pixels: u16 w, u16 h, then w x h RGB565 pixels.
inline constexpr size_t kInventoryIconBytes = 3540;

// The icon is read in place as 16-bit words, hence the alignment. A free slot keeps its
// name and icon.
struct InventorySlot {
  uint8_t occupied = 0;
  char itemName[kItemNameSize] = {};
  alignas(4) std::array<uint8_t, kInventoryIconBytes> icon{};
};
extern std::array<InventorySlot, kInventorySlotCount> InventorySlots;

// The inventory screen's first shown row (its page); 0 is the top.
struct InventoryScreenStateData {
  int16_t page = 0;
};
extern InventoryScreenStateData InventoryScreenState;

struct CaptionStateData {
  uint8_t growing = 0;  // the caption box is fading in
};
extern CaptionStateData CaptionState;

void ReturnHeldToolToInventory();
// Every slot free.
void ClearInventory();
void CreateCaption(int16_t y, const char* text);
void FadeInCaption();
void FadeOutCaption();
// Draws the strip background and the icons into the inventory strip picture.
void DrawInventoryStrip();
// The icon's drop shadow: `out` (room for the icon's pixels) gets the icon's width and
// height, and for each non-zero icon pixel the strip's pixel at (x + column, y + row)
// darkened to three quarters; icon pixels 0, and places outside the strip, give 0.
void MakeIconShadow(const void* strip, int16_t x, int16_t y, const void* icon, void* out);
