// Verb-object dispatch: clicks on areas and on figures and elements become event macros;
// the flags it shares with the game loop; the look-ups by name over the scene's tables.
//
// A macro is named prefix + "-" + target: the prefix is the held item's name, else the
// current verb's name; the target is an area's name, "VOSK" for the hero, a person's name
// or an element's name. A held item without its own macro tries "PIERDOLA-" + target.
// Starting and ending event macros (StartEventMacro, StopOtherMacros) live with the
// executor (script/executor.h).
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
// The hero is saying a default reply; none other starts until the talk update clears it.
extern uint8_t DefaultReplyBusy;
// What the hover tests found under the pointer, OR-ed up by the after-present hook.
extern uint8_t PointerOverTarget;
// VOSKISMENU was 1 when the scene started: a click on the hero opens the pause menu.
extern uint8_t VoskIsMenu;
// The name the pointing verb builds its macro names from.
extern const char* PointingVerbName;

// The area part of a click at scene point (x, y): true when it started a macro other than
// one of a "WALKAREA" area.
bool ClickArea(int16_t x, int16_t y);
// The figure and element part of a click at the game's mouse point: true when an object
// was hit, whether or not it had a macro.
bool ClickSprite();
// Whether the area (the figure or element) under the point has a handler macro. Nothing
// starts; only PointerOverTarget changes.
bool HoverArea(int16_t x, int16_t y);
bool HoverSprite();
// The name of the highest exit area under the game's mouse point, or 12 blanks.
const char* AreaNameUnderMouse();
// The hero's next default reply, only while a click is armed and no reply runs.
void SayDefaultReply();

// The area is enabled, answers the current verb and one of its triangles holds (x, y).
bool PointInArea(int16_t area, int16_t x, int16_t y);
// The area is an exit (its name is in the exit list) and may be pointed at.
bool IsSpecialArea(int16_t area);
// Verbs 10 to 19: the exit cursors.
bool IsSpecialVerb(int16_t verb);
// The game's mouse point lies strictly inside the rectangle.
bool MouseInRect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);

// Look-ups over the current scene's tables: exact comparisons (case counts), the first
// match in table order; -1 when none.
int16_t FindPerson(const char* name);        // 102 for "VOSK"
int16_t FindAnima(const char* name);         // the animations, not the shadow records
int16_t FindShadowRecord(const char* name);  // the records after the animations
int16_t FindSceneElement(const char* name);
int16_t FindElementByDisplayId(uint16_t id);  // the element whose screen object has that id
// The image the element's screen object shows now (null when it has none) and the
// element's place; nothing is written for a name no element has.
void GetElementPicture(const char* name, const void** picture, int16_t* x, int16_t* y);
// The clip rectangle of a named target's screen objects: "VOSK" the hero and, while the
// shadows are on, his two shadows; else the first element of that name; else the first
// person of that name and, while the shadows are on, its shadow.
void SetClipWindowByName(const char* name, int16_t x0, int16_t y0, int16_t x1, int16_t y1);
