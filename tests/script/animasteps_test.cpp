// The frame step of the scene's animations over a small scene of hand-made frames: frames
// and tracks both ways with their ends, wraps, stops and marks, the timed sounds, and the
// film elements' films (palette, rectangle, RLE, delta and empty chunks, the stream modes,
// the end of a film, the fade, the frame triggers and the hero's shadow a film casts),
// malformed streams included. The mask frames are in mask_anima_test.cpp, from the loader.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "audio/sound.h"
#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "scene/costume.h"
#include "scene/hero.h"
#include "script/animasteps.h"
#include "script/executor_fixture.h"
#include "script/framesteps.h"
#include "script/gameclock.h"
#include "script/gamerun.h"
#include "script/shadowcommands.h"
#include "shell/app.h"
#include "shell/settings.h"
#include "shell/timers.h"

using namespace macro_fixture;

namespace {

constexpr uint16_t kAnima = 5, kStopAnimaNeg = 59, kStopAnimaFrame = 57, kContinue = 93;
constexpr uint16_t kAnimaEffect = 84, kActiveMacroAnima = 115, kMixing = 128;

class AnimaStepTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    Renew(Animas);
    Renew(SceneElements);
    ScreenObjectList.Count = 0;
    ScreenObjectList.RedrawOnMove = 0;
    savedComposition_ = GameArena.compositionPicture;
    ResetAnimasForScene();
    owner_ = AddMacro("M", {Mark(1)});
    trigger_ = AddMacro("T", {Mark(2)});
    ASSERT_TRUE(StartEventMacro("M"));
  }
  void TearDown() override {
    Renew(Animas);
    Renew(SceneElements);
    ResetAnimasForScene();
    ScreenObjectList.Count = 0;
    ScreenObjectList.RedrawOnMove = 1;
    GameArena.compositionPicture = savedComposition_;
    MacroTest::TearDown();
  }

  // Element and animation i, kind 16, with `count` 1 x 1 frames of colour frame + 1, frame f
  // placed at (100 + f, 50 + 2f).
  Anima& MakeAnima(int16_t i, int16_t count) {
    SceneElement& e = SceneElements.e[size_t(i)];
    e.kind = 16;
    e.x = 100;
    e.y = 50;
    pictures_[size_t(i)].clear();
    for (int16_t f = 0; f < count; ++f)
      pictures_[size_t(i)].push_back(datakit::WritePicture16(1, 1, {uint16_t(f + 1)}));
    e.objectId = AddSprite(nullptr, 10, 16.0f, 0, 0, 639, 479, 0);
    Anima& a = Animas.a[size_t(i)];
    a.element = i;
    a.objectId = e.objectId;
    a.kind = 16;
    a.frameCount = count;
    for (int16_t f = 0; f < count; ++f) {
      a.frames[size_t(f)] = pictures_[size_t(i)][size_t(f)].data();
      a.frameBytes[size_t(f)] = uint32_t(pictures_[size_t(i)][size_t(f)].size());
      a.dx[size_t(f)] = f;
      a.dy[size_t(f)] = int16_t(2 * f);
    }
    SceneElements.count = std::max<int16_t>(SceneElements.count, int16_t(i + 1));
    Animas.count = std::max<int16_t>(Animas.count, int16_t(i + 1));
    return a;
  }
  static void SetTrack(Anima& a, int16_t t, const std::vector<int16_t>& entries) {
    for (size_t k = 0; k < entries.size(); ++k) a.tracks[size_t(t)][k] = entries[k];
    a.trackLength[size_t(t)] = int16_t(entries.size());
  }
  // A command run by macro M as the executor runs it.
  void Exec(uint16_t op, MacroCommand cmd) {
    cmd.opcode = op;
    MacroHandlers[op](owner_, cmd);
  }
  void Start(int16_t i, int16_t kind, int16_t backward, int16_t track = 0, char mode = 0) {
    MacroCommand c;
    c.D = i;
    c.A = backward;
    c.B = 1;
    c.C = kind;
    c.E = track;
    c.mode = mode;
    Exec(kAnima, c);
  }
  // One frame's animation step, every countdown run out.
  static void Step() {
    for (auto& c : GameClock.animaCountdowns) c = 0;
    StepAnimasAndFilms();
  }
  static const ScreenObject& Object(const Anima& a) {
    return ScreenObjectList.Objects[size_t(FindSprite(a.objectId))];
  }
  // The frame animation i's object shows, -1 for none of its frames.
  int16_t Shown(int16_t i) {
    const void* image = Object(Animas.a[size_t(i)]).Image;
    for (size_t f = 0; f < pictures_[size_t(i)].size(); ++f)
      if (image == pictures_[size_t(i)][f].data()) return int16_t(f);
    return -1;
  }
  // The frames shown over n steps.
  std::vector<int16_t> Play(int16_t i, int n) {
    std::vector<int16_t> out;
    for (int k = 0; k < n; ++k) {
      Step();
      out.push_back(Shown(i));
    }
    return out;
  }

  int16_t owner_ = 0, trigger_ = 0;
  uint8_t* savedComposition_ = nullptr;
  std::array<std::vector<std::vector<uint8_t>>, 4> pictures_;
};

using FrameList = std::vector<int16_t>;

// ---------------------------------------------------------------- frames and tracks

TEST_F(AnimaStepTest, FramesBothWaysEndOnceAndRepeat) {
  struct Row {
    int16_t kind, backward;
    FrameList shown;  // over five steps
    bool runningAfter;
  } rows[] = {
      {1, 0, {0, 1, 2, 2, 2}, false},
      {1, 1, {2, 1, 0, 0, 0}, false},
      {2, 0, {0, 1, 2, 0, 1}, true},
      {2, 1, {2, 1, 0, 2, 1}, true},  // from frame 0 to the last and on
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " backward " << r.backward);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    MakeAnima(0, 3);
    Exec(kContinue, {});  // nothing saved: no effect
    Start(0, r.kind, r.backward);
    EXPECT_EQ(Run(owner_).pending, r.kind == 1 ? 1 : 0);
    EXPECT_EQ(Play(0, 5), r.shown);
    EXPECT_EQ(Animas.a[0].running != 0, r.runningAfter);
    EXPECT_EQ(Run(owner_).pending, 0) << "a kind 1 that ended released its owner";
  }
}

TEST_F(AnimaStepTest, TracksEndWrapAndStopAtTheirMarks) {
  struct Row {
    int16_t kind, backward;
    bool stopAtMark;
    FrameList shown;  // over five steps
    bool runningAfter;
    int16_t frameAfter;
  } rows[] = {
      {4, 0, false, {2, 4, 1, 2, 4}, true, 1},
      {4, 1, false, {1, 4, 2, 1, 4}, true, 2},   // wraps to the last position
      {4, 0, true, {2, 4, 4, 4, 4}, false, 4},   // the mark -5 shows frame 4 and stops on it
      {4, 1, true, {1, 4, 4, 4, 4}, false, 4},   // backwards too
      {3, 0, false, {2, 4, 1, 1, 1}, false, 1},
      {3, 1, false, {1, 4, 2, 2, 2}, false, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " backward " << r.backward
                                    << " stop at mark " << r.stopAtMark);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    Anima& a = MakeAnima(0, 6);
    SetTrack(a, 1, {3, -5, 2});
    Start(0, r.kind, r.backward, 1);
    MacroCommand stop;
    stop.D = 0;
    if (r.stopAtMark) Exec(kStopAnimaNeg, stop);
    EXPECT_EQ(Play(0, 5), r.shown);
    EXPECT_EQ(a.running != 0, r.runningAfter);
    EXPECT_EQ(AnimaCurrentFrame(0), r.frameAfter);
    EXPECT_EQ(Run(owner_).pending, 0);
    if (r.stopAtMark) {
      EXPECT_EQ(a.stopAtMark, 0);
      EXPECT_EQ(a.saved.frame, 4);
      EXPECT_EQ(a.saved.position, 1);
      EXPECT_EQ(a.saved.kind, 4);
      // Resumed, it goes on along the track from the mark's frame.
      Exec(kContinue, stop);
      EXPECT_EQ(Play(0, 3), r.backward ? (FrameList{4, 2, 1}) : (FrameList{4, 1, 2}));
    }
  }
}

TEST_F(AnimaStepTest, AStopCancelledOnceItsMarkIsReachedLeavesTheAnimationRunning) {
  Anima& a = MakeAnima(0, 6);
  SetTrack(a, 0, {3, -5, 2});
  Start(0, 4, 0, 0);
  MacroCommand c;
  c.D = 0;
  Exec(kStopAnimaNeg, c);
  EXPECT_EQ(Play(0, 1), (FrameList{2}));
  EXPECT_EQ(a.frame, 4) << "at the mark, its frame not drawn yet";
  Exec(kContinue, c);
  EXPECT_EQ(a.stopAtMark, 0);
  EXPECT_EQ(Play(0, 4), (FrameList{4, 1, 2, 4})) << "the mark passed as any entry";
  EXPECT_EQ(a.running, 1);
}

TEST_F(AnimaStepTest, AStopAtAPositionSavesTheRunState) {
  Anima& a = MakeAnima(0, 6);
  SetTrack(a, 0, {3, 5, 2, 1});
  Start(0, 4, 0, 0);
  a.delay = 7;
  MacroCommand c;
  c.D = 0;
  c.A = 2;
  Exec(kStopAnimaFrame, c);
  EXPECT_EQ(Play(0, 4), (FrameList{2, 4, 4, 4}));
  EXPECT_EQ(a.running, 0);
  EXPECT_EQ(a.stopAtPosition, 0);
  EXPECT_EQ(a.saved.position, 2);
  EXPECT_EQ(a.saved.frame, 3) << "the frame before it, as the stop keeps it";
  EXPECT_EQ(a.saved.delay, 7);
  EXPECT_EQ(a.saved.direction, 1);
  Exec(kContinue, c);
  EXPECT_EQ(a.running, 1);
  EXPECT_EQ(a.delay, 7);
  EXPECT_EQ(a.position, 2);
}

TEST_F(AnimaStepTest, FramesTheAnimationLacksAreNotDrawnAndItMovesOn) {
  Anima& a = MakeAnima(0, 3);
  SetTrack(a, 0, {0, 9, 2, -40});
  Start(0, 4, 0, 0);
  EXPECT_EQ(Play(0, 5), (FrameList{-1, -1, 1, 1, 1}));
  EXPECT_EQ(a.running, 1);
  // A backward start at the last entry of a track whose entries are all outside.
  Renew(Animas);
  ScreenObjectList.Count = 0;
  Anima& b = MakeAnima(0, 2);
  SetTrack(b, 0, {-7, 300});
  Start(0, 3, 1, 0);
  EXPECT_EQ(Play(0, 3), (FrameList{-1, -1, -1}));
  EXPECT_EQ(b.running, 0);
}

TEST_F(AnimaStepTest, AnimationsWaitForTheirCountdownAndTakeTheirDelay) {
  MakeAnima(0, 3);
  Start(0, 2, 0);
  Animas.a[0].delay = 3;
  StepAnimasAndFilms();
  EXPECT_EQ(Shown(0), 0);
  EXPECT_EQ(GameClock.animaCountdowns[0].load(), 3);
  StepAnimasAndFilms();
  EXPECT_EQ(AnimaCurrentFrame(0), 1) << "not moved on while its countdown runs";
  GameClock.animaCountdowns[0] = 0;
  StepAnimasAndFilms();
  EXPECT_EQ(Shown(0), 1);
  EXPECT_EQ(Object(Animas.a[0]).X, 101);
  EXPECT_EQ(Object(Animas.a[0]).Y, 52);
}

TEST_F(AnimaStepTest, ARepeatingStartWithDashWaitsForAnotherCountedAction) {
  Renew(Macros);
  Renew(MacroCommands);
  Renew(MacroRunState);
  MakeAnima(0, 3);
  Cmd anima{.op = kAnima, .A = 0, .B = 1, .C = 2, .D = 0, .mode = '-'};
  const int16_t m = AddMacro("W", {Action(0, 0), anima, Mark(7)});
  ASSERT_TRUE(StartEventMacro("W"));
  Frames(2);
  EXPECT_EQ(Run(m).pending, 1) << "only the action counts";
  EXPECT_EQ(Run(m).enabled, 0);
  for (int k = 0; k < 4; ++k) Step();
  Frames(3);
  EXPECT_TRUE(FramesOf(m, 7).empty()) << "the looping animation never releases it";
  ReleaseOwner(actionOwners[0]);
  Frame();
  EXPECT_FALSE(FramesOf(m, 7).empty());
}

// ---------------------------------------------------------------- effects

TEST_F(AnimaStepTest, EffectsPlayTheFirstMatchOfStepAndTrack) {
  ASSERT_EQ(InitTimers(nullptr), 0);
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  ResetEffectsAndMusic();
  AppState.soundAvailable = 1;
  Options.SFXVol = 64;
  std::vector<uint8_t> sound(4410, 0x80);
  SceneSamples.count = 3;
  for (size_t i = 0; i < 3; ++i)
    SceneSamples.record[i] = SoundRecord{uint32_t(sound.size()), 0, 0, sound.data()};
  struct Row {
    int16_t kind, track;
    std::vector<AnimaEffect> effects;
    int steps;
    std::array<uint8_t, 3> lastChannel;  // of samples 0, 1, 2
    std::vector<int16_t> sounding;       // the effect channels that play afterwards
  } rows[] = {
      // Frame 1 on track 0: the first match plays; one for another track does not.
      {2, 0, {{1, 1, 0, 11, 30}, {0, 1, 1, 12, 30}, {0, 1, 2, 13, 30}}, 2, {0, 2, 0}, {2}},
      // On a track the step is the position, not the frame.
      {4, 1, {{1, 0, 0, 11, 30}, {1, 3, 1, 12, 30}, {1, 1, 2, 13, 30}}, 2, {1, 0, 3}, {1, 3}},
      {2, 0, {{0, 5, 0, 11, 30}}, 3, {0, 0, 0}, {}},  // a step never reached
      // Channel 0: on both sides, channels 1 and 2.
      {2, 0, {{0, 1, 1, 0, 30}}, 2, {0, 2, 0}, {1, 2}},
      {4, 1, {{1, 1, 2, 0, 30}}, 2, {0, 0, 2}, {1, 2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind);
    SampleLastChannel = {};
    for (int16_t c = 1; c <= 4; ++c) StopChannel(c);
    EffectChannelState = {};
    Renew(Animas);
    ScreenObjectList.Count = 0;
    Anima& a = MakeAnima(0, 6);
    SetTrack(a, 1, {3, 5, 2});
    for (const AnimaEffect& fx : r.effects) {
      MacroCommand c;
      c.D = 0;
      c.F = fx.track;
      c.A = fx.step;
      c.E = fx.sample;
      c.B = fx.channel;
      c.G = fx.volume;
      Exec(kAnimaEffect, c);
    }
    Start(0, r.kind, 0, r.track);
    for (int k = 0; k < r.steps; ++k) Step();
    for (size_t s = 0; s < 3; ++s) EXPECT_EQ(SampleLastChannel[s], r.lastChannel[s]) << s;
    std::vector<int16_t> sounding;
    for (int16_t c = 1; c <= 4; ++c)
      if (IsChannelPlaying(c)) sounding.push_back(c);
    EXPECT_EQ(sounding, r.sounding);
  }
  ResetEffectsAndMusic();
  AppState.soundAvailable = 0;
  Renew(SceneSamples);
}

// ---------------------------------------------------------------- films

// The 4 x 3 film: palette colour k is 0x1000 + k; a rectangle (1, 0, 2, 2); a delta frame
// writing indices 1 .. 12 over the whole picture; an RLE frame writing 20 at pixels 5 .. 8;
// an empty frame.
datakit::FlxHeader Header(uint16_t w, uint16_t h, uint8_t mode = 0) {
  datakit::FlxHeader header;
  header.width = w;
  header.height = h;
  header.mode = mode;
  return header;
}
constexpr uint16_t C(uint16_t index) { return uint16_t(0x1000 + index); }

std::vector<datakit::FlxChunkBytes> FilmChunks() {
  datakit::Palette256 palette{};
  for (size_t k = 0; k < palette.size(); ++k) palette[k] = C(uint16_t(k));
  std::vector<uint8_t> all;
  for (uint8_t k = 1; k <= 12; ++k) all.push_back(k);
  return {datakit::FlxPaletteChunk(palette), datakit::FlxRectChunk(1, 0, 2, 2),
          datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(0, {{0, all}})),
          datakit::FlxRleChunk(datakit::WriteRleFrame(datakit::WriteDeltaFrame(5, {{0, {20, 20, 20, 20}}}))),
          datakit::FlxEmptyChunk()};
}

class AnimaFilmTest : public AnimaStepTest {
 protected:
  void SetUp() override {
    AnimaStepTest::SetUp();
    composition_.assign(kArenaSecondPictureOffset, 0);
    composition_[0] = 4;
    composition_[2] = 3;
    GameArena.compositionPicture = composition_.data();
  }
  // Film element and animation i playing `stream` from its frame 1.
  Anima& MakeFilm(int16_t i, std::vector<uint8_t> stream) {
    streams_[size_t(i)] = std::move(stream);
    SceneElement& e = SceneElements.e[size_t(i)];
    e.kind = 16;
    e.filmElement = 1;
    e.x = 200;
    e.y = 100;
    elementPictures_[size_t(i)].assign(size_t(Picture16Bytes(4, 3)), 0);
    e.picture = elementPictures_[size_t(i)].data();
    e.pictureBytes = uint32_t(elementPictures_[size_t(i)].size());
    e.objectId = AddSprite(nullptr, 10, 16.0f, 0, 0, 639, 479, 0);
    Anima& a = Animas.a[size_t(i)];
    a.element = i;
    a.objectId = e.objectId;
    a.kind = 16;
    a.filmElement = 1;
    a.frameCount = 2;
    a.frames[0] = e.picture;
    a.frameBytes[0] = e.pictureBytes;
    a.frames[1] = streams_[size_t(i)].data();
    a.frameBytes[1] = uint32_t(streams_[size_t(i)].size());
    SceneElements.count = std::max<int16_t>(SceneElements.count, int16_t(i + 1));
    Animas.count = std::max<int16_t>(Animas.count, int16_t(i + 1));
    return a;
  }
  std::vector<uint16_t> ElementPixels(int16_t i) const {
    const uint8_t* p = elementPictures_[size_t(i)].data();
    const size_t n = size_t(p[0] | p[1] << 8) * size_t(p[2] | p[3] << 8);
    std::vector<uint16_t> out(n);
    for (size_t k = 0; k < n; ++k) out[k] = uint16_t(p[4 + 2 * k] | p[5 + 2 * k] << 8);
    return out;
  }
  uint16_t Composed(size_t pixel) const {
    return uint16_t(composition_[4 + 2 * pixel] | composition_[5 + 2 * pixel] << 8);
  }

  std::vector<uint8_t> composition_;
  std::array<std::vector<uint8_t>, 4> streams_, elementPictures_;
};

using Pixels = std::vector<uint16_t>;

TEST_F(AnimaFilmTest, ChunksComposeTheFrameAndCountIt) {
  struct Row {
    uint8_t mode;
    Pixels first, second;  // the element's picture after steps 1 and 2
    int16_t x, y;          // where its object stands
  } rows[] = {
      {0, {C(2), C(3), C(6), C(7)}, {C(2), C(3), C(20), C(20)}, 200, 100},
      {2, {C(1), C(2), C(5), C(6)}, {C(1), C(2), C(5), C(20)}, 201, 100},  // from the corner
      {3, {C(2), C(3), C(6), C(7)}, {C(2), C(3), C(20), C(20)}, 200, 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << int(r.mode));
    Renew(Animas);
    ScreenObjectList.Count = 0;
    Anima& a = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3, r.mode), FilmChunks()));
    Start(0, 5, 0);
    ASSERT_EQ(a.running, 1);
    EXPECT_EQ(Run(owner_).pending, 1);
    Step();
    EXPECT_EQ(AnimaFilm.frameCounter, 1);
    for (size_t k = 0; k < 12; ++k) EXPECT_EQ(Composed(k), C(uint16_t(k + 1))) << k;
    EXPECT_EQ(ElementPixels(0), r.first);
    EXPECT_EQ(Object(a).X, r.x);
    EXPECT_EQ(Object(a).Y, r.y);
    EXPECT_EQ(Object(a).Image, elementPictures_[0].data());
    Step();
    EXPECT_EQ(AnimaFilm.frameCounter, 2);
    EXPECT_EQ(ElementPixels(0), r.second);
    Step();  // the empty frame, the last: the film ends
    EXPECT_EQ(AnimaFilm.frameCounter, 3);
    EXPECT_EQ(ElementPixels(0), r.second) << "an empty frame draws nothing";
    EXPECT_EQ(a.running, 0);
    EXPECT_EQ(Run(owner_).pending, 0) << "kind 5 released its owner";
  }
}

TEST_F(AnimaFilmTest, ALoopingFilmStartsAgainAtItsFirstChunk) {
  Anima& a = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  Start(0, 6, 0);
  for (int k = 0; k < 3; ++k) Step();
  EXPECT_EQ(a.running, 1);
  EXPECT_EQ(AnimaFilm.frameCounter, 0);
  EXPECT_EQ(AnimaFilm.position, kFlxHeaderBytes);
  Step();
  EXPECT_EQ(AnimaFilm.frameCounter, 1);
  EXPECT_EQ(ElementPixels(0), (Pixels{C(2), C(3), C(6), C(7)}));
}

TEST_F(AnimaFilmTest, TheFadeInRisesToFullAndTheFadeOutFallsToNothing) {
  MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  MacroCommand mix;
  mix.A = 12;
  Exec(kMixing, mix);
  Start(0, 6, 0);
  std::vector<int16_t> levels;
  for (int k = 0; k < 4; ++k) {
    Step();
    levels.push_back(AnimaFilm.fadeLevel);
  }
  // The empty frame draws nothing, so the level holds there.
  EXPECT_EQ(levels, (std::vector<int16_t>{12, 24, 24, 32}));
  EXPECT_EQ(AnimaFilm.fading, 0);

  // Six delta frames, the fade-out armed: it starts 4 frames before the end.
  std::vector<datakit::FlxChunkBytes> chunks = FilmChunks();
  chunks.resize(3);
  for (int k = 0; k < 5; ++k) chunks.push_back(chunks[2]);
  Renew(Animas);
  ScreenObjectList.Count = 0;
  MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), chunks));
  mix.A = 0;
  Exec(kMixing, mix);
  Start(0, 6, 0);
  levels.clear();
  std::vector<int> fading;
  for (int k = 0; k < 8; ++k) {
    Step();
    levels.push_back(AnimaFilm.fadeLevel);
    fading.push_back(AnimaFilm.fading);
  }
  EXPECT_EQ(levels, (std::vector<int16_t>{32, 32, 32, 24, 16, 8, 0, 0}));
  EXPECT_EQ(fading, (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(AnimaFilm.fadeOutAtEnd, 0) << "cleared when the fade went below 0";

  // Armed, then a fade-in asked for: the fade-in disarms it, and the film ends in full.
  Renew(Animas);
  ScreenObjectList.Count = 0;
  MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), chunks));
  mix.A = 0;
  Exec(kMixing, mix);
  mix.A = 12;
  Exec(kMixing, mix);
  EXPECT_EQ(AnimaFilm.fadeOutAtEnd, 0);
  Start(0, 6, 0);
  levels.clear();
  for (int k = 0; k < 8; ++k) {
    Step();
    levels.push_back(AnimaFilm.fadeLevel);
  }
  const auto full = std::find(levels.begin(), levels.end(), int16_t(32));
  ASSERT_NE(full, levels.end()) << "the fade-in reached the whole frame";
  EXPECT_LE(full - levels.begin(), 3);
  EXPECT_TRUE(std::all_of(full, levels.end(), [](int16_t l) { return l == 32; }))
      << "no fade-out in the last four frames";
}

TEST_F(AnimaFilmTest, TriggersStartTheirMacroAtTheirFrameAndTrack) {
  struct Row {
    int16_t frame, track;
    int startedAtStep;  // 0: never
  } rows[] = {{1, 0, 2}, {0, 0, 1}, {2, 0, 3}, {1, 1, 0}, {300, 0, 0}, {-1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "frame " << r.frame << " track " << r.track);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    AnimaTriggers.count = 0;
    Macros.m[size_t(trigger_)].active = 0;
    MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
    MacroCommand c;
    CopyText(c.s1, "T");
    c.B = 0;
    c.C = r.track;
    c.A = r.frame;
    Exec(kActiveMacroAnima, c);
    Start(0, 6, 0);
    int started = 0;
    for (int k = 1; k <= 3 && !started; ++k) {
      Step();
      if (Macros.m[size_t(trigger_)].active) started = k;
    }
    EXPECT_EQ(started, r.startedAtStep);
  }
}

// A film's sound effect is keyed on the film's frame counter (the frames shown so far), not on
// the animation's frame, which stays on the film's stream.
TEST_F(AnimaFilmTest, EffectsPlayAtTheirFrameOfTheFilm) {
  ASSERT_EQ(InitTimers(nullptr), 0);
  ASSERT_EQ(InitSound(1, nullptr, 44100), 0);
  ResetEffectsAndMusic();
  AppState.soundAvailable = 1;
  Options.SFXVol = 64;
  std::vector<uint8_t> sound(4410, 0x80);
  SceneSamples.count = 1;
  SceneSamples.record[0] = SoundRecord{uint32_t(sound.size()), 0, 0, sound.data()};
  struct Row {
    int16_t kind, step, track;
    std::vector<int> playedAtSteps;
  } rows[] = {{6, 1, 0, {2}}, {6, 0, 0, {1, 4}}, {6, 2, 0, {3}}, {6, 1, 1, {}},
              {5, 2, 0, {3}}, {5, 0, 0, {1}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "kind " << r.kind << " step " << r.step << " track " << r.track);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
    MacroCommand c;
    c.D = 0;
    c.F = r.track;
    c.A = r.step;
    c.E = 0;
    c.B = 11;
    c.G = 30;
    Exec(kAnimaEffect, c);
    Start(0, r.kind, 0);
    std::vector<int> played;
    for (int k = 1; k <= 4; ++k) {
      SampleLastChannel = {};
      Step();
      if (SampleLastChannel[0] != 0) played.push_back(k);
    }
    EXPECT_EQ(played, r.playedAtSteps);
  }
  ResetEffectsAndMusic();
  AppState.soundAvailable = 0;
  Renew(SceneSamples);
}

TEST_F(AnimaFilmTest, TriggersBeyondTheTableAreIgnored) {
  MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  MacroCommand c;
  CopyText(c.s1, "T");
  c.B = 0;
  for (int16_t k = 0; k < kMaxAnimaTriggers + 5; ++k) {
    c.A = int16_t(k % 3);
    Exec(kActiveMacroAnima, c);
  }
  EXPECT_EQ(AnimaTriggers.count, kMaxAnimaTriggers);
}

TEST_F(AnimaFilmTest, FilmsThatCannotPlayDoNotStart) {
  struct Row {
    const char* what;
    std::vector<uint8_t> stream;
    int16_t backward;
  } rows[] = {
      {"backward", datakit::WriteFlxStream(Header(4, 3), FilmChunks()), 1},
      {"width 0", datakit::WriteFlxStream(Header(0, 3), FilmChunks()), 0},
      {"height 481", datakit::WriteFlxStream(Header(4, 481), FilmChunks()), 0},
      {"shorter than its header",
       datakit::WriteFlxStream(Header(4, 3), FilmChunks(), size_t(19)), 0},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    Anima& a = MakeFilm(0, std::move(r.stream));
    Start(0, 5, r.backward);
    EXPECT_EQ(a.running, 0);
    EXPECT_EQ(Run(owner_).pending, 0);
    Step();
    EXPECT_EQ(ElementPixels(0), Pixels{}) << "nothing drawn";
  }
}

TEST_F(AnimaFilmTest, MalformedChunksEndTheFilmOrAreClipped) {
  struct Row {
    const char* what;
    std::vector<datakit::FlxChunkBytes> chunks;
    int16_t kind;
    bool runningAfterTwo;
  };
  std::vector<Row> rows;
  {
    auto c = FilmChunks();
    datakit::SetChunkLength(c[2], 0);
    rows.push_back({"length 0", c, 5, false});
    rows.push_back({"length 0, looping", c, 6, true});
  }
  {
    auto c = FilmChunks();
    datakit::SetChunkLength(c[3], 100000);
    rows.push_back({"length past the end", c, 5, false});
  }
  {
    auto c = FilmChunks();
    c[2] = datakit::FlxDeltaChunk(datakit::WriteDeltaFrame(4000000, {{0, {1, 2, 3}}}));
    rows.push_back({"start beyond the picture", c, 5, true});
  }
  {
    auto c = FilmChunks();
    c[1] = datakit::FlxRectChunk(3, 2, 700, 900);
    rows.push_back({"rectangle past the picture", c, 5, true});
  }
  {
    auto c = FilmChunks();
    c[1] = datakit::FlxRectChunk(-5, 0, 2, 2);
    rows.push_back({"rectangle before the picture", c, 5, true});
  }
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Renew(Animas);
    ScreenObjectList.Count = 0;
    Anima& a = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), r.chunks));
    Start(0, r.kind, 0);
    ASSERT_EQ(a.running, 1);
    Step();
    Step();
    EXPECT_EQ(a.running != 0, r.runningAfterTwo);
    if (!r.runningAfterTwo) {
      EXPECT_EQ(Run(owner_).pending, 0);
    }
  }
}

TEST_F(AnimaFilmTest, AFilmStartClearsTheScreenRegionsButTheCompositionSize) {
  std::vector<uint8_t> arena(kGameArenaBytes, 0xAB);
  uint8_t* const savedBlock = GameArena.block;
  GameArena.block = arena.data();
  arena[0] = 4, arena[1] = 0, arena[2] = 3, arena[3] = 0;
  GameArena.compositionPicture = arena.data();
  Anima& a = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  Start(0, 5, 0);
  GameArena.block = savedBlock;
  ASSERT_EQ(a.running, 1);
  EXPECT_EQ(arena[0], 4);
  EXPECT_EQ(arena[2], 3);
  EXPECT_TRUE(std::all_of(arena.begin() + 4, arena.begin() + 2229999, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(arena[2229999], 0xAB);
  Step();
  EXPECT_EQ(ElementPixels(0), (Pixels{C(2), C(3), C(6), C(7)})) << "the renderer still sees 4 x 3";
}

TEST_F(AnimaFilmTest, AFilmStartOnAFreshSceneGivesTheCompositionTheFilmsSize) {
  // Nothing has been drawn into the composition picture yet: no size words.
  std::vector<uint8_t> arena(kGameArenaBytes, 0);
  uint8_t* const savedBlock = GameArena.block;
  GameArena.block = arena.data();
  GameArena.compositionPicture = arena.data();
  Anima& a = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  Start(0, 5, 0);
  ASSERT_EQ(a.running, 1);
  EXPECT_EQ(arena[0], 4);
  EXPECT_EQ(arena[2], 3);
  Step();
  GameArena.block = savedBlock;
  EXPECT_EQ(ElementPixels(0), (Pixels{C(2), C(3), C(6), C(7)})) << "the film's frame shows";
}

TEST_F(AnimaStepTest, ARestartReleasesTheWaitOfTheRunBeforeIt) {
  MakeAnima(0, 3);
  Start(0, 1, 0);
  Step();
  Start(0, 1, 0);
  EXPECT_EQ(Run(owner_).pending, 1) << "one run, one count";
  for (int k = 0; k < 3; ++k) Step();
  EXPECT_EQ(Animas.a[0].running, 0);
  EXPECT_EQ(Run(owner_).pending, 0);
}

TEST_F(AnimaFilmTest, AHeroShadowTieFollowsItsPointsAndEnds) {
  MakeFilm(0, datakit::WriteFlxStream(Header(4, 3, 2), FilmChunks()));
  Anima& points = Animas.a[1];
  points.frameCount = 2;
  points.dx[0] = 5, points.dy[0] = 6;
  points.dx[1] = 7, points.dy[1] = 8;
  Animas.shadowCount = 1;
  AnimaShadowTies[0] = {1, kHeroPerson, 1, 1, 0};
  HeroMotion.shadowObject = AddSprite(nullptr, 5, 16.0f, 0, 0, 639, 479, 0);
  ShowSprite(HeroMotion.shadowObject);
  Start(0, 6, 0);
  Step();
  // The corner-rectangle mode gives the draw offset (1, 0).
  EXPECT_EQ(HeroShadows.slot[0].lastX, 200 + 5 + 1);
  EXPECT_EQ(HeroShadows.slot[0].lastY, 100 + 6);
  EXPECT_EQ(AnimaShadowTies[0].on, 1);
  Step();
  EXPECT_EQ(HeroShadows.slot[0].lastX, 200 + 7 + 1);
  EXPECT_EQ(HeroShadows.slot[0].lastY, 100 + 8);
  EXPECT_EQ(AnimaShadowTies[0].on, 0) << "its points ran out";
  EXPECT_EQ(ScreenObjectList.Objects[size_t(FindSprite(HeroMotion.shadowObject))].Shown, 0);
  Step();
  EXPECT_EQ(HeroShadows.slot[0].lastX, 200 + 7 + 1);
  AnimaShadowTies[0] = {};
  Renew(HeroShadows);
}

TEST_F(AnimaFilmTest, ASecondFilmTakesTheFilmStateOver) {
  Anima& first = MakeFilm(0, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  Anima& second = MakeFilm(1, datakit::WriteFlxStream(Header(4, 3), FilmChunks()));
  Start(0, 5, 0);
  Step();
  EXPECT_EQ(Run(owner_).pending, 1);
  Start(1, 6, 0);
  EXPECT_EQ(AnimaFilm.anima, 1);
  EXPECT_EQ(AnimaFilm.frameCounter, 0);
  EXPECT_EQ(first.running, 0) << "one film animation runs at a time";
  EXPECT_EQ(Run(owner_).pending, 0) << "and the one that gave way released its owner";
  EXPECT_EQ(second.running, 1);
  Step();
  EXPECT_EQ(ElementPixels(1), (Pixels{C(2), C(3), C(6), C(7)}));
}

}  // namespace
