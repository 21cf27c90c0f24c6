// Save games: the file the writer makes (sizes, fields, the title music's name, the version
// byte, the mid-scene byte), the copy of the scene-start save, what a load restores and
// what it switches (costume, cursors, strip), the files a load must refuse without changing
// anything, writes where there is no save folder, and the quick save's name.
#include "common/trace_log.h"
#include "ui/savegame.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "audio/effects.h"
#include "common/scratch_folder.h"
#include "datakit/picture_writer.h"
#include "datakit/save_writer.h"
#include "files/pak.h"
#include "platform/common/regfile.h"
#include "platform/fake/fake.h"
#include "platform/trace.h"
#include "scene/costume.h"
#include "scene/inventory.h"
#include "scene/scene.h"
#include "scene/verbs.h"
#include "script/executor.h"
#include "script/gameloop.h"
#include "script/gamerun.h"
#include "script/variables.h"
#include "shell/names.h"
#include "shell/shell_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using datakit::SaveFile;
using datakit::SaveItem;

constexpr const char* kSavePath = ".\\SAVEGAME\\TEST.sav";
constexpr const char* kSaveHostPath = "SAVEGAME/TEST.sav";
constexpr const char* kTempHostPath = "SAVEGAME/tempvs";
constexpr int16_t kVoskIsWoj = 0, kGun = 1;  // the first two variables of the fixture

uint8_t GiveUp(int8_t, const char*) { return 0; }

Bytes ReadHostFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteHostFile(const char* path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A w x h icon whose pixels count up from `first` (never 0).
Bytes Icon(uint16_t w, uint16_t h, uint16_t first = 0x1000) {
  std::vector<uint16_t> pixels(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(first + i);
  return datakit::WritePicture16(w, h, pixels);
}

// The strip tile as the game run loads it: 792 x 48 of one colour.
constexpr uint16_t kStripColour = 0x4208;
void SetStripTile() {
  const Bytes tile =
      datakit::WritePicture16(792, 48, std::vector<uint16_t>(792 * 48, kStripColour));
  std::copy(tile.begin(), tile.end(), InterfacePictures.stripBackground[0]);
}
Bytes StripBytes() { return Bytes(InventoryStrip.picture.begin(), InventoryStrip.picture.end()); }

void HoldItem(size_t slot, const char* name, const Bytes& icon) {
  InventorySlot& s = InventorySlots[slot];
  s.occupied = 1;
  CopyText(s.itemName, name);
  s.icon.fill(0);
  std::copy(icon.begin(), icon.end(), s.icon.begin());
}

using trace_log::Logged;
using trace_log::LoggedPrefix;

class SaveGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    ASSERT_TRUE(folder_.Enter("vq_save_test"));
    std::filesystem::create_directory("SAVEGAME");
    // The scenes the saves name are in this folder: their archives are there to be opened.
    std::filesystem::create_directory("ACTION");
    for (const char* archive : {"SC001.PHK", "SC003.PHK", "SC007.PHK", "SC012.PHK"})
      WriteHostFile((std::string("ACTION/") + archive).c_str(), {'P', 'A', 'K', 0});
    BaseState();
  }
  // Five variables, the scene SC003, an inventory strip in the arena.
  void BaseState() {
    const char* names[] = {"VOSKISWOJ", "GUN", "SCORE", "DOOR", "OCHR"};
    GameVariableTable.count = int16_t(std::size(names));
    for (int16_t i = 0; i < GameVariableTable.count; ++i)
      CopyText(GameVariableTable.names[size_t(i)].data(), kVariableNameSize, names[i]);
    CopyText(SceneChangeRequest.sceneName, "SC003.CCG");
    SetStripTile();
    platform::TraceLog().clear();
  }
  // A state that a refused load must leave exactly as it is.
  void MarkState() {
    WriteVariable(2, 42);
    ASSERT_TRUE(ArmAutoIncrement(3, 5, 9));
    HoldItem(1, "OLD", Icon(3, 3));
    SaveSnapshot = {111.0f, 222.0f, 0.5f, 2, 1};
    HeroRestore = {333.0f, 444.0f, 0.25f, 1, -1};
    CopyText(MusicState.savedMusic, "OLD.PMS");
    CopyText(MusicState.currentMusic, "TR09-22.PMS");
    Options.SoundOn = 1;
    InventoryScreenState.page = 5;
    stripCopy_ = StripBytes();
    platform::TraceLog().clear();
  }
  void ExpectStateUnchanged(const std::string& why) {
    SCOPED_TRACE(why);
    EXPECT_EQ(GameVariableTable.count, 5);
    for (int16_t i = 0; i < kMaxGameVariables; ++i)
      EXPECT_EQ(ReadVariable(i), i == 2 ? 42 : 0) << i;
    EXPECT_EQ(AutoIncrement.index, 3);
    EXPECT_EQ(AutoIncrement.minimum, 5);
    EXPECT_EQ(AutoIncrement.maximum, 9);
    for (size_t s = 0; s < kInventorySlotCount; ++s)
      EXPECT_EQ(InventorySlots[s].occupied, s == 1) << s;
    EXPECT_STREQ(InventorySlots[1].itemName, "OLD");
    EXPECT_STREQ(SceneChangeRequest.sceneName, "SC003.CCG");
    EXPECT_STREQ(MusicState.savedMusic, "OLD.PMS");
    EXPECT_EQ(SaveSnapshot.x, 111.0f);
    EXPECT_EQ(SaveSnapshot.y, 222.0f);
    EXPECT_EQ(SaveSnapshot.scale, 0.5f);
    EXPECT_EQ(SaveSnapshot.poseSet, 2);
    EXPECT_EQ(SaveSnapshot.facing, 1);
    EXPECT_EQ(HeroRestore.x, 333.0f);
    EXPECT_EQ(HeroRestore.y, 444.0f);
    EXPECT_EQ(HeroRestore.scale, 0.25f);
    EXPECT_EQ(HeroRestore.poseSet, 1);
    EXPECT_EQ(HeroRestore.facing, -1);
    EXPECT_EQ(MacroRunState.restoreFlag, 0);
    EXPECT_EQ(PlayState.positionRestored, 0);
    EXPECT_FALSE(SaveJustLoaded);
    EXPECT_EQ(MenuAnswers.load, 0);
    EXPECT_EQ(InventoryScreenState.page, 5);
    EXPECT_EQ(HeroCostume.costume, 0);
    EXPECT_TRUE(StripBytes() == stripCopy_) << "the strip is not drawn";
    for (const char* call : {"LoadVerbIcons",
                             "LoadHeroSprites", "StopChannel"})
      EXPECT_FALSE(LoggedPrefix(call)) << call;
  }
  void TearDown() override {
    Reset();
    folder_.Leave();
  }
  static void Reset() {
    ResetShellGlobals();
    CloseAllPaks();
    GameArchives = {};
    PakDefaultHook = &GiveUp;
    FreeHeroSprites();
    Renew(HeroCostume);
    Renew(GameVariableTable);
    Renew(AutoIncrement);
    Renew(InventorySlots);
    Renew(InventoryScreenState);
    Renew(MusicState);
    Renew(SceneChangeRequest);
    Renew(PlayState);
    Renew(SaveSnapshot);
    Renew(HeroRestore);
    Renew(MenuAnswers);
    Renew(VerbState);
    Renew(MacroRunState);
    Renew(GameTexts);
    Renew(GameArena);
    Renew(InventoryStrip);
    Renew(InterfacePictures);
    SaveJustLoaded = false;
  }

  // The game's own save of the current state, read back by the datakit reader.
  static SaveFile WriteAndRead(int16_t mode = 0) {
    WriteSaveGame(kSavePath, mode);
    const Bytes bytes = ReadHostFile(kSaveHostPath);
    auto save = datakit::ReadSaveFile(bytes);
    EXPECT_TRUE(save.has_value()) << "size " << bytes.size();
    return save.value_or(SaveFile{});
  }

  // A valid save of the normal version for the fixture's five variables.
  static SaveFile ValidSave() {
    SaveFile s;
    s.music = "TR07-22.PMS";
    s.scene = "SC007.CCG";
    s.variableCount = 5;
    s.values[2] = 1234;
    s.values[3] = 0xFFFF;
    s.items = {{4, "KLUCZ", Icon(10, 8)}, {66, "NOTES", Icon(2, 2)}};
    s.autoLow = 0;
    s.autoHigh = 60;
    s.autoIndex = 4;
    s.midScene = 1;
    s.x = 700.0f;
    s.y = 300.0f;
    s.scale = 0.75f;
    s.poseSet = 3;
    s.facing = -1;
    return s;
  }

  ScratchFolder folder_;
  Bytes stripCopy_;
};

// ---------------------------------------------------------------- writing

TEST_F(SaveGameTest, TheFileGrowsBy3556BytesPerHeldItem) {
  EXPECT_EQ(ReadHostFile(kSaveHostPath).size(), 0u);
  WriteSaveGame(kSavePath, 1);
  EXPECT_EQ(ReadHostFile(kSaveHostPath).size(), 1135u) << "no items";

  HoldItem(70, "PISTOL", Icon(20, 20));
  HoldItem(0, "KLUCZ", Icon(10, 8));
  HoldItem(5, "NOTES", Icon(3, 1));
  WriteSaveGame(kSavePath, 1);
  EXPECT_EQ(ReadHostFile(kSaveHostPath).size(), 11803u) << "three items";
}

TEST_F(SaveGameTest, TheWriterStoresEveryFieldOfTheCurrentState) {
  CopyText(MusicState.currentMusic, "TR07-22.PMS");
  WriteVariable(2, 1234);
  WriteVariable(3, -1);
  WriteVariable(499, 77);  // past the count: all 500 values are stored
  ASSERT_TRUE(ArmAutoIncrement(4, 1, 3));
  HoldItem(70, "PISTOL", Icon(20, 20, 0x2000));
  HoldItem(0, "KLUCZ", Icon(10, 8));
  PlayState.fullSaveAllowed = 1;
  SaveSnapshot = {612.5f, 401.25f, 0.625f, 4, -1};

  const SaveFile s = WriteAndRead(0);
  EXPECT_EQ(s.header, datakit::SaveHeader(false));
  EXPECT_EQ(s.music, "TR07-22.PMS");
  EXPECT_EQ(s.scene, "SC003.CCG");
  EXPECT_EQ(s.variableCount, 5);
  EXPECT_EQ(s.values[2], 1234);
  EXPECT_EQ(s.values[3], 0xFFFF);
  EXPECT_EQ(s.values[499], 77);
  ASSERT_EQ(s.items.size(), 2u);
  EXPECT_EQ(s.items[0].slot, 0) << "records in ascending slot order";
  EXPECT_EQ(s.items[0].name, "KLUCZ");
  EXPECT_EQ(s.items[1].slot, 70);
  EXPECT_EQ(s.items[1].name, "PISTOL");
  Bytes icon = Icon(20, 20, 0x2000);
  icon.resize(kInventoryIconBytes, 0);
  EXPECT_EQ(s.items[1].icon, icon) << "the whole icon field";
  EXPECT_EQ(s.autoLow, 1);
  EXPECT_EQ(s.autoHigh, 3);
  EXPECT_EQ(s.autoIndex, 4);
  EXPECT_EQ(s.midScene, 1);
  EXPECT_EQ(s.x, 612.5f);
  EXPECT_EQ(s.y, 401.25f);
  EXPECT_EQ(s.scale, 0.625f);
  EXPECT_EQ(s.poseSet, 4);
  EXPECT_EQ(s.facing, -1);
}

TEST_F(SaveGameTest, TheTitleMusicIsStoredUnderANameOfNoTrack) {
  const struct {
    const char* playing;
    const char* stored;
  } cases[] = {{"TR02-22.PMS", "TR202-22.PMS"},
               {"TR02", "TR202-22.PMS"},
               {"TR03-22.PMS", "TR03-22.PMS"},
               {"TR2-22.PMS", "TR2-22.PMS"},
               {"", ""}};
  for (const auto& c : cases) {
    CopyText(MusicState.currentMusic, c.playing);
    EXPECT_EQ(WriteAndRead().music, c.stored) << c.playing;
  }
}

TEST_F(SaveGameTest, TheMidSceneByteIsZeroForTheSceneStartSave) {
  const struct {
    int16_t mode;
    uint8_t fullSave;
    uint8_t stored;
  } cases[] = {{1, 1, 0}, {1, 0, 0}, {0, 1, 1}, {0, 0, 0}, {7, 1, 0}};
  for (const auto& c : cases) {
    PlayState.fullSaveAllowed = c.fullSave;
    EXPECT_EQ(WriteAndRead(c.mode).midScene, c.stored)
        << "mode " << c.mode << ", full save " << int(c.fullSave);
  }
}

TEST_F(SaveGameTest, TheVersionByteFollowsTheBuild) {
  for (int easy : {0, 1}) {
    AppState.easyVersion = easy;
    const SaveFile s = WriteAndRead();
    EXPECT_EQ(s.header, datakit::SaveHeader(easy != 0));
    EXPECT_EQ(s.header[15], easy ? 'l' : 'n');
  }
}

// ---------------------------------------------------------------- the copy of "tempvs"

TEST_F(SaveGameTest, TheCopyHasItsOwnHeaderAndTheSceneStartSavesBody) {
  for (int easy : {0, 1}) {
    AppState.easyVersion = easy;
    PlayState.fullSaveAllowed = 1;
    HoldItem(3, "KLUCZ", Icon(10, 8));
    HoldItem(9, "NOTES", Icon(4, 4));
    HoldItem(60, "PISTOL", Icon(30, 20));  // 11,803 bytes: one short block after the first
    WriteSaveGame(".\\SAVEGAME\\tempvs", 1);
    fake::ClearFileCounts();
    CopyTempSave(".\\SAVEGAME\\AUTOSAVE.sav");

    const Bytes temp = ReadHostFile(kTempHostPath), copy = ReadHostFile("SAVEGAME/AUTOSAVE.sav");
    ASSERT_EQ(copy.size(), temp.size());
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 80), datakit::CopiedSaveHeader(easy != 0));
    EXPECT_EQ(copy[12], 0);
    EXPECT_EQ(copy[15], easy ? 'l' : 'n');
    EXPECT_TRUE(std::equal(copy.begin() + 80, copy.end(), temp.begin() + 80));
    const auto s = datakit::ReadSaveFile(copy);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->midScene, 0) << "a copy always holds a scene's start";
    EXPECT_EQ(fake::FileReadSizes(), (std::vector<uint64_t>{80, 10000, 10000}))
        << "the header skipped, then blocks of 10,000 bytes until a short one";
    EXPECT_EQ(fake::OpenFiles(), 0u);
  }
}

TEST_F(SaveGameTest, ACopyOfABodyOfWholeBlocksEndsAtTheEmptyRead) {
  Bytes temp = datakit::SaveHeader(false);
  for (size_t i = 0; i < 20000; ++i) temp.push_back(uint8_t(i * 7));
  WriteHostFile(kTempHostPath, temp);
  fake::ClearFileCounts();
  CopyTempSave(kSavePath);
  const Bytes copy = ReadHostFile(kSaveHostPath);
  ASSERT_EQ(copy.size(), temp.size());
  EXPECT_TRUE(std::equal(copy.begin() + 80, copy.end(), temp.begin() + 80));
  EXPECT_EQ(fake::FileReadSizes(), (std::vector<uint64_t>{80, 10000, 10000, 10000}));
}

TEST_F(SaveGameTest, WithoutASceneStartSaveNoCopyIsMade) {
  CopyTempSave(kSavePath);
  EXPECT_FALSE(std::filesystem::exists(kSaveHostPath));
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

// ---------------------------------------------------------------- loading

TEST_F(SaveGameTest, ARoundTripRestoresTheSavedState) {
  CopyText(MusicState.currentMusic, "TR07-22.PMS");
  WriteVariable(2, 1234);
  WriteVariable(3, -5);
  WriteVariable(kGun, 0);
  ASSERT_TRUE(ArmAutoIncrement(4, 0, 60));
  HoldItem(4, "KLUCZ", Icon(10, 8));
  HoldItem(66, "NOTES", Icon(2, 2, 0x3000));
  PlayState.fullSaveAllowed = 1;
  SaveSnapshot = {700.0f, 300.0f, 0.75f, 3, -1};
  WriteSaveGame(kSavePath, 0);

  // Another state in between: other values, other items, another scene.
  WriteVariable(2, 1);
  WriteVariable(3, 2);
  GameVariableTable.count = 3;
  ArmAutoIncrement(kAbsentVariable, 0, 0);
  InventorySlots[4].occupied = 0;
  HoldItem(10, "PISTOL", Icon(5, 5));
  CopyText(SceneChangeRequest.sceneName, "SC001.CCG");
  CopyText(MusicState.currentMusic, "TR09-22.PMS");
  SaveSnapshot = {};
  InventoryScreenState.page = 9;
  platform::TraceLog().clear();

  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_EQ(GameVariableTable.count, 5);
  EXPECT_EQ(ReadVariable(2), 1234);
  EXPECT_EQ(ReadVariable(3), -5);
  EXPECT_EQ(AutoIncrement.index, 4);
  EXPECT_EQ(AutoIncrement.minimum, 0);
  EXPECT_EQ(AutoIncrement.maximum, 60);
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC003.CCG");
  EXPECT_STREQ(MusicState.savedMusic, "TR07-22.PMS");
  EXPECT_STREQ(MusicState.currentMusic, "TR09-22.PMS") << "the scene's start plays the saved music";
  for (size_t s = 0; s < kInventorySlotCount; ++s)
    EXPECT_EQ(InventorySlots[s].occupied, s == 4 || s == 66) << "slot " << s;
  EXPECT_STREQ(InventorySlots[4].itemName, "KLUCZ");
  EXPECT_STREQ(InventorySlots[66].itemName, "NOTES");
  const Bytes icon = Icon(2, 2, 0x3000);
  EXPECT_TRUE(std::equal(icon.begin(), icon.end(), InventorySlots[66].icon.begin()));
  EXPECT_STREQ(InventorySlots[10].itemName, "PISTOL") << "a freed slot keeps its name";
  EXPECT_EQ(HeroRestore.x, 700.0f);
  EXPECT_EQ(HeroRestore.y, 300.0f);
  EXPECT_EQ(HeroRestore.scale, 0.75f);
  EXPECT_EQ(HeroRestore.poseSet, 3);
  EXPECT_EQ(HeroRestore.facing, -1);
  EXPECT_EQ(SaveSnapshot.x, 320.0f) << "the snapshot stays the frames' own";
  EXPECT_EQ(MacroRunState.restoreFlag, 1) << "a mid-scene save leaves the hero out of INIT";
  EXPECT_EQ(PlayState.positionRestored, 1);
  EXPECT_TRUE(SaveJustLoaded);
  EXPECT_EQ(MenuAnswers.load, 1);
  EXPECT_EQ(InventoryScreenState.page, 0);
  EXPECT_EQ(InventoryStrip.picture[0] | InventoryStrip.picture[1] << 8, 3960)
      << "the strip is drawn from its tile";
  EXPECT_FALSE(LoggedPrefix("StopChannel")) << "no sound: the music is left alone";
}

TEST_F(SaveGameTest, ASceneStartSaveRunsInitInFull) {
  PlayState.fullSaveAllowed = 1;
  WriteSaveGame(kSavePath, 1);
  MacroRunState.restoreFlag = 1;
  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_EQ(MacroRunState.restoreFlag, 0);
}

// Bytes put together by hand, field by field, for a normal build: one item in slot 2.
Bytes HandWrittenSave() {
  Bytes b;
  const char header[] = "Vosk Quorvan - normal ver";
  b.insert(b.end(), header, header + 25);
  b.resize(80, 0);
  const char music[13] = "TR05-22.PMS";
  b.insert(b.end(), music, music + 13);
  const char scene[15] = "SC012.CCG";
  b.insert(b.end(), scene, scene + 15);
  b.insert(b.end(), {0x05, 0x00});  // five variables
  Bytes values(1000, 0);
  values[0] = 0x01;                    // VOSKISWOJ 1
  values[4] = 0x34, values[5] = 0x12;  // SCORE 0x1234
  values[6] = 0xFE, values[7] = 0xFF;  // DOOR -2
  b.insert(b.end(), values.begin(), values.end());
  b.insert(b.end(), {0x01, 0x00});  // one item
  b.insert(b.end(), {0x02, 0x00});  // slot 2
  const char name[14] = "LINA";
  b.insert(b.end(), name, name + 14);
  Bytes icon(3540, 0);
  icon[0] = 2, icon[2] = 1;        // 2 x 1
  icon[4] = 0x1F, icon[5] = 0xF8;  // 0xF81F
  icon[6] = 0xE0, icon[7] = 0x07;  // 0x07E0
  b.insert(b.end(), icon.begin(), icon.end());
  b.insert(b.end(), {0x01, 0x00, 0x03, 0x00, 0x04, 0x00});  // 1 .. 3, variable 4
  b.push_back(0x01);                                        // mid-scene
  b.insert(b.end(), {0x00, 0x00, 0xC8, 0x42});              // x 100.0
  b.insert(b.end(), {0x00, 0x00, 0x48, 0x43});              // y 200.0
  b.insert(b.end(), {0x00, 0x00, 0x00, 0x3F});              // scale 0.5
  b.insert(b.end(), {0x01, 0x00, 0xFF, 0xFF});              // profile, facing -1
  return b;
}

TEST_F(SaveGameTest, AHandWrittenSaveLoadsAndTheWriterGivesItsBytesBack) {
  const Bytes fixture = HandWrittenSave();
  ASSERT_EQ(fixture.size(), 1135u + 3556u);
  WriteHostFile(kSaveHostPath, fixture);
  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_STREQ(MusicState.savedMusic, "TR05-22.PMS");
  EXPECT_STREQ(SceneChangeRequest.sceneName, "SC012.CCG");
  EXPECT_EQ(ReadVariable(2), 0x1234);
  EXPECT_EQ(ReadVariable(3), -2);
  EXPECT_EQ(InventorySlots[2].occupied, 1);
  EXPECT_STREQ(InventorySlots[2].itemName, "LINA");
  EXPECT_EQ(AutoIncrement.index, 4);
  EXPECT_EQ(AutoIncrement.minimum, 1);
  EXPECT_EQ(AutoIncrement.maximum, 3);
  EXPECT_EQ(HeroRestore.x, 100.0f);
  EXPECT_EQ(HeroRestore.y, 200.0f);
  EXPECT_EQ(HeroRestore.scale, 0.5f);
  EXPECT_EQ(HeroRestore.poseSet, 1);
  EXPECT_EQ(HeroRestore.facing, -1);

  // What was restored, saved again, is the same file (the music as it now plays, the hero
  // as the first frame in the saved scene takes him).
  CopyText(MusicState.currentMusic, MusicState.savedMusic);
  SaveSnapshot = HeroRestore;
  PlayState.fullSaveAllowed = 1;
  WriteSaveGame(".\\SAVEGAME\\AGAIN.sav", 0);
  EXPECT_EQ(ReadHostFile("SAVEGAME/AGAIN.sav"), fixture);
  // And the datakit reader sees the same fields.
  const auto s = datakit::ReadSaveFile(fixture);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(datakit::WriteSaveFile(*s), fixture);
}

TEST_F(SaveGameTest, OtherMusicIsStoppedWhenSoundIsOn) {
  Options.SoundOn = 1;
  SaveFile save = ValidSave();
  CopyText(MusicState.currentMusic, "TR07-22.PMS");
  WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_FALSE(Logged("StopChannel 5")) << "the same music plays on";

  CopyText(MusicState.currentMusic, "TR09-22.PMS");
  platform::TraceLog().clear();
  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_TRUE(Logged("StopChannel 5"));
}

TEST_F(SaveGameTest, TheVersionByteDecidesWhichBuildLoadsAFile) {
  const struct {
    int easyBuild;
    uint8_t byte15;
    bool loads;
  } cases[] = {{0, 'n', true}, {0, 'l', false}, {0, 'x', true},
               {1, 'l', true}, {1, 'n', false}, {1, 0, false}};
  for (const auto& c : cases) {
    Reset();
    BaseState();
    AppState.easyVersion = c.easyBuild;
    SaveFile save = ValidSave();
    save.header = datakit::SaveHeader(c.easyBuild != 0);
    save.header[15] = c.byte15;
    WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
    EXPECT_EQ(ReadSaveGame(kSavePath), c.loads)
        << "build " << c.easyBuild << ", byte " << int(c.byte15);
    EXPECT_EQ(MenuAnswers.load, c.loads ? 1 : 0);
    EXPECT_STREQ(SceneChangeRequest.sceneName, c.loads ? "SC007.CCG" : "SC003.CCG");
  }
}

TEST_F(SaveGameTest, ASaveOfTheOtherCostumeSwitchesTheSpriteSets) {
  const struct {
    uint8_t loaded;
    uint16_t saved;
    const char* load;  // the costume load asked for, if any
  } cases[] = {
      {0, 1, "LoadHeroSpritesW"}, {1, 0, "LoadHeroSprites"}, {0, 0, nullptr}, {1, 1, nullptr}};
  for (const auto& c : cases) {
    HeroCostume.costume = c.loaded;
    SaveFile save = ValidSave();
    save.values[kVoskIsWoj] = c.saved;
    WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
    platform::TraceLog().clear();
    ASSERT_TRUE(ReadSaveGame(kSavePath));
    EXPECT_EQ(Logged("LoadHeroSpritesW"), c.load && std::string(c.load) == "LoadHeroSpritesW");
    EXPECT_EQ(Logged("LoadHeroSprites"), c.load && std::string(c.load) == "LoadHeroSprites");
    EXPECT_EQ(HeroCostume.costume, c.saved) << "the costume now matches the save";
    EXPECT_EQ(GetGameVariable("VOSKISWOJ"), int16_t(c.saved));
  }
}

TEST_F(SaveGameTest, GunChoosesTheCursorSet) {
  for (uint16_t gun : {0, 1, 2}) {
    SaveFile save = ValidSave();
    save.values[kGun] = gun;
    WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
    platform::TraceLog().clear();
    // The set's loader writes GUN through the well-known index, as the game's start does.
    const int16_t known = WellKnownVariables.gun;
    WellKnownVariables.gun = kGun;
    ASSERT_TRUE(ReadSaveGame(kSavePath));
    EXPECT_EQ(ReadVariable(kGun), gun != 0 ? 1 : 0) << "GUN " << gun;
    WellKnownVariables.gun = known;
  }
}

TEST_F(SaveGameTest, TheStripShowsEachIconAtItsSlotWithItsShadow) {
  // The strip as its tile draws it: 3,960 x 48 of one colour.
  const uint16_t stripW = 3960, stripH = 48, background = kStripColour;
  const auto* words = reinterpret_cast<const uint16_t*>(InventoryStrip.picture.data());
  const auto pixel = [&](int x, int y) { return words[2 + y * stripW + x]; };
  const uint16_t shade = BlendRGB565(background, 0, 0.5f);

  SaveFile save = ValidSave();
  save.items = {{2, "KLUCZ", Icon(40, 40)},
                {53, "EDGE", Icon(40, 40)},
                {83, "FAR", Icon(40, 40)},
                {7, "TALL", Icon(1, 1768)}};
  WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
  ASSERT_TRUE(ReadSaveGame(kSavePath));
  EXPECT_EQ(words[0], stripW);
  EXPECT_EQ(words[1], stripH);

  // Slot 2: from (94, 4), its shadow from (97, 7).
  EXPECT_EQ(pixel(94, 4), 0x1000);
  EXPECT_EQ(pixel(133, 43), uint16_t(0x1000 + 40 * 40 - 1));
  EXPECT_EQ(pixel(93, 4), background);
  EXPECT_EQ(pixel(94, 3), background);
  EXPECT_EQ(pixel(136, 46), shade) << "the shadow's last pixel";
  EXPECT_EQ(pixel(137, 46), background);
  // Slots 53 and 83 lie whole on the strip.
  EXPECT_EQ(pixel(44 * 53 + 6 + 39, 4), uint16_t(0x1000 + 39));
  EXPECT_EQ(pixel(44 * 83 + 6, 4), 0x1000);
  EXPECT_EQ(pixel(44 * 83 + 6 + 39, 43), uint16_t(0x1000 + 40 * 40 - 1));
  EXPECT_EQ(pixel(44 * 83 + 6 + 42, 46), shade);
  // A tall icon is cut above and below.
  EXPECT_EQ(pixel(44 * 7 + 26, 0), uint16_t(0x1000 + 884 - 24));
  EXPECT_EQ(pixel(44 * 7 + 26, 47), uint16_t(0x1000 + 884 - 24 + 47));
}

// ---------------------------------------------------------------- refused files

struct Damage {
  const char* name;
  const char* reason;  // the check that refuses it
  void (*bend)(SaveFile&);
  size_t cut = 0;  // bytes taken off the end
  Bytes extra = {};
  int32_t itemCountField = -1;  // written over the item count when not -1
};

TEST_F(SaveGameTest, ADamagedSaveChangesNothing) {
  const Damage damages[] = {
      {"one byte short", "size does not match its items", [](SaveFile&) {}, 1},
      {"the item records cut", "size does not match its items", [](SaveFile&) {}, 3556},
      {"one byte too many", "size does not match its items", [](SaveFile&) {}, 0, {0}},
      {"85 items", "bad item count",
       [](SaveFile& s) {
         s.items.clear();
         for (int16_t i = 0; i < 85; ++i) s.items.push_back({int16_t(i % 84), "X", Icon(1, 1)});
       }},
      {"a negative item count", "bad item count", [](SaveFile& s) { s.items.clear(); }, 0, {},
       0xFFFF},
      {"slot 84", "bad slot index", [](SaveFile& s) { s.items[1].slot = 84; }},
      {"slot -1", "bad slot index", [](SaveFile& s) { s.items[1].slot = -1; }},
      {"a slot given twice", "slot given twice",
       [](SaveFile& s) { s.items[1].slot = s.items[0].slot; }},
      {"an item name of 14 characters", "item name not terminated",
       [](SaveFile& s) { s.items[0].name = "ABCDEFGHIJKLMN"; }},
      {"an icon too large", "icon too large", [](SaveFile& s) { s.items[0].icon = Icon(60, 30); }},
      {"an icon header of 65535 x 65535", "icon too large",
       [](SaveFile& s) {
         s.items[0].icon = {0xFF, 0xFF, 0xFF, 0xFF};
       }},
      // 4 + 2 x 65287 x 32893 is 3,290 once cut to 32 bits.
      {"an icon header whose size wraps in 32 bits", "icon too large",
       [](SaveFile& s) { s.items[0].icon = {0x07, 0xFF, 0x7D, 0x80}; }},
      {"a scene name of 15 characters", "bad scene name",
       [](SaveFile& s) { s.scene = "SC0000000001.CC"; }},
      {"a scene name without .CCG", "bad scene name", [](SaveFile& s) { s.scene = "SC007.PHK"; }},
      {"a scene name with a folder", "bad scene name", [](SaveFile& s) { s.scene = "..\\A.CCG"; }},
      {"an empty scene name", "bad scene name", [](SaveFile& s) { s.scene = ""; }},
      {"a scene this folder does not hold", "its scene's archive is not in this folder",
       [](SaveFile& s) { s.scene = "SC999.CCG"; }},
      {"a music name of 13 characters", "bad music name",
       [](SaveFile& s) { s.music = "TR07-22.PMSXY"; }},
      {"a music name with a folder", "bad music name", [](SaveFile& s) { s.music = "..\\X.PMS"; }},
      {"501 variables", "bad variable count", [](SaveFile& s) { s.variableCount = 501; }},
      {"-1 variables", "bad variable count", [](SaveFile& s) { s.variableCount = -1; }},
      {"the auto-increment index at the count", "bad auto-increment index",
       [](SaveFile& s) { s.autoIndex = 5; }},
      {"the auto-increment index -2", "bad auto-increment index",
       [](SaveFile& s) { s.autoIndex = -2; }},
      {"the auto-increment index past the table", "bad auto-increment index",
       [](SaveFile& s) { s.autoIndex = 30000; }},
      {"x NaN", "bad hero numbers",
       [](SaveFile& s) { s.x = std::numeric_limits<float>::quiet_NaN(); }},
      {"y infinite", "bad hero numbers",
       [](SaveFile& s) { s.y = std::numeric_limits<float>::infinity(); }},
      {"scale NaN", "bad hero numbers",
       [](SaveFile& s) { s.scale = std::numeric_limits<float>::quiet_NaN(); }},
  };
  for (const Damage& d : damages) {
    Reset();
    BaseState();
    MarkState();
    SaveFile save = ValidSave();
    d.bend(save);
    Bytes bytes = datakit::WriteSaveFile(save);
    if (d.itemCountField != -1) datakit::SetLe16At(bytes, 1110, uint16_t(d.itemCountField));
    bytes.resize(bytes.size() - d.cut);
    bytes.insert(bytes.end(), d.extra.begin(), d.extra.end());
    WriteHostFile(kSaveHostPath, bytes);

    EXPECT_FALSE(ReadSaveGame(kSavePath)) << d.name;
    ExpectStateUnchanged(d.name);
    EXPECT_TRUE(Logged("SaveFile " + std::string(kSavePath) + ": " + d.reason)) << d.name;
    EXPECT_EQ(fake::OpenFiles(), 0u) << d.name;
    EXPECT_EQ(fake::Stdout(), "") << d.name << ": no message";
  }
}

TEST_F(SaveGameTest, EmptyHugeAndMissingFilesChangeNothing) {
  MarkState();
  for (size_t size :
       {size_t(0), size_t(80), size_t(1134), size_t(1135 + 3556 * 84 + 1), size_t(400000)}) {
    WriteHostFile(kSaveHostPath, Bytes(size, 0));
    EXPECT_FALSE(ReadSaveGame(kSavePath)) << size;
    ExpectStateUnchanged(std::to_string(size).c_str());
  }
  EXPECT_FALSE(ReadSaveGame(".\\SAVEGAME\\NONE.sav"));
  EXPECT_FALSE(ReadSaveGame(".\\SAVEGAME"));
  ExpectStateUnchanged("missing");
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

// What the player is told of a file the reader refuses: the check's own words stay in the
// trace log, the player reads one of a few reasons after "The game could not be loaded: ".
TEST_F(SaveGameTest, ARefusedFileGivesThePlayersReason) {
  SaveFile light = ValidSave();
  light.header = datakit::SaveHeader(true);
  SaveFile elsewhere = ValidSave();
  elsewhere.scene = "SC999.CCG";
  SaveFile badSlot = ValidSave();
  badSlot.items[1].slot = 84;
  const struct {
    const char* what;
    Bytes bytes;  // empty: no file written
    const char* path;
    const char* why;
  } cases[] = {
      {"cut short", Bytes(1134, 0), kSavePath, "the file is damaged"},
      {"one byte", Bytes{1}, kSavePath, "the file is damaged"},
      {"a bad slot", datakit::WriteSaveFile(badSlot), kSavePath, "the file is damaged"},
      {"the light version's", datakit::WriteSaveFile(light), kSavePath,
       "it is from the other version"},
      {"a scene not here", datakit::WriteSaveFile(elsewhere), kSavePath, "its scene is missing"},
      {"no such file", {}, ".\\SAVEGAME\\NONE.sav", "the file is missing"},
  };
  for (const auto& c : cases) {
    MarkState();
    if (!c.bytes.empty()) WriteHostFile(kSaveHostPath, c.bytes);
    const char* why = "(not set)";
    EXPECT_FALSE(ReadSaveGame(c.path, &why)) << c.what;
    EXPECT_STREQ(why, c.why) << c.what;
    ExpectStateUnchanged(c.what);
  }
  const char* why = "(not set)";
  WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(ValidSave()));
  EXPECT_TRUE(ReadSaveGame(kSavePath, &why));
  EXPECT_EQ(why, nullptr) << "a save restored has no reason";
}

// ---------------------------------------------------------------- no save folder

TEST_F(SaveGameTest, AMissingSaveFolderIsMadeByTheFirstSave) {
  std::filesystem::remove_all("SAVEGAME");
  HoldItem(1, "KLUCZ", Icon(10, 8));
  EXPECT_EQ(WriteSaveGame(".\\SAVEGAME\\tempvs", 1), nullptr);
  EXPECT_TRUE(std::filesystem::is_directory("SAVEGAME"));
  std::filesystem::remove_all("SAVEGAME");
  EXPECT_EQ(WriteSaveGame(kSavePath, 0), nullptr);
  EXPECT_EQ(ReadHostFile(kSaveHostPath).size(), 1135u + 3556u) << "the save with its item";
  std::filesystem::remove_all("SAVEGAME");
  EXPECT_NE(CopyTempSave(".\\SAVEGAME\\AUTOSAVE.sav"), nullptr) << "no scene-start save";
  EXPECT_EQ(WriteSaveGame(".\\SAVEGAME\\tempvs", 1), nullptr);
  std::filesystem::rename("SAVEGAME", "OLD");
  std::filesystem::create_directory("SAVEGAME");
  std::filesystem::rename("OLD/tempvs", "SAVEGAME/tempvs");
  EXPECT_EQ(CopyTempSave(".\\SAVEGAME\\AUTOSAVE.sav"), nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file("SAVEGAME/AUTOSAVE.sav"));
  EXPECT_EQ(fake::OpenFiles(), 0u);
  EXPECT_EQ(fake::Stdout(), "");
  EXPECT_TRUE(Logged("WriteSaveGame .\\SAVEGAME\\tempvs 1"));
  EXPECT_TRUE(Logged("CopyTempSave .\\SAVEGAME\\AUTOSAVE.sav"));
}

TEST_F(SaveGameTest, ASaveFolderThatCannotBeMadeIsNamedAsTheReason) {
  std::filesystem::remove_all("SAVEGAME");
  { std::ofstream("SAVEGAME") << "a file in the folder's place"; }
  EXPECT_STREQ(WriteSaveGame(kSavePath, 0), "the save folder is missing");
  EXPECT_TRUE(std::filesystem::is_regular_file("SAVEGAME")) << "left as it was";
  std::filesystem::remove("SAVEGAME");
}

// A write that fails says why, and the save of that name stays as it was: the new bytes go
// to a temporary file that replaces it only once they are all on the disk.
TEST_F(SaveGameTest, AFailedWriteNamesItsReasonAndKeepsTheOldSave) {
  struct Case {
    const char* what;
    int error;
    int64_t atByte;
    const char* reason;
  };
  const Case cases[] = {
      {"a full disk half-way", ENOSPC, 600, "no space left on the device"},
      {"a full disk at once", ENOSPC, 0, "no space left on the device"},
      {"a quota used up", EDQUOT, 100, "the disk quota is used up"},
      {"a folder that may not be written", EACCES, -1, "permission denied"},
      {"a read-only device", EROFS, -1, "the device is read-only"},
      {"an error of the disk", EIO, 1000, "input/output error"},
      {"any other error, in the system's words", EFBIG, 10, "file too large"},
  };
  ASSERT_EQ(WriteSaveGame(".\\SAVEGAME\\tempvs", 1), nullptr);
  ASSERT_EQ(WriteSaveGame(kSavePath, 0), nullptr);
  const Bytes good = ReadHostFile(kSaveHostPath);
  ASSERT_EQ(good.size(), 1135u);
  HoldItem(1, "KLUCZ", Icon(10, 8));  // the new save would differ
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool copy : {false, true}) {
      fake::FailReplace(1, c.error, c.atByte);
      const char* why = copy ? CopyTempSave(kSavePath) : WriteSaveGame(kSavePath, 0);
      EXPECT_STREQ(why ? why : "(written)", c.reason);
      EXPECT_EQ(ReadHostFile(kSaveHostPath), good) << "the old save is intact";
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{"TEST.sav", "tempvs"})) << "no temporary left";
    }
  }
  EXPECT_EQ(fake::OpenFiles(), 0u) << "the scene-start save is closed again";
}

// A scene-start save that was not written leaves the previous scene's file on the disk; no
// copy takes it for this scene's start until a scene-start save is written again.
TEST_F(SaveGameTest, ACopyIsRefusedWhileTheSceneStartSaveFailed) {
  fake::Stderr().clear();
  ASSERT_EQ(WriteSceneStartSave(), nullptr);
  const Bytes earlier = ReadHostFile(kTempHostPath);
  ASSERT_EQ(CopyTempSave(kSavePath), nullptr);
  const Bytes copied = ReadHostFile(kSaveHostPath);
  HoldItem(1, "KLUCZ", Icon(10, 8));  // the next scene's start differs
  struct Case {
    const char* what;
    int error;
    int64_t atByte;
  };
  const Case cases[] = {{"a full disk", ENOSPC, 0}, {"a read-only folder", EACCES, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FailReplace(1, c.error, c.atByte);
    EXPECT_NE(WriteSceneStartSave(), nullptr);
    EXPECT_EQ(ReadHostFile(kTempHostPath), earlier) << "the earlier scene's file stays";
    for (const char* target : {kSavePath, ".\\SAVEGAME\\AUTOSAVE.sav"}) {
      const char* why = CopyTempSave(target);
      EXPECT_STREQ(why ? why : "(written)", "the scene's start could not be saved") << target;
    }
    EXPECT_EQ(ReadHostFile(kSaveHostPath), copied) << "the save of that name is untouched";
    EXPECT_FALSE(std::filesystem::exists("SAVEGAME/AUTOSAVE.sav"));
  }
  EXPECT_EQ(WriteSceneStartSave(), nullptr);
  EXPECT_EQ(CopyTempSave(kSavePath), nullptr) << "the next scene-start save written, copies go on";
  EXPECT_EQ(ReadHostFile(kSaveHostPath).size(), 1135u + 3556u) << "of the new start, with its item";
  EXPECT_EQ(fake::Stderr(),
            "Vosk Quorvan: the save SAVEGAME/tempvs was not written: no space left on the device\n"
            "Vosk Quorvan: the save SAVEGAME/tempvs was not written: permission denied\n");
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

// The saves the game makes by itself print one line when they fail.
TEST_F(SaveGameTest, AnAutomaticSaveThatFailsPrintsOneLine) {
  fake::Stderr().clear();
  ReportAutomaticSaveFailure(".\\SAVEGAME\\AUTOSAVE.sav", nullptr);
  EXPECT_EQ(fake::Stderr(), "");
  ReportAutomaticSaveFailure(".\\SAVEGAME\\AUTOSAVE.sav", "no space left on the device");
  EXPECT_EQ(fake::Stderr(),
            "Vosk Quorvan: the save SAVEGAME/AUTOSAVE.sav was not written: no space left on the "
            "device\n");
}

// ---------------------------------------------------------------- the quick save's name

TEST_F(SaveGameTest, TheQuickSaveNameHoldsTheDateAndTime) {
  std::tm when{};
  when.tm_year = 2001 - 1900;
  when.tm_mon = 2;
  when.tm_mday = 7;
  when.tm_hour = 9;
  when.tm_min = 5;
  char name[64];
  MakeSaveFileName(name, sizeof name, when);
  EXPECT_STREQ(name, "Quick Save 2001-03-07 09-05.sav");

  AppState.easyVersion = 1;
  when.tm_year = 12345 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 31;
  when.tm_hour = 23;
  when.tm_min = 59;
  MakeSaveFileName(name, sizeof name, when);
  EXPECT_STREQ(name, "Quick Save 12345-12-31 23-59.svl") << "the year in all its digits";

  char small[11];
  std::memset(small, 'x', sizeof small);
  MakeSaveFileName(small, sizeof small, when);
  EXPECT_STREQ(small, "Quick Save") << "cut to the buffer";

  AppState.easyVersion = 0;
  MakeSaveFileName(name, sizeof name);
  const std::string now = name;
  EXPECT_EQ(now.rfind("Quick Save ", 0), 0u);
  EXPECT_EQ(now.size(), std::string("Quick Save 2001-03-07 09-05.sav").size());
  EXPECT_EQ(now.substr(now.size() - 4), ".sav");
}

// ---------------------------------------------------------------- what the game itself writes

// A script may hold the hero beyond the screen's edge, and a save then stores him there: the
// reader takes such numbers and leaves them to the restore, which keeps him inside.
TEST_F(SaveGameTest, AHeroTheRestoreHoldsInRangeStillLoads) {
  const struct {
    const char* name;
    float x, y, scale;
    int16_t pose, facing;
  } cases[] = {
      {"x beyond the right edge (an entrance walk)", 1100.0f, 300.0f, 0.75f, 3, -1},
      {"x left of the scene", -80.0f, 300.0f, 0.75f, 3, -1},
      {"y negative", 320.0f, -1.0f, 0.75f, 3, -1},
      {"y below the screen", 320.0f, 600.0f, 0.75f, 3, -1},
      {"scale 0", 320.0f, 300.0f, 0.0f, 3, -1},
      {"scale 1e30", 320.0f, 300.0f, 1e30f, 3, -1},
      {"pose 7", 320.0f, 300.0f, 0.75f, 7, -1},
      {"pose -1", 320.0f, 300.0f, 0.75f, -1, 1},
      {"facing 0", 320.0f, 300.0f, 0.75f, 0, 0},
      {"facing 5", 320.0f, 300.0f, 0.75f, 0, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    BaseState();
    SaveFile save = ValidSave();
    save.x = c.x;
    save.y = c.y;
    save.scale = c.scale;
    save.poseSet = c.pose;
    save.facing = c.facing;
    WriteHostFile(kSaveHostPath, datakit::WriteSaveFile(save));
    ASSERT_TRUE(ReadSaveGame(kSavePath));
    EXPECT_EQ(HeroRestore.x, c.x) << "as stored; the scene pass clamps it";
    EXPECT_EQ(HeroRestore.y, c.y);
    EXPECT_EQ(HeroRestore.scale, c.scale);
    EXPECT_EQ(HeroRestore.poseSet, c.pose);
    EXPECT_EQ(HeroRestore.facing, c.facing);
  }
}

TEST_F(SaveGameTest, TheCheckChangesNothingAndGivesTheReadersReason) {
  MarkState();
  const Bytes good = datakit::WriteSaveFile(ValidSave());
  CheckedSave c;
  EXPECT_EQ(CheckSaveBytes(good.data(), good.size(), false, c), nullptr);
  EXPECT_FALSE(c.light);
  EXPECT_STREQ(reinterpret_cast<const char*>(c.scene), "SC007.CCG");
  EXPECT_STREQ(reinterpret_cast<const char*>(c.music), "TR07-22.PMS");
  EXPECT_EQ(c.variableCount, 5);
  EXPECT_EQ(c.itemCount, 2);
  EXPECT_EQ(c.items, good.data() + 1112);
  EXPECT_EQ(c.autoIndex, 4);
  EXPECT_EQ(c.midScene, 1);
  EXPECT_EQ(c.hero.x, 700.0f);
  EXPECT_EQ(c.hero.facing, -1);
  // The version is the caller's, not the running build's.
  EXPECT_STREQ(CheckSaveBytes(good.data(), good.size(), true, c), "of the other version");
  SaveFile light = ValidSave();
  light.header = datakit::SaveHeader(true);
  const Bytes easy = datakit::WriteSaveFile(light);
  EXPECT_EQ(CheckSaveBytes(easy.data(), easy.size(), true, c), nullptr);
  EXPECT_TRUE(c.light);
  SaveFile bad = ValidSave();
  bad.items[1].slot = 84;
  const Bytes damaged = datakit::WriteSaveFile(bad);
  EXPECT_STREQ(CheckSaveBytes(damaged.data(), damaged.size(), false, c), "bad slot index");
  EXPECT_STREQ(CheckSaveBytes(good.data(), 1134, false, c), "too short");
  EXPECT_STREQ(CheckSaveBytes(nullptr, 0, false, c), "too short");
  ExpectStateUnchanged("only checked");
  EXPECT_EQ(AppState.easyVersion, 0);
  EXPECT_TRUE(platform::TraceLog().empty()) << "the check logs nothing; the reader does";
}

// ---------------------------------------------------------------- an item on the pointer

// An item held on the pointer is in no slot. A save of the current state (a quick save does
// not return it first) stores it where its return would put it; the live strip stays.
TEST_F(SaveGameTest, AHeldItemIsStoredWhereItsReturnWouldPutIt) {
  const struct {
    const char* name;
    int16_t marzeczy;
    std::vector<size_t> taken;
    int16_t mode;
    int32_t slot;  // where the save has it; -1 not in the save
  } cases[] = {
      {"first section", 1, {0, 1, 3}, 0, 2},
      {"second section", 0, {0, 66}, 0, 67},
      {"first section full", 1, [] {
         std::vector<size_t> v;
         for (size_t s = 0; s < 66; ++s) v.push_back(s);
         return v;
       }(), 0, -1},
      {"second section full", 0, [] {
         std::vector<size_t> v;
         for (size_t s = 66; s < 84; ++s) v.push_back(s);
         return v;
       }(), 0, -1},
      {"the scene-start save", 1, {0}, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    BaseState();
    GameVariableTable.count = 6;
    CopyText(GameVariableTable.names[5].data(), kVariableNameSize, "MARZECZY");
    WriteVariable(5, c.marzeczy);
    for (size_t s : c.taken) HoldItem(s, "OLD", Icon(2, 2));
    const Bytes held = Icon(6, 5, 0x5000);
    std::copy(held.begin(), held.end(), VerbState.heldPicture.begin());
    VerbState.heldIcon = VerbState.heldPicture.data();
    VerbState.held = 1;
    VerbState.verb = kVerbHeld;
    CopyText(VerbState.heldName, "KLUCZ");
    const std::array<InventorySlot, kInventorySlotCount> before = InventorySlots;
    PlayState.fullSaveAllowed = 1;

    const SaveFile save = WriteAndRead(c.mode);
    ASSERT_EQ(save.items.size(), c.taken.size() + (c.slot >= 0 ? 1 : 0));
    for (size_t i = 1; i < save.items.size(); ++i)
      EXPECT_LT(save.items[i - 1].slot, save.items[i].slot) << "ascending slot order";
    for (const SaveItem& item : save.items) {
      if (item.slot != c.slot) {
        EXPECT_EQ(item.name, "OLD") << item.slot;
        continue;
      }
      EXPECT_EQ(item.name, "KLUCZ");
      Bytes icon = held;
      icon.resize(kInventoryIconBytes, 0);
      EXPECT_EQ(item.icon, icon);
    }
    // Nothing live changed: the item is still held, the slots as they were.
    EXPECT_EQ(VerbState.held, 1);
    EXPECT_EQ(VerbState.verb, kVerbHeld);
    for (size_t s = 0; s < kInventorySlotCount; ++s)
      EXPECT_EQ(InventorySlots[s].occupied, before[s].occupied) << s;

    // And the return itself picks the same slot.
    if (c.slot >= 0) {
      ReturnHeldToolToInventory();
      EXPECT_EQ(InventorySlots[size_t(c.slot)].occupied, 1);
      EXPECT_STREQ(InventorySlots[size_t(c.slot)].itemName, "KLUCZ");
    }
  }
}

// ---------------------------------------------------------------- the copy, block by block

// The body of every size round the block size, the target given in the shared name buffer as
// the save dialog passes it; a scene-start save without its whole header, or longer than any
// save, writes nothing.
TEST_F(SaveGameTest, TheCopyTakesEveryBodySizeAndNeedsTheWholeHeader) {
  const Bytes previous = datakit::WriteSaveFile(ValidSave());
  const struct {
    size_t tempvs;  // bytes in tempvs
    bool written;
  } cases[] = {{80 + 0, true},     {80 + 9999, true}, {80 + 10000, true},
               {80 + 10001, true}, {79, false},       {0, false},
               // The largest save of 84 items, and one byte more, which no save is.
               {1135 + 3556 * 84, true}, {1135 + 3556 * 84 + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tempvs);
    Bytes temp = datakit::SaveHeader(false);
    temp.resize(c.tempvs);
    for (size_t i = 80; i < c.tempvs; ++i) temp[i] = uint8_t(i * 13 + 1);
    WriteHostFile(kTempHostPath, temp);
    WriteHostFile(kSaveHostPath, previous);
    CopyText(AppPaths.SharedName, kSavePath);

    CopyTempSave(AppPaths.SharedName);
    const Bytes copy = ReadHostFile(kSaveHostPath);
    if (!c.written) {
      EXPECT_EQ(copy, previous) << "the previous file stays byte for byte";
      continue;
    }
    ASSERT_EQ(copy.size(), c.tempvs);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 80), datakit::CopiedSaveHeader(false));
    EXPECT_TRUE(std::equal(copy.begin() + 80, copy.end(), temp.begin() + 80));
    EXPECT_EQ(ReadHostFile(kTempHostPath), temp) << "the scene-start save is only read";
  }
  EXPECT_EQ(fake::OpenFiles(), 0u);
}

// ---------------------------------------------------------------- the safe replace

// The names in the save folder, sorted.
std::vector<std::string> SaveFolder() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator("SAVEGAME"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Every save replaces its file whole: a write that fails at any byte leaves the previous
// file as it was and no temporary file beside it.
TEST_F(SaveGameTest, AFailedWriteLeavesThePreviousSave) {
  const Bytes previous = datakit::WriteSaveFile(ValidSave());
  HoldItem(3, "KLUCZ", Icon(10, 8));
  WriteSaveGame(".\\SAVEGAME\\tempvs", 1);  // 4,691 bytes: one item
  PlayState.fullSaveAllowed = 1;
  const struct {
    const char* name;
    void (*save)();
  } saves[] = {
      {"the current state", [] { WriteSaveGame(kSavePath, 0); }},
      {"the scene-start save", [] { WriteSaveGame(kSavePath, 1); }},
      {"a copy of tempvs", [] { CopyTempSave(kSavePath); }},
  };
  for (const auto& s : saves) {
    for (uint64_t k : {uint64_t(0), uint64_t(1), uint64_t(80), uint64_t(1134), uint64_t(4690)}) {
      SCOPED_TRACE(testing::Message() << s.name << ", failing at byte " << k);
      WriteHostFile(kSaveHostPath, previous);
      fake::ClearFileCounts();
      fake::FailFileOp(fake::FileOp::Replace, 1, k);
      s.save();
      EXPECT_EQ(fake::FileCounts().replaces, 1u);
      EXPECT_EQ(ReadHostFile(kSaveHostPath), previous);
      EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"TEST.sav", "tempvs"}));
      EXPECT_EQ(fake::Stdout(), "") << "no message";
    }
    // Without a failure the same save goes through, once.
    fake::ClearFileCounts();
    s.save();
    EXPECT_EQ(fake::FileCounts().replaces, 1u) << s.name;
    EXPECT_NE(ReadHostFile(kSaveHostPath), previous) << s.name;
  }
}

// A process that dies after the new bytes are on the disk but before the rename leaves the
// previous save, and nothing under its name.
TEST_F(SaveGameTest, AProcessEndedBeforeTheRenameLeavesThePreviousSave) {
  const Bytes previous = datakit::WriteSaveFile(ValidSave());
  HoldItem(3, "KLUCZ", Icon(10, 8));
  WriteSaveGame(".\\SAVEGAME\\tempvs", 1);  // 4,691 bytes: one item
  PlayState.fullSaveAllowed = 1;
  for (int16_t mode : {0, 1, 2}) {  // 2: the copy of tempvs
    SCOPED_TRACE(mode);
    WriteHostFile(kSaveHostPath, previous);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fake::SetBeforeRenameHook([] { _exit(42); });
      if (mode == 2)
        CopyTempSave(kSavePath);
      else
        WriteSaveGame(kSavePath, mode);
      _exit(0);  // the hook was never called
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42) << "ended at the hook";
    EXPECT_EQ(ReadHostFile(kSaveHostPath), previous);
    EXPECT_EQ(SaveFolder(), (std::vector<std::string>{"TEST.sav", "tempvs"}))
        << "nothing else, not even a temporary file";
  }
}

// A child that runs the game's writer and is ended once the save's temporary file has its
// name, as a process killed between the naming and the rename; its pid.
pid_t KilledAfterNaming(void (*save)()) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    fake::SetAfterNamingHook([] { _exit(42); });
    save();
    _exit(0);  // the hook was never called
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 42) << "ended at the hook";
  return child;
}

std::string TemporaryName(const char* base, long pid, int count) {
  return "SAVEGAME/." + std::string(base) + "." + std::to_string(pid) + "." +
         std::to_string(count) + ".tmp";
}

// Seven saves killed after naming their temporary file each leave it behind; the next save
// removes what is left of them, and nothing else: not the temporary file of a process that
// runs (it may be a running copy's, written now), not a link or folder named like one, not
// a name of another shape. Once that process has ended, the save after removes its file too.
TEST_F(SaveGameTest, TheNextSaveRemovesTheTemporaryFilesOfKilledSaves) {
  HoldItem(3, "KLUCZ", Icon(10, 8));
  WriteSaveGame(".\\SAVEGAME\\tempvs", 1);
  PlayState.fullSaveAllowed = 1;
  PlayState.heroShown = 1;
  void (*const saves[])() = {
      [] { WriteSaveGame(kSavePath, 0); },
      [] { SaveCurrentGame(".\\SAVEGAME\\Quick Save 2001-03-07 09-05.sav"); },
      [] { CopyTempSave(".\\SAVEGAME\\AUTOSAVE.sav"); },
      [] { WriteSaveGame(".\\SAVEGAME\\tempvs", 1); },
  };
  std::vector<pid_t> killed;
  for (size_t k = 0; k < 7; ++k) killed.push_back(KilledAfterNaming(saves[k % std::size(saves)]));
  const std::vector<std::string> before = SaveFolder();
  size_t temporaries = 0;
  for (const std::string& n : before) temporaries += n[0] == '.';
  // Each killed save removed those the kills before it had left; the last one's is there.
  ASSERT_GE(temporaries, 1u) << "a killed save leaves its temporary file";

  // A process that runs: this test's child, asleep until it is ended.
  std::fflush(nullptr);
  const pid_t running = fork();
  if (running == 0) {
    alarm(300);  // never outlives a test that failed before ending it
    for (;;) pause();
  }
  const long dead = killed[0];
  WriteHostFile(TemporaryName("TEST.sav", running, 0).c_str(), {1, 2, 3});
  WriteHostFile("outside.sav", {9});
  ASSERT_EQ(symlink("../outside.sav", TemporaryName("TEST.sav", dead, 50).c_str()), 0);
  std::filesystem::create_directory(TemporaryName("TEST.sav", dead, 51));
  const std::vector<std::string> otherShapes = {
      "SAVEGAME/.TEST.sav." + std::to_string(dead) + ".tmp",
      "SAVEGAME/TEST.sav." + std::to_string(dead) + ".0.tmp",
      "SAVEGAME/.TEST.sav." + std::to_string(dead) + ".0.tmp.bak",
      "SAVEGAME/.TEST.sav.0" + std::to_string(dead) + ".0.tmp",
      "SAVEGAME/.TEST.sav." + std::to_string(dead) + ".x.tmp",
      "SAVEGAME/." + std::to_string(dead) + ".0.tmp",
  };
  for (const std::string& n : otherShapes) WriteHostFile(n.c_str(), {7});

  ASSERT_EQ(WriteSaveGame(kSavePath, 0), nullptr);
  for (const std::string& n : before) {
    if (n[0] != '.') continue;
    long pid = 0;
    ASSERT_TRUE(platform::IsReplaceTemporary(n, pid)) << n;
    if (kill(pid_t(pid), 0) == 0) continue;  // its id taken by a process started since
    EXPECT_FALSE(std::filesystem::exists("SAVEGAME/" + n)) << n << ": its writer is gone";
  }
  EXPECT_EQ(ReadHostFile(TemporaryName("TEST.sav", running, 0).c_str()), (Bytes{1, 2, 3}))
      << "a running process's temporary file stays";
  EXPECT_TRUE(std::filesystem::is_symlink(TemporaryName("TEST.sav", dead, 50))) << "a link stays";
  EXPECT_EQ(ReadHostFile("outside.sav"), Bytes{9}) << "and what it points at";
  EXPECT_TRUE(std::filesystem::is_directory(TemporaryName("TEST.sav", dead, 51)));
  for (const std::string& n : otherShapes)
    EXPECT_TRUE(std::filesystem::exists(n)) << n << ": not a temporary file's name";
  EXPECT_NE(ReadHostFile(kSaveHostPath), Bytes{}) << "the save itself is written";

  kill(running, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(running, &status, 0), running);
  ASSERT_EQ(CopyTempSave(kSavePath), nullptr);
  EXPECT_FALSE(std::filesystem::exists(TemporaryName("TEST.sav", running, 0)))
      << "gone at the next save once its process has ended";
  EXPECT_EQ(fake::Stdout(), "");
}

// ---------------------------------------------------------------- the quick save's name, now

// The clock's local time as coreutils' date shows it, under two time zones (one with a
// quarter-hour offset, so hour and minute both differ from UTC).
TEST_F(SaveGameTest, TheQuickSaveNameOfNowMatchesDate) {
  const char* before = std::getenv("TZ");
  const std::string kept = before ? before : "";
  for (const char* tz : {"UTC0", "<+0545>-5:45"}) {
    SCOPED_TRACE(tz);
    setenv("TZ", tz, 1);
    tzset();
    std::string ours, theirs;
    for (int attempt = 0; attempt < 2; ++attempt) {  // the minute may turn between the two
      char name[64];
      MakeSaveFileName(name, sizeof name);
      ours = name;
      std::FILE* date = popen("date '+%Y-%m-%d %H-%M'", "r");
      ASSERT_NE(date, nullptr);
      char line[64] = {};
      ASSERT_NE(std::fgets(line, sizeof line, date), nullptr);
      pclose(date);
      std::string shown = line;
      while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
      theirs = "Quick Save " + shown + ".sav";
      if (ours == theirs) break;
    }
    EXPECT_EQ(ours, theirs);
  }
  if (before)
    setenv("TZ", kept.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
