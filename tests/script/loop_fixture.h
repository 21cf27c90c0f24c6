// What the tests of the game loop and its commands share: the loop's state at its start
// values, and the game variables the loop writes by name.
#pragma once
#include <iterator>

#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/dispatch.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/talk.h"
#include "script/executor_fixture.h"
#include "script/gameclock.h"
#include "ui/savegame.h"

inline void ResetLoopGlobals() {
  Renew(PlayState);
  Renew(SceneChangeRequest);
  Renew(GameLoopState);
  Renew(VerbState);
  ClearTextSprites();  // a subtitle or choices a test left go with their pictures
  RemoveDialogChoices();
  Renew(TalkingHeadState);
  Renew(DialogChoice);
  Renew(SubtitleState);
  Renew(InsertionPlayback);
  Renew(HeroWalk);
  Renew(HeroState);
  Renew(SaveSnapshot);
  Renew(HeroRestore);
  Renew(MenuAnswers);
  Renew(CaptionState);
  Renew(GameClock);
  Renew(SceneView);
  Renew(WalkTriangles);
  Renew(WalkPath);
  Renew(Detour);
  Renew(WellKnownVariables);
  Renew(MusicState);
  Renew(SceneAreas);
  Renew(DialogLines);
  ScreenObjectList.Count = 0;
  ScreenObjectList.RedrawOnMove = 1;
  ScreenObjectList.ScreenReady = 1;
  ScreenObjectList.PointerOverCapture = 0;
  DisplayState.ViewX = 0;
  ClickArmed = WalkAreaClicked = HeldItemUsed = DefaultReplyWanted = VoskIsMenu = 0;
  DefaultReplyBusy = PointerOverTarget = 0;
  PointerIdle = 1;
}

// The variables the loop writes by name, the well-known ones GUN, LAST and MENU at 1 to 3.
inline void SetLoopVariables() {
  const char* names[] = {"SCRATCH", "GUN", "LAST", "MENU", "VOSKISWOJ", "VOSKISMENU",
                         "LANVER", "ISSOUND", "LIGHTVER", "OCHR"};
  GameVariableTable.count = int16_t(std::size(names));
  for (int16_t i = 0; i < GameVariableTable.count; ++i)
    CopyText(GameVariableTable.names[size_t(i)].data(), kVariableNameSize, names[i]);
  WellKnownVariables.gun = 1;
  WellKnownVariables.last = 2;
  WellKnownVariables.menu = 3;
}
