// The sound list (.SSD), the insertions (.ICS, GLOBAL.ICS) and the films (.FCM,
// GLOBAL.FCM), and one table of every limit these readers and the areas and animation
// readers hold a file to.
#include <ostream>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "common/process_exit.h"
#include "scene/scenefiles_fixture.h"
#include "shell/bytes.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC sets its own macro for the address sanitizer, while Clang answers through __has_feature.
// That test sits in a nested #if because a preprocessor without __has_feature could not parse the
// call, even after a failed defined() on the same line.
#define VQ_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_HAS_ASAN 1
#endif
#endif
#ifdef VQ_HAS_ASAN
// From the sanitizer runtime (not every compiler ships its header).
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace {

using SoundsTest = SceneFilesTest;
using InsertionsTest = SceneFilesTest;
using FilmsTest = SceneFilesTest;

// The bytes a heap block was asked for, where the allocator can tell; 0 elsewhere.
size_t RequestedBytes(const void* block) {
#ifdef VQ_HAS_ASAN
  // The sanitizer reports the size passed to the allocation, not a rounded-up one, so callers can
  // compare it for equality.
  return __sanitizer_get_allocated_size(block);
#else
  (void)block;
  // Callers take 0 as "unknown" and skip their size check, so the tests also pass in a build
  // without the sanitizer.
  return 0;
#endif
}

// Appends v with its low byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03 00
// 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Codec 53 (GSM, 16-bit): any bits make frames, so the coded data is a fixed pattern.
std::vector<uint8_t> GsmSampleFile(uint32_t recordLength, uint32_t blocks) {
  SoundCodecHeader h;
  h.codec = kCodecGsm16;
  h.codedLength = blocks * uint32_t(kGsmBlockSize);
  // A coded block decodes to 640 bytes, so two blocks give 1280. The caller picks recordLength
  // separately and can make it shorter than the decoded data.
  h.decodedLength = blocks * 640;
  std::vector<uint8_t> out(kSoundCodecHeaderSize);
  WriteSoundCodecHeader(h, out.data());
  // Twelve bytes of record fields, the length and two zeros, stand between the codec header and
  // the coded data. GsmSampleDecodes relies on this layout when it starts decoding at offset 36.
  Put32(out, recordLength);
  Put32(out, 0);
  Put32(out, 0);
  for (uint32_t i = 0; i < h.codedLength; ++i) out.push_back(uint8_t(i * 37 + 11));
  return out;
}

// Gives 0, 300, 600 and so on, so neighbouring samples differ and a shifted or cut block shows up
// in a comparison. Up to 110 samples fit in int16_t (109 * 300 = 32700).
std::vector<int16_t> Ramp(size_t n) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = int16_t(i * 300);
  return s;
}

// Fills in the sample names and their count without loading any sound, which is enough for the
// insertion and film tests to turn an EFFECT name into an index. The position in the vector
// becomes that index.
void SetSampleNames(const std::vector<std::string>& names) {
  SceneSamples.count = int16_t(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    // strncpy adds no terminator when a name has 13 characters or more, so the whole entry is
    // zeroed before the copy.
    SceneSamples.name[i] = SampleName{};
    std::strncpy(SceneSamples.name[i].data(), names[i].c_str(), 13);
  }
}

// One insertion line: a frame name and its seven numbers. The trailing space lets copies be joined
// by Repeat or followed by a section without two words running together.
const std::string kLine = "F.BM 0 0 0 0 0 0 0 ";

// An insertion's name and its run of lines, compared in one go.
struct InsertionHead {
  // A std::string makes the defaulted comparison look at the characters; a char pointer would
  // compare addresses.
  std::string name;
  int16_t firstLine, lineCount;
  bool operator==(const InsertionHead&) const = default;
};
// GoogleTest uses this operator to show both values when a comparison fails, instead of dumping
// raw bytes.
std::ostream& operator<<(std::ostream& o, const InsertionHead& h) {
  return o << "{" << h.name << " " << h.firstLine << " " << h.lineCount << "}";
}
InsertionHead HeadOf(const Insertion& i) { return {i.name, i.firstLine, i.lineCount}; }

// The effect an insertion line starts: its sample index, channel and volume.
struct LineEffect {
  int16_t effect, channel, volume;
  bool operator==(const LineEffect&) const = default;
};
std::ostream& operator<<(std::ostream& o, const LineEffect& e) {
  return o << "{" << e.effect << " " << e.channel << " " << e.volume << "}";
}
// Of the three numbers after an EFFECT's name, this keeps the first (channel) and the third
// (volume). The middle one is left out of the comparison.
LineEffect EffectOf(const InsertionLine& l) { return {l.effect, l.effectChannel, l.effectVolume}; }

// A film's name, timing and run of frames.
struct FilmHead {
  std::string name;
  int16_t delay, offsets, firstFrame, frameCount;
  bool operator==(const FilmHead&) const = default;
};
std::ostream& operator<<(std::ostream& o, const FilmHead& h) {
  return o << "{" << h.name << " " << h.delay << " " << h.offsets << " " << h.firstFrame << " " << h.frameCount
           << "}";
}
// An overload of the insertion version above; the argument's type picks which head is built.
FilmHead HeadOf(const FilmRecord& f) { return {f.name, f.delay, f.offsets, f.firstFrame, f.frameCount}; }

// ---------------------------------------------------------------- sounds

TEST_F(SoundsTest, NamesFootstepsAndExactBlocks) {
  File("KROK2.PSD", datakit::PackedSampleFile(Ramp(10), 4, 8));  // 20 bytes, coded as 32
  File("SHOT.PSD", datakit::PackedSampleFile(Ramp(16)));
  File("KROK1.PSD", datakit::PackedSampleFile(Ramp(3)));
  // The archive entry has no dot, to match the list's dotless word "beep": the loader stores
  // BEEPSND as the name and reads BEEPPSD.
  File("BEEPPSD", datakit::PackedSampleFile(Ramp(8)));
  Text("T.SSD", "KROK2.SND shot.snd\r\nKROK1.SND beep\r\n");
  Open();
  // Both footstep indices start at a value that is wrong for this list, so the 2 and 0 expected
  // below must come from the load. KROK1 is third in the list and KROK2 first.
  SceneSamples.step1 = SceneSamples.step2 = 7;
  LoadSceneSounds("T.SSD");
  ASSERT_EQ(SceneSamples.count, 4);
  EXPECT_STREQ(SceneSamples.name[0].data(), "KROK2.SND");
  EXPECT_STREQ(SceneSamples.name[1].data(), "SHOT.SND") << "names are upper-cased";
  EXPECT_STREQ(SceneSamples.name[2].data(), "KROK1.SND");
  EXPECT_STREQ(SceneSamples.name[3].data(), "BEEPSND") << "a name without a dot reads NAMEPSD";
  EXPECT_EQ(SceneSamples.step1, 2);
  EXPECT_EQ(SceneSamples.step2, 0);
  EXPECT_EQ(FindSampleByName("SHOT.SND", {SceneSamples.name.data(), 4}), 1);

  // The same file is built again and unpacked directly, which gives a reference for the block the
  // loader made.
  const std::vector<uint8_t> file = datakit::PackedSampleFile(Ramp(10), 4, 8);
  std::vector<uint8_t> expected(64);
  ASSERT_GT(UnpackSample(file.data(), file.size(), expected.data(), expected.size()), 0u);
  const SoundRecord& r = SceneSamples.record[0];
  EXPECT_EQ(r.length, 20u);
  EXPECT_EQ(r.loopStart, 4u);
  EXPECT_EQ(r.loopLength, 8u);
  // The samples are not a separate allocation: they point into the block, just after its 12 record
  // bytes, and so live as long as the block does.
  ASSERT_EQ(r.samples, SceneSamples.block[0] + 12);
  // Compares the 12 record bytes and the 20 sample bytes (10 samples of 2 bytes). The 64-byte
  // reference buffer is larger, and what lies past byte 32 does not count.
  EXPECT_EQ(0, std::memcmp(SceneSamples.block[0], expected.data(), 12 + 20));
  for (int i = 0; i < 4; ++i) {
    size_t asked = RequestedBytes(SceneSamples.block[i]);
    if (asked) {
      EXPECT_EQ(asked, 12 + SceneSamples.record[i].length) << "block " << i;
    }
  }
  // Three samples make 6 bytes; the record keeps this short length as it is.
  EXPECT_EQ(SceneSamples.record[2].length, 6u);
}

// A sample whose codec loop start is the coded end (8 bytes here) is coded to play once: it
// loads, and decodes as the same codes with the loop start at 0 do.
TEST_F(SoundsTest, ASampleCodedToPlayOnceLoads) {
  File("ONCE.PSD", datakit::PackedSampleFile(Ramp(16), 0, 0, {.loopStart = 8}));
  Text("T.SSD", "ONCE.SND");
  Open();
  // ExitCodeOf gives -1 when the call returns without ending the process. The load's results stay
  // in SceneSamples, and the checks below read them.
  EXPECT_EQ(ExitCodeOf([] { LoadSceneSounds("T.SSD"); }), -1) << "no data error";
  ASSERT_EQ(SceneSamples.count, 1);
  const SoundRecord& r = SceneSamples.record[0];
  ASSERT_EQ(r.length, 32u);
  EXPECT_EQ(r.loopLength, 0u);
  const std::vector<uint8_t> looped = datakit::PackedSampleFile(Ramp(16));
  std::vector<uint8_t> expected(12 + 32);
  // 44 is the 12 record bytes plus 16 samples of 2 bytes.
  ASSERT_EQ(UnpackSample(looped.data(), looped.size(), expected.data(), expected.size()), 44u);
  EXPECT_EQ(0, std::memcmp(r.samples, expected.data() + 12, 32));
}

TEST_F(SoundsTest, GsmSampleDecodes) {
  // Two blocks decode to 1280 bytes but the record asks for 1000, so this also covers a record
  // shorter than its decoded data.
  File("GSM.PSD", GsmSampleFile(1000, 2));
  Text("T.SSD", "GSM.SND");
  Open();
  LoadSceneSounds("T.SSD");
  ASSERT_EQ(SceneSamples.count, 1);
  ASSERT_EQ(SceneSamples.record[0].length, 1000u);

  const std::vector<uint8_t> file = GsmSampleFile(1000, 2);
  std::vector<uint8_t> decoded(1280);
  // The coded data starts at 36, after the codec header and the 12 record bytes, and its 130 bytes
  // are the two blocks of 65.
  ASSERT_EQ(GsmDecode16(file.data() + 36, 130, decoded.data(), decoded.size()), 1280u);
  EXPECT_EQ(0, std::memcmp(SceneSamples.record[0].samples, decoded.data(), 1000));
  size_t asked = RequestedBytes(SceneSamples.block[0]);
  if (asked) {
    // The block is sized by the record, 12 + 1000, and not by the 1280 bytes the codec produces.
    EXPECT_EQ(asked, 1012u);
  }
}

TEST_F(SoundsTest, MissingFilesAndReload) {
  File("A.PSD", datakit::PackedSampleFile(Ramp(8)));
  // The missing sample comes first, so A.SND must keep index 1. If the loader dropped the absent
  // name, the indices of later samples would shift.
  Text("T.SSD", "GONE.SND A.SND");
  Open();
  LoadSceneSounds("T.SSD");
  ASSERT_EQ(SceneSamples.count, 2) << "a sample the archive lacks keeps its name, silent";
  EXPECT_EQ(SceneSamples.block[0], nullptr);
  EXPECT_EQ(SceneSamples.record[0].length, 0u);
  ASSERT_FALSE(sceneHookCalls.empty());
  EXPECT_EQ(sceneHookCalls.back().name, "GONE.PSD");
  EXPECT_NE(SceneSamples.block[1], nullptr);

  LoadSceneSounds("T.SSD");  // the first load's blocks are released (the leak check sees it)
  // A planted footstep index shows that a missing list resets the state: the count goes to 0, the
  // blocks to null and step1 to -1. A missing insertion file, by contrast, leaves the previous
  // insertions in place.
  SceneSamples.step1 = 3;
  LoadSceneSounds("NONE.SSD");
  EXPECT_EQ(SceneSamples.count, 0);
  EXPECT_EQ(SceneSamples.step1, -1);
  EXPECT_EQ(SceneSamples.block[1], nullptr);
}

// ---------------------------------------------------------------- insertions

TEST_F(InsertionsTest, LinesEffectsAndCase) {
  // KROK1.SND is at index 1 and KROK2.SND at 2, which are the effect values expected below. The
  // first insertion writes the name in lower case and must still find it.
  SetSampleNames({"A.SND", "KROK1.SND", "KROK2.SND"});
  Text("T.ICS",
       "[walk] effect krok1.snd 1 2 3 fr1.bm 1 2 3 4 5 1000 7\r\n"
       "fr2.bm 11 12 13 14 15 16 17\r\n"
       "[TAKE]\r\n"
       "EFFECT KROK2.SND 0 9 100 T1.BM 0 0 0 0 0 0 0\r\n");
  Open();
  LoadInsertions("T.ICS");
  ASSERT_EQ(Insertions.count, 2);
  EXPECT_EQ(Insertions.lineTotal, 3);
  EXPECT_EQ(HeadOf(Insertions.i[0]), (InsertionHead{"WALK", 0, 2}));
  const InsertionLine& l0 = Insertions.line[0];
  EXPECT_STREQ(l0.frame, "FR1.BM");
  EXPECT_EQ(EffectOf(l0), (LineEffect{1, 1, 3})) << "EFFECT belongs to the frame line after it";
  // The seven numbers all differ, so two fields read in the wrong order would fail; 1000 also
  // shows that a value beyond one byte survives.
  EXPECT_EQ(std::vector<int16_t>({l0.xRight, l0.xLeft, l0.y, l0.shadow1X, l0.shadow1Y, l0.shadow2X,
                                  l0.shadow2Y}),
            std::vector<int16_t>({1, 2, 3, 4, 5, 1000, 7}));
  EXPECT_EQ(Insertions.line[1].effect, -1) << "and only to that line";
  EXPECT_EQ(Insertions.line[1].shadow2Y, 17);
  EXPECT_EQ(HeadOf(Insertions.i[1]), (InsertionHead{"TAKE", 2, 1}));
  EXPECT_EQ(EffectOf(Insertions.line[2]), (LineEffect{2, 0, 100}));
  // The entry just past the last line must hold no effect either.
  EXPECT_EQ(Insertions.line[3].effect, -1);
}

// The largest accepted file: 998 lines in A and one in B make 999. The insertion_lines case below
// has 1000 and ends with an error, so the two tests pin the boundary together.
TEST_F(InsertionsTest, NineHundredNinetyNineLinesLoad) {
  Text("T.ICS", "[A] " + Repeat(kLine, 998) + "[B] " + kLine);
  Open();
  LoadInsertions("T.ICS");
  ASSERT_EQ(Insertions.count, 2);
  EXPECT_EQ(Insertions.lineTotal, 999);
  EXPECT_EQ(Insertions.i[1].firstLine, 998);
  EXPECT_EQ(Insertions.line[999].effect, -1);
}

TEST_F(InsertionsTest, MissingFileKeepsThePreviousEmptyFileClears) {
  Text("T.ICS", "[A] " + kLine + kLine);
  Text("EMPTY.ICS", "");
  Open();
  LoadInsertions("T.ICS");
  LoadInsertions("NONE.ICS");
  EXPECT_EQ(Insertions.count, 1);
  EXPECT_EQ(Insertions.lineTotal, 2);
  EXPECT_STREQ(Insertions.i[0].name, "A");
  // Unlike a missing sample, a missing insertion file is not reported through the scene hook.
  EXPECT_TRUE(sceneHookCalls.empty());
  LoadInsertions("EMPTY.ICS");
  EXPECT_EQ(Insertions.count, 0);
  EXPECT_EQ(Insertions.lineTotal, 0);
}

TEST_F(InsertionsTest, GlobalInsertionFollowsTheScenesAndHoldsOneAtATime) {
  Text("T.ICS", "[A] " + kLine + "[B] " + kLine + kLine);
  GlobalText("GLOBAL.ICS",
             "[Wave] Fr.bm 1 2 3 4 5 6 7 EFFECT Hello.snd 1 0 50 Fr2.bm 0 0 0 0 0 0 0\r\n"
             "[SIT] S1.BM 1 1 1 1 1 1 1\r\n"
             "[LAST] L.BM 1 1 1 1 1 1 1");
  Open();
  LoadInsertions("T.ICS");
  LoadGlobalInsertion("wave");
  ASSERT_EQ(Insertions.count, 2) << "the global slot is not counted";
  // The scene has two insertions and three lines, so the global one lands in slot 2 with its lines
  // from 3 on. The reference stays valid for the whole test because later loads reuse that slot.
  const Insertion& g = Insertions.i[2];
  ASSERT_EQ(HeadOf(g), (InsertionHead{"WAVE", 3, 2}));
  EXPECT_STREQ(Insertions.line[3].frame, "Fr.bm") << "global words are used as written";
  EXPECT_EQ(Insertions.line[3].effect, -1);
  // The index is 0 and the sample's name is kept apart in globalEffect, as written in the file.
  EXPECT_EQ(EffectOf(Insertions.line[4]), (LineEffect{0, 1, 50}));
  EXPECT_STREQ(Insertions.globalEffect, "Hello.snd");

  LoadGlobalInsertion("SIT");
  ASSERT_EQ(HeadOf(g), (InsertionHead{"SIT", 3, 1})) << "the section word after it ends the insertion";
  EXPECT_STREQ(Insertions.line[3].frame, "S1.BM");
  EXPECT_STREQ(Insertions.globalEffect, "");
  EXPECT_EQ(Insertions.line[4].effect, -1);

  LoadGlobalInsertion("NOPE");
  EXPECT_EQ(g.lineCount, 0) << "an unknown name leaves the slot empty, not the last one";
  EXPECT_STREQ(g.name, "");
  EXPECT_EQ(Insertions.lineTotal, 3);
  EXPECT_EQ(Insertions.i[1].lineCount, 2);
}

TEST_F(InsertionsTest, GlobalInsertionWithoutGlobalArchiveIsEmpty) {
  Text("T.ICS", "[A] " + kLine);
  Open();
  LoadInsertions("T.ICS");
  // A stale line count is planted in the slot after the scene's one insertion, so the 0 expected
  // below proves that the load cleared it.
  Insertions.i[1].lineCount = 5;
  // "A" names a scene insertion. The lookup must not fall back to it when there is no global
  // archive.
  LoadGlobalInsertion("A");
  EXPECT_EQ(Insertions.i[1].lineCount, 0);
  EXPECT_EQ(Insertions.i[1].firstLine, 1);
  EXPECT_TRUE(sceneHookCalls.empty());
}

// ---------------------------------------------------------------- films

TEST_F(FilmsTest, DelaysOffsetsEffectsAndInclude) {
  SetSampleNames({"KROK1.SND", "BOOM.SND"});
  // The INCLUDE words add no film, and the archive holds no OTHER.FCM. A negative delay such as
  // -80 is stored as 80 with offsets set to 1, and then two numbers follow every frame but the
  // first. A positive delay has frames with no numbers.
  Text("T.FCM",
       "INCLUDE OTHER.FCM\r\n"
       "[intro] -80 F0.BM F1.BM 5 6 EFFECT KROK1.SND 1 9 200 F2.BM 7 8\r\n"
       "[TWO] 100 EFFECT boom.snd 2 0 50 G0.BM G1.BM\r\n");
  Open();
  LoadSceneFilms("T.FCM");
  ASSERT_EQ(Films.count, 2);
  EXPECT_EQ(Films.frameTotal, 5);
  const FilmRecord& a = Films.f[0];
  EXPECT_EQ(HeadOf(a), (FilmHead{"INTRO", 80, 1, 0, 3}));
  EXPECT_STREQ(Films.frame[0].data(), "F0.BM");
  EXPECT_EQ(Films.dx[0], 0) << "the first frame after a negative delay has no offsets";
  EXPECT_STREQ(Films.frame[1].data(), "F1.BM");
  EXPECT_EQ(Films.dx[1], 5);
  EXPECT_EQ(Films.dy[1], 6);
  EXPECT_EQ(Films.dy[2], 8);
  EXPECT_EQ(a.effects[0].frame, 2) << "the frame count at the EFFECT";
  EXPECT_STREQ(a.effects[0].sample, "KROK1.SND");
  EXPECT_EQ(a.effects[0].sampleIndex, 0);
  EXPECT_EQ(a.effects[0].channel, 1);
  EXPECT_EQ(a.effects[0].volume, 200);
  // A frame of -1 marks an unused effect entry.
  EXPECT_EQ(a.effects[1].frame, -1);

  const FilmRecord& b = Films.f[1];
  // Frames of all films share one array: INTRO takes 0 to 2, so TWO starts at 3 and its two frames
  // bring the total to 5.
  EXPECT_EQ(HeadOf(b), (FilmHead{"TWO", 100, 0, 3, 2}));
  EXPECT_STREQ(Films.frame[4].data(), "G1.BM");
  // This EFFECT stands before the film's first frame, so its frame count is still 0.
  EXPECT_EQ(b.effects[0].frame, 0);
  EXPECT_STREQ(b.effects[0].sample, "boom.snd");
  EXPECT_EQ(b.effects[0].sampleIndex, -1) << "sample names are not upper-cased";
  EXPECT_EQ(b.effects[0].channel, 2);
}

TEST_F(FilmsTest, GlobalFilmSlotFollowsTheScenesFilms) {
  Text("T.FCM", "[A] 10 A0.BM A1.BM");
  GlobalText("GLOBAL.FCM",
             "[X] 50 X.BM\r\n"
             "[Intro] -10 B.BM C.BM 1 2 EFFECT BANG.SND 1 0 90 D.BM 3 4 EFFECT quiet 0 0 1\r\n"
             "[Y] 5 Y.BM");
  Open();
  LoadSceneFilms("T.FCM");
  LoadFilm("intro");
  EXPECT_EQ(Films.count, 1) << "the global slot is not counted";
  // With one scene film of two frames, the global film goes to slot 1 and its frames start at 2.
  const FilmRecord& g = Films.f[1];
  ASSERT_EQ(HeadOf(g), (FilmHead{"INTRO", 10, 1, 2, 3}));
  EXPECT_STREQ(Films.frame[2].data(), "B.BM");
  EXPECT_EQ(Films.dx[3], 1);
  EXPECT_EQ(Films.dy[4], 4);
  // The sample's last three letters become S16 after the dot; a name without a dot gets S16
  // appended, as "quiet" does below. The index stays -1, so the film's sample is known by name.
  EXPECT_STREQ(g.effects[0].sample, "BANG.S16");
  EXPECT_EQ(g.effects[0].sampleIndex, -1);
  EXPECT_EQ(g.effects[0].frame, 2);
  EXPECT_EQ(g.effects[0].volume, 90);
  EXPECT_STREQ(g.effects[1].sample, "quietS16");
  EXPECT_EQ(g.effects[1].frame, 3);
  // The scene's total stays at 2, so the global film's three frames are not counted and the next
  // global film can take their place.
  EXPECT_EQ(Films.frameTotal, 2);

  LoadFilm("NOPE");
  EXPECT_EQ(g.frameCount, 0) << "an unknown name leaves the slot empty, not the last film";
  EXPECT_STREQ(g.name, "");
  for (const FilmEffect& e : g.effects) EXPECT_EQ(e.frame, -1);
}

TEST_F(FilmsTest, WithoutSceneFilmsTheGlobalFilmTakesSlotZero) {
  Text("T.FCM", "[A] 10 A0.BM A1.BM A2.BM");
  GlobalText("GLOBAL.FCM", "[G] 20 G.BM");
  Open();
  // Loading three frames first gives the missing file below something to clear.
  LoadSceneFilms("T.FCM");
  LoadSceneFilms("NONE.FCM");
  EXPECT_EQ(Films.count, 0);
  EXPECT_EQ(Films.frameTotal, 0) << "no frame total left over from the previous scene";
  EXPECT_EQ(Films.f[0].frameCount, 0);
  LoadFilm("G");
  EXPECT_STREQ(Films.f[0].name, "G");
  EXPECT_EQ(Films.f[0].firstFrame, 0);
  EXPECT_EQ(Films.f[0].frameCount, 1);
  EXPECT_STREQ(Films.frame[0].data(), "G.BM");
}

// ---------------------------------------------------------------- limits

struct LimitCase {
  // Becomes part of the test's name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* label;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::string>> globalTexts;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  int elements;          // named E0, E1, ...
  // 8 gives the elements a packed 8-bit picture; the other value used in the table, 16, gives them
  // kFrame16.
  int16_t elementKind;
  // A plain function pointer, so the LoadT_ functions below fix the file names instead of taking
  // them as arguments.
  void (*load)();
  // The complete output, newline included; the test compares it for equality.
  std::string printed;
};

std::string Name(char c, int n) { return std::string(size_t(n), c); }

// SectionsOf(2, "0 ") gives "[E0] 0 [E1] 0 ". The names match those LimitTest gives its elements.
std::string SectionsOf(int n, const std::string& body) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "[E" + std::to_string(i) + "] " + body;
  return out;
}

std::vector<uint8_t> Bytes(size_t n) { return std::vector<uint8_t>(n, 1); }

// Must stay above kLimitCases, which copies it during static initialization: objects in one source
// file are initialized in the order they are defined.
const std::vector<uint8_t> kFrame16 = datakit::WritePicture16(1, 1, {0x1111});

void LoadT_ACE() { LoadAreas("T.ACE"); }
void LoadT_ACI() { LoadAnimas("T.ACI"); }
void LoadT_SSD() { LoadSceneSounds("T.SSD"); }
void LoadT_ICS() { LoadInsertions("T.ICS"); }
// The scene goes first because the global insertion is placed after the scene's lines; the shared
// line limit is reached by both together.
void LoadT_ICS_G() {
  LoadInsertions("T.ICS");
  LoadGlobalInsertion("G");
}
void LoadT_FCM() { LoadSceneFilms("T.FCM"); }
void LoadT_FCM_G() {
  LoadSceneFilms("T.FCM");
  LoadFilm("G");
}

// GoogleTest finds this by argument type and prints the label in place of the case's raw bytes.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.label; }

class LimitTest : public SceneFilesTest, public ::testing::WithParamInterface<LimitCase> {};

// Builds both archives and the elements from the case, then runs its loader, which must end with
// exit code 1 and exactly the expected message. The contents are added before Open, as in the
// tests above.
TEST_P(LimitTest, EndsWithItsMessage) {
  const LimitCase& c = GetParam();
  for (const auto& [name, text] : c.texts) Text(name, text);
  for (const auto& [name, text] : c.globalTexts) GlobalText(name, text);
  for (const auto& [name, bytes] : c.files) File(name, bytes);
  for (int i = 0; i < c.elements; ++i)
    AddElement(("E" + std::to_string(i)).c_str(), c.elementKind,
               c.elementKind == 8 ? SmallPacked8(1, 1) : kFrame16);
  Open();
  Outcome o = RunFatal(c.load);
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.printed, c.printed);
}

// Several cases go just past a limit, so a changed limit needs its count changed here too. Some
// reach it by a sum: 60 animations and one shadow, 500 scene and 500 global lines (1000), or 590
// scene and 11 global film frames (601). In decoded_length the record asks for just 1000 bytes,
// but 1922 blocks decode to 1,230,080.
const LimitCase kLimitCases[] = {
    {"areas", {{"T.ACE", "31 " + Repeat("[A] 0 ", 31)}}, {}, {}, 0, 16, LoadT_ACE,
     "Too many areas in T.ACE\n"},
    {"area_triangles", {{"T.ACE", "1 [A] 16 " + Repeat("0 0 0 0 0 0 ", 16)}}, {}, {}, 0, 16,
     LoadT_ACE, "Too many triangles in T.ACE (area A)\n"},
    {"area_name", {{"T.ACE", "1 [" + Name('N', 30) + "] 0"}}, {}, {}, 0, 16, LoadT_ACE,
     "Name too long in T.ACE: [" + Name('N', 30) + "]\n"},
    {"first_track_values", {{"T.ACI", "[E0] 1 REC " + Repeat("1 ", 300) + "END F.BM 0 0"}}, {},
     {{"F.BM", kFrame16}}, 1, 16, LoadT_ACI, "Too many positions in 0 REC section\n"},
    {"third_track_values",
     {{"T.ACI", "[E0] 1 REC 1 END REC 1 END REC " + Repeat("1 ", 300) + "END F.BM 0 0"}}, {},
     {{"F.BM", kFrame16}}, 1, 16, LoadT_ACI, "Too many positions in 2 REC section\n"},
    {"tracks", {{"T.ACI", "[E0] 1 REC " + Repeat("1 END REC ", 15) + "1 END F.BM 0 0"}}, {},
     {{"F.BM", kFrame16}}, 1, 16, LoadT_ACI, "Too many tracks in T.ACI\n"},
    {"anima_frames", {{"T.ACI", "[E0] 1 " + Repeat("F.BM 0 0 ", 300)}}, {}, {{"F.BM", kFrame16}},
     1, 16, LoadT_ACI, "Too many frames in T.ACI\n"},
    {"animas_and_shadows", {{"T.ACI", SectionsOf(60, "0 ") + "[SHAD0] 1 1"}}, {}, {}, 60, 16,
     LoadT_ACI, "Too many animations in T.ACI\n"},
    {"shadow_points", {{"T.ACI", "[SHAD1] " + Repeat("1 2 ", 301)}}, {}, {}, 0, 16, LoadT_ACI,
     "Too many shadow points in T.ACI\n"},
    {"frame_name", {{"T.ACI", "[E0] 1 ABCDEFGHIJ.BMP 0 0"}}, {}, {}, 1, 16, LoadT_ACI,
     "Name too long in T.ACI: ABCDEFGHIJ.BMP\n"},
    {"packed_frame", {{"T.ACI", "[E0] 1 BAD.PBM 0 0"}}, {}, {{"BAD.PBM", Bytes(10)}}, 1, 8,
     LoadT_ACI, "Bad picture BAD.PBM in T.ACI\n"},
    {"picture_frame", {{"T.ACI", "[E0] 1 BAD.BM 0 0"}}, {},
     {{"BAD.BM", datakit::WritePicture16(4, 4, std::vector<uint16_t>(16, 1), {.width = {}, .height = {}, .truncateTo = 20})}},
     1, 16, LoadT_ACI, "Bad picture BAD.BM in T.ACI\n"},
    {"samples", {{"T.SSD", Repeat("A.SND ", 101)}}, {},
     {{"A.PSD", datakit::PackedSampleFile({1, 2, 3, 4, 5, 6, 7, 8})}}, 0, 16, LoadT_SSD,
     "Too many samples in T.SSD\n"},
    {"sample_file_size", {{"T.SSD", "BIG.SND"}}, {}, {{"BIG.PSD", Bytes(kSampleFileRegion + 1)}},
     0, 16, LoadT_SSD, "File too large: BIG.PSD\n"},
    {"stereo_sample", {{"T.SSD", "S.SND"}}, {},
     {{"S.PSD", datakit::MusicFile(std::vector<int16_t>(32, 5))}}, 0, 16, LoadT_SSD,
     "Bad sound S.PSD in T.SSD\n"},
    {"coded_length", {{"T.SSD", "S.SND"}}, {},
     {{"S.PSD", datakit::PackedSampleFile(std::vector<int16_t>(16, 5), 0, 0,
                                          {.codedLength = 12, .decodedLength = 48})}},
     0, 16, LoadT_SSD, "Bad sound S.PSD in T.SSD\n"},
    {"decoded_length", {{"T.SSD", "S.SND"}}, {}, {{"S.PSD", GsmSampleFile(1000, 1922)}}, 0, 16,
     LoadT_SSD, "Bad sound S.PSD in T.SSD\n"},
    {"sample_name", {{"T.SSD", "ABCDEFGHIJ.SND"}}, {}, {}, 0, 16, LoadT_SSD,
     "Name too long in T.SSD: ABCDEFGHIJ.SND\n"},
    {"unknown_effect", {{"T.ICS", "[A] EFFECT NOPE.SND 1 2 3 " + kLine}}, {}, {}, 0, 16, LoadT_ICS,
     "No SOUND NOPE.SND in INS file\n"},
    {"insertion_lines", {{"T.ICS", "[A] " + Repeat(kLine, 1000)}}, {}, {}, 0, 16, LoadT_ICS,
     "Too many lines in INS file\n"},
    {"insertions", {{"T.ICS", Repeat("[A] " + kLine, 60)}}, {}, {}, 0, 16, LoadT_ICS,
     "Too many insertions in INS file\n"},
    {"insertion_name", {{"T.ICS", "[" + Name('I', 30) + "] " + kLine}}, {}, {}, 0, 16, LoadT_ICS,
     "Name too long in T.ICS: [" + Name('I', 30) + "]\n"},
    {"scene_and_global_lines", {{"T.ICS", "[A] " + Repeat(kLine, 500)}},
     {{"GLOBAL.ICS", "[G] " + Repeat(kLine, 500)}}, {}, 0, 16, LoadT_ICS_G,
     "Too many lines in INS file\n"},
    {"global_effect_name", {{"T.ICS", "[A] " + kLine}},
     {{"GLOBAL.ICS", "[G] EFFECT ABCDEFGHIJ.SND 1 1 1 " + kLine}}, {}, 0, 16, LoadT_ICS_G,
     "Name too long in GLOBAL.ICS: ABCDEFGHIJ.SND\n"},
    {"films", {{"T.FCM", Repeat("[F] 10 A.BM ", 21)}}, {}, {}, 0, 16, LoadT_FCM,
     "Too many films in T.FCM\n"},
    {"film_effects", {{"T.FCM", "[F] 10 " + Repeat("EFFECT A.SND 1 0 1 ", 21)}}, {}, {}, 0, 16,
     LoadT_FCM, "Too many effects in T.FCM\n"},
    {"film_frames", {{"T.FCM", "[F] 10 " + Repeat("A.BM ", 601)}}, {}, {}, 0, 16, LoadT_FCM,
     "Too many frames in T.FCM\n"},
    {"global_film_frames", {{"T.FCM", "[F] 10 " + Repeat("A.BM ", 590)}},
     {{"GLOBAL.FCM", "[G] 10 " + Repeat("B.BM ", 11)}}, {}, 0, 16, LoadT_FCM_G,
     "Too many frames in GLOBAL.FCM\n"},
    {"film_name", {{"T.FCM", "[" + Name('F', 30) + "] 10 A.BM"}}, {}, {}, 0, 16, LoadT_FCM,
     "Name too long in T.FCM: [" + Name('F', 30) + "]\n"},
    {"film_frame_name", {{"T.FCM", "[F] -10 ABCDEFGHIJ.BMP"}}, {}, {}, 0, 16, LoadT_FCM,
     "Name too long in T.FCM: ABCDEFGHIJ.BMP\n"},
};

INSTANTIATE_TEST_SUITE_P(SceneFileLimits, LimitTest, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& param) {
                           // Names each test after its label instead of its index, so a case can
                           // be moved in the table without changing its name.
                           return std::string(param.param.label);
                         });

}  // namespace
