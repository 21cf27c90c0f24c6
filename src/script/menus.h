// The verb menu, the aim wheel and the inventory screen, as the frame loop serves them.
#pragma once

// The right button: the verb menu or the aim wheel, then the wheel's highlights and choice.
void ServeRightButton();
// F1, the middle button, or the right button with an item held.
void ServeInventoryScreen();

// The game-over menu: 1 continue, 2 to 5 the episodes; "EXIT PROGRAM" ends the program.
int16_t ShowGameOverMenu();
