// The commands for talk, dialogue, sound, music and films: spoken lines with their
// subtitles and portraits, dialogue choices, sound effects, footsteps, music, films inside
// the scene and the request of a film between scenes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "audio/effects.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/scenefilms.h"
#include "scene/talk.h"
#include "scene/verbs.h"
#include "scene/walk.h"
#include "script/commands.h"
#include "script/executor.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/validate.h"
#include "script/variables.h"
#include "shell/app.h"
#include "shell/names.h"
#include "shell/settings.h"

SpeakerPointData SpeakerPoint;
PersonFootstepTable PersonFootsteps;

namespace {

namespace op {
inline constexpr uint16_t RUNFILM = 9;
inline constexpr uint16_t TALK = 11;
inline constexpr uint16_t DIALOG = 12;
inline constexpr uint16_t HIDETALK = 17;
inline constexpr uint16_t SHOWFACE = 24;
inline constexpr uint16_t HIDEFACE = 25;
inline constexpr uint16_t EFFECT = 30;
inline constexpr uint16_t EFFECTVOLUME = 32;
inline constexpr uint16_t TALKRANDOM = 33;
inline constexpr uint16_t RUNFILMP = 35;
inline constexpr uint16_t SETPOSXY = 51;
inline constexpr uint16_t SETDIALOG = 58;
inline constexpr uint16_t MUSIC = 63;
inline constexpr uint16_t WALKEFFECT = 66;
inline constexpr uint16_t HIDEFACEAT = 95;
inline constexpr uint16_t WAITWHILEEFFECT = 103;
inline constexpr uint16_t MESSAGE = 108;
inline constexpr uint16_t RUNGLOBALFILMP = 110;
inline constexpr uint16_t RUNAVX = 131;
inline constexpr uint16_t UNLOCKCANAL = 134;
inline constexpr uint16_t TALKRANDOMINDEX = 136;
inline constexpr uint16_t MUSICVOLUME = 145;
}  // namespace op

static_assert(FindMacroCommandShape("RUNFILM")->number == op::RUNFILM);
static_assert(FindMacroCommandShape("TALK")->number == op::TALK);
static_assert(FindMacroCommandShape("DIALOG")->number == op::DIALOG);
static_assert(FindMacroCommandShape("HIDETALK")->number == op::HIDETALK);
static_assert(FindMacroCommandShape("SHOWFACE")->number == op::SHOWFACE);
static_assert(FindMacroCommandShape("HIDEFACE")->number == op::HIDEFACE);
static_assert(FindMacroCommandShape("EFFECT")->number == op::EFFECT);
static_assert(FindMacroCommandShape("EFFECTVOLUME")->number == op::EFFECTVOLUME);
static_assert(FindMacroCommandShape("TALKRANDOM")->number == op::TALKRANDOM);
static_assert(FindMacroCommandShape("RUNFILMP")->number == op::RUNFILMP);
static_assert(FindMacroCommandShape("SETPOSXY")->number == op::SETPOSXY);
static_assert(FindMacroCommandShape("SETDIALOG")->number == op::SETDIALOG);
static_assert(FindMacroCommandShape("MUSIC")->number == op::MUSIC);
static_assert(FindMacroCommandShape("WALKEFFECT")->number == op::WALKEFFECT);
static_assert(FindMacroCommandShape("HIDEFACEAT")->number == op::HIDEFACEAT);
static_assert(FindMacroCommandShape("WAITWHILEEFFECT")->number == op::WAITWHILEEFFECT);
static_assert(FindMacroCommandShape("MESSAGE")->number == op::MESSAGE);
static_assert(FindMacroCommandShape("RUNGLOBALFILMP")->number == op::RUNGLOBALFILMP);
static_assert(FindMacroCommandShape("RUNAVX")->number == op::RUNAVX);
static_assert(FindMacroCommandShape("UNLOCKCANAL")->number == op::UNLOCKCANAL);
static_assert(FindMacroCommandShape("TALKRANDOMINDEX")->number == op::TALKRANDOMINDEX);
static_assert(FindMacroCommandShape("MUSICVOLUME")->number == op::MUSICVOLUME);

// The speaker values the compiler gives LEFT, RIGHT and POS; the hero is kHeroPerson.
constexpr int16_t kSpeakerLeft = -10;
constexpr int16_t kSpeakerRight = -11;
constexpr int16_t kSpeakerPoint = -12;

// Seconds of one 14 ms mouth step; the random lines were timed on a slightly faster one.
constexpr float kMouthStep = 0.014f;
constexpr float kRandomMouthStep = 0.013f;

constexpr int16_t kSpeechVolume = 64;
constexpr int16_t kSubtitleTop = 140;
constexpr int16_t kEffectChannels = 4;
// Hints an effect may name: 1 .. 10 a side, 11 .. 14 a fixed effect channel. 15 and 16 would
// take the music channels.
constexpr int16_t kHighestEffectHint = 14;
constexpr int16_t kGlobalFilmOnHero = -100;

int16_t Clamp16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

std::span<const SoundRecord> Samples() {
  const int16_t count = std::clamp<int16_t>(SceneSamples.count, 0, kMaxSceneSampleCount);
  return {SceneSamples.record.data(), size_t(count)};
}

bool ValidSpeaker(int16_t c) {
  return c == kSpeakerLeft || c == kSpeakerRight || c == kSpeakerPoint || ValidPersonOrHero(c);
}

// The line at `offset` of answer group `group`, or -1 when either lies outside its table.
int16_t GroupLine(int16_t group, int32_t offset) {
  if (!ValidAnswerGroup(group)) return -1;
  const AnswerGroup& g = AnswerGroups.g[size_t(group)];
  if (offset < 0 || offset >= g.count) return -1;
  const int32_t line = int32_t(g.firstIndex) + offset;
  return ValidDialogLine(int16_t(std::clamp<int32_t>(line, -1, INT16_MAX))) ? int16_t(line) : -1;
}

// The logical effect channel that last played scene sample `sample`, or 0 for none.
int16_t LastChannelOf(int16_t sample) {
  if (!ValidSample(sample) || size_t(sample) >= SampleLastChannel.size()) return 0;
  const int16_t c = SampleLastChannel[size_t(sample)];
  return c >= 1 && c <= kEffectChannels ? c : 0;
}

// The subtitle of a line without a portrait, over the figure's screen object.
void SubtitleOverFigure(uint16_t id, int16_t width, const char* text) {
  const int16_t index = id != 0 ? FindSprite(id) : int16_t(-1);
  if (index < 0) return;  // the figure is not on the screen: nothing to stand over
  const ScreenObject& o = ScreenObjectList.Objects[size_t(index)];
  ShowSubtitlePlain(Clamp16(o.X + o.Width / 2), Clamp16(o.Y - 10), width, text);
}

// Speaks dialogue line `lineIndex` (valid) for the speaker of the command.
void SpeakLine(int16_t macro, const MacroCommand& cmd, int16_t lineIndex, float mouthStep) {
  const DialogLine& line = DialogLines.l[size_t(lineIndex)];
  const int16_t speaker = cmd.C;
  int16_t channel = cmd.B;
  if (speaker == kSpeakerLeft) channel = 1;
  if (speaker == kSpeakerRight) channel = 2;

  if (SubtitleState.textShown) ClearTextSprites();
  CopyText(SubtitleState.speechText, line.text);
  const char* text = SubtitleState.speechText;
  GameClock.textTimeout = int16_t(3 * std::strlen(text) + 200);

  SpeakLineVoice(channel, text, line.voice, kSpeechVolume, mouthStep);

  TalkingHeadState.portraitLineLeft = speaker == kSpeakerLeft;
  TalkingHeadState.portraitLineRight = speaker == kSpeakerRight;
  const int32_t view = View();
  switch (speaker) {
    case kSpeakerLeft:
      ShowSubtitle(Clamp16(view), kSubtitleTop, line.width, text);
      SetTalkingSide('L');
      break;
    case kSpeakerRight:
      ShowSubtitle(Clamp16(view + 640), kSubtitleTop, line.width, text);
      SetTalkingSide('R');
      break;
    case kSpeakerPoint:
      ShowSubtitlePlain(SpeakerPoint.x, SpeakerPoint.y, line.width, text);
      SetTalkingSide('L');
      break;
    default:
      SubtitleOverFigure(speaker == kHeroPerson ? HeroMotion.heroObject : PersonObjectId(speaker),
                         line.width, text);
      SetTalkingSide('L');
      break;
  }
  // Only the portraits move their mouths; the other lines count their sequence unseen.
  TalkingHeadState.textOnly = speaker == kSpeakerLeft || speaker == kSpeakerRight ? 0 : 1;
  SubtitleState.textShown = 1;

  // A line cut short by this one has ended for the macro that waited for it.
  TalkingHeadStateData& t = TalkingHeadState;
  if (!t.releaseFlag) ReleaseOwner(t.owner, false);
  t.owner = OwnerOf(macro);
  t.releaseFlag = cmd.mode == '-' ? 0 : 1;
  if (cmd.mode == '-') MacroRunState.slot[size_t(macro)].enabled = 0;
}

void Talk(int16_t macro, MacroCommand& cmd) {
  if (!ValidSpeaker(cmd.C) || !ValidDialogLine(cmd.A)) return;
  SpeakLine(macro, cmd, cmd.A, kMouthStep);
}

// A group without lines has nothing to say: the command does nothing and the macro goes on.
void TalkRandom(int16_t macro, MacroCommand& cmd) {
  if (!ValidSpeaker(cmd.C) || !ValidAnswerGroup(cmd.A)) return;
  const int16_t n = AnswerGroups.g[size_t(cmd.A)].count;
  if (n < 1) return;
  const int16_t k = int16_t(uint32_t(MacroRandomSource()) % uint32_t(n));
  const int16_t line = GroupLine(cmd.A, k);
  if (line < 0) return;
  WriteVariable(WellKnownVariables.rand, k);
  SpeakLine(macro, cmd, line, kRandomMouthStep);
}

void TalkRandomIndex(int16_t macro, MacroCommand& cmd) {
  const int16_t line = GroupLine(cmd.A, cmd.D);
  if (!ValidSpeaker(cmd.C) || line < 0) return;
  WriteVariable(WellKnownVariables.rand, cmd.D);
  SpeakLine(macro, cmd, line, kRandomMouthStep);
}

void HideTalk(int16_t, MacroCommand&) { ClearTextSprites(); }

void SetPosXY(int16_t, MacroCommand& cmd) {
  SpeakerPoint.x = Clamp16(int32_t(cmd.A) - View());
  SpeakerPoint.y = cmd.B;
}

void Dialog(int16_t macro, MacroCommand& cmd) {
  const int16_t group = cmd.A;
  if (!ValidAnswerGroup(group)) return;
  const AnswerGroup& g = AnswerGroups.g[size_t(group)];
  // The choices have eight places: a longer group offers its first eight lines.
  const int16_t count = std::clamp<int16_t>(g.count, 0, kMaxDialogChoices);
  if (count > 0 && (GroupLine(group, 0) < 0 || GroupLine(group, count - 1) < 0)) return;
  int16_t offered = 0;
  for (int16_t k = 0; k < count; ++k)
    if (!DialogLines.l[size_t(g.firstIndex + k)].used) ++offered;

  if (SubtitleState.textShown) ClearTextSprites();
  if (offered == 0) {
    // Nothing left to choose: waiting would wait for ever, so the dialogue gives no answer.
    GroupAnswers[size_t(group)] = -1;
    return;
  }
  ShowDialogChoices(6, int16_t(467 - 25 * offered), g.firstIndex, count, SubtitleColours[0],
                    SubtitleColours[1]);
  RefreshPointerCursor();
  DialogChoice.group = group;
  CopyText(DialogChoice.side, cmd.s1);
  DialogChoice.pending = 1;
  SubtitleState.textShown = 1;
  MacroRunState.slot[size_t(macro)].enabled = 0;
  TalkingHeadState.dialogOwner = OwnerOf(macro);
  TalkingHeadState.dialogWaiting = 1;
}

void SetDialog(int16_t, MacroCommand& cmd) {
  const int16_t line = GroupLine(cmd.A, cmd.B);
  if (line >= 0) DialogLines.l[size_t(line)].used = cmd.C == 0 ? 1 : 0;
}

bool IsSide(char side) { return side == 'L' || side == 'R'; }

void ShowFace(int16_t macro, MacroCommand& cmd) {
  if (GameClock.scrolled.load(std::memory_order_relaxed)) {
    RepeatCommand(macro);
    return;
  }
  int16_t face = cmd.A;
  const char side = cmd.mode;
  if (!ValidFace(face) || !IsSide(side)) return;
  TalkingHeadStateData& t = TalkingHeadState;
  t.heroFaceLeft = 0;
  t.heroFaceRight = 0;
  if (face < kFirstSceneFace) (side == 'L' ? t.heroFaceLeft : t.heroFaceRight) = 1;
  if (face == 0 && HeroCostume.costume == 1) face = 1;
  StartTalkingHead(face, side, cmd.B ? 1 : 0);
}

void HideFace(int16_t, MacroCommand& cmd) {
  StopTalkingHead(cmd.mode);
  if (cmd.mode == 'L') TalkingHeadState.heroFaceLeft = 0;
  if (cmd.mode == 'R') TalkingHeadState.heroFaceRight = 0;
}

void HideFaceAt(int16_t, MacroCommand& cmd) {
  TalkingHeadState.closeAfterLine = 1;
  TalkingHeadState.closeSide = cmd.mode;
}

void Effect(int16_t, MacroCommand& cmd) {
  if (!ValidSample(cmd.B) || cmd.A < 0 || cmd.A > kHighestEffectHint) return;
  if (cmd.A == 0) {
    PlayEffect(1, cmd.B, cmd.D, 0, Samples());
    PlayEffect(2, cmd.B, cmd.D, 0, Samples());
  } else {
    PlayEffect(cmd.A, cmd.B, cmd.D, 0, Samples());
  }
}

void EffectVolume(int16_t, MacroCommand& cmd) {
  const int16_t logical = LastChannelOf(cmd.B);
  if (logical == 0) return;
  const int16_t channel = MapStereoChannel(logical);
  if (cmd.C == 0)
    StopChannel(channel);
  else
    SetChannelVolume64(channel, std::clamp<int32_t>(cmd.C, 0, 64));
}

void WaitWhileEffect(int16_t macro, MacroCommand& cmd) {
  if (!AppState.soundAvailable) return;
  const int16_t logical = LastChannelOf(cmd.B);
  if (logical == 0) return;
  if (IsChannelPlaying(MapStereoChannel(logical)) &&
      EffectChannelState[size_t(logical)].sampleId == cmd.B)
    RepeatCommand(macro);
}

void UnlockCanal(int16_t, MacroCommand& cmd) {
  if (cmd.A >= 1 && cmd.A <= kEffectChannels) EffectChannelState[size_t(cmd.A)].fixedMark = 0;
}

void WalkEffect(int16_t, MacroCommand& cmd) {
  const int16_t sample = cmd.E;
  if (cmd.D == kHeroPerson) {
    // A name the scene lacks leaves that step silent, as a scene without the sample does.
    if (sample != -1 && !ValidSample(sample)) return;
    (cmd.A == 0 ? SceneSamples.step1 : SceneSamples.step2) = sample;
    return;
  }
  if (!ValidPerson(cmd.D) || cmd.A < 0 || cmd.A >= kMaxPersonFrames) return;
  PersonFootstep& step = PersonFootsteps.p[size_t(cmd.D)][size_t(cmd.A)];
  // Cleared, or a name the scene lacks: that walk frame is silent, as the hero's step is.
  if (cmd.C < 1 || sample == -1) {
    step = {};
    return;
  }
  if (!ValidSample(sample)) return;
  step.sample = sample;
  step.volume = cmd.F;
}

void Music(int16_t macro, MacroCommand& cmd) {
  char name[kMusicNameSize];
  if (!CopyText(name, cmd.s1))
    SceneDataError("Name too long in %s: %s\n", SceneFileNames.mcc, cmd.s1);
  MusicStateData& m = MusicState;
  if (!AppState.soundAvailable) {
    CopyText(m.currentMusic, name);
    return;
  }
  if (std::strcmp(name, m.currentMusic) == 0) return;
  if (cmd.A != 0) {
    const uint16_t state = m.fadeOutState.load();
    if (state != 2) {
      if (state == 0) {
        // A negative speed would raise the volume and the fade would never end.
        m.fadeStep = int16_t(std::min<int32_t>(std::abs(int32_t(cmd.A)), INT16_MAX));
        m.fadeOutState = 1;
      }
      RepeatCommand(macro);
      return;
    }
  }
  // Whatever fade was left over would take the new music down with it.
  m.fadeOutState = 0;
  MakeMusicPath(m.path, sizeof m.path, name);
  PlayMusic(m.path, name, 0, cmd.B);
}

void MusicVolume(int16_t, MacroCommand& cmd) {
  if (!std::isfinite(cmd.R)) return;
  const float scale = std::max(cmd.R, 0.0f);
  MusicState.volumeScale = scale;
  const int16_t volume =
      int16_t(std::clamp(std::trunc(float(Options.MusicVol) * scale), 0.0f, 64.0f));
  // The fades and ducks go on from what is heard.
  MusicState.currentVolume = volume;
  SetChannelVolume64(kMusicChannel, volume);
}

void HideAimOverlaysIfShown() {
  if (PlayScreen.aimWheelOpen) HideAimOverlays();
}

void RunFilm(int16_t, MacroCommand& cmd) {
  HideAimOverlaysIfShown();
  PlayFilmInScene(cmd.s1, cmd.A, cmd.B, cmd.C);
}

void RunFilmP(int16_t, MacroCommand& cmd) {
  HideAimOverlaysIfShown();
  PlayFilmInWindow(cmd.s1, cmd.A, cmd.B, cmd.C, 0);
}

void RunGlobalFilmP(int16_t, MacroCommand& cmd) {
  int16_t x = cmd.A, y = cmd.B;
  if (x == kGlobalFilmOnHero && y == kGlobalFilmOnHero) {
    x = TruncToI16(HeroState.x);
    y = TruncToI16(HeroState.y - 100.0f);
  }
  PlayFilmInWindow(cmd.s1, x, y, cmd.C, 1);
}

// The film plays after this frame, between the scenes; its second name is not used.
void RunAvx(int16_t, MacroCommand& cmd) {
  char name[kSceneNameSize];
  if (!CopyText(name, cmd.s1))
    SceneDataError("Name too long in %s: %s\n", SceneFileNames.mcc, cmd.s1);
  CopyText(SceneChangeRequest.filmName, name);
  SceneChangeRequest.filmRequested = 1;
  SceneChangeRequest.leaveScene = 1;
}

void Message(int16_t, MacroCommand&) {}

}  // namespace

void ClearPersonFootsteps() { PersonFootsteps = {}; }

void ReleaseTalkOwner() {
  TalkingHeadStateData& t = TalkingHeadState;
  if (!t.releaseFlag) {
    t.releaseFlag = 1;
    ReleaseOwner(t.owner, false);
  }
  // While the choices are still offered this line was not the answer.
  if (t.dialogWaiting && !DialogChoice.pending) {
    t.dialogWaiting = 0;
    ReleaseOwner(t.dialogOwner, false);
  }
}

void RegisterTalkSoundCommands(MacroHandlerTable& t) {
  t[op::TALK] = Talk;
  t[op::TALKRANDOM] = TalkRandom;
  t[op::TALKRANDOMINDEX] = TalkRandomIndex;
  t[op::HIDETALK] = HideTalk;
  t[op::SETPOSXY] = SetPosXY;
  t[op::DIALOG] = Dialog;
  t[op::SETDIALOG] = SetDialog;
  t[op::SHOWFACE] = ShowFace;
  t[op::HIDEFACE] = HideFace;
  t[op::HIDEFACEAT] = HideFaceAt;
  t[op::EFFECT] = Effect;
  t[op::EFFECTVOLUME] = EffectVolume;
  t[op::WAITWHILEEFFECT] = WaitWhileEffect;
  t[op::UNLOCKCANAL] = UnlockCanal;
  t[op::WALKEFFECT] = WalkEffect;
  t[op::MUSIC] = Music;
  t[op::MUSICVOLUME] = MusicVolume;
  t[op::RUNFILM] = RunFilm;
  t[op::RUNFILMP] = RunFilmP;
  t[op::RUNGLOBALFILMP] = RunGlobalFilmP;
  t[op::RUNAVX] = RunAvx;
  t[op::MESSAGE] = Message;
}
