// The commands for talk, dialogue, sound, music and films, run from compiled script text
// over a small scene on the test sound device: spoken lines (subtitle, portrait side,
// speech channel, text timeout, mouth pace, waiting), random lines, dialogue choices and
// their used marks, portraits, effects and their channels, footsteps, the music with its
// fade-out driven by the 14 ms tick, the music volume, the film request, and where a window
// film stands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound_fixture.h"
#include "common/memory_screen.h"
#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "datakit/pak_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/sound_writer.h"
#include "datakit/text_writer.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/talk.h"
#include "script/commands.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "shell/timers.h"

using namespace macro_fixture;

namespace {

uint8_t GiveUp(int8_t, const char*) { return 0; }

// The scene:
//   persons  Ann 0, Bob 1 (VOSK 102)       faces  VOSK 0, VOSKWOJ 1, Grandma 2
//   lines    id 10 at 0 (voice HELLO: spoken), ids 20..22 at 1..3 (group 20),
//            ids 30, 31 at 4, 5 (group 30), id 40 at 6 (group 40 counts none)
//   samples  DOOR.SND 0, BIRD.SND 1       variables SCRATCH 0 .. RAND 5
constexpr int16_t kRand = 5;
struct LineText {
  int16_t id;
  const char* text;
  const char* voice;
  int16_t width;
};
const LineText kLines[] = {
    {10, "Hello there", "HELLO.WAV", 280}, {20, "Red", "R.WAV", 100},
    {21, "Green light", "G.WAV", 110},    {22, "Blue", "B.WAV", 120},
    {30, "Yes", "Y.WAV", 90},             {31, "No", "N.WAV", 95},
    {40, "Never", "X.WAV", 80},
};

class TalkSoundTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    RenewTalkState();
    ASSERT_TRUE(folder_.Enter("vq_talksound_test"));
    ASSERT_EQ(InitTimers(nullptr), 0);
    ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
    ResetEffectsAndMusic();
    AppState.soundAvailable = 1;
    Options.SFXVol = 64;
    Options.MusicVol = 35;
    Options.TalkVol = 64;
    Options.DialogOnOff = 1;

    compile_scene::FillScene({
        .persons = {"Ann", "Bob"},
        .elements = {},
        .animas = {},
        .shadows = {},
        .faces = {"VOSK", "VOSKWOJ", "Grandma"},
        .lines = {},  // filled below with their texts
        .groups = {20, 30, 40},
        .samples = {"DOOR.SND", "BIRD.SND"},
        .areas = {},
        .insertion = "",
        .variables = {"SCRATCH", "A", "B", "C", "D", "RAND"},
    });
    for (size_t i = 0; i < std::size(kLines); ++i) {
      DialogLine& l = DialogLines.l[i];
      l.id = kLines[i].id;
      CopyText(l.text, kLines[i].text);
      CopyText(l.voice, kLines[i].voice);
      l.width = kLines[i].width;
    }
    DialogLines.count = int16_t(std::size(kLines));
    AnswerGroups.g[0] = {20, 3, 1};
    AnswerGroups.g[1] = {30, 2, 4};
    AnswerGroups.g[2] = {40, 0, 6};
    WellKnownVariables.rand = kRand;

    sound_ = Ramp(44100);
    for (size_t i = 0; i < 2; ++i)
      SceneSamples.record[i] = SoundRecord{uint32_t(sound_.size()), 0, 0, sound_.data()};

    // The scene archive holds the one spoken line, one second long.
    datakit::PakLayout pak;
    pak.entries.push_back(
        datakit::PakEntry("HELLO.S22", datakit::PackedSampleFile(std::vector<int16_t>(22050, 300))));
    ASSERT_TRUE(datakit::WritePak("SCENE.PHK", pak));
    PakDefaultHook = &GiveUp;
    GameArchives.scene = OpenPak("SCENE.PHK", &GiveUp);
    GameArchives.global = GameArchives.scene;
    ASSERT_GE(GameArchives.scene, 0);
  }
  void TearDown() override {
    CloseAllPaks();
    GameArchives = {};
    ResetEffectsAndMusic();
    AppState.soundAvailable = 0;
    RenewTalkState();
    folder_.Leave();
    MacroTest::TearDown();
  }
  static void RenewTalkState() {
    ClearTextSprites();
    RemoveDialogChoices();
    Renew(TalkingHeadState);
    Renew(SubtitleState);
    Renew(DialogChoice);
    Renew(SpeakerPoint);
    Renew(PersonFootsteps);
    Renew(SceneChangeRequest);
    Renew(GameClock);
    Renew(DialogLines);
    Renew(Faces);
    Renew(SceneSamples);
    Renew(WellKnownVariables);
    ScreenObjectList.Count = 0;
    HeroCostume.costume = 0;
  }

  // The script text compiled as the scene loader would, its macro "M" started.
  void Compile(const std::string& text) { CompileScriptAndStart(text, "M"); }
  // The lines of "M", then a mark with value 1 after them: the macro went on when it ran.
  void Script(const std::string& lines) {
    Compile("[M] " + lines);
    MacroCommand& mark = MacroCommands.c[size_t(MacroCommands.count++)];
    mark = MacroCommand{};
    mark.opcode = kMark;
    mark.A = 1;
    ++Macros.m[0].count;
    platform::TraceLog().clear();
  }
  static bool WentOn() { return !FramesOf(0, 1).empty(); }
  static bool Enabled() { return Run(0).enabled != 0; }
  static const MacroCommand& Command(int16_t i) { return MacroCommands.c[size_t(i)]; }

  static std::vector<std::string> TraceStarting(const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    for (const std::string& e : platform::TraceLog())
      for (const std::string& p : prefixes)
        if (e.rfind(p, 0) == 0) out.push_back(e);
    return out;
  }
  static uint32_t Id(int16_t channel) { return SoundChannels[size_t(channel)].buffer.load(); }
  // The subtitle's object, or null when none shows.
  static const ScreenObject* Subtitle() {
    const int16_t i = SubtitleState.picture ? FindSprite(SubtitleState.objectId) : int16_t(-1);
    return i >= 0 ? &ScreenObjectList.Objects[size_t(i)] : nullptr;
  }
  static uint32_t PlayingMask() {
    uint32_t m = 0;
    for (int16_t c = 1; c <= 6; ++c) m |= IsChannelPlaying(c) ? 1u << c : 0u;
    return m;
  }

  ScratchFolder folder_;
  std::vector<uint8_t> sound_;
};

// ---------------------------------------------------------------- spoken lines

TEST_F(TalkSoundTest, SpeakerTable) {
  DisplayState.ViewX = 100;
  SpeakerPoint = {50, 60};
  ScreenObjectList.Objects[0].Id = 9;
  ScreenObjectList.Objects[0].X = 300;
  ScreenObjectList.Objects[0].Y = 200;
  ScreenObjectList.Objects[0].Width = 41;
  ScreenObjectList.Count = 1;
  HeroMotion.heroObject = 9;
  struct Row {
    const char* line;
    bool subtitle;       // a subtitle shows, its block's corner at (x, y)
    int16_t x, y;
    char side;           // the speaking side
    int16_t speechChannel;  // the logical channel that took the line
    uint8_t textOnly, portraitLeft, portraitRight;
  };
  const Row rows[] = {
      // Centred on the view's left edge (100), held one pixel inside; the channel is forced
      // to the portrait's side.
      {"TALK LEFT 20 2 x", true, 101, 140, 'L', 1, 0, 1, 0},
      // Centred on its right edge (740), held inside.
      {"TALK RIGHT 21 1 x", true, 740 - 55 - 1 - 55, 140, 'R', 2, 0, 0, 1},
      // The others stand on their point; they keep the script's channel: 3 and 4 stand for
      // their side's first free. The fixed point (50, 60) lies left of the view.
      {"TALK POS 22 3 x", true, 101, 60 - 24, 'L', 1, 1, 0, 0},
      {"TALK VOSK 30 4 x", true, 320 - 45, 190 - 24, 'L', 2, 1, 0, 0},  // over the figure
      {"TALK Bob 31 2 x", true, 320 - 47, 190 - 24, 'L', 2, 1, 0, 0},
      // A person not on the screen: no subtitle, the line still runs.
      {"TALK Ann 31 1 x", false, 0, 0, 'L', 1, 1, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    for (EffectChannel& e : EffectChannelState) e.speechMark = 0;
    TalkingHeadState.textOnly = 1 - TalkingHeadState.textOnly;  // whatever the line before left
    Persons.p[1].objectId = std::strstr(r.line, "Bob") ? 9 : 0;  // Ann has none
    ClearTextSprites();
    TalkingHeadState.speakingSide = 0;
    TalkingHeadState.lipSync = 0;
    Script(r.line);
    Frame();
    const ScreenObject* s = Subtitle();
    ASSERT_EQ(s != nullptr, r.subtitle);
    if (s) {
      EXPECT_EQ(s->X, r.x);
      EXPECT_EQ(s->Y, r.y);
    }
    EXPECT_EQ(TalkingHeadState.speakingSide, r.side);
    EXPECT_EQ(TalkingHeadState.lipSync, 1);
    for (int16_t c = 1; c <= 4; ++c)
      EXPECT_EQ(EffectChannelState[size_t(c)].speechMark, c == r.speechChannel ? 1 : 0) << c;
    EXPECT_EQ(TalkingHeadState.textOnly, r.textOnly);
    EXPECT_EQ(TalkingHeadState.portraitLineLeft, r.portraitLeft);
    EXPECT_EQ(TalkingHeadState.portraitLineRight, r.portraitRight);
    EXPECT_EQ(SubtitleState.textShown, 1);
    Frame();
    EXPECT_TRUE(WentOn()) << "without '-' the macro goes on at once";
  }
}

TEST_F(TalkSoundTest, TheLineBecomesTheTextWithItsTimeout) {
  RenderTextSpriteAlt(0, 300, 100, 1, 2, "Old", 0);  // an older text is removed first
  SubtitleState.textShown = 1;
  const uint16_t old = SubtitleState.objectId;
  Script("TALK LEFT 21 1 x");
  Frame();
  EXPECT_STREQ(SubtitleState.speechText, "Green light");
  EXPECT_EQ(GameClock.textTimeout.load(), 3 * 11 + 200);
  EXPECT_LT(FindSprite(old), 0);
  EXPECT_NE(Subtitle(), nullptr);
}

TEST_F(TalkSoundTest, AnUnresolvedLineSpeaksLineZeroAndAnUnknownSpeakerNothing) {
  Script("TALK LEFT 999 1 x");
  EXPECT_EQ(Command(0).A, 0);
  Frame();
  EXPECT_STREQ(SubtitleState.speechText, "Hello there");

  ClearTextSprites();  // the first line has ended
  SubtitleState.speechText[0] = 0;
  TalkingHeadState.lipSync = 0;
  Script("TALK Nobody 20 1 x");
  Frame();
  EXPECT_STREQ(SubtitleState.speechText, "");
  EXPECT_EQ(TalkingHeadState.lipSync, 0);
  EXPECT_EQ(Subtitle(), nullptr);
  Frame();
  EXPECT_TRUE(WentOn());
}

// The mouth step lasts the speech's seconds over (steps x 14 ms), or 13 ms for the random
// lines; a line that did not play lasts as its simple sequence says.
TEST_F(TalkSoundTest, MouthPaceTable) {
  struct Row {
    const char* line;
    const char* text;  // in place of line 20's, or null
    uint16_t steps;    // the letters' sequence of a spoken line, else one step a character
    float interval;
  };
  const Row rows[] = {
      // "Hello there": 16 shapes between the 2 and the 10 closing ones, over one second.
      {"TALK LEFT 10 1 x", nullptr, 28, 1.0f / (28 * 0.014f)},
      // Not spoken: 0.3 s for "Red", not the second of the line before.
      {"TALK LEFT 20 1 x", nullptr, 3, 0.3f / (3 * 0.014f)},
      {"TALKRANDOMINDEX LEFT 20 1 1 x", nullptr, 11, 1.1f / (11 * 0.013f)},
      {"TALK LEFT 20 1 x", "", 0, 0.0f},  // no steps: no division
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    StopChannel(1);
    StopChannel(3);
    for (EffectChannel& e : EffectChannelState) e.speechMark = 0;
    CopyText(DialogLines.l[1].text, r.text ? r.text : "Red");
    Script(r.line);
    Frame();
    EXPECT_EQ(TalkingHeadState.mouthLength, r.steps);
    EXPECT_FLOAT_EQ(TalkingHeadState.mouthInterval, r.interval);
    EXPECT_FLOAT_EQ(TalkingHeadState.nextMouthTime, r.interval);
    EXPECT_TRUE(std::isfinite(TalkingHeadState.mouthInterval));
  }
  EXPECT_FLOAT_EQ(LineDuration, 1.0f) << "the spoken line is 44,100 bytes";
}

TEST_F(TalkSoundTest, TalkWithWaitHoldsTheMacroUntilTheLineEnds) {
  Script("TALK LEFT 20 1 -");
  Frames(3);
  EXPECT_FALSE(Enabled());
  EXPECT_FALSE(WentOn());
  EXPECT_EQ(Run(0).pending, 0) << "a spoken line is not counted";
  ReleaseTalkOwner();  // the talking heads end the line
  Frame();
  EXPECT_EQ(FramesOf(0, 1), std::vector<int>{4});
  ReleaseTalkOwner();  // nothing more waits for it
  EXPECT_TRUE(Enabled());
}

TEST_F(TalkSoundTest, ALineWithoutWaitDoesNotWakeTheMacroLater) {
  Script("TALK LEFT 20 1 x");
  Frame();
  MacroRunState.slot[0].enabled = 0;  // the macro now waits for something else
  ReleaseTalkOwner();
  EXPECT_FALSE(Enabled());
}

TEST_F(TalkSoundTest, ALineCutShortByAnotherEndsForItsMacro) {
  Script("TALK LEFT 20 1 -");
  Frame();
  ASSERT_FALSE(Enabled());
  MacroCommand other{};
  other.opcode = 11;
  other.C = -11;
  other.A = 2;
  MacroHandlers[11](0, other);  // another macro's line, without waiting
  EXPECT_TRUE(Enabled());
}

TEST_F(TalkSoundTest, RandomLines) {
  static int next = 0;
  MacroRandomSource = [] { return next; };
  struct Row {
    const char* line;
    int draw;
    const char* text;  // nullptr: nothing spoken
    int16_t rand;      // RAND afterwards (it starts at -7)
  };
  const Row rows[] = {
      {"TALKRANDOM LEFT 20 1 x", 7, "Green light", 1},  // 7 mod 3
      {"TALKRANDOM LEFT 30 1 x", 4, "Yes", 0},
      {"TALKRANDOM LEFT 40 1 x", 5, nullptr, -7},  // a group of no lines says nothing
      {"TALKRANDOM LEFT 99 1 x", 5, "Blue", 2},    // unresolved: group 0, 5 mod 3
      {"TALKRANDOMINDEX LEFT 20 2 1 x", 0, "Blue", 2},
      {"TALKRANDOMINDEX LEFT 30 1 1 x", 0, "No", 1},
      {"TALKRANDOMINDEX LEFT 30 2 1 x", 0, nullptr, -7},  // past the group's lines
      {"TALKRANDOMINDEX LEFT 30 -1 1 x", 0, nullptr, -7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    next = r.draw;
    Var(kRand) = -7;
    ClearTextSprites();
    SubtitleState.speechText[0] = 0;
    Script(r.line);
    Frame();
    EXPECT_STREQ(SubtitleState.speechText, r.text ? r.text : "");
    EXPECT_EQ(Var(kRand), r.rand);
    Frame();
    EXPECT_TRUE(WentOn());
  }
}

TEST_F(TalkSoundTest, HideTalkAndTheSpeakerPoint) {
  RenderTextSpriteAlt(0, 300, 100, 1, 2, "Old", 0);
  SubtitleState.textShown = 1;
  Script("HIDETALK");
  Frame();
  EXPECT_EQ(Subtitle(), nullptr);
  EXPECT_EQ(SubtitleState.textShown, 0);

  DisplayState.ViewX = 120;
  Script("SETPOSXY 300 77 TALK POS 20 1 x");
  Frames(2);
  EXPECT_EQ(SpeakerPoint.x, 180) << "the point is kept less the view offset of the moment";
  EXPECT_EQ(SpeakerPoint.y, 77);
  const ScreenObject* s = Subtitle();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->X, 180 - 50) << "centred on the point";
  EXPECT_EQ(s->Y, 77 - 24) << "standing on it";
}

// ---------------------------------------------------------------- dialogue

TEST_F(TalkSoundTest, DialogOffersTheUnusedLinesAndWaitsForTheAnswer) {
  SubtitleColours = {0x0001, 0xFFE0, 0x0001, 0xF7F8, 0x0001, 0xF7F8};
  DialogLines.l[2].used = 1;  // "Green light" was chosen before
  RenderTextSpriteAlt(0, 300, 100, 1, 2, "Old", 0);
  SubtitleState.textShown = 1;
  Script("DIALOG LEFT 20");
  Frame();
  EXPECT_EQ(Subtitle(), nullptr) << "the older text goes";
  ASSERT_EQ(DialogChoiceList.count, 2) << "two lines from y 467 - 25 x 2";
  std::vector<int16_t> offsets;
  for (int16_t n = 0; n < 2; ++n) {
    const TextChoice& c = DialogChoiceList.c[size_t(n)];
    offsets.push_back(c.offset);
    EXPECT_EQ(c.x, 6);
    EXPECT_EQ(c.y, 417 + 24 * n);
    const uint8_t* p = c.picture;
    bool letter = false;  // drawn in the choice colours
    for (size_t i = 4; i + 1 < 4 + size_t(p[0] | p[1] << 8) * 25 * 2; i += 2)
      letter = letter || (p[i] | p[i + 1] << 8) == 0xFFE0;
    EXPECT_TRUE(letter);
  }
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<int16_t>{0, 2}));
  EXPECT_EQ(VerbState.pointerEnabled, 1) << "the pointer is refreshed for the choice";
  EXPECT_EQ(DialogChoice.pending, 1);
  EXPECT_EQ(DialogChoice.group, 0);
  EXPECT_STREQ(DialogChoice.side, "LEFT");
  EXPECT_EQ(SubtitleState.textShown, 1);
  EXPECT_FALSE(Enabled());

  ReleaseTalkOwner();  // a line that ends while the choices are still offered
  Frame();
  EXPECT_FALSE(Enabled()) << "only the chosen line's end lets the macro go on";
  DialogChoice.pending = 0;  // the game loop speaks the chosen line
  ReleaseTalkOwner();
  Frame();
  EXPECT_TRUE(WentOn());
}

TEST_F(TalkSoundTest, ADialogWithNothingLeftToChooseDoesNotWait) {
  for (int i = 4; i <= 5; ++i) DialogLines.l[size_t(i)].used = 1;
  GroupAnswers[1] = 1;
  Script("DIALOG RIGHT 30");
  Frame();
  EXPECT_EQ(DialogChoiceList.count, 0);
  EXPECT_EQ(DialogChoice.pending, 0);
  EXPECT_EQ(GroupAnswers[1], -1) << "no answer";
  Frame();
  EXPECT_TRUE(WentOn());
}

TEST_F(TalkSoundTest, SetDialogTable) {
  struct Row {
    const char* line;
    int16_t index;  // the line it marks, or -1
    uint8_t used;
  };
  const Row rows[] = {
      {"SETDIALOG 20 0 0", 1, 1}, {"SETDIALOG 20 2 0", 3, 1}, {"SETDIALOG 30 1 0", 5, 1},
      {"SETDIALOG 20 1 5", 2, 0}, {"SETDIALOG 20 1 -1", 2, 0},
      {"SETDIALOG 20 3 0", -1, 0},   // past the group: the next group's line stays
      {"SETDIALOG 20 -1 0", -1, 0},  // before it: line 0 stays
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    for (int i = 0; i < DialogLines.count; ++i) DialogLines.l[size_t(i)].used = r.used ? 0 : 1;
    Script(r.line);
    Frame();
    for (int i = 0; i < DialogLines.count; ++i)
      EXPECT_EQ(DialogLines.l[size_t(i)].used, i == r.index ? r.used : (r.used ? 0 : 1)) << i;
  }
}

// ---------------------------------------------------------------- portraits

TEST_F(TalkSoundTest, PortraitTable) {
  struct Row {
    const char* line;
    uint8_t secondCostume;
    int16_t leftFace, rightFace;  // the faces opened (-1 none)
    uint8_t notMirrored;          // of the left portrait
    uint8_t heroLeft, heroRight;  // marks afterwards (both set before)
  };
  const Row rows[] = {
      {"SHOWFACE Grandma L", 0, 2, -1, 0, 0, 0},
      {"SHOWFACE Grandma R*", 0, -1, 2, 0, 0, 0},
      {"SHOWFACE VOSK L", 0, 0, -1, 0, 1, 0},
      {"SHOWFACE VOSK R", 1, -1, 1, 0, 0, 1},  // the second costume's face
      {"SHOWFACE VOSKWOJ L*", 0, 1, -1, 1, 1, 0},
      {"SHOWFACE Nobody L", 0, -1, -1, 0, 1, 1},
      {"SHOWFACE Grandma X", 0, -1, -1, 0, 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    HeroCostume.costume = r.secondCostume;
    TalkingHeadState.heroFaceLeft = TalkingHeadState.heroFaceRight = 1;
    TalkingHeadState.left.face = TalkingHeadState.right.face = -1;
    TalkingHeadState.leftNotMirrored = 0;
    Script(r.line);
    Frame();
    EXPECT_EQ(TalkingHeadState.left.face, r.leftFace);
    EXPECT_EQ(TalkingHeadState.right.face, r.rightFace);
    EXPECT_EQ(TalkingHeadState.leftNotMirrored, r.notMirrored);
    EXPECT_EQ(TalkingHeadState.heroFaceLeft, r.heroLeft);
    EXPECT_EQ(TalkingHeadState.heroFaceRight, r.heroRight);
  }
}

TEST_F(TalkSoundTest, ShowFaceWaitsWhileTheViewScrolls) {
  GameClock.scrolled = 1;
  Script("SHOWFACE Grandma L");
  Frames(3);
  EXPECT_FALSE(WentOn());
  EXPECT_EQ(TalkingHeadState.left.face, -1);
  GameClock.scrolled = 0;
  Frames(2);
  EXPECT_EQ(TalkingHeadState.left.face, 2);
  EXPECT_TRUE(WentOn());
}

TEST_F(TalkSoundTest, HideFaceNowOrAfterTheLine) {
  TalkingHeadState.heroFaceLeft = TalkingHeadState.heroFaceRight = 1;
  TalkingHeadState.left.face = TalkingHeadState.right.face = 2;
  Script("HIDEFACE L HIDEFACEAT R");
  Frames(2);
  EXPECT_EQ(TalkingHeadState.left.face, -1);
  EXPECT_EQ(TalkingHeadState.right.face, 2);
  EXPECT_EQ(TalkingHeadState.heroFaceLeft, 0);
  EXPECT_EQ(TalkingHeadState.heroFaceRight, 1) << "the right one closes with the line";
  EXPECT_EQ(TalkingHeadState.closeAfterLine, 1);
  EXPECT_EQ(TalkingHeadState.closeSide, 'R');
}

// ---------------------------------------------------------------- effects

TEST_F(TalkSoundTest, EffectTable) {
  struct Row {
    const char* line;
    uint32_t playing;     // bit c: physical channel c plays
    uint8_t lastChannel;  // of BIRD.SND
    uint32_t fixed;       // bit c: channel c has its fixed mark
  };
  const Row rows[] = {
      {"EFFECT BIRD.SND 0 9 40", 1u << 1 | 1u << 2, 2, 0},  // twice, on 1 and 2
      {"EFFECT BIRD.SND 1 9 40", 1u << 1, 1, 0},
      {"EFFECT BIRD.SND 4 9 40", 1u << 2, 2, 0},
      {"EFFECT BIRD.SND 13 9 40", 1u << 3, 3, 1u << 3},
      {"EFFECT BIRD.SND 15 9 40", 0, 0, 0},  // the music's channels are not effects'
      {"EFFECT BIRD.SND -1 9 40", 0, 0, 0},
      {"EFFECT BIRD.SND 1 9 65", 0, 0, 0},
      {"EFFECT NONE.SND 1 9 40", 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    for (int16_t c = 1; c <= 6; ++c) StopChannel(c);
    EffectChannelState = {};
    SampleLastChannel = {};
    Script(r.line);
    EXPECT_EQ(Command(0).C, Command(0).D) << "the second number is replaced by the third";
    Frame();
    EXPECT_EQ(PlayingMask(), r.playing);
    EXPECT_EQ(SampleLastChannel[1], r.lastChannel);
    uint32_t fixed = 0;
    for (int16_t c = 1; c <= 4; ++c) fixed |= EffectChannelState[size_t(c)].fixedMark ? 1u << c : 0u;
    EXPECT_EQ(fixed, r.fixed);
    if (r.playing) {
      EXPECT_EQ(EffectChannelState[r.lastChannel].sampleId, 1);
    }
  }
}

TEST_F(TalkSoundTest, EffectVolumeTable) {
  struct Row {
    const char* play;  // the effect that plays first
    bool reverse;
    const char* line;
    int16_t physical;  // the channel it acts on
    bool stopped;
    bool changed;    // the volume was set
    int32_t volume;  // hundredths, when set
  };
  const Row rows[] = {
      {"EFFECT BIRD.SND 13 0 30", false, "EFFECTVOLUME BIRD.SND 9 0", 3, true, false, 0},
      {"EFFECT BIRD.SND 13 0 30", false, "EFFECTVOLUME BIRD.SND 9 20", 3, false, true,
       VolumeToHundredths(40)},
      {"EFFECT BIRD.SND 11 0 30", true, "EFFECTVOLUME BIRD.SND 9 0", 2, true, false, 0},  // swapped
      {"EFFECT BIRD.SND 11 0 30", false, "EFFECTVOLUME DOOR.SND 9 0", 1, false, false, 0},  // never played
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    for (int16_t c = 1; c <= 6; ++c) StopChannel(c);
    EffectChannelState = {};
    SampleLastChannel = {};
    Options.RevStereoOnOff = r.reverse;
    Script(std::string(r.play) + " " + r.line);
    Frame();
    const uint32_t id = Id(r.physical);
    ASSERT_NE(id, 0u);
    const int32_t before = fake::AudioBuffer(id).volume;
    Frame();
    EXPECT_EQ(Id(r.physical) == 0, r.stopped);
    if (!r.stopped) {
      EXPECT_EQ(fake::AudioBuffer(id).volume, r.changed ? r.volume : before);
    }
  }
  Options.RevStereoOnOff = 0;
}

TEST_F(TalkSoundTest, WaitWhileEffectRepeatsWhileItsChannelPlaysIt) {
  Script("EFFECT BIRD.SND 11 0 30 WAITWHILEEFFECT BIRD.SND");
  Frames(4);
  EXPECT_FALSE(WentOn());
  PlayEffect(11, 0, 30, 0, {SceneSamples.record.data(), 2});  // the channel now plays another
  Frames(2);
  EXPECT_TRUE(WentOn());

  Script("EFFECT BIRD.SND 11 0 30 WAITWHILEEFFECT BIRD.SND");
  Frames(3);
  StopChannel(1);
  Frames(2);
  EXPECT_TRUE(WentOn()) << "the channel went quiet";

  Script("EFFECT BIRD.SND 11 0 30 WAITWHILEEFFECT BIRD.SND");
  Frame();
  AppState.soundAvailable = 0;
  Frame();
  Frame();
  EXPECT_TRUE(WentOn()) << "without sound effects nothing is waited for";
}

TEST_F(TalkSoundTest, UnlockCanalClearsOnlyAnEffectChannelsMark) {
  for (int16_t a : {-1, 0, 1, 4, 5}) {
    SCOPED_TRACE(a);
    for (EffectChannel& e : EffectChannelState) e.fixedMark = 1;
    Script("UNLOCKCANAL " + std::to_string(a));
    Frame();
    for (int16_t c = 0; c < kSoundChannelCount; ++c)
      EXPECT_EQ(EffectChannelState[size_t(c)].fixedMark, c == a && a >= 1 && a <= 4 ? 0 : 1) << c;
  }
}

TEST_F(TalkSoundTest, WalkEffectTable) {
  struct Row {
    const char* line;
    int16_t step1, step2;      // the hero's footsteps afterwards (7 and 8 before)
    int16_t person, frame;     // the person footstep looked at
    PersonFootstep footstep;   // afterwards ({1, 50} before)
  };
  const Row rows[] = {
      {"WALKEFFECT VOSK 0 BIRD.SND", 1, 8, 0, 3, {1, 50}},
      {"WALKEFFECT VOSK 1 DOOR.SND", 7, 0, 0, 3, {1, 50}},
      {"WALKEFFECT VOSK 1 NONE.SND", 7, -1, 0, 3, {1, 50}},  // that step goes silent
      {"WALKEFFECT Bob 3 DOOR.SND 9 1 44", 7, 8, 1, 3, {0, 44}},
      {"WALKEFFECT Bob 3 DOOR.SND 9 0 44", 7, 8, 1, 3, {-1, 0}},  // cleared
      {"WALKEFFECT Bob 3 NONE.SND 9 1 44", 7, 8, 1, 3, {-1, 0}},  // silent, as for the hero
      {"WALKEFFECT Bob 18 DOOR.SND 9 1 44", 7, 8, 1, 17, {1, 50}},  // past the frames
      {"WALKEFFECT Nobody 3 DOOR.SND 9 1 44", 7, 8, 0, 3, {1, 50}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    SceneSamples.step1 = 7;
    SceneSamples.step2 = 8;
    for (auto& person : PersonFootsteps.p) person.fill({1, 50});
    Script(r.line);
    Frame();
    EXPECT_EQ(SceneSamples.step1, r.step1);
    EXPECT_EQ(SceneSamples.step2, r.step2);
    const PersonFootstep& f = PersonFootsteps.p[size_t(r.person)][size_t(r.frame)];
    EXPECT_EQ(f.sample, r.footstep.sample);
    EXPECT_EQ(f.volume, r.footstep.volume);
  }
  ClearPersonFootsteps();
  EXPECT_EQ(PersonFootsteps.p[16][17].sample, -1);
}

// ---------------------------------------------------------------- music

TEST_F(TalkSoundTest, MusicTable) {
  struct Row {
    const char* line;
    uint16_t sound;
    const char* current;   // the current music before
    bool repeats;          // the macro stands on the command
    const char* after;     // the current music afterwards
    const char* path;      // the music path afterwards ("" before)
    uint16_t fadeOut;      // fade-out state afterwards (0 before)
    int16_t fadeStep;      // (99 before)
  };
  const Row rows[] = {
      {"MUSIC TR02-22.PMS 0 1", 1, "TR202-22.PMS", false, "TR02-22.PMS", ".\\MUSIC\\TR02-22.PMS", 0, 1},
      {"MUSIC TR02-anything 0 3", 1, "TR01-22.PMS", false, "TR02-22.PMS", ".\\MUSIC\\TR02-22.PMS", 0, 3},
      {"MUSIC TR02-22.PMS 0 1", 1, "TR02-22.PMS", false, "TR02-22.PMS", "", 0, 99},
      {"MUSIC TR02-22.PMS 5 7", 1, "TR02-22.PMS", false, "TR02-22.PMS", "", 0, 99},
      {"MUSIC TR02-22.PMS 4 1", 1, "TR01-22.PMS", true, "TR01-22.PMS", "", 1, 4},
      {"MUSIC TR02-22.PMS -4 1", 1, "TR01-22.PMS", true, "TR01-22.PMS", "", 1, 4},
      {"MUSIC TR02-22.PMS 4 1", 0, "TR01-22.PMS", false, "TR02-22.PMS", "", 0, 99},
      {"MUSIC TR02-22.PMS 0 1", 0, "TR01-22.PMS", false, "TR02-22.PMS", "", 0, 99},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    AppState.soundAvailable = r.sound;
    std::strcpy(MusicState.currentMusic, r.current);
    MusicState.path[0] = 0;
    MusicState.fadeOutState = 0;
    MusicState.fadeStep = 99;
    Script(r.line);
    Frame();
    EXPECT_EQ(Macros.m[0].pc == Macros.m[0].first, r.repeats);
    EXPECT_STREQ(MusicState.currentMusic, r.after);
    EXPECT_STREQ(MusicState.path, r.path);
    EXPECT_EQ(MusicState.fadeOutState.load(), r.fadeOut);
    EXPECT_EQ(MusicState.fadeStep.load(), r.fadeStep);
  }
}

TEST_F(TalkSoundTest, MusicFadesOutOnTheTickThenSwitches) {
  std::strcpy(MusicState.currentMusic, "TR01-22.PMS");
  MusicState.currentVolume = 10;
  Script("MUSIC TR02-22.PMS 3 2");
  std::vector<int16_t> volumes;
  int frames = 0;
  while (!WentOn() && frames < 20) {
    Frame();
    ++frames;
    ScrollAndFadeTick();
    volumes.push_back(MusicState.currentVolume.load());
  }
  // 10 -> 7 -> 4 -> 1 -> 0 at speed 3; the command sees the end at the next pass, then the
  // new music starts (its full volume at the tick after) and the macro goes on.
  EXPECT_EQ(volumes, (std::vector<int16_t>{7, 4, 1, 0, 35, 35}));
  EXPECT_STREQ(MusicState.currentMusic, "TR02-22.PMS");
  EXPECT_EQ(MusicState.fadeOutState.load(), 0);
  EXPECT_EQ(MusicState.fadeStep.load(), 2);
}

// The sample game's first scene starts its music so: the word as written, the file under
// the install folder, and the channel at full volume one tick later.
TEST_F(TalkSoundTest, TheFirstScenesMusicPlays) {
  ASSERT_TRUE(std::filesystem::create_directory("MUSIC"));
  std::vector<int16_t> frames(2 * 200000);  // longer than one refill of the stream
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t((i * 37) % 4000 - 2000);
  ASSERT_TRUE(datakit::WriteBytes("MUSIC/TR02-22.PMS", datakit::MusicFile(frames)));
  std::strcpy(MusicState.currentMusic, "TR202-22.PMS");  // as a game starts
  Script("MUSIC TR02-22.PMS 0 1");
  EXPECT_STREQ(Command(0).s1, "TR02-22.PMS");
  Frame();
  EXPECT_STREQ(MusicState.path, ".\\MUSIC\\TR02-22.PMS");
  EXPECT_STREQ(MusicState.currentMusic, "TR02-22.PMS");
  const uint32_t id = Id(kMusicChannel);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(IsChannelPlaying(kMusicChannel), 1);
  EXPECT_EQ(fake::AudioBuffer(id).volume, kSilenceHundredths);
  ScrollAndFadeTick();
  EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * 35));
  Frame();
  EXPECT_TRUE(WentOn());
}

TEST_F(TalkSoundTest, AMusicNameTooLongForItsFieldIsADataErrorOfTheScript) {
  fake::Stdout().clear();
  EXPECT_EQ(ExitCodeOf([this] { Script("MUSIC LONGTRACKNAME-X 0 1"); }), 1)  // "LONGTRACKNAME-22.PMS"
      << "found when the scene loads, not when the command runs";
  EXPECT_NE(fake::Stdout().find("LONGTRACKNAME-22.PMS"), std::string::npos) << fake::Stdout();
}

TEST_F(TalkSoundTest, MusicVolumeTable) {
  ASSERT_EQ(PlaySoundRecord(kMusicChannel, SceneSamples.record[0], 10), 0);  // something plays
  const uint32_t id = Id(kMusicChannel);
  struct Row {
    const char* line;
    float scale;
    int16_t volume;  // 0..64, as sent doubled
  };
  Options.MusicVol = 40;
  const Row rows[] = {
      {"MUSICVOLUME 0.5", 0.5f, 20},
      {"MUSICVOLUME 1", 1.0f, 40},
      {"MUSICVOLUME 0.33", 0.33f, 13},
      {"MUSICVOLUME 3", 3.0f, 64},
      {"MUSICVOLUME -1", 0.0f, 0},
      {"MUSICVOLUME 0", 0.0f, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Script(r.line);
    Frame();
    EXPECT_FLOAT_EQ(MusicState.volumeScale.load(), r.scale);
    EXPECT_EQ(MusicState.currentVolume.load(), r.volume);
    EXPECT_EQ(fake::AudioBuffer(id).volume, VolumeToHundredths(2 * r.volume));
  }
}

// ---------------------------------------------------------------- films

TEST_F(TalkSoundTest, RunAvxRequestsTheFilmAndLeavesTheScene) {
  Script("RUNAVX OUTRO.AVX CREDITS.AVX");
  Frame();
  EXPECT_EQ(SceneChangeRequest.filmRequested, 1);
  EXPECT_STREQ(SceneChangeRequest.filmName, "OUTRO.AVX");
  EXPECT_EQ(SceneChangeRequest.leaveScene, 1) << "the frame loop ends after this macro pass";
}

TEST_F(TalkSoundTest, AFilmNameTooLongForItsFieldIsADataError) {
  Script("RUNAVX FIFTEEN_CHARS.AVX X");
  fake::Stdout().clear();
  EXPECT_EQ(ExitCodeOf([] { Frame(); }), 1);
  EXPECT_NE(fake::Stdout().find("FIFTEEN_CHARS.AVX"), std::string::npos) << fake::Stdout();
  EXPECT_EQ(SceneChangeRequest.filmRequested, 0);
}

TEST_F(TalkSoundTest, FilmsPlayInsideTheCommandAndTheSceneFilmsCloseTheAimWheel) {
  Renew(Films);
  CopyText(Films.f[0].name, "INTRO");  // a film of no frames: it ends at once
  Films.count = 1;
  struct Row {
    const char* line;
    const char* played;
    uint8_t wheelAfter;  // the aim wheel was open before
  };
  const Row rows[] = {
      {"RUNFILM INTRO 100 200 1", "PlayFilmInScene INTRO", 0},
      {"RUNFILMP INTRO 100 200 2", "PlayFilmInWindow INTRO", 0},
      {"RUNGLOBALFILMP GLOBE -100 -100 2", "PlayFilmInWindow GLOBE", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    PlayScreen.aimWheelOpen = 1;
    Script(r.line);
    Frame();
    EXPECT_EQ(TraceStarting({"PlayFilmIn"}), std::vector<std::string>{r.played});
    EXPECT_EQ(PlayScreen.aimWheelOpen, r.wheelAfter);
    Frame();
    EXPECT_TRUE(WentOn()) << "the film ended inside its step";
  }
  Renew(Films);
}

// Where a window film is drawn, taken at the first wait of its frames: the box of the
// pixels of the window colour.
constexpr uint16_t kWindowColour = 0x07E0;
struct ScreenBox {
  int32_t left = -1, top = -1, right = -1, bottom = -1;
  bool operator==(const ScreenBox&) const = default;
};
ScreenBox windowBox;
bool windowSeen = false;
int32_t FindWindowOnYield() {
  platform::SleepMs(1);
  if (windowSeen) return 0;
  windowSeen = true;
  for (int32_t y = 0; y < kBackBufferHeight; ++y)
    for (int32_t x = 0; x < kBackBufferWidth; ++x) {
      if (DisplayState.ScreenPixels[size_t(y) * DisplayState.ScreenPitch + size_t(x)] != kWindowColour)
        continue;
      if (windowBox.left < 0 || x < windowBox.left) windowBox.left = x;
      if (windowBox.top < 0) windowBox.top = y;
      windowBox.right = std::max(windowBox.right, x);
      windowBox.bottom = y;
    }
  return 0;
}

// RUNGLOBALFILMP at -100 -100 centres the window on the hero's x and 100 above his feet.
TEST_F(TalkSoundTest, AGlobalWindowFilmAtMinusHundredsStandsOverTheHero) {
  auto packed = [](uint16_t w, uint16_t h, uint16_t colour) {
    datakit::Palette128 palette{};
    palette[1] = colour;
    return datakit::WritePackedPicture8(w, h, palette, std::vector<uint8_t>(size_t(w) * h, 2));
  };
  datakit::PakLayout global;
  datakit::AddScrambledText(global, "GLOBAL.FCM", "[GLOBE] 10 GB.PBM GW.PBM\r\n");
  global.entries.push_back(datakit::PakEntry("GB.PBM", packed(300, 200, 0xF800)));
  global.entries.push_back(datakit::PakEntry("GW.PBM", packed(100, 50, kWindowColour)));
  ASSERT_TRUE(datakit::WritePak("GLOBAL.PAK", global));
  GameArchives.global = OpenPak("GLOBAL.PAK", &GiveUp);
  ASSERT_GE(GameArchives.global, 0);

  EnsureSceneRegions();  // the text reader's buffer GLOBAL.FCM is read into
  MemoryScreen screen;
  screen.Attach(0x4208);
  std::vector<uint8_t> arena(kGameArenaBytes, 0);
  const GameArenaData savedArena = GameArena;
  GameArena.block = arena.data();
  SceneView.scrollPosition = 0;
  HeroState.x = 400.7f;
  HeroState.y = 300.2f;

  struct Row {
    const char* line;
    ScreenBox box;  // the 100 x 50 window
  } rows[] = {
      {"RUNGLOBALFILMP GLOBE -100 -100 0", {350, 175, 449, 224}},  // centred on (400, 200)
      {"RUNGLOBALFILMP GLOBE 200 150 0", {150, 125, 249, 174}},
      {"RUNGLOBALFILMP GLOBE -100 150 0", {6, 125, 105, 174}},  // only both -100 mean the hero
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Renew(Films);
    windowBox = {};
    windowSeen = false;
    TimerService.yield = &FindWindowOnYield;
    Script(r.line);
    fake::Stdout().clear();
    EXPECT_EQ(ExitCodeOf([] { Frame(); }), -1) << fake::Stdout();
    TimerService.yield = nullptr;
    EXPECT_TRUE(windowSeen);
    EXPECT_EQ(windowBox, r.box) << windowBox.left << " " << windowBox.top << " " << windowBox.right
                                << " " << windowBox.bottom;
    Frame();
    EXPECT_TRUE(WentOn());
  }
  Renew(Films);
  GameArena = savedArena;
  DisplayState.ScreenPixels = nullptr;
  ScreenObjectList.ScreenBackground = nullptr;
  ScreenObjectList.CompositionBackground = nullptr;
}

TEST_F(TalkSoundTest, EveryCommandHasItsHandler) {
  for (const char* k : {"TALK", "TALKRANDOM", "TALKRANDOMINDEX", "HIDETALK", "SETPOSXY", "DIALOG",
                        "SETDIALOG", "SHOWFACE", "HIDEFACE", "HIDEFACEAT", "EFFECT",
                        "EFFECTVOLUME", "WAITWHILEEFFECT", "UNLOCKCANAL", "WALKEFFECT", "MUSIC",
                        "MUSICVOLUME", "RUNFILM", "RUNFILMP", "RUNGLOBALFILMP", "RUNAVX",
                        "MESSAGE"})
    EXPECT_NE(MacroHandlers[FindMacroCommandShape(k)->number], nullptr) << k;
  Script("MESSAGE hello");
  Frames(2);
  EXPECT_TRUE(WentOn());
}

}  // namespace
