// Insertions on the hero and the persons, played by the frame step: the lines' frames,
// anchors and shadows by facing, timing, sounds, the stop request, the ending with its
// resets and follow-ups, and the global insertions of GLOBAL.ICS.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "datakit/costume_writer.h"
#include "scene/figures_fixture.h"

namespace {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// Builds a line with fixed anchors that the position checks rely on: 5 to the right, 3 to the left
// and 20 down, so a wrong choice of side shows in the hero's X. A shadow X of 1000 means that the
// line has no such shadow.
datakit::InsertionLineEntry Line(const char* frame, int16_t s1x, int16_t s1y, int16_t s2x,
                                 int16_t s2y) {
  datakit::InsertionLineEntry l;
  l.frame = frame;
  l.xRight = 5;
  l.xLeft = 3;
  l.y = 20;
  l.shadow1X = s1x, l.shadow1Y = s1y, l.shadow2X = s2x, l.shadow2Y = s2y;
  return l;
}
// Both shadow offsets are 1000, so a test about frames, timing or sounds has no shadow to account
// for.
datakit::InsertionLineEntry Plain(const char* frame) { return Line(frame, 1000, 0, 1000, 0); }
// Takes the line by value and returns the changed copy, so it can wrap Plain() inside an
// initializer list. The closing 20 is the volume that the sound tests expect: 40 on a scene
// sample's channel, 20 for a file of GLOBAL.PAK.
datakit::InsertionLineEntry WithEffect(datakit::InsertionLineEntry l, const char* sample,
                                       int16_t channel) {
  l.effect = datakit::InsertionEffectEntry{sample, channel, 0, 20};
  return l;
}

class InsertionTest : public FiguresFixture {
 protected:
  void SetUp() override {
    FiguresFixture::SetUp();
    HeroMotion.ambient = 1.0f;  // no light darkens the frames
  }

  // GLOBAL.PAK: GLOBAL.ICS and the files given.
  void OpenGlobal(const datakit::IcsFile& ics, const Files& files) {
    datakit::PakLayout pak;
    datakit::AddScrambledText(pak, "GLOBAL.ICS", datakit::WriteIcs(ics));
    for (const auto& [name, bytes] : files) pak.entries.push_back(datakit::PakEntry(name, bytes));
    OpenArchive(pak, "GLOBAL.PAK", &GameArchives.global);
  }
  // The scene archive with the scene's insertions (loaded), and the second archive with the
  // insertion frames.
  void LoadSceneInsertions(const datakit::IcsFile& ics, const Files& frames) {
    datakit::PakLayout scene;
    datakit::AddScrambledText(scene, "T.ICS", datakit::WriteIcs(ics));
    // The scene archive has to be open before LoadInsertions runs, because T.ICS lies in it. The
    // frames go into the second archive, which may be opened afterwards, since a frame is needed
    // only when its line is drawn.
    OpenArchive(scene, "SCENE.PHK", &GameArchives.scene);
    LoadInsertions("T.ICS");
    datakit::PakLayout second;
    for (const auto& [name, bytes] : frames) second.entries.push_back(datakit::PakEntry(name, bytes));
    OpenArchive(second, "SECOND.PH2", &GameArchives.second);
  }
  // Replaces the whole list. A name's place in it becomes its sample number, so this runs before
  // LoadSceneInsertions turns the names in the lines into numbers.
  static void SceneSampleNames(std::initializer_list<const char*> names) {
    SceneSamples.count = 0;
    for (const char* n : names) {
      SampleName& s = SceneSamples.name[size_t(SceneSamples.count++)];
      // The entry is zeroed first because memcpy below copies the letters without a terminator. A
      // name must be no longer than the entry.
      s = {};
      std::memcpy(s.data(), n, std::strlen(n));
    }
  }

  // A frame red on its left half and green on its right, so mirroring shows.
  static std::vector<uint8_t> TwoTone(uint16_t w, uint16_t h) {
    datakit::Palette128 palette{};
    palette[1] = 0xF800;
    palette[2] = 0x07E0;
    std::vector<uint8_t> pixels(size_t(w) * h);
    // A pixel byte is twice its colour number: 2 picks palette[1], red, and 4 picks palette[2],
    // green. With w = 10 the columns 0 to 4 are red and 5 to 9 green.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = x < w / 2 ? 2 : 4;
    return datakit::WritePackedPicture8(w, h, palette, pixels);
  }

  static const ScreenObject& Obj(uint16_t id) { return Object(id); }
  // A sound file played by a global line marks its channel with the speech id, whereas a scene
  // sample leaves its own number there.
  static bool SpeechOn(int16_t channel) {
    return EffectChannelState[size_t(channel)].sampleId == kSpeechSampleId;
  }
  // An id of 0 counts as a silent channel, so a scene sample must have a number above 0 to be
  // noticed here.
  static bool AnyEffectPlayed() {
    for (int16_t c = 1; c <= 4; ++c)
      if (EffectChannelState[size_t(c)].sampleId != 0) return true;
    return false;
  }
};

// ---------------------------------------------------------------- lines and shadows

TEST_F(InsertionTest, ShadowOffsetsAndFacingsOfLines) {
  // The four lines cover both shadows, the first alone, the second alone, and both again. The last
  // one shows that a shadow hidden by an earlier line comes back.
  OpenGlobal({{{"G", {Line("A.PBM", 20, 10, -30, 5), Line("A.PBM", 20, 10, 1000, 0),
                      Line("A.PBM", 1000, 0, -30, 5), Line("A.PBM", 20, 10, -30, 5)}}}},
             {{"A.PBM", TwoTone(10, 20)}});
  HeroMotion.scale = 0.5f;
  struct Expect {
    bool main;
    float q;  // the main shadow's factor: 0.5 with both shadows, 0.7 of it with the first alone
    bool second;
  };
  // The hero's scale of 0.5 is the full factor. When the second shadow is absent the first shrinks
  // to 0.5 x 0.7 = 0.35.
  const Expect lines[] = {
      {true, 0.5f, true}, {true, 0.5f * 0.7f, false}, {false, 0, true}, {true, 0.5f, true}};
  for (int16_t facing : {1, -1}) {
    SCOPED_TRACE(facing);
    // Both shadows start hidden, so what the first line shows is its own work and not left from
    // the other facing.
    HideSprite(HeroMotion.shadowObject);
    HideSprite(HeroMotion.insertionShadowObject);
    StartHeroInsertion("G", facing, 1.0f);
    for (size_t k = 0; k < std::size(lines); ++k) {
      SCOPED_TRACE(k);
      const Expect& e = lines[k];
      HeroPass();
      const ScreenObject& hero = Obj(HeroMotion.heroObject);
      EXPECT_EQ(hero.X, facing == 1 ? 297 : 298) << "300 less the anchor of the facing x 0.5";
      EXPECT_EQ(hero.Y, 190);
      EXPECT_EQ(HeroWidth(), 5);
      EXPECT_EQ(HeroPixel(0, 0), facing == 1 ? 0xF800 : 0x07E0) << "mirrored for -1";

      EXPECT_EQ(Shown(HeroMotion.shadowObject), e.main) << "1000 hides what the line before showed";
      if (e.main) {
        const ScreenObject& s = Obj(HeroMotion.shadowObject);
        const float q = e.q;
        // The numbers for facing 1 on the first line: the hero stands at (300, 200), the offset
        // (20, 10) halves to (10, 5), and the shadow's own anchor (55, 14) halves to (27.5, 7).
        // That gives X = 310 - 27.5 = 282 after truncation, Y = 205 - 7 = 198 and a width of 50.
        EXPECT_EQ(s.Width, TruncToI16(100.0f * q));
        EXPECT_EQ(s.X, TruncToI16(float(300 + 10 * facing) - 55.0f * q)) << "dx negated for -1";
        EXPECT_EQ(s.Y, TruncToI16(205.0f - 14.0f * q));
      }
      EXPECT_EQ(Shown(HeroMotion.insertionShadowObject), e.second);
      if (e.second) {
        const ScreenObject& s = Obj(HeroMotion.insertionShadowObject);
        EXPECT_EQ(s.Width, 50) << "the second shadow always at the full factor";
        // The offset (-30, 5) halves to (-15, 2.5). For facing 1 this gives X = 285 - 27.5,
        // truncated to 257, and for -1 the offset turns round to 315 - 27.5, truncated to 287. Y
        // is 195 for both.
        EXPECT_EQ(s.X, TruncToI16(float(300 - 15 * facing) - 55.0f * 0.5f));
        EXPECT_EQ(s.Y, TruncToI16(202.0f - 14.0f * 0.5f));
      }
      // The mode must be back at 0 once the pass is over, so that it does not carry into shadows
      // drawn without an insertion.
      EXPECT_EQ(ShadowSettings.insertionMode, 0);
    }
    // Four lines take five passes: the fifth finds no line left and ends the insertion.
    HeroPass();
    EXPECT_EQ(InsertionPlayback.active, 0);
  }
}

TEST_F(InsertionTest, AnIdleGestureAndShadowsOffDrawNoShadows) {
  OpenGlobal({{{"G", {Line("A.PBM", 20, 10, -30, 5)}}}}, {{"A.PBM", TwoTone(10, 20)}});
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // The two reasons for drawing no shadow are tried one at a time: round 0 is an idle gesture
    // with shadows on, round 1 an ordinary insertion with shadows off. The line itself asks for
    // both shadows.
    InsertionPlayback.idleGesture = round == 0;
    ShadowSettings.on = round == 1 ? 0 : 1;
    // The standing pose that the first round ends in has its shadow.
    HideSprite(HeroMotion.shadowObject);
    HideSprite(HeroMotion.insertionShadowObject);
    StartHeroInsertion("G", 1, 1.0f);
    HeroPass();
    EXPECT_TRUE(Shown(HeroMotion.heroObject));
    EXPECT_FALSE(Shown(HeroMotion.shadowObject));
    EXPECT_FALSE(Shown(HeroMotion.insertionShadowObject));
    HeroPass();
    EXPECT_EQ(InsertionPlayback.idleGesture, 0) << "the end of a global insertion clears the mark";
  }
}

TEST_F(InsertionTest, AFramesScaleIsHeldWithinItsBoundsAndTheHerosStays) {
  OpenGlobal({{{"G", {Plain("W.PBM")}}}}, {{"W.PBM", Opaque(100, 10)}});
  // The frame is 100 pixels wide, so the width reads as a percentage. 0.1 x 0.97 = 0.097 is raised
  // to 0.1 and gives 10; 0.5 x 0.97 = 0.485 gives 48; 1.0 x 1.5 is lowered to 1.0 and gives 100.
  // With scaleOne set the hero's scale counts as 1, so 0.3 gives 97.
  struct Row {
    float scale;
    uint8_t scaleOne;
    float factor;
    int width;
  } rows[] = {{0.1f, 0, 0.97f, 10}, {0.5f, 0, 0.97f, 48}, {0.3f, 1, 0.97f, 97},
              {1.0f, 0, 1.5f, 100}, {0.5f, 1, 1.0f, 100}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.width);
    HeroMotion.scale = r.scale;
    HeroMotion.scaleOne = r.scaleOne;
    // A row makes only one pass, so its insertion is still active when the next row starts and is
    // simply replaced.
    StartHeroInsertion("G", 1, r.factor);
    HeroPass();
    EXPECT_EQ(HeroWidth(), r.width);
    EXPECT_EQ(HeroMotion.scale, r.scale) << "the hero's own scale stays";
  }
}

// ---------------------------------------------------------------- timing and the ending

TEST_F(InsertionTest, AOneLineInsertionIsDrawnOnceAndEndsOneDelayLater) {
  OpenGlobal({{{"G", {Plain("A.PBM")}}}}, {{"A.PBM", Opaque(10, 20)}});
  HeroMotion.frameDelay = 6;
  StartHeroInsertion("G", 1, 1.0f);
  EXPECT_EQ(GameClock.heroFrameCountdown, 6) << "the first line after one delay";
  // A single step is not enough to use up the countdown of 6, so nothing is drawn yet.
  StepHeroAndPersons();
  EXPECT_FALSE(Shown(HeroMotion.heroObject)) << "not before its countdown has run out";
  HeroPass();
  EXPECT_TRUE(Shown(HeroMotion.heroObject));
  EXPECT_EQ(InsertionPlayback.active, 1);
  // Drawing the line loads the delay again. The insertion therefore stays active, with its only
  // frame on the screen, until this second countdown has run out.
  EXPECT_EQ(GameClock.heroFrameCountdown, 6);
  // Hidden by hand, so that a frame drawn by the ending pass would be noticed.
  HideSprite(HeroMotion.heroObject);
  HeroPass();
  EXPECT_EQ(InsertionPlayback.active, 0);
  EXPECT_FALSE(Shown(HeroMotion.heroObject)) << "the ending pass draws nothing";
}

TEST_F(InsertionTest, TheEndOfAGlobalInsertionResetsAndFollowsUp) {
  datakit::IcsFile ics{{{"G", {Plain("A.PBM")}}}};
  const char* followUps[] = {"BOPRO1", "BWPRO1", "BO34P1", "BW34P1", "BO34T1", "BW34T1"};
  // The follow-ups must exist in GLOBAL.ICS with a line of their own, otherwise they would have an
  // empty range and end at once.
  for (const char* name : followUps) ics.insertions.push_back({name, {Plain("A.PBM")}});
  OpenGlobal(ics, {{"A.PBM", Opaque(10, 20)}});
  // A follow-up starts only when the action is looping. The costume picks BO (0) or BW (1), and
  // pose set 1, 3 or 4 picks the rest of the name; pose sets 0 and 2 have none. A running action
  // becomes ended instead, and the idle and ended states stay as they are.
  struct Row {
    int16_t pose;
    uint8_t costume;
    int8_t stateBefore;
    const char* next;  // the follow-up started, or null
    int8_t stateAfter;
  } rows[] = {
      {1, 0, kActionLooping, "BOPRO1", kActionLooping},
      {1, 1, kActionLooping, "BWPRO1", kActionLooping},
      {3, 0, kActionLooping, "BO34P1", kActionLooping},
      {3, 1, kActionLooping, "BW34P1", kActionLooping},
      {4, 0, kActionLooping, "BO34T1", kActionLooping},
      {4, 1, kActionLooping, "BW34T1", kActionLooping},
      {0, 0, kActionLooping, nullptr, kActionLooping},
      {2, 1, kActionLooping, nullptr, kActionLooping},
      {1, 0, kActionRunning, nullptr, kActionEnded},
      // An idle gesture ending while no action runs must not pass the next action's wait.
      {1, 0, kActionIdle, nullptr, kActionIdle},
      {1, 0, kActionEnded, nullptr, kActionEnded},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.pose) + " " + std::to_string(r.costume) + " " +
                 std::to_string(r.stateBefore));
    HeroMotion.poseSet = r.pose;
    HeroMotion.facing = -1;
    HeroCostume.costume = r.costume;
    HeroAction.state = r.stateBefore;
    WriteVariable(WellKnownVariables.shoot, 1);
    WriteVariable(WellKnownVariables.slap, 1);
    InsertionPlayback.idleGesture = 1;
    // Facing 1 and factor 0.5 differ on purpose from what the follow-up must get, the hero's
    // facing -1 and factor 1.0. Values carried over from the gesture would fail the checks below.
    StartHeroInsertion("G", 1, 0.5f);
    HeroPass();
    // The second pass ends the one-line gesture and, in the same pass, starts the follow-up, which
    // is why active can read 1 right after the end.
    HeroPass();
    EXPECT_EQ(ReadVariable(WellKnownVariables.shoot), 0);
    EXPECT_EQ(ReadVariable(WellKnownVariables.slap), 0);
    EXPECT_EQ(InsertionPlayback.idleGesture, 0);
    EXPECT_EQ(HeroAction.state, r.stateAfter);
    EXPECT_EQ(InsertionPlayback.active, r.next ? 1 : 0);
    if (r.next) {
      // The scene's insertions fill the entries below count, and the global one in play sits in
      // the entry just behind them.
      EXPECT_STREQ(Insertions.i[size_t(Insertions.count)].name, r.next);
      EXPECT_EQ(InsertionPlayback.facing, -1) << "the hero's facing";
      EXPECT_EQ(InsertionPlayback.speedFactor, 1.0f);
      EXPECT_EQ(InsertionPlayback.source, kGlobalInsertion);
    } else {
      // With nothing to follow, the source goes back to the scene.
      EXPECT_EQ(InsertionPlayback.source, kSceneInsertion);
    }
    // A follow-up that was started is still active here; the fresh playback keeps it out of the
    // next row.
    Renew(InsertionPlayback);
  }
}

// A gesture's frames stand in for the hero's own while it plays; at its end the hero stands
// in the standing pose of his pose set again, as the screen showed him before it, unless a
// walk waits to take over (it goes on, and is not ended by a standing pose).
TEST_F(InsertionTest, AtTheEndOfAGlobalInsertionTheHeroStandsInHisStandingPoseAgain) {
  OpenInterface(datakit::CostumeFiles(0));
  LoadHeroSprites();
  ASSERT_TRUE(sceneHookCalls.empty());
  // The gesture's frame is a block of its own colour, wider than any standing pose.
  OpenGlobal({{{"KLTYL", {Plain("A.PBM"), Plain("A.PBM")}}}}, {{"A.PBM", Opaque(60, 20, 0x07FF)}});
  struct Row {
    int16_t pose, facing;
    bool walkWaits;
  } rows[] = {{0, 1, false}, {1, 1, false}, {1, -1, false}, {2, 1, false},
              {3, -1, false}, {4, 1, false}, {2, 1, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.pose) + " " + std::to_string(r.facing) + (r.walkWaits ? " walk" : ""));
    HeroMotion.poseSet = r.pose;
    HeroMotion.facing = r.facing;
    ShowHeroStanding(r.pose);
    // The pixels and the position are kept before the gesture starts, because its frames replace
    // them in the same screen object.
    const std::vector<uint16_t> standing = HeroPixels();
    const int16_t x = Obj(HeroMotion.heroObject).X, y = Obj(HeroMotion.heroObject).Y;
    StartHeroInsertion("KLTYL", r.facing, 1.0f);
    HeroPass();
    HeroPass();
    ASSERT_EQ(HeroWidth(), 60) << "the gesture's frame shows";
    // The walk is set only now, after both gesture frames, so that it matters to the ending pass
    // alone.
    HeroMotion.walking = r.walkWaits;
    HeroPass();  // the gesture ends
    ASSERT_FALSE(InsertionPlayback.active);
    // The ending leaves the picture alone here, so the gesture's 60-pixel frame is still the one
    // on the screen.
    if (r.walkWaits) {
      EXPECT_EQ(HeroWidth(), 60) << "the walk's next step draws the hero, not a standing pose";
      EXPECT_TRUE(HeroMotion.walking) << "the walk goes on";
      HeroMotion.walking = 0;
      continue;
    }
    EXPECT_EQ(HeroPixels(), standing) << "his standing pose";
    EXPECT_EQ(Obj(HeroMotion.heroObject).X, x);
    EXPECT_EQ(Obj(HeroMotion.heroObject).Y, y);
  }
}

TEST_F(InsertionTest, ANameGlobalIcsLacksShowsNothingAndEndsAtOnceWithItsFollowUp) {
  OpenGlobal({{{"WAVE", {Plain("A.PBM"), Plain("A.PBM")}}, {"BOPRO1", {Plain("A.PBM")}}}},
             {{"A.PBM", Opaque(10, 20)}});
  // WAVE is given two lines and only one pass, so it is unfinished, and its lines still stored,
  // when the unknown name replaces it.
  StartHeroInsertion("WAVE", 1, 1.0f);  // its lines stay behind the scene's
  HeroPass();
  HideSprite(HeroMotion.heroObject);
  // Pose set 1 with a looping action asks for BOPRO1 in costume 0. This shows that an insertion
  // without lines goes through the same ending as a played one.
  HeroMotion.poseSet = 1;
  HeroAction.state = kActionLooping;
  WriteVariable(WellKnownVariables.slap, 1);
  StartHeroInsertion("NOPE", 1, 1.0f);
  // Equal ends make an empty range, so the next pass goes straight to the ending and draws
  // nothing.
  EXPECT_EQ(InsertionPlayback.endLine, InsertionPlayback.currentLine) << "no lines";
  HeroPass();
  EXPECT_FALSE(Shown(HeroMotion.heroObject)) << "no earlier insertion shows in its place";
  EXPECT_EQ(ReadVariable(WellKnownVariables.slap), 0);
  EXPECT_STREQ(Insertions.i[size_t(Insertions.count)].name, "BOPRO1") << "the follow-up still runs";
}

TEST_F(InsertionTest, TheHerosInsertionAlwaysComesFromGlobalIcs) {
  SceneSampleNames({});
  // Both archives have a WAVE, told apart by width: the scene's frame is 30 pixels wide, the
  // global one 10.
  LoadSceneInsertions({{{"WAVE", {Plain("S.PBM")}}}}, {{"S.PBM", Opaque(30, 20)}});
  OpenGlobal({{{"WAVE", {Plain("A.PBM")}}}}, {{"A.PBM", Opaque(10, 20)}});
  StartHeroInsertion("WAVE", 1, 1.0f);
  HeroPass();
  EXPECT_EQ(HeroWidth(), 10) << "the global frame, not the scene's insertion of that name";
}

// ---------------------------------------------------------------- sounds

TEST_F(InsertionTest, ALinesSoundBelongsToItsOwnLine) {
  // DOOR.SND takes number 0 so that KNOCK.SND gets 1, which differs from the 0 of a silent
  // channel.
  SceneSampleNames({"DOOR.SND", "KNOCK.SND"});
  LoadSceneInsertions({{{"A", {Plain("S.PBM")}}, {"B", {WithEffect(Plain("S.PBM"), "KNOCK.SND", 1)}}}},
                      {{"S.PBM", Opaque(10, 20)}});
  ASSERT_EQ(Insertions.line[1].effect, 1);
  ASSERT_TRUE(SelectInsertion(0, "A", true));
  StartSceneInsertionOnHero(1, {});
  HeroPass();
  // After A's only line the current line is 1, which is also B's first line. The end has to be
  // checked before a line's sound is played, or KNOCK.SND would be heard here.
  HeroPass();
  EXPECT_EQ(InsertionPlayback.active, 0);
  EXPECT_FALSE(AnyEffectPlayed()) << "the pass that ends A plays nothing, not B's first line";

  ASSERT_TRUE(SelectInsertion(0, "B", true));
  StartSceneInsertionOnHero(1, {});
  HeroPass();
  EXPECT_EQ(EffectChannelState[1].sampleId, 1) << "B's own line plays its sample";
  EXPECT_EQ(EffectChannelState[1].volume, 40) << "at the line's volume (kept doubled)";
}

TEST_F(InsertionTest, AGlobalLinesSoundIsTheNamedFileOnItsChannelOrOnOneAndTwo) {
  // Channel 0 stands for the pair 1 and 2; a channel above 0 is used alone.
  struct Row {
    int16_t channel;
    std::vector<int16_t> playing;
  } rows[] = {{0, {1, 2}}, {1, {1}}, {2, {2}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.channel);
    // The rows build GLOBAL.PAK anew, so the archive of the row before is closed first.
    CloseAllPaks();
    OpenGlobal({{{"G", {WithEffect(Plain("A.PBM"), "KNOCK.S16", r.channel)}}}},
               {{"A.PBM", Opaque(10, 20)}, {"KNOCK.S16", datakit::S16File(std::vector<int16_t>(2000, 500))}});
    for (int16_t c = 1; c <= 4; ++c) StopChannel(c);
    // Cleared after the channels are stopped, so that an id or volume from the row before cannot
    // satisfy the checks.
    EffectChannelState = {};
    StartHeroInsertion("G", 1, 1.0f);
    HeroPass();
    for (int16_t c = 1; c <= 4; ++c)
      EXPECT_EQ(SpeechOn(c), std::find(r.playing.begin(), r.playing.end(), c) != r.playing.end())
          << "channel " << c;
    // A sound file keeps the line's 20 as it is, unlike a scene sample, whose volume is stored
    // doubled.
    EXPECT_EQ(EffectChannelState[size_t(r.playing[0])].volume, 20) << "at the line's volume";
  }
}

// ---------------------------------------------------------------- owners and replacing

TEST_F(InsertionTest, TheStopRequestEndsAtTheNextLineAndReleasesTheOwner) {
  SceneSampleNames({});
  LoadSceneInsertions({{{"A", {Plain("S.PBM"), Plain("S.PBM"), Plain("S.PBM")}}}},
                      {{"S.PBM", Opaque(10, 20)}});
  const int16_t m = RunningMacro("M");
  ASSERT_TRUE(SelectInsertion(0, "A", true));
  // The pending action ties the macro to the insertion: the macro is disabled while it waits, and
  // the insertion's end takes the action away and enables it again.
  StartSceneInsertionOnHero(1, AddPendingAction(m, '-'));
  EXPECT_EQ(GameClock.heroFrameCountdown, 0) << "a scene insertion starts at once";
  HeroPass();
  EXPECT_EQ(Run(m).enabled, 0);
  InsertionPlayback.stopRequest = 1;
  HideSprite(HeroMotion.heroObject);
  // One pass does both: it draws the second of the three lines and then ends the insertion, so the
  // third is never shown.
  HeroPass();
  EXPECT_TRUE(Shown(HeroMotion.heroObject)) << "that line is still shown";
  EXPECT_EQ(InsertionPlayback.active, 0);
  EXPECT_EQ(InsertionPlayback.stopRequest, 0);
  EXPECT_EQ(Run(m).pending, 0);
  EXPECT_EQ(Run(m).enabled, 1);
}

TEST_F(InsertionTest, TheEndOfASceneInsertionReleasesItsOwner) {
  SceneSampleNames({});
  LoadSceneInsertions({{{"A", {Plain("S.PBM")}}}}, {{"S.PBM", Opaque(10, 20)}});
  const int16_t m = RunningMacro("M");
  ASSERT_TRUE(SelectInsertion(0, "A", true));
  StartSceneInsertionOnHero(-1, AddPendingAction(m, '-'));
  // The first pass only draws the line; the macro keeps its pending action until the second pass
  // finds the range used up.
  HeroPass();
  EXPECT_EQ(Run(m).pending, 1);
  HeroPass();
  EXPECT_EQ(Run(m).pending, 0);
  EXPECT_EQ(Run(m).enabled, 1);
  EXPECT_EQ(HeroAction.state, kActionIdle) << "a scene insertion leaves the action state";
}

TEST_F(InsertionTest, ANewStartReplacesARunningOneAndItsOwnerGoesOn) {
  SceneSampleNames({});
  LoadSceneInsertions({{{"A", {Plain("S.PBM"), Plain("S.PBM"), Plain("S.PBM")}}}},
                      {{"S.PBM", Opaque(30, 20)}});
  OpenGlobal({{{"G", {Plain("A.PBM")}}}}, {{"A.PBM", Opaque(10, 20)}});
  const int16_t m = RunningMacro("M");
  ASSERT_TRUE(SelectInsertion(0, "A", true));
  StartSceneInsertionOnHero(1, AddPendingAction(m, '-'));
  HeroPass();
  EXPECT_EQ(HeroWidth(), 30);
  StartHeroInsertion("G", 1, 1.0f);
  // The macro is released by the start itself, before any pass. Otherwise it would wait for an
  // ending that the replaced insertion never reaches.
  EXPECT_EQ(Run(m).enabled, 1) << "the replaced insertion no longer holds its macro";
  HeroPass();
  EXPECT_EQ(HeroWidth(), 10);
  HeroPass();
  EXPECT_EQ(InsertionPlayback.active, 0) << "the new one's single line, then its end";
}

// ---------------------------------------------------------------- bad data

TEST_F(InsertionTest, AFrameLargerThanItsBufferIsADataErrorNamingIt) {
  std::vector<uint8_t> big = Opaque(200, 200);
  // Sets the file to 70,000 bytes whatever the picture took, which is more than a frame's buffer
  // holds.
  big.resize(70000, 0);
  OpenGlobal({{{"G", {Plain("BIG.PBM")}}}}, {{"BIG.PBM", big}});
  StartHeroInsertion("G", 1, 1.0f);
  fake::Stdout().clear();
  // The frame is read when its line is drawn, not at the start, so the pass is the call that
  // exits. The output was cleared just before, so the name found in it comes from this error.
  EXPECT_EQ(ExitCodeOf([] { HeroPass(); }), 1);
  EXPECT_NE(fake::Stdout().find("BIG.PBM"), std::string::npos) << fake::Stdout();
}

TEST_F(InsertionTest, AMissingFrameDrawsNothingAndTheLinesGoOn) {
  OpenGlobal({{{"G", {Line("GONE.PBM", 20, 10, 1000, 0), Plain("A.PBM")}}}},
             {{"A.PBM", Opaque(10, 20)}});
  StartHeroInsertion("G", 1, 1.0f);
  HeroPass();
  EXPECT_FALSE(Shown(HeroMotion.heroObject));
  EXPECT_TRUE(Shown(HeroMotion.shadowObject)) << "its shadow is still drawn";
  HeroPass();
  EXPECT_TRUE(Shown(HeroMotion.heroObject));
}

// ---------------------------------------------------------------- persons

TEST_F(InsertionTest, APersonPlaysItsInsertionWithItsFacingAndShadow) {
  SceneSampleNames({});
  LoadSceneInsertions({{{"P", {Line("S.PBM", 20, 10, 1000, 0), Line("S.PBM", 1000, 0, 1000, 0)}}}},
                      {{"S.PBM", Opaque(10, 20)}});
  Person& p = AddPerson();
  p.x = 400.0f, p.y = 300.0f;
  // Plays the part that the hero's scale has in the tests above: anchors and shadow offsets are
  // multiplied by 0.5.
  PersonShadows.p[0].perspectiveScale = 0.5f;
  const int16_t m = RunningMacro("M");
  ASSERT_TRUE(SelectInsertion(0, "P", false));
  StartInsertionOnPerson(0, -1, AddPendingAction(m, '-'));
  StepHeroAndPersons();
  const ScreenObject& o = Obj(p.objectId);
  EXPECT_TRUE(o.Shown);
  EXPECT_LT(o.Scale, 0.0f) << "mirrored";
  EXPECT_EQ(o.X, TruncToI16(400.0f - 3 * 0.5f)) << "the second anchor for -1";
  EXPECT_EQ(p.shadowPointX, 390) << "dx negated: 400 - 20 x 0.5";
  EXPECT_EQ(p.shadowPointY, 305);
  EXPECT_TRUE(Shown(PersonShadows.p[0].objectId));
  EXPECT_EQ(GameClock.personCountdowns[0], 3);
  // Run out by hand in place of waiting the three ticks. The next step draws the second line, and
  // the one after it ends the insertion.
  GameClock.personCountdowns[0] = 0;
  StepHeroAndPersons();
  EXPECT_EQ(p.insertionActive, 1);
  GameClock.personCountdowns[0] = 0;
  StepHeroAndPersons();
  EXPECT_EQ(p.insertionActive, 0);
  EXPECT_EQ(Run(m).enabled, 1);
  EXPECT_EQ(Run(m).pending, 0);

  // Playing used up the line range, so the insertion is selected again before the second start.
  ASSERT_TRUE(SelectInsertion(0, "P", false));
  StartInsertionOnPerson(0, 1, AddPendingAction(m, '-'));
  // Set before the first step, with two lines still to play: a single step must end the insertion
  // and let the macro go on.
  p.insertionStop = 1;
  StepHeroAndPersons();
  EXPECT_EQ(p.insertionActive, 0) << "a stop request ends it at once";
  EXPECT_EQ(Run(m).enabled, 1);
}

TEST_F(InsertionTest, SelectInsertionSetsTheLineRangeOfTheHeroOrAPerson) {
  SceneSampleNames({});
  LoadSceneInsertions({{{"A", {Plain("S.PBM")}}, {"B", {Plain("S.PBM"), Plain("S.PBM")}}}}, {});
  AddPerson();
  EXPECT_TRUE(SelectInsertion(0, "B", true));
  EXPECT_EQ(InsertionPlayback.currentLine, 1);
  EXPECT_EQ(InsertionPlayback.endLine, 3);
  // With false the range goes to the person of that index, and the hero's range stays as B set it.
  EXPECT_TRUE(SelectInsertion(0, "A", false));
  EXPECT_EQ(Persons.p[0].insertionLine, 0);
  EXPECT_EQ(Persons.p[0].insertionEnd, 1);
  EXPECT_FALSE(SelectInsertion(0, "C", true));
  EXPECT_FALSE(SelectInsertion(0, "b", true)) << "names compare exactly";
  EXPECT_FALSE(SelectInsertion(5, "A", false)) << "no such person";
  // Still B's first line: neither the selection for the person nor the three failed ones touched
  // the hero's range.
  EXPECT_EQ(InsertionPlayback.currentLine, 1) << "nothing changed";
}

}  // namespace
