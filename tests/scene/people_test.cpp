// The persons, faces and dialogue readers and the element-name list: the shadow table, the
// hand-over of section words between persons, frame buffers sized from the frames, faces
// from slot 2, dialogue lines and answer groups, ELEM.LST look-ups, and every data limit
// ending with its message.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datakit/picture_writer.h"
#include "scene_fixture.h"

namespace {

using datakit::PakEntry;
using datakit::PakLayout;
using datakit::PakLayoutEntry;
using datakit::ScrambledTextEntry;

// A w x h packed picture of one colour (runs only).
std::vector<uint8_t> Frame(uint16_t w, uint16_t h) {
  // The pixels are colour 0 throughout, so two frames of equal width and height have the same
  // bytes. A test that must tell files apart gives each picture its own size.
  return datakit::WritePackedPicture8(w, h, datakit::Palette128{},
                                      std::vector<uint8_t>(size_t{w} * h, 0));
}

PakLayout Pak(std::vector<PakLayoutEntry> entries) {
  PakLayout pak;
  pak.entries = std::move(entries);
  return pak;
}

// A count of zero or less gives an empty string, because the loop body never runs.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

using PeopleTest = SceneTest;

// The third number of a person's header sets both the shadow flag and the buffer size. The values
// 0 and 1 are the flag itself and get 12000 bytes; the larger ones here get two bytes per unit, so
// 2 gives 4 and 500 gives 1000. The flag is 0 for 2 but 1 for 500, so it is neither "not zero" nor
// the number's parity.
TEST_F(PeopleTest, ShadowFollowsK) {
  struct Case {
    int k;
    uint8_t shadow;
    uint32_t bytes;
  };
  for (const Case& c : {Case{0, 0, 12000}, Case{1, 1, 12000}, Case{2, 0, 4}, Case{500, 1, 1000}}) {
    SCOPED_TRACE(c.k);
    // Each round packs a different SC001.PCS under the same name, so the previous round's archive
    // has to go before the new one is opened.
    CloseAllPaks();
    // The header words are the name, the units of the frame buffer, the frames per direction, the
    // shadow number, the scale and the software-scaling flag. With 0 frames per direction the
    // person needs no picture file.
    std::string pcs = "[P] 10 0 " + std::to_string(c.k) + " 1.0 0";
    OpenArchive(Pak({ScrambledTextEntry("SC001.PCS", pcs)}));
    LoadPersons("SC001.PCS");
    ASSERT_EQ(Persons.count, 1);
    EXPECT_EQ(Persons.p[0].shadow, c.shadow);
    EXPECT_EQ(Persons.p[0].shadowBufferBytes, c.bytes);
    ASSERT_NE(Persons.p[0].shadowBuffer, nullptr);
    Persons.p[0].shadowBuffer[c.bytes - 1] = 1;  // the whole block is there (ASan)
  }
}

// The reader learns that BOB has no further direction only by reading one more word, and that word
// is [ANN]. It must be handed on as the next person's name; if it were dropped, ANN's numbers
// would be read as a header without a name.
TEST_F(PeopleTest, TheWordEndingOnePersonStartsTheNext) {
  std::vector<uint8_t> bob0 = Frame(10, 10), bob4 = Frame(12, 8), ann = Frame(30, 20);
  // After the header each direction number is followed by its frames, each a file name and three
  // anchors: x, mirrored x and y. BOB has one frame per direction and ANN two. The text asks for
  // bob0.pbm while the archive holds BOB0.PBM, so the look-up must ignore case.
  OpenArchive(Pak({ScrambledTextEntry("SC001.PCS",
                                      "[BOB] 100 1 1 1.5 0\n"
                                      "  0 bob0.pbm 20 21 22\n"
                                      "  4 BOB4.PBM 5 -6 7\n"
                                      "[ANN] 10 2 0 0.75 257\n"
                                      "  3 ANN.PBM 1 2 3 ANN.PBM 4 5 6\n"),
                   PakEntry("BOB0.PBM", bob0), PakEntry("BOB4.PBM", bob4),
                   PakEntry("ANN.PBM", ann)}));
  // Set before the load, because LoadPersons copies the horizon into each person and into
  // WalkDepth as it runs.
  ScenePerspective.horizon = 222;
  LoadPersons("SC001.PCS");

  ASSERT_EQ(Persons.count, 2) << "[ANN] ended BOB and started the second person";
  const Person& b = Persons.p[0];
  EXPECT_STREQ(b.name, "BOB");
  EXPECT_EQ(b.framesPerDirection, 1);
  EXPECT_FLOAT_EQ(b.ownScale, 1.5f);
  EXPECT_EQ(b.softwareScaled, 0);
  EXPECT_EQ(b.horizon, 222);
  // 100 x 20 = 2000 bytes, against 260 + 10 x 10 = 360 for the larger of BOB's two unpacked
  // frames.
  EXPECT_EQ(b.frameBufferBytes, 2000u) << "P x 20 holds every frame";
  // Directions 0 and 4 are the ones the text lists; the other slots must hold null, so that a
  // direction without pictures can be told from a loaded one.
  for (int d = 0; d < kPersonDirections; ++d) {
    if (d == 0 || d == 4) continue;
    EXPECT_EQ(b.frames[d][0].picture, nullptr) << "direction " << d << " is not listed";
  }
  const PersonFrame& f0 = b.frames[0][0];
  ASSERT_NE(f0.picture, nullptr);
  EXPECT_EQ(f0.size, bob0.size());
  EXPECT_EQ(std::memcmp(f0.picture, bob0.data(), bob0.size()), 0) << "kept as stored";
  EXPECT_EQ(f0.xAnchor, 20);
  EXPECT_EQ(f0.xAnchorMirrored, 21);
  EXPECT_EQ(f0.yAnchor, 22);
  const PersonFrame& f4 = b.frames[4][0];
  ASSERT_NE(f4.picture, nullptr);
  EXPECT_EQ(f4.size, bob4.size());
  EXPECT_EQ(f4.xAnchor, 5);
  EXPECT_EQ(f4.xAnchorMirrored, -6);
  EXPECT_EQ(f4.yAnchor, 7);

  const Person& a = Persons.p[1];
  EXPECT_STREQ(a.name, "ANN");
  EXPECT_EQ(a.framesPerDirection, 2);
  // 257 is 256 + 1, so its low byte is 1. The flag is stored as that byte, not as "any number but
  // zero means 1".
  EXPECT_EQ(a.softwareScaled, 1) << "only the low byte of 257";
  EXPECT_EQ(a.horizon, 222);
  EXPECT_EQ(a.shadow, 0);
  // 4 + 2 x 600 = 1204 bytes, more than both 10 x 20 = 200 and the unpacked 260 + 600 = 860.
  EXPECT_EQ(a.frameBufferBytes, 4u + 2 * 30 * 20) << "software-scaled: the 16-bit frame";
  EXPECT_EQ(a.frames[3][0].size, ann.size());
  EXPECT_EQ(a.frames[3][1].xAnchor, 4);
  EXPECT_EQ(a.frames[3][1].yAnchor, 6);
  EXPECT_EQ(a.frames[3][2].picture, nullptr);
  // Both frames name ANN.PBM, yet the file is loaded once per frame and the pointers differ. Code
  // that releases or changes one frame must not assume that the other shares its memory.
  EXPECT_NE(a.frames[3][0].picture, a.frames[3][1].picture) << "each frame its own block";
  EXPECT_EQ(WalkDepth.horizon, 222);
}

// The horizon copy does not depend on the persons file: it happens with no archive open and with
// an archive that lacks the file. The two halves use different values, 200 and 150, so a value
// left over from the first cannot satisfy the second.
TEST_F(PeopleTest, HorizonIsCopiedWithoutAPersonsFile) {
  ScenePerspective.horizon = 200;
  LoadPersons("SC001.PCS");  // no archive open at all
  EXPECT_EQ(WalkDepth.horizon, 200);
  EXPECT_EQ(Persons.count, 0);

  sceneHookCalls.clear();  // the archive layer was told of the unused archive number
  // An archive is open this time but holds another file, so the look-up itself runs and misses.
  OpenArchive(Pak({ScrambledTextEntry("SC001.CCG", "[grafiki] X")}));
  ScenePerspective.horizon = 150;
  LoadPersons("SC001.PCS");
  EXPECT_EQ(WalkDepth.horizon, 150);
  EXPECT_EQ(Persons.count, 0);
  EXPECT_TRUE(sceneHookCalls.empty()) << "an absent file is not an error";
}

// The buffer takes the largest of three sizes: units x 20, the unpacked frame of 260 + w x h
// bytes, and, for software-scaled persons only, 4 + 2 x w x h. Each row makes a different one of
// them win.
TEST_F(PeopleTest, FrameBufferHoldsTheLargestFrame) {
  struct Case {
    const char* what;
    int units;
    int soft;
    uint16_t w, h;
    uint32_t bytes;
  };
  // Row one: 5260 beats 20. Row two: the same picture with scaling on needs 10004, which beats
  // 5260. Row three: 1000 x 20 = 20000 beats both 360 and 204.
  const Case cases[] = {
      {"unpacked frame beats P x 20", 1, 0, 100, 50, 260 + 5000},
      {"scaled 16-bit frame beats the unpacked one", 1, 1, 100, 50, 4 + 2 * 5000},
      {"P x 20 beats both", 1000, 1, 10, 10, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CloseAllPaks();
    // Direction 6 lists the small 4 x 4 picture first and the measured one second, so a size taken
    // from the first frame alone would come out too small in the first two rows.
    OpenArchive(Pak({ScrambledTextEntry("SC001.PCS", "[P] " + std::to_string(c.units) +
                                                         " 2 0 1.0 " + std::to_string(c.soft) +
                                                         " 6 S.PBM 0 0 0 B.PBM 0 0 0"),
                     PakEntry("S.PBM", Frame(4, 4)), PakEntry("B.PBM", Frame(c.w, c.h))}));
    LoadPersons("SC001.PCS");
    ASSERT_EQ(Persons.count, 1);
    const Person& p = Persons.p[0];
    EXPECT_EQ(p.frameBufferBytes, c.bytes);
    ASSERT_NE(p.frameBuffer, nullptr);
    p.frameBuffer[c.bytes - 1] = 1;  // the whole block is there (ASan)
  }
}

// A frame whose file is absent does not stop the load. Its anchors are still read, which keeps the
// reader in step, so the next word is the second frame's file name.
TEST_F(PeopleTest, MissingFrameGoesToTheHookAndStaysNull) {
  OpenArchive(Pak({ScrambledTextEntry("SC001.PCS", "[P] 5 2 0 1.0 0 2 GONE.PBM 1 2 3 F.PBM 4 5 6"),
                   PakEntry("F.PBM", Frame(2, 2))}));
  LoadPersons("SC001.PCS");
  ASSERT_EQ(Persons.count, 1);
  EXPECT_EQ(Persons.p[0].frames[2][0].picture, nullptr);
  // The anchors are filled in although there is no picture, so code that draws a frame must test
  // the picture pointer and not the anchors.
  EXPECT_EQ(Persons.p[0].frames[2][0].xAnchor, 1);
  EXPECT_NE(Persons.p[0].frames[2][1].picture, nullptr);
  // Asserted first, because the next line reads element 0 of the list.
  ASSERT_FALSE(sceneHookCalls.empty());
  EXPECT_EQ(sceneHookCalls[0].name, "GONE.PBM");
}

// Slots 0 and 1 belong to the hero and a scene's faces start at 2. Each load must empty the scene
// slots before it fills them, even when its own file is absent, and must leave the two hero slots
// as they are.
TEST_F(PeopleTest, FacesFillFromSlotTwoAndGoWithTheNextScene) {
  Faces.f[0].name[0] = 'H';  // the hero's slots are not the scene's
  // A face record is the name, the face picture, the eye position, three eye pictures, the mouth
  // position and five mouth pictures. Here the eyes sit at (30,40) and the mouth at (32,70).
  const char* kBob =
      "[BOB] BOBF.PBM 30 40 BE1.PBM BE2.PBM BE3.PBM 32 70 "
      "BM1.PBM BM2.PBM BM3.PBM BM4.PBM BM5.PBM\n";
  const char* kAnn =
      "(ANN) ANNF.PBM 1 2 BE1.PBM BE2.PBM BE3.PBM 3 4 BM1.PBM BM2.PBM BM3.PBM BM4.PBM BM5.PBM\n";
  // Each picture of its own width, so a slot shows which file it holds.
  std::vector<PakLayoutEntry> pictures;
  // Widths run from 1 to 10 in the order of the list, so a picture's place in `pictures` also
  // identifies its bytes: 0 is BOBF.PBM and 9 is BM5.PBM.
  uint16_t width = 1;
  for (const char* n : {"BOBF.PBM", "ANNF.PBM", "BE1.PBM", "BE2.PBM", "BE3.PBM", "BM1.PBM",
                        "BM2.PBM", "BM3.PBM", "BM4.PBM", "BM5.PBM"})
    pictures.push_back(PakEntry(n, Frame(width++, 3)));
  // Tells whether a loaded block equals the stored file with that index. The null test comes first
  // because memcmp may not be given a null pointer.
  auto stored = [&](const uint8_t* block, size_t file) {
    const std::vector<uint8_t>& bytes = pictures[file].data;
    return block && std::memcmp(block, bytes.data(), bytes.size()) == 0;
  };

  // The archive is built from a copy, so `pictures` keeps just the ten picture files and the
  // second scene can start from it.
  std::vector<PakLayoutEntry> first = pictures;
  first.push_back(ScrambledTextEntry("SC001.FCC", std::string(kBob) + kAnn + "[LONE]"));
  OpenArchive(Pak(first));
  LoadFaces("SC001.FCC");
  // Faces.count is the index after the last used slot, not the number of faces loaded: 2 hero
  // slots + 2 faces = 4. With no scene faces it is 2.
  ASSERT_EQ(Faces.count, 4) << "two faces; the last lone word is ignored";
  EXPECT_EQ(Faces.f[0].name[0], 'H');
  const Face& bob = Faces.f[2];
  EXPECT_STREQ(bob.name, "BOB");
  EXPECT_STREQ(Faces.f[3].name, "ANN") << "any first and last characters go";
  EXPECT_EQ(bob.eyeX, 30);
  EXPECT_EQ(bob.eyeY, 40);
  EXPECT_EQ(bob.mouthX, 32);
  EXPECT_EQ(bob.mouthY, 70);
  EXPECT_TRUE(stored(bob.picture, 0)) << "BOBF.PBM as stored";
  for (uint8_t* eye : bob.eyes) EXPECT_NE(eye, nullptr);
  EXPECT_TRUE(stored(bob.mouths[4], 9)) << "BM5.PBM as stored";

  CloseAllPaks();
  std::vector<PakLayoutEntry> second = pictures;
  // The second scene has one face, so slot 2 is overwritten while slot 3 must be emptied. A loader
  // that merely wrote over old slots would leave ANN's old pictures in slot 3.
  second.push_back(ScrambledTextEntry("SC002.FCC", kAnn));
  OpenArchive(Pak(second), "SCENE2.PHK");
  LoadFaces("SC002.FCC");
  ASSERT_EQ(Faces.count, 3);
  EXPECT_STREQ(Faces.f[2].name, "ANN");
  EXPECT_EQ(Faces.f[3].picture, nullptr) << "the earlier scene's faces were freed";
  EXPECT_EQ(Faces.f[3].mouths[4], nullptr);

  // With no file to read, the earlier faces must still go; otherwise the new scene would show the
  // faces of the one before.
  LoadFaces("SC003.FCC");  // not in the archive
  EXPECT_EQ(Faces.count, 2);
  EXPECT_EQ(Faces.f[2].picture, nullptr);
  EXPECT_EQ(Faces.f[0].name[0], 'H');
}

// A plain line is id, text, width and voice. Q or R starts a group: a base id and a count, then
// that many text, width and voice triples without ids, which are numbered from the base, so base
// 40 with two answers gives 40 and 41. Group answers share the line table with plain lines, hence
// 1 + 2 + 1 + 1 = 5 lines.
TEST_F(PeopleTest, DialogueLinesAndAnswerGroups) {
  // Longer than the text field, which keeps 259 characters and the terminator. The reader must
  // still pass over the other 41 characters, or they would be taken for the width.
  std::string longText(300, 'x');
  // Underscores stand for spaces in the file, so this checks that a text which is cut also has its
  // underscores replaced.
  std::string longGroupText = "g" + std::string(299, '_');
  OpenArchive(Pak({ScrambledTextEntry(
      "SC001.DCN", "12 Hello_there 120 D012.SND\n"
                   "Q 40 2 Yes_please 100 D040.SND No_thanks 101 D041.SND\n"
                   "R 7 1 " + longGroupText + " 90 D007.SND\n"
                   "5 " + longText + " 10 V.SND\n")}));
  LoadDialogLines("SC001.DCN");

  ASSERT_EQ(DialogLines.count, 5);
  const DialogLine& hello = DialogLines.l[0];
  EXPECT_EQ(hello.id, 12);
  EXPECT_STREQ(hello.text, "Hello there");
  EXPECT_EQ(hello.width, 120);
  EXPECT_STREQ(hello.voice, "D012.SND");

  ASSERT_EQ(AnswerGroups.count, 2);
  EXPECT_EQ(AnswerGroups.g[0].baseId, 40);
  EXPECT_EQ(AnswerGroups.g[0].count, 2);
  EXPECT_EQ(AnswerGroups.g[0].firstIndex, 1) << "the line count before the group";
  EXPECT_EQ(DialogLines.l[1].id, 40);
  EXPECT_STREQ(DialogLines.l[1].text, "Yes please");
  EXPECT_EQ(DialogLines.l[2].id, 41);
  EXPECT_STREQ(DialogLines.l[2].text, "No thanks");
  EXPECT_EQ(DialogLines.l[2].width, 101);
  EXPECT_STREQ(DialogLines.l[2].voice, "D041.SND");

  EXPECT_EQ(AnswerGroups.g[1].baseId, 7) << "R opens a group like Q";
  // Three lines, 0 to 2, stand before this group, so its answers begin at index 3. Groups refer to
  // their lines by index, not by id.
  EXPECT_EQ(AnswerGroups.g[1].firstIndex, 3);
  EXPECT_EQ(DialogLines.l[3].id, 7);
  EXPECT_EQ(std::strlen(DialogLines.l[3].text), 259u) << "group texts are cut too";
  EXPECT_EQ(DialogLines.l[3].text[1], ' ');
  EXPECT_STREQ(DialogLines.l[3].voice, "D007.SND") << "the rest of the long word was skipped";

  EXPECT_EQ(DialogLines.l[4].id, 5);
  EXPECT_EQ(std::string(DialogLines.l[4].text), std::string(259, 'x'));
  EXPECT_EQ(DialogLines.l[4].width, 10);
  EXPECT_STREQ(DialogLines.l[4].voice, "V.SND");
  for (int i = 0; i < DialogLines.count; ++i) EXPECT_EQ(DialogLines.l[i].used, 0) << i;
}

// A load clears the line and group tables before it looks for its file. The reset must reach the
// records themselves and not just the counts, because record 0 can be read even when the count is
// 0.
TEST_F(PeopleTest, ALoadLeavesNoLineOfTheEarlierScene) {
  OpenArchive(Pak({ScrambledTextEntry("SC001.DCN", "12 Hello 120 D012.SND Q 1 1 Yes 1 Y.SND")}));
  LoadDialogLines("SC001.DCN");
  ASSERT_EQ(DialogLines.count, 2);
  // Set by hand, since a load leaves the flag at 0 and the reset could not be seen otherwise.
  DialogLines.l[0].used = 1;

  LoadDialogLines("SC002.DCN");  // not in the archive
  EXPECT_EQ(DialogLines.count, 0);
  EXPECT_EQ(AnswerGroups.count, 0);
  EXPECT_STREQ(DialogLines.l[0].text, "") << "a missed look-up answers record 0";
  EXPECT_STREQ(DialogLines.l[0].voice, "");
  EXPECT_EQ(DialogLines.l[0].id, 0);
  EXPECT_EQ(DialogLines.l[0].used, 0);

  // A trailing lone word stores nothing either.
  CloseAllPaks();
  // The final 4 would be the id of a second line, but no text follows it. A record cut short there
  // must not raise the count.
  OpenArchive(Pak({ScrambledTextEntry("SC003.DCN", "3 A 1 A.SND 4")}), "SCENE3.PHK");
  LoadDialogLines("SC003.DCN");
  EXPECT_EQ(DialogLines.count, 1);
}

// "7 Hi_you 50 A.SND", each byte scrambled by hand as (0x6A - c) mod 256.
TEST_F(PeopleTest, ReadsAHandScrambledDialogueFile) {
  // The bytes are written out rather than made with ScrambledTextEntry. An error shared by that
  // helper and the reader would cancel out in the other tests, but not here.
  const std::vector<uint8_t> scrambled = {0x33, 0x4A, 0x22, 0x01, 0x0B, 0xF1, 0xFB, 0xF5, 0x4A,
                                          0x35, 0x3A, 0x4A, 0x29, 0x3C, 0x17, 0x1C, 0x26};
  OpenArchive(Pak({PakEntry("SC001.DCN", scrambled)}));
  LoadDialogLines("SC001.DCN");
  ASSERT_EQ(DialogLines.count, 1);
  EXPECT_EQ(DialogLines.l[0].id, 7);
  EXPECT_STREQ(DialogLines.l[0].text, "Hi you");
  EXPECT_EQ(DialogLines.l[0].width, 50);
  EXPECT_STREQ(DialogLines.l[0].voice, "A.SND");
}

// The longest names that still fit: 19 characters between the brackets, 19 for a picture file and
// 13 for a voice file. The limit table below holds the same three names with one more character,
// and there each of them ends the program.
TEST_F(PeopleTest, NamesThatFillTheirFieldsLoad) {
  OpenArchive(Pak({ScrambledTextEntry("SC001.PCS", "[ABCDEFGHIJKLMNOPQRS] 1 1 0 1.0 0 "
                                                   "0 ABCDEFGHIJKLMNO.PBM 0 0 0"),
                   PakEntry("ABCDEFGHIJKLMNO.PBM", Frame(2, 2)),
                   ScrambledTextEntry("SC001.DCN", "1 T 10 ABCDEFGHI.SND")}));
  LoadPersons("SC001.PCS");
  ASSERT_EQ(Persons.count, 1);
  EXPECT_STREQ(Persons.p[0].name, "ABCDEFGHIJKLMNOPQRS");
  EXPECT_NE(Persons.p[0].frames[0][0].picture, nullptr);
  LoadDialogLines("SC001.DCN");
  ASSERT_EQ(DialogLines.count, 1);
  EXPECT_STREQ(DialogLines.l[0].voice, "ABCDEFGHI.SND");
}

class ElementListTest : public SceneTest {
 protected:
  // The list is read from the interface archive and stored as plain text, not scrambled as the
  // scene files are. The archive must be open before LoadElementList runs.
  void OpenList(const std::string& text) {
    OpenArchive(Pak({PakEntry("ELEM.LST", text)}), "RESOURCE.PAK", &GameArchives.interface);
    LoadElementList();
  }
  // The buffer starts full of # instead of zeros, so the end of the returned string depends on
  // GetElementName writing its own terminator within `size`.
  std::string Name(const char* key, size_t size = 64) {
    std::vector<char> out(size, '#');
    GetElementName(key, out.data(), out.size());
    return out.data();
  }
};

TEST_F(ElementListTest, KeysAreComparedExactly) {
  OpenList("1 Old_table STOL.PBM\r\n2 Key KLUCZ.BM\r\n3 Half");
  EXPECT_EQ(Name("STOL.PBM"), "Old table");
  EXPECT_EQ(Name("KLUCZ.BM"), "Key");
  EXPECT_EQ(Name("stol.pbm"), "???") << "a key in the wrong case misses";
  EXPECT_EQ(Name("STOL"), "???");
  EXPECT_EQ(Name("Key"), "???") << "display names are not keys";
  EXPECT_EQ(Name("Half"), "???") << "an unfinished record is no record";
  // Four bytes hold three characters and the terminator.
  EXPECT_EQ(Name("STOL.PBM", 4), "Old") << "the output buffer bounds the copy";
}

// 3000 bytes is the largest list accepted. The ElementListOver3000 row goes one byte further, 6 +
// 2995 = 3001, and is refused.
TEST_F(ElementListTest, AFullBufferLoads) {
  std::string text = "1 Lamp LAMPA.PBM ";
  text += std::string(3000 - text.size(), ' ');
  OpenList(text);
  EXPECT_EQ(ElementList.length, 3000);
  EXPECT_EQ(Name("LAMPA.PBM"), "Lamp");
}

// Look-ups can happen while a scene file is half read. They must scan the list with their own
// position, for if they used TextReader the scene's next word would be lost.
TEST_F(ElementListTest, ALookUpLeavesTheSceneReaderAlone) {
  OpenList("1 Old_table STOL.PBM");
  OpenArchive(Pak({ScrambledTextEntry("SC001.DCN", "FIRST SECOND")}));
  // The result is the text's length: 5 + 1 + 6 = 12.
  ASSERT_EQ(LoadSceneText(GameArchives.scene, "SC001.DCN"), 12);
  char word[20] = {};
  NextToken(TextReader.buffer, word);
  EXPECT_STREQ(word, "FIRST");
  // Taken between the two words, when the cursor is neither at the start nor at the end, so that a
  // reset by the look-up would show.
  int32_t cursor = TextReader.cursor, length = TextReader.length;
  EXPECT_EQ(Name("STOL.PBM"), "Old table");
  EXPECT_EQ(TextReader.cursor, cursor);
  EXPECT_EQ(TextReader.length, length);
  NextToken(TextReader.buffer, word);
  EXPECT_STREQ(word, "SECOND");
}

// ---------------------------------------------------------------- data limits

enum class Reader { Persons, Faces, Dialogue, ElementList };

// One row of the limit table: the files to pack, the reader to run on them and the exact text it
// must print. `files` is a function, so the archive data are built when the row's test runs and
// not while the table is initialised. `name` becomes part of the test's name, so it must be unique
// and made of letters and digits.
struct LimitCase {
  const char* name;
  Reader reader;
  std::function<std::vector<PakLayoutEntry>()> files;
  std::string message;
};

// The persons have no frames per direction, so the header words suffice and no pictures have to be
// packed.
std::string Persons18() {
  std::string s;
  for (int i = 0; i < 18; ++i) s += "[P" + std::to_string(i) + "] 1 0 0 1.0 0 ";
  return s;
}

// What follows the name in a face record. It begins with a space so that it can be joined directly
// to the name.
const char* kFaceTail = " F.PBM 0 0 F.PBM F.PBM F.PBM 0 0 F.PBM F.PBM F.PBM F.PBM F.PBM ";

std::vector<uint8_t> TooLargeFrame() {
  // Alternating bytes pack as literals: 300 x 300 bytes plus the header.
  std::vector<uint8_t> pixels(300 * 300);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i & 1) ? 2 : 0;
  return datakit::WritePackedPicture8(300, 300, datakit::Palette128{}, pixels);
}

// Overwrites the width and height at the start of a valid 4 x 4 picture. The header then promises
// 60000 x 60000 pixels while the packed data still hold 16.
std::vector<uint8_t> OverclaimingFrame() {
  std::vector<uint8_t> f = Frame(4, 4);
  datakit::SetLe16At(f, 0, 60000);
  datakit::SetLe16At(f, 2, 60000);
  return f;
}

// A packed picture cut to its first `bytes` bytes.
std::vector<uint8_t> Cut(uint16_t w, uint16_t h, const std::vector<uint8_t>& pixels, size_t bytes) {
  datakit::PictureDamage cut;
  cut.truncateTo = bytes;
  return datakit::WritePackedPicture8(w, h, datakit::Palette128{}, pixels, cut);
}

// Most rows break a single rule and leave the rest of the data valid, so the message can be traced
// to that rule. Group251 uses groups without answers: they take no dialogue lines, so the group
// table fills while the line table stays empty.
const LimitCase kLimitCases[] = {
    {"Direction8", Reader::Persons,
     [] { return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 0 8 F.PBM 0 0 0")}; },
     "Bad direction 8 in SC001.PCS\n"},
    {"DirectionNegative", Reader::Persons,
     [] { return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 0 -1 F.PBM 0 0 0")}; },
     "Bad direction -1 in SC001.PCS\n"},
    {"Frames19", Reader::Persons,
     [] { return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 19 0 1.0 0")}; },
     "Bad frame count 19 in SC001.PCS\n"},
    {"FramesNegative", Reader::Persons,
     [] { return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 -1 0 1.0 0")}; },
     "Bad frame count -1 in SC001.PCS\n"},
    {"Person18", Reader::Persons,
     [] { return std::vector{ScrambledTextEntry("SC001.PCS", Persons18())}; },
     "Too many persons in SC001.PCS\n"},
    {"PersonNameTooLong", Reader::Persons,
     [] {
       return std::vector{ScrambledTextEntry("SC001.PCS", "[ABCDEFGHIJKLMNOPQRST] 1 0 0 1.0 0")};
     },
     "Name too long in SC001.PCS: [ABCDEFGHIJKLMNOPQRST]\n"},
    {"FrameNameTooLong", Reader::Persons,
     [] {
       return std::vector{
           ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 0 0 ABCDEFGHIJKLMNOP.PBM 0 0 0")};
     },
     "Name too long in SC001.PCS: ABCDEFGHIJKLMNOP.PBM\n"},
    {"FrameNotAPicture", Reader::Persons,
     [] {
       // Ten bytes cannot hold even the 260-byte header.
       return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 0 0 F.PBM 0 0 0"),
                          PakEntry("F.PBM", std::vector<uint8_t>(10, 7))};
     },
     "Bad picture F.PBM in SC001.PCS\n"},
    {"FrameClaimsMoreThanItHolds", Reader::Persons,
     [] {
       // Software scaling is on here. The claimed size would ask for 4 + 2 x 3,600,000,000 bytes,
       // more than 32 bits can hold, so the picture must be refused before its dimensions are used
       // to size the buffer.
       return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 1 0 F.PBM 0 0 0"),
                          PakEntry("F.PBM", OverclaimingFrame())};
     },
     "Bad picture F.PBM in SC001.PCS\n"},
    {"FrameTooLarge", Reader::Persons,
     [] {
       // This picture is well formed and its header agrees with its data; its size alone is the
       // reason for refusing it.
       return std::vector{ScrambledTextEntry("SC001.PCS", "[P] 1 1 0 1.0 0 0 BIG.PBM 0 0 0"),
                          PakEntry("BIG.PBM", TooLargeFrame())};
     },
     "Frame too large: BIG.PBM in SC001.PCS\n"},
    {"FaceSlot17", Reader::Faces,
     [] {
       // Faces start at slot 2, so the fifteenth would take index 16, the seventeenth slot.
       std::string s;
       for (int i = 0; i < 15; ++i) s += "[F" + std::to_string(i) + "]" + kFaceTail;
       return std::vector{ScrambledTextEntry("SC001.FCC", s), PakEntry("F.PBM", Frame(2, 2))};
     },
     "Too many faces in SC001.FCC\n"},
    {"FaceNameTooLong", Reader::Faces,
     [] {
       return std::vector{
           ScrambledTextEntry("SC001.FCC", std::string("[ABCDEFGHIJKLMNOPQRST]") + kFaceTail),
           PakEntry("F.PBM", Frame(2, 2))};
     },
     "Name too long in SC001.FCC: [ABCDEFGHIJKLMNOPQRST]\n"},
    {"FacePictureNameTooLong", Reader::Faces,
     [] {
       return std::vector{ScrambledTextEntry("SC001.FCC", std::string("[F] ABCDEFGHIJKLMNOP.PBM") +
                                                              kFaceTail)};
     },
     "Name too long in SC001.FCC: ABCDEFGHIJKLMNOP.PBM\n"},
    // Face pictures are kept as stored and unpacked when drawn: the header must fit the file.
    {"FacePictureCut", Reader::Faces,
     [] {
       // 64 x 72 pixels of alternating literals, cut to 30 bytes of items (at most 3,825).
       std::vector<uint8_t> pixels(64 * 72);
       for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i & 1) ? 2 : 0;
       // 290 bytes are the 260-byte header and 30 bytes of items. Even the most those can unpack
       // to, 3,825 pixels, falls short of 64 x 72 = 4,608.
       return std::vector{
           ScrambledTextEntry("SC001.FCC", "[F] FACE.PBM 0 0 F.PBM F.PBM F.PBM 0 0 F.PBM F.PBM F.PBM F.PBM F.PBM"),
           PakEntry("FACE.PBM", Cut(64, 72, pixels, 290)),
           PakEntry("F.PBM", Frame(2, 2))};
     },
     "Bad picture: FACE.PBM\n"},
    {"MouthHeaderCut", Reader::Faces,
     [] {
       // Cut at 200 bytes, inside the header. M.PBM is the last of the record's pictures, so the
       // check has to be made for each of them and not just for the face itself.
       return std::vector{
           ScrambledTextEntry("SC001.FCC", "[F] F.PBM 0 0 F.PBM F.PBM F.PBM 0 0 F.PBM F.PBM F.PBM F.PBM M.PBM"),
           PakEntry("F.PBM", Frame(2, 2)),
           PakEntry("M.PBM", Cut(8, 8, std::vector<uint8_t>(64, 4), 200))};
     },
     "Bad picture: M.PBM\n"},
    {"EyeClaimsMoreThanItHolds", Reader::Faces,
     [] {
       return std::vector{
           ScrambledTextEntry("SC001.FCC", "[F] F.PBM 0 0 F.PBM E.PBM F.PBM 0 0 F.PBM F.PBM F.PBM F.PBM F.PBM"),
           PakEntry("F.PBM", Frame(2, 2)), PakEntry("E.PBM", OverclaimingFrame())};
     },
     "Bad picture: E.PBM\n"},
    {"Line801", Reader::Dialogue,
     [] { return std::vector{ScrambledTextEntry("SC001.DCN", Repeat("1 T 10 V.SND ", 801))}; },
     "Too many dialogue lines in SC001.DCN\n"},
    {"GroupPassesTheLineTable", Reader::Dialogue,
     [] {
       // 799 plain lines leave room for one more, and the group brings two. The limit must
       // therefore be tested for each answer inside a group, not just when a plain line or a group
       // starts.
       return std::vector{ScrambledTextEntry(
           "SC001.DCN", Repeat("1 T 10 V.SND ", 799) + "Q 1 2 A 1 V.SND B 1 V.SND")};
     },
     "Too many dialogue lines in SC001.DCN\n"},
    {"Group251", Reader::Dialogue,
     [] { return std::vector{ScrambledTextEntry("SC001.DCN", Repeat("Q 1 0 ", 251))}; },
     "Too many answer groups in SC001.DCN\n"},
    {"GroupCountNegative", Reader::Dialogue,
     [] { return std::vector{ScrambledTextEntry("SC001.DCN", "Q 1 -3 A 1 V.SND")}; },
     "Bad line count -3 in SC001.DCN\n"},
    {"VoiceTooLong", Reader::Dialogue,
     [] { return std::vector{ScrambledTextEntry("SC001.DCN", "1 T 10 ABCDEFGHIJ.SND")}; },
     "Name too long in SC001.DCN: ABCDEFGHIJ.SND\n"},
    {"ElementListOver3000", Reader::ElementList,
     [] { return std::vector{PakEntry("ELEM.LST", "1 A B " + std::string(2995, ' '))}; },
     "File too large: ELEM.LST\n"},
};

class PeopleLimitTest : public SceneTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(PeopleLimitTest, EndsWithItsMessage) {
  const LimitCase& c = GetParam();
  // ELEM.LST is looked up in the interface archive, the other three files in the scene archive.
  if (c.reader == Reader::ElementList)
    OpenArchive(Pak(c.files()), "RESOURCE.PAK", &GameArchives.interface);
  else
    OpenArchive(Pak(c.files()));
  // Cleared after the archive is opened, so that the comparison below covers just what the reader
  // prints.
  fake::Stdout().clear();
  int code = ExitCodeOf([&] {
    switch (c.reader) {
      case Reader::Persons: LoadPersons("SC001.PCS"); break;
      case Reader::Faces: LoadFaces("SC001.FCC"); break;
      case Reader::Dialogue: LoadDialogLines("SC001.DCN"); break;
      case Reader::ElementList: LoadElementList(); break;
    }
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(fake::Stdout(), c.message);
  // The counts are checked after the exit as well: a reader that raised its count before testing
  // the limit would leave it one past the table.
  EXPECT_LE(Persons.count, kMaxPersons);
  EXPECT_LE(Faces.count, kMaxFaces);
  EXPECT_LE(DialogLines.count, kMaxDialogLines);
  EXPECT_LE(AnswerGroups.count, kMaxAnswerGroups);
}

INSTANTIATE_TEST_SUITE_P(Table, PeopleLimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& item) {
                           return std::string(item.param.name);
                         });

}  // namespace
