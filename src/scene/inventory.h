// The inventory strip and the caption box.
#pragma once
#include <cstdint>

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
