// The inventory strip and the caption box.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

// ---------------------------------------------------------------- the strip
// Five tile widths, so that every slot's icon lies on it (the last centre is at 3,678).
inline constexpr int32_t kStripTileWidth = 792;
inline constexpr int32_t kStripTileMaxHeight = 48;
inline constexpr int32_t kStripTiles = 5;
inline constexpr int32_t kInventoryStripWidth = kStripTiles * kStripTileWidth;
inline constexpr size_t kInventoryStripBytes =
    4 + 2 * size_t(kInventoryStripWidth) * kStripTileMaxHeight;

// The strip Picture16: u16 w, u16 h, w x h pixels.
struct InventoryStripData {
  alignas(4) std::array<uint8_t, kInventoryStripBytes> picture{};
};
extern InventoryStripData InventoryStrip;

// ---------------------------------------------------------------- the caption box
inline constexpr int16_t kCaptionHeight = 15;
inline constexpr int16_t kCaptionDepth = 1600;

struct CaptionStateData {
  uint8_t growing = 0;  // the caption box is fading in
  uint8_t state = 0;    // 0 none, 1 fading in, 2 shown
  uint8_t shown = 0;
  int16_t level = 0;
  int16_t slot = -1;             // the inventory slot whose name it shows
  int16_t slotUnderPointer = -1;  // set by the game loop while the pointer rests on a slot
  int16_t x = 0, y = 0, width = 0;
  uint16_t objectId = 0;
  std::vector<uint8_t> shownPicture;  // the scene under the box with the text blended in
  std::vector<uint8_t> textPicture;   // the text and its shadow, 0 elsewhere
};
extern CaptionStateData CaptionState;

// The element's current picture as an item's icon (kInventoryIconBytes at `icon`): a
// Picture16 as it is, a Picture8 through its palette. False when the element shows no
// picture; a picture of more than 1,768 pixels is a fatal data error.
bool ElementItemIcon(int16_t element, uint8_t* icon);
// The element's current picture as an item in the held item's slot section; nothing for
// -1 or with the section full. A picture of more than 1,768 pixels is a fatal data error.
void AddToolToInventory(int16_t element);
// The first free slot of the section MARZECZY selects (the one a taken or returned item
// gets), or -1 with the section full.
int32_t FreeInventorySlot();
// The held item back into the strip and ResetVerb; with its section full it stays held.
void ReturnHeldToolToInventory();
// True when an occupied slot carries the name.
bool HasInventoryItem(const char* name);
// Every slot free (their names and icons stay).
void ClearInventory();
void CreateCaption(int16_t y, const char* text);
void FadeInCaption();
void FadeOutCaption();
// Draws the strip background and the icons into the inventory strip picture.
void DrawInventoryStrip();
// The icon's drop shadow: `out` (room for the icon's pixels) gets the icon's width and
// height, and for each non-zero icon pixel the strip's pixel at (x + column, y + row)
// darkened to three quarters; icon pixels 0, and places outside the strip, give 0.
// The icon and its shadow drawn on the strip at slot s's place (clipped to the strip).
void DrawSlotIcon(size_t s, const uint8_t* icon);
void MakeIconShadow(const void* strip, int16_t x, int16_t y, const void* icon, void* out);
