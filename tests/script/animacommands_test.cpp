// The animation commands, each compiled from script text and run over a small scene: how
// ANIMA starts each kind both ways and with '-', the stops, pauses and resumes, the shown and
// set frames, the waits, and the effects, triggers, delay, fade and buffer they configure,
// with the names, frames, tracks and positions a script may get wrong.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "script/animasteps.h"
#include "script/compile_scene.h"
#include "script/executor_fixture.h"
#include "script/framesteps.h"
#include "script/gameclock.h"

using namespace macro_fixture;

namespace {

// LAMP: kind 16, 3 frames. CLOCK: kind 8, 6 packed frames, track 0 [3, -5, 2], track 1 [4].
// FLXF: a film element whose frame 1 is a 2 x 2 film of one frame.
constexpr int16_t kLamp = 0, kClock = 1, kFilm = 2;

// Every test starts from the same three-element scene, rebuilt in SetUp. The global Animas and
// SceneElements hold raw pointers into the vectors and arrays at the end of this class, so those
// must keep their storage for the whole test. Script compiles and starts a macro, Frame lets it
// run on, and Step moves the animations. A test therefore decides by itself how commands and
// animation steps interleave.
class AnimaCommandTest : public MacroTest {
 protected:
  void SetUp() override {
    MacroTest::SetUp();
    Renew(Animas);
    Renew(SceneElements);
    ResetAnimasForScene();
    ScreenObjectList.Count = 0;
    ScreenObjectList.RedrawOnMove = 0;
    // The order of the names sets their indices: LAMP, CLOCK and FLXF must stay in the order of
    // kLamp, kClock and kFilm, and BIRD.SND is sample 1 in the effect test.
    compile_scene::FillScene({
        .persons = {},
        .elements = {"LAMP", "CLOCK", "FLXF"},
        .animas = {"LAMP", "CLOCK", "FLXF"},
        .shadows = {},
        .faces = {},
        .lines = {},
        .groups = {},
        .samples = {"DOOR.SND", "BIRD.SND"},
        .areas = {},
        .insertion = "",
        .variables = {"SCRATCH"},
    });
    for (int16_t f = 0; f < 3; ++f)
      lamp_.push_back(datakit::WritePicture16(1, 1, {uint16_t(f + 1)}));
    datakit::Palette128 palette{};
    // The palette is the same for all the CLOCK frames, so the tests tell them apart by the pixel
    // byte instead.
    for (size_t k = 0; k < palette.size(); ++k) palette[k] = uint16_t(0x100 + k);
    clock_.push_back(datakit::WritePicture8(1, 1, palette, {0}));
    // The pixel byte is twice the frame number, so a test can read back which frame was unpacked:
    // frame 3 gives 6, frame 4 gives 8.
    for (uint8_t f = 1; f < 6; ++f)
      clock_.push_back(datakit::WritePackedPicture8(1, 1, palette, {uint8_t(2 * f)}));
    datakit::FlxHeader header;
    header.width = 2;
    header.height = 2;
    film_ = datakit::WriteFlxStream(header, {datakit::FlxEmptyChunk()});
    filmPicture_.assign(size_t(Picture16Bytes(2, 2)), 0);

    Place(kLamp, 16, lamp_);
    Place(kClock, 8, clock_);
    Anima& c = Animas.a[kClock];
    // Track entries count frames from 1, and a minus sign makes the entry a mark where a pending
    // stop takes effect. Entry 3 shows frame 2, -5 shows frame 4 and 2 shows frame 1; the single
    // entry 4 of track 1 shows frame 3.
    const std::vector<int16_t> track0 = {3, -5, 2};
    std::copy(track0.begin(), track0.end(), c.tracks[0].begin());
    c.trackLength[0] = 3;
    c.tracks[1][0] = 4;
    c.trackLength[1] = 1;
    for (Anima* a : {&Animas.a[kLamp], &Animas.a[kClock]}) {
      a->workBufferBytes = 402;
      // The distance from the start of Animas picks the buffer, 0 for LAMP and 1 for CLOCK. This
      // works because those two are the first animations and work_ has two arrays; workBufferBytes
      // has to match their size.
      a->workBuffer = work_[size_t(a - &Animas.a[0])].data();
    }
    // The film element is set up by hand and gets no sprite from Place, so Object must not be used
    // on it. Frame 0 is the element's own picture and the film follows as frame 1, which is why
    // film number 0 in a script line means frame 1.
    SceneElement& e = SceneElements.e[kFilm];
    e.kind = 16;
    e.filmElement = 1;
    e.picture = filmPicture_.data();
    e.pictureBytes = uint32_t(filmPicture_.size());
    Anima& f = Animas.a[kFilm];
    f.element = kFilm;
    f.kind = 16;
    f.filmElement = 1;
    f.frameCount = 2;
    f.frames[0] = e.picture;
    f.frames[1] = film_.data();
    f.frameBytes[1] = uint32_t(film_.size());
    AddMacro("T", {Mark(9)});
  }
  // The globals outlive the fixture, so they are renewed here, before the picture bytes they point
  // to are destroyed. RedrawOnMove goes back to 1 for the tests that follow.
  void TearDown() override {
    Renew(Animas);
    Renew(SceneElements);
    ResetAnimasForScene();
    ScreenObjectList.Count = 0;
    ScreenObjectList.RedrawOnMove = 1;
    MacroTest::TearDown();
  }
  // Puts the element at (300, 200) and gives frame f the offset (10 * f, f), so that the sprite's
  // position also tells which frame is shown: frame 2 lands at (320, 202). The frames are stored
  // as pointers, not copied.
  void Place(int16_t i, int16_t kind, std::vector<std::vector<uint8_t>>& frames) {
    SceneElement& e = SceneElements.e[size_t(i)];
    e.kind = kind;
    e.x = 300;
    e.y = 200;
    // The sprite begins without an image, which lets a test prove that nothing was drawn by
    // finding Image still null. Element and animation share this one sprite id.
    e.objectId = AddSprite(nullptr, 10, 16.0f, 0, 0, 639, 479, 0);
    Anima& a = Animas.a[size_t(i)];
    a.element = i;
    a.objectId = e.objectId;
    a.kind = kind;
    a.frameCount = int16_t(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
      a.frames[f] = frames[f].data();
      a.frameBytes[f] = uint32_t(frames[f].size());
      a.dx[f] = int16_t(10 * f);
      a.dy[f] = int16_t(f);
    }
  }

  // The lines as macro "M", then a mark with value 1; the first `run` commands run.
  void Script(const std::string& lines, int run = 1) {
    const std::string text = "[M] " + lines + " [T] DONOTHING";
    CompileScript(text);
    ASSERT_EQ(Macros.count, 2) << text;
    // The mark goes after M's commands, before T's.
    MacroCommand mark;
    mark.opcode = kMark;
    mark.A = 1;
    Macro& m = Macros.m[0];
    const int16_t at = int16_t(m.first + m.count);
    // The shift runs from the end down so that no command is overwritten before it has been
    // copied. If M holds command 0 alone, at is 1: T's command moves from 1 to 2 and the mark
    // takes 1.
    for (int16_t k = MacroCommands.count; k > at; --k) MacroCommands.c[size_t(k)] = MacroCommands.c[size_t(k - 1)];
    MacroCommands.c[size_t(at)] = mark;
    ++MacroCommands.count;
    ++m.count;
    // T's commands moved up by one, so its start has to follow, or T would begin with M's mark.
    ++Macros.m[1].first;
    ASSERT_TRUE(StartEventMacro("M"));
    for (int k = 0; k < run; ++k) Frame();
  }
  // True once M has reached its closing mark, which means that no command before it is still
  // holding the macro back. Marks pile up over several Script calls, so a test that loops over
  // rows clears them first.
  static bool WentOn() { return !FramesOf(0, 1).empty(); }
  // Clearing the countdowns makes the running animations due at once, whatever their delay, so one
  // call is one animation step and no real time is involved.
  static void Step() {
    for (auto& c : GameClock.animaCountdowns) c = 0;
    StepAnimasAndFilms();
  }
  static const ScreenObject& Object(int16_t i) {
    return ScreenObjectList.Objects[size_t(FindSprite(Animas.a[size_t(i)].objectId))];
  }

  std::vector<std::vector<uint8_t>> lamp_, clock_;
  std::vector<uint8_t> film_, filmPicture_;
  std::array<std::array<uint8_t, 402>, 2> work_{};
};

// ---------------------------------------------------------------- ANIMA

TEST_F(AnimaCommandTest, AnimaStartsByKindDirectionAndMode) {
  // Kinds 1 and 2 run through the frames, 3 and 4 through a track, 5 and 6 play a film. Going
  // backward starts at the far end: LAMP at frame 2 of 0 to 2, CLOCK at position 2 of track 0,
  // whose entry 2 is frame 1.
  struct Row {
    const char* line;
    int16_t anima;
    bool running;
    int16_t direction, frame, track, position;
    int16_t pending;
    bool enabled;
  } rows[] = {
      {"ANIMA LAMP 0 5 1 x", kLamp, true, 1, 0, 0, 0, 1, true},
      {"ANIMA LAMP 1 5 1 -", kLamp, true, -1, 2, 0, 0, 1, false},
      {"ANIMA LAMP 0 5 2 x", kLamp, true, 1, 0, 0, 0, 0, true},
      {"ANIMA LAMP 1 5 2 -", kLamp, true, -1, 2, 0, 0, 0, false},  // waits, counting nothing
      {"ANIMA CLOCK 0 5 3 0 x", kClock, true, 1, 2, 0, 0, 1, true},
      {"ANIMA CLOCK 1 5 4 0 x", kClock, true, -1, 1, 0, 2, 0, true},
      {"ANIMA CLOCK 0 5 4 1 x", kClock, true, 1, 3, 1, 0, 0, true},
      {"ANIMA CLOCK 0 5 4 7 x", kClock, false, 1, 0, 0, 0, 0, true},   // a track with no entries
      {"ANIMA CLOCK 0 5 3 -1 x", kClock, false, 1, 0, 0, 0, 0, true},
      {"ANIMA CLOCK 0 5 4 15 x", kClock, false, 1, 0, 0, 0, 0, true},  // past the tracks
      {"ANIMA LAMP 0 5 9 -", kLamp, false, 1, 0, 0, 0, 0, true},     // no such kind
      {"ANIMA NONE 0 5 1 -", kLamp, false, 1, 0, 0, 0, 0, true},
      {"ANIMA FLXF 0 5 6 0 x", kFilm, true, 1, 0, 0, 0, 0, true},
      {"ANIMA FLXF 1 5 5 0 -", kFilm, false, 1, 0, 0, 0, 0, true},   // a film plays forward only
      {"ANIMA FLXF 0 5 5 3 -", kFilm, false, 1, 0, 0, 0, 0, true},   // no frame 4 to play
      {"ANIMA LAMP 0 5 5 0 x", kLamp, false, 1, 0, 0, 0, 0, true},     // no film element
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // The rows share one scene. A refused line must leave exactly these values behind, so they are
    // put back before each row.
    for (Anima& a : Animas.a) {
      a.running = 0;
      a.frame = a.track = a.position = 0;
      a.direction = 1;
    }
    Script(r.line);
    const Anima& a = Animas.a[size_t(r.anima)];
    EXPECT_EQ(a.running != 0, r.running);
    EXPECT_EQ(a.direction, r.direction);
    EXPECT_EQ(a.frame, r.frame);
    EXPECT_EQ(a.track, r.track);
    EXPECT_EQ(a.position, r.position);
    // The delay is not reset between rows, so after a refused line it may still be the 5 of an
    // earlier row and would prove nothing.
    if (r.running) {
      EXPECT_EQ(a.delay, 5);
    }
    // A started animation of kind 1 or 3 leaves one pending, and '-' disables the macro. A refused
    // line does neither, even with '-', so a wrong name or number can't leave the macro waiting
    // for an animation that doesn't run.
    EXPECT_EQ(Run(0).pending, r.pending);
    EXPECT_EQ(Run(0).enabled != 0, r.enabled);
  }
}

TEST_F(AnimaCommandTest, StopAnimaThenContinueResumesAtTheSameFrameAndDelay) {
  Script("ANIMA LAMP 0 4 2 x STOPANIMA LAMP CONTINUEANIMA LAMP");
  Step();
  Step();
  EXPECT_EQ(AnimaCurrentFrame(kLamp), 2);
  // Runs STOPANIMA; the later Frame runs CONTINUEANIMA. The two steps before it took LAMP from
  // frame 0 to 2.
  Frame();
  const Anima& a = Animas.a[kLamp];
  EXPECT_EQ(a.running, 0);
  const int16_t countdown = GameClock.animaCountdowns[kLamp];  // what was left of the delay
  Step();
  EXPECT_EQ(AnimaCurrentFrame(kLamp), 2) << "a stopped animation stays";
  Animas.a[kLamp].delay = 1;  // changed while it is stopped; the pause state has 4
  GameClock.animaCountdowns[kLamp] = int16_t(countdown - 40);  // the ticks ran on meanwhile
  Frame();
  EXPECT_EQ(a.running, 1);
  EXPECT_EQ(a.frame, 2);
  EXPECT_EQ(a.delay, 4);
  EXPECT_EQ(GameClock.animaCountdowns[kLamp], countdown) << "the rest of the delay comes back";
  EXPECT_EQ(a.runKind, 2);
}

TEST_F(AnimaCommandTest, StopAnimaNegThenContinueOnlyCancelsThePendingStop) {
  // Two commands run here, so the stop is pending while CLOCK is still at position 0, one step
  // before the mark at position 1.
  Script("ANIMA CLOCK 0 1 4 0 x STOPANIMANEG CLOCK CONTINUEANIMA CLOCK", 2);
  EXPECT_EQ(Animas.a[kClock].stopAtMark, 1);
  Frame();
  EXPECT_EQ(Animas.a[kClock].stopAtMark, 0);
  // Four steps are more than the three entries of the track, so the animation goes over the mark
  // and wraps round. Had the stop still been pending, it would have ended there.
  for (int k = 0; k < 4; ++k) Step();
  EXPECT_EQ(Animas.a[kClock].running, 1) << "it passed the mark";
}

TEST_F(AnimaCommandTest, StopAnimaFrameStopsAtThatPosition) {
  // The 2 is a position in the track, not a frame: the animation goes from position 0 to 1, still
  // running, then to 2, where it stops on frame 1.
  Script("ANIMA CLOCK 0 1 4 0 x STOPANIMAFRAME CLOCK 2", 2);
  Step();
  EXPECT_EQ(Animas.a[kClock].running, 1);
  Step();
  EXPECT_EQ(Animas.a[kClock].running, 0);
  EXPECT_EQ(Animas.a[kClock].saved.position, 2);
}

// ---------------------------------------------------------------- frames

TEST_F(AnimaCommandTest, ShowAnimaFrameTable) {
  struct Row {
    const char* line;
    int16_t anima;
    int16_t frame;  // -1: nothing shown
  } rows[] = {
      {"SHOWANIMAFRAME LAMP 2", kLamp, 2},        {"SHOWANIMAFRAME LAMP 0", kLamp, 0},
      {"SHOWANIMAFRAME LAMP 3", kLamp, -1},       {"SHOWANIMAFRAME LAMP -1", kLamp, -1},
      {"SHOWANIMAFRAME CLOCK 4", kClock, 4},      {"SHOWANIMAFRAME CLOCK 6", kClock, -1},
      {"SHOWANIMAFRAME NONE 1", kLamp, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // Image and frame are set to values that an accepted row changes, so a picture left by an
    // earlier row can't pass for this one's.
    ScreenObjectList.Objects[size_t(FindSprite(Animas.a[size_t(r.anima)].objectId))].Image = nullptr;
    Animas.a[size_t(r.anima)].frame = 1;
    Script(r.line);
    const ScreenObject& o = Object(r.anima);
    if (r.frame < 0) {
      EXPECT_EQ(o.Image, nullptr);
      EXPECT_EQ(Animas.a[size_t(r.anima)].frame, 1);
      continue;
    }
    EXPECT_EQ(Animas.a[size_t(r.anima)].frame, r.frame);
    EXPECT_EQ(o.X, 300 + 10 * r.frame);
    EXPECT_EQ(o.Y, 200 + r.frame);
    if (r.anima == kLamp) {
      EXPECT_EQ(o.Image, lamp_[size_t(r.frame)].data());
    } else {
      // A packed frame is shown from the work buffer it was unpacked into.
      ASSERT_EQ(o.Image, Animas.a[kClock].workBuffer);
      Picture8 p;
      ASSERT_TRUE(ReadPicture8(Animas.a[kClock].workBuffer, 402, p));
      EXPECT_EQ(p.PixelByte(0, 0), 2 * r.frame);
    }
  }
}

// The running kind decides how the two numbers are read. Under kind 2 the second is a frame, so "0
// 3" gives CLOCK frame 3; under kind 4 they are track and position, so the same "0 3" is refused,
// and CLOCK stays at frame 2, where ANIMA started it.
TEST_F(AnimaCommandTest, SetAnimaFrameTable) {
  struct Row {
    const char* start;  // run first
    const char* line;
    int16_t anima, frame, position;
    uint8_t unpacked;  // the work buffer's pixel byte afterwards; 0 untouched
  } rows[] = {
      {"ANIMA LAMP 0 1 2 x", "SETANIMAFRAME LAMP 0 2", kLamp, 2, 0, 0},
      {"ANIMA LAMP 0 1 2 x", "SETANIMAFRAME LAMP 0 3", kLamp, 0, 0, 0},
      {"ANIMA CLOCK 0 1 2 x", "SETANIMAFRAME CLOCK 0 3", kClock, 3, 0, 6},
      {"ANIMA CLOCK 0 1 2 x", "SETANIMAFRAME CLOCK 0 6", kClock, 0, 0, 0},
      {"ANIMA CLOCK 0 1 4 0 x", "SETANIMAFRAME CLOCK 0 1", kClock, 4, 1, 8},  // the mark's frame
      {"ANIMA CLOCK 0 1 4 0 x", "SETANIMAFRAME CLOCK 1 0", kClock, 3, 0, 6},
      {"ANIMA CLOCK 0 1 4 0 x", "SETANIMAFRAME CLOCK 0 3", kClock, 2, 0, 0},  // past the track
      {"ANIMA CLOCK 0 1 4 0 x", "SETANIMAFRAME CLOCK 2 0", kClock, 2, 0, 0},  // no such track
      {"ANIMA CLOCK 0 1 4 0 x", "SETANIMAFRAME CLOCK -1 0", kClock, 2, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // Emptied for each row, since a frame unpacked by an earlier row would otherwise be read as
    // this row's result.
    work_[0].fill(0);
    work_[1].fill(0);
    Script(std::string(r.start) + " " + r.line, 2);
    const Anima& a = Animas.a[size_t(r.anima)];
    EXPECT_EQ(a.frame, r.frame);
    EXPECT_EQ(a.position, r.position);
    if (r.unpacked) {
      Picture8 p;
      ASSERT_TRUE(ReadPicture8(a.workBuffer, 402, p));
      EXPECT_EQ(p.PixelByte(0, 0), r.unpacked);
    } else {
      // Also holds for the accepted LAMP row, as its frames are not packed and need no work
      // buffer.
      EXPECT_EQ(work_[size_t(r.anima)][0], 0) << "nothing unpacked";
    }
    EXPECT_EQ(Object(r.anima).Image, nullptr) << "nothing drawn";
  }
}

// ---------------------------------------------------------------- waits

TEST_F(AnimaCommandTest, WaitsRepeatWhileTheirConditionHolds) {
  // WAITTOANIMAFRAME looks at the frame and not at whether the animation runs, so a stopped LAMP
  // at frame 1 still waits for 2. An unknown name or frame lets the macro go on, as the wait could
  // not end.
  struct Row {
    const char* line;
    bool running;
    int16_t frame;
    bool waits;
  } rows[] = {
      {"WAITWHILEANIMA LAMP", true, 0, true},     {"WAITWHILEANIMA LAMP", false, 0, false},
      {"WAITWHILEANIMA NONE", true, 0, false},    {"WAITTOANIMAFRAME LAMP 2", true, 1, true},
      {"WAITTOANIMAFRAME LAMP 2", true, 2, false}, {"WAITTOANIMAFRAME LAMP 2", false, 1, true},
      {"WAITTOANIMAFRAME LAMP 3", true, 1, false},  // a frame it does not have
      {"WAITTOANIMAFRAME LAMP -1", true, 1, false}, {"WAITTOANIMAFRAME NONE 0", true, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    marks.clear();
    Animas.a[kLamp].running = r.running;
    Animas.a[kLamp].frame = r.frame;
    // Three frames are enough for a wait that lets go to reach the mark, and make a holding one
    // repeat.
    Script(r.line, 3);
    EXPECT_EQ(!WentOn(), r.waits);
    if (r.waits) {
      // Stopped and at frame 2 ends both kinds of wait, so one change serves every waiting row.
      Animas.a[kLamp].running = 0;
      Animas.a[kLamp].frame = 2;
      Frames(2);
      EXPECT_TRUE(WentOn());
    }
  }
}

// ---------------------------------------------------------------- effects, triggers, fade

TEST_F(AnimaCommandTest, AnimaEffectAddsUpToThirtyEffects) {
  Script("ANIMAEFFECT LAMP 1 2 BIRD.SND 3 77 40 ANIMAEFFECT NONE 1 2 BIRD.SND 3 77 40");
  Frame();
  const Anima& a = Animas.a[kLamp];
  ASSERT_EQ(a.effectCount, 1);
  EXPECT_EQ(a.effects[0].track, 1);
  EXPECT_EQ(a.effects[0].step, 2);
  EXPECT_EQ(a.effects[0].sample, 1);
  EXPECT_EQ(a.effects[0].channel, 3);
  EXPECT_EQ(a.effects[0].volume, 40);
  std::string many;
  for (int k = 0; k < 35; ++k) many += "ANIMAEFFECT CLOCK 0 " + std::to_string(k) + " DOOR.SND 1 0 30 ";
  // 35 effects and then the mark make 36 commands. The last five are dropped without replacing
  // earlier ones, so entry 29 keeps step 29, and the full list does not stop the macro.
  Script(many, 36);
  EXPECT_EQ(Animas.a[kClock].effectCount, kMaxAnimaEffects);
  EXPECT_EQ(Animas.a[kClock].effects[29].step, 29);
  EXPECT_TRUE(WentOn());
}

// triggerAt holds the trigger's number counted from 1, with 0 for none, so number 1 is entry t[0].
// Refused lines use up no number: after 300 and NONE are turned down, 299 still gets 3.
TEST_F(AnimaCommandTest, ActiveMacroAnimaNumbersItsTriggers) {
  Script("ACTIVEMACROANIMA T FLXF 1 5 ACTIVEMACROANIMA T FLXF 0 7 ACTIVEMACROANIMA T FLXF 0 300 "
         "ACTIVEMACROANIMA T NONE 0 8 ACTIVEMACROANIMA T FLXF 0 299",
         5);
  EXPECT_EQ(AnimaTriggers.count, 3);
  const Anima& f = Animas.a[kFilm];
  EXPECT_EQ(f.triggerAt[5], 1);
  EXPECT_EQ(f.triggerAt[7], 2);
  EXPECT_EQ(f.triggerAt[299], 3);
  EXPECT_EQ(f.triggerAt[8], 0);
  EXPECT_EQ(AnimaTriggers.t[0].track, 1);
  EXPECT_STREQ(AnimaTriggers.t[0].macro, "T");
  ResetAnimasForScene();
  EXPECT_EQ(AnimaTriggers.count, 0) << "cleared at every scene start";
  EXPECT_EQ(Animas.a[kFilm].triggerAt[5], 0);
}

TEST_F(AnimaCommandTest, AnimaDelayMixingAndClearAnimaBuffer) {
  // Filled with a value other than zero so that the clearing shows.
  work_[0].fill(7);
  Script("ANIMADELAY LAMP 9 ANIMADELAY NONE 3 CLEARANIMABUFFER LAMP CLEARANIMABUFFER NONE", 4);
  EXPECT_EQ(Animas.a[kLamp].delay, 9);
  EXPECT_TRUE(std::all_of(work_[0].begin(), work_[0].end(), [](uint8_t b) { return b == 0; }));
  struct Row {
    const char* line;
    int16_t level, step;
    uint8_t fading, fadeOut;
  } rows[] = {
      {"MIXING 4", 0, 4, 1, 0},
      {"MIXING 0", 32, 0, 0, 1},
      {"MIXING -3", 32, -3, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // 17 is neither of the two start levels, so a MIXING that left the level alone would fail. A
    // positive step starts fading at once from 0; zero or a negative step sets 32 and leaves the
    // fade for the end.
    AnimaFilm.fadeLevel = 17;
    Script(r.line);
    EXPECT_EQ(AnimaFilm.fadeLevel, r.level);
    EXPECT_EQ(AnimaFilm.fadeStep, r.step);
    EXPECT_EQ(AnimaFilm.fading, r.fading);
    EXPECT_EQ(AnimaFilm.fadeOutAtEnd, r.fadeOut);
  }
}

}  // namespace
