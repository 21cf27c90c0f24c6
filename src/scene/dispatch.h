// Verb-object dispatch: clicks on areas and on figures and elements become event macros;
// the flags it shares with the game loop.
#pragma once
#include <cstdint>

// Set by the game loop while no mouse button is held; one press triggers at most once.
extern uint8_t ClickArmed;
// The clicked area is named "WALKAREA": no sprite test and no free walk for that click.
extern uint8_t WalkAreaClicked;
// A held item's macro, its fallback or a default reply took the click.
extern uint8_t HeldItemUsed;
// An item was held and neither its macro nor the fallback exists.
extern uint8_t DefaultReplyWanted;
// VOSKISMENU was 1 when the scene started: a click on the hero opens the pause menu.
extern uint8_t VoskIsMenu;
// The name the pointing verb builds its macro names from.
extern const char* PointingVerbName;

bool ClickArea(int16_t x, int16_t y);
bool ClickSprite();
// The exit area under the game's mouse point, or 12 blanks.
const char* AreaNameUnderMouse();
void SayDefaultReply();
