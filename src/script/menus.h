// The verb menu, the aim wheel and the inventory screen, as the frame loop serves them.
#pragma once
#include <array>
#include <cstdint>

// The right button: the verb menu or the aim wheel, then the wheel's highlights and choice.
void ServeRightButton();
// F1, the middle button, or the right button with an item held.
void ServeInventoryScreen();

// The game-over menu: 1 continue, 2 to 5 the episodes, 0 for no choice; "EXIT PROGRAM"
// ends the program. Returns once keypad Enter and Esc are up.
int16_t ShowGameOverMenu();

// ---------------------------------------------------------------- the aim wheel
struct AimWheelStateData {
  int16_t x = 0, y = 0;     // the wheel's top-left corner while it is open
  uint8_t pressed = 0;      // bit k - 1 set while chamber k is pressed
};
extern AimWheelStateData AimWheelState;

// The chamber (1 to 5) that holds the game's mouse point for a wheel at (x, y), or 0;
// chamber 5 only while GUN is 1.
int16_t AimChamberAt(int16_t wheelX, int16_t wheelY);

// Where the verb menu opens for the mouse (back-buffer coordinates), the view offset, GUN
// and the build's language letter.
struct MenuPlace {
  int16_t x = 0, y = 0;
  bool operator==(const MenuPlace&) const = default;
};
MenuPlace VerbMenuPlace(int32_t mouseX, int32_t mouseY, int32_t view, int16_t gun,
                        char language);

// ---------------------------------------------------------------- the inventory screen
inline constexpr int16_t kInventoryColumns = 3, kInventoryRows = 5;
inline constexpr int16_t kInventoryCells = kInventoryColumns * kInventoryRows;
inline constexpr int16_t kInventoryLastPage = 16;
inline constexpr int16_t kInventorySecondSectionPage = 22;

// The grid cell (column + 3 x row) under a screen point, or -1.
int16_t InventoryCellAt(int32_t x, int32_t y);
// The slot a cell shows on a page.
inline int16_t InventoryCellSlot(int16_t cell, int16_t page) {
  return int16_t(cell % kInventoryColumns + (cell / kInventoryColumns + page) * kInventoryColumns);
}

// The screen's objects while it is open; 0 where there is none.
struct InventoryScreenObjectsData {
  uint8_t open = 0;
  std::array<uint16_t, 3> highlight{};  // up arrow, down arrow, options
  std::array<uint16_t, kInventoryCells> icon{}, shadow{};
  std::array<int16_t, kInventoryCells> slot{};  // the slot each cell shows, -1 empty
};
extern InventoryScreenObjectsData InventoryScreenObjects;
