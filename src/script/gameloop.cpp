// The game loop: the play screen of a game, the pass that starts each scene, and the frame
// loop that runs the scene until it is left.
//
// Everything here runs on the main thread. The game tick lowers the countdowns that this
// loop reads and reloads; a frame that sees a value one step late acts one frame later.
#include "script/gameloop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/effects.h"
#include "audio/sound.h"
#include "files/pak.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "scene/costume.h"
#include "scene/dispatch.h"
#include "scene/hero.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/inventory.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "scene/walk.h"
#include "script/executor.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/hotkeys.h"
#include "script/menus.h"
#include "script/scenechange.h"
#include "script/shadowcommands.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/bytes.h"
#include "shell/input.h"
#include "shell/names.h"
#include "shell/timers.h"
#include "ui/frontend.h"
#include "ui/savegame.h"

GameLoopStateData GameLoopState;

namespace {

constexpr uint8_t kKeyEsc = 0x01;
constexpr uint32_t kLeftButton = 1, kAnyButton = 7;
constexpr int16_t kPlayScreenRight = kSceneWidth;
constexpr int16_t kPlayScreenBottom = kBackBufferHeight;
constexpr int32_t kStillViewMs = 100;  // a view that stays put this long will not scroll back

bool IsScrollVerb(int16_t verb) { return verb == kVerbScrollLeft || verb == kVerbScrollRight; }
bool TextPending() { return DialogChoice.pending || SubtitleState.textShown; }

bool SameName(const char* a, const char* b) {
  char upper[kSceneNameSize];
  CopyText(upper, a);
  StrUpper(upper);
  return std::strcmp(upper, b) == 0;
}

// InstallDir + "SAVEGAME\" + ..., bounded.
void SavePath(char (&path)[kSharedNameSize], const char* name, const char* extension = "") {
  CopyText(path, AppPaths.InstallDir);
  AppendText(path, name);
  AppendText(path, extension);
}

// ---------------------------------------------------------------- the play screen

uint16_t AddPlayScreenObject(const void* picture, int16_t depth) {
  return AddSprite(picture, depth, kKeepScale, 0, 0, kPlayScreenRight, kPlayScreenBottom, 0);
}

void CreatePlayScreenObjects() {
  PlayScreenData& p = PlayScreen;
  p.menuBar = AddPlayScreenObject(InterfacePictures.menuBar[0], 500);
  p.optionsButton = AddPlayScreenObject(InterfacePictures.optionsButton[0], 501);
  p.leftArrow = AddPlayScreenObject(InterfacePictures.stripArrows[0], 502);
  p.rightArrow = AddPlayScreenObject(InterfacePictures.stripArrows[1], 503);
  p.inventoryStrip = AddPlayScreenObject(InventoryStrip.picture.data(), 504);
  p.aimWheel = AddPlayScreenObject(p.aimWheelPicture, 950);
  for (size_t i = 0; i < p.aimHighlights.size(); ++i)
    p.aimHighlights[i] = AddPlayScreenObject(nullptr, int16_t(951 + i));
  p.rightHead = AddPlayScreenObject(nullptr, 1700);
  p.leftHead = AddPlayScreenObject(nullptr, 1700);
  p.aimWheelOpen = 0;
  // The hero's second shadow, a shadow object clipped to the scene's window.
  HeroMotion.insertionShadowObject =
      AddSprite(nullptr, 0, kKeepScale, SceneView.clipLeft, SceneView.clipTop,
                SceneView.sceneWidth, SceneView.clipBottom, 1);
}

void RemovePlayScreenObjects() {
  PlayScreenData& p = PlayScreen;
  for (uint16_t* id : {&p.menuBar, &p.optionsButton, &p.leftArrow, &p.rightArrow,
                       &p.inventoryStrip, &p.aimWheel, &p.rightHead, &p.leftHead,
                       &HeroMotion.insertionShadowObject}) {
    RemoveSprite(*id);
    *id = 0;
  }
  for (uint16_t& id : p.aimHighlights) {
    RemoveSprite(id);
    id = 0;
  }
  p.aimWheelOpen = 0;
}

// ---------------------------------------------------------------- the scene pass

// The pump between two runs of a waiting command of "PRE". The pass has no frames yet, so
// a command waiting for the world may never end: past a bound the rest is left to the
// frames' macro passes.
int32_t PreYield() {
  if (++GameLoopState.preYields >= kPreWaitLimit) {
    std::fprintf(stderr, "PRE of %s still waits after %u passes; the frames run the rest\n",
                 SceneChangeRequest.sceneName, GameLoopState.preYields);
    return 1;
  }
  return ProcessMessages();
}

// The save reader's values are outside data: keep them inside the scene.
void RestoreHeroPosition() {
  SaveSnapshotData s = HeroRestore;
  if (!std::isfinite(s.x)) s.x = 320.0f;
  if (!std::isfinite(s.y)) s.y = 240.0f;
  if (!std::isfinite(s.scale)) s.scale = 1.0f;
  s.x = std::clamp(s.x, 0.0f, float(kSceneWidth));
  s.y = std::clamp(s.y, 0.0f, float(kBackBufferHeight));
  s.scale = std::clamp(s.scale, 0.1f, 1.0f);
  if (s.poseSet < 0 || s.poseSet > 4) s.poseSet = 0;
  if (s.facing != -1) s.facing = 1;

  HeroState.x = s.x;
  HeroState.y = s.y;
  HeroMotion.scale = s.scale;
  HeroMotion.poseSet = s.poseSet;
  HeroMotion.facing = s.facing;
  // The standing pose would take the scale from where he stands: hold the saved one.
  const uint8_t fixedScale = HeroMotion.fixedScale;
  HeroMotion.fixedScale = 1;
  ShowHeroStandingSorted(s.poseSet);
  ShowHeroStandingSorted(s.poseSet);
  HeroMotion.fixedScale = fixedScale;

  const int32_t view = View();
  if (s.x > 650.0f && view == 0) {
    // The limit is the background picture's own width: the scene width is the same for every
    // wide scene, and a narrower picture would leave the view's right columns past its end.
    // A background no wider than the screen has nothing to scroll to.
    const int32_t width = SceneRegions.background ? int32_t{Le16(SceneRegions.background)}
                                                  : int32_t{SceneView.sceneWidth};
    const int32_t offset = std::clamp<int32_t>(width - 640, 0, kMaxScroll);
    SetView(offset & ~3);
  } else if (s.x < 650.0f && view != 0) {
    SetView(0);
  }
}

void ResetSceneRunState() {
  PlayState.automaticSaveDone = 0;
  HeroMotion.walking = 0;
  HeroMotion.shownInScene = 0;
  InsertionPlayback.active = 0;
  HeroAction = HeroActionData{};
  HeroMotion.tempoFixed = 0;
  ShadowSettings.heroScale = 1.0f;  // RELATIVEMULP VOSK holds for its scene only
  HeroMotion.depthSorting = 1;
  HeroMotion.standingShadowMark = 0;
  ResetHeroWalk();
  GameClock.heroFrameCountdown = HeroMotion.frameDelay;
  PlayState.walkingAllowed = 1;
  PlayState.fullSaveAllowed = 1;  // until the scene's own rule or SAVEABLE says otherwise
  DefaultReplyWanted = 0;
  PlayState.pointerHold = 1;
  PlayState.macrosPaused = 0;
  VerbState.pointerEnabled = 0;
  ScreenObjectList.ScreenReady = 0;
  MusicState.volumeScale = 1.0f;
  MusicState.duckDown = 0;
  MusicState.duckUp = 0;
  for (size_t ch = 1; ch <= 4; ++ch) {
    EffectChannelState[ch].fixedMark = 0;
    EffectChannelState[ch].speechMark = 0;
  }
  WriteVariable(WellKnownVariables.menu, 1);
  HideSprite(InterfacePictures.frameObject);
  PlayState.scrollLeftMargin = 120;
  PlayState.scrollRightMargin = 120;
  // Scrolling is allowed in a scene whose background is wide, and only there: a narrow one
  // shows no scroll arrows at its edges. SETSCROLL of the previous scene no longer counts,
  // nor do its scroll points.
  PlayState.scrollAllowed = SceneView.wide ? 1 : 0;
  SceneView.scrollPointLeft = {-1000, -1000};
  SceneView.scrollPointRight = {-1000, -1000};
  SubtitleState.textShown = 0;
  TalkingHeadState.right = {};
  TalkingHeadState.left = {};
  TalkingHeadState.lipSync = 0;
  GameClock.lipSyncRunning = 0;
  GameClock.textTimeout = 0;
  DelayedMacro.armed = 0;
  SceneChangeRequest.leaveScene = 0;
  SceneChangeRequest.filmRequested = 0;
  DialogChoice.pending = 0;
  PlayState.menuOpen = 0;
  HideAimOverlays();
  if (VerbState.chosenVerb == 0) VerbState.verb = 0;
  MenuAnswers = {};

  for (SceneArea& a : SceneAreas.a) {
    a.pointable = 1;
    a.enabled = 1;
  }
  ResetPersonsForScene();
  ResetScriptShadowsForScene();
  CreateHeroAndPersonObjects();
  ResetAnimasForScene();

  ResetMacroRunState();
  PointingVerbName = "POKAZANIE";

  GameClock.periodicMacroCountdown = kPeriodicMacroStart;
  GameClock.cursorCountdown = 2;
  InsertionPlayback.stopRequest = 0;
  PlayState.inputLocked = 0;
  HeroState.x = 320.0f;
  HeroState.y = 240.0f;
  ScreenObjectList.PointerOverCapture = 0;
}

// ---------------------------------------------------------------- frame steps

// Moves of the system pointer are not made: the pointer stays where the player put it.
void KeepPointerInView() {
  const int32_t view = View();
  const int32_t x = InputState.mouseX, y = InputState.mouseY - DisplayState.ViewY;
  if (x < view + 9) MoveMousePointer(9, y);
  if (VerbState.verb != kVerbPointing) {
    if (x - view < 15) MoveMousePointer(15, y);
    if (x - view > 630) MoveMousePointer(630, y);
  }
}

void PlaceFrameObject() {
  const int16_t verb = VerbState.verb;
  const uint16_t id = InterfacePictures.frameObject;
  const void* picture = InterfacePictures.frame[0];
  if (PointerIdle == 0 && !TextPending() && !PlayScreen.aimWheelOpen && (verb < 0 || verb > 4)) {
    MoveSprite(id, int16_t(InputState.mouseX - 24), int16_t(InputState.mouseY - 20), picture,
               kKeepScale);
    GameLoopState.frameAway = 0;
  } else if (!GameLoopState.frameAway) {
    MoveSprite(id, 0, 500, picture, kKeepScale);
    GameLoopState.frameAway = 1;
  }
}

bool RandomBit() { return (MacroRandomSource() & 1) != 0; }

void StartIdleGesture() {
  const int16_t pose = HeroMotion.poseSet, facing = HeroMotion.facing;
  InsertionPlayback.idleGesture = 1;
  switch (pose) {
    case 0:
      if (!RandomBit() && ReadVariable(WellKnownVariables.gun) != 0)
        StartHeroInsertion("KOLT", 1, 0.985f);
      else
        StartHeroInsertion("KLFR", 1, 0.97f);
      break;
    case 1: StartHeroInsertion("KLPRO", facing, 1.0f); break;
    case 2: StartHeroInsertion("KLTYL", 1, 0.975f); break;
    case 3: StartHeroInsertion(RandomBit() ? "34PKL" : "MONETA", facing, 0.98f); break;
    case 4: StartHeroInsertion("34TKL", facing, 1.0f); break;
    default: break;
  }
}

void StepIdleAnimation() {
  GameLoopStateData& g = GameLoopState;
  int32_t& idle = PlayState.idleFrames;
  if (!PlayState.macrosPaused && idle < INT32_MAX) ++idle;
  const int32_t x = InputState.mouseX, y = InputState.mouseY;
  if ((MouseButtons() & kAnyButton) || x != g.lastMouseX || y != g.lastMouseY ||
      PlayState.inputLocked)
    idle = 0;
  g.lastMouseX = x;
  g.lastMouseY = y;
  if (idle <= kIdleFramesBeforeGesture || PlayState.noSaveScene || HeroMotion.turning) return;

  if (GetGameVariable("VOSKISWOJ") == 0) {
    StartIdleGesture();
    idle = kIdleFramesAfterGesture;
    return;
  }
  // The second costume has gestures for the diagonal front only; from elsewhere the hero
  // first turns towards the player.
  const int16_t pose = HeroMotion.poseSet, turned = int16_t(pose * HeroMotion.facing);
  if (pose == 0 || turned == 1 || turned == 2 || turned == -4) {
    TurnHeroForMacro("LD", kNoWaitingMacro);
  } else if (turned == 4 || turned == -1) {
    TurnHeroForMacro("RD", kNoWaitingMacro);
  } else {
    InsertionPlayback.idleGesture = 1;
    if (pose == 3) StartHeroInsertion("MOW34", HeroMotion.facing, 1.0f);
    idle = kIdleFramesAfterGesture;
  }
}

int16_t ExitVerbFor(const char* area) {
  static constexpr struct { const char* name; int16_t verb; } kExits[] = {
      {"LEWO", 10}, {"PRAWO", 11}, {"DOL", 13}, {"TO_IN", 14}, {"UP", 15}, {"TO_OUT", 17}};
  for (const auto& e : kExits)
    if (std::strcmp(area, e.name) == 0) return e.verb;
  return VerbState.chosenVerb;
}

void SetExitCursor() {
  // A scene without saves has no exit cursors.
  if (PlayState.noSaveScene || PlayScreen.aimWheelOpen || VerbState.chosenVerb != 0 ||
      IsScrollVerb(VerbState.verb))
    return;
  const char* area = AreaNameUnderMouse();
  if (!area) area = "";
  if (!VerbState.held && !DialogChoice.pending) VerbState.verb = ExitVerbFor(area);
  CopyText(VerbState.exitName, area);
}

void ServeScrollCursors() {
  GameLoopStateData& g = GameLoopState;
  int16_t& verb = VerbState.verb;
  const int32_t view = View(), x = InputState.mouseX;
  const bool scrolled = GameClock.scrolled.load(std::memory_order_relaxed) != 0;
  if (!VerbState.held && !PlayState.noSaveScene && PlayState.scrollAllowed &&
      !IsScrollVerb(verb) && !TextPending()) {
    if (x < view + 30 && view > SceneView.minScroll) {
      g.verbBeforeScroll = verb;
      verb = kVerbScrollLeft;
    } else if (x > view + 610 && view < SceneView.maxScroll) {
      g.verbBeforeScroll = verb;
      verb = kVerbScrollRight;
    }
  }
  if (IsScrollVerb(verb)) {
    const bool left = verb == kVerbScrollLeft;
    const bool inZone = left ? x < view + 30 : x > view + 610;
    const bool stopped = g.scrolledBefore && !scrolled;
    if (!inZone || stopped) {
      verb = PlayScreen.aimWheelOpen ? kVerbPointing : g.verbBeforeScroll;
    } else if ((MouseButtons() & kLeftButton) && !PlayState.macrosPaused &&
               VerbState.pointerEnabled && ClickArmed) {
      if (left)
        ScrollLeftWalk();
      else
        ScrollRightWalk();
    }
  }
  g.scrolledBefore = scrolled;
}

void HeadForWaypoint(int16_t index) {
  WalkPath.current = index;
  const PathPoint p = WalkPath.p[size_t(index)];
  WalkHeroTowardPoint(p.x, p.y);
}

// The free walk of a click on the floor.
void PlanClickWalk(int16_t x, int16_t y) {
  HeroWalk.forcedDirection = 0;  // only a script's WALKTODIR walks facing its own way
  const PathPoint hero{TruncToI16(HeroState.x + 0.5f), TruncToI16(HeroState.y + 0.5f)};
  const PathPoint target{x, y};
  bool moved = false;
  if (!FindPath(hero, target)) {
    // The click lies on the floor already, so it is the hero who may stand off it: search
    // again from the floor point nearest to him and walk onto the floor first.
    PathPoint start = hero;
    NearestWalkablePoint(hero.x, hero.y, &start.x, &start.y);
    moved = true;
    if (!FindPath(start, target)) {
      WalkHeroTowardPoint(x, y);
      return;
    }
  }
  RouteAroundObjects(1);
  CheckPathPoints();
  if (WalkPath.count <= 0) return;
  if (moved) {
    Detour.p[0] = hero;
    Detour.count = 1;
    InsertDetour(-1);
  }
  WalkPath.current = 1;
  if (WalkPath.count > 2) HeroMotion.turnAtWaypointsSaved = HeroMotion.turnAtWaypoints;
  if (WalkPath.count < 2) return;
  HeroWalk.advance = 0;
  HeadForWaypoint(1);
  if (HeroWalk.advance && WalkPath.count > 2) {
    HeroWalk.advance = 0;
    HeadForWaypoint(2);
  }
}

void ServeClick(bool wheelWasOpen) {
  if (!(MouseButtons() & kLeftButton) || wheelWasOpen || !ClickArmed ||
      !VerbState.pointerEnabled || HeroMotion.turning || IsScrollVerb(VerbState.verb))
    return;
  if (!PlayState.inputLocked) {
    const int16_t x = GameMousePoint.x, y = GameMousePoint.y;
    if (!ClickArea(x, y) && !WalkAreaClicked && !ClickSprite() && PlayState.walkingAllowed &&
        FindWalkTriangle(x, y, 0) != 0 && VerbState.verb == kVerbPointing &&
        !DialogChoice.pending) {
      ClickArmed = 0;
      StopOtherMacros(-1);
      if (!IsPersonNearHero()) PlanClickWalk(x, y);
    }
  }
  if (DefaultReplyWanted && !HeldItemUsed) {
    SayDefaultReply();
  } else {
    DefaultReplyWanted = 0;
    if (VerbState.held && !HeldItemUsed) {
      ReturnHeldToolToInventory();
      ClickArmed = 0;
    }
  }
}

void LockPointer() {
  PlayState.inputLocked = MacrosLockInput();
  if (PlayState.inputLocked) {
    if (VerbState.pointerEnabled && !DialogChoice.pending && !VerbState.keepPointer) {
      VerbState.pointerEnabled = 0;
      HideSprite(PointerSprite.objectId);
      HideSprite(InterfacePictures.frameObject);
      if (PlayScreen.aimWheelOpen) HideAimOverlays();
      PointerIdle = 1;
    }
  } else if (!VerbState.pointerEnabled) {
    VerbState.keepPointer = 0;
    RefreshPointerCursor();
  }
}

// The pointer at an edge sets the direction; away from the edges the request stays, so
// the view scrolls on to its limit.
void FollowPointerAtEdges() {
  if (!PlayState.noSaveScene || !VerbState.pointerEnabled) return;
  const int32_t view = View(), x = InputState.mouseX;
  if (x < view + 20)
    PlayState.scrollRequest = -1;
  else if (x > view + 620)
    PlayState.scrollRequest = 1;
}

void ServeDialogChoice() {
  DialogChoiceData& d = DialogChoice;
  if (!d.pending || !ClickArmed) return;
  const uint16_t pick = PickDialogChoice(SubtitleColours[0], SubtitleColours[1],
                                         SubtitleColours[2], SubtitleColours[3]);
  const int16_t answer = pick == kNoDialogChoice ? int16_t(-1) : int16_t(pick);
  const bool groupValid = d.group >= 0 && d.group < AnswerGroups.count &&
                          d.group < kMaxAnswerGroups;
  if (d.group >= 0 && d.group < kMaxAnswerGroups) GroupAnswers[size_t(d.group)] = answer;
  if (answer < 0 || !groupValid) return;
  const int32_t lineIndex = AnswerGroups.g[size_t(d.group)].firstIndex + answer;
  if (lineIndex < 0 || lineIndex >= DialogLines.count || lineIndex >= kMaxDialogLines) return;
  const DialogLine& line = DialogLines.l[size_t(lineIndex)];

  CopyText(SubtitleState.speechText, line.text);
  const bool left = std::strcmp(d.side, "LEFT") == 0;
  char voice[kVoiceNameSize];
  CopyText(voice, line.voice);
  const bool spoken = PlaySpeech(int16_t(left ? 1 : 2), voice, sizeof voice, 64, 0,
                                 GameArchives.scene, GameArchives.global) != 0;
  if (spoken)
    BuildMouthSequence(SubtitleState.speechText);
  else
    BuildMouthSequenceSimple(SubtitleState.speechText);
  // Without speech the line lasts as long as the simple sequence says, not as the last
  // spoken line did.
  const float duration = spoken ? LineDuration : TalkingHeadState.duration;
  const uint16_t length = TalkingHeadState.mouthLength;
  TalkingHeadState.mouthInterval = length > 0 ? duration / (float(length) * 0.013f) : 0.0f;
  TalkingHeadState.nextMouthTime = TalkingHeadState.mouthInterval;
  const int32_t view = View();
  if (left) {
    ShowSubtitle(int16_t(view), 140, line.width, SubtitleState.speechText);
    SetTalkingSide('L');
  } else {
    ShowSubtitle(int16_t(view + 640), 140, line.width, SubtitleState.speechText);
    SetTalkingSide('R');
  }
  d.pending = 0;
  SubtitleState.textShown = 1;
  GameClock.textTimeout =
      int16_t(std::strlen(SubtitleState.speechText) * 3 + 200);
}

void StepBlink(TalkingHeadSide& side, char name) {
  static constexpr int16_t kEyes[5] = {0, 1, 2, 1, 0};
  if (!side.blinking || side.speaking) return;
  DrawIdleBlink(name, kEyes[std::clamp<int16_t>(side.blinkFrame, 0, 24) / 5]);
  if (++side.blinkFrame >= 25) side.blinking = 0;
}

void StepTalkingHeads() {
  GameLoopStateData& g = GameLoopState;
  TalkingHeadStateData& t = TalkingHeadState;
  ++g.rightBlinkCounter;
  ++g.leftBlinkCounter;
  if (t.right.face >= 0 && g.rightBlinkCounter % 160 == 0) {
    t.right.blinking = 1;
    t.right.blinkFrame = 0;
  }
  if (t.left.face >= 0 && g.leftBlinkCounter % 150 == 0) {
    t.left.blinking = 1;
    t.left.blinkFrame = 0;
  }
  StepBlink(t.right, 'R');
  StepBlink(t.left, 'L');
  if (!t.lipSync) return;
  const float clock = float(GameClock.speechClock.load(std::memory_order_relaxed));
  if (t.mouthInterval <= 0.0f) {
    // An empty sequence has no pace of its own: one step per frame.
    UpdateTalkingHeads();
    return;
  }
  while (t.lipSync && t.nextMouthTime <= clock) {
    UpdateTalkingHeads();
    t.nextMouthTime += t.mouthInterval;
  }
}

void WriteAutomaticSave() {
  if (PlayState.automaticSaveDone) return;
  PlayState.automaticSaveDone = 1;
  char name[kSharedNameSize];
  CopyText(name, "SAVEGAME\\");
  AppendText(name, GameTexts.autoSaveName);
  char path[kSharedNameSize];
  SavePath(path, name, AppState.easyVersion ? ".svl" : ".sav");
  ReportAutomaticSaveFailure(path, CopyTempSave(path));
}

}  // namespace

// The waits at the end of a game that ends the program do not run the message pump; they
// still take in key events so that the keys reach the game.
void WaitForViewAtZero() {
  int32_t last = View();
  uint64_t still = platform::NowNs();
  while (View() > 0) {
    platform::PumpInputOnly();
    platform::SleepMs(1);
    const int32_t view = View();
    if (view != last) {
      last = view;
      still = platform::NowNs();
    } else if (platform::NowNs() - still >= uint64_t(kStillViewMs) * 1000000u) {
      // Nothing scrolls the view back (no scrolling here, a limit above 0, no tick).
      SetView(0);
    }
  }
}

namespace {

// The frame's last step, and the loop's between two scenes: one pump, which ends the
// program itself on the window's close ("OK. Bye!").
bool ProgramToEnd() { return AppState.quit || ProcessMessages() != 0; }

}  // namespace

// ---------------------------------------------------------------- entry points

bool IsNoSaveScene(const char* sceneName) {
  return SameName(sceneName, "SC000D.CCG") || SameName(sceneName, "SC008B.CCG");
}

bool FullSaveAllowedIn(const char* sceneName, int16_t last) {
  if (SameName(sceneName, "SC000C.CCG") || SameName(sceneName, "SC002.CCG")) return false;
  return !(SameName(sceneName, "SC005B.CCG") && last == 0);
}

void StartGameLoop() {
  if (GameArena.block) GameArena.compositionPicture = GameArena.block + kArenaCompositionOffset;
  // A name of no track, so that the first scene's music always starts.
  CopyText(MusicState.currentMusic, "TR202-22.PMS");
  GameLoopState = GameLoopStateData{};
  GameLoopState.soundAtStart = AppState.soundAvailable != 0;
  GameLoopState.lastMouseX = InputState.mouseX;
  GameLoopState.lastMouseY = InputState.mouseY;

  CreatePlayScreenObjects();
  MoveMousePointer(330, 340);
  VerbState.verb = kVerbPointing;
  VerbState.chosenVerb = kVerbPointing;
  ClearInventory();
  SetGameVariable("VOSKISWOJ", 0);  // the first costume, which the set-up loaded
  ArmAutoIncrement(kAbsentVariable, 0, 0);
  VerbState.held = 0;
  VerbState.heldName[0] = 0;
  DefaultReplies.index = 0;
  PlayState.pauseMenuRequest = 0;
  SceneChangeRequest.endOfGame = 0;  // a game run after an ended one starts afresh

  SetGameVariable("LANVER", LanguageVersion == 'P' ? 1 : 0);
  SetGameVariable("ISSOUND", GameLoopState.soundAtStart ? 1 : 0);
  PlayState.positionRestored = 0;
  PlayState.quitAsked = 0;
  if (AppState.easyVersion) {
    LoadVerbIconsGun();
    WriteVariable(WellKnownVariables.gun, 1);
  }
  WriteVariable(WellKnownVariables.last, 33);
}

void RunScenePass() {
  const bool easy = AppState.easyVersion != 0;
  const char* scene = SceneChangeRequest.sceneName;
  SetGameVariable("LIGHTVER", easy ? 1 : 0);
  VoskIsMenu = GetGameVariable("VOSKISMENU") == 1;
  if (MusicState.sceneCategory == 3) {
    const int16_t ochr = FindGameVariable("OCHR");
    ArmAutoIncrement(ochr < 0 ? 0 : ochr, 0, 60);
  }
  WriteSceneStartSave();

  ResetSceneRunState();

  ScreenObjectList.RedrawOnMove = 0;  // moves are recorded, the scene is drawn once below
  GameLoopState.preYields = 0;
  RunMacroToEnd("PRE", PreYield);
  ScreenObjectList.RedrawOnMove = 1;

  RefreshScene();
  PlayState.pointerHold = 0;
  PlayState.macrosPaused = 0;
  TalkingHeadState.right.speaking = 0;
  TalkingHeadState.left.speaking = 0;
  MoveMousePointer(330, 340);
  SetVerbName(VerbState.verb);

  PlayState.noSaveScene = IsNoSaveScene(scene);
  if (PlayState.noSaveScene) {
    VerbState.verb = kVerbPointing;
    VerbState.chosenVerb = kVerbPointing;
    SetVerbName(kVerbPointing);
  }
  if (!FullSaveAllowedIn(scene, ReadVariable(WellKnownVariables.last)))
    PlayState.fullSaveAllowed = 0;

  if (PlayState.positionRestored && !PlayState.noSaveScene) RestoreHeroPosition();

  StartEventMacro("INIT");
  PlayState.heroShown = 0;
  InputState.mouseX = int32_t(InputState.rawX) + View();
  InputState.mouseY = int32_t(InputState.rawY) + DisplayState.ViewY;
}

void StartPeriodicMacros() {
  int16_t countdown = GameClock.periodicMacroCountdown.load(std::memory_order_relaxed);
  if (countdown < 0) {
    StartEventMacro("CO60");
    countdown = kPeriodicMacroReload;
    GameClock.periodicMacroCountdown = countdown;
  }
  if (countdown % 1000 == 0) StartEventMacro("CO30");
  if (countdown % 300 == 0) StartEventMacro("CO10");
}

void RunMacroPass() {
  const int16_t count = std::min<int16_t>(Macros.count, kMaxMacros);
  for (int16_t i = 0; i < count; ++i) {
    if (PlayState.macrosPaused) return;
    if (Macros.m[size_t(i)].active && MacroRunState.slot[size_t(i)].enabled)
      ExecMacroCommand(i);
  }
}

FrameEnd RunFrame() {
  MarkTime();
  KeepPointerInView();

  DrawCursor();
  AnimateCursor();
  if (!PlayState.inputLocked) {
    SaveSnapshot.x = HeroState.x;
    SaveSnapshot.y = HeroState.y;
    SaveSnapshot.scale = HeroMotion.scale;
    SaveSnapshot.poseSet = HeroMotion.poseSet;
    SaveSnapshot.facing = HeroMotion.facing;
  }
  ReapSoundChannels();
  PlayState.pointerParked = 0;
  if (CaptionState.growing) FadeInCaption();

  PlaceFrameObject();
  StepIdleAnimation();

  ServeHotKeys();
  if (GameClock.textTimeout == 0 && SubtitleState.textShown) ClearTextSprites();

  SetExitCursor();

  bool wheelWasOpen = PlayScreen.aimWheelOpen != 0;
  if (PlayScreen.aimWheelOpen && KeyPressed(kKeyEsc)) HideAimOverlays();
  ServeRightButton();
  wheelWasOpen = wheelWasOpen || PlayScreen.aimWheelOpen;

  StartPeriodicMacros();
  StepDelayedMacro();
  PlayState.inputLocked = MacrosLockInput();
  ServeScrollCursors();
  ServeClick(wheelWasOpen);
  if (!(MouseButtons() & kLeftButton)) ClickArmed = 1;

  RunMacroPass();
  LockPointer();
  if (SceneChangeRequest.leaveScene) return FrameEnd::LeaveScene;

  FollowPointerAtEdges();
  ServeDialogChoice();
  StepTalkingHeads();
  StepHeroAndPersons();
  StepAnimasAndFilms();
  if (PlayState.restoreFromSave) RestoreFromSave();
  ServePauseMenu();
  ServeInventoryScreen();
  WriteAutomaticSave();

  if (ProgramToEnd()) return FrameEnd::ProgramEnding;
  WaitSinceMark(5);
  return FrameEnd::Continue;
}

void EndGameLoop(bool programEnding) {
  SceneView.minScroll = 0;
  SceneView.maxScroll = kMaxScroll;
  ScreenObjectList.PointerOverCapture = 0;
  RemovePlayScreenObjects();
  if (!programEnding) {
    StopMusic(0);
    CloseAllPaks();
    return;
  }
  if (GameLoopState.soundAtStart) {
    StopMusic(0);
    ShutdownSound();
  }
  PlayState.scrollRequest = -1;
  WaitForViewAtZero();
  VerbState.pointerEnabled = 1;
  while (GetLastKey() == 27) {
    platform::PumpInputOnly();
    platform::SleepMs(1);
  }
}

void GameLoop() {
  StartGameLoop();
  for (;;) {
    RunScenePass();
    FrameEnd end = FrameEnd::Continue;
    while (end == FrameEnd::Continue) end = RunFrame();
    TearDownScene();
    // The frame that leaves ends before its pump. A scene whose "PRE" or "INIT" leaves at
    // once would never pump at all, and the window's close would go unseen: pump once here,
    // over the frozen screen.
    if (end == FrameEnd::LeaveScene && ProgramToEnd()) end = FrameEnd::ProgramEnding;
    if (end == FrameEnd::ProgramEnding) {
      EndGameLoop(true);
      return;
    }
    if (SceneChangeRequest.filmRequested) PlayFilmBetweenScenes();
    ChangeScene();
    if (SceneChangeRequest.endOfGame) {
      EndGameLoop(false);
      return;
    }
  }
}

int32_t View() { return DisplayState.ViewX.load(std::memory_order_relaxed); }

// The present offset is also the one the pointer code adds to the window's mouse x.
void SetView(int32_t offset) {
  DisplayState.ViewX = offset;
  SceneView.scrollPosition = uint16_t(offset);
}
