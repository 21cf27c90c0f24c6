// The game run set-up over a scratch install folder written with our own writers: the
// files it opens and in which order, the arena's regions, what a second run in the same
// process does and does not repeat, the texts of each language, the archive names, the
// second archive, the cursor set chosen by GUN, the two game timers, and the data errors of
// interface files that do not fit their slots or whose headers claim more than they hold.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/process_exit.h"
#include "common/scratch_folder.h"
#include "datakit/interface_writer.h"
#include "datakit/picture_writer.h"
#include "datakit/scene_writer.h"
#include "datakit/script_writer.h"
#include "datakit/sound_writer.h"
#include "files/pak.h"
#include "files/textreader.h"
#include "graphics/display.h"
#include "graphics/sprites.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/pointer.h"
#include "scene/scene_fixture.h"
#include "scene/verbs.h"
#include "script/gameclock.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/bytes.h"
#include "shell/names.h"
#include "shell/settings.h"
#include "shell/timers.h"
#include "ui/frontend.h"

namespace {

using Strings = std::vector<std::string>;

// Failures reported to the pak hook during the current test, one "code name" string per call in
// order, such as "-3 SFX.S16". Reset empties it, and an empty list after a run means that no file
// was reported.
std::vector<std::string> hookCalls;
// Installed as PakDefaultHook by Reset. Returning 0 gives up on the file, so the loader carries on
// without it and the test can look at what was left. A null name is recorded as an empty string.
uint8_t RecordAndGiveUp(int8_t code, const char* name) {
  hookCalls.push_back(std::to_string(code) + " " + (name ? name : ""));
  return 0;
}

// The callback InitTimers asks for. It moves no time, so in these tests the clock advances where a
// test calls fake::Advance.
int32_t NoYield() { return 0; }

// ---------------------------------------------------------------- the install folder

struct GameFiles {
  // Written over the value of the GUN variable in the interface archive. It decides which cursor
  // set the run loads.
  int16_t gun = 0;
  bool secondArchive = false;
  // Adds a face list and its picture to the scene, to show where scene faces land beside the
  // hero's two.
  bool sceneFace = false;
  // Interface files replaced by these bytes, or left out when the bytes are empty.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> replace;
};

// Kept small and well below the back buffer, so that the screen copy made at the start of a second
// run has an easily found end. The tests compare these numbers with headers read back from the
// arena.
constexpr uint16_t kBackgroundW = 64, kBackgroundH = 48;

// Writes the whole install folder into the current directory, so the fixture must have entered its
// scratch folder first. A failed ASSERT here marks the test as failed but returns from this helper
// alone; the calling test goes on. Calling it again rewrites the archives, which the looping tests
// do after FinishRun has closed them.
void WriteGameFolder(const GameFiles& g) {
  namespace fs = std::filesystem;
  fs::create_directories("RESOURCE");
  fs::create_directories("ACTION");
  fs::create_directories("DATA");

  datakit::InterfaceArchiveOptions options;
  options.variables = datakit::StandardGameVariables();
  // The standard variables stay as they are except for GUN, so the run still finds the other names
  // it expects.
  for (auto& [name, value] : options.variables)
    if (name == "GUN") value = g.gun;
  datakit::PakLayout resource = datakit::InterfaceArchive(options);
  for (const auto& replacement : g.replace) {
    const auto& name = replacement.first;
    const auto& bytes = replacement.second;
    auto it = std::find_if(resource.entries.begin(), resource.entries.end(),
                           [&](const datakit::PakLayoutEntry& e) { return e.name == name; });
    // A misspelt name must fail here. Otherwise the archive would stay intact and a bad-file test
    // would be checking a good folder.
    ASSERT_NE(it, resource.entries.end()) << name;
    // Empty bytes take the entry out altogether, so the lookup itself fails. An entry of zero
    // length would be a different case.
    if (bytes.empty())
      resource.entries.erase(it);
    else
      it->data = bytes;
  }
  ASSERT_TRUE(datakit::WritePak("RESOURCE/RESOURCE.PAK", resource));
  ASSERT_TRUE(datakit::WritePak("GLOBAL.PAK", datakit::EmptyGlobalArchive()));

  // The smallest scene the run can load: a description naming its background, the background
  // picture, and a script with one INIT macro. The run also asks for other scene files, such as
  // SC001.DCN and SC001.PCS, and the tests expect no hook call for those.
  datakit::PakLayout scene;
  datakit::CcgFile ccg;
  ccg.background = "SC001BG.BM";
  datakit::AddSceneFile(scene, "SC001.CCG", ccg);
  scene.entries.push_back(datakit::PakEntry(
      "SC001BG.BM", datakit::WritePicture16(kBackgroundW, kBackgroundH,
                                            std::vector<uint16_t>(kBackgroundW * kBackgroundH, 0x07E0))));
  if (g.sceneFace) {
    // One 2 x 2 picture stands for the face and for its three and five part pictures, so a single
    // archive entry satisfies all nine names.
    datakit::FccFile fcc;
    fcc.faces.push_back({"SZERYF", "SZ.PBM", 1, 2, {"SZ.PBM", "SZ.PBM", "SZ.PBM"}, 3, 4,
                         {"SZ.PBM", "SZ.PBM", "SZ.PBM", "SZ.PBM", "SZ.PBM"}});
    datakit::AddSceneFile(scene, "SC001.FCC", fcc);
    datakit::Palette128 palette{};
    palette[1] = 0xF800;
    scene.entries.push_back(
        datakit::PakEntry("SZ.PBM", datakit::WritePackedPicture8(2, 2, palette, {2, 2, 2, 2})));
  }
  datakit::ScriptFile script;
  script.macros.push_back({"INIT", {datakit::CommandLine("DONOTHING", {"20"})}});
  datakit::AddScript(scene, "SC001.MCC", script);
  ASSERT_TRUE(datakit::WritePak("ACTION/SC001.PHK", scene));
  // An archive without entries is enough, because the tests check whether it is found and opened
  // and read nothing from it.
  if (g.secondArchive) {
    ASSERT_TRUE(datakit::WritePak("DATA/SC001.PH2", datakit::PakLayout{}));
  }
}

// ---------------------------------------------------------------- the fixture

// What a run leaves that outlives it: the arena, the once-loaded heap blocks and the
// pointers into them.
void ForgetGameRun() {
  // Slots 0 and 1 are the hero's faces, whose pictures are separate heap blocks. A scene's faces
  // start at slot 2 and are not freed here.
  for (size_t slot = 0; slot < 2; ++slot) {
    Face& face = Faces.f[slot];
    std::free(face.picture);
    // Each pointer is set to null as it is freed. Null entries, left by a file that was given up
    // on, are harmless because free ignores them.
    for (uint8_t*& p : face.eyes) std::free(std::exchange(p, nullptr));
    for (uint8_t*& p : face.mouths) std::free(std::exchange(p, nullptr));
    face = Face{};
  }
  // The pictures are freed before Renew resets the table, since the table holds the only pointers
  // to them used here. The single shadow is not freed: it points into InterfacePictures.
  for (auto& set : HeroShadowSets.walk)
    for (ShadowPicture& p : set) std::free(p.picture);
  for (ShadowPicture& p : HeroShadowSets.rotationPictures) std::free(p.picture);
  Renew(HeroShadowSets);
  FreeHeroSprites();
  // Its picture pointer refers to the arena's hero work region, so it is cleared and not freed.
  HeroPicture = {};
  std::free(TestSounds.sfx);
  std::free(TestSounds.talk);
  TestSounds = {};
  // The regions are all addresses inside this one block, so a single free releases them together.
  std::free(GameArena.block);
  // Besides the region pointers this puts back the default allocate function, which one test
  // replaces, and the allocation count, which another test expects to be exactly 1 after two runs.
  GameArena = {};
  GameRun = {};
  // The run points the text reader at the arena's file buffer with a capacity of 200,000. Both
  // must be put back, or the reader would go on using freed memory in the next test.
  TextReader.buffer = nullptr;
  TextReader.capacity = kTextBufferSize;
  // The scene loader's background region lies in the same freed block, so its pointer has to go
  // too.
  SceneRegions = {};
}

// Gives each test a fresh process state, a scratch folder and a black back buffer. A test then
// calls WriteGameFolder and SetUpGameRun in that order, and FinishRun between two runs.
class GameRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first so that nothing an earlier test left behind, such as an open archive or an arena
    // pointer, is seen by this one.
    Reset();
    ASSERT_TRUE(folder_.Enter("vq_gamerun"));
    // The zeros matter: the screen-copy tests fill their target with 0xAB and recognise copied
    // pixels by the value 0.
    screen_.assign(size_t{kBackBufferWidth} * kBackBufferHeight, 0);
    DisplayState.ScreenPixels = screen_.data();
    // The pitch counts pixels, not bytes: screen_ holds 16-bit elements and one row is exactly
    // kBackBufferWidth of them.
    DisplayState.ScreenPitch = kBackBufferWidth;
    InitTimers(&NoYield);
  }
  void TearDown() override {
    // The timers stop before Reset frees the memory their callbacks may use. After a test that
    // ended with FinishRun this is a second call, so EndGameRun has to accept a run that is
    // already over.
    EndGameRun();
    Reset();
    // screen_ is destroyed with the fixture, so the global must not keep its address.
    DisplayState.ScreenPixels = nullptr;
    folder_.Leave();
  }
  // Used before and after each test. Tracing is off while the old run is taken apart, so the
  // closing of its archives is not logged, and the archives are closed before GameArchives forgets
  // their handles.
  static void Reset() {
    platform::SetTracing(false);
    CloseAllPaks();
    ForgetGameRun();
    ResetSceneTables();
    GameArchives = {};
    ResetShellGlobals();  // tracing back on
    // The hook, the language and the movie root are set after ResetShellGlobals, so that they
    // replace whatever that call puts there.
    PakDefaultHook = &RecordAndGiveUp;
    hookCalls.clear();
    LanguageVersion = 'E';
    CopyText(Options.MovieRoot, ".\\");  // as the shell sets it
    Renew(PlayState);
  }

  // The game loop's end of a game: the archives close; the timers stop after it.
  static void FinishRun() {
    CloseAllPaks();
    EndGameRun();
  }

  // The archive and file names asked for, in order: "OpenPak" and "PakLookup" entries by
  // their name, FileExists as "exists NAME"; consecutive asks for one name (a size, then
  // the read) count once.
  static Strings OpenList() {
    // Turns the trace into the form GoldenOpenList uses. "PakLookup CD00.BM" twice in a row
    // becomes one "CD00.BM", and "FileExists X" becomes "exists X", which keeps a mere check apart
    // from an open.
    Strings out;
    for (const std::string& e : platform::TraceLog()) {
      std::string name;
      // rfind with position 0 can match at the very start only, so it serves as a prefix test. The
      // substr offsets 8, 10 and 11 are the lengths of the three prefixes with their space.
      if (e.rfind("OpenPak ", 0) == 0)
        name = e.substr(8);
      else if (e.rfind("PakLookup ", 0) == 0)
        name = e.substr(10);
      else if (e.rfind("FileExists ", 0) == 0)
        name = "exists " + e.substr(11);
      else
        continue;
      // Compares with the last name kept, not with the whole list. A file loaded again later
      // therefore shows up a second time and breaks the comparison.
      if (out.empty() || out.back() != name) out.push_back(name);
    }
    return out;
  }
  // Matches a whole trace entry. The start of one, such as "PakLookup" alone, is not found.
  static bool Traced(const std::string& entry) {
    const auto& log = platform::TraceLog();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  ScratchFolder folder_;
  std::vector<uint16_t> screen_;
};

// From the first name to the last, counting in the first name's number with its width
// kept: Range("STDN0001.BM", "STDN0015.BM"), Range("SHROT16.PBM", "SHROT13.PBM", -1).
Strings Range(const std::string& first, const std::string& last, int step = 1) {
  // The number is the run of digits just before the dot. For "STDN0001.BM" the dot is at 8 and the
  // scan stops at 4, which gives the stem "STDN", the extension ".BM" and a width of 4.
  const size_t dot = first.find('.');
  size_t start = dot;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(first[start - 1]))) --start;
  const std::string stem = first.substr(0, start), ext = first.substr(dot);
  const size_t width = dot - start;
  const int from = std::stoi(first.substr(start, width));
  // The last name's digits run up to its own dot, so it may be longer than the first: "FRON1.PBM"
  // to "FRON12.PBM" counts from 1 to 12. The stems must have the same length.
  const int to = std::stoi(last.substr(start, last.find('.') - start));
  Strings out;
  // The sign of the step picks the comparison. The first name must not lie beyond the last in that
  // direction, because the check below reads the final element.
  for (int n = from; step > 0 ? n <= to : n >= to; n += step) {
    // The width is a minimum. With width 4, 7 becomes "0007"; with width 1, 10 stays "10".
    std::string digits = std::to_string(n);
    while (digits.size() < width) digits = "0" + digits;
    out.push_back(stem + digits + ext);
  }
  // Catches a step that jumps over the end, such as counting by 2 towards an odd number, and a
  // last name with another stem or extension.
  EXPECT_EQ(out.back(), last) << "the range must end on its last name";
  return out;
}

void Append(Strings& to, const Strings& more) { to.insert(to.end(), more.begin(), more.end()); }

// Every name a run asks for, from the interface archive to the first scene's script.
Strings GoldenOpenList(bool firstRun) {
  Strings g = {".\\RESOURCE\\RESOURCE.PAK", ".\\GLOBAL.PAK"};
  // Even numbers only, so 00 to 38 makes twenty names.
  Append(g, Range("CD00.BM", "CD38.BM", 2));
  Append(g, {"WSK.BM", "ELEM.LST"});
  if (firstRun) {
    Append(g, {"FACEV.PBM"});
    Append(g, Range("OCVO1.PBM", "OCVO3.PBM"));
    Append(g, Range("USVO1.PBM", "USVO5.PBM"));
    Append(g, {"FACEVOW.PBM"});
    Append(g, Range("OVOW1.PBM", "OVOW3.PBM"));
    Append(g, Range("UVOW1.PBM", "UVOW5.PBM"));
  }
  Append(g, {"TOPMGR.BM", "OPTGR.BM", "L_ARROW.BM", "R_ARROW.BM", "BELKA.BM", "RAMKA.BM",
             "SPLUWA_2.BM", "KOLT01.BM", "KOLT02.BM", "KOLT03.BM", "KOLT04.BM", "CIEN1.BM"});
  if (firstRun) {
    // Five walk cycles of twelve shadows each, 60 files, one whole cycle after the other.
    for (const char* stem : {"SH_FR", "SH_PR", "SH_BA", "SHSFR", "SHSBA"})
      Append(g, Range(std::string(stem) + "01.PBM", std::string(stem) + "12.PBM"));
    // The rotation shadows are asked for from 16 down to 1, and number 17 follows on its own. The
    // costume's ROTP pictures below come in the same order.
    Append(g, Range("SHROT16.PBM", "SHROT01.PBM", -1));
    Append(g, {"SHROT17.PBM", "SFX.S16", "TALK.S16"});
  }
  Append(g, Range("WSK00.BM", "WSK08.BM"));
  Append(g, Range("FIS00.BM", "FIS09.BM"));
  Append(g, Range("HAN01.BM", "HAN10.BM"));
  Append(g, Range("LUPA01.BM", "LUPA09.BM"));
  Append(g, Range("BLIR00.BM", "BLIR04.BM"));
  Append(g, Range("MASKA01.BM", "MASKA09.BM"));
  Append(g, Range("M00.BM", "M04.BM"));
  Append(g, Range("STDN0001.BM", "STDN0015.BM"));
  Append(g, Range("STUP0001.BM", "STUP0015.BM"));
  Append(g, Range("LEFT001.BM", "LEFT015.BM"));
  Append(g, Range("RIGHT01.BM", "RIGHT15.BM"));
  Append(g, Range("TOIN0001.BM", "TOIN0015.BM"));
  Append(g, Range("TOUT0001.BM", "TOUT0015.BM"));
  Append(g, Range("SCLF0001.BM", "SCLF0015.BM"));
  Append(g, Range("SCRG0001.BM", "SCRG0015.BM"));
  Append(g, {"RAMA.BM", "SUWAK.BM", "CM220.BIN", "CM240.BIN", "CM260.BIN", "CM280.BIN",
             "CM300.BIN", "CM310.BIN", "CM316.BIN"});
  // The first costume: walk cycles and their anchors, turn rows, rotation, standing poses.
  for (const char* stem : {"FRON", "PROF", "BACK", "SKFR", "SKBA"})
    Append(g, Range(std::string(stem) + "1.PBM", std::string(stem) + "12.PBM"));
  Append(g, {"FRON.SFB", "PROF.SFB", "BACK.SFB", "SKFR.SFB", "SKBA.SFB"});
  // Eight turn rows of four pictures, each followed by its anchor file. Row 2 covers 4 * 2 + 1 = 9
  // to 4 * 2 + 4 = 12, that is OBPL09 to OBPL12. First and last are padded separately, since a row
  // can begin with one digit and end with two.
  for (int r = 0; r < 8; ++r) {
    Append(g, Range("OBPL" + std::string(4 * r + 1 < 10 ? "0" : "") + std::to_string(4 * r + 1) + ".PBM",
                    "OBPL" + std::string(4 * r + 4 < 10 ? "0" : "") + std::to_string(4 * r + 4) + ".PBM"));
    Append(g, {"OBPL_" + std::to_string(r) + ".SFB"});
  }
  for (const char* stem : {"PROPRO", "OBPLBF", "OBPLFB"}) {
    Append(g, Range(std::string(stem) + "1.PBM", std::string(stem) + "8.PBM"));
    Append(g, {std::string(stem) + ".SFB"});
  }
  Append(g, Range("ROTP16.PBM", "ROTP01.PBM", -1));
  Append(g, {"ROTP17.PBM", "ROTP.SFB", "SSFR2.PBM", "SSPR2.PBM", "SSBA2.PBM", "SSSP2.PBM",
             "SSST2.PBM"});
  // The second archive is checked for and not found, so no open of it follows. The variables are
  // read after the scene archive is opened and before the cursor set, which depends on GUN.
  Append(g, {".\\ACTION\\SC001.PHK", "exists .\\DATA\\SC001.PH2", "VARIABLE.ALL"});
  Append(g, {"POCISK.BM", "STRZA_1.BM", "REKA_1.BM", "PIESC_1.BM", "LUPA_1.BM"});
  // Several of these are not in the test's scene archive. They are listed because the trace
  // records the request, not its success.
  Append(g, {"SC001.CCG", "SC001BG.BM", "SC001.DCN", "SC001.FCC", "SC001.PCS", "SC001.ACE",
             "SC001.ACI", "SC001.SSD", "SC001.ICS", "SC001.FCM", "SC001.MCC"});
  return g;
}

// ---------------------------------------------------------------- the open list

TEST_F(GameRunTest, OpensEveryFileInOrderAndTheSecondRunSkipsTheOnceLoadedOnes) {
  WriteGameFolder({});
  SetUpGameRun();
  EXPECT_EQ(OpenList(), GoldenOpenList(true));
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(hookCalls.empty()) << hookCalls.front();
  FinishRun();

  // The log gathers entries across runs. Without this the second list would begin with the first
  // run's names.
  platform::TraceLog().clear();
  SetUpGameRun();
  EXPECT_EQ(OpenList(), GoldenOpenList(false))
      << "faces, shadow sets and test sounds are read once per process";
  EXPECT_TRUE(hookCalls.empty());
}

// Picks a few milestones out of the long trace and compares their order, so it also covers
// LoadHeroSprites, an entry that OpenList leaves out.
TEST_F(GameRunTest, ServicesOfOtherPartsComeAtTheirPlaces) {
  WriteGameFolder({});
  SetUpGameRun();
  Strings order;
  for (const std::string& e : platform::TraceLog())
    if (e == "PakLookup BELKA.BM" || e == "PakLookup RAMKA.BM" ||
        e == "PakLookup CM316.BIN" || e == "LoadHeroSprites" ||
        e == "OpenPak .\\ACTION\\SC001.PHK" || e == "PakLookup VARIABLE.ALL" ||
        e == "PakLookup POCISK.BM" || e == "PakLookup SC001.CCG")
      if (order.empty() || order.back() != e) order.push_back(e);
  // The first two bytes of a picture are its width, so this says that the strip is five tiles
  // wide.
  EXPECT_EQ(Le16(InventoryStrip.picture.data()), 5 * Le16(InterfacePictures.stripBackground[0]))
      << "the strip is drawn from its tile";
  EXPECT_EQ(order, (Strings{"PakLookup BELKA.BM", "PakLookup RAMKA.BM",
                            "PakLookup CM316.BIN", "LoadHeroSprites",
                            "OpenPak .\\ACTION\\SC001.PHK", "PakLookup VARIABLE.ALL",
                            "PakLookup POCISK.BM", "PakLookup SC001.CCG"}));
}

// ---------------------------------------------------------------- the arena

TEST_F(GameRunTest, ArenaRegionsLieAtTheirOffsets) {
  WriteGameFolder({});
  SetUpGameRun();
  uint8_t* const b = GameArena.block;
  ASSERT_NE(b, nullptr);
  struct Region {
    uint8_t* pointer;
    size_t offset;
    const char* what;
  };
  // Sizes follow from the gaps: 1,000,000 + 1,230,000 is where the hero work picture starts, its
  // 300,000 bytes reach the background at 2,530,000, and that region's 975,364 bytes reach the
  // file buffer at 3,505,364. Enlarging one region therefore means moving those behind it.
  const Region regions[] = {
      {GameArena.heroWorkPicture, 2230000, "hero work picture"},
      {GameArena.secondPicture, 1000000, "second picture"},
      {GameArena.sceneBackground, 2530000, "scene background"},
      {GameArena.fileBuffer, 3505364, "file buffer"},
      {GameArena.speechBuffer, 3705364, "speech buffer"},
      {GameArena.inventoryStrip, 4265364, "inventory strip"},
      {GameArena.rightHead, 4493508, "right head"},
      {GameArena.leftHead, 4529420, "left head"},
  };
  for (const Region& r : regions) EXPECT_EQ(r.pointer - b, ptrdiff_t(r.offset)) << r.what;
  // The right head's region has the same size: 4,529,420 - 4,493,508 = 35,912.
  EXPECT_EQ(kGameArenaBytes - kArenaLeftHeadOffset, 35912u) << "the left head ends the block";
  EXPECT_EQ(GameArena.compositionPicture, GameArena.secondPicture)
      << "the frozen screen is the composition picture while the first scene loads";
  EXPECT_EQ(SceneRegions.background, b + 2530000);
  EXPECT_EQ(SceneRegions.backgroundCapacity, 975364u) << "4 + 1016 x 480 x 2";
  EXPECT_EQ(reinterpret_cast<uint8_t*>(TextReader.buffer), b + 3505364);
  EXPECT_EQ(TextReader.capacity, 200000);
  // Shows that loading the scene really filled this region: its first two bytes are the width of
  // SC001BG.BM.
  EXPECT_EQ(Le16(b + 2530000), kBackgroundW) << "the scene loader read into the region";
}

TEST_F(GameRunTest, ASecondRunReusesTheArenaAndFreezesTheLastScreen) {
  WriteGameFolder({});
  SetUpGameRun();
  // The addresses are kept for comparison after the second run. Equal pointers show that the
  // memory was reused and not freed and allocated again.
  uint8_t* const block = GameArena.block;
  const uint8_t* const face = Faces.f[0].picture;
  const uint8_t* const shadow = HeroShadowSets.walk[0][0].picture;
  ASSERT_NE(face, nullptr);
  ASSERT_NE(shadow, nullptr);
  FinishRun();

  // The screen as the next run finds it (wiped) is copied in the last background's size.
  std::fill_n(GameArena.secondPicture, 1230000, uint8_t(0xAB));
  SetUpGameRun();
  // Counts since the arena was last reset, so 1 means that the second run allocated nothing.
  EXPECT_EQ(GameArena.allocations, 1u);
  EXPECT_EQ(GameArena.block, block);
  EXPECT_EQ(Faces.f[0].picture, face) << "the hero's faces are not read again";
  EXPECT_EQ(HeroShadowSets.walk[0][0].picture, shadow);
  // Only the hero's two, because this scene has no faces. The count must not grow from run to run.
  EXPECT_EQ(Faces.count, 2);
  const uint8_t* copy = GameArena.secondPicture;
  EXPECT_EQ(Le16(copy), kBackgroundW);
  EXPECT_EQ(Le16(copy + 2), kBackgroundH);
  // For 64 x 48 the last of 3,072 pixels starts at byte 4 + 2 * 3,071 = 6,146. The copy ends at
  // 6,148, where the next check expects the filler.
  EXPECT_EQ(Le16(copy + 4 + 2 * (kBackgroundW * kBackgroundH - 1)), 0) << "the last pixel";
  EXPECT_EQ(copy[4 + 2 * kBackgroundW * kBackgroundH], 0xAB) << "nothing past it";
}

TEST_F(GameRunTest, TheScreenCopyNeverReachesPastTheBackBuffer) {
  WriteGameFolder({});
  SetUpGameRun();
  FinishRun();
  // A background header wider and taller than the back buffer (the loader of a later
  // scene does not refuse one) must not make the copy run past 1024 x 480.
  StoreLe16(GameArena.sceneBackground, 2000);
  // The block stays allocated after FinishRun, and the next run takes the size of its screen copy
  // from this header, so changing it here is enough.
  StoreLe16(GameArena.sceneBackground + 2, 900);
  std::fill_n(GameArena.secondPicture, 1230000, uint8_t(0xAB));
  SetUpGameRun();
  const uint8_t* copy = GameArena.secondPicture;
  // 2,000 x 900 is cut to 1,024 x 480. The copy then takes 4 + 983,040 bytes, which leaves the
  // filler byte checked below well inside the region's 1,230,000.
  EXPECT_EQ(Le16(copy), 1024);
  EXPECT_EQ(Le16(copy + 2), 480);
  EXPECT_EQ(Le16(copy + 4 + 2 * (1024 * 480 - 1)), 0) << "the last pixel";
  EXPECT_EQ(copy[4 + 2 * 1024 * 480], 0xAB) << "nothing past it";
}

TEST_F(GameRunTest, AnArenaThatCannotBeHadEndsTheProgram) {
  WriteGameFolder({});
  // Makes the one large allocation fail. Reset puts the default function back for the tests that
  // follow.
  GameArena.allocate = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(ExitCodeOf([] { SetUpGameRun(); }), 1);
  EXPECT_NE(fake::Stdout().find("Out of memory"), std::string::npos) << fake::Stdout();
  // The pointer is still null, so the clean-up has no block to free.
  EXPECT_EQ(GameArena.block, nullptr);
}

// ---------------------------------------------------------------- what the run sets up

TEST_F(GameRunTest, HeroFacesShadowRowsAndPointerObjects) {
  GameFiles files;
  files.sceneFace = true;
  WriteGameFolder(files);
  SetUpGameRun();
  EXPECT_STREQ(Faces.f[0].name, "VOSK");
  EXPECT_STREQ(Faces.f[1].name, "VOSKWOJ");
  // The four coordinates are compared as one vector, so a failure prints the whole set at once.
  EXPECT_EQ(std::vector<int16_t>({Faces.f[0].eyeX, Faces.f[0].eyeY, Faces.f[0].mouthX, Faces.f[0].mouthY}),
            std::vector<int16_t>({34, 48, 35, 72}));
  EXPECT_EQ(std::vector<int16_t>({Faces.f[1].eyeX, Faces.f[1].eyeY, Faces.f[1].mouthX, Faces.f[1].mouthY}),
            std::vector<int16_t>({37, 45, 35, 71}));
  for (const Face& f : {Faces.f[0], Faces.f[1]}) {
    EXPECT_NE(f.picture, nullptr);
    for (const uint8_t* p : f.eyes) EXPECT_NE(p, nullptr);
    for (const uint8_t* p : f.mouths) EXPECT_NE(p, nullptr);
  }
  EXPECT_EQ(Faces.count, 3) << "the scene's faces come after the hero's two";
  EXPECT_STREQ(Faces.f[2].name, "SZERYF");

  // Rows 13..16 play 16..13, 12..9, 8..5, 4..1; rows 17..20 the same backwards.
  const auto& s = HeroShadowSets;
  // The table gives the numbers in the file names, which start at 1, while the shadow rows store
  // indices from 0. Row 13 frame 0 plays SHROT16 and so holds 15.
  const int rows[8][4] = {{16, 15, 14, 13}, {12, 11, 10, 9}, {8, 7, 6, 5}, {4, 3, 2, 1},
                          {13, 14, 15, 16}, {9, 10, 11, 12}, {5, 6, 7, 8}, {1, 2, 3, 4}};
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 4; ++f)
      EXPECT_EQ(s.rotation[r][f], rows[r][f] - 1) << "row " << 13 + r << " frame " << f;
  for (const ShadowPicture& p : s.rotationPictures) {
    EXPECT_NE(p.picture, nullptr);
    // A packed picture spends 260 bytes before its pixel data, so a larger size means that some
    // pixel data is there.
    EXPECT_GT(p.bytes, 260u);
  }
  for (const auto& set : s.walk)
    for (const ShadowPicture& p : set) EXPECT_NE(p.picture, nullptr);
  // Shared with the interface pictures and not a block of its own. Whoever frees the shadow sets
  // must leave this pointer alone.
  EXPECT_EQ(s.single, InterfacePictures.shadow[0]) << "CIEN1.BM";
  EXPECT_EQ(s.singleBytes, 260u + 40 * 16);
  // The capacity is the full distance from this region to the scene background behind it:
  // 2,530,000 - 2,230,000.
  EXPECT_EQ(HeroPicture.picture, GameArena.heroWorkPicture);
  EXPECT_EQ(HeroPicture.capacity, 300000u);
  EXPECT_NE(TestSounds.sfx, nullptr);
  EXPECT_GT(TestSounds.sfxBytes, 12u);
  EXPECT_GT(TestSounds.talkBytes, 12u);

  EXPECT_EQ(PointerSprite.picture, InterfacePictures.pointer[0]) << "WSK.BM is the pointer";
  const int16_t pointer = FindSprite(PointerSprite.objectId);
  const int16_t frame = FindSprite(InterfacePictures.frameObject);
  // FindSprite gives an index, negative when the object is absent. These must be fatal checks,
  // because the index is converted to size_t and used right after.
  ASSERT_GE(pointer, 0);
  ASSERT_GE(frame, 0);
  const ScreenObject& p = ScreenObjectList.Objects[size_t(pointer)];
  EXPECT_EQ(p.Depth, 2000);
  EXPECT_EQ(p.Kind, kKindPicture16);
  // The pointer is clipped to the scene's 1,016 columns, not to the back buffer's 1,024.
  EXPECT_EQ((std::vector<int16_t>{p.ClipX0, p.ClipY0, p.ClipX1, p.ClipY1}),
            (std::vector<int16_t>{0, 0, 1016, 480}));
  EXPECT_EQ(ScreenObjectList.Objects[size_t(frame)].Depth, 1999);
  EXPECT_EQ(ScreenObjectList.Objects[size_t(frame)].Image, InterfacePictures.frame[0]);

  EXPECT_STREQ(FadeFrameNames[0].data(), "FIR00.bm");
  EXPECT_STREQ(FadeFrameNames[31].data(), "FIR31.bm");
  // The frames are numbered in twos, so file number 38 lands at index 38 / 2 = 19.
  EXPECT_EQ(Le16(BusyPointerFrames[19].data()) , 29) << "CD38.BM is the twentieth busy frame";
  EXPECT_EQ(PlayState.pointerHold, 0) << "released once the scene tables are cleared";
  EXPECT_EQ(VerbState.pointerEnabled, 1);
  EXPECT_EQ(GameRun.firstGame, 0);
}

TEST_F(GameRunTest, TheFrontEndsLoadChoiceAsksTheLoopToRestore) {
  WriteGameFolder({});
  for (FrontEndChoice choice : {2, 3}) {
    AppState.frontEndChoice = choice;
    // Starts from 1 so that choice 2 has to clear it; a value left over from an earlier game must
    // not trigger a restore.
    PlayState.restoreFromSave = 1;
    SetUpGameRun();
    EXPECT_EQ(PlayState.restoreFromSave, choice == 3 ? 1 : 0) << "choice " << choice;
    FinishRun();
  }
}

TEST_F(GameRunTest, GunChoosesTheCursorSet) {
  for (int16_t gun : {int16_t(0), int16_t(1)}) {
    GameFiles files;
    files.gun = gun;
    WriteGameFolder(files);
    // Each pass looks for its own cursor files, and entries from the pass before would make both
    // sets seem loaded.
    platform::TraceLog().clear();
    SetUpGameRun();
    // The placeholder of the icon loaders, or the loaders' own first picture.
    const bool normal = Traced("LoadVerbIconsNormal") || Traced("PakLookup POCISK.BM");
    const bool armed = Traced("LoadVerbIconsGun") || Traced("PakLookup POCISK2.BM");
    // Both sets are checked in both passes, so loading the two of them fails as surely as loading
    // the wrong one.
    EXPECT_EQ(normal, gun == 0) << "GUN " << gun;
    EXPECT_EQ(armed, gun == 1) << "GUN " << gun;
    FinishRun();
  }
}

int gameTicks = 0, scrollTicks = 0;
void CountGameTick() { ++gameTicks; }
void CountScrollTick() { ++scrollTicks; }

TEST_F(GameRunTest, GameTimersRunOnlyWhileTheRunDoes) {
  WriteGameFolder({});
  // Taken before the run so that only the timers the run adds are counted.
  const size_t before = fake::PeriodicCount();
  SetUpGameRun();
  EXPECT_EQ(fake::PeriodicCount(), before + 2);
  EXPECT_EQ(TimerSlots[1].kind, 1u) << "a periodic callback";
  EXPECT_EQ(TimerSlots[1].function.load(), &GameTick);
  EXPECT_EQ(TimerSlots[2].kind, 1u);
  EXPECT_EQ(TimerSlots[2].function.load(), &ScrollAndFadeTick);
  // Their periods, counted on the test's time line.
  gameTicks = scrollTicks = 0;
  // Replaces the callback and leaves the slot and its period as the run set them, so the counts
  // measure the real periods without running the game's own ticks.
  TimerSlots[1].function = &CountGameTick;
  TimerSlots[2].function = &CountScrollTick;
  // 70 is a multiple of both periods: 70 / 5 = 14 game ticks and 70 / 14 = 5 scroll ticks.
  fake::Advance(70);
  EXPECT_EQ(gameTicks, 14) << "every 5 ms";
  EXPECT_EQ(scrollTicks, 5) << "every 14 ms";
  EndGameRun();
  EXPECT_EQ(fake::PeriodicCount(), before);
  EXPECT_EQ(TimerSlots[1].id, kFreeSlotId);
  EXPECT_EQ(TimerSlots[2].id, kFreeSlotId);
  // The same stretch of time again. With the slots free the count has to stay at 14.
  fake::Advance(70);
  EXPECT_EQ(gameTicks, 14) << "stopped";
}

// ---------------------------------------------------------------- archives

TEST(SceneArchiveNames, ComeFromTheSceneName) {
  struct Case {
    const char* scene;
    const char* extension;
    const char* archive;
    bool ok;
  };
  // The extension after the dot is swapped for the given one. "AB" has no dot, and the long name
  // would become 16 characters plus the terminating zero.
  const Case cases[] = {
      {"SC001.CCG", "PHK", "SC001.PHK", true}, {"SC001.CCG", "PH2", "SC001.PH2", true},
      {"SC008B.CCG", "PHK", "SC008B.PHK", true}, {"AB", "PHK", "", false},
      {"SC0000000001.CCG", "PHK", "", false},  // the result would not fit
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the failing cases show that the function empties the buffer and
    // does not just leave it alone.
    char out[kRunNameSize] = "stale";
    EXPECT_EQ(MakeSceneArchiveName(out, c.scene, c.extension), c.ok) << c.scene;
    EXPECT_STREQ(out, c.archive) << c.scene;
  }
}

TEST_F(GameRunTest, TheSecondArchiveIsOpenedOnlyWhenItIsThere) {
  for (bool present : {false, true}) {
    // Removes the second archive of an earlier pass. WriteGameFolder creates the folder again, so
    // in the first pass the folder exists and the file does not.
    std::filesystem::remove_all("DATA");
    GameFiles files;
    files.secondArchive = present;
    WriteGameFolder(files);
    hookCalls.clear();
    platform::TraceLog().clear();
    SetUpGameRun();
    EXPECT_TRUE(hookCalls.empty()) << "absent is no error: " << hookCalls.front();
    EXPECT_EQ(GameRun.secondArchivePresent, present ? 1 : 0);
    // An open archive has a handle of 0 or more. A negative one stands for "not open", which is
    // the expected state when the file is absent.
    EXPECT_EQ(GameArchives.second >= 0, present);
    EXPECT_EQ(Traced("OpenPak .\\DATA\\SC001.PH2"), present);
    EXPECT_STREQ(GameRun.sceneArchiveName, "SC001.PHK");
    // The path is built in both passes, whether or not the archive is there.
    EXPECT_STREQ(GameRun.secondArchivePath, ".\\DATA\\SC001.PH2");
    FinishRun();
  }
}

// ---------------------------------------------------------------- bad interface files

std::vector<uint8_t> Picture16Bytes(uint16_t w, uint16_t h, size_t total) {
  // The length is independent of the claimed size, and `total` must be at least 4 to hold the
  // header. 100 x 100 pixels would need 20,004 bytes, so a total of 64 makes a file that ends far
  // too early.
  std::vector<uint8_t> b(total, 0x21);
  b[0] = uint8_t(w);
  b[1] = uint8_t(w >> 8);
  b[2] = uint8_t(h);
  b[3] = uint8_t(h >> 8);
  return b;
}

// A w x h packed picture of alternating literals (260 + w x h bytes), cut to `cut` bytes
// or with a header claiming `claim` x `claim` pixels.
std::vector<uint8_t> PackedBytes(uint16_t w, uint16_t h, std::optional<size_t> cut,
                                 std::optional<uint16_t> claim = std::nullopt) {
  std::vector<uint8_t> pixels(size_t{w} * h);
  // No two neighbours are equal, so the packer finds no runs and each pixel costs one byte. That
  // makes the file size predictable: 24 x 8 gives 260 + 192 = 452 bytes.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i & 1) ? 2 : 0;
  datakit::PictureDamage damage;
  // An empty `cut` or `claim` leaves that part of the picture undamaged, so a case can break one
  // thing at a time.
  damage.truncateTo = cut;
  damage.width = damage.height = claim;
  return datakit::WritePackedPicture8(w, h, datakit::Palette128{}, pixels, damage);
}

// Only the length in the header is falsified. The file still carries `samples` samples, all zero.
std::vector<uint8_t> S16Claiming(size_t samples, uint32_t length) {
  datakit::SoundHeaderOverrides claim;
  claim.recordLength = length;
  return datakit::S16File(std::vector<int16_t>(samples), 0, 0, claim);
}

// One interface file, the bytes put in its place, and the exact output expected before the program
// ends.
struct BadFileCase {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* report;
};

// Each case gets its own folder and a full reset. It needs them, because the fatal error leaves
// the run set up halfway.
class BadInterfaceFile : public GameRunTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadInterfaceFile, IsAFatalDataErrorNamingIt) {
  const BadFileCase& c = GetParam();
  GameFiles files;
  files.replace = {{c.name, c.bytes}};
  WriteGameFolder(files);
  EXPECT_EQ(ExitCodeOf([] { SetUpGameRun(); }), 1);
  // Compares the whole output, so a second message or a different file name fails as well.
  EXPECT_EQ(fake::Stdout(), c.report);
}

// The two kinds of report need different damage. WSK08.BM claims 1 x 1 pixel, which takes 6 bytes,
// so its 921 bytes fail by length alone. MASKA01.BM is short enough for its slot, but 14 x 14
// pixels need 396 bytes and it has 300.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInterfaceFile,
    ::testing::Values(
        // A hand-made text one byte past the list's 3,000.
        BadFileCase{"ELEM.LST", std::vector<uint8_t>(3001, 'A'), "File too large: ELEM.LST\n"},
        // One byte past the busy frame's 1,800-byte slot: 29 x 31 pixels, then one more.
        BadFileCase{"CD00.BM", Picture16Bytes(29, 31, 1801), "File too large: CD00.BM\n"},
        BadFileCase{"WSK08.BM", Picture16Bytes(1, 1, 921), "File too large: WSK08.BM\n"},
        BadFileCase{"M04.BM", Picture16Bytes(1, 1, 461), "File too large: M04.BM\n"},
        BadFileCase{"CM316.BIN", std::vector<uint8_t>(322, 1), "File too large: CM316.BIN\n"},
        // Headers that claim more pixels than the file holds.
        BadFileCase{"TOPMGR.BM", Picture16Bytes(100, 100, 64), "Bad picture: TOPMGR.BM\n"},
        BadFileCase{"MASKA01.BM", Picture16Bytes(14, 14, 300), "Bad picture: MASKA01.BM\n"},
        BadFileCase{"SUWAK.BM", {14, 0, 29}, "Bad picture: SUWAK.BM\n"},  // half a header
        // The hero's faces and shadows are kept as stored and unpacked when drawn: 64 x 72
        // pixels cut to 30 bytes of items (3,825 pixels at most), a header cut short, and
        // 65,535 x 65,535 claimed by 192 bytes of items.
        BadFileCase{"FACEV.PBM", PackedBytes(64, 72, 290), "Bad picture: FACEV.PBM\n"},
        BadFileCase{"UVOW5.PBM", PackedBytes(20, 10, 100), "Bad picture: UVOW5.PBM\n"},
        BadFileCase{"SH_FR01.PBM", PackedBytes(24, 8, std::nullopt, 65535),
                    "Bad picture: SH_FR01.PBM\n"},
        BadFileCase{"SHROT17.PBM", PackedBytes(24, 8, std::nullopt, 65535),
                    "Bad picture: SHROT17.PBM\n"},
        // Test sounds whose record claims more samples than the file holds, or no header.
        BadFileCase{"SFX.S16", S16Claiming(100, 201),
                    "Bad sound: SFX.S16\n"},
        BadFileCase{"TALK.S16", {1, 0, 0, 0, 0}, "Bad sound: TALK.S16\n"}),
    [](const auto& p) {
      // Test names may contain letters, digits and underscores, so "ELEM.LST" becomes "ELEM_LST".
      // They must also be unique, so a second case for the same file would need another naming
      // scheme.
      std::string n = p.param.name;
      std::replace(n.begin(), n.end(), '.', '_');
      return n;
    });

TEST_F(GameRunTest, MissingInterfaceFilesGivenUpOnLeaveEmptySlots) {
  GameFiles files;
  // Covers both kinds of storage: the sound and the face go to heap blocks of their own, while
  // STDN0007.BM goes to a fixed slot.
  files.replace = {{"SFX.S16", {}}, {"FACEV.PBM", {}}, {"STDN0007.BM", {}}};
  WriteGameFolder(files);
  std::fill(InterfacePictures.exitDown.slot[6].begin(), InterfacePictures.exitDown.slot[6].end(),
            uint8_t(0x55));
  SetUpGameRun();
  EXPECT_EQ(TestSounds.sfx, nullptr);
  EXPECT_EQ(TestSounds.sfxBytes, 0u);
  EXPECT_NE(TestSounds.talk, nullptr);
  EXPECT_EQ(Faces.f[0].picture, nullptr);
  // The order is that of loading: faces, then test sounds, then the exit button's frames.
  EXPECT_EQ(hookCalls, (Strings{"-3 FACEV.PBM", "-3 SFX.S16", "-3 STDN0007.BM"}));
  // The names start at 1 and the slots at 0, so STDN0007.BM belongs to slot 6. Its marker bytes
  // survive, whereas a missing heap picture leaves a null pointer.
  EXPECT_EQ(Le16(InterfacePictures.exitDown[6]), 0x5555) << "a frame given up on keeps its slot";
}

// ---------------------------------------------------------------- texts

std::string Cp437(const std::string& utf8) {
  iconv_t cd = iconv_open("CP437", "UTF-8");
  if (cd == iconv_t(-1)) {
    ADD_FAILURE() << "no CP437 converter";
    return "";
  }
  std::string in = utf8, out(utf8.size() * 2 + 1, '\0');
  // iconv moves these pointers and lowers the counts as it works, so it is given copies.
  // Afterwards `ol` is the unused room, which is cut off before the text is returned.
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) ADD_FAILURE() << "cannot convert " << utf8;
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Reads the entry up to its terminating zero, so bytes behind the text do not take part in the
// comparison.
std::string Text(size_t entry) { return InterfaceTexts[entry].data(); }

// Each case leaves the English tables behind, which the other tests expect.
class GameRunTexts : public ::testing::Test {
 protected:
  void TearDown() override { SetGameRunTexts('E'); }
};

TEST_F(GameRunTexts, EnglishTable) {
  SetGameRunTexts('E');
  EXPECT_EQ(Text(0), "/2- Vosk Quorvan -");
  EXPECT_EQ(Text(7), "Which game would you like to reload=?");
  EXPECT_EQ(Text(31), "Are you sure you want to quit playing=?");
  EXPECT_EQ(Text(39), "OPEN ERROR:|");
  EXPECT_EQ(Text(43), "  QUIT  ");
  EXPECT_EQ(Text(45), "Pseudo surround music");
  // Unused entries still take up their places. Dropping them would shift the later texts, which
  // are found by index.
  for (size_t i = 9; i <= 18; ++i) EXPECT_EQ(Text(i), "") << i;
  EXPECT_EQ((Strings{GameTexts.pointingVerb, GameTexts.takeVerb, GameTexts.hitVerb,
                     GameTexts.lookVerb, GameTexts.shootVerb, GameTexts.verbMenuTitle}),
            (Strings{"Pointer", "Take", "Hit", "Examine", "Colt", "/3SELECT"}));
  EXPECT_STREQ(GameTexts.autoSaveName, "AUTOSAVE");
  EXPECT_STREQ(GameTexts.quickSavePrefix, "Quick Save");
  EXPECT_STREQ(DefaultReplies.r[0].text, "That won't amount to anythin'.");
  EXPECT_STREQ(DefaultReplies.r[1].text, "A guy could do somethin' good with that.");
  EXPECT_STREQ(DefaultReplies.r[2].text, "Bad idea.");
  EXPECT_STREQ(DefaultReplies.r[2].voice, "N030.SND");
}

TEST_F(GameRunTexts, GermanIsStoredInCodePage437) {
  SetGameRunTexts('D');
  // Checked against the C library's own converter.
  const std::pair<size_t, const char*> entries[] = {
      {7, "Welches Spiel möchten Sie laden=?"},
      {8, "Wählen Sie eine Speicherposition für:"},
      {26, "Hauptmenü"},
      {30, "Sprachausgabe Lautstärke"},
      {31, "Sind Sie sicher, daß Sie nicht mehr spielen möchten=?"},
      {39, "FEHLER BEIM ÖFFNEN DER DATEI:|"},
      {43, " ABBRECHEN "},
  };
  for (const auto& [entry, text] : entries) EXPECT_EQ(Text(entry), Cp437(text)) << entry;
  EXPECT_EQ(Text(0), "/2- Vosk Quorvan -");
  EXPECT_EQ(Text(35), "Ok");
  EXPECT_STREQ(GameTexts.pointingVerb, "Gehe zu, Sprechen");
  EXPECT_STREQ(GameTexts.verbMenuTitle, "/3AUSWAHL");
  EXPECT_STREQ(GameTexts.quickSavePrefix, "Schnellspeichern");
  EXPECT_STREQ(DefaultReplies.r[1].text, "Damit kann man sicherlich etwas gescheiteres anstellen.");
}

TEST_F(GameRunTexts, PolishIsStoredInMazovia) {
  SetGameRunTexts('P');
  // Mazovia bytes written out by hand: a 0x86, e 0x91, l 0x92, n 0xA4, o 0xA2, s 0x9E,
  // z-acute 0xA6, L 0x9C, A 0x8F, E 0x90, O 0xA3, S 0x98, c 0x8D.
  EXPECT_EQ(Text(1), "Za\x92" "aduj gr\x91");
  // The literal is split because a hex escape takes in every hex digit that follows. Unsplit,
  // "\xA4cz" would read the c as part of the number.
  EXPECT_EQ(Text(5), "Zako\xA4" "cz gr\x91");
  EXPECT_EQ(Text(36), "Wzn\xA2w demo");
  EXPECT_EQ(Text(39), "B\x9C\x8F" "D OTWARCIA PLIKU:|");
  EXPECT_EQ(Text(44), "\x98" "cisza\x8D muzyk\x91 podczas dialog\xA2w");
  EXPECT_EQ(Text(42), "POWT\xA3RZ");
  EXPECT_STREQ(GameTexts.pointingVerb, "Wska\xA6nik") << "the fifth letter is z-acute";
  EXPECT_STREQ(GameTexts.lookVerb, "Sprawd\xA6") << "the seventh letter is z-acute";
  EXPECT_STREQ(GameTexts.autoSaveName, "AUTO - ZAPIS");
  EXPECT_STREQ(DefaultReplies.r[0].text, "Nie mog\x91 tego tu zostawi\x8D.");
}

TEST_F(GameRunTexts, ReplyWidthsPerLanguage) {
  const std::pair<char, std::array<int16_t, 3>> rows[] = {
      {'E', {280, 275, 80}}, {'P', {245, 265, 185}}, {'D', {220, 275, 150}}};
  // A width belongs to the translated reply and changes with it. The failure message gives the
  // letter and the reply, such as "D2".
  for (const auto& [letter, widths] : rows) {
    SetGameRunTexts(uint8_t(letter));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(DefaultReplies.r[i].width, widths[i]) << letter << i;
  }
}

TEST_F(GameRunTexts, AnotherLetterGivesEnglishTablesAndKeepsTheVerbTexts) {
  // German goes first so that texts kept from it can be told from English ones. The unknown letter
  // then switches the interface table to English, while the verbs, the replies and the reply
  // widths stay as they were.
  SetGameRunTexts('D');
  SetGameRunTexts('X');
  EXPECT_EQ(Text(1), "Load a game");
  EXPECT_EQ(Text(26), "Main menu");
  EXPECT_STREQ(GameTexts.pointingVerb, "Gehe zu, Sprechen");
  EXPECT_STREQ(DefaultReplies.r[0].text, "So wird das wohl nichts.");
  EXPECT_EQ(DefaultReplies.r[0].width, 220);
  SetGameRunTexts('E');
}

// ---------------------------------------------------------------- the interface writer

TEST(InterfaceWriter, EveryFileFitsItsSlotAndEveryNameIsUnique) {
  const auto files = datakit::InterfaceFiles({.secondCostume = true});
  Strings names;
  for (const auto& f : files) {
    names.push_back(f.name);
    const std::vector<uint8_t> bytes = datakit::InterfaceFileBytes(f);
    EXPECT_FALSE(bytes.empty()) << f.name << ": an empty entry reads as a free handle";
    // A slot size of 0 means that no fixed slot limits the file, so there is nothing to compare.
    if (f.slotBytes) {
      EXPECT_LE(bytes.size(), f.slotBytes) << f.name;
    }
    if (f.kind == datakit::InterfaceFileKind::Picture16) {
      EXPECT_EQ(bytes.size(), 4u + 2u * Le16(bytes.data()) * Le16(bytes.data() + 2)) << f.name;
    }
  }
  std::sort(names.begin(), names.end());
  // After sorting, equal names are neighbours, so finding no equal pair proves that all are
  // different. WriteGameFolder relies on this when it replaces the first entry with a given name.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  // A lower bound: new files may be added freely, but a list that loses a whole group fails.
  EXPECT_GE(files.size(), 480u);
}

TEST(InterfaceWriter, APainterDrawsThePicturesButCannotOverfillASlot) {
  datakit::InterfaceArchiveOptions options;
  options.painter = [](const datakit::InterfaceFileEntry& f, datakit::InterfaceCanvas& c) {
    if (f.name == "SUWAK.BM") c.FillRect(0, 0, c.width, c.height, 0xABCD);
  };
  datakit::InterfaceFileEntry knob;
  for (const auto& f : datakit::InterfaceFiles())
    if (f.name == "SUWAK.BM") knob = f;
  const auto bytes = datakit::InterfaceFileBytes(knob, options);
  // 14 x 29 pixels of two bytes and the 4-byte header make 816 bytes, the size of the slot.
  ASSERT_EQ(bytes.size(), 4u + 14 * 29 * 2);
  EXPECT_EQ(Le16(bytes.data() + 4), 0xABCD);

  // Growing the canvas to 30 x 30 makes 4 + 1,800 = 1,804 bytes. The writer has to refuse with an
  // exception, since cutting the picture would leave its header claiming more than the file holds.
  options.painter = [](const datakit::InterfaceFileEntry&, datakit::InterfaceCanvas& c) {
    c.Resize(30, 30, 1);
  };
  EXPECT_THROW(datakit::InterfaceFileBytes(knob, options), std::length_error)
      << "30 x 30 is more than SUWAK.BM's 816 bytes";
}

}  // namespace
