// Insertions on the hero and the persons: starting them, one line per frame delay, and the
// ending with its resets and follow-ups.
#include "scene/insertions.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "audio/effects.h"
#include "files/pak.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "scene/people.h"
#include "scene/scene.h"
#include "scene/scenefiles.h"
#include "scene/walk.h"
#include "scene/herowalk.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/variables.h"
#include "shell/names.h"

// The running insertion itself is defined with the rest of the play state.
HeroActionData HeroAction;

namespace {

// The frame file of the line being shown, as read from its archive.
alignas(4) std::array<uint8_t, kFrameCopyBytes> frameFile;

constexpr float kHeroMinScale = 0.1f, kHeroMaxScale = 1.0f;
constexpr int16_t kNoShadow = 1000;  // a shadow x offset from here on: no such shadow

bool ValidPerson(int16_t i) { return i >= 0 && i < Persons.count && i < kMaxPersons; }
bool ValidLine(int16_t line) { return line >= 0 && line < kMaxInsertionLines; }

std::span<const SoundRecord> SceneSampleRecords() {
  return {SceneSamples.record.data(),
          size_t(std::clamp<int16_t>(SceneSamples.count, 0, kMaxSceneSampleCount))};
}

// A line's sound: channel c, or channels 1 and 2 when c is 0. A global line plays the file
// named in the global effect-name slot, a scene line the scene's sample.
void PlayLineSound(const InsertionLine& line, bool global) {
  if (line.effect < 0) return;
  if (!global && line.effect >= SceneSamples.count) return;
  const int16_t both[2] = {1, 2};
  const std::span<const int16_t> hints = line.effectChannel == 0
                                             ? std::span<const int16_t>(both)
                                             : std::span<const int16_t>(&line.effectChannel, 1);
  for (int16_t hint : hints) {
    if (global) {
      char name[kFrameNameSize];
      CopyText(name, Insertions.globalEffect);
      PlaySpeech(hint, name, sizeof name, line.effectVolume, 1, GameArchives.scene,
                 GameArchives.global);
    } else {
      PlayEffect(hint, line.effect, line.effectVolume, 0, SceneSampleRecords());
    }
  }
}

// The line's frame file into frameFile: its size, or 0 when the archive gave up on it (its
// hook has been told) or is not open. A file the frame buffers cannot hold is a data error.
uint32_t LoadLineFrame(int32_t archive, const char* name) {
  if (archive < 0) return 0;  // a scene without its second archive has no insertion frames
  const int64_t size = GetPakFileSize(archive, name);
  if (size <= 0) return 0;
  if (uint64_t(size) > frameFile.size()) SceneDataError("Picture too large: %s\n", name);
  if (LoadPakFile(archive, name, frameFile.data(), uint32_t(frameFile.size())) < 0) return 0;
  return uint32_t(size);
}

// A hero frame must fit the unpacking and the drawing buffers at scale 1.0 or less.
void CheckHeroFrame(const char* name, uint32_t size) {
  PackedPicture8 packed;
  if (!ReadPackedPicture8(frameFile.data(), size, packed)) SceneDataError("Bad picture: %s\n", name);
  EnsureHeroPicture();
  if (Picture8Bytes(packed.Width, packed.Height) > kHeroUnpackBytes ||
      Picture16Bytes(packed.Width, packed.Height) > HeroPicture.capacity)
    SceneDataError("Picture too large: %s\n", name);
}

// The follow-up of a looping slap, by pose set and costume; null for the other pose sets.
const char* FollowUpInsertion(int16_t poseSet, uint8_t costume) {
  const bool second = costume != 0;
  switch (poseSet) {
    case 1: return second ? "BWPRO1" : "BOPRO1";
    case 3: return second ? "BW34P1" : "BO34P1";
    case 4: return second ? "BW34T1" : "BO34T1";
    default: return nullptr;
  }
}

void EndHeroInsertion() {
  InsertionPlaybackData& p = InsertionPlayback;
  p.active = 0;
  if (p.source == kGlobalInsertion) {
    p.idleGesture = 0;
    p.source = kSceneInsertion;
    WriteVariable(WellKnownVariables.shoot, 0);
    WriteVariable(WellKnownVariables.slap, 0);
    if (HeroAction.state == kActionLooping) {
      if (const char* next = FollowUpInsertion(HeroMotion.poseSet, HeroCostume.costume))
        StartHeroInsertion(next, HeroMotion.facing, 1.0f);
    } else if (HeroAction.state == kActionRunning) {
      // Only an action's own insertion ends the wait; an idle gesture in between does not.
      HeroAction.state = kActionEnded;
    }
    // The insertion's frames stood in for the hero's own: unless a follow-up plays on, or a
    // walk or turn waits to take over, he stands in his pose set's standing pose again
    // rather than keeping the last line's picture.
    if (!p.active && !HeroMotion.walking && !HeroMotion.turning) ShowHeroStanding(HeroMotion.poseSet);
    return;
  }
  const MacroOwner owner = p.owner;
  p.owner = {};
  ReleaseOwner(owner);
}

// A shadow of an insertion line: offset (dx, dy) from the hero at size s, x mirrored with
// the facing; an x offset of 1000 or more hides what the insertion showed in that slot.
void DrawLineShadow(uint8_t slot, int16_t dx, int16_t dy, float s) {
  InsertionPlaybackData& p = InsertionPlayback;
  const uint16_t object = slot == 0 ? HeroMotion.shadowObject : HeroMotion.insertionShadowObject;
  if (dx < kNoShadow) {
    const float ox = p.facing == -1 ? -float(dx) : float(dx);
    DrawHeroShadow(HeroMotion.poseSet, p.facing, TruncToI16(HeroState.x + s * ox),
                   TruncToI16(HeroState.y + s * float(dy)), slot, 3, -1, 0);
    p.shadowShown[slot] = 1;
  } else if (p.shadowShown[slot]) {
    HideSprite(object);
    p.shadowShown[slot] = 0;
  }
}

// Replacing an insertion that a macro waits for lets that macro go on.
void ReleaseReplacedHeroInsertion() {
  InsertionPlaybackData& p = InsertionPlayback;
  if (p.active && p.source == kSceneInsertion) ReleaseOwner(p.owner);
  p.owner = {};
}

}  // namespace

// ---------------------------------------------------------------- starting

void StartHeroInsertion(const char* name, int16_t facing, float factor) {
  if (platform::TracingOn())
    platform::Trace(std::string("StartHeroInsertion ") + (name ? name : "") + " " +
                    std::to_string(facing) + " " + std::to_string(int64_t(factor * 1000.0f + 0.5f)));
  ReleaseReplacedHeroInsertion();
  LoadGlobalInsertion(name);
  InsertionPlaybackData& p = InsertionPlayback;
  int16_t first = Insertions.lineTotal, count = 0;
  if (Insertions.count >= 0 && Insertions.count < kMaxInsertions) {
    const Insertion& slot = Insertions.i[size_t(Insertions.count)];
    first = slot.firstLine;
    count = slot.lineCount;
  }
  p.currentLine = first;
  p.endLine = int16_t(first + std::max<int16_t>(count, 0));
  p.source = kGlobalInsertion;
  p.facing = facing;
  p.speedFactor = factor;
  p.active = 1;
  GameClock.heroFrameCountdown = HeroMotion.frameDelay;
}

bool SelectInsertion(int16_t person, const char* name, bool isHero) {
  if (!name) return false;
  if (!isHero && !ValidPerson(person)) return false;
  const int16_t n = std::clamp<int16_t>(Insertions.count, 0, kMaxInsertions);
  for (int16_t k = 0; k < n; ++k) {
    const Insertion& ins = Insertions.i[size_t(k)];
    if (std::strcmp(ins.name, name) != 0) continue;
    const int16_t end = int16_t(ins.firstLine + std::max<int16_t>(ins.lineCount, 0));
    if (isHero) {
      InsertionPlayback.currentLine = ins.firstLine;
      InsertionPlayback.endLine = end;
    } else {
      Person& p = Persons.p[size_t(person)];
      p.insertionLine = ins.firstLine;
      p.insertionEnd = end;
    }
    return true;
  }
  return false;
}

void StartSceneInsertionOnHero(int16_t facing, MacroOwner owner) {
  ReleaseReplacedHeroInsertion();
  InsertionPlaybackData& p = InsertionPlayback;
  p.active = 1;
  p.source = kSceneInsertion;
  p.facing = facing;
  p.speedFactor = 1.0f;
  p.owner = owner;
  p.idleGesture = 0;  // a scene insertion replacing a gesture draws its shadows
  GameClock.heroFrameCountdown = 0;
}

void StartInsertionOnPerson(int16_t i, int16_t facing, MacroOwner owner) {
  if (!ValidPerson(i)) return;
  Person& p = Persons.p[size_t(i)];
  if (p.insertionActive) ReleaseOwner(p.owner);
  p.insertionActive = 1;
  p.insertionFacing = facing;
  p.insertionStop = 0;
  p.owner = owner;
  GameClock.personCountdowns[size_t(i)] = 0;
}

// ---------------------------------------------------------------- one line

void StepHeroInsertion() {
  InsertionPlaybackData& p = InsertionPlayback;
  GameClock.heroFrameCountdown = HeroMotion.frameDelay;
  // The end test comes before the sound: the pass that ends an insertion plays nothing.
  if (p.currentLine + 1 > p.endLine || !ValidLine(p.currentLine)) {
    EndHeroInsertion();
    return;
  }
  const InsertionLine& line = Insertions.line[size_t(p.currentLine)];
  const bool global = p.source == kGlobalInsertion;
  PlayLineSound(line, global);
  const int16_t ax = p.facing == -1 ? line.xLeft : line.xRight;

  char name[kFrameNameSize];
  CopyText(name, line.frame);
  const uint32_t size = LoadLineFrame(global ? GameArchives.global : GameArchives.second, name);
  const float heroScale = HeroMotion.scaleOne ? 1.0f : HeroMotion.scale;
  if (size > 0) {
    CheckHeroFrame(name, size);
    float s = global ? heroScale * p.speedFactor : heroScale;
    if (!(s >= kHeroMinScale)) s = kHeroMinScale;
    s = std::min(s, kHeroMaxScale);
    ScreenObjectList.ScreenReady = 0;
    HeroMotion.brightness = HeroMotion.ambient;
    LightHeroWalking();
    DrawHeroFrame(frameFile.data(), size, ax, line.y, s, p.facing == -1 ? -1 : 1);
    ScreenObjectList.ScreenReady = 1;
    ResortFigure(-1);
  }

  if (ShadowSettings.on && !p.idleGesture) {
    // The main shadow is drawn at its full size only while both shadows show.
    if (line.shadow1X < kNoShadow && line.shadow2X < kNoShadow) ShadowSettings.insertionMode = 1;
    DrawLineShadow(0, line.shadow1X, line.shadow1Y, heroScale);
    ShadowSettings.insertionMode = 1;
    DrawLineShadow(1, line.shadow2X, line.shadow2Y, heroScale);
    ShadowSettings.insertionMode = 0;
  }

  if (p.stopRequest) {
    p.active = 0;
    p.stopRequest = 0;
    const MacroOwner owner = p.owner;
    p.owner = {};
    ReleaseOwner(owner);
  }
  ++p.currentLine;
}

void StepPersonInsertion(int16_t i) {
  if (!ValidPerson(i)) return;
  Person& person = Persons.p[size_t(i)];
  GameClock.personCountdowns[size_t(i)] = int16_t(std::clamp<int32_t>(person.frameDelay, INT16_MIN, INT16_MAX));
  auto end = [&] {
    person.insertionActive = 0;
    person.insertionStop = 0;
    const MacroOwner owner = person.owner;
    person.owner = {};
    ReleaseOwner(owner);
  };
  if (person.insertionLine + 1 > person.insertionEnd || !ValidLine(person.insertionLine)) {
    end();
    return;
  }
  const InsertionLine& line = Insertions.line[size_t(person.insertionLine)];
  PlayLineSound(line, false);
  if (person.nearnessCheck)
    StepAsideFromPerson(TruncToI16(person.x), TruncToI16(person.y), i);

  const int16_t facing = person.insertionFacing == -1 ? -1 : 1;
  const int16_t ax = facing == -1 ? line.xLeft : line.xRight;
  const float s = person.scaleOne ? 1.0f : PersonShadows.p[size_t(i)].perspectiveScale;
  char name[kFrameNameSize];
  CopyText(name, line.frame);
  const uint32_t size = LoadLineFrame(GameArchives.second, name);
  if (size > 0 && DrawPersonFrame(i, frameFile.data(), size, ax, line.y, s, facing, name))
    ResortFigure(i);

  if (ShadowSettings.on && line.shadow1X < kNoShadow) {
    const float dx = facing == -1 ? -float(line.shadow1X) : float(line.shadow1X);
    person.shadowPointX = TruncToI16(person.x + dx * s);
    person.shadowPointY = TruncToI16(person.y + float(line.shadow1Y) * s);
    person.shadowMark = 1;
    DrawPersonShadow(i, person.shadowPointX, person.shadowPointY);
  }
  if (person.insertionStop) {
    end();
    return;
  }
  ++person.insertionLine;
}
