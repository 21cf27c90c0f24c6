// Common set-up of the frame-step and insertion tests: the costume fixture's screen, hero
// object and shadow objects, with shadow pictures whose drawn widths tell them apart, a
// sound device, the macros that wait for the figures, the game variables the steps write,
// and helpers for persons, frames and archives.
#pragma once
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/sound_writer.h"
#include "datakit/text_writer.h"
#include "scene/costume_fixture.h"
#include "scene/herowalk.h"
#include "scene/insertions.h"
#include "scene/talk.h"
#include "script/executor.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/macros.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"

class FiguresFixture : public CostumeFixture {
 protected:
  // The single shadow is 100 wide; walk shadow (p, f) 20 + 2 (12 p + f).
  static constexpr uint16_t kSingleShadowWidth = 100;
  static int WalkShadowWidth(int p, int f) { return 20 + 2 * (12 * p + f); }

  void SetUp() override {
    CostumeFixture::SetUp();
    Renew(Macros);
    Renew(MacroCommands);
    Renew(MacroRunState);
    Renew(InsertionPlayback);
    Renew(HeroAction);
    Renew(HeroWalk);
    Renew(WalkPath);
    Renew(GameClock);
    Renew(PlayState);
    Renew(PersonFootsteps);
    Renew(WellKnownVariables);
    const char* names[] = {"VOSKISWOJ", "SHOOT", "SLAP", "VOSKX", "VOSKY"};
    GameVariableTable.count = int16_t(std::size(names));
    for (int16_t i = 0; i < GameVariableTable.count; ++i) {
      std::memset(GameVariableTable.names[size_t(i)].data(), 0, GameVariableTable.names[0].size());
      std::memcpy(GameVariableTable.names[size_t(i)].data(), names[i], std::strlen(names[i]));
      GameVariableTable.values[size_t(i)] = 0;
    }
    WellKnownVariables.shoot = 1;
    WellKnownVariables.slap = 2;
    WellKnownVariables.voskX = 3;
    WellKnownVariables.voskY = 4;

    HeroShadows.slot[0].enabled = 1;
    HeroShadows.slot[1].enabled = 1;
    for (int p = 0; p < kHeroPoseSets; ++p)
      for (int f = 0; f < kHeroWalkFrames; ++f) {
        const std::vector<uint8_t>& b = Keep(Opaque(uint16_t(WalkShadowWidth(p, f)), 8));
        HeroShadowSets.walk[size_t(p)][size_t(f)] = {const_cast<uint8_t*>(b.data()), uint32_t(b.size())};
      }
    datakit::Palette128 palette{};
    palette[1] = 0x001F;
    const std::vector<uint8_t>& single = Keep(datakit::WritePicture8(
        kSingleShadowWidth, 10, palette, std::vector<uint8_t>(size_t(kSingleShadowWidth) * 10, 2)));
    HeroShadowSets.single = single.data();
    HeroShadowSets.singleBytes = uint32_t(single.size());

    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    ResetEffectsAndMusic();
    AppState.soundAvailable = 1;
    Options.SFXVol = 64;
    Options.TalkVol = 64;
    sound_.assign(8820, 0x41);
    for (auto& r : SceneSamples.record) r = SoundRecord{uint32_t(sound_.size()), 0, 0, sound_.data()};

    HeroState.x = 300.0f;
    HeroState.y = 200.0f;
    HeroMotion.scale = 1.0f;
    HeroMotion.fixedScale = 1;
    HeroMotion.frameDelay = 4;
  }
  void TearDown() override {
    AppState.soundAvailable = 0;
    ResetEffectsAndMusic();
    Renew(InsertionPlayback);
    Renew(HeroAction);
    Renew(HeroWalk);
    Renew(WalkPath);
    Renew(PlayState);
    Renew(Macros);
    Renew(MacroRunState);
    Renew(PersonFootsteps);
    Renew(WellKnownVariables);
    CostumeFixture::TearDown();
  }

  const std::vector<uint8_t>& Keep(std::vector<uint8_t> bytes) {
    blocks_.push_back(std::move(bytes));
    return blocks_.back();
  }

  // A w x h packed frame, every pixel colour 1 (opaque).
  static std::vector<uint8_t> Opaque(uint16_t w, uint16_t h, uint16_t colour = 0xF800) {
    datakit::Palette128 palette{};
    palette[1] = colour;
    return datakit::WritePackedPicture8(w, h, palette, std::vector<uint8_t>(size_t(w) * h, 2));
  }
  // A heap copy the costume owns (FreeHeroSprites frees it).
  static CostumeFrame OwnFrame(const std::vector<uint8_t>& bytes) {
    auto* block = static_cast<uint8_t*>(std::malloc(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return {block, uint16_t(bytes.size())};
  }
  // Walk frame f of every pose set is (10 + f) x 20, so the drawn width tells the frame.
  static void GiveWalkFrames() {
    for (int p = 0; p < kHeroPoseSets; ++p)
      for (int f = 0; f < kHeroWalkFrames; ++f) {
        HeroCostume.walk[size_t(p)][size_t(f)] = OwnFrame(Opaque(uint16_t(10 + f), 20));
        HeroCostume.walkAnchors[size_t(p)][size_t(f)] = {5, 4, 20};
      }
  }

  // A macro slot that is running; the tests count its pending actions.
  static int16_t RunningMacro(const char* name) {
    const int16_t slot = Macros.count++;
    CopyText(Macros.m[size_t(slot)].name, name);
    Macros.m[size_t(slot)].active = 1;
    return slot;
  }
  static MacroRunEntry& Run(int16_t slot) { return MacroRunState.slot[size_t(slot)]; }

  // Person i with its object (a scalable 8-bit one, or fixed for a software-scaled person),
  // its shadow object and buffers; frames of direction `direction` are (8 + k) x 16 each.
  static Person& AddPerson(int16_t frames = 4, bool soft = false, int16_t direction = 0) {
    const int16_t i = Persons.count++;
    Person& p = Persons.p[size_t(i)];
    p = Person{};
    CopyText(p.name, ("P" + std::to_string(i)).c_str());
    p.framesPerDirection = frames;
    p.softwareScaled = soft ? 1 : 0;
    p.frameBufferBytes = 20000;
    p.frameBuffer = static_cast<uint8_t*>(std::calloc(p.frameBufferBytes, 1));
    p.shadow = 1;
    p.shadowBufferBytes = 12000;
    p.shadowBuffer = static_cast<uint8_t*>(std::calloc(p.shadowBufferBytes, 1));
    for (int16_t k = 0; k < frames; ++k) {
      const std::vector<uint8_t> bytes = Opaque(uint16_t(8 + k), 16, 0x07E0);
      PersonFrame& f = p.frames[size_t(direction)][size_t(k)];
      f.picture = static_cast<uint8_t*>(std::malloc(bytes.size()));
      std::memcpy(f.picture, bytes.data(), bytes.size());
      f.size = uint16_t(bytes.size());
      f.xAnchor = 4;
      f.xAnchorMirrored = 3;
      f.yAnchor = 16;
    }
    p.direction = direction;
    p.objectId = AddSprite(nullptr, 2, soft ? kKeepScale : 1.0f, 0, 0, 1016, 480, 0);
    PersonShadows.p[size_t(i)].objectId = AddSprite(nullptr, 0, kKeepScale, 0, 0, 1016, 480, 1);
    PersonShadows.p[size_t(i)].perspectiveScale = 1.0f;
    p.fixedScale = 1;
    p.frameDelay = 3;
    return p;
  }

  // One hero pass of the frame step with his countdown run out.
  static void HeroPass() {
    GameClock.heroFrameCountdown = 0;
    StepHeroAndPersons();
  }

  static bool Shown(uint16_t id) {
    const int16_t i = FindSprite(id);
    return i >= 0 && ScreenObjectList.Objects[size_t(i)].Shown != 0;
  }

  std::deque<std::vector<uint8_t>> blocks_;
  std::vector<uint8_t> sound_;
};
