// The areas file (.ACE) and the animation file (.ACI): names, occurrences and exits; the
// position tracks, frames, shadow lists and the buffers sized from the frames.
#include <string>
#include <vector>

#include "graphics/pictures.h"
#include "scene/scenefiles_fixture.h"
#include "shell/bytes.h"

namespace {

using AreasTest = SceneFilesTest;
using AnimasTest = SceneFilesTest;

TEST_F(AreasTest, NamesOccurrencesExitsAndTriangles) {
  // The file starts with the number of areas; each area is then a bracketed name, a triangle count
  // and six coordinates per triangle. NOBRACKETS yields an empty name but still takes slot 3, so
  // TO_OUT lands at index 4.
  Text("T.ACE",
       "5\r\n"
       "[DOOR] 1 1 2 3 4 5 6\r\n"
       "[UP] 2 10 20 30 40 50 60 -1 -2 -3 -4 -5 -6\r\n"
       "[DOOR] 0\r\n"
       "NOBRACKETS 0\r\n"
       "[TO_OUT] 0\r\n");
  Open();
  LoadAreas("T.ACE");
  // This is the index of the last area, not a count: five areas give 4, and an empty list is -1.
  ASSERT_EQ(SceneAreas.highest, 4);
  const char* names[] = {"DOOR", "UP", "DOOR", "", "TO_OUT"};
  // The occurrence number counts the earlier areas of the same name, so the second DOOR gets 1.
  const int16_t occurrences[] = {0, 0, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(SceneAreas.a[i].name, names[i]) << i;
    EXPECT_EQ(SceneAreas.a[i].occurrence, occurrences[i]) << i;
    EXPECT_EQ(SceneAreas.a[i].pointable, 1) << i;
    EXPECT_EQ(SceneAreas.a[i].enabled, 1) << i;
  }
  ASSERT_EQ(SceneAreas.exitCount, 2) << "an unnamed area must not match the empty exit slots";
  // Exits are held as area indices in file order: UP is area 1 and TO_OUT is area 4.
  EXPECT_EQ(SceneAreas.exits[0], 1);
  EXPECT_EQ(SceneAreas.exits[1], 4);
  ASSERT_EQ(SceneAreas.a[1].triangleCount, 2);
  const AreaTriangle& t = SceneAreas.a[1].t[1];
  EXPECT_EQ(std::vector<int16_t>({t.x0, t.y0, t.x1, t.y1, t.x2, t.y2}),
            std::vector<int16_t>({-1, -2, -3, -4, -5, -6}));
  EXPECT_EQ(SceneAreas.a[0].t[0].x2, 5);
}

TEST_F(AreasTest, MissingFileLeavesNone) {
  Text("OTHER.ACE", "1 [UP] 0");
  Open();
  // Leftovers of an earlier scene are planted here, so the checks pass only if the loader resets
  // both fields even when it finds no file.
  SceneAreas.highest = 7;
  SceneAreas.exitCount = 2;
  LoadAreas("T.ACE");
  EXPECT_EQ(SceneAreas.highest, -1);
  EXPECT_EQ(SceneAreas.exitCount, 0) << "no exit left over from the previous scene";
  EXPECT_TRUE(sceneHookCalls.empty()) << "a missing optional file is no I/O error";
}

// Written out byte by byte, scrambled by hand from
// "2\r\n[UP] 1 10 20 30 40 50 60\r\n[up] 0\r\n": the reader is not checked only against
// our own scrambler.
TEST_F(AreasTest, HandScrambledFile) {
  const std::vector<uint8_t> bytes = {
      0x38, 0x5D, 0x60, 0x0F, 0x15, 0x1A, 0x0D, 0x4A, 0x39, 0x4A, 0x39, 0x3A, 0x4A,
      0x38, 0x3A, 0x4A, 0x37, 0x3A, 0x4A, 0x36, 0x3A, 0x4A, 0x35, 0x3A, 0x4A, 0x34,
      0x3A, 0x5D, 0x60, 0x0F, 0xF5, 0xFA, 0x0D, 0x4A, 0x3A, 0x5D, 0x60};
  File("HAND.ACE", bytes);
  Open();
  LoadAreas("HAND.ACE");
  ASSERT_EQ(SceneAreas.highest, 1);
  EXPECT_STREQ(SceneAreas.a[0].name, "UP");
  EXPECT_STREQ(SceneAreas.a[1].name, "up") << ".ACE names are kept as written";
  EXPECT_EQ(SceneAreas.a[1].occurrence, 0) << "occurrences compare exactly";
  const AreaTriangle& t = SceneAreas.a[0].t[0];
  EXPECT_EQ(std::vector<int16_t>({t.x0, t.y0, t.x1, t.y1, t.x2, t.y2}),
            std::vector<int16_t>({10, 20, 30, 40, 50, 60}));
  ASSERT_EQ(SceneAreas.exitCount, 1) << "exit names compare exactly";
  EXPECT_EQ(SceneAreas.exits[0], 0);
}

// UPX and U catch a prefix comparison in either direction, lewo catches one that ignores case, and
// both the empty name and a null pointer must give false.
TEST(ExitAreaNames, ExactNonEmptyMatches) {
  struct Case {
    const char* name;
    bool exit;
  } cases[] = {{"LEWO", true}, {"PRAWO", true}, {"DOL", true},     {"TO_IN", true},
               {"UP", true},   {"TO_OUT", true}, {"", false},      {"lewo", false},
               {"UPX", false}, {"U", false},     {"WALKAREA", false}};
  for (const Case& c : cases) EXPECT_EQ(IsExitAreaName(c.name), c.exit) << '"' << c.name << '"';
  EXPECT_FALSE(IsExitAreaName(nullptr));
}

// ---------------------------------------------------------------- animations

TEST_F(AnimasTest, TracksFramesAndRecordFields) {
  int16_t e = AddElement("LAMP", 16, SmallPicture16());
  File("L1.BM", SmallPicture16(3, 1));  // 10 bytes: block of 12
  File("L2.BM", SmallPicture16(1, 1));
  // The number after the section name becomes bufferSize. Consecutive REC groups fill track 0,
  // then track 1; a REC that follows a frame starts at track 0 again. Each frame is a file name
  // with its dx and dy. [lamp] finds the element LAMP despite its case, while [OTHER] names no
  // element and so makes no animation.
  Text("T.ACI",
       "[lamp] 5\r\n"
       "REC -5 3 END REC -7 -8 END L1.BM 4 -6\r\n"
       "L2.BM 1 2\r\n"
       "REC 9 -10 END L1.BM 0 0\r\n"
       "[OTHER] 1 L2.BM 0 0\r\n");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  const Anima& a = Animas.a[0];
  EXPECT_STREQ(a.name, "LAMP");
  EXPECT_EQ(a.element, e);
  EXPECT_EQ(a.objectId, SceneElements.e[e].objectId);
  EXPECT_EQ(a.kind, 16);
  EXPECT_EQ(a.playMode, 3);
  EXPECT_EQ(a.tint, 0xFFFF);
  EXPECT_EQ(a.filmElement, 0);
  EXPECT_EQ(SceneElements.e[e].animated, 1);
  EXPECT_EQ(a.bufferSize, 5);
  EXPECT_EQ(a.workBufferBytes, 5u * 200 + 2);
  ASSERT_NE(a.workBuffer, nullptr);

  // A track's first value loses its sign; a later group appends to the same tracks.
  ASSERT_EQ(a.trackLength[0], 4);
  // The first group gives 5 (from -5) and 3, the group after L2.BM adds 9 and -10. The -10 is not
  // a first value, so it stays negative.
  EXPECT_EQ(std::vector<int16_t>(a.tracks[0].begin(), a.tracks[0].begin() + 4),
            std::vector<int16_t>({5, 3, 9, -10}));
  ASSERT_EQ(a.trackLength[1], 2);
  EXPECT_EQ(a.tracks[1][0], 7);
  EXPECT_EQ(a.tracks[1][1], -8);
  EXPECT_EQ(a.trackLength[2], 0);

  ASSERT_EQ(a.frameCount, 4) << "frame 0 is the element's own picture";
  EXPECT_EQ(a.frames[0], SceneElements.e[e].picture);
  EXPECT_EQ(a.dx[0], 0);
  EXPECT_EQ(a.dy[0], 0);
  EXPECT_EQ(a.dx[1], 4);
  EXPECT_EQ(a.dy[1], -6);
  EXPECT_EQ(a.dx[2], 1);
  EXPECT_EQ(a.dy[2], 2);
  // L1.BM has 4 header bytes and 3 x 1 pixels of 2 bytes, 10 in all, so its block is 10 / 2 x 2 +
  // 2 = 12.
  EXPECT_EQ(a.frameBytes[1], 12u) << "(size / 2) x 2 + 2";
  // The first word of a picture is its width, which tells L1.BM (3) from L2.BM (1).
  EXPECT_EQ(Le16(a.frames[1]), 3);
  EXPECT_EQ(Le16(a.frames[2]), 1);
}

TEST_F(AnimasTest, TrackOf299ValuesLoads) {
  AddElement("A", 16, SmallPicture16());
  File("F.BM", SmallPicture16());
  Text("T.ACI", "[A] 1 REC " + Repeat("7 ", 299) + "END F.BM 0 0");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  // The values fill indices 0 to 298. The last one is checked as well as the length, and the frame
  // count shows that reading went on correctly after END.
  EXPECT_EQ(Animas.a[0].trackLength[0], 299);
  EXPECT_EQ(Animas.a[0].tracks[0][298], 7);
  EXPECT_EQ(Animas.a[0].frameCount, 2);
}

TEST_F(AnimasTest, SectionsInElementOrderAndShadowsAfterThem) {
  AddElement("A", 16, SmallPicture16());
  AddElement("B", 16, SmallPicture16());
  AddElement("C", 16, SmallPicture16());
  File("F.BM", SmallPicture16());
  // The sections are deliberately out of order. Animations must follow the elements (A, then C,
  // with none for B), and shadows their own numbers. A shadow section is only dx and dy pairs, so
  // SHAD2's six values make three frames.
  Text("T.ACI",
       "[SHAD2] 5 6 7 8 9 10\r\n"
       "[C] 1 F.BM 0 0\r\n"
       "[SHAD0] -1 -2\r\n"
       "[A] 2 F.BM 0 0 F.BM 0 0\r\n"
       "[A] 3\r\n");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 2);
  EXPECT_STREQ(Animas.a[0].name, "A");
  EXPECT_EQ(Animas.a[0].element, 0);
  EXPECT_EQ(Animas.a[0].bufferSize, 2) << "only the first occurrence of a section counts";
  EXPECT_EQ(Animas.a[0].frameCount, 3);
  EXPECT_STREQ(Animas.a[1].name, "C");
  EXPECT_EQ(Animas.a[1].element, 2);
  EXPECT_EQ(SceneElements.e[1].animated, 0);

  ASSERT_EQ(Animas.shadowCount, 2);
  // Shadows share the array with the animations but lie past count, so a loop that stops at count
  // does not reach them.
  const Anima& s0 = Animas.a[Animas.count];
  const Anima& s2 = Animas.a[Animas.count + 1];
  EXPECT_STREQ(s0.name, "SHAD0");
  ASSERT_EQ(s0.frameCount, 1);
  EXPECT_EQ(s0.dx[0], -1);
  EXPECT_EQ(s0.dy[0], -2);
  EXPECT_STREQ(s2.name, "SHAD2");
  ASSERT_EQ(s2.frameCount, 3);
  EXPECT_EQ(s2.dx[2], 9);
  EXPECT_EQ(s2.dy[2], 10);
}

TEST_F(AnimasTest, WorkBufferHoldsTheLargestUnpackedFrame) {
  AddElement("BIG", 8, SmallPacked8(2, 2));
  File("SMALL.PBM", SmallPacked8(4, 4));
  File("LARGE.PBM", SmallPacked8(40, 30));  // packs to a few hundred bytes
  // The largest frame stands in the middle, so a buffer sized from only the first or the last
  // frame would be too small.
  Text("T.ACI", "[BIG] 1 SMALL.PBM 0 0 LARGE.PBM 0 0 SMALL.PBM 0 0");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  EXPECT_EQ(Animas.a[0].bufferSize, 1);
  // The section's 1 would give just 202 bytes; the 40 x 30 frame needs 260 + 1200 = 1460, and the
  // larger need wins.
  EXPECT_EQ(Animas.a[0].workBufferBytes, 260u + 40 * 30)
      << "1 x 200 + 2 bytes cannot hold the 40 x 30 frame unpacked";
  EXPECT_EQ(Animas.a[0].frameCount, 4);
  // The frame steps unpack into it: the largest frame must fit whole.
  const Anima& a = Animas.a[0];
  EXPECT_TRUE(UnpackPicture(a.frames[2], a.frameBytes[2], a.workBuffer, a.workBufferBytes));
}

// A hidden element's frames are packed masks: each unpacks into the work buffer, and the
// scene under the largest, a 16-bit picture of its size, is composed into the element's
// block.
TEST_F(AnimasTest, HiddenElementGrowsToItsLargestMask) {
  int16_t e = AddElement("CUP", 16, SmallPacked8(1, 1), 1);
  File("CUP1.PBM", SmallPacked8(100, 80));
  File("CUP2.PBM", SmallPacked8(3, 3));
  // A buffer size of 0 contributes next to nothing, so the work buffer's size must come from the
  // 100 x 80 mask: 260 + 8000 = 8260 bytes.
  Text("T.ACI", "[CUP] 0 CUP1.PBM 0 0 CUP2.PBM 0 0");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  // The composed picture takes a 4-byte header and 2 bytes per pixel, 16004 bytes for 100 x 80,
  // far more than the element's own 1 x 1 picture.
  EXPECT_GE(SceneElements.e[e].pictureBytes, 4u + 100 * 80 * 2);
  // Growing the block may move it, so a frame pointer taken beforehand would dangle.
  EXPECT_EQ(Animas.a[0].frames[0], SceneElements.e[e].picture) << "frame 0 follows the grown block";
  EXPECT_EQ(Animas.a[0].hiddenAtStart, 1);
  EXPECT_EQ(FrameFormOf(Animas.a[0]), AnimaFrameForm::Mask);
  EXPECT_EQ(Animas.a[0].workBufferBytes, 260u + 100 * 80);
  const Anima& a = Animas.a[0];
  EXPECT_TRUE(UnpackPicture(a.frames[1], a.frameBytes[1], a.workBuffer, a.workBufferBytes));
}


// A film element's picture is its film-element record; the frame steps draw a whole
// 16-bit frame of its stream into it.
int16_t AddFilmElement(const char* name) {
  FilmElementRecord& r = FilmElements.r[0];
  // The block is allocated only when the record has none; otherwise it is reused at its current
  // size, which an earlier load may have grown, and cleared below.
  if (!r.picture) {
    r.picture = static_cast<uint8_t*>(std::calloc(kFilmElementPlaceholderSize, 1));
    r.bytes = kFilmElementPlaceholderSize;
  }
  std::memset(r.picture, 0, r.bytes);
  StoreLe16(r.picture, 4);
  StoreLe16(r.picture + 2, 1);
  FilmElements.count = 1;
  int16_t i = SceneElements.count++;
  SceneElement& e = SceneElements.e[i];
  e = SceneElement{};
  // The slot was just reset to zero, so the byte that strncpy leaves untouched ends the name.
  std::strncpy(e.name, name, sizeof e.name - 1);
  e.kind = 16;
  e.filmElement = 1;
  // The element and the record point to one shared block, so whoever grows it must update the
  // pointer and the size in both.
  e.picture = r.picture;
  e.pictureBytes = r.bytes;
  return i;
}

TEST_F(AnimasTest, FilmElementGrowsToHoldAWholeFrame) {
  int16_t e = AddFilmElement("FLX01");
  File("FLX01.FLX", datakit::WriteFlxStream({.frameCount = {}, .width = 16, .height = 8}, {datakit::FlxEmptyChunk()}));
  Text("T.ACI", "[FLX01] 50 FLX01.FLX 0 0");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  const Anima& a = Animas.a[0];
  EXPECT_EQ(a.filmElement, 1);
  ASSERT_EQ(a.frameCount, 2);
  // The frame stays a stream rather than an unpacked picture: the word at offset 6 is the width it
  // was written with.
  EXPECT_EQ(Le16(a.frames[1] + 6), 16);
  // A whole 16 x 8 frame at 2 bytes per pixel takes 4 + 256 = 260 bytes, while the element began
  // as a 4 x 1 picture.
  EXPECT_GE(SceneElements.e[e].pictureBytes, 4u + 2 * 16 * 8);
  EXPECT_GE(FilmElements.r[0].bytes, 4u + 2 * 16 * 8) << "the record the element draws from";
  EXPECT_EQ(a.frames[0], SceneElements.e[e].picture);
  EXPECT_EQ(a.workBufferBytes, 50u * 200 + 2);
}

TEST_F(AnimasTest, FilmElementFrameThatIsNoStreamIsFatal) {
  AddFilmElement("FLX01");
  // Unlike a missing frame, which is skipped, a frame that is present but holds no stream ends the
  // load with exit code 1.
  File("FLX01.FLX", std::vector<uint8_t>(12, 0));
  Text("T.ACI", "[FLX01] 1 FLX01.FLX 0 0");
  Open();
  Outcome o = RunFatal([] { LoadAnimas("T.ACI"); });
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.printed, "Bad frame stream FLX01.FLX in T.ACI\n");
}

TEST_F(AnimasTest, MissingFrameIsLeftOutAfterTheHook) {
  AddElement("A", 16, SmallPicture16());
  File("F.BM", SmallPicture16(5, 1));
  Text("T.ACI", "[A] 1 GONE.BM 3 3 F.BM 1 1");
  Open();
  LoadAnimas("T.ACI");
  ASSERT_EQ(Animas.count, 1);
  // GONE.BM's offsets 3 3 are dropped together with it, so F.BM becomes frame 1 with its own
  // offset of 1.
  ASSERT_EQ(Animas.a[0].frameCount, 2);
  EXPECT_EQ(Le16(Animas.a[0].frames[1]), 5);
  EXPECT_EQ(Animas.a[0].dx[1], 1);
  ASSERT_FALSE(sceneHookCalls.empty());
  EXPECT_EQ(sceneHookCalls.back().name, "GONE.BM");
}

TEST_F(AnimasTest, ReloadAndMissingFileFreeThePrevious) {
  AddElement("A", 16, SmallPicture16());
  File("F.BM", SmallPicture16());
  Text("T.ACI", "[A] 1 F.BM 0 0 F.BM 0 0");
  Open();
  LoadAnimas("T.ACI");
  LoadAnimas("T.ACI");  // the first load's blocks must be released (the leak check sees it)
  ASSERT_EQ(Animas.count, 1);
  LoadAnimas("NONE.ACI");
  EXPECT_EQ(Animas.count, 0);
  EXPECT_EQ(Animas.shadowCount, 0);
  // The freed pointers must be nulled too, or a later load could free the same blocks twice.
  EXPECT_EQ(Animas.a[0].frames[1], nullptr);
  EXPECT_EQ(Animas.a[0].workBuffer, nullptr);
}

}  // namespace
