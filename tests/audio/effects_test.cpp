// Effects and music on the test device: the channel choosers, effect and footstep
// requests, pause bookkeeping, the music fade and duck rules, and the scene-name numbers.
#include "audio/effects.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/sound_writer.h"
#include "sound_fixture.h"

namespace {

class EffectsTest : public SoundTest {
 protected:
  // The base set-up comes first, because it starts the device that the sound calls need. The
  // volumes set here are the ones the tables compute with: effects 64, so unscaled, music 35 and
  // speech 64.
  void SetUp() override {
    SoundTest::SetUp();
    ResetEffectsAndMusic();
    AppState.soundAvailable = 1;
    Options.SFXVol = 64;
    Options.MusicVol = 35;
    Options.TalkVol = 64;
    Options.MusDownOnOff = 1;
    sound = Ramp(44100);  // one second: plays through every test
    // The four records share one buffer, so tests tell them apart by sampleId; the pointers hold
    // only while sound is not resized.
    for (auto& r : records) r = SoundRecord{uint32_t(sound.size()), 0, 0, sound.data()};
  }
  void TearDown() override {
    ResetEffectsAndMusic();
    AppState.soundAvailable = 0;
    SoundTest::TearDown();
  }
  // Occupies a physical channel with a sound that is not an effect request.
  void Occupy(int16_t physical) { ASSERT_EQ(PlaySoundRecord(physical, records[0], 10), 0); }
  static uint32_t Mask(int16_t c) { return 1u << c; }

  std::vector<uint8_t> sound;
  std::array<SoundRecord, 4> records{};
};

// One row of the chooser table. The three mark masks go by logical channels, which differ from the
// physical ones of playing when reverse is 1.
struct ChooserCase {
  const char* what;
  int16_t hint, mode;
  uint16_t reverse;
  uint32_t playing, fixed, speech, replaceable;  // bit c for channel c (playing: physical)
  int16_t chosen;
  uint8_t found;
  uint8_t replaceableAfter;  // the chosen channel's mark afterwards
};

TEST_F(EffectsTest, EffectChooserTable) {
  const uint32_t all = Mask(1) | Mask(2) | Mask(3) | Mask(4);
  // Trace of the row with channel 1 fixed and 3 speaking, all busy: hint 1 is fixed, so the first
  // unfixed channel, 3, is taken; 3 is speaking, so the choice goes to its partner 1, whose fixed
  // mark is not looked at again. With reverse stereo, hint 1 and physical 2 busy, logical 1 counts
  // as busy and 3 is chosen.
  const ChooserCase cases[] = {
      {"all free, left", 1, 0, 0, 0, 0, 0, 0, 1, 1, 0},
      {"all free, right", 4, 0, 0, 0, 0, 0, 0, 2, 1, 0},
      {"hint beyond the effect channels is the right side", 7, 0, 0, 0, 0, 0, 0, 2, 1, 0},
      {"first left busy", 3, 0, 0, Mask(1), 0, 0, 0, 3, 1, 0},
      {"both left busy: the other side", 1, 0, 0, Mask(1) | Mask(3), 0, 0, 0, 2, 1, 0},
      {"all busy: hint kept, not found", 1, 0, 0, all, 0, 0, 0, 1, 0, 0},
      {"all busy, hint 9 stays on the right side", 9, 0, 0, all, 0, 0, 0, 2, 0, 0},
      {"replaceable busy channel is taken, mode 0 clears the mark", 1, 0, 0, all, 0, 0, Mask(3), 3, 1, 0},
      {"mode 1 keeps the replaceable mark", 2, 1, 0, all, 0, 0, Mask(4), 4, 1, 1},
      {"a free but fixed channel is passed over", 1, 0, 0, 0, Mask(1), 0, 0, 3, 1, 0},
      {"a free but speaking channel is passed over", 2, 0, 0, 0, 0, Mask(2), 0, 4, 1, 0},
      {"nothing free, hint fixed: first unfixed, playing or not", 1, 0, 0, all, Mask(1), 0, 0, 3, 1, 0},
      {"fixed then speech: the speech step does not recheck fixed", 1, 0, 0, all, Mask(1), Mask(3), 0, 1, 1, 0},
      {"nothing free, hint speaking", 2, 0, 0, all, 0, Mask(2), 0, 4, 1, 0},
      {"reverse: logical 1 is physical 2", 1, 0, 1, Mask(2), 0, 0, 0, 3, 1, 0},
      {"reverse: physical 1 busy leaves logical 1 free", 1, 0, 1, Mask(1), 0, 0, 0, 1, 1, 0},
      {"reverse: right side judged by physical 1 and 3", 2, 0, 1, Mask(1) | Mask(3), 0, 0, 0, 1, 1, 0},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (int16_t ch = 1; ch <= 4; ++ch) StopChannel(ch);
    Options.RevStereoOnOff = c.reverse;
    for (int16_t ch = 1; ch <= 4; ++ch) {
      if (c.playing & Mask(ch)) Occupy(ch);
      EffectChannel& e = EffectChannelState[size_t(ch)];
      e.fixedMark = (c.fixed & Mask(ch)) ? 1 : 0;
      e.speechMark = (c.speech & Mask(ch)) ? 1 : 0;
      e.replaceableMark = (c.replaceable & Mask(ch)) ? 1 : 0;
    }
    // The chooser overwrites its hint with the channel it picks, so it gets a copy of the row's
    // value.
    int16_t hint = c.hint;
    ChooseEffectChannel(hint, c.mode);
    EXPECT_EQ(hint, c.chosen);
    // A channel number comes back even when none is free; only SampleFound tells whether it may be
    // used.
    EXPECT_EQ(SampleFound, c.found);
    EXPECT_EQ(EffectChannelState[size_t(hint)].replaceableMark, c.replaceableAfter);
  }
}

TEST_F(EffectsTest, SpeechChooserTable) {
  // Speech looks at the two channels of one side. If the first is busy or fixed the second is
  // taken, and if both are busy the first is returned, where the effect chooser would change sides
  // or give up.
  const struct {
    const char* what;
    int16_t hint;
    uint16_t reverse;
    uint32_t playing, fixed;
    int16_t chosen;
  } cases[] = {
      {"left free", 3, 0, 0, 0, 1},
      {"first left busy", 1, 0, Mask(1), 0, 3},
      {"both left busy: stays on the left, never the right", 1, 0, Mask(1) | Mask(3), 0, 1},
      {"first right fixed", 2, 0, 0, Mask(2), 4},
      {"other hints are the right side", 8, 0, 0, 0, 2},
      {"reverse: logical 2 is physical 1", 2, 1, Mask(1), 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int16_t ch = 1; ch <= 4; ++ch) StopChannel(ch);
    Options.RevStereoOnOff = c.reverse;
    for (int16_t ch = 1; ch <= 4; ++ch) {
      if (c.playing & Mask(ch)) Occupy(ch);
      EffectChannelState[size_t(ch)].fixedMark = (c.fixed & Mask(ch)) ? 1 : 0;
    }
    int16_t hint = c.hint;
    ChooseSpeechChannel(hint);
    EXPECT_EQ(hint, c.chosen);
  }
}

TEST_F(EffectsTest, PlayEffectVolumesAndDrops) {
  // The stored volume is min(2 x volume, 64) and the sent one is that times sfx / 64: volume 10 is
  // stored as 20 and, with sfx 32, sent as 10, while 40 doubles to 80 and is capped at 64.
  const struct {
    const char* what;
    int16_t hint, sample, volume;
    uint16_t sfx;
    int16_t channel;     // logical channel expected to play, 0 = nothing
    uint16_t stored;     // bookkept volume: doubled, capped at 64
    int32_t sent;        // the 0..63 volume handed to the channel
  } cases[] = {
      {"doubling saturates", 1, 2, 40, 64, 1, 64, 64},
      {"scaled by the effects volume", 2, 1, 10, 32, 2, 20, 10},
      {"64 is the largest volume", 1, 0, 64, 64, 1, 64, 64},
      {"65 is dropped", 1, 0, 65, 64, 0, 0, 0},
      {"negative index dropped", 1, -1, 10, 64, 0, 0, 0},
      {"index beyond the scene's samples dropped", 1, 4, 10, 64, 0, 0, 0},
      {"fixed hint 13 is channel 3", 13, 3, 8, 64, 3, 16, 16},
      {"hint beyond 16 dropped", 17, 0, 8, 64, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResetEffectsAndMusic();
    for (int16_t ch = 1; ch <= 6; ++ch) StopChannel(ch);
    Options.SFXVol = c.sfx;
    PlayEffect(c.hint, c.sample, c.volume, 0, records);
    if (c.channel == 0) {
      for (int16_t ch = 1; ch <= 6; ++ch) EXPECT_EQ(Id(ch), 0u) << "channel " << ch;
      continue;
    }
    ASSERT_NE(Id(c.channel), 0u);
    EXPECT_EQ(fake::AudioBuffer(Id(c.channel)).volume, VolumeToHundredths(2 * c.sent));
    const EffectChannel& e = EffectChannelState[size_t(c.channel)];
    EXPECT_EQ(e.sampleId, c.sample);
    EXPECT_EQ(e.volume, c.stored);
    // Hints above 10 name a channel directly, 13 - 10 = 3, and mark it fixed, which makes the
    // choosers pass it over even when it is free.
    EXPECT_EQ(e.fixedMark, c.hint > 10 ? 1 : 0);
    EXPECT_EQ(SampleLastChannel[size_t(c.sample)], c.channel);
  }
}

TEST_F(EffectsTest, EffectsNeedSound) {
  AppState.soundAvailable = 0;
  PlayEffect(1, 0, 10, 0, records);
  for (int16_t ch = 1; ch <= 4; ++ch) EXPECT_EQ(Id(ch), 0u);
}

TEST_F(EffectsTest, ReverseStereoBookkeepsLogicalPlaysPhysical) {
  Options.RevStereoOnOff = 1;
  // Hint 1 chooses logical channel 1, which sounds on physical 2. The marks stay with the logical
  // number, so the choosers and the reaper have to convert it before they ask whether a channel
  // plays.
  PlayEffect(1, 2, 10, 0, records);
  EXPECT_EQ(Id(1), 0u);
  ASSERT_NE(Id(2), 0u) << "heard on the right";
  EXPECT_GT(fake::AudioBuffer(Id(2)).pan, 0);
  EXPECT_EQ(EffectChannelState[1].sampleId, 2);
  EXPECT_EQ(SampleLastChannel[2], 1);
}

TEST_F(EffectsTest, ReplaceableEffects) {
  for (int16_t ch = 1; ch <= 4; ++ch) Occupy(ch);
  // The argument before the records is the mode: 1 asks for a replaceable effect. With four busy
  // channels, none of them marked, the request is dropped.
  PlayEffect(1, 0, 10, 1, records);
  EXPECT_EQ(SampleFound, 0);
  for (int16_t ch = 1; ch <= 4; ++ch) EXPECT_EQ(EffectChannelState[size_t(ch)].sampleId, 0);

  StopChannel(3);
  PlayEffect(1, 1, 10, 1, records);
  EXPECT_EQ(EffectChannelState[3].sampleId, 1);
  EXPECT_EQ(EffectChannelState[3].replaceableMark, 1);
  const uint32_t first = Id(3);
  // The second replaceable request takes over the same channel while it still plays.
  PlayEffect(1, 2, 10, 1, records);
  EXPECT_EQ(EffectChannelState[3].sampleId, 2);
  EXPECT_NE(Id(3), first);
  EXPECT_EQ(IsChannelPlaying(3), 1);
}

TEST_F(EffectsTest, FootstepTable) {
  // The volumes before doubling share 64 x level between the sides, less fractions: at x 160 and
  // level 0.5 the right gets 8 and the left 24, stored as 16 and 48; at 320 both get 16. At level
  // 2 the right side's 128 is over 64 and is dropped.
  const struct {
    int32_t x, scroll;
    float level;
    int16_t sample;          // 1 = the first footstep sample, 2 = the second
    uint16_t right, left;    // bookkept volumes (doubled); 0 = not played
  } steps[] = {
      {320, 0, 0.5f, 2, 32, 32},   // the first step of a scene is the second sample
      {160, 0, 0.5f, 1, 16, 48},
      {800, 320, 0.5f, 2, 52, 10},
      {640, 0, 2.0f, 1, 0, 0},     // right 128: dropped; left plays at 0
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.x);
    for (int16_t ch = 1; ch <= 4; ++ch) StopChannel(ch);
    // Only the channel records are cleared. The footstep toggle is carried from row to row, which
    // is why the expected samples run 2, 1, 2, 1 and the order of the rows matters.
    EffectChannelState = {};
    PlayFootstep(s.level, s.x, s.scroll, 1, 2, records);
    EXPECT_EQ(EffectChannelState[2].volume, s.right);
    EXPECT_EQ(Id(2) != 0, s.right != 0);
    EXPECT_EQ(EffectChannelState[1].volume, s.left);
    EXPECT_EQ(EffectChannelState[1].sampleId, s.sample);
  }
  ResetFootsteps();
  PlayFootstep(1.0f, 320, 0, 1, 2, records);
  EXPECT_EQ(EffectChannelState[1].sampleId, 2) << "the toggle restarts with the scene";
}

TEST_F(EffectsTest, ReapClearsMarksOfQuietChannels) {
  PlayEffect(13, 0, 10, 0, records);
  EffectChannelState[3].replaceableMark = 1;
  EffectChannelState[3].speechMark = 1;
  ReapSoundChannels();
  EXPECT_EQ(EffectChannelState[3].fixedMark, 1) << "still playing";
  StopChannel(3);
  ReapSoundChannels();
  EXPECT_EQ(EffectChannelState[3].fixedMark, 0);
  EXPECT_EQ(EffectChannelState[3].replaceableMark, 0);
  EXPECT_EQ(EffectChannelState[3].speechMark, 1) << "speech marks are not the reaper's";

  // Marks are logical: with reverse stereo, logical 1 sounds on physical 2.
  Options.RevStereoOnOff = 1;
  PlayEffect(11, 0, 10, 0, records);
  ASSERT_NE(Id(2), 0u);
  // Physical channel 1 is silent, so a pass that took the mark's number for the physical one would
  // clear it here.
  ReapSoundChannels();
  EXPECT_EQ(EffectChannelState[1].fixedMark, 1);
}

TEST_F(EffectsTest, PauseResumesOnlyWhatItPaused) {
  Occupy(1);
  Occupy(2);
  PauseEffectChannels();
  EXPECT_EQ(IsChannelPlaying(1), 0);
  EXPECT_EQ(IsChannelPlaying(2), 0);
  Occupy(3);  // a sound started during the pause (the options window's test sound)
  Occupy(2);  // and one restarted on a paused channel
  // Channels 2 and 3 are playing again by now. A resume that simply flipped the pause of each
  // channel would silence them, so it must act only on those that are still paused.
  ResumeEffectChannels();
  for (int16_t ch = 1; ch <= 3; ++ch) EXPECT_EQ(IsChannelPlaying(ch), 1) << "channel " << ch;
  EXPECT_EQ(IsChannelPlaying(4), 0);

  PauseEffectChannels();
  PauseEffectChannels();  // a second call undoes the first
  for (int16_t ch = 1; ch <= 3; ++ch) EXPECT_EQ(IsChannelPlaying(ch), 1) << "channel " << ch;
}

std::vector<int16_t> Tone(size_t count) {
  std::vector<int16_t> v(count);
  // Gives values from -1500 to 1499, the same on each run; as 97 and 3000 share no factor, the
  // pattern repeats only after 3,000 samples.
  for (size_t i = 0; i < count; ++i) v[i] = int16_t((i * 97) % 3000 - 1500);
  return v;
}

// A scene archive and a global archive in a scratch folder: "X" in the scene one only, "Y"
// in the global one only, "BOTH" in each with different lengths.
class SpeechTest : public EffectsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter("vq_speech_test"));
    EffectsTest::SetUp();
    datakit::PakLayout scene, global;
    // ONCE: its codec loop start at the coded end (2,200 bytes), as a line coded to play once.
    scene.entries = {datakit::PakEntry("X.S22", datakit::PackedSampleFile(Tone(4400))),
                     datakit::PakEntry("BOTH.S22", datakit::PackedSampleFile(Tone(2208))),
                     datakit::PakEntry("ONCE.S22", datakit::PackedSampleFile(Tone(4400), 0, 0, {.loopStart = 2200}))};
    // The lengths tell which archive answered: BOTH has 2,208 samples, or 4,416 bytes, in the
    // scene archive and 6,616 samples, or 13,232 bytes, here.
    global.entries = {datakit::PakEntry("Y.S22", datakit::PackedSampleFile(Tone(8800))),
                      datakit::PakEntry("BOTH.S22", datakit::PackedSampleFile(Tone(6616))),
                      datakit::PakEntry("FX.S16", datakit::S16File(Tone(3000)))};
    ASSERT_TRUE(datakit::WritePak("SCENE.PAK", scene));
    ASSERT_TRUE(datakit::WritePak("GLOBAL.PAK", global));
    sceneArchive = OpenPak("SCENE.PAK", nullptr);
    globalArchive = OpenPak("GLOBAL.PAK", nullptr);
    ASSERT_GE(sceneArchive, 0);
    ASSERT_GE(globalArchive, 0);
  }
  void TearDown() override {
    // Sounds are stopped before the archives close, and the archives close before the folder
    // holding them is left.
    EffectsTest::TearDown();
    CloseAllPaks();
    folder_.Leave();
  }
  int32_t Speak(int16_t hint, const char* line, int16_t volume, int16_t mode) {
    // PlaySpeech rewrites the name in place, X.VOC to X.S22, so it gets a writable copy with the
    // full 14 bytes to grow into; X alone needs four more.
    std::snprintf(name, sizeof name, "%s", line);
    return PlaySpeech(hint, name, sizeof name, volume, mode, sceneArchive, globalArchive);
  }

  ScratchFolder folder_;
  int32_t sceneArchive = -1, globalArchive = -1;
  char name[14] = {};
};

TEST_F(SpeechTest, SpeechTable) {
  // A volume above 100 in mode 0 carries 100 as a sign that the global archive may be searched
  // too: 150 is volume 50, and with TalkVol 32 it is sent as 25. A line that is not found still
  // leaves its speech mark, but no sound and no duration.
  const struct {
    const char* line;
    int16_t volume, mode;
    int32_t result;
    const char* nameAfter;
    int32_t sent;          // the 0..63 volume handed to the channel
    uint16_t stored;
    uint32_t lineBytes;    // the duration's bytes; 0 = duration untouched
    uint8_t speechMark;
  } cases[] = {
      {"X.VOC", 80, 0, 1, "X.S22", 40, 80, 8800, 1},
      {"X", 80, 0, 1, "X.S22", 40, 80, 8800, 1},
      {"Y.VOC", 100, 0, 0, "Y.S22", 0, 0, 0, 1},           // the scene archive only
      {"Y.VOC", 150, 0, 1, "Y.S22", 25, 50, 17600, 1},     // scene, else global
      {"BOTH.VOC", 150, 0, 1, "BOTH.S22", 25, 50, 4416, 1},  // the scene's wins
      {"ONCE.VOC", 80, 0, 1, "ONCE.S22", 40, 80, 8800, 1},   // coded to play once
      {"FX.S16", 40, 1, 1, "FX.S16", 40, 40, 0, 0},         // effects volume, no duration
      {"X.S22", 40, 1, 0, "X.S22", 0, 0, 0, 0},             // the global archive only
  };
  Options.TalkVol = 32;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + std::string(" ") + std::to_string(c.volume));
    for (int16_t ch = 1; ch <= 4; ++ch) StopChannel(ch);
    EffectChannelState = {};
    // Zeroed so that a row without a duration can be told from one that sets it. 8,800 bytes at
    // 44,100 a second give about 0.2 s.
    LineDuration = 0.0f;
    EXPECT_EQ(Speak(1, c.line, c.volume, c.mode), c.result);
    EXPECT_STREQ(name, c.nameAfter);
    EXPECT_EQ(EffectChannelState[1].speechMark, c.speechMark);
    EXPECT_FLOAT_EQ(LineDuration, float(c.lineBytes) / 44100.0f);
    if (c.result == 0) {
      EXPECT_EQ(Id(1), 0u);
      continue;
    }
    ASSERT_NE(Id(1), 0u);
    EXPECT_EQ(fake::AudioBuffer(Id(1)).volume, VolumeToHundredths(2 * c.sent));
    EXPECT_EQ(EffectChannelState[1].sampleId, kSpeechSampleId);
    EXPECT_EQ(EffectChannelState[1].volume, c.stored);
  }
  AppState.soundAvailable = 0;
  EXPECT_EQ(Speak(1, "X.VOC", 80, 0), 0);
}

TEST_F(SpeechTest, LinesOnDifferentChannelsKeepTheirOwnSound) {
  ASSERT_EQ(Speak(1, "X", 64, 0), 1);
  ASSERT_EQ(Speak(1, "BOTH", 64, 0), 1);  // channel 1 busy: channel 3
  ASSERT_NE(Id(3), 0u);
  // The source pointer shows whose bytes the channel streams from. If lines shared one decoding
  // buffer, restarting channel 1 would replace what channel 3 is still playing.
  const uint8_t* third = SoundChannels[3].source;
  PlayFor(2205);
  ASSERT_EQ(Speak(1, "X", 64, 0), 1);  // both busy: channel 1 again, restarted
  EXPECT_EQ(IsChannelPlaying(3), 1);
  EXPECT_EQ(SoundChannels[3].source, third);
  EXPECT_NE(SoundChannels[1].source, third);
}

// The fade rules tick by tick: each row sets the state up, then lists what successive
// passes send to channel 5 (-1: nothing) and the volume the state holds at the end.
TEST_F(EffectsTest, MusicFadeAndDuckTicks) {
  struct Row {
    const char* what;
    void (*setUp)();
    std::vector<int32_t> sent;
    int16_t endVolume;
  };
  // With music at 35 the duck's goal is trunc(35 / 2 + 0.5) = 18, so steps of 5 send 30, 25, 20
  // and then 18, not 15. A fade-out stops at 0 in the same way: 35 with step 10 gives 25, 15, 5,
  // 0. Speech at 80 leaves 35 alone because 35 is below 80 / 2.
  const Row rows[] = {
      {"music starts silent and is full at the next tick",
       [] { PlayMusic("nowhere", "TR02-22.PMS", 0, 1); }, {35, -1}, 35},
      {"duck under speech halves the music",
       [] { MusicState.currentVolume = 35; DuckMusicForSpeech(5); }, {30, 25, 20, 18, -1}, 18},
      {"duck then restore",
       [] { MusicState.currentVolume = 18; RestoreMusicVolume(5); }, {23, 28, 33, 35, -1}, 35},
      {"step 0 ducks at once",
       [] { MusicState.currentVolume = 35; DuckMusicForSpeech(0); }, {18, -1}, 18},
      {"quiet music is not halved below half the speech",
       [] { Options.TalkVol = 80; MusicState.currentVolume = 35; DuckMusicForSpeech(1); }, {35, -1}, 35},
      {"no ducking with the option off",
       [] { Options.MusDownOnOff = 0; MusicState.currentVolume = 35; DuckMusicForSpeech(1); }, {-1}, 35},
      {"a duck at volume 5 waits",
       [] { MusicState.currentVolume = 5; DuckMusicForSpeech(1); }, {-1, -1}, 5},
      {"fade out in steps",
       [] { MusicState.currentVolume = 35; MusicState.fadeStep = 10; MusicState.fadeOutState = 1; },
       {25, 15, 5, 0, -1}, 0},
      {"fade out with step 0 ends at once",
       [] { MusicState.currentVolume = 35; MusicState.fadeOutState = 1; }, {0, -1}, 0},
      {"fade out comes before the fade in",
       [] { PlayMusic("nowhere", "A.PMS", 0, 0); MusicState.fadeOutState = 1; }, {0, 35, -1}, 0},
      {"the scale applies to the music volume",
       [] { MusicState.volumeScale = 0.5f; MusicState.currentVolume = 15; RestoreMusicVolume(1); },
       {16, 17, 18, -1}, 18},  // trunc(17.5 + 0.5)
      {"music exactly at half the speech volume is halved",
       [] { Options.MusicVol = 32; MusicState.currentVolume = 32; DuckMusicForSpeech(0); },
       {16, -1}, 16},  // 32 is not below 64 / 2: trunc(32 / 2 + 0.5)
      {"the music starts and fades in at the scaled volume",
       [] { MusicState.volumeScale = 0.5f; PlayMusic("nowhere", "TR02-22.PMS", 0, 1); },
       {17, -1}, 17},  // trunc(35 x 0.5), no rounding
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ResetEffectsAndMusic();
    Options.MusicVol = 35;
    Options.TalkVol = 64;
    Options.MusDownOnOff = 1;
    r.setUp();
    std::vector<int32_t> sent;
    // One pass for each listed value; the closing -1 shows that the rule has come to rest instead
    // of sending its goal again.
    for (size_t i = 0; i < r.sent.size(); ++i) sent.push_back(StepMusicFade());
    EXPECT_EQ(sent, r.sent);
    EXPECT_EQ(MusicState.currentVolume.load(), r.endVolume);
    // A fade-out goes from 1, asked for, to 2, finished; the passes do not bring it back to 0.
    if (MusicState.fadeOutState.load() != 0) {
      EXPECT_EQ(MusicState.fadeOutState.load(), 2);
    }
  }
}

TEST_F(EffectsTest, MissingMusicIsSilentWithoutABox) {
  char path[kSharedNameSize];
  MakeMusicPath(path, sizeof path, "NONE.PMS");
  EXPECT_EQ(std::string(path), std::string(AppPaths.InstallDir) + "MUSIC\\NONE.PMS");
  // The play fails quietly: the name is kept all the same, and the two ticks below must run the
  // fade with no channel to send it to.
  PlayMusic(path, "NONE.PMS", 0, 1);
  EXPECT_STREQ(MusicState.currentMusic, "NONE.PMS");
  EXPECT_EQ(IsChannelPlaying(kMusicChannel), 0);
  MusicFadeTick();
  MusicFadeTick();
  EXPECT_EQ(Id(kMusicChannel), 0u);
  EXPECT_TRUE(fake::BoxTexts().empty());
  StopMusic(0);
  EXPECT_STREQ(MusicState.currentMusic, "NONE.PMS") << "stopping keeps the name";
  EXPECT_EQ(MusicState.currentVolume.load(), 0);
}

// A real track under the install folder: the channel follows the fade rules.
TEST_F(EffectsTest, MusicVolumeReachesTheChannel) {
  // Game paths are relative to the working folder, as the install folder is.
  ScratchFolder folder;
  ASSERT_TRUE(folder.Enter("vq_music_test"));
  ASSERT_TRUE(std::filesystem::create_directory("MUSIC"));
  {
    std::vector<int16_t> frames(2 * 200000);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t((i * 37) % 4000 - 2000);
    ASSERT_TRUE(datakit::WriteBytes("MUSIC/TR02-22.PMS", datakit::MusicFile(frames)));
  }
  // InstallDir is shared with the other tests, so its bytes are saved here and put back at the
  // end.
  char saved[sizeof AppPaths.InstallDir];
  std::memcpy(saved, AppPaths.InstallDir, sizeof saved);
  std::snprintf(AppPaths.InstallDir, sizeof AppPaths.InstallDir, ".\\");

  char path[kSharedNameSize];
  MakeMusicPath(path, sizeof path, "TR02-22.PMS");
  PlayMusic(path, "TR02-22.PMS", 0, 1);
  const uint32_t id = Id(kMusicChannel);
  // EXPECT and a branch, not ASSERT: a failed assertion would leave the function at once and skip
  // putting InstallDir back.
  EXPECT_NE(id, 0u);
  if (id != 0) {
    EXPECT_EQ(IsChannelPlaying(kMusicChannel), 1);
    EXPECT_EQ(fake::AudioBuffer(id).volume, kSilenceHundredths) << "starts silent";
    MusicFadeTick();
    EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * 35));
    DuckMusicForSpeech(0);
    MusicFadeTick();
    EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * 18));
    // A fade-out's last step silences the channel, the music still playing.
    MusicState.fadeStep = 10;
    // From 18 the first step gives 8 and the second would give -2, so it stops at 0; the channel
    // gets that 0 as full silence.
    MusicState.fadeOutState = 1;
    MusicFadeTick();
    EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * 8));
    MusicFadeTick();
    EXPECT_EQ(fake::AudioBuffer(id).volume, kSilenceHundredths) << "the last step is silence";
    EXPECT_EQ(IsChannelPlaying(kMusicChannel), 1);
    EXPECT_EQ(MusicState.fadeOutState.load(), 2);
    StopMusic(0);
    EXPECT_EQ(Id(kMusicChannel), 0u);
  }
  std::memcpy(AppPaths.InstallDir, saved, sizeof saved);
}

TEST_F(EffectsTest, FadeTickNeedsSound) {
  PlayMusic("nowhere", "A.PMS", 0, 1);
  // With the flag off the tick has to return before it touches the state; otherwise the fade-in
  // would be used up unheard.
  AppState.soundAvailable = 0;
  MusicFadeTick();
  EXPECT_EQ(MusicState.fadeIn.load(), 1);
  AppState.soundAvailable = 1;
  MusicFadeTick();
  EXPECT_EQ(MusicState.fadeIn.load(), 0);
}

TEST_F(EffectsTest, SceneMusicRestartsOnlyAfterALoad) {
  std::strcpy(MusicState.currentMusic, "TR02-22.PMS");
  std::strcpy(MusicState.savedMusic, "TR05-01.PMS");
  // Without a load the current name stays and savedMusic is ignored, yet the scene's number and
  // category are updated in both calls.
  StartSceneMusic("SC032.CCG", false);
  EXPECT_STREQ(MusicState.currentMusic, "TR02-22.PMS");
  EXPECT_EQ(SceneNumber, 32);
  EXPECT_EQ(MusicState.sceneCategory, 2);
  StartSceneMusic("SC120B.CCG", true);
  EXPECT_STREQ(MusicState.currentMusic, "TR05-01.PMS");
  EXPECT_EQ(std::string(MusicState.path), std::string(AppPaths.InstallDir) + "MUSIC\\TR05-01.PMS");
  EXPECT_EQ(MusicState.fadeIn.load(), 1);
  EXPECT_EQ(SceneNumber, 120);
  EXPECT_EQ(MusicState.sceneCategory, 4);
}

// A music name from a save or a script never leaves the MUSIC folder.
TEST_F(EffectsTest, MusicPathsStayInTheMusicFolder) {
  // Refused are names with a separator or a drive colon, the lone dot, the empty name and
  // TR0002-22.PMS, whose 13 characters are one more than the 12 that fit a save's music text with
  // its zero.
  struct Row {
    const char* name;
    bool plays;
  } rows[] = {{"TR02-22.PMS", true}, {"A", true},          {"../../22.PMS", false},
              {"..\\X.PMS", false}, {"MUSIC/X.PMS", false}, {"C:X.PMS", false},
              {".", false},          {"", false},           {"TR0002-22.PMS", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Filled beforehand, so an empty result shows that a refused name clears the buffer and does
    // not leave an old path in it.
    char path[kSharedNameSize] = "left over";
    testing::internal::CaptureStderr();
    MakeMusicPath(path, sizeof path, r.name);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(IsMusicFileName(r.name), r.plays);
    EXPECT_EQ(std::string(path), r.plays ? std::string(AppPaths.InstallDir) + "MUSIC\\" + r.name : "");
    EXPECT_EQ(said.empty(), r.plays) << said;
  }
}

TEST(SceneNames, FindSampleByName) {
  std::vector<SampleName> names(3);
  std::snprintf(names[0].data(), 14, "KROK1.SND");
  std::snprintf(names[1].data(), 14, "KROK2.SND");
  // With no terminator here, a comparison without a limit would run into whatever lies behind the
  // array.
  std::memcpy(names[2].data(), "ABCDEFGHIJKLMN", 14);  // all 14 bytes used, no terminator
  // Comparison minds case and covers 14 bytes at most: the 16-character name matches entry 2
  // because its extra O and P are not looked at, while KROK2 fails at the dot.
  const struct {
    const char* name;
    int16_t index;
  } cases[] = {{"KROK2.SND", 1}, {"krok2.snd", -1}, {"KROK2", -1}, {"ABCDEFGHIJKLMN", 2},
               {"ABCDEFGHIJKLMNOP", 2}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(FindSampleByName(c.name, names), c.index) << c.name;
}

TEST(SceneNames, NumberAndCategoryTable) {
  // The number is read from the third character up to the first one that is no digit, so SC008B
  // gives 8, and too large a number is capped at 32,767. Categories change at 31, 75, 100 and 200:
  // 1, 2, 3, 4, then 2 again from 200. Names without digits count as 0, category 1.
  const struct {
    const char* name;
    int32_t number;
    int16_t category;
  } cases[] = {
      {"SC032.CCG", 32, 2}, {"SC008B.CCG", 8, 1}, {"SC1.CCG", 1, 1},   {"SC030.CCG", 30, 1},
      {"SC031.CCG", 31, 2}, {"SC074.CCG", 74, 2}, {"SC075.CCG", 75, 3}, {"SC099.CCG", 99, 3},
      {"SC100.CCG", 100, 4}, {"SC199.CCG", 199, 4}, {"SC200.CCG", 200, 2}, {"SC250", 250, 2},
      {"SC", 0, 1},          {"S", 0, 1},          {"SCXY.CCG", 0, 1},  {"SC99999999999.CCG", 32767, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFromFileName(c.name), c.number) << c.name;
    EXPECT_EQ(MusicCategory(c.name), c.category) << c.name;
  }
}

}  // namespace
