// The scene picture file and LoadScene: scroll limits, sections in any order with the first
// occurrence winning, values kept from the previous scene, the end-of-text rules, obstacle
// outlines, picture blocks by kind, film elements, every data limit ending with its message
// (animation frames among them), and the order of LoadScene's steps.
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "graphics/pictures.h"
#include "scene_fixture.h"
#include "script/gameloop.h"
#include "shell/bytes.h"

namespace {

using datakit::PakEntry;
using datakit::PakLayout;
using datakit::PakLayoutEntry;
using datakit::ScrambledTextEntry;
using Strings = std::vector<std::string>;

// Fills the whole picture with one colour, so these pictures serve where only size and header
// matter. The size_t keeps the product from being formed in int, and a 0 x 0 picture simply gets
// an empty pixel list.
std::vector<uint8_t> Picture16(uint16_t w, uint16_t h, uint16_t colour = 0x1234) {
  return datakit::WritePicture16(w, h, std::vector<uint16_t>(size_t{w} * h, colour));
}

// A w x h packed picture whose pixel bytes count up (even values), so unpacking shows.
std::vector<uint8_t> Packed(uint16_t w, uint16_t h) {
  // Pixel i holds the low byte of 2 * i, so the values repeat after 128 pixels. Pixel 33, for
  // example, is 66, which PicturesByKind looks for after unpacking.
  std::vector<uint8_t> pixels(size_t{w} * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 2) & 0xFE);
  datakit::Palette128 palette{};
  // Palette entries differ from one another, so a reader that picks the wrong entry is noticed:
  // entry 2 is 0x0802.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint16_t(0x0800 + i);
  return datakit::WritePackedPicture8(w, h, palette, pixels);
}

// A packed frame of `items` alternating literals (so the file is 260 + items bytes) whose
// header claims w x h.
std::vector<uint8_t> ClaimingFrame(size_t items, uint16_t w, uint16_t h) {
  // Neighbouring pixels always differ (0, 2, 0, 2), so no run can form and each item yields
  // exactly one pixel. The picture is written as items x 1 and only its header is replaced by the
  // claimed size.
  std::vector<uint8_t> pixels(items);
  for (size_t i = 0; i < items; ++i) pixels[i] = (i & 1) ? 2 : 0;
  datakit::PictureDamage claim;
  claim.width = w;
  claim.height = h;
  return datakit::WritePackedPicture8(uint16_t(items), 1, datakit::Palette128{}, pixels, claim);
}

// A film element's frame stream of 671 bytes (a palette, one delta frame of 115 pixels, an
// empty frame) whose header gives w x h.
std::vector<uint8_t> FilmStream(uint16_t w, uint16_t h) {
  // The delta data does not depend on w and h. Only the header changes between calls, so the file
  // stays equally small whatever picture size it asks for.
  const std::vector<uint8_t> frame = datakit::WriteDeltaFrame(0, {{0, std::vector<uint8_t>(115, 1)}});
  datakit::FlxHeader header;
  header.width = w;
  header.height = h;
  return datakit::WriteFlxStream(header, {datakit::FlxPaletteChunk({}), datakit::FlxDeltaChunk(frame),
                                          datakit::FlxEmptyChunk()});
}

PakLayout Pak(std::vector<PakLayoutEntry> entries) {
  PakLayout pak;
  pak.entries = std::move(entries);
  return pak;
}

// An entry of the .CCG: name, kind, place, scale, unused float, four corners.
std::string Entry(const std::string& name, int kind, int x = 0, int y = 0,
                  const std::string& corners = "0 0 0 0 0 0 0 0", const std::string& scale = "1.0") {
  // An entry is 14 words: name, kind, x, y, scale, one more float and eight corner numbers. The
  // default corners are all zero, which makes no obstacle, and the newline separates it from the
  // next entry when entries are joined.
  return name + " " + std::to_string(kind) + " " + std::to_string(x) + " " + std::to_string(y) +
         " " + scale + " 0.0 " + corners + "\n";
}

// Every table the .CCG fills, one record a line.
std::string Dump() {
  // Leaves out picture addresses and object numbers, which may differ between two loads of the
  // same scene. What remains can be compared as one string, and a mismatch shows the differing
  // record in the test output.
  std::ostringstream o;
  const SceneViewData& v = SceneView;
  // The cast prints the flag as a number; a uint8_t sent to a stream would come out as a
  // character.
  o << "view " << int(v.wide) << " " << v.sceneWidth << " " << v.startScroll << " "
    << v.minScroll << " " << v.maxScroll << "\n";
  const ScenePerspectiveData& p = ScenePerspective;
  o << "perspective " << p.first << " " << p.horizon << " " << p.baseY << " " << p.factor << "\n";
  for (int16_t i = 0; i < SceneElements.count; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    o << "element " << i << " " << e.name << " " << e.kind << " " << e.x << " " << e.y << " "
      << e.scale << " " << int(e.filmElement) << " " << int(e.hiddenAtStart) << " "
      << e.pictureBytes;
    for (const PathPoint& c : e.corner) o << " " << c.x << "," << c.y;
    o << "\n";
  }
  for (int16_t i = 0; i < SceneLights.count; ++i)
    o << "light " << SceneLights.p[size_t(i)].x << " " << SceneLights.p[size_t(i)].y << "\n";
  for (int16_t i = 0; i < WalkTriangles.count; ++i) {
    const WalkTriangle& t = WalkTriangles.t[size_t(i)];
    o << "triangle " << t.x0 << " " << t.y0 << " " << t.x1 << " " << t.y1 << " " << t.x2 << " "
      << t.y2 << " " << t.yMin << " " << t.yMax << "\n";
  }
  o << "colours";
  for (uint16_t c : SubtitleColours) o << " " << c;
  o << "\n";
  return o.str();
}

// How a call ended: code is the exit code, or -1 when the function returned normally, and out is
// what it printed meanwhile.
struct Fatal {
  int code;
  std::string out;
};

// Each test describes a scene as text, packs it with its pictures into SCENE.PHK and runs the
// reader on it. Parse stops after ParseSceneDescription, so it checks the tables alone; Load goes
// through LoadScene and so also creates the screen objects. Run wraps calls that may end the
// program.
class SceneLoaderTest : public SceneTest {
 protected:
  // An archive with the .CCG and the given files, opened as the scene archive.
  void Archive(const std::string& ccg, std::vector<PakLayoutEntry> files = {}) {
    // Tests call this repeatedly and the archive file has the same name each time, so the previous
    // one is closed before the file is written again.
    CloseAllPaks();
    files.insert(files.begin(), ScrambledTextEntry("SC001.CCG", ccg));
    OpenArchive(Pak(std::move(files)));
  }
  // The .CCG over a background TLO.BM (only read, so a thin one).
  void Parse(const std::string& ccg, std::vector<PakLayoutEntry> files = {}) {
    files.push_back(PakEntry("TLO.BM", Picture16(640, 2)));
    Archive(ccg, std::move(files));
    ParseSceneDescription("SC001.CCG");
  }
  void Load(const std::string& ccg, std::vector<PakLayoutEntry> files = {}) {
    // Full height here, unlike in Parse, because LoadScene makes this picture the background that
    // the renderer draws from.
    files.push_back(PakEntry("TLO.BM", Picture16(640, 480)));
    Archive(ccg, std::move(files));
    // A writable array, since LoadScene changes the name in place; a string literal could not be
    // passed.
    char name[] = "SC001.CCG";
    LoadScene(name);
  }
  static Fatal Run(const std::function<void()>& f) {
    // Output of earlier calls is dropped first, so out holds only what f printed. f runs in this
    // process, which is why tests can look at sceneHookCalls and the changed scene name
    // afterwards.
    fake::Stdout().clear();
    int code = ExitCodeOf(f);
    return {code, fake::Stdout()};
  }
};

// The limit is the picture's width less the 640 visible pixels, at most 376 and moved toward zero
// to a multiple of 4: 1000 gives 360, 1001 gives 361 and then 360, 1030 gives 390 and then 376.
// The start is capped at 376, lowered to a multiple of 4 and then held to the limit, but not below
// 0.
TEST_F(SceneLoaderTest, ScrollLimits) {
  struct Case {
    const char* background;  // the word after [grafiki], with the start word
    uint16_t width;          // of the background picture
    // 1 when a plus sign follows the background's name directly. Only then is the next word taken
    // as the start.
    uint8_t wide;
    // Depends on the plus sign alone: 1016 with it, even for a 598 pixel picture, and 640 without
    // it.
    int16_t sceneWidth;
    // Unsigned like the value in the file, so -4 becomes 65532 and ends at the upper cap, not at
    // 0.
    uint16_t start;
    // Signed, because a background narrower than 640 gives a negative limit: 600 - 640 = -40.
    int16_t max;
  } cases[] = {
      {"TLO.BM+ 380", 1016, 1, 1016, 376, 376},  // above 376: 376
      {"TLO.BM+ 101", 1016, 1, 1016, 100, 376},  // lowered to a multiple of 4
      {"TLO.BM+ 376", 1016, 1, 1016, 376, 376},
      {"TLO.BM+ -4", 1016, 1, 1016, 376, 376},   // unsigned: 65532
      {"TLO.BM+ 0", 1000, 1, 1016, 0, 360},
      {"TLO.BM+ 0", 1030, 1, 1016, 0, 376},
      {"TLO.BM+ 0", 1001, 1, 1016, 0, 360},
      {"TLO.BM+ 0", 640, 1, 1016, 0, 0},
      {"TLO.BM+ 0", 598, 1, 1016, 0, -40},       // -42 moves toward zero
      {"TLO.BM+ 200", 1000, 1, 1016, 200, 360},
      {"TLO.BM+ 376", 1000, 1, 1016, 360, 360},  // the view stays on the picture
      {"TLO.BM+ 100", 600, 1, 1016, 0, -40},
      {"TLO.BM+", 1016, 1, 1016, 0, 376},        // no start word: 0
      {"TLO.BM", 1016, 0, 640, 0, 376},          // not wide: never scrolls
      {"TLO.BM 380", 1016, 0, 640, 0, 376},      // the word is an entry name, not a start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.background) + " width " + std::to_string(c.width));
    Archive(std::string("[grafiki] ") + c.background,
            {PakEntry("TLO.BM", Picture16(c.width, 2))});
    // 999 is expected in no row, so a field that the parser leaves untouched fails its check. The
    // pending scroll request is set for the same reason and must be gone afterwards.
    SceneView.startScroll = 999;
    SceneView.maxScroll = 999;
    SceneView.minScroll = 999;
    PlayState.scrollRequest = 1;
    ParseSceneDescription("SC001.CCG");
    EXPECT_EQ(SceneView.wide, c.wide);
    EXPECT_EQ(SceneView.sceneWidth, c.sceneWidth);
    EXPECT_EQ(SceneView.startScroll, c.start);
    EXPECT_EQ(SceneView.maxScroll, c.max);
    EXPECT_EQ(SceneView.minScroll, 0);
    EXPECT_EQ(PlayState.scrollRequest.load(), 0);
    // A picture starts with its width as a 16-bit little-endian word, so this shows which file
    // reached the background buffer.
    EXPECT_EQ(Le16(SceneRegions.background), c.width) << "the background is read";
  }
}

// Only STOL.BM has a kind (16) that needs a picture file; kinds 7 and 5 load none. The lights are
// x y pairs up to the next section, while the walk area begins with its triangle count. The last
// colour, 65504, lies above 32767 and so has to be kept unsigned.
const char* kFullScene =
    "[grafiki] TLO.BM\n"
    "  STOL.BM 16 10 20 1.0 0.0 0 0 60 0 60 20 0 20\n"
    "  KRZESLO 7 30 40 0.5 0.25 1 2 3 4 5 6 7 8\n"
    "[elementy]\n"
    "  KLUCZ 5 320 380 0.75 0.0 0 0 0 0 0 0 0 0\n"
    "[perspektywa] 300 200 400 0.5\n"
    "[swiatlo] 10 20 30 40\n"
    "[obszar_chodu] 2 0 300 0 479 639 479 0 300 639 300 639 479\n"
    "[kolor_liter] 1 2 3 4 5 65504\n";

TEST_F(SceneLoaderTest, SectionsInAnyOrderAndTheFirstOccurrenceWins) {
  // The same picture goes into both archives, because Dump includes each element's picture size.
  const std::vector<uint8_t> stol = Picture16(4, 3);
  Parse(kFullScene, {PakEntry("STOL.BM", stol)});
  const std::string reference = Dump();
  // Spot checks, so that the comparison below is about something.
  ASSERT_EQ(SceneElements.count, 3);
  EXPECT_STREQ(SceneElements.e[2].name, "KLUCZ") << "[elementy] entries follow [grafiki]";
  EXPECT_EQ(ScenePerspective.horizon, 200);
  EXPECT_EQ(SceneLights.count, 2);
  EXPECT_EQ(WalkTriangles.count, 2);
  EXPECT_EQ(SubtitleColours[5], 65504);

  // Every section moved, written in mixed case, and each followed by a second copy that
  // must be ignored.
  const std::string permuted =
      "[Kolor_Liter] 1 2 3 4 5 65504\n"
      "[ELEMENTY]\n"
      "  klucz 5 320 380 0.75 0.0 0 0 0 0 0 0 0 0\n"
      "[obszar_chodu] 2 0 300 0 479 639 479 0 300 639 300 639 479\n"
      "[swiatlo] 10 20 30 40\n"
      "[grafiki] TLO.BM\n"
      "  stol.bm 16 10 20 1.0 0.0 0 0 60 0 60 20 0 20\n"
      "  KRZESLO 7 30 40 0.5 0.25 1 2 3 4 5 6 7 8\n"
      "[perspektywa] 300 200 400 0.5\n"
      "[grafiki] INNE.BM+ 100 X 16 0 0 1.0 0.0 0 0 0 0 0 0 0 0\n"
      "[elementy] Y 5 1 1 1.0 0.0 0 0 0 0 0 0 0 0\n"
      "[perspektywa] 1 2 3 4.0\n"
      "[swiatlo] 9 9\n"
      "[obszar_chodu] 1 0 0 0 1 1 1\n"
      "[kolor_liter] 9 9 9 9 9 9\n";
  // Sections a scene lacks keep their old values. Without this clearing, a moved section that the
  // parser failed to find would still show the first parse's values and the comparison would pass.
  // The view and the elements need no clearing, since every parse sets them anew.
  Renew(ScenePerspective);
  Renew(SceneLights);
  Renew(WalkTriangles);
  SubtitleColours = {};
  // Equal dumps also show that names are stored in upper case, as stol.bm and klucz are written in
  // lower case here. Had the second [grafiki] been used, the scene would have become wide.
  Parse(permuted, {PakEntry("STOL.BM", stol)});
  EXPECT_EQ(Dump(), reference);
}

TEST_F(SceneLoaderTest, AbsentSectionsKeepThePreviousScenesValues) {
  Parse(kFullScene, {PakEntry("STOL.BM", Picture16(4, 3))});
  // Copies, not references, since the next parse works on the same global tables.
  const ScenePerspectiveData perspective = ScenePerspective;
  const std::array<uint16_t, 6> colours = SubtitleColours;
  // Ranges spoiled on purpose: they are recomputed for every scene.
  WalkTriangles.t[0].yMin = WalkTriangles.t[0].yMax = 0;
  WalkTriangles.t[1].yMin = WalkTriangles.t[1].yMax = 0;

  // This scene has only [grafiki], so whatever the other tables hold afterwards was carried over
  // from kFullScene.
  Parse("[grafiki] TLO.BM A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 0");
  ASSERT_EQ(SceneElements.count, 1) << "elements are never kept";
  EXPECT_STREQ(SceneElements.e[0].name, "A");
  EXPECT_EQ(ScenePerspective.first, perspective.first);
  EXPECT_EQ(ScenePerspective.horizon, perspective.horizon);
  EXPECT_EQ(ScenePerspective.baseY, perspective.baseY);
  EXPECT_EQ(ScenePerspective.factor, perspective.factor);
  ASSERT_EQ(SceneLights.count, 2);
  EXPECT_EQ(SceneLights.p[1].x, 30);
  EXPECT_EQ(SceneLights.p[1].y, 40);
  ASSERT_EQ(WalkTriangles.count, 2);
  // The corners of this triangle have y 300, 479 and 479, hence the range 300 to 479. It can only
  // come from recomputing, because both ends were just set to 0.
  EXPECT_EQ(WalkTriangles.t[0].yMin, 300);
  EXPECT_EQ(WalkTriangles.t[0].yMax, 479);
  EXPECT_EQ(WalkTriangles.t[1].yMin, 300);
  EXPECT_EQ(WalkTriangles.t[1].yMax, 479);
  EXPECT_EQ(SubtitleColours, colours);

  // A count the text does not hold: the missing triangles are empty, not the last scene's.
  Parse("[grafiki] TLO.BM [obszar_chodu] 2 1 2 3 4 5 6");
  ASSERT_EQ(WalkTriangles.count, 2);
  EXPECT_EQ(WalkTriangles.t[0].y2, 6);
  EXPECT_EQ(WalkTriangles.t[1].x1, 0);
  EXPECT_EQ(WalkTriangles.t[1].yMax, 0);

  // A present but empty [swiatlo] empties the lights.
  Parse("[grafiki] TLO.BM [swiatlo] [kolor_liter] 7 7 7 7 7 7");
  EXPECT_EQ(SceneLights.count, 0);
  EXPECT_EQ(SubtitleColours[0], 7);
}

// An entry counts as soon as its name is followed by at least one more word; a name that is the
// very last word is dropped. Entries of [grafiki] come before those of [elementy] whatever their
// order in the text, as the row expecting A before B shows.
TEST_F(SceneLoaderTest, TheEndOfTheText) {
  struct Case {
    std::string ccg;
    Strings names;
  } cases[] = {
      {"[grafiki] TLO.BM A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 9", {"A"}},  // last entry counts
      {"[grafiki] TLO.BM A 7 1 2", {"A"}},                          // cut short: still one
      {"[grafiki] TLO.BM A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 0 B", {"A"}},  // lone last name
      {"[grafiki] TLO.BM [elementy] A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 0 B", {"A"}},
      {"[grafiki] TLO.BM [elementy] A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 0", {"A"}},
      {"[grafiki] TLO.BM A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 0 [elementy]", {"A"}},
      {"[elementy] B 7 0 0 1.0 0.0 0 0 0 0 0 0 0 0 [grafiki] TLO.BM A 7", {"A", "B"}},
      {"[grafiki] TLO.BM", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ccg);
    Parse(c.ccg);
    Strings names;
    for (int16_t i = 0; i < SceneElements.count; ++i) names.push_back(SceneElements.e[size_t(i)].name);
    EXPECT_EQ(names, c.names);
  }
  Parse("[grafiki] TLO.BM A 7 1 2 1.0 0.0 0 0 0 0 0 0 0 9");
  EXPECT_EQ(SceneElements.e[0].corner[3].y, 9);
  // Order matters: the parse before this one left 9 in the same element slot, so a 0 below proves
  // that the slot was cleared before the shortened entry was read.
  Parse("[grafiki] TLO.BM A 7 1 2");
  EXPECT_EQ(SceneElements.e[0].x, 1);
  EXPECT_EQ(SceneElements.e[0].y, 2);
  EXPECT_EQ(SceneElements.e[0].corner[3].y, 0) << "words the text lacks are not an earlier entry's";
}

TEST_F(SceneLoaderTest, MissingOrEmptySceneFilesEndTheProgram) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string message;
  };
  auto plain = [](const char* text) { return datakit::ScrambleText(text); };
  // Three texts lack a usable [grafiki]: nothing after it, only white space after it, or a section
  // name one letter short. The fourth file has no bytes at all and is refused for its length
  // before any section is looked for.
  for (const Case& c : {Case{plain("[grafiki]"), "NO [graphisc] SECTION SC001.CCG\n"},
                        Case{plain("[grafiki]   \n"), "NO [graphisc] SECTION SC001.CCG\n"},
                        Case{plain("[elementy] A 7 [GRAFIK]"), "NO [graphisc] SECTION SC001.CCG\n"},
                        Case{{}, "Error dlugosci: SC001.CCG \n"}}) {
    SCOPED_TRACE(c.message);
    CloseAllPaks();
    // The bytes are scrambled already where they need to be, so they go in through PakEntry;
    // ScrambledTextEntry would scramble them a second time.
    OpenArchive(Pak({PakEntry("SC001.CCG", c.bytes)}));
    Fatal f = Run([] { ParseSceneDescription("SC001.CCG"); });
    EXPECT_EQ(f.code, 1);
    EXPECT_EQ(f.out, c.message);
  }
  // Not in the archive: the hook is told, and when it gives up nothing can be read.
  CloseAllPaks();
  // The archive opens and holds a scene text, only under another name, so the failure comes from
  // the look-up and not from the archive.
  OpenArchive(Pak({PakEntry("OTHER.CCG", plain("[grafiki] TLO.BM"))}));
  Fatal f = Run([] { ParseSceneDescription("SC001.CCG"); });
  EXPECT_EQ(f.code, 1);
  EXPECT_EQ(f.out, "Error dlugosci: SC001.CCG \n");
  ASSERT_FALSE(sceneHookCalls.empty());
  EXPECT_EQ(sceneHookCalls[0].name, "SC001.CCG");
}

// The bytes do not come from datakit's ScrambleText. The other tests use that writer, and a
// mistake made alike in the writer and the reader would go unnoticed there.
TEST_F(SceneLoaderTest, HandWrittenScrambledText) {
  // "[grafiki] T.BM\nA.BM 7 5 6 0.5 0 1 2 3 4 5 6 7 8", each byte inverted, then 0x6B added.
  const std::vector<uint8_t> ccg = {
      0x0F, 0x03, 0xF8, 0x09, 0x04, 0x01, 0xFF, 0x01, 0x0D, 0x4A, 0x16, 0x3C, 0x28, 0x1D, 0x60, 0x29,
      0x3C, 0x28, 0x1D, 0x4A, 0x33, 0x4A, 0x35, 0x4A, 0x34, 0x4A, 0x3A, 0x3C, 0x35, 0x4A, 0x3A, 0x4A,
      0x39, 0x4A, 0x38, 0x4A, 0x37, 0x4A, 0x36, 0x4A, 0x35, 0x4A, 0x34, 0x4A, 0x33, 0x4A, 0x32};
  OpenArchive(Pak({PakEntry("SC001.CCG", ccg), PakEntry("T.BM", Picture16(640, 480))}));
  ParseSceneDescription("SC001.CCG");
  ASSERT_EQ(SceneElements.count, 1);
  const SceneElement& e = SceneElements.e[0];
  EXPECT_STREQ(e.name, "A.BM");
  EXPECT_EQ(e.kind, 7);
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(e.y, 6);
  EXPECT_FLOAT_EQ(e.scale, 0.5f);
  EXPECT_EQ(e.picture, nullptr) << "a kind other than 8, -8 and 16 has no picture";
  EXPECT_EQ(e.corner[0].x, 1);
  EXPECT_EQ(e.corner[3].y, 8);
  EXPECT_EQ(Le16(SceneRegions.background), 640);
}

// The three turns at corners 1, 2 and 3 must all be clockwise as seen on the screen, where y grows
// downward. The turn at corner 0 is left out, so the dart still counts as an obstacle although it
// is concave there.
TEST_F(SceneLoaderTest, ObstacleOutlines) {
  struct Case {
    const char* corners;
    uint8_t obstacle;
    // Only obstacles are nudged. The values follow from taking corners 1, 2, 3 and then 0, each
    // against the already nudged corner before it: an equal x adds 1 to x, an equal y adds 1 to y.
    // For the first row corner 1 becomes 60,1, corner 2 becomes 61,20, corner 3 becomes 0,21 and
    // corner 0 becomes 1,0.
    std::array<PathPoint, 4> after;  // after the nudge
    // Where the lines through corners 0-2 and 1-3 cross, worked out from the corners before the
    // nudge and cut toward zero; 0,0 if they are parallel. The dart's lines cross at x = -10/14,
    // which becomes 0. Outlines that are no obstacle get a centre too.
    int16_t cx, cy;
    const char* what;
  } cases[] = {
      {"0 0 60 0 60 20 0 20", 1, {{{1, 0}, {60, 1}, {61, 20}, {0, 21}}}, 30, 10, "clockwise"},
      {"0 0 0 20 60 20 60 0", 0, {{{0, 0}, {0, 20}, {60, 20}, {60, 0}}}, 30, 10, "anticlockwise"},
      {"0 0 0 0 0 0 0 0", 0, {}, 0, 0, "all zero: parallel diagonals"},
      {"0 0 10 0 10 10 -5 -1", 1, {{{0, 0}, {10, 1}, {11, 10}, {-5, -1}}}, 0, 0,
       "a dart: the turn into corner 0 is not asked"},
      {"0 0 10 10 20 20 30 30", 0, {{{0, 0}, {10, 10}, {20, 20}, {30, 30}}}, 0, 0,
       "on one line: parallel"},
      // Concave outlines: one turn of the three asked goes the other way.
      {"0 0 60 0 60 30 40 10", 0, {{{0, 0}, {60, 0}, {60, 30}, {40, 10}}}, 30, 15,
       "the first two turns agree, the third does not"},
      {"0 0 60 0 30 20 0 60", 0, {{{0, 0}, {60, 0}, {30, 20}, {0, 60}}}, 36, 24,
       "the first and third turns agree, the second does not"},
      {"-32768 -32768 32767 -32768 32767 32767 -32768 32767", 1,
       {{{-32768, -32767}, {32767, -32767}, {-32768, 32767}, {-32767, -32768}}}, 0, 0,
       "the widest outline: no overflow, and the nudge wraps as 16 bits do"},
  };
  std::string ccg = "[grafiki] TLO.BM\n";
  // Kind 7 needs no picture file. Corners are relative to the element's place, so at 100,200 the
  // first outline covers the screen around 130,210.
  for (size_t i = 0; i < std::size(cases); ++i)
    ccg += Entry("E" + std::to_string(i), 7, 100, 200, cases[i].corners);
  ccg += Entry("FLX01", 16, 0, 0, "0 0 60 0 60 20 0 20");  // clockwise, but a film element
  Load(ccg);
  ASSERT_EQ(SceneElements.count, int16_t(std::size(cases) + 1));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const SceneElement& e = SceneElements.e[i];
    EXPECT_EQ(e.obstacle, c.obstacle);
    EXPECT_EQ(e.centreX, c.cx);
    EXPECT_EQ(e.centreY, c.cy);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(e.corner[k].x, c.after[k].x) << k;
      EXPECT_EQ(e.corner[k].y, c.after[k].y) << k;
    }
  }
  // Its outline would pass as an obstacle, as the first row shows. The film element is exempt, and
  // its corners are set to zero.
  const SceneElement& film = SceneElements.e[std::size(cases)];
  EXPECT_EQ(film.filmElement, 1);
  EXPECT_EQ(film.obstacle, 0);
  for (const PathPoint& p : film.corner) EXPECT_TRUE(p.x == 0 && p.y == 0);
  // The route planner sees the obstacles through the element table.
  int16_t index = -1;
  // 130,210 less the place 100,200 is 30,10, the middle of outline 0. Outline 1 covers the same
  // area but is no obstacle, so it must not be the one reported.
  EXPECT_TRUE(FindObstacleAt(130, 210, &index));
  EXPECT_EQ(index, 0);
}

// Kinds 8 and -8 read packed pictures and kind 16 reads plain ones, while other kinds read
// nothing. The odd sizes, such as 21 x 15, bring out how the block sizes are rounded.
TEST_F(SceneLoaderTest, PicturesByKind) {
  const std::vector<uint8_t> stol = Packed(30, 7), maska = Packed(21, 15), klucz = Picture16(5, 3);
  Parse("[grafiki] TLO.BM\n" + Entry("STOL.PBM", 8, 1, 2, "0 0 0 0 0 0 0 0", "0.8") +
            Entry("MASKA.PBM", -8) + Entry("KLUCZ.BM", 16) + Entry("BIG.PBM", 8, 0, 0,
            "0 0 0 0 0 0 0 0", "16.0") + Entry("NIC", 3),
        {PakEntry("STOL.PBM", stol), PakEntry("MASKA.PBM", maska), PakEntry("KLUCZ.BM", klucz),
         PakEntry("BIG.PBM", Packed(40, 30))});
  ASSERT_EQ(SceneElements.count, 5);
  const SceneElement &s = SceneElements.e[0], &m = SceneElements.e[1], &k = SceneElements.e[2],
                     &b = SceneElements.e[3], &n = SceneElements.e[4];

  EXPECT_EQ(s.kind, 8);
  EXPECT_EQ(s.hiddenAtStart, 0);
  // The 30 x 7 pixels take 210 bytes, already even, so the block is 210 + 268 = 478 bytes.
  EXPECT_EQ(s.pictureBytes, 30u * 7 / 2 * 2 + 268);
  ASSERT_NE(s.picture, nullptr);
  ::Picture8 view;
  ASSERT_TRUE(ReadPicture8(s.picture, s.pictureBytes, view)) << "kept unpacked";
  EXPECT_EQ(view.Width, 30);
  EXPECT_EQ(view.Height, 7);
  // Column 3 of row 1 is pixel 1 * 30 + 3 = 33, whose value in Packed is 66.
  EXPECT_EQ(view.PixelByte(3, 1), uint8_t((33 * 2) & 0xFE));
  // The argument is a byte offset into the palette: offset 4 is entry 2, hence 0x0802.
  EXPECT_EQ(view.PaletteColour(4), 0x0802);

  EXPECT_EQ(m.kind, 16) << "kind -8 is stored as 16";
  EXPECT_EQ(m.hiddenAtStart, 1);
  EXPECT_EQ(m.pictureBytes, Picture16Bytes(21, 15)) << "drawn as 16-bit pixels, so it holds them";
  // Width 21 and height 15 as little-endian words. The block must carry a picture header of its
  // own, since it no longer has the layout of the file.
  EXPECT_EQ(std::memcmp(m.picture, "\x15\0\x0f\0", 4), 0);

  EXPECT_EQ(k.kind, 16);
  // The file size rounded down to an even number, plus 2 bytes, so the block is larger than the
  // file.
  EXPECT_EQ(k.pictureBytes, klucz.size() / 2 * 2 + 2);
  EXPECT_EQ(std::memcmp(k.picture, klucz.data(), klucz.size()), 0) << "read whole";

  EXPECT_EQ(b.kind, 8);
  EXPECT_GE(b.pictureBytes, Picture16Bytes(40, 30)) << "scale 16.0 makes the renderer draw 16-bit";

  EXPECT_EQ(n.picture, nullptr);
  EXPECT_EQ(n.pictureBytes, 0u);
  // The loop runs over copies of the elements, but the copied pointers still lead to the real
  // blocks. Writing the last byte shows that pictureBytes does not promise more than was
  // allocated.
  for (const SceneElement& e : {s, m, k, b})
    if (e.picture) e.picture[e.pictureBytes - 1] = 0;  // the whole block is there (ASan)
}

TEST_F(SceneLoaderTest, EveryElementDrawsInsideItsBlock) {
  // Shown as the scene's first redraw shows them, each object reads only its own block.
  Load("[grafiki] TLO.BM\n" + Entry("FLX01", 16, 10, 10) + Entry("STOL.PBM", 8, 100, 100) +
           Entry("MASKA.PBM", -8, 200, 100) + Entry("KLUCZ.BM", 16, 300, 100) +
           Entry("BIG.PBM", 8, 400, 100, "0 0 0 0 0 0 0 0", "16.0") + Entry("NIC", 3, 500, 100),
       {PakEntry("STOL.PBM", Packed(30, 7)), PakEntry("MASKA.PBM", Packed(33, 30)),
        PakEntry("KLUCZ.BM", Picture16(5, 3)), PakEntry("BIG.PBM", Packed(40, 30))});
  ASSERT_EQ(SceneElements.count, 6);
  for (int16_t i = 0; i < SceneElements.count; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    // Kind 16 pictures are shown with kKeepScale instead of the scale in the entry. The call draws
    // from the element's block, so a block too small for its kind is read past its end here.
    MoveSprite(e.objectId, e.x, e.y, e.picture, e.kind == 16 ? kKeepScale : e.scale);
  }
  // No value is compared: the test passes if the drawing gets through, and a read outside a block
  // becomes visible through the address sanitizer.
  SUCCEED();
}

TEST_F(SceneLoaderTest, FilmElements) {
  // flx02 is in lower case and must be recognised as well. FLX03 is the only one with a file in
  // the archive, because in [elementy] the name has no special meaning.
  Load("[grafiki] TLO.BM\n" + Entry("FLX01", 16, 5, 6, "1 2 3 4 5 6 7 8") + Entry("flx02", 16) +
           "[elementy]\n" + Entry("FLX03", 16),
       {PakEntry("FLX03", Picture16(2, 2))});
  ASSERT_EQ(SceneElements.count, 3);
  // The header of a 16-bit picture 4 wide and 1 high. Array bytes beyond the four listed are zero,
  // so the comparison also asks for blank pixels.
  const uint8_t placeholder[kFilmElementPlaceholderSize] = {4, 0, 1, 0};
  for (int i = 0; i < 2; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.filmElement, 1);
    EXPECT_EQ(e.picture, FilmElements.r[size_t(i)].picture) << "record n for the n-th";
    ASSERT_GE(e.pictureBytes, kFilmElementPlaceholderSize);
    EXPECT_EQ(std::memcmp(e.picture, placeholder, sizeof placeholder), 0);
    for (const PathPoint& p : e.corner) EXPECT_TRUE(p.x == 0 && p.y == 0);
  }
  EXPECT_EQ(SceneElements.e[0].x, 5) << "the rest of the entry is read as usual";
  EXPECT_EQ(FilmElements.count, 2);
  EXPECT_EQ(SceneElements.e[2].filmElement, 0) << "[elementy] reads FLX names as pictures";
  EXPECT_EQ(SceneElements.e[2].pictureBytes, 2 + Picture16(2, 2).size() / 2 * 2);
  // A film element gets its picture from the records, so neither name may show up in any traced
  // request.
  for (const std::string& e : platform::TraceLog())
    EXPECT_TRUE(e.find("FLX01") == std::string::npos && e.find("FLX02") == std::string::npos) << e;

  // A film grows the record and draws into it; the next scene's film element shows none of it,
  // and freeing the element pictures leaves the records alone.
  ASSERT_TRUE(GrowElementPicture(0, 4 + 2 * 64 * 48));
  const SceneElement& grown = SceneElements.e[0];
  EXPECT_EQ(grown.pictureBytes, uint32_t(4 + 2 * 64 * 48));
  // The element and its film record point at one block. Growing may move it, so both pointers, and
  // that of the screen object below, have to change together.
  EXPECT_EQ(FilmElements.r[0].picture, grown.picture);
  EXPECT_EQ(std::memcmp(grown.picture, placeholder, sizeof placeholder), 0) << "contents kept";
  EXPECT_EQ(grown.picture[4 + 2 * 64 * 48 - 1], 0) << "the new part zeroed";
  const int16_t object = FindSprite(grown.objectId);
  ASSERT_GE(object, 0);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(object)].Image, grown.picture)
      << "the screen object follows the block";
  // Leaves a pattern over the header and all the pixels, so the check after the next load can tell
  // a renewed placeholder from leftovers.
  std::memset(grown.picture, 0x55, 4 + 2 * 64 * 48);
  // The old scene's screen objects go first, as the next LoadScene adds its own.
  DestroySceneObjects();
  Load("[grafiki] TLO.BM\n" + Entry("FLX09", 16));
  ASSERT_EQ(SceneElements.count, 1);
  EXPECT_EQ(SceneElements.e[0].picture, FilmElements.r[0].picture);
  EXPECT_EQ(std::memcmp(SceneElements.e[0].picture, placeholder, sizeof placeholder), 0);
  // Frees only pictures that belong to elements. Film blocks belong to the records, so the write
  // on the following line must still hit live memory.
  FreeSceneElementPictures();
  FilmElements.r[0].picture[FilmElements.r[0].bytes - 1] = 1;  // still there (ASan)
}

TEST_F(SceneLoaderTest, GrowingAHiddenElementsPicture) {
  // Element 0 has no picture and element 1 is not a film element, so this covers growing a block
  // that the element itself owns.
  Load("[grafiki] TLO.BM\n" + Entry("A", 7) + Entry("MASKA.PBM", -8),
       {PakEntry("MASKA.PBM", Packed(10, 4))});
  ASSERT_EQ(SceneElements.count, 2);
  SceneElement& m = SceneElements.e[1];
  const uint32_t before = m.pictureBytes;
  // A copy made before growing, since the old block may be gone afterwards. m is a reference into
  // the element table and therefore shows the new address.
  std::vector<uint8_t> kept(m.picture, m.picture + before);
  // A smaller request succeeds and changes nothing, so a block does not shrink.
  EXPECT_TRUE(GrowElementPicture(1, before - 10)) << "already large enough";
  EXPECT_EQ(m.pictureBytes, before);
  ASSERT_TRUE(GrowElementPicture(1, before + 1000));
  EXPECT_EQ(m.pictureBytes, before + 1000);
  EXPECT_EQ(std::vector<uint8_t>(m.picture, m.picture + before), kept);
  EXPECT_EQ(m.picture[before + 999], 0);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(FindSprite(m.objectId))].Image, m.picture);
  // Two elements mean that indexes 0 and 1 are valid; the first index past them and a negative one
  // are refused, not looked up.
  EXPECT_FALSE(GrowElementPicture(2, 100)) << "past the count";
  EXPECT_FALSE(GrowElementPicture(-1, 100));
}

TEST_F(SceneLoaderTest, ElementAndBackgroundFilesTheArchiveGaveUpOn) {
  // Byte 4 is the first one after the width and height words, so it belongs to the first pixel. It
  // must read 0 once the missing background has been replaced by black.
  SceneRegions.background[4] = 0x77;  // an earlier scene's background
  // Uses Archive and not Parse, as no background is to be found. The plus sign is not part of the
  // name, so the hook hears of GONE.BM.
  Archive("[grafiki] GONE.BM+ 0\n" + Entry("STOL.PBM", 8) + Entry("KLUCZ.BM", 16));
  // Called without Run, because a missing picture does not end the program as a missing .CCG does:
  // the element keeps a null picture and parsing goes on.
  ParseSceneDescription("SC001.CCG");
  Strings told;
  for (const SceneHookCall& c : sceneHookCalls) told.push_back(c.name);
  EXPECT_NE(std::find(told.begin(), told.end(), "GONE.BM"), told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), "STOL.PBM"), told.end());
  EXPECT_NE(std::find(told.begin(), told.end(), "KLUCZ.BM"), told.end());
  ASSERT_EQ(SceneElements.count, 2);
  EXPECT_EQ(SceneElements.e[0].picture, nullptr);
  EXPECT_EQ(SceneElements.e[1].picture, nullptr);
  // A black background as wide as the scene.
  EXPECT_EQ(Le16(SceneRegions.background), 1016);
  EXPECT_EQ(Le16(SceneRegions.background + 2), 480);
  EXPECT_EQ(SceneRegions.background[4], 0);
  EXPECT_EQ(SceneView.maxScroll, 376);
}

// Limits are tested in pairs where possible: the largest accepted value, expected to load, and the
// next one, expected to end the program with its message. Damaged pictures follow, and then
// animation frames.
TEST_F(SceneLoaderTest, DataLimitsEndTheProgram) {
  auto entries = [](int n, const std::string& prefix, int kind) {
    std::string s;
    for (int i = 0; i < n; ++i) s += Entry(prefix + std::to_string(i), kind);
    return s;
  };
  auto lights = [](int n) {
    std::string s = "[swiatlo]";
    for (int i = 0; i < n; ++i) s += " 1 2";
    return s;
  };
  // The announced count and the number of triangles written out are separate, so a count of 30000
  // can be tried with none behind it. It must be refused on the count alone.
  auto floor = [](int n, int given) {
    std::string s = "[obszar_chodu] " + std::to_string(n);
    for (int i = 0; i < given; ++i) s += " 0 300 0 479 639 479";
    return s;
  };
  // The header gives an ordinary 1016 x 480, so only the length of the file, 2 bytes over the
  // buffer, can be the reason for the refusal.
  std::vector<uint8_t> bigBackground(kSceneBackgroundSize + 2, 0);
  datakit::SetLe16At(bigBackground, 0, 1016);
  datakit::SetLe16At(bigBackground, 2, 480);
  std::vector<uint8_t> bigPacked = Packed(2, 2);
  // Zero bytes pad a valid small picture to one byte more than the staging buffer holds.
  bigPacked.resize(kStagingBufferSize + 1, 0);
  std::vector<uint8_t> overPromised = Packed(16, 16);  // 256 bytes of items: 32,640 pixels at most
  datakit::SetLe16At(overPromised, 0, 60000);
  datakit::SetLe16At(overPromised, 2, 60000);
  std::vector<uint8_t> shortPacked = Packed(16, 16);
  shortPacked.resize(shortPacked.size() - 2);
  // The header claims 5 rows while the file holds the pixels of 4, so the last row would be read
  // from beyond the data.
  datakit::PictureDamage tall;
  tall.height = 5;
  std::vector<uint8_t> tallBackground = datakit::WritePicture16(4, 4, std::vector<uint16_t>(16), tall);
  std::vector<uint8_t> shortFixed = Picture16(8, 8);
  shortFixed.pop_back();

  struct Case {
    std::string ccg;
    std::vector<PakLayoutEntry> files;
    std::string message;  // empty: loads
  };
  const std::string g = "[grafiki] TLO.BM\n";
  std::vector<Case> cases;
  cases.push_back({g + entries(60, "E", 7), {}, ""});
  cases.push_back({g + entries(61, "E", 7), {}, "Too many elements in SC001.CCG\n"});
  // Neither section goes over the limit by itself, but 30 + 31 = 61 does: the 60 places are shared
  // by [grafiki] and [elementy].
  cases.push_back({g + entries(30, "G", 7) + "[elementy] " + entries(31, "E", 7), {},
                   "Too many elements in SC001.CCG\n"});
  cases.push_back({g + entries(10, "FLX", 16), {}, ""});
  cases.push_back({g + entries(11, "FLX", 16), {}, "Too many film elements in SC001.CCG\n"});
  cases.push_back({g + lights(15), {}, ""});
  cases.push_back({g + lights(16), {}, "Too many lights in SC001.CCG\n"});
  cases.push_back({g + floor(100, 100), {}, ""});
  cases.push_back({g + floor(101, 101), {}, "Too many walk triangles in SC001.CCG\n"});
  cases.push_back({g + floor(30000, 0), {}, "Too many walk triangles in SC001.CCG\n"});
  // 13 characters with the dot are accepted and 14 are not. Kind 7 asks for no file, so nothing
  // but the name's length is tested.
  cases.push_back({g + Entry("ABCDEFGHI.PBM", 7), {}, ""});
  cases.push_back({g + Entry("ABCDEFGHIJ.PBM", 7), {}, "Name too long in SC001.CCG: ABCDEFGHIJ.PBM\n"});
  cases.push_back({"[grafiki] BIG.BM", {PakEntry("BIG.BM", bigBackground)},
                   "Background too large: BIG.BM in SC001.CCG\n"});
  cases.push_back({"[grafiki] BAD.BM",
                   {PakEntry("BAD.BM", tallBackground)},
                   "Bad background BAD.BM in SC001.CCG\n"});
  cases.push_back({"[grafiki] BAD.BM", {PakEntry("BAD.BM", Picture16(0, 0))},
                   "Bad background BAD.BM in SC001.CCG\n"});
  cases.push_back({g + Entry("BIG.PBM", 8), {PakEntry("BIG.PBM", bigPacked)},
                   "Picture too large: BIG.PBM in SC001.CCG\n"});
  cases.push_back({g + Entry("BIG.PBM", -8), {PakEntry("BIG.PBM", bigPacked)},
                   "Picture too large: BIG.PBM in SC001.CCG\n"});
  cases.push_back({g + Entry("MANY.PBM", -8), {PakEntry("MANY.PBM", overPromised)},
                   "Bad picture MANY.PBM in SC001.CCG\n"});
  cases.push_back({g + Entry("CUT.PBM", 8), {PakEntry("CUT.PBM", shortPacked)},
                   "Bad picture CUT.PBM in SC001.CCG\n"});
  cases.push_back({g + Entry("ZERO.PBM", 8), {PakEntry("ZERO.PBM", Packed(0, 5))},
                   "Bad picture ZERO.PBM in SC001.CCG\n"});
  cases.push_back({g + Entry("CUT.BM", 16), {PakEntry("CUT.BM", shortFixed)},
                   "Bad picture CUT.BM in SC001.CCG\n"});
  // Animation frames, in files as small as the ones that were measured asking for
  // gigabytes: a packed frame may not claim more pixels than its items give (as an
  // element's picture), a film element's stream must fit the composition picture.
  ASSERT_EQ(ClaimingFrame(330, 52655, 13584).size(), 590u);
  ASSERT_EQ(ClaimingFrame(314, 65340, 65535).size(), 574u);
  ASSERT_EQ(FilmStream(17160, 25360).size(), 671u);
  const std::string animated = g + Entry("LAMPA.PBM", 8) + Entry("FLX01", 16);
  auto frame = [&](std::vector<uint8_t> bytes) {
    return std::vector<PakLayoutEntry>{PakEntry("LAMPA.PBM", Packed(4, 4)),
                                       ScrambledTextEntry("SC001.ACI", "[LAMPA.PBM] 1 F.PBM 0 0"),
                                       PakEntry("F.PBM", std::move(bytes))};
  };
  // LAMPA.PBM is not supplied here. The hook gives up on it and the element stays without a
  // picture, which is not fatal, so the expected message can come only from the stream.
  auto stream = [&](uint16_t w, uint16_t h) {
    return std::vector<PakLayoutEntry>{ScrambledTextEntry("SC001.ACI", "[FLX01] 1 FLX01.FLX 0 0"),
                                       PakEntry("FLX01.FLX", FilmStream(w, h))};
  };
  cases.push_back({animated, frame(ClaimingFrame(330, 52655, 13584)), "Bad picture F.PBM in SC001.ACI\n"});
  // 65340 x 65535 is 4,282,056,900, just inside 32 bits, but two bytes for each pixel would no
  // longer fit.
  cases.push_back({animated, frame(ClaimingFrame(314, 65340, 65535)), "Bad picture F.PBM in SC001.ACI\n"});
  // 330 bytes of 165 runs of 255 pixels give all 42,075; as many literal bytes give 330.
  cases.push_back({animated, frame(datakit::WritePackedPicture8(42075, 1, datakit::Palette128{},
                                                                std::vector<uint8_t>(42075, 0))),
                   ""});
  // 42,075 is exactly what 330 bytes could give as 165 runs of 255, so the claim alone is
  // possible. The literals give only 330 pixels, however, and the frame must still be refused. The
  // next case claims one pixel more than any 330 bytes can give.
  cases.push_back({animated, frame(ClaimingFrame(330, 42075, 1)), "Bad picture F.PBM in SC001.ACI\n"});
  cases.push_back({animated, frame(ClaimingFrame(330, 42076, 1)), "Bad picture F.PBM in SC001.ACI\n"});
  cases.push_back({animated, stream(17160, 25360), "Picture too large: FLX01.FLX in SC001.ACI\n"});
  // 46340 x 46340 is 2,147,395,600, just below the largest signed 32-bit number, so the refusal
  // does not depend on an overflow.
  cases.push_back({animated, stream(46340, 46340), "Picture too large: FLX01.FLX in SC001.ACI\n"});
  // The largest size that fits. One more column or one more row is too large, and a zero on either
  // side counts as a bad picture instead.
  cases.push_back({animated, stream(1024, 480), ""});
  cases.push_back({animated, stream(1025, 480), "Picture too large: FLX01.FLX in SC001.ACI\n"});
  cases.push_back({animated, stream(1024, 481), "Picture too large: FLX01.FLX in SC001.ACI\n"});
  cases.push_back({animated, stream(0, 480), "Bad picture FLX01.FLX in SC001.ACI\n"});
  cases.push_back({animated, stream(1024, 0), "Bad picture FLX01.FLX in SC001.ACI\n"});
  for (Case& c : cases) {
    // The file list is put into text now, because the entries are moved into the archive further
    // down.
    std::string files;
    for (const PakLayoutEntry& e : c.files) files += " " + e.name + "(" + std::to_string(e.data.size()) + ")";
    SCOPED_TRACE(c.ccg.substr(0, 60) + files + " -> " + c.message);
    c.files.push_back(PakEntry("TLO.BM", Picture16(640, 2)));
    Archive(c.ccg, std::move(c.files));
    // Both readers run for every case. Most cases have no SC001.ACI, so those expected to load
    // also show that a scene without one is accepted.
    Fatal f = Run([] {
      ParseSceneDescription("SC001.CCG");
      LoadAnimas("SC001.ACI");
    });
    if (c.message.empty()) {
      // -1 means that both readers returned; the printed text is shown if they did not.
      EXPECT_EQ(f.code, -1) << f.out;
    } else {
      EXPECT_EQ(f.code, 1);
      EXPECT_EQ(f.out, c.message);
    }
  }
}

// The name is put into upper case and the second letter of its extension becomes C. Names of 5 and
// 13 characters pass, while 4, 14 and none at all are refused.
TEST_F(SceneLoaderTest, SceneNames) {
  struct Case {
    const char* given;
    const char* loaded;  // null: a fatal data error
  } cases[] = {{"sc001.cxg", "SC001.CCG"}, {"x.cax", "X.CCX"}, {"SC0012345.CCG", "SC0012345.CCG"},
               {"A.CC", nullptr}, {"SC00123456.CCG", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // Only the upper-cased name with its C put in is in the archive.
    CloseAllPaks();
    OpenArchive(Pak({ScrambledTextEntry(c.loaded ? c.loaded : "SC001.CCG", "[grafiki] TLO.BM"),
                     PakEntry("TLO.BM", Picture16(640, 480))}));
    // The hook's list grows over the whole test, so each case starts with an empty one.
    sceneHookCalls.clear();
    char name[32];
    std::strcpy(name, c.given);
    // The case before may have loaded a scene, whose objects must be gone before LoadScene runs
    // again.
    DestroySceneObjects();
    Fatal f = Run([&] { LoadScene(name); });
    if (!c.loaded) {
      EXPECT_EQ(f.code, 1);
      EXPECT_EQ(f.out, std::string("Bad scene name ") + c.given + "\n");
      continue;
    }
    EXPECT_EQ(f.code, -1) << f.out;
    EXPECT_STREQ(name, c.loaded) << "changed in place";
    for (const SceneHookCall& h : sceneHookCalls) EXPECT_NE(h.name, c.loaded) << "found as given";
  }
  // A null name ends the program with a message like the other bad names; it is printed as (null)
  // and not followed.
  Fatal none = Run([] { LoadScene(nullptr); });
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "Bad scene name (null)\n");

  char name[] = "sc001.cxg";
  CloseAllPaks();
  OpenArchive(Pak({ScrambledTextEntry("SC001.CCG", "[grafiki] TLO.BM"),
                   PakEntry("TLO.BM", Picture16(640, 480))}));
  DestroySceneObjects();
  LoadScene(name);
  const SceneFileNamesData& n = SceneFileNames;
  // The names share the part before the dot and differ in the extension. They are made from the
  // corrected name, so the lower-case input does not show through.
  Strings derived = {n.ccg, n.dcn, n.fcc, n.pcs, n.ace, n.aci, n.ssd, n.ics, n.fcm, n.mcc};
  EXPECT_EQ(derived, (Strings{"SC001.CCG", "SC001.DCN", "SC001.FCC", "SC001.PCS", "SC001.ACE",
                              "SC001.ACI", "SC001.SSD", "SC001.ICS", "SC001.FCM", "SC001.MCC"}));
}

TEST_F(SceneLoaderTest, TheStepsOfLoadScene) {
  // A pointer object, and a caller that had the busy pointer on over a captured screen.
  static const std::vector<uint8_t> pointer = Picture16(4, 4);
  PointerSprite.picture = pointer.data();
  PointerSprite.objectId = AddSprite(pointer.data(), kPointerDepth, kKeepScale, 0, 0, 1024, 480, 0);
  MoveSprite(PointerSprite.objectId, 100, 100, pointer.data(), kKeepScale);
  ScreenObjectList.PointerOverCapture = 1;
  // This flag, the hero's place, the scroll position and the others nearby are given values that
  // differ from the expected ones, so each check below proves that LoadScene set them.
  BusyPointerVisible = 1;
  HeroState = {10.0f, 20.0f};
  SceneView.scrollPosition = 77;
  SaveJustLoaded = true;  // a save game was loaded before this scene

  Archive("[grafiki] TLO.BM+ 40\n" + Entry("FLX01", 16) + Entry("STOL.PBM", 8, 1, 2) +
              "[elementy]\n" + Entry("KLUCZ.BM", 16),
          {PakEntry("STOL.PBM", Packed(8, 8)), PakEntry("KLUCZ.BM", Picture16(3, 3)),
           PakEntry("TLO.BM", Picture16(1016, 480))});
  // Discards what was traced while the archive was being set up, so the log holds only the
  // requests of LoadScene.
  platform::TraceLog().clear();
  char name[] = "SC001.CCG";
  LoadScene(name);

  // What was asked for, and when.
  Strings log;
  // rfind with position 0 matches only at the start of the entry, so it works as a test for a
  // prefix.
  for (const std::string& e : platform::TraceLog())
    if (e.rfind("PakLookup ", 0) == 0 || e.rfind("StopChannel ", 0) == 0 || e == "CompileMacros")
      log.push_back(e);
  auto first = [&](const std::string& e) {
    // Gives the index of the first such entry, or the size of the log if there is none.
    return std::find(log.begin(), log.end(), e) - log.begin();
  };
  const Strings steps = {"PakLookup SC001.CCG", "PakLookup TLO.BM",    "PakLookup STOL.PBM",
                         "PakLookup KLUCZ.BM",  "StopChannel 1",       "StopChannel 2",
                         "StopChannel 3",       "StopChannel 4",       "CompileMacros"};
  for (size_t i = 0; i < steps.size(); ++i) {
    // Presence is checked before order. A step that never came would get the log's size as its
    // index, and that would pass as later than the step before it.
    ASSERT_LT(first(steps[i]), ptrdiff_t(log.size())) << steps[i] << " never came";
    if (i > 0) {
      EXPECT_LT(first(steps[i - 1]), first(steps[i])) << steps[i];
    }
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "CompileMacros"), 1);
  EXPECT_FALSE(SaveJustLoaded)
      << "the saved music starts with the first scene after a load, not with every later one";
  // The readers' look-ups (if they ask) fall in their places around the channel stops.
  for (const char* before : {"SC001.DCN", "SC001.FCC", "SC001.PCS", "SC001.ACE", "SC001.ACI"}) {
    const ptrdiff_t at = first(std::string("PakLookup ") + before);
    // A reader that traced no look-up is skipped, since its index would be the log's size and say
    // nothing about the order.
    if (at < ptrdiff_t(log.size())) {
      EXPECT_GT(at, first("PakLookup KLUCZ.BM")) << before;
      EXPECT_LT(at, first("StopChannel 1")) << before;
    }
  }
  for (const char* after : {"SC001.SSD", "SC001.ICS", "SC001.FCM"}) {
    const ptrdiff_t at = first(std::string("PakLookup ") + after);
    if (at < ptrdiff_t(log.size())) {
      EXPECT_GT(at, first("StopChannel 4")) << after;
      EXPECT_LT(at, first("CompileMacros")) << after;
    }
  }

  EXPECT_EQ(HeroState.x, 320.0f);
  EXPECT_EQ(HeroState.y, 240.0f);
  EXPECT_EQ(ScreenObjectList.ScreenBackground, SceneRegions.background);
  EXPECT_EQ(ScreenObjectList.CompositionBackground, SceneRegions.background);
  // The start of 40 is stored in startScroll but not yet applied: LoadScene leaves the position
  // itself at 0.
  EXPECT_EQ(SceneView.scrollPosition.load(), 0);
  EXPECT_EQ(SceneView.startScroll, 40);
  EXPECT_EQ(BusyPointerVisible.load(), 0) << "off again once the animations are read";
  EXPECT_EQ(ScreenObjectList.PointerOverCapture.load(), 0);
  const int16_t p = FindSprite(PointerSprite.objectId);
  ASSERT_GE(p, 0);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(p)].X, 0) << "parked below the screen";
  // The screen is 480 rows high, so a pointer at row 500 is out of sight.
  EXPECT_EQ(ScreenObjectList.Objects[size_t(p)].Y, 500);

  // One hidden object per element, in element order, clipped to the scene.
  ASSERT_EQ(SceneElements.count, 3);
  for (int16_t i = 0; i < 3; ++i) {
    const SceneElement& e = SceneElements.e[size_t(i)];
    SCOPED_TRACE(e.name);
    const int16_t at = FindSprite(e.objectId);
    ASSERT_GE(at, 0);
    const ScreenObject& o = ScreenObjectList.Objects[size_t(at)];
    // The depth is the element's index, so entries later in the text get greater depths.
    EXPECT_EQ(o.Depth, i);
    EXPECT_EQ(o.Image, e.picture);
    EXPECT_EQ(o.Kind, e.kind == 16 ? kKindPicture16 : kKindPicture8);
    EXPECT_EQ(o.Shown, 0);
    EXPECT_EQ(o.ClipX0, 0);
    EXPECT_EQ(o.ClipY0, 0);
    EXPECT_EQ(o.ClipX1, 1016);
    EXPECT_EQ(o.ClipY1, 480);
  }
  // Taken before the clean-up, so the difference of 3 shows that just the element objects were
  // removed and the pointer's object outlived them.
  const int16_t count = ScreenObjectList.Count;
  DestroySceneObjects();
  EXPECT_EQ(ScreenObjectList.Count, count - 3);
  EXPECT_GE(FindSprite(PointerSprite.objectId), 0);
}

}  // namespace
