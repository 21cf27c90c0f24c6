// The commands of the scene's animations: start, stop, pause and resume them, show and set
// their frames, and attach sounds, macro triggers and the film fade to them.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/sprites.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "script/animasteps.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/validate.h"

namespace {

namespace op {
inline constexpr uint16_t ANIMA = 5;
inline constexpr uint16_t STOPANIMA = 6;
inline constexpr uint16_t SHOWANIMAFRAME = 28;
inline constexpr uint16_t STOPANIMAFRAME = 57;
inline constexpr uint16_t STOPANIMANEG = 59;
inline constexpr uint16_t SETANIMAFRAME = 60;
inline constexpr uint16_t WAITWHILEANIMA = 77;
inline constexpr uint16_t ANIMAEFFECT = 84;
inline constexpr uint16_t WAITTOANIMAFRAME = 86;
inline constexpr uint16_t CONTINUEANIMA = 93;
inline constexpr uint16_t ACTIVEMACROANIMA = 115;
inline constexpr uint16_t ANIMADELAY = 124;
inline constexpr uint16_t MIXING = 128;
inline constexpr uint16_t CLEARANIMABUFFER = 130;
}  // namespace op

// These checks tie each number to the command shape table by name, so a number that differs from
// the table stops the build instead of filing a handler under another command.
static_assert(FindMacroCommandShape("ANIMA")->number == op::ANIMA);
static_assert(FindMacroCommandShape("STOPANIMA")->number == op::STOPANIMA);
static_assert(FindMacroCommandShape("SHOWANIMAFRAME")->number == op::SHOWANIMAFRAME);
static_assert(FindMacroCommandShape("STOPANIMAFRAME")->number == op::STOPANIMAFRAME);
static_assert(FindMacroCommandShape("STOPANIMANEG")->number == op::STOPANIMANEG);
static_assert(FindMacroCommandShape("SETANIMAFRAME")->number == op::SETANIMAFRAME);
static_assert(FindMacroCommandShape("WAITWHILEANIMA")->number == op::WAITWHILEANIMA);
static_assert(FindMacroCommandShape("ANIMAEFFECT")->number == op::ANIMAEFFECT);
static_assert(FindMacroCommandShape("WAITTOANIMAFRAME")->number == op::WAITTOANIMAFRAME);
static_assert(FindMacroCommandShape("CONTINUEANIMA")->number == op::CONTINUEANIMA);
static_assert(FindMacroCommandShape("ACTIVEMACROANIMA")->number == op::ACTIVEMACROANIMA);
static_assert(FindMacroCommandShape("ANIMADELAY")->number == op::ANIMADELAY);
static_assert(FindMacroCommandShape("MIXING")->number == op::MIXING);
static_assert(FindMacroCommandShape("CLEARANIMABUFFER")->number == op::CLEARANIMABUFFER);

constexpr int16_t kFullLevel = 32;

// Kinds come in pairs, the odd one playing once and the even one repeating: 1 and 2 run through
// the frames, 3 and 4 follow a track, 5 and 6 play a film.
bool OnTrack(int16_t kind) { return kind == 3 || kind == 4; }
bool Repeats(int16_t kind) { return kind == 2 || kind == 4 || kind == 6; }
// An empty track is refused as well, because StartAnima reads the entry at position 0 or length -
// 1 without a further test.
bool ValidTrack(const Anima& a, int16_t t) {
  return t >= 0 && t < kMaxTracks && a.trackLength[size_t(t)] > 0;
}
bool ValidFrame(const Anima& a, int16_t f) { return f >= 0 && f < a.frameCount; }

// D picks the animation, C the kind, B the delay and E the track or film; A is 0 for forward. The
// checks on these come before EndAnima, so a command refused by them leaves a current run
// untouched.
void StartAnima(int16_t macro, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  const int16_t kind = cmd.C;
  if (kind < 1 || kind > 6 || a.frameCount <= 0) return;
  const bool forward = cmd.A == 0;
  if (OnTrack(kind) && !ValidTrack(a, cmd.E)) return;
  const bool film = kind == 5 || kind == 6;
  // A film plays forward only: nothing would set a backward one up.
  if (film && (!forward || FrameFormOf(a) != AnimaFrameForm::FilmStream)) return;
  // A restart ends the run before it, so an owner it counted for is not left waiting.
  if (a.running) EndAnima(cmd.D);
  // The film is opened before any run state is set and before the macro gets a pending action, so
  // a film that fails to start leaves nothing for the macro to wait for.
  if (film && !StartAnimaFilm(cmd.D, int16_t(cmd.E + 1))) return;
  a.running = 1;
  a.delay = a.startDelay = cmd.B;
  a.runKind = kind;
  a.direction = forward ? 1 : -1;
  a.frame = forward ? int16_t(0) : int16_t(a.frameCount - 1);
  a.track = kind >= 3 ? cmd.E : int16_t(0);
  a.position = 0;
  if (OnTrack(kind)) {
    const int16_t length = a.trackLength[size_t(a.track)];
    a.position = forward ? int16_t(0) : int16_t(length - 1);
    // Track entries count frames from 1 and may be negative; the sign is dropped here, so an entry
    // of -5 gives frame 4. Played backward, a track of 6 entries starts at position 5.
    a.frame = int16_t(std::abs(a.tracks[size_t(a.track)][size_t(a.position)]) - 1);
  }
  // No frame has the index -1, so the value matches none, whichever frame the run starts on.
  a.lastDrawn = -1;
  a.markReached = 0;  // a mark of the run before
  GameClock.animaCountdowns[size_t(cmd.D)] = 0;
  if (Repeats(kind)) {
    // A repeating animation never ends, so it holds no count; with '-' the macro waits
    // for another of its counted actions.
    const MacroOwner owner = OwnerOf(macro);
    a.ownerMacro = owner.macro;
    a.ownerRun = owner.run;
    a.ownerCounted = 0;
    if (cmd.mode == '-' && ValidMacro(macro)) MacroRunState.slot[size_t(macro)].enabled = 0;
  } else {
    // The pending action is added only after the last early return. When no macro owns it the
    // owner's number is negative, and ownerCounted stays 0.
    const MacroOwner owner = AddPendingAction(macro, cmd.mode);
    a.ownerMacro = owner.macro;
    a.ownerRun = owner.run;
    a.ownerCounted = owner.macro >= 0 ? 1 : 0;
  }
}

// Halts the run without EndAnima and hands the frame reached to SaveAnimaRunState, so that
// CONTINUEANIMA can take the run up again.
void StopAnima(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  a.running = 0;
  SaveAnimaRunState(cmd.D, a.frame);
}

// Draws one frame at once and records it in a.frame; running, track and position stay as they are.
// Films are left out.
void ShowAnimaFrame(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  if (!ValidFrame(a, cmd.A) || !ValidElement(a.element) || FrameFormOf(a) == AnimaFrameForm::FilmStream)
    return;
  SceneElement& e = SceneElements.e[size_t(a.element)];
  // A mask frame is drawn as the frame step draws it: the scene under it, tinted.
  if (FrameFormOf(a) == AnimaFrameForm::Mask) {
    ShowMaskFrame(a, e, cmd.A);
    a.frame = cmd.A;
    return;
  }
  const uint8_t* picture = AnimaFramePicture(a, cmd.A);
  // Returning before a.frame is set keeps it from naming a frame that was not drawn.
  if (!picture) return;
  // Each frame has its own offset from the element: with the element at x 100 and a dx of -4, the
  // sprite goes to x 96.
  MoveSprite(a.objectId, int16_t(e.x + a.dx[size_t(cmd.A)]), int16_t(e.y + a.dy[size_t(cmd.A)]),
             picture, kKeepScale);
  a.frame = cmd.A;
}

// Only leaves a request in the animation; running is not changed here.
void StopAnimaFrame(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  a.stopAtPosition = 1;
  a.stopPosition = cmd.A;
}

// The flag also changes the next CONTINUEANIMA, which then clears it instead of restoring a saved
// run.
void StopAnimaNeg(int16_t, MacroCommand& cmd) {
  if (ValidAnima(cmd.D)) Animas.a[size_t(cmd.D)].stopAtMark = 1;
}

// Sets the frame without moving the sprite, unlike ShowAnimaFrame. B is a frame number, except for
// an element of kind 8 whose animation runs on a track: there A is the track and B a position in
// it.
void SetAnimaFrame(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  if (!ValidElement(a.element) || FrameFormOf(a) == AnimaFrameForm::FilmStream) return;
  const int16_t elementKind = SceneElements.e[size_t(a.element)].kind;
  if (elementKind == 16) {
    if (ValidFrame(a, cmd.B)) a.frame = cmd.B;
    return;
  }
  if (elementKind != 8) return;
  if (OnTrack(a.runKind)) {
    if (!ValidTrack(a, cmd.A) || cmd.B < 0 || cmd.B >= a.trackLength[size_t(cmd.A)]) return;
    const int16_t f = int16_t(std::abs(a.tracks[size_t(cmd.A)][size_t(cmd.B)]) - 1);
    // Both fields are written only after this test, so a refused command cannot leave position and
    // frame out of step.
    if (!ValidFrame(a, f)) return;
    a.position = cmd.B;
    a.frame = f;
  } else {
    if (!ValidFrame(a, cmd.B)) return;
    a.frame = cmd.B;
  }
  AnimaFramePicture(a, a.frame);
}

// Repeats itself until running is 0, so a repeating animation holds the macro until something else
// stops it. An invalid animation does not hold it.
void WaitWhileAnima(int16_t macro, MacroCommand& cmd) {
  if (ValidAnima(cmd.D) && Animas.a[size_t(cmd.D)].running) RepeatCommand(macro);
}

void AnimaEffectCmd(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  // Effects add up over successive commands, and StartAnima does not clear them; once the list is
  // full, further ones are dropped.
  if (a.effectCount < 0 || a.effectCount >= kMaxAnimaEffects) return;
  a.effects[size_t(a.effectCount++)] = {cmd.F, cmd.A, cmd.E, cmd.B, cmd.G};
}

void WaitToAnimaFrame(int16_t macro, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  const Anima& a = Animas.a[size_t(cmd.D)];
  // A frame the animation does not have would hold the macro for ever.
  if (ValidFrame(a, cmd.A) && a.frame != cmd.A) RepeatCommand(macro);
}

// Serves two cases: with no stop at a mark requested it restores the saved run, otherwise it only
// lifts that request. A saved kind of 0 means there is nothing to restore, since real kinds start
// at 1.
void ContinueAnima(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  if (!a.stopAtMark && a.saved.kind != 0) {
    a.running = 1;
    a.delay = a.saved.delay;
    a.startDelay = a.saved.startDelay;
    // Restoring the countdown lets the interrupted wait go on from where it was, where StartAnima
    // would set it to 0.
    GameClock.animaCountdowns[size_t(cmd.D)] = a.saved.countdown;
    a.runKind = a.saved.kind;
    a.direction = a.saved.direction;
    a.frame = a.saved.frame;
    a.track = a.saved.track;
    a.position = a.saved.position;
  }
  a.stopAtMark = 0;
  a.markReached = 0;
}

void ActiveMacroAnima(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.B)) return;
  if (cmd.A < 0 || cmd.A >= kMaxAnimaFrames) return;
  if (AnimaTriggers.count < 0 || AnimaTriggers.count >= kMaxAnimaTriggers) return;
  const int16_t t = AnimaTriggers.count++;
  AnimaTrigger& trigger = AnimaTriggers.t[size_t(t)];
  trigger.track = cmd.C;
  // strncpy adds no terminator when the name fills its count; zeroing first and copying one byte
  // less keeps the last byte 0, and a longer name is cut.
  std::memset(trigger.macro, 0, sizeof trigger.macro);
  std::strncpy(trigger.macro, cmd.s1, sizeof trigger.macro - 1);
  // Stored one higher than the table index, so the first trigger is 1 and 0 stays free. A second
  // trigger for the same frame replaces the first here, though both keep their table entries.
  Animas.a[size_t(cmd.B)].triggerAt[size_t(cmd.A)] = int16_t(t + 1);
}

// Here A, not D, picks the animation. startDelay keeps the value ANIMA gave it.
void AnimaDelay(int16_t, MacroCommand& cmd) {
  if (ValidAnima(cmd.A)) Animas.a[size_t(cmd.A)].delay = cmd.B;
}

// A of 1 or more fades the film in from level 0; 0 or less shows it whole and asks for a fade-out
// at its end. The two exclude each other, so the last MIXING decides.
void Mixing(int16_t, MacroCommand& cmd) {
  AnimaFilm.fadeStep = cmd.A;
  if (cmd.A >= 1) {
    AnimaFilm.fadeLevel = 0;
    AnimaFilm.fading = 1;
    AnimaFilm.fadeOutAtEnd = 0;
  } else {
    // The fade-out at the end goes down from the whole frame.
    AnimaFilm.fadeLevel = kFullLevel;
    AnimaFilm.fading = 0;
    AnimaFilm.fadeOutAtEnd = 1;
  }
}

void ClearAnimaBuffer(int16_t, MacroCommand& cmd) {
  if (!ValidAnima(cmd.D)) return;
  Anima& a = Animas.a[size_t(cmd.D)];
  // Not every animation has a work buffer; without one the command does nothing.
  if (a.workBuffer) std::memset(a.workBuffer, 0, a.workBufferBytes);
}

}  // namespace

// Fills only this group's places in the table, which the command number indexes directly. A new
// command needs its constant, its check above and a line here.
void RegisterAnimaCommands(MacroHandlerTable& t) {
  t[op::ANIMA] = StartAnima;
  t[op::STOPANIMA] = StopAnima;
  t[op::SHOWANIMAFRAME] = ShowAnimaFrame;
  t[op::STOPANIMAFRAME] = StopAnimaFrame;
  t[op::STOPANIMANEG] = StopAnimaNeg;
  t[op::SETANIMAFRAME] = SetAnimaFrame;
  t[op::WAITWHILEANIMA] = WaitWhileAnima;
  t[op::ANIMAEFFECT] = AnimaEffectCmd;
  t[op::WAITTOANIMAFRAME] = WaitToAnimaFrame;
  t[op::CONTINUEANIMA] = ContinueAnima;
  t[op::ACTIVEMACROANIMA] = ActiveMacroAnima;
  t[op::ANIMADELAY] = AnimaDelay;
  t[op::MIXING] = Mixing;
  t[op::CLEARANIMABUFFER] = ClearAnimaBuffer;
}
